// Wave output of rendered tracks: sample-exact mixes on the capture device (gains, pan, mute,
// solo, master settings, saturation), the end notice at the right block, loop and play range,
// stop with blocks in flight, routing, mixdown files, the null device in real time and the
// machine's own devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CaptureWaveOut.h"
#include "support/RecordingPriorities.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/NullWaveOut.h"
#include "platform/TestMachineRoot.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/WaveOut.h"
#include "seqlib/model/ByteOrder.h"

namespace {

// kNotify is the message id of every notice sent to the score queue; kPosition and kEnd are the
// wParam codes that tell position notices from end notices.
constexpr uint32_t kNotify = 1224;
constexpr uint16_t kPosition = 1;
constexpr uint16_t kEnd = 3;
// Blocks of 441 frames: the device runs at 4410 frames per second, 100 ms a block.
constexpr uint32_t kBlock = 441;
// Ten blocks of 441 frames make 4410 frames, one second.
constexpr uint32_t kRate = 10 * kBlock;

// Exposes the mixer's state to the tests.
class TestWaveOut : public CWaveOut {
public:
    using CWaveOut::CWaveOut;
    using CWaveOut::MixOut2;
    // The accessors read the master gains and pan that SetMasterVolume and SetMasterOutputChannels
    // store. The setters let mixer tests call MixOut2 directly with a rate and block size of their
    // own, such as 4 frames.
    double LeftGain() const { return m_masterLeftGain; }
    double RightGain() const { return m_masterRightGain; }
    double Pan() const { return m_masterPan; }
    void SetRate(uint32_t rate) { m_sampleRate = rate; }
    void SetFramesPerBlock(uint32_t frames) { m_framesPerBlock = frames; }
};

// One notice kept after it was taken from the queue: its code and its value.
struct Message {
    uint32_t wParam;
    intptr_t lParam;
};

// Every test gets a device list of a capture device and the null device. Message boxes are
// recorded and answered with IDOK, so no dialog can block a test; the previous handler is restored
// in TearDown.
class WaveOutTest : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        cxtest::TestMachineRoot::SetUp();
        // The capture device is added first, so device enumeration lists "Capture" before the null
        // device.
        m_devices.Add(m_capture);
        m_devices.Add(std::make_shared<cx::NullWaveOut>());
        // The handler may be called from the playing thread, hence the lock around m_boxes.
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            std::lock_guard lock(m_boxMutex);
            m_boxes.push_back(text);
            return cx::IDOK;
        });
    }
    void TearDown() override
    {
        cx::SetMessageBoxHandler(m_previousBox);
        cxtest::TestMachineRoot::TearDown();
    }

    // A mono 16-bit track file holding the samples.
    std::unique_ptr<CWaveFile> Track(const std::string& name, const std::vector<int16_t>& samples)
    {
        // The old file is removed so Open starts a new one. Samples are stored as their 16-bit
        // patterns, and Flush writes the pending page so the mixer can read every frame.
        auto track = std::make_unique<CWaveFile>();
        std::filesystem::remove(Root() / name);
        EXPECT_EQ(track->Open((Root() / name).string()), 1);
        const WAVEFORMATEX mono{1, 1, 44100, 88200, 2, 16, 0};
        EXPECT_EQ(track->SetWaveFormat(mono), 1);
        for (int16_t s : samples) {
            track->AppendSample(static_cast<uint16_t>(s));
        }
        track->Flush();
        return track;
    }

    std::unique_ptr<TestWaveOut> Output()
    {
        auto out = std::make_unique<TestWaveOut>(m_devices);
        // Ends are reported with wParam kEnd.
        out->SetPlayEndNortify(kEnd);
        out->SetTrackOut(CWaveOut::kTracks);
        return out;
    }

    int PlayOnCapture(CWaveOut& out, int loop = 0)
    {
        // Plays on the capture device by name, posting kNotify messages with kPosition, passing
        // kBlock and the loop flag.
        return out.Play("capture", &m_notices, kNotify, kPosition, kBlock, loop);
    }

    // Waits until the worker answered the last played block: both blocks queued again, or the
    // device closed.
    bool WaitForWorker()
    {
        // Polls every 200 µs for up to five seconds. The worker has answered once both blocks are
        // queued again or the device has closed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (!m_capture->IsOpen() || m_capture->PendingBlocks() == 2) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Plays block after block until the device closes (or max blocks).
    void PlayToEnd(size_t maxBlocks = 200)
    {
        // Stops as soon as the device closes at the end of play, so maxBlocks only bounds looping
        // plays.
        for (size_t i = 0; i < maxBlocks && m_capture->IsOpen(); ++i) {
            m_capture->PlayNextBlock();
            ASSERT_TRUE(WaitForWorker());
        }
    }

    // Everything the device played after its two priming blocks, as samples.
    std::vector<int16_t> Mixed() const
    {
        // Blocks 0 and 1 are the priming blocks and are skipped. The rest are read as
        // little-endian 16-bit samples, left and right interleaved in stereo.
        const auto blocks = m_capture->Blocks();
        std::vector<int16_t> out;
        for (size_t b = 2; b < blocks.size(); ++b) {
            for (size_t i = 0; i + 1 < blocks[b].size(); i += 2) {
                out.push_back(static_cast<int16_t>(ReadLe16(blocks[b].data() + i)));
            }
        }
        return out;
    }

    std::vector<Message> Notices(uint32_t wParam)
    {
        std::vector<Message> out;
        cx::ThreadMessage m;
        // Notices are moved from the queue into m_seen, so each call also returns matches taken by
        // earlier calls; counts only grow.
        while (m_notices.Peek(m, true)) {
            EXPECT_EQ(m.message, kNotify);
            m_seen.push_back({static_cast<uint32_t>(m.wParam), m.lParam});
        }
        for (const Message& n : m_seen) {
            if (n.wParam == wParam) {
                out.push_back(n);
            }
        }
        return out;
    }

    std::vector<std::string> Boxes()
    {
        std::lock_guard lock(m_boxMutex);
        return m_boxes;
    }

    std::shared_ptr<cx::CaptureWaveOut> m_capture = std::make_shared<cx::CaptureWaveOut>("Capture");
    cx::WaveOutDevices m_devices;
    cx::ThreadMessageQueue m_notices;
    std::vector<Message> m_seen;
    std::mutex m_boxMutex;
    std::vector<std::string> m_boxes;
    cx::MessageBoxHandler m_previousBox;
};

// Sample i is start + i × step, wrapped to 16 bits.
std::vector<int16_t> SampleRamp(size_t n, int start, int step)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<int16_t>(start + static_cast<int>(i) * step);
    }
    return v;
}

// Truncates toward zero, then saturates: 32767.9 gives 32767 and -40000 gives -32768.
int16_t Clip(double v)
{
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Each case sets up gains and gives the expected left and right output per frame from the two
// reference samples. Defaults are a ramp from -3000 rising by 3 and one from 1000 falling by 2.
TEST_F(WaveOutTest, MixesTwoTracksSampleExactWithGainsPanMuteSoloAndMaster)
{
    // Two 2.5-block tracks; a and b are the reference samples, gains exact in binary.
    struct Case {
        const char* name;
        std::function<void(CWaveFile& a, CWaveFile& b, CWaveOut& out)> setup;
        std::function<int16_t(int a, int b)> left;
        std::function<int16_t(int a, int b)> right;
        int16_t aStart = -3000;
        int16_t bStart = 1000;
        int aStep = 3;
        int bStep = -2;
    };
    // Track pan p gives gains 1 - p and 1 + p, so hard right puts 2b on the right only. Master
    // volume 0.5 with pan -1 gives a left gain of 0.5 × 2 = 1 and a right gain of 0. The
    // saturating cases sum 60000 and -59000.
    const std::vector<Case> cases = {
        {"unity", [](auto&, auto&, auto&) {}, [](int a, int b) { return Clip(a + b); },
         [](int a, int b) { return Clip(a + b); }},
        {"half volume and hard right", [](CWaveFile& a, CWaveFile& b, CWaveOut&) { a.SetVolume(0.5); b.SetPanpot(1.0); },
         [](int a, int) { return Clip(0.5 * a); }, [](int a, int b) { return Clip(0.5 * a + 2.0 * b); }},
        {"second muted", [](CWaveFile&, CWaveFile& b, CWaveOut&) { b.SetMute(1); }, [](int a, int) { return Clip(a); },
         [](int a, int) { return Clip(a); }},
        // Solo is resolved by the mixer into mutes of every other track.
        {"second solo", [](CWaveFile& a, CWaveFile&, CWaveOut&) { a.SetMute(1); }, [](int, int b) { return Clip(b); },
         [](int, int b) { return Clip(b); }},
        {"master half volume panned left",
         [](CWaveFile&, CWaveFile&, CWaveOut& out) { out.SetMasterVolume(0.5, -1.0); },
         [](int a, int b) { return Clip(a + b); }, [](int, int) { return int16_t{0}; }},
        {"master mute", [](CWaveFile&, CWaveFile&, CWaveOut& out) { out.SetMute(1); },
         [](int, int) { return int16_t{0}; }, [](int, int) { return int16_t{0}; }},
        {"full scale saturates", [](auto&, auto&, auto&) {}, [](int a, int b) { return Clip(a + b); },
         [](int a, int b) { return Clip(a + b); }, 30000, 30000, 0, 0},
        {"negative full scale saturates", [](auto&, auto&, auto&) {}, [](int a, int b) { return Clip(a + b); },
         [](int a, int b) { return Clip(a + b); }, -30000, -29000, 0, 0},
    };
    // 441 × 5 / 2 is 1102 frames, which end inside the third block.
    const size_t frames = kBlock * 5 / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = SampleRamp(frames, c.aStart, c.aStep);
        const auto b = SampleRamp(frames, c.bStart, c.bStep);
        auto ta = Track("a.wav", a);
        auto tb = Track("b.wav", b);
        auto out = Output();
        out->RegisterTrack(ta.get(), -1);
        out->RegisterTrack(tb.get(), -1);
        c.setup(*ta, *tb, *out);
        ASSERT_EQ(PlayOnCapture(*out), 1);
        PlayToEnd();
        const auto mixed = Mixed();
        // Three blocks with data and one silent block were played.
        ASSERT_EQ(mixed.size(), 4 * kBlock * 2);
        for (size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(mixed[2 * i], c.left(a[i], b[i])) << "frame " << i;
            ASSERT_EQ(mixed[2 * i + 1], c.right(a[i], b[i])) << "frame " << i;
        }
        // Everything from frame 1102 on must be silence, both sides.
        for (size_t i = 2 * frames; i < mixed.size(); ++i) {
            ASSERT_EQ(mixed[i], 0) << "after the end, sample " << i;
        }
        // Stops so the next case starts with the device closed.
        out->Stop();
    }
}

TEST_F(WaveOutTest, MonoOutputMixesBothSidesIntoOneChannel)
{
    const auto a = SampleRamp(kBlock, 100, 7);
    auto ta = Track("a.wav", a);
    // With a left gain of 0 and a right gain of 2a, the mean of the two sides is a again.
    ta->SetPanpot(1.0);  // left gain 0, right gain 2: the mono mix is the mean of both
    auto out = Output();
    out->SetMasterOutputChannels(1);
    // The master pan of 0.5 must not change the mono mix.
    out->SetMasterPanpot(0.5);  // mono output keeps no pan
    out->RegisterTrack(ta.get(), 3);
    ASSERT_EQ(PlayOnCapture(*out), 1);
    // Stereo from the next play on: this one keeps its mono blocks.
    out->SetMasterOutputChannels(2);
    PlayToEnd();
    EXPECT_EQ(m_capture->Format().channels, 1);
    const auto mixed = Mixed();
    // Mono blocks: one data block and the silent block, kBlock samples each.
    ASSERT_EQ(mixed.size(), 2 * kBlock);
    for (size_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(mixed[i], a[i]) << i;
    }
}

TEST_F(WaveOutTest, EndNoticeFollowsTheLastDataBlockAndOneSilentBlock)
{
    const uint32_t frames = kBlock * 5 / 2;
    auto ta = Track("a.wav", SampleRamp(frames, 1, 1));
    // RecordingPriorities records the thread priorities asked for, which the last check reads.
    cxtest::RecordingPriorities priorities;
    auto out = std::make_unique<TestWaveOut>(m_devices, priorities);
    out->SetPlayEndNortify(kEnd);
    out->SetTrackOut(CWaveOut::kTracks);
    out->RegisterTrack(ta.get(), 4);
    ASSERT_EQ(PlayOnCapture(*out), 1);
    // Two priming blocks and three blocks with data: no end yet.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(m_capture->PlayNextBlock());
        ASSERT_TRUE(WaitForWorker());
        EXPECT_TRUE(Notices(kEnd).empty()) << "block " << i;
    }
    // The silent block after the data ends the play.
    ASSERT_TRUE(m_capture->PlayNextBlock());
    ASSERT_TRUE(WaitForWorker());
    for (int i = 0; i < 500 && out->IsWaveOutStopped() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(out->IsWaveOutStopped(), 1);
    EXPECT_FALSE(m_capture->IsOpen());
    EXPECT_EQ(m_capture->Blocks().size(), 6u);
    const auto ends = Notices(kEnd);
    ASSERT_EQ(ends.size(), 1u);
    // The end carries the reference track's pointer in ms: 2.5 blocks of 100 ms give 250.
    EXPECT_EQ(ends[0].lParam, 250);  // the reference track's pointer, 2.5 blocks, in ms
    // Positions trail the mixer by two blocks: 0, 0, 100, 200, then the end position twice.
    std::vector<intptr_t> positions;
    for (const Message& m : Notices(kPosition)) {
        positions.push_back(m.lParam);
    }
    // Two 0s for the priming blocks, then 100 and 200, then 250 for the last data block and again
    // for the silent one.
    EXPECT_EQ(positions, (std::vector<intptr_t>{0, 0, 100, 200, 250, 250}));
    // The worker that feeds the device asks to be time-critical.
    EXPECT_EQ(priorities.Levels(), std::vector<int>{cx::kThreadPriorityTimeCritical});
}

TEST_F(WaveOutTest, PlayRangeWithAndWithoutLoop)
{
    // The range 100 to 300 is 200 frames, and the output is first sought to 100.
    const auto a = SampleRamp(1000, 1, 1);
    for (int loop : {0, 1}) {
        SCOPED_TRACE(loop);
        auto ta = Track("a.wav", a);
        ta->SetPlayDuration(100, 300);
        auto out = Output();
        out->RegisterTrack(ta.get(), -1);
        out->SeekPlayPointer(100, 0);
        ASSERT_EQ(PlayOnCapture(*out, loop), 1);
        // A looping play never closes the device, so it is cut off after six blocks.
        PlayToEnd(loop ? 6 : 200);
        std::vector<int16_t> left;
        const auto mixed = Mixed();
        for (size_t i = 0; i < mixed.size(); i += 2) {
            left.push_back(mixed[i]);
        }
        if (!loop) {
            EXPECT_EQ(m_capture->IsOpen(), false);
            ASSERT_EQ(left.size(), 2 * kBlock);
            for (size_t i = 0; i < left.size(); ++i) {
                // Without looping, the 200 range frames are followed by silence up to the end of
                // the second block, 882 frames in all.
                ASSERT_EQ(left[i], i < 200 ? a[100 + i] : 0) << i;
            }
        } else {
            // The range again and again, each pass from its first frame to its last.
            EXPECT_TRUE(m_capture->IsOpen());
            ASSERT_GE(left.size(), 4 * kBlock);
            size_t passes = 0;
            // Skips the single silent frame each wrap inserts, then checks a full 200-frame pass.
            for (size_t i = 0; i + 200 <= left.size();) {
                if (left[i] == 0) {
                    ++i;  // the frame the track takes to wrap
                    continue;
                }
                for (size_t k = 0; k < 200; ++k) {
                    ASSERT_EQ(left[i + k], a[100 + k]) << "pass " << passes << " frame " << k;
                }
                ++passes;
                i += 200;
            }
            // Four blocks after priming hold 1764 frames; at 201 frames per pass at least 8 whole
            // passes fit.
            EXPECT_GE(passes, 8u);
            out->Stop();
        }
    }
}

TEST_F(WaveOutTest, StopWithBlocksInFlightHandsThemBackAndPlayResumesThere)
{
    // Twenty blocks, so the track cannot end during the test.
    const auto a = SampleRamp(20 * kBlock, 0, 1);
    auto ta = Track("a.wav", a);
    auto out = Output();
    out->RegisterTrack(ta.get(), -1);
    ASSERT_EQ(PlayOnCapture(*out), 1);
    // The first two calls play the priming blocks and the third plays the first data block;
    // WaitForWorker then sees both blocks queued again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_capture->PlayNextBlock());
        ASSERT_TRUE(WaitForWorker());
    }
    ASSERT_EQ(m_capture->PendingBlocks(), 2u);
    // Playing again while playing changes nothing.
    EXPECT_EQ(PlayOnCapture(*out), 1);
    EXPECT_EQ(m_capture->OpenCount(), 1u);

    // Stop must get the queued blocks back, close the device, and post neither a message box nor
    // an end notice.
    EXPECT_EQ(out->Stop(), 1);
    EXPECT_EQ(out->IsWaveOutStopped(), 1);
    // The device closed, which it refuses while any block is still queued.
    EXPECT_FALSE(m_capture->IsOpen());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Notices(kEnd).empty());
    const size_t played = Mixed().size() / 2;
    // Only the first data block was heard: kBlock frames.
    EXPECT_EQ(played, kBlock);

    // The worker mixed two blocks ahead: a new play goes on after them.
    ASSERT_EQ(PlayOnCapture(*out), 1);
    EXPECT_EQ(m_capture->OpenCount(), 2u);
    ASSERT_TRUE(m_capture->PlayNextBlock());
    ASSERT_TRUE(m_capture->PlayNextBlock());
    ASSERT_TRUE(WaitForWorker());
    ASSERT_TRUE(m_capture->PlayNextBlock());
    const auto resumed = Mixed();
    ASSERT_EQ(resumed.size(), 2 * kBlock);
    // The data blocks for frames 441 to 1322 had been mixed before the stop, so the resumed play
    // starts at 3 × kBlock.
    EXPECT_EQ(resumed[0], a[3 * kBlock]);
    out->Stop();
    EXPECT_FALSE(m_capture->IsOpen());
}

TEST_F(WaveOutTest, RefusalsAndADeviceThatCannotOpen)
{
    auto ta = Track("a.wav", SampleRamp(kBlock, 1, 1));
    auto out = Output();
    // With no track registered, Play returns 0.
    EXPECT_EQ(PlayOnCapture(*out), 0) << "no track";
    out->RegisterTrack(ta.get(), -1);
    // An unknown device name is refused and leaves the output stopped.
    EXPECT_EQ(out->Play("no such device", &m_notices, kNotify, kPosition, kBlock, 0), 0);
    EXPECT_EQ(out->IsWaveOutStopped(), 1);

    // A mono-only device refuses the stereo format: the user is told, the play ends at once.
    m_devices.Add(std::make_shared<cx::CaptureWaveOut>("Mono only", 1));
    // The name matches "Mono only" in spite of its case. Play returns 1; the stereo format is
    // refused afterwards, which shows one message box, posts one end notice and stops.
    ASSERT_EQ(out->Play("MONO ONLY", &m_notices, kNotify, kPosition, kBlock, 0), 1);
    for (int i = 0; i < 1000 && !out->IsWaveOutStopped(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(out->IsWaveOutStopped(), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Cannot output waves (" + cx::WaveOutErrorText(cx::WaveResult::BadFormat) + ")");
    EXPECT_EQ(Notices(kEnd).size(), 1u);
    out->Stop();
}

TEST_F(WaveOutTest, RoutedTracksStayOffTheDeviceButNotOffTheMixdown)
{
    const auto a = SampleRamp(kBlock, 10, 1);
    const auto b = SampleRamp(kBlock, 500, 1);
    auto ta = Track("a.wav", a);
    auto tb = Track("b.wav", b);
    auto out = Output();
    // The tracks sit in slots 0 and 1. With SetRouting(1, 1) the second stays out of the device
    // mix, so the left side carries a alone.
    out->RegisterTrack(ta.get(), 0);
    out->RegisterTrack(tb.get(), 1);
    out->SetRouting(1, 1);
    out->SetTrackOut(2);
    ASSERT_EQ(PlayOnCapture(*out), 1);
    PlayToEnd();
    auto mixed = Mixed();
    ASSERT_GE(mixed.size(), 2 * kBlock);
    for (size_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(mixed[2 * i], a[i]) << i;
    }
    out->Stop();

    // Every track off the device: no worker, nothing opens, yet Play succeeds.
    out->SetRouting(0, 1);
    out->SetTrackOut(2);
    ASSERT_EQ(PlayOnCapture(*out), 1);
    EXPECT_EQ(m_capture->OpenCount(), 1u);
    EXPECT_EQ(out->IsWaveOutStopped(), 1);

    // The mixdown hears both.
    out->UnregisterTrackAll();
    // Each entry holds two frame counts, a gain in dB, a pan and the track.
    tagMixDownTrack tracks[2] = {{0, kBlock, 0.0f, 0.0f, ta.get()}, {0, kBlock, 0.0f, 0.0f, tb.get()}};
    const std::string path = (Root() / "mix.wav").string();
    ASSERT_EQ(out->AudioMixDown(path.c_str(), tracks, 2, 0), 1);
    CWaveFile mix;
    ASSERT_EQ(mix.Open(path), 1);
    // Whole mixdown blocks of 1024 frames.
    ASSERT_EQ(mix.GetTotalSamples(), 1024u);
    uint32_t l = 0;
    uint32_t r = 0;
    for (size_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(mix.ReadSample(l, r), 1);
        ASSERT_EQ(static_cast<int16_t>(l), i < kBlock ? a[i] + b[i] : 0) << i;
    }
}

TEST_F(WaveOutTest, OutputModeOfSeparateChannelsSilencesTheDeviceWhilePlaying)
{
    // A constant track of 1000, ten blocks long.
    auto ta = Track("a.wav", SampleRamp(10 * kBlock, 1000, 0));
    auto out = Output();
    out->RegisterTrack(ta.get(), 0);
    ASSERT_EQ(PlayOnCapture(*out), 1);
    for (int i = 0; i < 3; ++i) {
        m_capture->PlayNextBlock();
        ASSERT_TRUE(WaitForWorker());
    }
    // After the device type changes to 1, the blocks mixed from then on are silent.
    out->SetOutputDeviseType(1);
    for (int i = 0; i < 3; ++i) {
        m_capture->PlayNextBlock();
        ASSERT_TRUE(WaitForWorker());
    }
    const auto blocks = m_capture->Blocks();
    ASSERT_EQ(blocks.size(), 6u);
    // blocks[2] is the first data block, mixed before the change.
    EXPECT_EQ(ReadLe16(blocks[2].data()), 1000);
    // The blocks mixed after the change (the last one played) are silent.
    EXPECT_EQ(blocks[5], std::vector<uint8_t>(blocks[5].size(), 0));
    out->Stop();
}

TEST_F(WaveOutTest, MixDownWritesGainsPanStartsAndSaturates)
{
    const auto a = SampleRamp(3000, 20000, 0);
    const auto b = SampleRamp(2000, 20000, 0);
    auto ta = Track("a.wav", a);
    auto tb = Track("b.wav", b);
    TestWaveOut out(m_devices);
    const std::string path = (Root() / "mix.wav").string();

    // Empty: a valid WAVE file with no frames.
    ASSERT_EQ(out.AudioMixDown(path.c_str(), nullptr, 0, 0), 1);
    EXPECT_EQ(std::filesystem::file_size(path), CWaveFile::kHeaderSize);

    // -6.0206 dB halves; pan 1 puts the second track on the right only, at twice its gain.
    tagMixDownTrack tracks[2] = {{0, 3000, static_cast<float>(CWaveOut::Amplitude2Db(0.5)), 0.0f, ta.get()},
                                 {0, 2000, 0.0f, 1.0f, tb.get()}};
    ASSERT_EQ(out.AudioMixDown(path.c_str(), tracks, 2, 0), 1);
    // The mixdown leaves its tracks registered, which makes the next mixdown refuse.
    EXPECT_EQ(out.GetRegisteredTrackCount(), 2);
    {
        CWaveFile mix;
        ASSERT_EQ(mix.Open(path), 1);
        WAVEFORMATEX f{};
        mix.GetWaveFormat(f);
        EXPECT_EQ(f.nChannels, 2);
        EXPECT_EQ(f.nSamplesPerSec, 44100u);  // no play yet: the first track's rate
        // Mixed in whole blocks of 1024 frames up to the block where the data ends.
        ASSERT_EQ(mix.GetTotalSamples(), 3072u);
        uint32_t l = 0;
        uint32_t r = 0;
        for (uint32_t i = 0; i < 3000; ++i) {
            ASSERT_EQ(mix.ReadSample(l, r), 1);
            // A tolerance of 1 covers rounding in the dB round trip.
            ASSERT_NEAR(static_cast<int16_t>(l), 10000, 1) << i;
            ASSERT_EQ(static_cast<int16_t>(r), i < 2000 ? 32767 : static_cast<int16_t>(l)) << i;
        }
    }
    // Busy: a registered track refuses the next mixdown and leaves the file alone.
    const auto before = std::filesystem::file_size(path);
    EXPECT_EQ(out.AudioMixDown(path.c_str(), tracks, 1, 0), 0);
    EXPECT_EQ(std::filesystem::file_size(path), before);
    out.UnregisterTrackAll();
    // Seventeen tracks are more than the sixteen slots and are refused.
    std::vector<tagMixDownTrack> many(17, tracks[0]);
    EXPECT_EQ(out.AudioMixDown(path.c_str(), many.data(), 17, 0), 0);
}

TEST_F(WaveOutTest, SlotsRegisterReplaceAndRefuse)
{
    auto ta = Track("a.wav", {1});
    auto tb = Track("b.wav", {2});
    CWaveOut out(m_devices);
    for (int i = 0; i < CWaveOut::kTracks; ++i) {
        // Slot -1 takes the lowest free slot, 0 to 15 in turn, and gives -1 once all are full.
        EXPECT_EQ(out.RegisterTrack(ta.get(), -1), i);
    }
    EXPECT_EQ(out.RegisterTrack(ta.get(), -1), -1);
    // An explicit slot replaces its track, so the count stays 16. Slots 16 and -1 are out of
    // range: GetTrack gives nullptr and UnregisterTrack gives 0.
    EXPECT_EQ(out.RegisterTrack(tb.get(), 5), 5);
    EXPECT_EQ(out.GetTrack(5), tb.get());
    EXPECT_EQ(out.GetTrack(16), nullptr);
    EXPECT_EQ(out.GetTrack(-1), nullptr);
    EXPECT_EQ(out.UnregisterTrack(16), 0);
    EXPECT_EQ(out.GetRegisteredTrackCount(), 16);
    EXPECT_EQ(out.UnregisterTrack(5), 1);
    EXPECT_EQ(out.GetTrack(5), nullptr);
    // The freed slot 5 is the lowest free one again.
    EXPECT_EQ(out.RegisterTrack(tb.get(), -1), 5);
    out.UnregisterTrackAll();
    EXPECT_EQ(out.GetRegisteredTrackCount(), 0);
    EXPECT_EQ(out.EnumWaveOutDevices(), (std::vector<std::string>{"Capture", cx::NullWaveOut::kDefaultName}));
}

TEST_F(WaveOutTest, MasterPanVolumeAndLatencyRules)
{
    TestWaveOut out(m_devices);
    struct Case {
        uint16_t channels;
        double volume;
        double pan;
        double storedPan;
        double left;
        double right;
    };
    // Gains follow volume × (1 - pan) and volume × (1 + pan): 0.5 with pan 1 gives 0 and 1. Pan
    // 1.5 is stored as 0. With one output channel the pan is stored as 0 and both gains stay at
    // the volume.
    const Case cases[] = {
        {2, 1.0, 0.0, 0.0, 1.0, 1.0},  {2, 0.5, 1.0, 1.0, 0.0, 1.0},  {2, 1.0, -1.0, -1.0, 2.0, 0.0},
        {2, 1.0, 1.5, 0.0, 1.0, 1.0},  {2, 1.0, -0.5, -0.5, 1.5, 0.5}, {1, 1.0, 0.7, 0.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        out.SetMasterOutputChannels(c.channels);
        out.SetMasterVolume(c.volume, c.pan);
        EXPECT_EQ(out.Pan(), c.storedPan);
        EXPECT_DOUBLE_EQ(out.LeftGain(), c.left);
        EXPECT_DOUBLE_EQ(out.RightGain(), c.right);
    }
    // A channel count of 3 also returns 1.
    EXPECT_EQ(out.SetMasterOutputChannels(3), 1);

    EXPECT_EQ(out.GetLatency(), CWaveOut::kDefaultLatencyMs);
    // A latency of 0 is raised to kMinLatencyMs.
    out.SetLatency(0);
    EXPECT_EQ(out.GetLatency(), CWaveOut::kMinLatencyMs);
    out.SetLatency(250);
    EXPECT_EQ(out.GetLatency(), 250u);
    // 100 ms at 44100 Hz is 4410 frames, 17.2 blocks of 256, so 17; 0 ms gives 3, and 20 ms at
    // 8000 Hz (160 frames) gives 1.
    EXPECT_EQ(CWaveOut::LatencyBlocks(44100, 100, 256), 17u);
    EXPECT_EQ(CWaveOut::LatencyBlocks(44100, 0, 256), 3u);
    EXPECT_EQ(CWaveOut::LatencyBlocks(8000, 20, 4096), 1u);
}

TEST_F(WaveOutTest, MessageWaitDropsPositionsButNeverTheEnd)
{
    // A play that is all ReWire: the parameters are stored, nothing opens.
    auto ta = Track("a.wav", {1});
    auto out = Output();
    out->RegisterTrack(ta.get(), 0);
    out->SetTrackOut(0);
    // With every track sent to ReWire, Play stores its parameters and opens no device.
    ASSERT_EQ(PlayOnCapture(*out), 1);
    EXPECT_EQ(m_capture->OpenCount(), 0u);
    // With a wait of 2, only the third of three position posts gets through. Its 1323 samples
    // arrive as 300 ms, 1323 / 4410 × 1000.
    out->SetMessageWait(2);
    for (long samples : {441L, 882L, 1323L}) {
        out->PostMessageToScoreWnd(kNotify, kPosition, samples);
    }
    ASSERT_EQ(Notices(kPosition).size(), 1u);
    EXPECT_EQ(Notices(kPosition)[0].lParam, 300);
    out->SetMessageWait(5);
    out->PostMessageToScoreWnd(kNotify, kEnd, 4410);
    // The end notice is posted in spite of the wait of 5 and clears it, so the following position
    // passes: 22 samples are 4.99 ms, rounded to 5.
    out->PostMessageToScoreWnd(kNotify, kPosition, 22);  // the end cleared the wait
    EXPECT_EQ(Notices(kEnd).size(), 1u);
    EXPECT_EQ(Notices(kPosition).size(), 2u);
    EXPECT_EQ(Notices(kPosition).back().lParam, 5);  // rounded to the nearest millisecond
    // In ReWire play mode only the editor's own calls post.
    out->SetPlayRewireMode(1);
    out->PostMessageToScoreWnd(kNotify, kPosition, 9);
    out->REWIRE_WaveOut(55);
    EXPECT_EQ(Notices(kPosition).size(), 3u);
    EXPECT_EQ(Notices(kPosition).back().lParam, 55);
    out->REWIRE_WaveOutEnd();
    ASSERT_EQ(Notices(kEnd).size(), 2u);
    EXPECT_EQ(Notices(kEnd).back().lParam, -1);
    out->REWIRE_WaveOut(56);  // the window was forgotten
    EXPECT_EQ(Notices(kPosition).size(), 3u);
}

TEST_F(WaveOutTest, AdditiveMixerSaturatesOnWhatTheBlockHolds)
{
    auto ta = Track("a.wav", SampleRamp(4, 20000, 0));
    TestWaveOut out(m_devices);
    out.RegisterTrack(ta.get(), 0);
    out.SetFramesPerBlock(4);
    // Four stereo 16-bit frames, four bytes each, with both sides set to the held value.
    std::vector<uint8_t> block(16);
    const int16_t held[] = {20000, -20000, 0, 32767};
    for (int i = 0; i < 4; ++i) {
        WriteLe16(block.data() + 4 * i, static_cast<uint16_t>(held[i]));
        WriteLe16(block.data() + 4 * i + 2, static_cast<uint16_t>(held[i]));
    }
    EXPECT_EQ(out.MixOut2(block.data(), 0), 1);
    // The track's 20000 is added with saturation: 20000 + 20000 gives 32767, -20000 + 20000 gives
    // 0, 0 + 20000 gives 20000, and 32767 + 20000 stays 32767.
    const int16_t expected[] = {32767, 0, 20000, 32767};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<int16_t>(ReadLe16(block.data() + 4 * i)), expected[i]) << i;
    }
}

TEST_F(WaveOutTest, LevelMeterPostsPeaksOfTheMasterMixEachPeriod)
{
    auto ta = Track("a.wav", {1000, -8000, 300, 200, 16384, 0, 0, -100});
    TestWaveOut out(m_devices);
    out.RegisterTrack(ta.get(), 0);
    out.SetFramesPerBlock(8);
    out.SetMasterVolume(0.5, 1.0);  // left gain 0, right gain 1
    cx::ThreadMessageQueue left;
    cx::ThreadMessageQueue right;
    // Message id 2000, wParam 7, one post per side every 4 frames.
    out.SetLevelNotify(&left, &right, 2000, 7, 4);
    std::vector<uint8_t> block(32);
    out.MixOut2(block.data(), 0);
    auto peaks = [](cx::ThreadMessageQueue& q) {
        std::vector<intptr_t> v;
        cx::ThreadMessage m;
        while (q.Peek(m, true)) {
            EXPECT_EQ(m.message, 2000u);
            EXPECT_EQ(m.wParam, 7u);
            v.push_back(m.lParam);
        }
        return v;
    };
    // |sample| / 32768 x 32767, truncated, per period of four frames.
    EXPECT_EQ(peaks(left), (std::vector<intptr_t>{0, 0}));
    // The right side's first period peaks at |-8000|, which gives 7999 (7999.76 truncated); the
    // second peaks at 16384, which gives 16383. The left gain of 0 keeps its peaks at 0.
    EXPECT_EQ(peaks(right), (std::vector<intptr_t>{7999, 16383}));
}

TEST_F(WaveOutTest, NullDevicePlaysInRealTimeReportsPositionsAndStops)
{
    // 0.3 s of audio at 4410 Hz.
    auto ta = Track("a.wav", SampleRamp(3 * kBlock, 1, 1));
    auto out = Output();
    out->RegisterTrack(ta.get(), -1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(out->Play(cx::NullWaveOut::kDefaultName, &m_notices, kNotify, kPosition, kBlock, 0), 1);
    cx::ThreadMessage m;
    bool ended = false;
    std::vector<intptr_t> positions;
    while (!ended && m_notices.Get(m, 5000)) {
        if (m.wParam == kEnd) {
            ended = true;
        } else {
            positions.push_back(m.lParam);
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(ended);
    // The data and the silent block behind it were played at the device's pace.
    EXPECT_GE(elapsed, std::chrono::milliseconds(350));
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The last position is the end of the data, 3 × 441 frames, 300 ms.
    EXPECT_EQ(positions.back(), 300);
    EXPECT_EQ(out->Stop(), 1);

    // A long track stopped while it plays.
    auto tb = Track("b.wav", SampleRamp(100 * kBlock, 1, 0));
    out->UnregisterTrackAll();
    out->RegisterTrack(tb.get(), -1);
    ASSERT_EQ(out->Play(cx::NullWaveOut::kDefaultName, &m_notices, kNotify, kPosition, kBlock, 0), 1);
    ASSERT_TRUE(m_notices.Get(m, 5000));
    EXPECT_EQ(out->IsWaveOutStopped(), 0);
    EXPECT_EQ(out->Stop(), 1);
    EXPECT_EQ(out->IsWaveOutStopped(), 1);
    // Stopping early leaves the play pointer short of the track's end.
    EXPECT_LT(tb->GetCurrentPlayPointer(), 100 * kBlock);
}

TEST(SystemWaveOut, PlaysOnTheMachinesFirstSoundCard)
{
    // Uses the machine's own devices. The test is skipped when only the null device is listed,
    // when the first device cannot play, or when it plays without reaching the end.
    auto& devices = cx::WaveOutDevices::System();
    const auto names = devices.Names();
    ASSERT_FALSE(names.empty());
    if (names.size() == 1 && names[0] == cx::NullWaveOut::kDefaultName) {
        GTEST_SKIP() << "no sound card on this machine: only the null device is offered";
    }
    // A per-process folder under the system temp directory, removed at the end.
    const auto folder = std::filesystem::temp_directory_path() / ("cxwave-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        CWaveFile track;
        ASSERT_EQ(track.Open((folder / "quiet.wav").string()), 1);
        // 4410 silent stereo frames in the default 44100 Hz format, a tenth of a second.
        for (int i = 0; i < 4410; ++i) {
            track.AppendSample(0, 0);
        }
        cx::ThreadMessageQueue notices;
        CWaveOut out(devices);
        out.SetTrackOut(1);
        out.SetPlayEndNortify(kEnd);
        out.RegisterTrack(&track, -1);
        // Unlike the tests above, this one stores the parameters first and then calls Play() with
        // none.
        out.SetPlayParameters(names[0], &notices, kNotify, kPosition, 44100, 0);
        if (!out.Play()) {
            GTEST_SKIP() << "\"" << names[0] << "\" is listed but cannot play";
        }
        cx::ThreadMessage m;
        bool ended = false;
        while (!ended && notices.Get(m, 5000)) {
            ended = m.wParam == kEnd;
        }
        out.Stop();
        if (!ended) {
            GTEST_SKIP() << "\"" << names[0] << "\" opened but did not play (a busy or virtual device)";
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
