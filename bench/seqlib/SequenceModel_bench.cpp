// A 100,000-note track: building it, walking it, inserting and removing a note in its middle,
// and converting every note's clock to milliseconds over a tempo map.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SequenceObject.h"

namespace {

constexpr uint32_t kNotes = 100000;
constexpr uint32_t kStep = 240;  // an eighth note apart

// Notes lie 240 clocks apart: 0 is passed for the first and kStep for each later one, so note i
// sits at clock i × 240. One event is reused, changing only its pitch, which cycles through
// 48..71.
std::unique_ptr<CSequenceObject> BuildTrack(uint32_t notes)
{
    auto track = std::make_unique<CSequenceObject>();
    track->Create();
    CCsqBuilder b;
    b.OpenBuffer(track.get());
    tagChartSeqEvent n = CCsqBuilder::CreateNoteEvent();
    n.note.length = kStep;
    for (uint32_t i = 0; i < notes; ++i) {
        n.note.noteNumber = static_cast<uint16_t>(48 + i % 24);
        b.SetEvent(i == 0 ? 0 : kStep, &n);
    }
    b.CloseBuffer();
    return track;
}

void BM_BuildTrack(benchmark::State& state)
{
    for (auto _ : state) {
        auto track = BuildTrack(kNotes);
        // Keeps the build from being optimized away; the track is destroyed at the end of each
        // pass, so its teardown is timed too.
        benchmark::DoNotOptimize(track.get());
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_BuildTrack)->Unit(benchmark::kMillisecond);

void BM_WalkTrack(benchmark::State& state)
{
    auto track = BuildTrack(kNotes);
    CCsqEventAnote view;
    view.Attach(track.get());
    for (auto _ : state) {
        view.SeekToBegin();
        uint64_t sum = 0;
        // The walk stops at the first event that is not a note.
        while (view.GetNext() == kEventNote) {
            sum += view.GetNoteNumber();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_WalkTrack)->Unit(benchmark::kMillisecond);

// One note inserted at a clock in the middle, from wherever the cursor was; then removed.
void BM_InsertMiddle(benchmark::State& state)
{
    auto track = BuildTrack(kNotes);
    CCsqEventAnote view;
    view.Attach(track.get());
    // 50,000 × 240 + 120 = 12,000,120 lies halfway between notes 50,000 and 50,001, so the new
    // note never shares a clock with an existing one.
    const uint32_t middle = kNotes / 2 * kStep + kStep / 2;
    uint32_t i = 0;
    for (auto _ : state) {
        view.SeekToEnd();  // start far away, as an edit after playback would
        // i % 64 moves the insert across 64 successive gaps, so passes do not repeat one position.
        view.MoveTo(middle + (i++ % 64) * kStep);
        view.Insert(120, 60, 64, 0);
        // Only the seek, move and insert are timed; the untimed Remove keeps the track at 100,000
        // notes between passes.
        state.PauseTiming();
        view.Remove(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertMiddle)->Unit(benchmark::kMicrosecond);

void BM_RemoveMiddle(benchmark::State& state)
{
    auto track = BuildTrack(kNotes);
    CCsqEventAnote view;
    view.Attach(track.get());
    const uint32_t middle = kNotes / 2 * kStep + kStep / 2;
    for (auto _ : state) {
        state.PauseTiming();
        view.MoveTo(middle);
        view.Insert(120, 60, 64, 0);
        // Setup seeks back to the head, so the timed MoveTo always starts from the far end.
        view.SeekToBegin();
        state.ResumeTiming();
        view.MoveTo(middle);
        view.Remove(1);
    }
}
BENCHMARK(BM_RemoveMiddle)->Unit(benchmark::kMicrosecond);

void BM_ClocksToMilliseconds(benchmark::State& state)
{
    auto track = BuildTrack(kNotes);
    CMasterTrack master;
    master.Create();
    // A tempo change every 64 measures.
    for (uint32_t i = 0; i < kNotes * kStep / (64 * 1920); ++i) {
        tagMasterEventEntry e{i == 0 ? 0u : 64 * 1920, kMasterTempo, 0, 400000 + (i % 8) * 20000, 0};
        master.AddEvent(&e);
    }
    CCsqEventAnote view;
    view.Attach(track.get());
    for (auto _ : state) {
        std::vector<tagSequenceTimeMap> map;
        // The map is rebuilt on each pass, so its construction is part of the timing.
        master.GetSequenceTimeMap(map);
        // hint starts at 0 on each pass and goes to every search, with positions in ascending
        // clock order.
        int hint = 0;
        uint64_t sum = 0;
        view.SeekToBegin();
        while (view.GetNext() == kEventNote) {
            sum += CMasterTrack::SearchTimePosition(view.GetPosition(), map, hint);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_ClocksToMilliseconds)->Unit(benchmark::kMillisecond);

}  // namespace
