// A 10-minute rendered track (mono 16 bits at 44100 Hz, as the synthesis driver writes it):
// appended frame by frame, then read back for playing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "seqlib/audio/WaveFile.h"

namespace {

constexpr uint32_t kRate = 44100;
// 600 s is 26,460,000 frames, or 52.92 MB of samples at 2 bytes each.
constexpr uint32_t kFrames = kRate * 600;

std::string TempPath()
{
    // Uses TMPDIR when it is set, else /tmp; the process id keeps parallel runs apart.
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/bench_wave." + std::to_string(::getpid()) + ".wav";
}

void WriteTrack(const std::string& path)
{
    // Deleted first, so each write starts without the previous pass's file.
    std::remove(path.c_str());
    CWaveFile w;
    w.Open(path);
    // PCM (1), one channel, 44,100 Hz, 88,200 bytes per second, 2-byte frames, 16 bits.
    w.SetWaveFormat({1, 1, kRate, kRate * 2, 2, 16, 0});
    for (uint32_t i = 0; i < kFrames; ++i) {
        // Masking with 0x3FFF keeps each sample in 0..16383.
        w.AppendSample(static_cast<uint32_t>(static_cast<int16_t>((i * 37) & 0x3FFF)));
    }
}

void BM_WriteTenMinutes(benchmark::State& state)
{
    const std::string path = TempPath();
    for (auto _ : state) {
        WriteTrack(path);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t{kFrames} * 2);
}
BENCHMARK(BM_WriteTenMinutes)->Unit(benchmark::kMillisecond);

void BM_PlayTenMinutes(benchmark::State& state)
{
    const std::string path = TempPath();
    WriteTrack(path);
    for (auto _ : state) {
        CWaveFile w;
        w.Open(path);
        w.SeekPlayPointer(0, 0);
        float l, r;
        double sum = 0;
        // Reads until no frame is left; the sum of the left channel keeps the reads from being
        // optimized away.
        while (w.ReadSampleForPlay(l, r, 0)) {
            sum += l;
        }
        benchmark::DoNotOptimize(sum);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t{kFrames} * 2);
}
BENCHMARK(BM_PlayTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
