// The user's folders, opening a program detached, and the single-instance probe.
#include "platform/NamedMutex.h"
#include "platform/ResultCodes.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"
#include "platform/UserFolders.h"
#include "platform/TestMachineRoot.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Saves XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and HOME, clears them and points HOME at
// the test root, so every folder lookup lands inside the temporary root; TearDown puts each back,
// unsetting those that were absent.
class UserFolders : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        // The base SetUp goes first because Root() is empty until it has made the folder.
        TestMachineRoot::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", Root().c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        TestMachineRoot::TearDown();
    }
    // lstat reports a link's own mode rather than its target's; only the permission bits are kept,
    // and a failed call leaves st zeroed, giving 0.
    static uint32_t Mode(const std::filesystem::path& path)
    {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 0777;
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(UserFolders, EachFolderIsMadePrivateWhereTheEnvironmentSays)
{
    struct Case {
        const char* what;
        const char* variable;  // set to <root>/<variable>, or nothing
        // Each lookup takes an optional string for the reason it failed; these cases pass null.
        std::filesystem::path (*folder)(std::string*);
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"config from HOME", nullptr, cx::UserConfigFolder, Root() / ".config" / "cantorix"},
        {"cache from HOME", nullptr, cx::UserCacheFolder, Root() / ".cache" / "cantorix"},
        {"runtime without XDG_RUNTIME_DIR is the cache", nullptr, cx::UserRuntimeFolder, Root() / ".cache" / "cantorix"},
        {"config", "XDG_CONFIG_HOME", cx::UserConfigFolder, Root() / "XDG_CONFIG_HOME" / "cantorix"},
        {"cache", "XDG_CACHE_HOME", cx::UserCacheFolder, Root() / "XDG_CACHE_HOME" / "cantorix"},
        {"runtime", "XDG_RUNTIME_DIR", cx::UserRuntimeFolder, Root() / "XDG_RUNTIME_DIR" / "cantorix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder the variable names is made under the root first, then the variable is set to
        // it.
        if (c.variable != nullptr) {
            std::filesystem::create_directories(Root() / c.variable);
            ::setenv(c.variable, (Root() / c.variable).c_str(), 1);
        }
        EXPECT_EQ(c.folder(nullptr), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        EXPECT_EQ(Mode(c.expected), 0700u);
        // Clearing the variable again keeps the cases apart; the three fall-back cases come first,
        // while none is set.
        if (c.variable != nullptr) {
            ::unsetenv(c.variable);
        }
    }
}

TEST_F(UserFolders, AnOpenFolderIsClosedAndALinkIsNotFollowed)
{
    const auto cache = Root() / ".cache" / "cantorix";
    std::filesystem::create_directories(cache);
    // The folder starts open to everyone; the lookup has to narrow it to 0700.
    std::filesystem::permissions(cache, std::filesystem::perms::all);
    EXPECT_EQ(cx::UserCacheFolder(), cache);
    EXPECT_EQ(Mode(cache), 0700u);

    // A link planted where the folder belongs points somewhere the user does not control.
    std::filesystem::create_directories(Root() / "elsewhere");
    std::filesystem::create_directories(Root() / "cfg");
    std::filesystem::create_directory_symlink(Root() / "elsewhere", Root() / "cfg" / "cantorix");
    ::setenv("XDG_CONFIG_HOME", (Root() / "cfg").c_str(), 1);
    // Receives the reason the lookup returned an empty path.
    std::string why;
    EXPECT_EQ(cx::UserConfigFolder(&why), std::filesystem::path());
    EXPECT_EQ(why, (Root() / "cfg" / "cantorix").string() + ": it is a link, not a folder");
}

TEST_F(UserFolders, AProgramIsStartedDetachedAndAMissingOneIsReported)
{
    const auto marker = Root() / "ran";
    const auto program = Root() / "program";
    {
        std::ofstream script(program);
        // The script writes its first argument into the marker, so the check below shows the
        // argument with spaces arrived as one.
        script << "#!/bin/sh\necho \"$1\" > '" << marker.string() << "'\n";
    }
    ::chmod(program.c_str(), 0700);
    EXPECT_EQ(cx::ShellOpen(program, {"argument with spaces"}), cx::ERROR_SUCCESS);
    auto written = [&] {
        std::error_code ec;
        // The shell may create the file before echo writes to it, so only a non-empty file counts;
        // Eventually polls because the program runs on its own.
        return std::filesystem::exists(marker, ec) && std::filesystem::file_size(marker, ec) > 0;
    };
    ASSERT_TRUE(cxtest::Eventually(written));
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "argument with spaces");
    // Not our child: nothing is left to reap.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means this process has no child at all, so ShellOpen left nothing to reap.
    EXPECT_EQ(errno, ECHILD);

    EXPECT_EQ(cx::ShellOpen(Root() / "no such program"), cx::ERROR_FILE_NOT_FOUND);
}

TEST_F(UserFolders, AHeldSingleInstanceLockIsSeenAndAReleasedOneIsNot)
{
    ::setenv("XDG_RUNTIME_DIR", Root().c_str(), 1);
    // XDG_RUNTIME_DIR points at the root so the lock file is made there; with no holder the probe
    // reports false.
    EXPECT_FALSE(cx::IsSingleInstanceHeld(cx::kEditorInstanceName));
    {
        cx::NamedMutex editor(cx::kEditorInstanceName);
        ASSERT_TRUE(editor.IsOwner());
        EXPECT_TRUE(cx::IsSingleInstanceHeld(cx::kEditorInstanceName));
        EXPECT_TRUE(editor.IsOwner());  // the probe took nothing from the holder
    }
    // The editor's mutex went when it left scope, and the probe sees that at once.
    EXPECT_FALSE(cx::IsSingleInstanceHeld(cx::kEditorInstanceName));
}

}  // namespace
