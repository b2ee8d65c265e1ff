// The editor program as a whole, in processes of its own over a machine root with the synthetic
// singers installed: a second `cantorix` is refused with its message while the first goes on
// and the settings file stays byte for byte, and under Xvfb the program starts into its main
// frame on the demo song, whose title and score colours a screenshot shows (kept beside the
// tests as "cantorix-xvfb.png").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "platform/MachineRoot.h"
#include "platform/SingleInstance.h"
#include "support/TestUserFolders.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process with extra environment, its standard output and error in a file; a program
// named without a folder is found through the PATH of the extra environment, and started in
// `folder` when one is given.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& extra, const std::filesystem::path& output,
          const std::filesystem::path& folder = {})
    {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [k, v] : extra) env[k] = v;
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        int spawned = 0;
        if (program.find('/') == std::string::npos) {
            // posix_spawnp looks in the caller's PATH.
            const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
            ::setenv("PATH", env["PATH"].c_str(), 1);
            spawned = ::posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
            ::setenv("PATH", saved.c_str(), 1);
        } else {
            spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        }
        if (spawned != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    pid_t Pid() const { return m_pid; }
    bool Running()
    {
        if (m_pid <= 0 || m_exited) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }
    // The exit code, waiting up to the time-out; -2 when it is still running.
    int Wait(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Running()) {
            if (std::chrono::steady_clock::now() > end) return -2;
            std::this_thread::sleep_for(20ms);
        }
        return m_code;
    }
    void Stop()
    {
        if (Running()) {
            ::kill(m_pid, SIGTERM);
            if (Wait(5s) == -2) {
                ::kill(m_pid, SIGKILL);
                Wait(5s);
            }
        }
    }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_code = -1;
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

class ProgramTest : public cxtest::TestUserFolders {
protected:
    void SetUp() override
    {
        TestUserFolders::SetUp();
        // The install step of an installed system, into this root.
        const std::string install = "bash " CX_SOURCE_DIR "/tools/install-system.sh " + cx::ProgramFolder().string() +
                                    " > " + (Root() / "install.log").string() + " 2>&1";
        ASSERT_EQ(std::system(install.c_str()), 0) << ReadAll(Root() / "install.log");
        settings = Root() / "XDG_CONFIG_HOME" / "cantorix" / "cantorix.ini";
    }
    std::string Program() const { return (cx::ProgramFolder() / "cantorix").string(); }

    std::filesystem::path settings;
};

TEST_F(ProgramTest, SecondProgramIsRefusedAndTheFirstGoesOn)
{
    // The first is started as a shell starts it: by its name through PATH, in another folder.
    const std::string path = cx::ProgramFolder().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    Child first("cantorix", {}, {{"QT_QPA_PLATFORM", "offscreen"}, {"PATH", path}}, Root() / "first.log", Root());
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(WaitFor([] { return cx::IsSingleInstanceHeld(cx::kEditorInstanceName); }, 60s));
    // The first start writes nothing until it ends; give it a file of the user's to keep.
    std::filesystem::create_directories(settings.parent_path());
    const std::string userSettings = "[System]\nPreMeasure=3\n[Audio]\nDeviceName=somewhere\n";
    std::ofstream(settings, std::ios::binary) << userSettings;

    Child second(Program(), {}, {{"QT_QPA_PLATFORM", "offscreen"}}, Root() / "second.log");
    EXPECT_EQ(second.Wait(60s), 1);
    EXPECT_NE(ReadAll(Root() / "second.log").find("CANTORIX is already running."), std::string::npos)
        << ReadAll(Root() / "second.log");
    EXPECT_EQ(ReadAll(settings), userSettings);
    EXPECT_TRUE(first.Running()) << ReadAll(Root() / "first.log");
    EXPECT_TRUE(cx::IsSingleInstanceHeld(cx::kEditorInstanceName));
    // It found its icon database beside the program.
    EXPECT_EQ(ReadAll(Root() / "first.log").find("File not found"), std::string::npos) << ReadAll(Root() / "first.log");
}

TEST_F(ProgramTest, StartsIntoItsMainFrameUnderXvfb)
{
    if (Shell("command -v Xvfb").empty() || Shell("command -v xwininfo").empty()) {
        GTEST_SKIP() << "Xvfb and xwininfo are not installed (tools/install-deps.sh installs them)";
    }
    const std::string display = ":" + std::to_string(100 + ::getpid() % 800);
    Child xvfb("/usr/bin/Xvfb", {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {},
               Root() / "xvfb.log");
    ASSERT_TRUE(WaitFor([&] { return !Shell("xwininfo -display " + display + " -root 2>/dev/null").empty(); }, 30s))
        << ReadAll(Root() / "xvfb.log");
    const std::string song = CX_SOURCE_DIR "/examples/twinkle-sequence.mid";
    Child editor(Program(), {song}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}}, Root() / "editor.log");
    const std::string title = "CANTORIX Editor - twinkle-sequence.mid";
    std::string tree;
    const bool shown = WaitFor(
        [&] {
            tree = Shell("xwininfo -display " + display + " -root -tree 2>/dev/null");
            return tree.find(title) != std::string::npos || !editor.Running();
        },
        120s);
    ASSERT_TRUE(shown && editor.Running()) << ReadAll(Root() / "editor.log") << tree;
    std::this_thread::sleep_for(1s);  // the first paint

    // The frame's own title as the X server has it.
    const std::string names = Shell("xwininfo -display " + display + " -root -tree | grep -F '" + title + "'");
    EXPECT_NE(names.find(title), std::string::npos);

    // A screenshot of the whole screen through the X server.
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QImage shot;
    {
        QGuiApplication app(argc, argv);
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((cx::ProgramFolder() / "cantorix-xvfb.png").string()));
    // The piano roll's rows fill much of the screen: the default skin's 240, 235, 214 inside the
    // song, the grey 153, 153, 153 over the pre-measures the view opens on.
    int background = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb colour = row[x] & 0xFFFFFF;
            if (colour == (qRgb(240, 235, 214) & 0xFFFFFF) || colour == (qRgb(153, 153, 153) & 0xFFFFFF)) ++background;
        }
    }
    EXPECT_GT(background, 1280 * 1024 / 20) << "the score window's background colour";
    editor.Stop();
    xvfb.Stop();
}

}  // namespace
