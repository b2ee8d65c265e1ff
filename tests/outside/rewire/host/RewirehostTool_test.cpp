// The rewirehost program on hostile scripts and damaged device libraries: a bad script line
// stops the script with its number, its reason and exit code 1 (after the lines before it ran);
// a device library cut short is refused with a message instead of a crash in the loader; a
// library named without a folder is looked up in the current folder first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/RunProgram.h"
#include "support/TestUserFolders.h"

namespace {

namespace fs = std::filesystem;

class RewirehostTool : public cxtest::TestUserFolders {};

TEST_F(RewirehostTool, ABadScriptLineStopsTheScriptWithItsNumberAndReason)
{
    const struct {
        const char* script;
        int exitCode;
        std::vector<std::string> out;  // each must be in the output
    } cases[] = {
        {"sleep -1\n", 1, {"rewirehost: script line 1: \"-1\" is no time"}},
        {"waitevent play -1\n", 1, {"script line 1: \"-1\" is no time"}},
        {"waitconnected -5\n", 1, {"script line 1: \"-5\" is no time"}},
        {"# set-up\nstatus\nlocate abc\nstatus\n", 1,
         {"status playing 0 position 0", "script line 3: \"abc\" is no song position"}},
        {"tempo -5\n", 1, {"script line 1: \"-5\" is no tempo"}},
        {"audioinfo 0\n", 1, {"script line 1: \"0\" is no sample rate"}},
        {"sleep 1e3\n", 1, {"script line 1: \"1e3\" is no time"}},
        {"locate 4294967295\n", 1, {"script line 1: \"4294967295\" is no song position"}},
        {"status\nrewind\n", 1, {"script line 2: unknown command \"rewind\""}},
        {"tempo 90000\nlocate 15360\nstatus\n", 0, {"status playing 0 position 15360 tempo 90000"}},
    };
    for (const auto& c : cases) {
        cxtest::RunOptions options;
        options.withErrors = true;
        options.input = c.script;
        const cxtest::ToolRun run = cxtest::RunProgram("rewirehost", {"run", DEVICE_LIBRARY_PATH}, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.script << run.out;
        for (const std::string& piece : c.out) EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n" << run.out;
    }
}

TEST_F(RewirehostTool, ADeviceLibraryCutShortIsRefusedAndABareNameIsLookedUpHere)
{
    std::ifstream in(DEVICE_LIBRARY_PATH, std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(in), {});
    const fs::path folder = Root() / "devices";
    fs::create_directories(folder);
    std::ofstream(folder / "cut.so", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(folder / "dev.so", std::ios::binary) << whole;

    cxtest::RunOptions options;
    options.withErrors = true;
    options.folder = folder.string();
    const cxtest::ToolRun cut = cxtest::RunProgram("rewirehost", {"info", "cut.so"}, options);
    EXPECT_EQ(cut.signal, 0) << cut.out;
    EXPECT_EQ(cut.exitCode, 1) << cut.out;
    EXPECT_NE(cut.out.find("rewirehost: cannot use cut.so: "), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("the file is cut short"), std::string::npos) << cut.out;

    const cxtest::ToolRun info = cxtest::RunProgram("rewirehost", {"info", "dev.so"}, options);
    EXPECT_EQ(info.exitCode, 0) << info.out;
    EXPECT_NE(info.out.find("channels 18"), std::string::npos) << info.out;
}

}  // namespace
