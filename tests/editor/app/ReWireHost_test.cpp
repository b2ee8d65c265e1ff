// End to end: the editor's link, headless, with the front-panel library against the ReWire
// device loaded by the command-line host in another process. The demo song's device file in
// output mode 2 reaches the device, which reports it loaded; selecting tracks brings the host's
// rate; the host quitting the panel brings 11036; a killed host brings 11030 at the next call.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/PeerProcess.h"
#include "tests/editor/app/ReWireFixture.h"

#if defined(REWIREHOST_PATH) && defined(DEVICE_LIBRARY_PATH)

namespace {

class ReWireHostTest : public cxtest::ReWireTest {
protected:
    // Kills this process's child that runs the program, as a crash would end it.
    static bool KillChild(const std::filesystem::path& program)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path() / "exe", error) != program) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            pid_t parent = 0;
            stat >> pid >> name >> state >> parent;
            if (parent == ::getpid()) return ::kill(std::stoi(pid), SIGKILL) == 0;
        }
        return false;
    }
    // The next event of that message, passing over the others (positions, tempos...).
    bool WaitForEvent(uint32_t message, cx::ThreadMessage& out, int ms = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (NextEvent(out, 100) && out.message == message) return true;
        }
        return false;
    }
};

TEST_F(ReWireHostTest, TheDemoSongReachesTheDeviceAndTheHostsNoticesComeBack)
{
    cxtest::PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH, "--rate", "48000"});
    ASSERT_EQ(host.Ask("open"), "open 1");
    ASSERT_EQ(manager->OpenPanel(&scoreTarget, "quorl.dll"), 1);
    ASSERT_EQ(host.Ask("waitconnected 5000"), "connected 1");

    std::ifstream demo(std::string(CX_EXAMPLES_DIR) + "/twinkle-sequence.mid", std::ios::binary);
    score.sequence.assign(std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>());
    ASSERT_FALSE(score.sequence.empty());
    score.tempoMap = {{0, 0, 500000}};
    AddTrack(kPlayAfterSynthesis, 44100, 1);
    AddTrack(kPlayWithSynthesis);

    // Selecting the tracks: the host's rate.
    manager->SetOutputMode(2);
    cx::ThreadMessage event;
    ASSERT_TRUE(WaitForEvent(11031, event));
    EXPECT_EQ(event.wParam, 48000u);

    // The device file: the device reads it and says so.
    ASSERT_EQ(manager->SendTracksToHost(), 1);
    ASSERT_TRUE(WaitForEvent(11028, event));
    EXPECT_EQ(manager->OnPanelEvent(11028, 0, 0), 4);
    EXPECT_EQ(manager->NeedsDeviceFile(1), 0);

    // The host quits the panel.
    EXPECT_EQ(host.Ask("quitpanel"), "quitpanel 1");
    ASSERT_TRUE(WaitForEvent(11036, event));
    EXPECT_EQ(manager->OnPanelEvent(11036, 0, 0), 10);

    // A killed host: the next call finds the port gone.
    ASSERT_TRUE(KillChild(std::filesystem::canonical(REWIREHOST_PATH)));
    EXPECT_EQ(host.Wait(5000), -1);  // gone, with its end of the port
    manager->SendPlayWithSynthesisMask();
    ASSERT_TRUE(WaitForEvent(11030, event));
}

}  // namespace

#endif
