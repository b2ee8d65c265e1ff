// The com ports of the ReWire engine stand-in between two processes: this test process holds
// the device's end, the panel peer program the panel's end.
#include "outside/rewire/ReWire.h"
#include "outside/rewire/ComSocket.h"
#include "support/Eventually.h"
#include "support/TestUserFolders.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace {

using cxtest::PeerProcess;

// Both channels use the same description. BadDescriptionsAreRefused shows the first field must be
// 12 and the second nonzero, and the fit test shows 8192 bytes as the largest message.
constexpr RWComChannelDesc kChannels[2] = {{12, 8192, 8192}, {12, 8192, 8192}};

using cxtest::Eventually;

// Each test starts with a device-side port under the signature "CaEd", created after the base
// class has set up its folders. Peers reach that port through the same signature.
class ComPortTest : public cxtest::TestUserFolders {
protected:
    void SetUp() override
    {
        TestUserFolders::SetUp();
        ASSERT_EQ(RWDComCreateImp("CaEd", 2, kChannels, &m_port), RW_OK);
    }
    void TearDown() override
    {
        // A test that destroys the port itself sets m_port to 0, so it is not destroyed a second
        // time here.
        if (m_port != 0) {
            RWDComDestroyImp(m_port);
        }
        TestUserFolders::TearDown();
    }
    bool Connected(int32_t want = RW_CONNECTED)
    {
        // The panel runs in another process, so its connects and disconnects reach the port some
        // time later, and the check is retried until it holds or Eventually gives up.
        return Eventually([&] { return RWDComCheckConnectionImp(m_port) == want; });
    }
    // The next message of the channel at the device's end; empty with ok false on time-out.
    std::vector<uint8_t> Read(uint32_t channel, bool& ok)
    {
        std::vector<uint8_t> buffer(8192);
        uint32_t size = 0;
        // A message sent by the peer may not have arrived yet, so the read is retried. 8192 bytes
        // fits the largest message either channel takes.
        ok = Eventually([&] {
            return RWDComReadImp(m_port, channel, uint32_t(buffer.size()), &size, buffer.data()) == RW_OK;
        });
        buffer.resize(ok ? size : 0);
        return buffer;
    }
    std::string Send(uint32_t channel, uint32_t size, uint8_t byte)
    {
        std::vector<uint8_t> message(size, byte);
        // The result comes back as text so it can be compared the way peer replies are. Success
        // compares as "1".
        return std::to_string(RWDComSendImp(m_port, channel, size, message.data()));
    }

    RWComHandle m_port = 0;
};

TEST_F(ComPortTest, MessagesTravelBothWaysOnTheirOwnChannels)
{
    PeerProcess panel(PANEL_PEER_PATH, {});
    EXPECT_EQ(panel.Ask("connect CaEd 5000"), "connect 1");
    ASSERT_TRUE(Connected());

    // The panel sends on channel 0 first, but channel 1 is read first. Each channel keeps its own
    // queue, so a message waiting on one channel never holds up the other.
    EXPECT_EQ(panel.Ask("send 0 7 3"), "send 1");
    EXPECT_EQ(panel.Ask("send 1 9 5"), "send 1");
    bool ok = false;
    EXPECT_EQ(Read(1, ok), std::vector<uint8_t>(5, 9));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(0, ok), std::vector<uint8_t>(3, 7));
    EXPECT_TRUE(ok);

    EXPECT_EQ(Send(1, 4, 42), "1");
    EXPECT_EQ(Send(0, 6, 17), "1");
    // The peer answers "msg <size> <first byte>", so 6 bytes of 17 come back as "msg 6 17".
    EXPECT_EQ(panel.Ask("read 0 5000"), "msg 6 17");
    EXPECT_EQ(panel.Ask("read 1 5000"), "msg 4 42");
    // Once the channel is drained, a 50 ms wait ends with "none".
    EXPECT_EQ(panel.Ask("read 1 50"), "none");
}

TEST_F(ComPortTest, EightKilobytesFitAndOneByteMoreDoesNot)
{
    // The fit check needs no panel. Channel 2 does not exist on a two-channel port, so it gets
    // RW_BAD_PARAMETER rather than a size answer.
    EXPECT_EQ(RWDComDoesMessageFitImp(m_port, 0, 8192), RW_OK);
    EXPECT_EQ(RWDComDoesMessageFitImp(m_port, 1, 8193), RW_TOO_BIG);
    EXPECT_EQ(RWDComDoesMessageFitImp(m_port, 2, 4), RW_BAD_PARAMETER);

    PeerProcess panel(PANEL_PEER_PATH, {});
    EXPECT_EQ(panel.Ask("connect CaEd 5000"), "connect 1");
    ASSERT_TRUE(Connected());
    EXPECT_EQ(panel.Ask("send 1 3 8192"), "send 1");
    // The panel's side refuses the 8193-byte message itself, so only the 8192-byte one ever
    // reaches the device.
    EXPECT_EQ(panel.Ask("send 1 3 8193"), "send " + std::to_string(RW_TOO_BIG));
    bool ok = false;
    EXPECT_EQ(Read(1, ok).size(), 8192u);
    EXPECT_EQ(Send(0, 8192, 1), "1");
    EXPECT_EQ(Send(0, 8193, 1), std::to_string(RW_TOO_BIG));
    EXPECT_EQ(panel.Ask("read 0 5000"), "msg 8192 1");
    EXPECT_EQ(panel.Ask("read 0 50"), "none");
}

TEST_F(ComPortTest, ConnectedOnlyWhileAPanelIsThereAndAKilledOneIsSeenAsGone)
{
    // With no panel yet, the port reports not connected, and a send fails with the same code.
    EXPECT_EQ(RWDComCheckConnectionImp(m_port), RW_NOT_CONNECTED);
    EXPECT_EQ(Send(0, 4, 1), std::to_string(RW_NOT_CONNECTED));
    {
        PeerProcess first(PANEL_PEER_PATH, {});
        EXPECT_EQ(first.Ask("connect CaEd 5000"), "connect 1");
        EXPECT_TRUE(Connected());
        // After an orderly disconnect, the same process can connect again.
        EXPECT_EQ(first.Ask("disconnect"), "disconnect 1");
        EXPECT_TRUE(Connected(RW_NOT_CONNECTED));
        EXPECT_EQ(first.Ask("connect CaEd 5000"), "connect 1");
        EXPECT_TRUE(Connected());
        // Ended without a word: the port must notice and take the next panel.
        first.CloseInput();
        // The peer exits once its input is closed, without disconnecting, and the port has to find
        // that out on its own.
        first.Wait(5000);
    }
    EXPECT_TRUE(Connected(RW_NOT_CONNECTED));
    PeerProcess second(PANEL_PEER_PATH, {});
    EXPECT_EQ(second.Ask("connect CaEd 5000"), "connect 1");
    EXPECT_TRUE(Connected());
}

TEST_F(ComPortTest, APanelThatDiesHardIsSeenAsGone)
{
    // The forked child connects through the panel API and then blocks in pause, so only the
    // SIGKILL below ends it, with no chance to disconnect.
    const pid_t child = ::fork();
    if (child == 0) {
        RWComHandle panel = 0;
        if (RWPComConnect("CaEd", 5000, &panel) != RW_OK) {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Connected());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The port sees the killed process's end close and becomes free for the next panel.
    EXPECT_TRUE(Connected(RW_NOT_CONNECTED));
    PeerProcess next(PANEL_PEER_PATH, {});
    EXPECT_EQ(next.Ask("connect CaEd 5000"), "connect 1");
    EXPECT_TRUE(Connected());
}

TEST_F(ComPortTest, ASecondPanelIsRefusedWhileTheFirstStays)
{
    PeerProcess first(PANEL_PEER_PATH, {});
    PeerProcess second(PANEL_PEER_PATH, {});
    EXPECT_EQ(first.Ask("connect CaEd 5000"), "connect 1");
    ASSERT_TRUE(Connected());
    // The second panel is turned away after waiting up to 1000 ms. The first stays connected and
    // still gets the message sent next.
    EXPECT_EQ(second.Ask("connect CaEd 1000"), "connect " + std::to_string(RW_NOT_CONNECTED));
    EXPECT_EQ(first.Ask("connected"), "connected " + std::to_string(RW_CONNECTED));
    EXPECT_EQ(Send(0, 2, 5), "1");
    EXPECT_EQ(first.Ask("read 0 5000"), "msg 2 5");
}

TEST_F(ComPortTest, MalformedPacketsAreDroppedAndCountedAndTheNextOneArrives)
{
    struct Case {
        const char* what;
        std::string packet;  // a peer command
    };
    // These packets bypass the panel API and go out as bytes: a 4-byte little-endian channel and
    // then the message. "raw " with nothing after it sends an empty packet.
    const Case cases[] = {
        {"empty packet", "raw "},
        {"one byte", "raw 01"},
        {"three bytes", "raw 010000"},
        {"channel 2", "raw 0200000041"},
        {"channel 0xFFFFFFFF", "raw ffffffff41"},
        {"8193 bytes on channel 1", "rawfill 1 8193"},
        {"60000 bytes on channel 0", "rawfill 0 60000"},
    };
    PeerProcess panel(PANEL_PEER_PATH, {});
    EXPECT_EQ(panel.Ask("rawconnect CaEd"), "rawconnect 1");
    ASSERT_TRUE(Connected());
    uint32_t dropped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(panel.Ask(c.packet), "raw 1");
        // A good two-byte packet follows each bad one. Reading it proves the bad packet was
        // dropped without closing the connection, and the count rises by exactly one per case.
        EXPECT_EQ(panel.Ask("raw 01000000aabb"), "raw 1");  // a good one after it
        bool ok = false;
        EXPECT_EQ(Read(1, ok), (std::vector<uint8_t> {0xaa, 0xbb}));
        EXPECT_EQ(RWDComDroppedPackets(m_port), ++dropped);
        EXPECT_EQ(RWDComCheckConnectionImp(m_port), RW_CONNECTED);
    }
}

TEST_F(ComPortTest, AReadNeverWritesPastTheCallersBuffer)
{
    PeerProcess panel(PANEL_PEER_PATH, {});
    EXPECT_EQ(panel.Ask("connect CaEd 5000"), "connect 1");
    EXPECT_EQ(panel.Ask("send 1 66 10"), "send 1");
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    uint32_t size = 0;
    // Reading with a 4-byte buffer gives RW_BUFFER_TOO_SMALL and the needed size, 10. None of the
    // 8 bytes is touched, and the message stays queued.
    ASSERT_TRUE(Eventually([&] { return RWDComReadImp(m_port, 1, 4, &size, buffer) == RW_BUFFER_TOO_SMALL; }));
    EXPECT_EQ(size, 10u);
    for (uint8_t byte : buffer) {
        EXPECT_EQ(byte, 0xEE);
    }
    uint32_t waiting = 0;
    // The waiting byte count is the front message's size: 10 before the read and 0 after it.
    EXPECT_EQ(RWDComBytesAvailableImp(m_port, 1, &waiting), RW_OK);
    EXPECT_EQ(waiting, 10u);
    bool ok = false;
    EXPECT_EQ(Read(1, ok), std::vector<uint8_t>(10, 66));
    EXPECT_EQ(RWDComBytesAvailableImp(m_port, 1, &waiting), RW_OK);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(RWDComReadImp(m_port, 1, sizeof buffer, &size, buffer), RW_NO_MESSAGE);
}

TEST_F(ComPortTest, TheSocketIsPrivateAndALiveOneIsNotTakenOver)
{
    const auto path = rewire::ComPortPath("CaEd");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The socket file is open to its owner alone, read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RWComHandle second = 0;
    // A second port on a live signature is refused. Its probe connection must not leave the first
    // port looking connected.
    EXPECT_EQ(RWDComCreateImp("CaEd", 2, kChannels, &second), RW_PORT_IN_USE);
    EXPECT_EQ(RWDComCheckConnectionImp(m_port), RW_NOT_CONNECTED);  // the probe did not stay

    EXPECT_EQ(RWDComDestroyImp(m_port), RW_OK);
    m_port = 0;
    // Destroying the port removes its socket file. The refused create left second as no valid
    // handle, so using it gives RW_BAD_PARAMETER.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(RWDComCheckConnectionImp(second), RW_BAD_PARAMETER);
}

TEST_F(ComPortTest, AStaleSocketFromAnEndedDeviceIsReplaced)
{
    RWDComDestroyImp(m_port);
    m_port = 0;
    // A socket file whose listener is gone, as a crashed device leaves it.
    const auto path = rewire::ComPortPath("CaEd");
    // Binding and closing leaves a socket file with nothing listening on it. Create has to tell
    // this apart from a live port and replace it.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(RWDComCreateImp("CaEd", 2, kChannels, &m_port), RW_OK);
    PeerProcess panel(PANEL_PEER_PATH, {});
    EXPECT_EQ(panel.Ask("connect CaEd 5000"), "connect 1");
}

TEST_F(ComPortTest, BadDescriptionsAreRefused)
{
    struct Case {
        const char* what;
        uint32_t count;
        RWComChannelDesc desc;
    };
    const Case cases[] = {
        {"no channels", 0, {12, 8192, 8192}},
        {"too many channels", RW_MAX_COM_CHANNELS + 1, {12, 8192, 8192}},
        {"wrong size word", 2, {16, 8192, 8192}},
        {"zero largest message", 2, {12, 0, 8192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One description more than count, so the array is never empty, even for "no channels".
        // The handle starts at 7 to show that a refused create writes 0 into it.
        std::vector<RWComChannelDesc> descs(c.count + 1, c.desc);
        RWComHandle handle = 7;
        EXPECT_EQ(RWDComCreateImp("Bad1", c.count, descs.data(), &handle), RW_BAD_PARAMETER);
        EXPECT_EQ(handle, 0u);
    }
}

TEST_F(ComPortTest, NoPanelConnectsWhereNoDeviceServes)
{
    PeerProcess panel(PANEL_PEER_PATH, {});
    // No socket serves "None", so the connect gives up after its 200 ms with RW_NOT_CONNECTED.
    EXPECT_EQ(panel.Ask("connect None 200"), "connect " + std::to_string(RW_NOT_CONNECTED));
}

TEST_F(ComPortTest, TheEngineOpensOnceAtATime)
{
    // Only version 1000000 is accepted here. Opening twice and closing twice are each refused, and
    // a closed engine can be opened again.
    EXPECT_EQ(RWDOpenImp(2000000), RW_VERSION_UNSUPPORTED);
    EXPECT_EQ(RWDOpenImp(1000000), RW_OK);
    EXPECT_EQ(RWDOpenImp(1000000), RW_ALREADY_OPEN);
    EXPECT_EQ(RWDIsCloseOKImp(), RW_OK);
    EXPECT_EQ(RWDCloseImp(), RW_OK);
    EXPECT_EQ(RWDCloseImp(), RW_NOT_OPEN);
    EXPECT_EQ(RWDOpenImp(1000000), RW_OK);
    EXPECT_EQ(RWDCloseImp(), RW_OK);
}

TEST_F(ComPortTest, TheMixerCheckSeesARunningHostFromAnyProcess)
{
    PeerProcess other(PANEL_PEER_PATH, {});
    // The mixer check gives 0 with no host running and RW_OK while one runs, and the peer's
    // answers show that another process sees the same.
    EXPECT_EQ(RWIsReWireMixerAppRunningImp(), 0);
    EXPECT_EQ(other.Ask("mixer"), "mixer 0");
    EXPECT_EQ(RWMHostStart(), RW_OK);
    EXPECT_EQ(RWIsReWireMixerAppRunningImp(), RW_OK);
    EXPECT_EQ(other.Ask("mixer"), "mixer 1");
    EXPECT_EQ(RWMHostStop(), RW_OK);
    EXPECT_EQ(other.Ask("mixer"), "mixer 0");
}

}  // namespace
