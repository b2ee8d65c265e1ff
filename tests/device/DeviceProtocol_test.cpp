// The device's com-port protocol, spoken by a panel in this process.
#include "device/DeviceFixture.h"

#include "platform/MessageBox.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using cxtest::Bytes;
using cxtest::Command;
using cxtest::Eventually;
using cxtest::MixerCommand;
using cxtest::Notice;
using cxtest::PathCommand;

// Adds nothing to DeviceTest; each test below drives the fixture's m_device from the panel's side
// with Exchange, Send and the other fixture helpers.
class DeviceProtocol : public cxtest::DeviceTest {};

TEST_F(DeviceProtocol, EveryCommandHasItsEffectAndItsAnswer)
{
    // One row of the table: the messages sent in one exchange, the notices the panel must read
    // back, compared with == so order and repeats count, and a check of the device afterwards.
    struct Case {
        const char* what;
        std::vector<Bytes> messages;
        std::vector<Notice> notices;
        // May be nullptr when the answer alone is what a row tests; the loop then skips the check.
        std::function<void(CDevice&)> check;
    };
    const Case cases[] = {
        {"start", {Command(PANELMSG_START)}, {{1003, {}}, {1003, {}}},
         [](CDevice& d) { EXPECT_EQ(d.State().GetCommand(), kCommandStart); }},
        {"stop while no file is read", {Command(PANELMSG_STOP)}, {{1004, {}}},
         [](CDevice& d) { EXPECT_EQ(d.State().GetCommand(), kCommandStop); }},
        {"clear", {Command(PANELMSG_CLEAR)}, {},
         [](CDevice& d) { EXPECT_EQ(d.State().GetClearRequest(), 1); }},
        {"set position", {Command(PANELMSG_SET_POSITION, {30720})}, {},
         [](CDevice& d) { EXPECT_EQ(d.State().GetPendingPosition(), 30720u); }},
        {"get position", {Command(PANELMSG_GET_POSITION)}, {{1011, {0, 0}}}, nullptr},
        {"get tempo", {Command(PANELMSG_GET_TEMPO)}, {{1012, {0}}}, nullptr},
        {"get sample rate", {Command(PANELMSG_GET_SAMPLE_RATE)}, {{1016, {44100}}}, nullptr},
        {"send end", {Command(PANELMSG_SEND_END)}, {{1014, {}}},
         [](CDevice& d) {
             // Send end sets the sending flag and also leaves a stop as the pending command.
             EXPECT_EQ(d.State().GetSendingFlag(), 1);
             EXPECT_EQ(d.State().GetCommand(), kCommandStop);
         }},
        {"clear audio", {Command(PANELMSG_CLEAR_AUDIO)}, {}, nullptr},
        {"select channels 0x7", {Command(PANELMSG_SELECT_CHANNELS, {0x7})}, {{1016, {44100}}},
         [](CDevice& d) {
             // Mask 0x7 sets bits 0 to 2, so channels 0, 1 and 2 are on; all 18 channels are
             // checked, so any other channel switched on fails the row.
             for (uint32_t c = 0; c < 18; ++c) {
                 EXPECT_EQ(d.IsChannelEnabled(c), c <= 2) << c;
             }
             // With the three lowest channels on, the output mode is master; the 0x5 row below,
             // with a gap at channel 1, gives channel mode instead.
             EXPECT_EQ(d.OutputMode(), kOutputModeMaster);
         }},
        {"select channels 0x5", {Command(PANELMSG_SELECT_CHANNELS, {0x5})}, {{1016, {44100}}},
         [](CDevice& d) {
             EXPECT_TRUE(d.IsChannelEnabled(0));
             EXPECT_FALSE(d.IsChannelEnabled(1));
             EXPECT_TRUE(d.IsChannelEnabled(2));
             EXPECT_EQ(d.OutputMode(), kOutputModeChannels);
         }},
        {"play mode", {Command(PANELMSG_PLAY_MODE, {1500, 200, 1, 0, 3000, 1, 2, 3, 50, 0})}, {},
         [](CDevice& d) {
             // Of the ten words, the first, second, third and fifth land in the worker's play
             // settings and the ninth becomes the state's report interval; the others are not
             // checked here.
             const PlaySettings settings = d.Worker()->GetPlaySettings();
             EXPECT_EQ(settings.playWait, 1500u);
             EXPECT_EQ(settings.reseekThreshold, 200u);
             EXPECT_EQ(settings.chasePlay, 1u);
             EXPECT_EQ(settings.presend, 3000u);
             EXPECT_EQ(d.State().GetReportInterval(), 50u);
         }},
        {"mixer channel 3 at pan 1.0", {MixerCommand(3, 0.5, 1.0, 1)}, {},
         [](CDevice& d) {
             // Volume 0.5 at pan 1.0 gives left 0 and right 1.0; side -1 is expected to read back
             // the volume, 0.5, and the last argument sets the mute.
             EXPECT_DOUBLE_EQ(d.State().GetGain(3, 0), 0.0);
             EXPECT_DOUBLE_EQ(d.State().GetGain(3, 1), 1.0);
             EXPECT_DOUBLE_EQ(d.State().GetGain(3, -1), 0.5);
             EXPECT_EQ(d.State().GetMute(3), 1u);
         }},
        {"mixer channel 3 at pan 1.5", {MixerCommand(3, 0.5, 1.5, 0)}, {},
         [](CDevice& d) {
             // A pan of 1.5 is out of range and is stored as 0, so both sides get the volume 0.5;
             // channel 4 keeps its default gain of 1.0.
             EXPECT_DOUBLE_EQ(d.State().GetChannel(3).pan, 0.0);
             EXPECT_DOUBLE_EQ(d.State().GetGain(3, 0), 0.5);
             EXPECT_DOUBLE_EQ(d.State().GetGain(3, 1), 0.5);
             EXPECT_DOUBLE_EQ(d.State().GetGain(4, 0), 1.0);  // the others untouched
         }},
        {"audio output off", {Command(PANELMSG_AUDIO_OUTPUT, {1})}, {},
         [](CDevice& d) { EXPECT_TRUE(d.IsAudioOff()); }},
        {"audio output off, then on", {Command(PANELMSG_AUDIO_OUTPUT, {1}), Command(PANELMSG_AUDIO_OUTPUT, {0})}, {},
         [](CDevice& d) { EXPECT_FALSE(d.IsAudioOff()); }},
        {"tempo scan on", {Command(PANELMSG_TEMPO_SCAN, {1, 7680, 0})}, {},
         [](CDevice& d) {
             // The first word turns the scan on and the second becomes its step.
             EXPECT_EQ(d.State().tempoScan.load(), 1);
             EXPECT_EQ(d.State().tempoScanStep.load(), 7680u);
         }},
        {"tempo scan on, then off", {Command(PANELMSG_TEMPO_SCAN, {1, 7680, 0}), Command(PANELMSG_TEMPO_SCAN, {0, 0, 0})},
         {}, [](CDevice& d) { EXPECT_EQ(d.State().tempoScan.load(), 0); }},
        {"live tracks", {Command(PANELMSG_LIVE_TRACKS, {0x2})}, {},
         [](CDevice& d) { EXPECT_EQ(d.Worker()->GetLiveTrackMask(), 0x2u); }},
        {"ids 0, 3, 4, 101 and 110", {Command(0), Command(3, {1}), Command(4), Command(101, {5, 6}), Command(110)}, {},
         [](CDevice& d) {
             // These ids are neither refused nor acted on: no command is pending and the refused
             // count stays 0.
             EXPECT_EQ(d.State().GetCommand(), kCommandNone);
             EXPECT_EQ(d.RefusedMessages(), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A device of its own for each case, so that no case sees another's state.
        TearDown();
        SetUp();
        EXPECT_EQ(Exchange(c.messages), c.notices);
        if (c.check) {
            c.check(*m_device);
        }
        // Every row must also be accepted, not just answered.
        EXPECT_EQ(m_device->RefusedMessages(), 0u);
    }
}

TEST_F(DeviceProtocol, MalformedMessagesAreRefusedWhileTheDeviceKeepsServing)
{
    // Each entry pairs a name for SCOPED_TRACE with the bytes of one message.
    std::vector<std::pair<std::string, Bytes>> cases;
    // Every id of the table, one byte short and one byte long.
    const std::vector<Bytes> wellFormed = {
        Command(PANELMSG_START), Command(PANELMSG_STOP), Command(PANELMSG_CLEAR),
        Command(PANELMSG_SET_POSITION, {1}), Command(PANELMSG_GET_POSITION), Command(PANELMSG_GET_TEMPO),
        Command(PANELMSG_GET_SAMPLE_RATE), Command(PANELMSG_SEND_END), Command(PANELMSG_CLEAR_AUDIO),
        Command(PANELMSG_SELECT_CHANNELS, {3}), Command(PANELMSG_PLAY_MODE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
        MixerCommand(3, 0.5, 0.0, 0), Command(PANELMSG_AUDIO_OUTPUT, {1}), Command(PANELMSG_TEMPO_SCAN, {1, 2, 3}),
        Command(PANELMSG_LIVE_TRACKS, {1}),
    };
    // Each well-formed message cut by one byte and grown by a zero byte; both must be refused, so
    // the length of every id is checked exactly.
    for (const auto& message : wellFormed) {
        // The id is the first two bytes, low byte first: bytes 0x2C, 0x01 would give 300.
        const std::string id = std::to_string(message[0] | (message[1] << 8));
        cases.emplace_back("id " + id + " one byte short", Bytes(message.begin(), message.end() - 1));
        Bytes longer = message;
        longer.push_back(0);
        cases.emplace_back("id " + id + " one byte long", longer);
    }
    // Channels run from 0 to 17, so 18 is the first one past the end.
    cases.emplace_back("mixer channel 18", MixerCommand(18, 0.5, 0.0, 0));
    cases.emplace_back("mixer channel 0xFFFFFFFF", MixerCommand(0xFFFFFFFF, 0.5, 0.0, 0));
    // Unlike the pan of 1.5 in the table above, which is centred, a NaN pan and an infinite volume
    // are refused outright.
    cases.emplace_back("mixer NaN pan", MixerCommand(3, 0.5, std::nan(""), 0));
    cases.emplace_back("mixer infinite volume", MixerCommand(3, std::numeric_limits<double>::infinity(), 0.0, 0));
    // A path must end in its zero byte, 1024 bytes plus that zero is refused as too long, and an
    // empty path is refused too.
    cases.emplace_back("path without its zero byte", PathCommand(std::string(1024, 'a'), false));
    cases.emplace_back("path of 1024 bytes and its zero", PathCommand(std::string(1024, 'a')));
    cases.emplace_back("empty path", PathCommand(""));
    // An id alone, with no body at all.
    cases.emplace_back("two bytes", Bytes {1, 0});

    // The refused count must rise by exactly one per case: a message refused twice or not at all
    // fails the case.
    uint32_t refused = 0;
    for (const auto& [what, message] : cases) {
        SCOPED_TRACE(what);
        // A refused message gets no answer.
        EXPECT_EQ(Exchange({message}), std::vector<Notice> {});
        EXPECT_EQ(m_device->RefusedMessages(), ++refused);
        // Nothing a refused message carries takes effect: no command, no position, no sending flag
        // or dialog.
        EXPECT_EQ(m_device->State().GetCommand(), kCommandNone);
        EXPECT_EQ(m_device->State().GetPendingPosition(), kNoPosition);
        EXPECT_EQ(m_device->State().GetSendingFlag(), 0);
        EXPECT_FALSE(m_device->IsSendingDialogOpen());
        const ChannelSnapshot channel = m_device->State().GetChannel(3);
        // Channel 3 keeps its default gains of 1.0, so none of the malformed mixer messages
        // changed it.
        EXPECT_DOUBLE_EQ(channel.left, 1.0);
        EXPECT_DOUBLE_EQ(channel.right, 1.0);
        // No malformed select-channels message switched channel 0 on.
        EXPECT_FALSE(m_device->IsChannelEnabled(0));
    }
    // Still serving: a good command after all of them.
    EXPECT_EQ(Exchange({Command(PANELMSG_GET_SAMPLE_RATE)}), (std::vector<Notice> {{1016, {44100}}}));
}

TEST_F(DeviceProtocol, PositionNoticesAreThinnedOnlyWhileTheDeviceSynthesizes)
{
    // While the device does not synthesize, every position request is answered.
    EXPECT_EQ(Ids(Exchange({Command(PANELMSG_GET_POSITION), Command(PANELMSG_GET_POSITION)})),
              (std::vector<uint32_t> {1011, 1011}));
    // A live track and running synthesis turn the thinning on.
    m_device->Worker()->SetLiveTrackMask(0x1);
    m_device->Worker()->SetSynthesisRunning(true);
    // 110 ms lies past the default report interval of 100 read in DeviceState's defaults, so the
    // first request is answered and only the second one, right after it, is dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));  // past the last notice's interval
    EXPECT_EQ(Ids(Exchange({Command(PANELMSG_GET_POSITION), Command(PANELMSG_GET_POSITION)})),
              (std::vector<uint32_t> {1011}));
}

TEST_F(DeviceProtocol, ADeviceFileIsReadUnderTheSendingDialog)
{
    const auto path = Root() / "cantorixwav";
    {
        std::ofstream file(path, std::ios::binary);
        // Raw records of a small device file, written as they stand.
        const uint8_t records[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                   0x2c, 1, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0};
        file.write(reinterpret_cast<const char*>(records), sizeof records);
    }
    // Send end opens the sending dialog before the path asks for the read.
    Send(Command(PANELMSG_SEND_END));
    Send(PathCommand(path.string()));
    const auto notices = IdleUntil(DEVMSG_DEVICE_FILE_LOADED);
    // The notices idled up to DEVMSG_DEVICE_FILE_LOADED are send end's answer 1014 and then 1013.
    EXPECT_EQ(Ids(notices), (std::vector<uint32_t> {1014, 1013}));
    // A finished read closes the dialog and clears the sending flag.
    EXPECT_FALSE(m_device->IsSendingDialogOpen());
    EXPECT_EQ(m_device->State().GetSendingFlag(), 0);

    // A file that cannot be read closes the dialog without DEVMSG_DEVICE_FILE_LOADED.
    EXPECT_EQ(Exchange({PathCommand((Root() / "missing").string())}), std::vector<Notice> {});
    // The dialog closes on a later Idle, not within the exchange, so Eventually keeps idling until
    // it does.
    EXPECT_TRUE(Eventually([&] {
        m_device->Idle();
        return !m_device->IsSendingDialogOpen();
    }));
    // No late DEVMSG_DEVICE_FILE_LOADED for the missing file either.
    EXPECT_EQ(Exchange({}), std::vector<Notice> {});
}

TEST_F(DeviceProtocol, StopCutsALongReadingShortAndWaitsForIt)
{
    const auto path = Root() / "long";
    {
        std::ofstream file(path, std::ios::binary);
        // Records whose first byte is 3; 20000 of them, at a millisecond each, keep the read going
        // for about 20 seconds, long enough for the stop to land in the middle.
        const uint8_t empty[8] = {3, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 20000; ++i) {  // a millisecond's pause after each record
            file.write(reinterpret_cast<const char*>(empty), sizeof empty);
        }
    }
    Send(PathCommand(path.string()));
    // The stop is sent only once the worker is really reading the file.
    ASSERT_TRUE(Eventually([&] {
        m_device->Idle();
        return m_device->Worker()->GetReadingState() == kReadingFile;
    }));
    EXPECT_EQ(Ids(Exchange({Command(PANELMSG_STOP)})), (std::vector<uint32_t> {1004}));
    // Idle right after the exchange: the stop waited for the reader to end before its answer came.
    EXPECT_EQ(m_device->Worker()->GetReadingState(), kReadingIdle);
    EXPECT_TRUE(Eventually([&] {
        m_device->Idle();
        return !m_device->IsSendingDialogOpen();
    }));
    EXPECT_EQ(Exchange({}), std::vector<Notice> {});  // no DEVMSG_DEVICE_FILE_LOADED
}

TEST_F(DeviceProtocol, AnUnsupportedRateIsShownOnlyWhileChannelsAreEnabled)
{
    std::vector<std::string> boxes;
    // Every box is recorded instead of shown and answered with IDOK; the previous handler is put
    // back at the end.
    auto previous = cx::SetMessageBoxHandler([&](const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return cx::IDOK;
    });
    const RWAudioInfo info {sizeof(RWAudioInfo), 22050};
    m_device->SetAudioInfo(&info);
    // A rate change is reported with no command, but no box is shown while no channel is enabled.
    EXPECT_EQ(Exchange({}), (std::vector<Notice> {{1016, {22050}}}));
    EXPECT_TRUE(boxes.empty());
    // Enabling channel 2 alone, mask 0x4, is enough to show the box, exactly once.
    EXPECT_EQ(Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x4})}), (std::vector<Notice> {{1016, {22050}}}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cantorix does not support the sampling rate 22050 Hz.\nPlease select 44.1kHz, 48kHz or 96kHz.");
    // Asking whether a rate is supported shows no box, as the count afterwards shows.
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        EXPECT_TRUE(m_device->IsSupportedSampleRate(rate));
    }
    EXPECT_EQ(boxes.size(), 1u);
    cx::SetMessageBoxHandler(previous);
}

TEST_F(DeviceProtocol, QuitAndCloseReachThePanel)
{
    EXPECT_FALSE(m_device->IsCloseOK());
    EXPECT_TRUE(m_device->IsPanelAppLaunched());
    // Quitting answers 1 and the panel reads notice 1100.
    EXPECT_EQ(m_device->QuitPanelApp(), 1);
    EXPECT_EQ(Exchange({}), (std::vector<Notice> {{1100, {}}}));
    EXPECT_EQ(m_device->LaunchPanelApp(), 1);  // connected: nothing is started
    // Closing drops the com port: the panel sees it disconnected, closing is OK and, with no port,
    // the panel no longer counts as launched.
    EXPECT_EQ(m_device->CloseDevice(), RW_OK);
    EXPECT_TRUE(Eventually([&] { return RWPComIsConnected(m_panel) == RW_NOT_CONNECTED; }));
    EXPECT_TRUE(m_device->IsCloseOK());
    EXPECT_FALSE(m_device->IsPanelAppLaunched());  // no port
}

TEST_F(DeviceProtocol, OpeningTwiceIsRefusedByTheEngine)
{
    // A second device in the same process, opened at 48000 while the fixture's device is open.
    CDevice second;
    const RWOpenInfo info {sizeof(RWOpenInfo), 0, 48000};
    EXPECT_EQ(second.OpenDevice(&info), RW_ALREADY_OPEN);
    // The refusal leaves the first device connected.
    EXPECT_TRUE(m_device->IsEditorConnected());
}

}  // namespace
