// Opening a voice database, walking a region's frames through the frame cache, cache hits, and
// the memory an open database keeps.
#include "bench/platform/BenchMachineRoot.h"
#include "engine/db/SmsTrack.h"
#include "engine/db/VoiceDbFile.h"
#include "tools/ddbwriter/DdbWriter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cx;

// Files live in one machine root for the program's run.
cxbench::BenchMachineRoot& Temp()
{
    static cxbench::BenchMachineRoot root;
    return root;
}

const fs::path& Database()
{
    static const fs::path path = [] {
        const fs::path p = Temp().path / "singer.ddb";
        ddbw::WriteFile(p, ddbw::BuildDdb(ddbw::MakeSyntheticDesc(40, 200, 40)));
        return p;
    }();
    return path;
}

// One track of one region of n frames with 60 sinusoids each, frames left in the file.
const fs::path& LongRegion()
{
    static const fs::path path = [] {
        ddbw::TrackDesc t;
        ddbw::RegionDesc r;
        const double period = 256.0 / 44100.0;
        const int n = 4000;
        r.length = n * period;
        for (int k = 0; k < n; ++k) {
            ddbw::FrameDesc f;
            f.time = k * period;
            f.pitchCents = float(k % 100);
            for (int s = 0; s < 60; ++s) {
                f.frequencies.push_back(110.0f * float(s + 1));
                f.amplitudes.push_back(-6.0f - float(s));
            }
            r.frames.push_back(f);
        }
        t.regions.push_back(r);
        ddbw::ByteWriter w;
        ddbw::WriteTrack(w, t);
        const fs::path p = Temp().path / "long.trk";
        ddbw::WriteFile(p, w.bytes);
        return p;
    }();
    return path;
}

// Bytes in use on the heap (freed blocks kept by the allocator do not count).
long HeapBytes() { return static_cast<long>(mallinfo2().uordblks); }

void BM_OpenDatabase(benchmark::State& state)
{
    const fs::path& path = Database();
    for (auto _ : state) {
        CVoiceDbFile db;
        if (!db.Open(path, 44100.0f, 0, 0))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.Dictionary());
    }
    state.counters["file_kB"] = double(fs::file_size(path)) / 1024.0;
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

// Frames per second from disk: each pass reads the region afresh and walks every frame.
void BM_SequentialWalkFromDisk(benchmark::State& state)
{
    auto stream = CChunkStream::Open(LongRegion(), "rb");
    int64_t frames = 0;
    for (auto _ : state) {
        stream->contentMask = 0;
        CSmsTrack track;
        stream->Seek(0);
        track.Read(*stream);
        CSmsRegion* region = track.RegionAt(0);
        const double period = region->framePeriod;
        for (int i = 0; i < 4000; ++i) {
            CSmsFrame* a = nullptr;
            CSmsFrame* b = nullptr;
            float w = 0;
            region->GetFramesAt(*stream, (i + 0.5) * period, &a, &b, &w, 1);
            benchmark::DoNotOptimize(a);
        }
        frames += 4000;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequentialWalkFromDisk)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state)
{
    auto stream = CChunkStream::Open(LongRegion(), "rb");
    stream->contentMask = 0;
    CSmsTrack track;
    track.Read(*stream);
    CSmsRegion* region = track.RegionAt(0);
    for (int i = 0; i < 100; ++i)
        region->GetFrame(*stream, i, 1);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(region->GetFrame(*stream, i, 1));
        i = (i + 1) % 100;
    }
}
BENCHMARK(BM_CacheHit);

// Memory an open database keeps (its index lists, dictionary and timbre models), measured as
// heap in use while 20 copies are open.
void BM_MemoryPerOpenDatabase(benchmark::State& state)
{
    const fs::path& path = Database();
    constexpr int kOpen = 20;
    double perDatabase = 0;
    for (auto _ : state) {
        const long before = HeapBytes();
        std::vector<std::unique_ptr<CVoiceDbFile>> open;
        for (int k = 0; k < kOpen; ++k) {
            open.push_back(std::make_unique<CVoiceDbFile>());
            open.back()->Open(path, 44100.0f, 0, 0);
        }
        perDatabase = double(HeapBytes() - before) / kOpen;
    }
    state.counters["heap_kB_per_db"] = perDatabase / 1024.0;
}
BENCHMARK(BM_MemoryPerOpenDatabase)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
