// Piano-roll gestures on a 10,000-note track (notes of 40 clocks on rows 48..79, each with a
// lyric), played with scripted input as the user makes them: a rubber band over every note (zoom
// 4, the whole track in view), and 1,000 selected notes moved by one bar (zoom 96), then that
// move undone.
#include <benchmark/benchmark.h>

#include "bench/editor_score/RollBenchSong.h"

namespace {

using rollbench::kTop;

struct EditSong : rollbench::Song {
    void Layout(uint16_t zoom, int width) { rollbench::Song::Layout(zoom, width, kTop - 480); }
};

void BM_RubberBandOverEveryNote(benchmark::State& state)
{
    EditSong song;
    song.Layout(4, 3400);
    const QRect r = song.roll.GetRollRect();
    const QPoint press(r.left() + 1, r.top() + 1);  // before the song top: empty space
    const QPoint end(r.right() - 1, r.bottom() - 1);
    int selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        song.roll.SelectAll(false);
        song.owner.input.Move(press + QPoint(8, 8)).Move(end).Release(end);
        state.ResumeTiming();
        song.roll.OnLButtonDown(0, press);
        state.PauseTiming();
        selected = song.roll.CountSelected(kItemNote);
        state.ResumeTiming();
    }
    state.counters["selected_notes"] = selected;
}
BENCHMARK(BM_RubberBandOverEveryNote)->Unit(benchmark::kMillisecond);

// Selects the first 1,000 notes and scripts a drag of the first one by one bar.
QPoint PrepareMove(EditSong& song)
{
    song.roll.SelectAll(false);
    POSITION pos = song.track->GetFirstNotePosition();
    for (int i = 0; i < 1000; ++i) song.track->GetNextNote(pos)->ModifyFlags(kFlagSelected, 0);
    CEditItem* first = song.track->GetItemAt(song.track->GetFirstNotePosition());
    const QPoint press = song.roll.ItemRect(first).topLeft() + QPoint(2, 3);
    const int bar = song.roll.ClockToX(kTop + 1920) - song.roll.ClockToX(kTop);
    song.owner.input.Move(press + QPoint(6, 0)).Move(press + QPoint(bar, 0)).Release(press + QPoint(bar, 0));
    return press;
}

void BM_MoveThousandNotesByABar(benchmark::State& state)
{
    EditSong song;
    song.Layout(96, 1600);
    int result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QPoint press = PrepareMove(song);
        state.ResumeTiming();
        result = song.roll.OnLButtonDown(0, press);
        state.PauseTiming();
        song.track->Undo();
        state.ResumeTiming();
    }
    state.counters["edited"] = result;
}
BENCHMARK(BM_MoveThousandNotesByABar)->Unit(benchmark::kMillisecond);

void BM_UndoMoveOfThousandNotes(benchmark::State& state)
{
    EditSong song;
    song.Layout(96, 1600);
    int undone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QPoint press = PrepareMove(song);
        song.roll.OnLButtonDown(0, press);
        state.ResumeTiming();
        undone = song.track->Undo();
    }
    state.counters["undone"] = undone;
}
BENCHMARK(BM_UndoMoveOfThousandNotes)->Unit(benchmark::kMillisecond);

}  // namespace
