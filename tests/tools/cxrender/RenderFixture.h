// A machine of the test's own for the render tests: a machine root with the voice database
// manager library registered and its voice and expression folders, the synthetic singers
// installed into it by the built mksinger program (when asked), and a message-box handler that
// records what the libraries and the renderer report. The database manager (theQPL) is closed
// at the end so that the next test opens it on its own root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "support/DatabaseManagerSetup.h"

namespace cxtest {

class RenderMachine : public TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        m_previous = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return cx::IDOK;
        });
    }
    void TearDown() override
    {
        theQPL.CloseDatabase();
        cx::SetMessageBoxHandler(m_previous);
        TestMachineRoot::TearDown();
    }

    void RegisterManager() { RegisterDatabaseManager(); }
    void InstallSingers() { InstallSyntheticSingers(); }
    // Writes a song file of the given bytes in the machine root.
    std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = Root() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::vector<std::string> boxes;

private:
    cx::MessageBoxHandler m_previous;
};

}  // namespace cxtest
