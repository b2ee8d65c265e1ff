// A one-note edit of a 10,000-note track through the edit protocol, its undo and its redo.
#include <benchmark/benchmark.h>

#include <memory>

#include "BigTrack.h"
#include "editor/model/EditTrack.h"

namespace {

struct UndoSong {
    UndoSong() : sequence(BigTrack())
    {
        auto undo = std::make_unique<CUndoManager>();
        undo->Init(nullptr, 1);
        track.Attach(sequence.get(), std::move(undo));
        Locate();
    }
    // The note in the middle; undo and redo rebuild the items, so it is looked up again.
    void Locate()
    {
        middle = track.GetFirstNotePosition();
        for (int i = 0; i < kNotes / 2; ++i) {
            track.GetNextNote(middle);
        }
    }
    // The edit the piano roll makes when one note is dragged up a semitone.
    void EditOneNote()
    {
        auto action = track.BeginEdit(4, 1);
        CEditItem* note = track.GetItemAt(middle);
        note->SetNoteNumber(note->GetNoteNumber() + 1);
        track.CommitEdit(std::move(action));
    }
    std::unique_ptr<CSequenceObject> sequence;
    CEditTrack track;
    POSITION middle = nullptr;
};

UndoSong& TheSong()
{
    static UndoSong song;
    return song;
}

void BM_OneNoteEdit(benchmark::State& state)
{
    UndoSong& song = TheSong();
    for (auto _ : state) {
        song.EditOneNote();
    }
}
BENCHMARK(BM_OneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_UndoOneNoteEdit(benchmark::State& state)
{
    UndoSong& song = TheSong();
    for (auto _ : state) {
        state.PauseTiming();
        song.Locate();
        song.EditOneNote();
        state.ResumeTiming();
        song.track.Undo();
    }
    song.Locate();
}
BENCHMARK(BM_UndoOneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_RedoOneNoteEdit(benchmark::State& state)
{
    UndoSong& song = TheSong();
    for (auto _ : state) {
        state.PauseTiming();
        song.Locate();
        song.EditOneNote();
        song.track.Undo();
        state.ResumeTiming();
        song.track.Redo();
    }
    song.Locate();
}
BENCHMARK(BM_RedoOneNoteEdit)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The two halves of an undo: describing the track, and rebuilding it from a description.
void BM_WriteAllItems(benchmark::State& state)
{
    UndoSong& song = TheSong();
    CPexEventBuffer buffer;
    buffer.Create();
    for (auto _ : state) {
        song.track.WriteAllItems(&buffer);
    }
}
BENCHMARK(BM_WriteAllItems)->Unit(benchmark::kMillisecond);

void BM_LoadEventsFromBuffer(benchmark::State& state)
{
    UndoSong& song = TheSong();
    CPexEventBuffer buffer;
    buffer.Create();
    song.track.WriteAllItems(&buffer);
    for (auto _ : state) {
        song.track.LoadEventsFromBuffer(&buffer);
    }
    song.Locate();
}
BENCHMARK(BM_LoadEventsFromBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
