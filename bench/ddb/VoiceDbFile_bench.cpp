// Opening the installed singer's voice and expression databases (real size), walking a region's
// frames through the frame cache, cache hits, and the memory an open database keeps.
#include "bench/singer/InstalledSinger.h"
#include "bench/singer/MemoryUse.h"
#include "engine/db/SmsTrack.h"
#include "engine/db/VoiceDbFile.h"
#include "tools/ddbwriter/DdbWriter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cx;

// The installed singer's databases, by benchmark argument.
const fs::path& Database(int64_t which)
{
    const cxbench::InstalledSinger& s = cxbench::Singer();
    return which == 0 ? s.japanese : which == 1 ? s.english : s.expression;
}

const char* DatabaseLabel(int64_t which) { return which == 0 ? "japanese" : which == 1 ? "english" : "expression"; }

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
        const fs::path p = cxbench::Singer().root.path / "long.trk";
        ddbw::WriteFile(p, w.bytes);
        return p;
    }();
    return path;
}

// A whole open with nothing else open: header, index lists with their keys, keyword header,
// dictionary, timbre models and the stationary look-ups of the open.
void BM_OpenDatabase(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    const fs::path& path = Database(state.range(0));
    for (auto _ : state) {
        CVoiceDbFile db;
        if (!db.Open(path, 44100.0f, 0, 0))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.Dictionary());
    }
    state.SetLabel(DatabaseLabel(state.range(0)));
    state.counters["file_MB"] = cxbench::FileMB(path);
}
BENCHMARK(BM_OpenDatabase)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The two ways of reading a database, side by side in one run: the file mapped read-only
// (argument 0), or read through the stream's own buffer that seeks inside itself (1).
// "read_x_file" is how many times its size the buffered open took from the file.
void BM_OpenDatabaseBy(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    const fs::path& path = Database(state.range(0));
    const auto backing = state.range(1) == 0 ? CChunkStream::Backing::kMapped : CChunkStream::Backing::kBuffered;
    double fromFile = 0;
    for (auto _ : state) {
        CVoiceDbFile db;
        if (!db.Open(path, 44100.0f, 0, 0, backing))
            state.SkipWithError("open failed");
        fromFile = double(db.Stream()->BytesFromFile());
    }
    state.SetLabel(std::string(DatabaseLabel(state.range(0))) + (state.range(1) == 0 ? " mapped" : " buffered"));
    state.counters["read_x_file"] = fromFile / (cxbench::FileMB(path) * 1e6);
}
BENCHMARK(BM_OpenDatabaseBy)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// A second open of a database that is open already: it takes what the first read.
void BM_OpenDatabaseAgain(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    const fs::path& path = Database(state.range(0));
    CVoiceDbFile first;
    if (!first.Open(path, 44100.0f, 0, 0)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        CVoiceDbFile db;
        if (!db.Open(path, 44100.0f, 0, 0) || !db.SharesContent())
            state.SkipWithError("open failed");
    }
    state.SetLabel(DatabaseLabel(state.range(0)));
}
BENCHMARK(BM_OpenDatabaseAgain)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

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

// Memory each open of the English database keeps while 16 are open: heap in use, and resident
// memory (the allocator's free memory handed back before each count, so that reusing freed
// blocks hides nothing).
void BM_MemoryPerOpenDatabase(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    const fs::path& path = Database(1);
    constexpr int kOpen = 16;
    cxbench::MemoryUse first, later;
    for (auto _ : state) {
        std::vector<std::unique_ptr<CVoiceDbFile>> open;
        const cxbench::MemoryUse before = cxbench::MemoryUse::Now();
        open.push_back(std::make_unique<CVoiceDbFile>());
        open.back()->Open(path, 44100.0f, 0, 0);
        const cxbench::MemoryUse one = cxbench::MemoryUse::Now();
        for (int k = 1; k < kOpen; ++k) {
            open.push_back(std::make_unique<CVoiceDbFile>());
            open.back()->Open(path, 44100.0f, 0, 0);
        }
        const cxbench::MemoryUse all = cxbench::MemoryUse::Now();
        first = one - before;
        later = (all - one) / (kOpen - 1);
    }
    state.counters["first_heap_MB"] = first.heapMB;
    state.counters["first_rss_MB"] = first.residentMB;
    state.counters["later_heap_MB"] = later.heapMB;
    state.counters["later_rss_MB"] = later.residentMB;
}
BENCHMARK(BM_MemoryPerOpenDatabase)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
