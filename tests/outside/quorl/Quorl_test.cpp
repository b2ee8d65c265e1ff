// The front-panel library: notices to events, and the library's calls against a fake device
// that holds the com port "CaEd" in this process.
#include "outside/quorl/QuorlMessages.h"
#include "outside/rewire/ReWire.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageQueue.h"
#include "support/Eventually.h"
#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using quorl::PanelEvent;

// Each word becomes four bytes, least significant first: 1001 (0x3E9) gives E9 03 00 00, which is
// why the message below rebuilds the id from bytes 0 and 1.
Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
    }
    return out;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The double's bit pattern goes out as two words, low half first, so it takes eight little-endian
// bytes in a message.
Bytes Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Words({uint32_t(bits), uint32_t(bits >> 32)});
}

TEST(QuorlNotice, EachNoticeBecomesItsEvents)
{
    struct Case {
        Bytes notice;
        std::vector<PanelEvent> events;
    };
    // Payload words become wParam and lParam in order; 1001 gives two events, several ids (1007,
    // 1014, 1015, 1099) share 11035, and the second 1011 case shows the tempo word read as signed,
    // uint32_t(-5) coming back as -5.
    const Case cases[] = {
        {Words({1001}), {{11034, 0, 0}, {11024, 0, 0}}},
        {Words({1002}), {{11032, 0, 0}}},
        {Words({1003}), {{11029, 0, 0}}},
        {Words({1004}), {{11025, 0, 0}}},
        {Words({1006}), {{11033, 0, 0}}},
        {Words({1007}), {{11035, 0, 0}}},
        {Words({1011, 15360, 120000}), {{11026, 15360, 120000}}},
        {Words({1011, 0xFFFFFFFF, uint32_t(-5)}), {{11026, 0xFFFFFFFF, -5}}},
        {Words({1012, 98500}), {{11027, 98500, 0}}},
        {Words({1013}), {{11028, 0, 0}}},
        {Words({1014}), {{11035, 0, 0}}},
        {Words({1015}), {{11035, 0, 0}}},
        {Words({1016, 48000}), {{11031, 48000, 0}}},
        {Words({1099}), {{11035, 0, 0}}},
        {Words({1100}), {{11036, 0, 0}}},
    };
    for (const Case& c : cases) {
        // Only the low two bytes of the id are shown, enough for every id in the table.
        EXPECT_EQ(quorl::ParseNotice(c.notice), c.events) << "notice " << c.notice[0] + 256 * c.notice[1];
    }
}

TEST(QuorlNotice, NoticesThatDoNotFitTheirIdAreDropped)
{
    // A notice is dropped whole when its length does not match what its id carries, or when the id
    // has no mapping at all.
    const Bytes dropped[] = {
        {},
        {0xE9, 0x03, 0x00},           // shorter than an id
        Words({1001, 0}),             // a payload where none belongs
        Words({1011, 15360}),         // position without its tempo
        Words({1011, 15360, 1, 2}),   // one word too many
        Words({1016}),                // rate missing
        Join(Words({1016}), {0x44}),  // rate cut short
        Words({1005}), Words({0}), Words({11024}), Words({2000, 1}),
    };
    for (const Bytes& notice : dropped) {
        EXPECT_TRUE(quorl::ParseNotice(notice).empty()) << notice.size() << " bytes";
    }
}

TEST(QuorlCommand, PathsAndRecordsThatCannotBeSentGiveNothing)
{
    const std::string longest(1023, 'a');
    // 1023 characters plus a zero byte fill the 1024-byte path field after the four-byte id.
    EXPECT_EQ(quorl::DeviceFileCommand(longest.c_str(), 1023).size(), 4u + 1024u);
    const std::string tooLong(1024, 'a');
    EXPECT_TRUE(quorl::DeviceFileCommand(tooLong.c_str(), 1024).empty());
    EXPECT_TRUE(quorl::DeviceFileCommand("", 0).empty());
    EXPECT_TRUE(quorl::DeviceFileCommand(nullptr, 4).empty());
    // The length given bounds the path even without a zero byte within it.
    EXPECT_EQ(quorl::DeviceFileCommand("/a/bcd", 4), Join(Words({100}), {'/', 'a', '/', 'b', 0}));
    const uint8_t three[3] = {1, 2, 3};
    // A record shorter than a four-byte id gives nothing, as does a null record.
    EXPECT_TRUE(quorl::RawRecord(three, 3).empty());
    EXPECT_TRUE(quorl::RawRecord(nullptr, 8).empty());
}

// The library as the editor's bridge loads it, and the device's end of the port.
class QuorlLibrary : public cxtest::TestUserFolders {
protected:
    // Two channel descriptors: notices go to the library on channel 0 (Notify) and commands come
    // back on channel 1 (Commands).
    static constexpr RWComChannelDesc kChannels[2] = {{12, 8192, 8192}, {12, 8192, 8192}};

    void SetUp() override
    {
        TestUserFolders::SetUp();
        ASSERT_TRUE(m_library.Load("quorl.dll")) << m_library.Error();
        m_init = m_library.Bind<int (*)(const char*)>("PANEL_Init");
        m_setParent = m_library.Bind<void (*)(cx::PostTarget*)>("PANEL_SetParent");
        ASSERT_TRUE(m_init && m_setParent);
    }
    void TearDown() override
    {
        // The parent is taken away before the port goes, so no event is posted to the fixture's
        // queue during teardown.
        m_setParent(nullptr);
        DestroyDevice();
        TestUserFolders::TearDown();
    }
    template <class F>
    F Bind(const char* name)
    {
        F f = m_library.Bind<F>(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    void CreateDevice() { ASSERT_EQ(RWDComCreateImp("CaEd", 2, kChannels, &m_port), RW_OK); }
    void DestroyDevice()
    {
        // Zero means no port, so calling this twice is harmless.
        if (m_port != 0) RWDComDestroyImp(m_port);
        m_port = 0;
    }
    void Start()
    {
        EXPECT_EQ(m_init("CANTORIX"), 0);
        // Events are posted to m_events only from here on.
        m_setParent(&m_events);
    }
    bool Connected()
    {
        // False if the port never reports RW_CONNECTED within Eventually's wait.
        return cxtest::Eventually([&] { return RWDComCheckConnectionImp(m_port) == RW_CONNECTED; });
    }
    // The messages the device has received on the command channel.
    std::vector<Bytes> Commands()
    {
        std::vector<Bytes> out;
        // The buffer matches the channel's 8192-byte size, so any single message fits in one read.
        Bytes buffer(8192);
        uint32_t size = 0;
        // The packets of one call are sent before the call returns; a short wait lets the port's
        // thread take them.
        cxtest::Eventually([&] {
            uint32_t bytes = 0;
            return RWDComBytesAvailableImp(m_port, 1, &bytes) == RW_OK && bytes > 0;
        }, 1000);
        for (;;) {
            // Each successful read returns one whole message; after the channel runs dry, a
            // further 100 ms wait catches late packets, and the list is returned once none arrive.
            while (RWDComReadImp(m_port, 1, uint32_t(buffer.size()), &size, buffer.data()) == RW_OK) {
                out.emplace_back(buffer.begin(), buffer.begin() + size);
            }
            uint32_t bytes = 0;
            if (!cxtest::Eventually([&] { return RWDComBytesAvailableImp(m_port, 1, &bytes) == RW_OK && bytes > 0; },
                                    100)) {
                return out;
            }
        }
    }
    std::vector<PanelEvent> Events(size_t count, uint32_t timeoutMs = 3000)
    {
        std::vector<PanelEvent> out;
        cx::ThreadMessage message;
        // Stops at count events or at the first wait that times out, so a short vector shows
        // events that never came.
        while (out.size() < count && m_events.Get(message, timeoutMs)) {
            out.push_back({message.message, message.wParam, message.lParam});
        }
        return out;
    }
    void Notify(const Bytes& notice) { ASSERT_EQ(RWDComSendImp(m_port, 0, uint32_t(notice.size()), notice.data()), RW_OK); }

    cx::DynamicLibrary m_library;
    int (*m_init)(const char*) = nullptr;
    void (*m_setParent)(cx::PostTarget*) = nullptr;
    cx::ThreadMessageQueue m_events;
    RWComHandle m_port = 0;
};

TEST_F(QuorlLibrary, EachCallSendsItsCommandBytes)
{
    CreateDevice();
    Start();
    ASSERT_TRUE(Connected());
    uint8_t mode[40];
    for (int i = 0; i < 40; ++i) mode[i] = uint8_t(i);
    uint8_t scan[16];
    // The record already begins with id 108; SendPanel2Device sends it unchanged as one message.
    const Bytes scanBytes = Words({108, 1, 480 * 32, 15360});
    std::memcpy(scan, scanBytes.data(), sizeof scan);
    // sizeof path counts the terminating zero, matching the zero byte DeviceFileCommand appends.
    char path[] = "/run/user/cache/cantorixwav";
    struct Case {
        const char* call;
        std::function<int()> run;  // the call's result where it has one, else 1
        std::vector<Bytes> sent;
    };
    // SendDeviceFile and SendAllFlash each send two messages in order, and SetMakeData sends none.
    const Case cases[] = {
        {"SetPlay", [&] { Bind<void (*)(int32_t)>("PANEL_SetPlay")(0); return 1; }, {Words({1})}},
        {"SetStop", [&] { Bind<void (*)()>("PANEL_SetStop")(); return 1; }, {Words({2})}},
        {"SendPPQPos", [&] { return Bind<int (*)(int32_t)>("PANEL_SendPPQPos")(30720); }, {Words({11, 30720})}},
        {"SendGetPPQPos", [&] { return Bind<int (*)()>("PANEL_SendGetPPQPos")(); }, {Words({12})}},
        {"SendGetTempo", [&] { return Bind<int (*)()>("PANEL_SendGetTempo")(); }, {Words({13})}},
        {"SendSelectTrack", [&] { Bind<void (*)(uint32_t)>("PANEL_SendSelectTrack")(0x1C); return 1; },
         {Words({104, 0x1C})}},
        {"SendPlayMode", [&] { Bind<void (*)(uint8_t*, uint32_t)>("PANEL_SendPlayMode")(mode, 40); return 1; },
         {Join(Words({105}), Bytes(mode, mode + 40))}},
        {"SendMixerData",
         [&] { Bind<void (*)(uint32_t, double, double, int)>("PANEL_SendMixerData")(3, 0.5, -0.25, 1); return 1; },
         {Join(Join(Join(Words({106, 3, 0}), Double(0.5)), Double(-0.25)), Words({1}))}},
        {"SendDeviceFile", [&] { return Bind<int (*)(char*, uint32_t)>("PANEL_SendDeviceFile")(path, uint32_t(std::strlen(path))); },
         {Words({102}), Join(Words({100}), Bytes(path, path + sizeof path))}},
        {"SendAllFlash", [&] { Bind<void (*)()>("PANEL_SendAllFlash")(); return 1; }, {Words({5}), Words({103})}},
        {"SendPanel2Device", [&] { return Bind<int (*)(uint8_t*, uint32_t)>("PANEL_SendPanel2Device")(scan, 16); },
         {scanBytes}},
        {"SetMakeData", [&] { Bind<void (*)()>("PANEL_SetMakeData")(); return 1; }, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), 1) << c.call;
        // Commands drains the channel after each call, so every case sees only its own messages.
        EXPECT_EQ(Commands(), c.sent) << c.call;
    }
    // No event was posted, so no call was refused and no disconnection was reported.
    EXPECT_EQ(m_events.Size(), 0u);  // nothing was refused
    // A record shorter than an id is not sent.
    EXPECT_EQ(Bind<int (*)(uint8_t*, uint32_t)>("PANEL_SendPanel2Device")(scan, 2), -1);
}

TEST_F(QuorlLibrary, NoticesArePostedAsEventsAndMalformedOnesDropped)
{
    CreateDevice();
    Start();
    ASSERT_TRUE(Connected());
    Notify(Words({1013}));
    // Of the seven notices sent, the short 1011 and the unknown 4242 are dropped, and 1001 gives
    // two events, hence six expected.
    Notify(Words({1011, 15360}));  // short: dropped
    Notify(Words({1011, 30720, 120000}));
    Notify(Words({4242}));  // unknown: dropped
    Notify(Words({1016, 44100}));
    Notify(Words({1001}));
    Notify(Words({1100}));
    EXPECT_EQ(Events(6), (std::vector<PanelEvent>{{11028, 0, 0},
                                                  {11026, 30720, 120000},
                                                  {11031, 44100, 0},
                                                  {11034, 0, 0},
                                                  {11024, 0, 0},
                                                  {11036, 0, 0}}));
    // A parent taken away gets nothing more.
    m_setParent(nullptr);
    Notify(Words({1013}));
    // With no parent, a 300 ms wait sees nothing.
    EXPECT_TRUE(Events(1, 300).empty());
}

TEST_F(QuorlLibrary, WithoutADeviceCallsReportNotConnectedUntilThePortAppears)
{
    Start();  // succeeds without a host
    auto getPosition = Bind<int (*)()>("PANEL_SendGetPPQPos");
    // Without a port the call returns 0 and posts 11030.
    EXPECT_EQ(getPosition(), 0);
    EXPECT_EQ(Events(1), (std::vector<PanelEvent>{{11030, 0, 0}}));

    CreateDevice();
    ASSERT_TRUE(Connected());  // the library's thread found the port
    // Once connected it returns 1 and sends id 12.
    EXPECT_EQ(getPosition(), 1);
    EXPECT_EQ(Commands(), std::vector<Bytes>{Words({12})});

    // The device goes: the next call says so, and a device that comes back is served again.
    DestroyDevice();
    // After the port is destroyed, the call again returns 0 and posts 11030.
    EXPECT_EQ(getPosition(), 0);
    EXPECT_EQ(Events(1), (std::vector<PanelEvent>{{11030, 0, 0}}));
    CreateDevice();
    ASSERT_TRUE(Connected());
    Notify(Words({1013}));
    // A port created again is served: its notices are posted once more.
    EXPECT_EQ(Events(1), (std::vector<PanelEvent>{{11028, 0, 0}}));
}

}  // namespace
