// Runs the built cxsingers program against a machine root of the test's own.
#include "platform/MachineRoot.h"
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"
#include "support/DatabaseManagerSetup.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The fixture gives each test its own machine root. Only the install test registers the database
// manager, through RegisterManager.
class CxsingersTool : public cxtest::TestMachineRoot {
protected:
    void RegisterManager() { cxtest::RegisterDatabaseManager(); }
};

}  // namespace

TEST_F(CxsingersTool, RefusesBadUseAndAMachineWithoutAManager)
{
    // An unknown option is a usage error and exits with 2. A plain listing on this root, where no
    // manager has been registered, exits with 1.
    EXPECT_EQ(cxtest::RunProgram("cxsingers", {"--sing"}).exitCode, 2);
    EXPECT_EQ(cxtest::RunProgram("cxsingers", {}).exitCode, 1);
}

TEST_F(CxsingersTool, ListsTheInstalledSingersAsTheManagerAndTheEngineSeeThem)
{
    ASSERT_NO_FATAL_FAILURE(cxtest::InstallSyntheticSingers());

    // The expected lines pin the listing's format, including the two spaces after the bank number.
    const cxtest::ToolRun run = cxtest::RunProgram("cxsingers", {});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("bank 0  Cantorix Japanese"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bank 1  Cantorix English"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The engine loads 2 voice database(s)."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("expression databases: yes"), std::string::npos) << run.out;
}

TEST_F(CxsingersTool, NamesTheFileAndTheReasonOfWhatCannotBeRead)
{
    ASSERT_NO_FATAL_FAILURE(cxtest::InstallSyntheticSingers());
    const std::filesystem::path voices = cx::MachineRoot() / "VOICE";

    // A database that no longer loads is named, with the reason.
    std::filesystem::path ddb;
    // The test damages whichever .ddb file the walk meets last, cutting it to 100 bytes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(voices)) {
        if (entry.path().extension() == ".ddb") ddb = entry.path();
    }
    ASSERT_FALSE(ddb.empty());
    std::filesystem::resize_file(ddb, 100);
    cxtest::ToolRun run = cxtest::RunProgram("cxsingers", {});
    EXPECT_EQ(run.exitCode, 1);
    // The message names the file's full path followed by its bank, and the whole listing fails.
    EXPECT_NE(run.out.find(ddb.string() + " (bank"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("does not load: it is damaged"), std::string::npos) << run.out;

    // A voice map that cannot be read is not "no voices installed".
    const std::filesystem::path map = voices / "voice.map";
    // The map is made writable and then replaced by a folder of the same name, so reading it fails
    // for a reason other than absence.
    std::filesystem::permissions(map, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::filesystem::remove(map);
    std::filesystem::create_directory(map);
    run = cxtest::RunProgram("cxsingers", {}, true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("cannot read " + map.string() + ": it is a folder"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("No voices are installed"), std::string::npos) << run.out;
}

// A leftover working folder beside the output, named after it and holding a lock file and a
// half-written database, must be removed by the next run.
TEST_F(CxsingersTool, MksingerLeavesNoPartialSingerBehind)
{
    const std::filesystem::path out = Root() / "singers";
    // What a killed run left: a working folder that nobody holds any more.
    const std::filesystem::path stale = Root() / ".singers.partial-abc123";
    std::filesystem::create_directories(stale / "CXSINGER_JPN");
    { std::ofstream(stale / ".mksinger.lock"); }
    { std::ofstream(stale / "CXSINGER_JPN" / "cxsinger_jpn.ddb") << "half"; }

    ASSERT_EQ(cxtest::RunProgram("mksinger", {"--out", out.string()}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(out / "CXSINGER_JPN" / "cxsinger_jpn.ddb"));
    const auto size = std::filesystem::file_size(out / "CXSINGER_JPN" / "cxsinger_jpn.ddb");

    // A full disk: the run fails, says so, and the singers written before stay as they were.
    cxtest::ToolRun run;
    {
        // The child inherits the 1 MiB soft file-size limit and the ignored SIGXFSZ, so a write
        // past the limit fails with EFBIG instead of killing the child. Both are restored right
        // after the run.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 1 << 20;
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        run = cxtest::RunProgram("mksinger", {"--out", out.string()}, true);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("the disk is full"), std::string::npos) << run.out;
    // The database built before keeps its size, showing the failed run did not replace what was
    // already there.
    EXPECT_EQ(std::filesystem::file_size(out / "CXSINGER_JPN" / "cxsinger_jpn.ddb"), size);
    // No working folder from either run may remain in the root.
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
        EXPECT_EQ(entry.path().filename().string().find(".singers."), std::string::npos) << entry.path();
    }
}

TEST_F(CxsingersTool, MksingerInstallsABuiltSetOnlyWhenItIsWhole)
{
    // With a manager registered, the closing cxsingers call can list the root, so its "No voices
    // are installed" shows the refused runs left nothing behind.
    RegisterManager();
    const std::filesystem::path empty = Root() / "empty";
    std::filesystem::create_directories(empty);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // --from needs --install, --install takes no --out, and --from needs a value, so the first
    // three cases are usage errors with exit 2. A source folder without a built set fails with 1.
    const Case cases[] = {
        {{"--from", empty.string()}, 2, "usage"},
        {{"--install", "--from", empty.string(), "--out", (Root() / "x").string()}, 2, "usage"},
        {{"--install", "--from"}, 2, "usage"},
        {{"--install", "--from", empty.string()}, 1, "is missing: build the singers with --out first"},
    };
    for (const Case& c : cases) {
        const cxtest::ToolRun run = cxtest::RunProgram("mksinger", c.args, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    // Nothing was installed by the refused runs.
    EXPECT_NE(cxtest::RunProgram("cxsingers", {}).out.find("No voices are installed"), std::string::npos);
}

TEST_F(CxsingersTool, MksingerInstallsNothingWhereNoFolderIsRegistered)
{
    // If CX_TEST_SINGERS names a built set, the test installs from there; otherwise it tries a
    // plain --install. Either way no manager is registered, so the run must fail on the missing
    // folder registration.
    const char* built = std::getenv("CX_TEST_SINGERS");
    const cxtest::ToolRun run = built && *built
                                    ? cxtest::RunProgram("mksinger", {"--install", "--from", built}, true)
                                    : cxtest::RunProgram("mksinger", {"--install"}, true);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("no folder is registered for the databases (VoiceDir of"), std::string::npos) << run.out;
    // Nothing lands in the folder the tool ran in.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "voice.map"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "CXSINGER_JPN"));
}
