// Mixing 16 rendered tracks at 44100 Hz onto a stereo device: the block mixer that feeds the
// wave output device (blocks of 100 ms, tracks looping so that every block is full), and a
// whole mixdown into a WAVE file. Counters: frames mixed per second and the multiple of real time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/WaveOutDevices.h"
#include "seqlib/audio/WaveOut.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kTrackFrames = kRate * 10;
constexpr int kTrackCount = 16;

// Exposes the protected MixOut and sets the block size directly, so blocks can be mixed with no
// device open.
class BenchWaveOut : public CWaveOut {
public:
    using CWaveOut::CWaveOut;
    using CWaveOut::MixOut;
    void SetFramesPerBlock(uint32_t frames) { m_framesPerBlock = frames; }
};

std::string TempPath(int i)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/bench_waveout." + std::to_string(::getpid()) + "." + std::to_string(i) +
           ".wav";
}

// 16 tracks of 10 s each, mono or stereo 16-bit, with their own volumes and pans.
std::vector<std::unique_ptr<CWaveFile>> MakeTracks(uint16_t channels)
{
    std::vector<std::unique_ptr<CWaveFile>> tracks;
    for (int t = 0; t < kTrackCount; ++t) {
        const std::string path = TempPath(t);
        std::remove(path.c_str());
        auto w = std::make_unique<CWaveFile>();
        w->Open(path);
        // 2 bytes per channel: mono gives 2-byte frames and 88,200 bytes per second, stereo 4 and
        // 176,400.
        const uint16_t align = static_cast<uint16_t>(2 * channels);
        w->SetWaveFormat({1, channels, kRate, kRate * align, align, 16, 0});
        for (uint32_t i = 0; i < kTrackFrames; ++i) {
            // The 997 × t offset gives each track its own waveform, and masking with 0x1FFF keeps
            // samples in 0..8191. The second channel gets s ^ 0x55.
            const auto s = static_cast<uint32_t>(static_cast<int16_t>(((i + 997 * t) * 37) & 0x1FFF));
            w->AppendSample(s, s ^ 0x55);
        }
        w->Flush();
        // Volumes run from 0.25 (t = 0) to 0.71875 (t = 15), pans from -1.0 to 0.875.
        w->SetVolume(0.25 + t / 32.0);
        w->SetPanpot(t / 8.0 - 1.0);
        tracks.push_back(std::move(w));
    }
    return tracks;
}

void RemoveTracks(std::vector<std::unique_ptr<CWaveFile>>& tracks)
{
    for (auto& t : tracks) {
        t->Remove();
    }
}

void BM_MixSixteenTracks(benchmark::State& state)
{
    const auto channels = static_cast<uint16_t>(state.range(0));
    auto tracks = MakeTracks(channels);
    cx::WaveOutDevices none;
    BenchWaveOut out(none);
    for (auto& t : tracks) {
        out.RegisterTrack(t.get(), -1);
    }
    out.SetLoop(1);
    // 4410 frames is 100 ms. The output block holds 4 bytes per frame (stereo, 16-bit): 17,640
    // bytes.
    const uint32_t framesPerBlock = kRate / 10;
    out.SetFramesPerBlock(framesPerBlock);
    std::vector<uint8_t> block(framesPerBlock * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(out.MixOut(block.data()));
        // Forces the mixed block to be written, so the mix cannot be discarded.
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * framesPerBlock;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // Seconds of audio per second of wall time: mixing 441,000 frames a second reads as 10.
    state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    // Tracks are unregistered before their files are removed.
    out.UnregisterTrackAll();
    RemoveTracks(tracks);
}
BENCHMARK(BM_MixSixteenTracks)->Arg(1)->Arg(2)->ArgName("track_channels")->Unit(benchmark::kMillisecond);

void BM_MixDownSixteenTracks(benchmark::State& state)
{
    auto tracks = MakeTracks(1);
    // Index 99 keeps the output apart from the tracks' files 0..15.
    const std::string path = TempPath(99);
    for (auto _ : state) {
        cx::WaveOutDevices none;
        // A fresh mixer with no devices on each pass, so setting it up is timed along with the
        // mixdown.
        CWaveOut out(none);
        std::vector<tagMixDownTrack> entries;
        for (auto& t : tracks) {
            entries.push_back({0, kTrackFrames, -6.0f, 0.0f, t.get()});
        }
        benchmark::DoNotOptimize(out.AudioMixDown(path.c_str(), entries.data(), kTrackCount, 0));
    }
    const double frames = static_cast<double>(state.iterations()) * kTrackFrames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    std::remove(path.c_str());
    RemoveTracks(tracks);
}
BENCHMARK(BM_MixDownSixteenTracks)->Unit(benchmark::kMillisecond);

}  // namespace
