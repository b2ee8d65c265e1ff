// The wave buffer: wave properties, frame editing, time positions, and the two cue blocks fed
// from memory or from a file, once or looping.
#include <gtest/gtest.h>

#include <vector>

#include "platform/TestMachineRoot.h"
#include "seqlib/audio/WaveBuffer.h"

namespace {

// The owner's side of the buffer (the audio-file class plays through these).
struct Player : CWaveBuffer {
    using CWaveBuffer::InitialLoadDataBlock;
    using CWaveBuffer::LoadDataBlock;
    using CWaveBuffer::SetPlayParam;
    using CWaveBuffer::SetRiffInfo;
};

std::vector<int16_t> Ramp(uint32_t n)
{
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i] = static_cast<int16_t>(i);
    }
    return v;
}

TEST(WaveBuffer, WaveInfoAndTimes)
{
    CWaveBuffer b;
    const struct {
        int channels, bits;
        uint32_t rate, align, expectRate;
    } cases[] = {{0, 0, 0, 2, 44100}, {2, 24, 48000, 6, 48000}, {1, 8, 8000, 1, 8000}, {2, 12, 22050, 4, 22050}};
    for (const auto& c : cases) {
        b.SetWaveInfo(c.channels, c.bits, c.rate);
        EXPECT_EQ(b.GetSampleUnitSize(), c.align);
        EXPECT_EQ(b.GetSampleRate(), c.expectRate);
    }
    Player p;
    p.SetWaveInfo(1, 16, 44100);
    p.SetRiffInfo("x.wav", 44, 2705000 * 2);
    SAMPLE_TIME t{};
    p.GetSmapleTime(t);
    EXPECT_EQ(t.frames, 2705000u);
    EXPECT_EQ(t.minutes, 1u);
    EXPECT_EQ(t.seconds, 1u);
    EXPECT_EQ(t.milliseconds, 337u);
    WAVEFORMATEX f{};
    p.MakeWaveFormat(f);
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
}

TEST(WaveBuffer, FramesAndPositions)
{
    for (int channels : {1, 2}) {
        CWaveBuffer b;
        ASSERT_EQ(b.Create(1000), 1);
        b.SetWaveInfo(channels, 16, 100);
        auto data = Ramp(400 * channels);
        EXPECT_EQ(b.AddSample(data.data(), 400), 400u);
        EXPECT_EQ(b.GetNumSamples(), 400u);
        EXPECT_EQ(b.MoveTo(0, 2, 500), 250u);  // 2.5 seconds at 100 Hz
        std::vector<int16_t> frame(channels);
        ASSERT_EQ(b.ReadSample(frame.data()), 1);
        EXPECT_EQ(frame[0], 250 * channels);
        b.MoveTo(10);
        std::vector<int16_t> one(channels, -1);
        EXPECT_EQ(b.InsertSample(one.data()), 1);
        EXPECT_EQ(b.GetNumSamples(), 401u);
        b.MoveTo(10);
        ASSERT_EQ(b.ReadSample(frame.data()), 1);
        EXPECT_EQ(frame[0], -1);
        EXPECT_EQ(b.MoveTo(9999), 401u);
        EXPECT_EQ(b.ReadSample(frame.data()), 0);
        EXPECT_EQ(b.ReadSample(nullptr), 0);
        b.MoveTo(0);
        EXPECT_EQ(b.RemoveSample(0xFFFFFFFF), 401u);
        EXPECT_EQ(b.GetNumSamples(), 0u);
        EXPECT_EQ(b.GetModify(), 1);
    }
}

TEST(WaveBuffer, PlayRangeAndCueBlocksFromMemory)
{
    Player p;
    ASSERT_EQ(p.Create(4096), 1);
    p.SetWaveInfo(1, 16, 100);  // cue blocks of 100 frames (200 bytes)
    auto data = Ramp(500);
    p.AddSample(data.data(), 500);
    EXPECT_EQ(p.SetPlayParam(100, 999, 0, 0), 1);
    EXPECT_EQ(p.GetPlaySource(), 1);
    EXPECT_EQ(p.SetPlayParam(500, 400, 0, 0), 0);

    // Without loop: a range shorter than a block comes in one block, then nothing.
    ASSERT_EQ(p.SetPlayParam(10, 50, 0, 0), 1);
    WAVEHDR h[2];
    ASSERT_EQ(p.InitialLoadDataBlock(h), 1);
    EXPECT_EQ(h[0].dwBufferLength, 80u);
    EXPECT_EQ(reinterpret_cast<int16_t*>(h[0].lpData)[0], 10);
    EXPECT_EQ(h[1].dwBufferLength, 0u);
    EXPECT_EQ(p.LoadDataBlock(&h[1]), 0);

    // With loop: a one-second block over a 0.4-second range holds it two and a half times.
    ASSERT_EQ(p.SetPlayParam(0, 40, 1, 0), 1);
    ASSERT_EQ(p.InitialLoadDataBlock(h), 1);
    const auto* s = reinterpret_cast<int16_t*>(h[0].lpData);
    EXPECT_EQ(h[0].dwBufferLength, 200u);
    std::vector<int16_t> got(s, s + 100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(got[i], i % 40) << i;
    }
    EXPECT_EQ(reinterpret_cast<int16_t*>(h[1].lpData)[0], 20);  // the second block goes on
}

class WaveBufferFile : public cxtest::TestMachineRoot {};

TEST_F(WaveBufferFile, CueBlocksFromAFileLoop)
{
    const std::string path = (Root() / "a.wav").string();
    {
        CWaveFile w;
        ASSERT_EQ(w.Open(path), 1);
        ASSERT_EQ(w.SetWaveFormat({1, 1, 100, 200, 2, 16, 0}), 1);
        for (uint32_t i = 0; i < 300; ++i) {
            w.AppendSample(i);
        }
    }
    Player p;
    p.SetWaveInfo(1, 16, 100);
    p.SetRiffInfo(path, 44, 600);
    ASSERT_EQ(p.SetPlayParam(250, 300, 1, 0), 1);
    EXPECT_EQ(p.GetPlaySource(), 2);
    WAVEHDR h[2];
    ASSERT_EQ(p.InitialLoadDataBlock(h), 1);
    const auto* s = reinterpret_cast<int16_t*>(h[0].lpData);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(s[i], 250 + i % 50) << i;
    }
    // A file that went away: the next start fails instead of playing garbage.
    Player missing;
    missing.SetRiffInfo((Root() / "gone.wav").string(), 44, 600);
    missing.SetPlayParam(0, 100, 0, 2);
    EXPECT_EQ(missing.InitialLoadDataBlock(h), 0);
    // A rate no audio has is refused before anything is allocated.
    Player huge;
    huge.SetWaveInfo(16, 32, 0xFFFFFFFF);
    EXPECT_EQ(huge.InitialLoadDataBlock(h), 0);
}

}  // namespace
