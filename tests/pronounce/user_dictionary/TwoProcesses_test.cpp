// Two processes register words into one dictionary at the same time: none is lost.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "HwxTestSupport.h"
#include "pronounce/user_dictionary/DictionaryText.h"

// The parent's environment, handed unchanged to each child through posix_spawn.
extern char** environ;

namespace {

class TwoProcessesTest : public cxtest::HwxFixture {};

// Starts args[0] with args as its argv; posix_spawn does not search PATH, so HWX_PEER_PATH must be
// a usable path. args is taken by value so data() gives writable char* that live until the call
// returns. The result is the child's pid, or -1 when the spawn fails.
pid_t Spawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int ExitCode(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Blocks until the child ends; a child ended by a signal gives -1 instead of an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TwoProcessesTest, WordsRegisteredByTwoProcessesAreAllKept)
{
    SetCurrentDictionary("shared.udc");
    constexpr int kWords = 25;
    // Both peers are started before either is waited on, so their registrations can overlap; each
    // gets the test's root as its ROOT argument.
    const pid_t a = Spawn({HWX_PEER_PATH, Root().string(), "alpha", std::to_string(kWords)});
    const pid_t b = Spawn({HWX_PEER_PATH, Root().string(), "beta", std::to_string(kWords)});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(ExitCode(a), 0);
    EXPECT_EQ(ExitCode(b), 0);

    CWordTable table;
    ReadDictionaryText(ReadFile("shared.udc"), table);
    // Two times 25, or 50 entries: an update lost by either process would leave fewer, and the two
    // prefixes keep the sets apart.
    EXPECT_EQ(table.Size(), 2u * kWords);
    for (int i = 0; i < kWords; ++i) {
        EXPECT_NE(table.DictFind("alpha" + std::to_string(i)), nullptr) << i;
        EXPECT_NE(table.DictFind("beta" + std::to_string(i)), nullptr) << i;
    }
}

}  // namespace
