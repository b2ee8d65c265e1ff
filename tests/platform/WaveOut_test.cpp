/*
 * Tests the wave-output layer: WaveOutDevices opens a device into a WaveOut handle, which posts
 * MM_WOM_OPEN, MM_WOM_DONE and MM_WOM_CLOSE notices carrying the header pointer to the
 * ThreadMessageQueue it was given. Each block is prepared, then written, and comes back flagged
 * done. CaptureWaveOut plays only when the test calls AdvanceFrames or PlayNextBlock and records
 * the bytes, blocks and silent frames, while NullWaveOut consumes blocks on its own clock. The
 * system set is tried on the real machine, skipping when only the null device is offered or the
 * first device will not open.
 */
#include "platform/CaptureWaveOut.h"
#include "platform/MessageQueue.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

using namespace cx;

namespace {

// header.lpData points into data, so a Block must stay alive while its header is queued with a
// device.
struct Block {
    std::vector<uint8_t> data;
    WaveHeader header;
    explicit Block(std::vector<uint8_t> bytes) : data(std::move(bytes))
    {
        header.lpData = data.data();
        header.dwBufferLength = static_cast<uint32_t>(data.size());
    }
};

// Counts up from first, wrapping past 255 as uint8_t; the distinct bytes make the playing order
// visible in Played().
std::vector<uint8_t> Ramp(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Takes the notices waiting in the queue: message and block of each.
std::vector<std::pair<uint32_t, WaveHeader*>> Drain(ThreadMessageQueue& queue)
{
    std::vector<std::pair<uint32_t, WaveHeader*>> out;
    ThreadMessage m;
    // Plain Peek removes each notice; lParam holds the header the notice is about.
    while (queue.Peek(m)) {
        out.emplace_back(m.message, reinterpret_cast<WaveHeader*>(m.lParam));
    }
    return out;
}

struct CaptureFixture : ::testing::Test {
    std::shared_ptr<CaptureWaveOut> capture = std::make_shared<CaptureWaveOut>("Capture");
    WaveOutDevices devices;
    ThreadMessageQueue queue;
    std::unique_ptr<WaveOut> wave;
    // Two 16-bit channels make 4 bytes per frame, so a block's byte length is four times its
    // frames.
    WaveFormat stereo{2, 8000, 16};

    void SetUp() override
    {
        devices.Add(capture);
        // Open posts MM_WOM_OPEN at once; draining it here gives each test an empty queue.
        ASSERT_EQ(devices.Open(0, stereo, &queue, wave), WaveResult::Ok);
        auto opened = Drain(queue);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, MM_WOM_OPEN);
    }
    // Write accepts only a prepared header, so Prepare comes first.
    void Queue(Block& b)
    {
        ASSERT_EQ(wave->Prepare(&b.header), WaveResult::Ok);
        ASSERT_EQ(wave->Write(&b.header), WaveResult::Ok);
    }
};

}  // namespace

TEST_F(CaptureFixture, PlaysBlocksInOrderAndHandsEachBackOnce)
{
    Block a(Ramp(8, 0)), b(Ramp(12, 100)), c(Ramp(4, 200));
    Queue(a);
    Queue(b);
    Queue(c);
    EXPECT_EQ(a.header.dwFlags & (WHDR_INQUEUE | WHDR_DONE), WHDR_INQUEUE);

    // Play across block boundaries: 3 frames end a and start b.
    ASSERT_TRUE(capture->AdvanceFrames(3));
    // a is 8 bytes, 2 frames, and b is 12 bytes, 3 frames; 3 frames finish a and take one frame of
    // b, so only a comes back.
    auto notices = Drain(queue);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(MM_WOM_DONE, &a.header));
    EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(a.header.dwFlags & WHDR_INQUEUE);
    uint64_t position = 0;
    ASSERT_EQ(wave->GetPosition(position), WaveResult::Ok);
    // Position counts bytes: 3 frames × 4 bytes = 12.
    EXPECT_EQ(position, 12u);

    ASSERT_TRUE(capture->PlayNextBlock());  // the rest of b, exactly
    ASSERT_TRUE(capture->PlayNextBlock());
    // b still had 2 frames and c 1; the third call finds nothing queued and returns false.
    EXPECT_FALSE(capture->PlayNextBlock());
    notices = Drain(queue);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].second, &b.header);
    EXPECT_EQ(notices[1].second, &c.header);

    std::vector<uint8_t> expected = a.data;
    expected.insert(expected.end(), b.data.begin(), b.data.end());
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(capture->Played(), expected);
    // Blocks() keeps one entry per block played, in order, next to the joined bytes of Played().
    EXPECT_EQ(capture->Blocks(), (std::vector<std::vector<uint8_t>>{a.data, b.data, c.data}));
    EXPECT_EQ(capture->UnderrunFrames(), 0u);

    // A block played again after it came back.
    Queue(a);
    ASSERT_TRUE(capture->AdvanceFrames(4));  // 2 frames of a, 2 frames of silence
    // a holds 2 frames, so the other 2 of the 4 are silence and count as underrun; the block log
    // grows to 4.
    EXPECT_EQ(capture->UnderrunFrames(), 2u);
    EXPECT_EQ(capture->Blocks().size(), 4u);

    ASSERT_EQ(wave->Close(), WaveResult::Ok);
    notices = Drain(queue);
    ASSERT_EQ(notices.size(), 2u);  // a's done, then the close
    EXPECT_EQ(notices.back().first, MM_WOM_CLOSE);
    EXPECT_FALSE(capture->IsOpen());
    EXPECT_FALSE(capture->AdvanceFrames(1));
}

TEST_F(CaptureFixture, ResetHandsBackEveryPendingBlockAndRewindsThePosition)
{
    Block a(Ramp(40, 0)), b(Ramp(40, 50)), c(Ramp(40, 90));
    Queue(a);
    Queue(b);
    Queue(c);
    // a is 40 bytes, 10 frames, so after 2 it is still pending and Close refuses with
    // StillPlaying.
    ASSERT_TRUE(capture->AdvanceFrames(2));  // a is part played
    EXPECT_EQ(wave->Close(), WaveResult::StillPlaying);
    // Reset hands back every pending block, the part-played one included, as done in queue order,
    // and rewinds the position.
    ASSERT_EQ(wave->Reset(), WaveResult::Ok);
    auto notices = Drain(queue);
    ASSERT_EQ(notices.size(), 3u);
    WaveHeader* order[] = {&a.header, &b.header, &c.header};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i], std::make_pair(MM_WOM_DONE, order[i]));
        EXPECT_EQ(order[i]->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    // Starting at 99 shows that GetPosition really wrote the 0.
    uint64_t position = 99;
    ASSERT_EQ(wave->GetPosition(position), WaveResult::Ok);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(wave->PendingBlocks(), 0u);
    for (WaveHeader* h : order) {
        // Unprepare succeeds now that no header is in the queue.
        EXPECT_EQ(wave->Unprepare(h), WaveResult::Ok);
    }
    EXPECT_EQ(wave->Close(), WaveResult::Ok);
}

TEST_F(CaptureFixture, PauseHoldsPlaybackUntilRestart)
{
    Block a(Ramp(16, 0));
    // While paused, advancing plays silence counted as underrun and posts no notice; after Restart
    // the same 4 frames play all 16 bytes of a.
    ASSERT_EQ(wave->Pause(), WaveResult::Ok);
    Queue(a);
    ASSERT_TRUE(capture->AdvanceFrames(4));
    EXPECT_TRUE(capture->Played().empty());
    EXPECT_EQ(capture->UnderrunFrames(), 4u);
    EXPECT_TRUE(Drain(queue).empty());
    ASSERT_EQ(wave->Restart(), WaveResult::Ok);
    ASSERT_TRUE(capture->AdvanceFrames(4));
    EXPECT_EQ(capture->Played(), a.data);
    EXPECT_EQ(Drain(queue).size(), 1u);
}

TEST_F(CaptureFixture, MisusedCallsAreRefusedWithTheirCodes)
{
    Block a(Ramp(8, 0)), partial(Ramp(6, 0));
    // A header never prepared is refused with Unprepared, a null one with InvalidParam.
    EXPECT_EQ(wave->Write(&a.header), WaveResult::Unprepared);
    EXPECT_EQ(wave->Write(nullptr), WaveResult::InvalidParam);
    EXPECT_EQ(wave->Prepare(nullptr), WaveResult::InvalidParam);
    Queue(a);
    // A queued header can be neither written again nor unprepared.
    EXPECT_EQ(wave->Write(&a.header), WaveResult::StillPlaying);
    EXPECT_EQ(wave->Unprepare(&a.header), WaveResult::StillPlaying);
    ASSERT_EQ(wave->Prepare(&partial.header), WaveResult::Ok);
    EXPECT_EQ(wave->Write(&partial.header), WaveResult::InvalidParam);  // 1.5 frames

    // The capture device serves one open at a time.
    std::unique_ptr<WaveOut> second;
    ThreadMessageQueue other;
    // Index 0 is busy with the fixture's open, index 1 lies past the only device, and a refused
    // open leaves the handle null.
    EXPECT_EQ(devices.Open(0, stereo, &other, second), WaveResult::Allocated);
    EXPECT_EQ(devices.Open(1, stereo, &other, second), WaveResult::BadDeviceId);
    EXPECT_EQ(second, nullptr);

    ASSERT_EQ(wave->Reset(), WaveResult::Ok);
    ASSERT_EQ(wave->Close(), WaveResult::Ok);
    // Once closed, every call on the handle gets InvalidHandle, a second Close included.
    EXPECT_EQ(wave->Close(), WaveResult::InvalidHandle);
    EXPECT_EQ(wave->Write(&a.header), WaveResult::InvalidHandle);
    EXPECT_EQ(wave->Reset(), WaveResult::InvalidHandle);
    uint64_t position;
    EXPECT_EQ(wave->GetPosition(position), WaveResult::InvalidHandle);
    EXPECT_FALSE(WaveOutErrorText(WaveResult::BadFormat).empty());
    EXPECT_NE(WaveOutErrorText(WaveResult::BadFormat), WaveOutErrorText(WaveResult::Allocated));
}

TEST(WaveOutFormat, RefusedFormatsNeverReachTheDevice)
{
    // The second argument gives the device one channel, which the last bad format exceeds.
    auto capture = std::make_shared<CaptureWaveOut>("Mono", 1);
    WaveOutDevices devices;
    devices.Add(capture);
    std::unique_ptr<WaveOut> wave;
    const WaveFormat bad[] = {
        {2, 44100, 12}, {0, 44100, 16}, {1, 10, 16}, {1, 10'000'000, 16},
        {2, 44100, 16},  // more channels than the device has
    };
    for (const WaveFormat& f : bad) {
        // The formats are refused in Open itself; OpenCount staying 0 shows the device never saw
        // them.
        EXPECT_EQ(devices.Open(0, f, nullptr, wave), WaveResult::BadFormat) << f.channels << " " << f.bitsPerSample;
        EXPECT_EQ(wave, nullptr);
    }
    EXPECT_EQ(capture->OpenCount(), 0u);

    // Unsigned 8-bit silence rests at the middle.
    ASSERT_EQ(devices.Open(0, {1, 8000, 8}, nullptr, wave), WaveResult::Ok);
    // Prefilled with 0x11 so overwriting shows; with no block queued Render returns 0 and writes
    // 0x80, the midpoint of unsigned 8-bit samples.
    std::vector<uint8_t> out(4, 0x11);
    EXPECT_EQ(wave->Render(out.data(), 4), 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0x80));
}

TEST(WaveOutDevices, FindsByNameWithoutCaseAndSkipsUnreadableDevices)
{
    // A device whose caps cannot be read still counts in GetNumDevs but is left out of Names, and
    // GetDevCaps on it gives NoDriver.
    struct Unreadable : WaveOutDevice {
        bool GetCaps(WaveOutCaps&) const override { return false; }
        WaveResult OpenStream(WaveOut&, const WaveFormat&, std::unique_ptr<WaveOutStream>&) override
        {
            return WaveResult::Error;
        }
    };
    WaveOutDevices devices;
    devices.Add(std::make_shared<Unreadable>());
    devices.Add(std::make_shared<CaptureWaveOut>("Speakers (USB)"));
    devices.Add(std::make_shared<NullWaveOut>("speakers (usb)"));
    EXPECT_EQ(devices.GetNumDevs(), 3u);
    EXPECT_EQ(devices.Names(), (std::vector<std::string>{"Speakers (USB)", "speakers (usb)"}));
    // Find ignores case but needs the whole name; of the two names differing only in case it
    // returns the first, index 1, which counts the unreadable device.
    EXPECT_EQ(devices.Find("SPEAKERS (USB)"), 1u);
    EXPECT_EQ(devices.Find("Speakers"), WaveOutDevices::kNotFound);
    WaveOutCaps caps;
    EXPECT_EQ(devices.GetDevCaps(0, caps), WaveResult::NoDriver);
    // 3 is one past the last index.
    EXPECT_EQ(devices.GetDevCaps(3, caps), WaveResult::BadDeviceId);
}

TEST(NullWaveOut, ConsumesBlocksInRealTime)
{
    WaveOutDevices devices;
    devices.Add(std::make_shared<NullWaveOut>());
    ThreadMessageQueue queue;
    std::unique_ptr<WaveOut> wave;
    const WaveFormat format{2, 8000, 16};
    ASSERT_EQ(devices.Open(0, format, &queue, wave), WaveResult::Ok);
    // 1600 frames of 4 bytes at 8000 Hz last 200 ms.
    Block block(std::vector<uint8_t>(format.BlockAlign() * 1600));  // 200 ms
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(wave->Prepare(&block.header), WaveResult::Ok);
    ASSERT_EQ(wave->Write(&block.header), WaveResult::Ok);
    ThreadMessage m;
    // Nothing was drained here, so the open notice comes first.
    ASSERT_TRUE(queue.Get(m, 5000));
    EXPECT_EQ(m.message, MM_WOM_OPEN);
    ASSERT_TRUE(queue.Get(m, 5000));
    EXPECT_EQ(m.message, MM_WOM_DONE);
    EXPECT_EQ(reinterpret_cast<WaveHeader*>(m.lParam), &block.header);
    // Not before the block's time has passed (less one polling period).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    uint64_t position = 0;
    ASSERT_EQ(wave->GetPosition(position), WaveResult::Ok);
    // After the whole block the position equals its byte count.
    EXPECT_EQ(position, block.data.size());
    ASSERT_EQ(wave->Close(), WaveResult::Ok);
    ASSERT_TRUE(queue.Get(m, 5000));
    EXPECT_EQ(m.message, MM_WOM_CLOSE);
}

TEST(SystemWaveOut, ListsTheMachinesDevicesAndPlaysOnTheFirst)
{
    WaveOutDevices& system = WaveOutDevices::System();
    const auto names = system.Names();
    ASSERT_FALSE(names.empty());  // at least the null device
    WaveOutCaps caps;
    ASSERT_EQ(system.GetDevCaps(0, caps), WaveResult::Ok);
    // A lone null device means no sound card, so there is nothing real to play on.
    if (names.size() == 1 && names[0] == NullWaveOut::kDefaultName) {
        GTEST_SKIP() << "no sound card on this machine: only the null device is offered";
    }
    for (const auto& name : names) {
        std::printf("wave output device: %s\n", name.c_str());
    }
    ThreadMessageQueue queue;
    std::unique_ptr<WaveOut> wave;
    if (WaveResult r = system.Open(0, {2, 44100, 16}, &queue, wave); r != WaveResult::Ok) {
        GTEST_SKIP() << "\"" << names[0] << "\" does not open: " << WaveOutErrorText(r);
    }
    // 2205 frames of 4 bytes at 44100 Hz last 50 ms; zero bytes are silence for signed 16-bit
    // samples.
    Block silence(std::vector<uint8_t>(4 * 2205));  // 50 ms
    ASSERT_EQ(wave->Prepare(&silence.header), WaveResult::Ok);
    ASSERT_EQ(wave->Write(&silence.header), WaveResult::Ok);
    ThreadMessage m;
    ASSERT_TRUE(queue.Get(m, 5000));
    EXPECT_EQ(m.message, MM_WOM_OPEN);
    ASSERT_TRUE(queue.Get(m, 5000)) << "the card never asked for the block";
    EXPECT_EQ(m.message, MM_WOM_DONE);
    EXPECT_EQ(wave->Close(), WaveResult::Ok);
}
