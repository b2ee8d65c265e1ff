// An output folder that a program under test cannot write whole: a full small file system, the
// same file system made read-only, or a file size limit on the program. The test puts the
// files that must survive in View() and runs the program through Run(), telling it the folder
// itself. Where the machine lets no test mount a file system, Available() is false with the
// reason and the test skips the case. One thread uses it.
#pragma once

#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cxtest {

enum class WriteFault { kFullDisk, kReadOnly, kSizeLimit };

class FaultyFolder {
public:
    // diskBytes sizes the small file system; sizeLimit is the program's file size limit.
    FaultyFolder(const std::filesystem::path& folder, WriteFault fault, size_t diskBytes, rlim_t sizeLimit)
        : m_folder(folder), m_view(folder), m_fault(fault), m_sizeLimit(sizeLimit)
    {
        if (fault != WriteFault::kSizeLimit) {
            m_disk = std::make_unique<SmallDisk>(folder, diskBytes);
            if (m_disk->Available()) m_view = m_disk->View();
        }
        std::error_code ec;
        std::filesystem::create_directories(m_view, ec);
    }

    bool Available() const { return !m_disk || m_disk->Available(); }
    std::string Why() const { return m_disk ? m_disk->Why() : std::string(); }
    // The folder as the test reaches it.
    const std::filesystem::path& View() const { return m_view; }

    // Runs a program of the bin folder under the fault (a read-only file system is made so first).
    ToolRun Run(const std::string& name, const std::vector<std::string>& args, RunOptions options)
    {
        if (m_fault == WriteFault::kSizeLimit) {
            options.fileSizeLimit = m_sizeLimit;
            return RunProgram(name, args, options);
        }
        if (m_fault == WriteFault::kReadOnly) {
            EXPECT_TRUE(m_disk->MakeReadOnly()) << m_folder;
        }
        return m_disk->Run(name, args, options);
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_view;
    WriteFault m_fault;
    rlim_t m_sizeLimit;
    std::unique_ptr<SmallDisk> m_disk;
};

}  // namespace cxtest
