// The large edits of the score window on the 10,000-note track, each with its undo step:
// pasting 1,000 copied notes into the middle, moving 1,000 marked notes by one bar, and
// removing one bar of time over the notes and the 22 lists (undone through a track snapshot,
// as bar edits are). The track is put back outside the timing after every iteration.
#include <benchmark/benchmark.h>

#include "BigTrack.h"
#include "editor/model/EditTrack.h"

namespace {

constexpr uint32_t kBar = 1920;
constexpr int kEdited = 1000;

struct Song {
    Song() : sequence(BigTrack())
    {
        auto undo = std::make_unique<CUndoManager>();
        undo->Init(nullptr, 1);
        track.Attach(sequence.get(), std::move(undo));
    }
    // Marks the 1,000 notes from the middle of the track.
    void MarkMiddle(uint32_t flag)
    {
        track.ModifyItemFlags(0, 0, flag, kItemAll);
        POSITION pos = track.GetFirstNotePosition();
        for (int i = 0; i < kNotes / 2 && pos; ++i) {
            track.GetNextNote(pos);
        }
        for (int i = 0; i < kEdited && pos; ++i) {
            track.GetNextNote(pos)->ModifyFlags(flag, 0);
        }
    }
    std::unique_ptr<CSequenceObject> sequence;
    CEditTrack track;
};

const uint32_t kMiddle = kNotes / 2 * 240;

void BM_PasteThousandNotesWithUndo(benchmark::State& state)
{
    Song song;
    CPexEventBuffer buffer;
    buffer.Create();
    song.MarkMiddle(kFlagSelected);
    song.track.CopySelection(&buffer);
    song.track.SelectAll(0);
    for (auto _ : state) {
        if (!song.track.PasteEvents(kMiddle + 120, 0, &buffer, 1)) {
            state.SkipWithError("paste failed");
        }
        state.PauseTiming();
        song.track.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteThousandNotesWithUndo)->Unit(benchmark::kMillisecond);

void BM_MoveThousandNotesByABarWithUndo(benchmark::State& state)
{
    Song song;
    for (auto _ : state) {
        state.PauseTiming();
        song.MarkMiddle(kFlagMove);
        state.ResumeTiming();
        if (!song.track.MoveMarkedItems(kBar, 0, 1)) {
            state.SkipWithError("move failed");
        }
        state.PauseTiming();
        song.track.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveThousandNotesByABarWithUndo)->Unit(benchmark::kMillisecond);

void BM_RemoveABarWithSnapshot(benchmark::State& state)
{
    Song song;
    for (auto _ : state) {
        std::unique_ptr<tagTrackSnapshot> snapshot = song.track.CreateTrackSnapshot();
        if (!snapshot || !song.track.RemoveTime(kMiddle, kBar)) {
            state.SkipWithError("time removal failed");
        }
        state.PauseTiming();
        song.track.RestoreTrackSnapshot(snapshot.get());
        snapshot.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveABarWithSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
