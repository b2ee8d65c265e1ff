// Runs the built cxreg program (beside the test in the bin folder) as a separate process.
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cxtest::ToolRun;

// Each call starts a new cxreg process. Every check below therefore sees the store as an earlier
// process left it, not as state held in memory.
ToolRun Cxreg(std::vector<std::string> args)
{
    return cxtest::RunProgram("cxreg", std::move(args));
}

// Later calls spell this key in other letter cases, and they still reach the same key.
constexpr char kDbManager[] = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";

class CxregTool : public cxtest::TestMachineRoot {};

}  // namespace

TEST_F(CxregTool, SetGetListDelete)
{
    // The --dword value is given in hex, 0x10, and reads back below in decimal as 16.
    EXPECT_EQ(Cxreg({"set", kDbManager, "Path", "--sz", "/opt/cantorix/QPL.dll"}).exitCode, 0);
    EXPECT_EQ(Cxreg({"set", kDbManager, "under edit", "--dword", "0x10"}).exitCode, 0);
    // 4294967295 is the largest 32-bit value, so it is the top of the range --dword accepts.
    // Setting a value under Sub also creates the Sub subkey, which is what makes the delete of
    // DBMANAGER fail further down.
    EXPECT_EQ(Cxreg({"set", "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER\\Sub", "n", "--dword", "4294967295"}).exitCode, 0);

    // Both the key path and the value name are given in a different case from when they were set,
    // and the value is still found.
    ToolRun got = Cxreg({"get", "software\\cantorix\\common\\dbmanager", "PATH"});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, "/opt/cantorix/QPL.dll\n");
    EXPECT_EQ(Cxreg({"get", kDbManager, "Under Edit"}).out, "16\n");

    ToolRun list = Cxreg({"list", kDbManager});
    EXPECT_EQ(list.exitCode, 0);
    // The subkeys are listed first, each ending in a backslash. Each value follows as its name, a
    // tab, its type, a tab and its data. Names keep the case they were set with.
    EXPECT_EQ(list.out, "Sub\\\nPath\tREG_SZ\t/opt/cantorix/QPL.dll\nunder edit\tREG_DWORD\t16\n");

    // What the tool wrote, this process reads at once, and the other way round.
    cx::RegKey key;
    // Opening the key from this process shows that the tool and the test share one store, in both
    // directions.
    ASSERT_EQ(key.Open(cx::HKEY_LOCAL_MACHINE, kDbManager, cx::KEY_ALL_ACCESS), cx::ERROR_SUCCESS);
    uint32_t v = 0;
    EXPECT_EQ(key.QueryDword("UNDER EDIT", v), cx::ERROR_SUCCESS);
    EXPECT_EQ(v, 16u);
    ASSERT_EQ(key.SetDword("update edit", 77), cx::ERROR_SUCCESS);
    EXPECT_EQ(Cxreg({"get", kDbManager, "update edit"}).out, "77\n");

    // Exit code 3 means the key still has a subkey. With a value name given, only that value is
    // deleted.
    EXPECT_EQ(Cxreg({"delete", kDbManager}).exitCode, 3);  // has a subkey
    EXPECT_EQ(Cxreg({"delete", kDbManager, "path"}).exitCode, 0);
    EXPECT_EQ(Cxreg({"get", kDbManager, "Path"}).exitCode, 1);
    EXPECT_EQ(Cxreg({"delete", std::string(kDbManager) + "\\SUB"}).exitCode, 0);
    EXPECT_EQ(Cxreg({"list", std::string(kDbManager) + "\\Sub"}).exitCode, 1);
}

TEST_F(CxregTool, ExitCodesForMissingThingsAndBadUse)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 1 is for a key or value that is missing. Exit code 2 is for bad use: no command or
    // an unknown one, too few or too many arguments, an unknown type flag, a --dword out of range,
    // negative or with trailing characters, or an empty part in a key path (the double backslash).
    const Case cases[] = {
        {{"get", "SOFTWARE\\NOPE", "x"}, 1},
        {{"list", "SOFTWARE\\NOPE"}, 1},
        {{"delete", "SOFTWARE\\NOPE"}, 1},
        {{"delete", "SOFTWARE\\NOPE", "x"}, 1},
        {{}, 2},
        {{"frob"}, 2},
        {{"get", "KEY"}, 2},
        {{"set", "KEY", "NAME"}, 2},
        {{"set", "KEY", "NAME", "--qword", "1"}, 2},
        {{"set", "KEY", "NAME", "--dword", "4294967296"}, 2},
        {{"set", "KEY", "NAME", "--dword", "-1"}, 2},
        {{"set", "KEY", "NAME", "--dword", "12x"}, 2},
        {{"set", "A\\\\B", "NAME", "--sz", "x"}, 2},
        {{"list", "A", "B"}, 2},
    };
    for (const Case& c : cases) {
        // The arguments are joined with spaces so that a failing case names itself.
        std::string shown;
        for (const auto& a : c.args) {
            shown += a + " ";
        }
        EXPECT_EQ(Cxreg(c.args).exitCode, c.exitCode) << shown;
    }
    // Nothing of the refused commands reached the store.
    cx::RegKey key;
    // None of the bad-use set commands created KEY.
    EXPECT_EQ(key.Open(cx::HKEY_LOCAL_MACHINE, "KEY"), cx::ERROR_FILE_NOT_FOUND);
}
