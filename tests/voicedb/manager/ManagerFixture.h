// Test fixture for the voice database manager: a machine root of its own, a voice folder and
// an expression folder in it named in the registry, and helpers to look at the files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/FileAttributes.h"
#include "platform/TestMachineRoot.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

namespace cxtest {

// Each test gets its own machine root, holding a voice folder and an expression folder whose paths
// are written to the registry.
class ManagerFixture : public TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        m_voiceDir = (Root() / "voices").string();
        m_expDir = (Root() / "expressions").string();
        std::filesystem::create_directories(m_voiceDir);
        std::filesystem::create_directories(m_expDir);
        // The voice folder is registered without a trailing slash and the expression folder with
        // one; the map paths below follow each form.
        SetString(kVoiceKey, kVoiceDirValue, m_voiceDir);
        SetString(kExpressionKey, kExpressionDirValue, m_expDir + "/");
    }
    void TearDown() override
    {
        // The manager is destroyed before the machine root is torn down.
        m_manager.reset();
        TestMachineRoot::TearDown();
    }

    CVoiceDBManager& Manager()
    {
        // The manager is created on first use, so after m_manager.reset() the next call builds a
        // fresh one.
        if (!m_manager) m_manager = std::make_unique<CVoiceDBManager>();
        return *m_manager;
    }

    static void SetString(const char* key, const char* name, const std::string& text)
    {
        // The size includes the terminating NUL. A return of 1 is required.
        ASSERT_EQ(RegWriteValue(key, name, text.c_str(), uint32_t(text.size() + 1), cx::REG_SZ), 1);
    }

    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Writes a file as another program would, leaving a last-write time that surely differs.
    static void WriteOutside(const std::string& path, const std::string& bytes)
    {
        std::error_code ec;
        std::filesystem::file_time_type before{};
        // Only a file that already existed gets its attributes cleared and its time pushed 2 s
        // ahead; a new file keeps the time of its creation.
        const bool existed = std::filesystem::exists(path, ec);
        if (existed) {
            cx::SetFileAttributes(path, 0);
            before = std::filesystem::last_write_time(path, ec);
        }
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        if (existed) std::filesystem::last_write_time(path, before + std::chrono::seconds(2), ec);
    }

    static int32_t CellAt(const std::string& image, int bank, int program)
    {
        int32_t number = 0;
        // Reads the 4 bytes at MapCellOffset as a native int32; the image must be long enough to
        // hold that cell.
        std::memcpy(&number, image.data() + MapCellOffset(bank, program), 4);
        return number;
    }

    static void WriteStamp(const char* value, uint32_t seconds)
    {
        // The stamp is stored as a 4-byte DWORD under kDBManagerKey.
        ASSERT_EQ(RegWriteValue(kDBManagerKey, value, &seconds, 4, cx::REG_DWORD), 1);
    }

    // Waits until the manager's change watch has seen at least stamp.
    static bool WaitForStamp(CVoiceDBManager& manager, uint32_t stamp)
    {
        // Polls every 5 ms for up to 5 s; the final check, not the loop, decides the result.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (manager.GetUpdateStamp() < stamp && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return manager.GetUpdateStamp() >= stamp;
    }

    std::string VoiceMapPath() const { return m_voiceDir + "/voice.map"; }
    std::string ExpMapPath() const { return m_expDir + "/expression.map"; }

    std::string m_voiceDir;
    std::string m_expDir;
    std::unique_ptr<CVoiceDBManager> m_manager;
};

}  // namespace cxtest
