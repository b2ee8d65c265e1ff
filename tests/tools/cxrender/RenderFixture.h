// A machine of the test's own for the render tests: a machine root with the voice database
// manager library registered and its voice and expression folders, the synthetic singers
// installed into it by the built mksinger program (when asked), and a message-box handler that
// records what the libraries and the renderer report. The database manager (theQPL) is closed
// at the end so that the next test opens it on its own root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "support/RunProgram.h"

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

    // The manager library as the installer registers it, with empty voice and expression folders.
    void RegisterManager()
    {
        cx::RegKey key;
        ASSERT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER"), cx::ERROR_SUCCESS);
        ASSERT_EQ(key.SetString("Path", (cx::ProgramFolder() / "libQPL.so").string()), cx::ERROR_SUCCESS);
        for (const char* kind : {"VOICE", "EXPRESSION"}) {
            const std::filesystem::path folder = cx::MachineRoot() / kind;
            std::filesystem::create_directories(folder);
            cx::RegKey dir;
            ASSERT_EQ(dir.Create(cx::HKEY_LOCAL_MACHINE, std::string("Software\\CANTORIX\\DATABASE\\") + kind),
                      cx::ERROR_SUCCESS);
            ASSERT_EQ(dir.SetString(std::string(kind) == "VOICE" ? "VoiceDir" : "ExpressionDir",
                                    folder.string() + "/"),
                      cx::ERROR_SUCCESS);
        }
    }
    // The manager and the synthetic singers (Japanese at bank 0, English at bank 1).
    void InstallSingers()
    {
        RegisterManager();
        const ToolRun run = RunProgram("mksinger", {"--install"}, true);
        ASSERT_EQ(run.exitCode, 0) << run.out;
    }

    std::vector<std::string> boxes;

private:
    cx::MessageBoxHandler m_previous;
};

}  // namespace cxtest
