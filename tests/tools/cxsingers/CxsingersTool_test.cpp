// Runs the built cxsingers program against a machine root of the test's own.
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class CxsingersTool : public cxtest::TestMachineRoot {
protected:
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
};

}  // namespace

TEST_F(CxsingersTool, RefusesBadUseAndAMachineWithoutAManager)
{
    EXPECT_EQ(cxtest::RunProgram("cxsingers", {"--sing"}).exitCode, 2);
    EXPECT_EQ(cxtest::RunProgram("cxsingers", {}).exitCode, 1);
}

TEST_F(CxsingersTool, ListsTheInstalledSingersAsTheManagerAndTheEngineSeeThem)
{
    RegisterManager();
    ASSERT_EQ(cxtest::RunProgram("mksinger", {"--install"}).exitCode, 0);

    const cxtest::ToolRun run = cxtest::RunProgram("cxsingers", {});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("bank 0  Cantorix Japanese"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bank 1  Cantorix English"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The engine loads 2 voice database(s)."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("expression databases: yes"), std::string::npos) << run.out;
}
