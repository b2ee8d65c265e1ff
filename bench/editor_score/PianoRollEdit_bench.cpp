// Piano-roll gestures on a 10,000-note track (notes of 40 clocks on rows 48..79, each with a
// lyric), played with scripted input as the user makes them: a rubber band over every note (zoom
// 4, the whole track in view), and 1,000 selected notes moved by one bar (zoom 96), then that
// move undone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "editor/controls/ScriptedInput.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/model/Sequence.h"

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_editor_score";
    static char* argv[] = {name, nullptr};
    // One application for the whole program: the other benchmark files ask for it too.
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return QApplication::instance() ? nullptr : std::make_unique<QApplication>(argc, argv);
    }();
}

class GestureOwner : public IPianoRollOwner {
public:
    CScriptedInput input;
    QWidget* Window() override { return nullptr; }
    IInputSource* DragInput() override { return &input; }
    IScoreUndoTarget* UndoTarget() override { return nullptr; }
    void InvalidateRect(const QRect&) override {}
    void ShowPosition(int, int32_t) override {}
    void ShowReadout(int, int32_t) override {}
    void ScrollStep(int, int) override {}
};

constexpr uint32_t kNotes = 10000;
constexpr uint32_t kNoteClocks = 40;
constexpr uint32_t kTop = 7680;

struct EditSong {
    std::unique_ptr<CMasterTrack> master = std::make_unique<CMasterTrack>();
    CSequence sequence;
    CTimeRuler ruler;
    GestureOwner owner;
    CPianoRoll roll;
    CEditTrack* track = nullptr;

    EditSong()
    {
        EnsureApplication();
        master->Create();
        sequence.Create(master.get());
        sequence.AddObject(CSequence::CreateObject());
        ruler.Create(nullptr);
        ruler.SetSequence(master.get(), nullptr);
        ruler.SetPreMeasures(4);
        roll.Init(&owner, &ruler, nullptr);
        roll.BuildTracks(&sequence);
        track = roll.GetTrackAt(0);
        static const char* const kSyllables[] = {"la", "ka", "sa", "na", "ta", "ma"};
        for (uint32_t i = 0; i < kNotes; ++i) {
            POSITION pos = track->InsertNote(kTop + i * kNoteClocks, kNoteClocks, 48 + (i * 7) % 32, 72, 0);
            static_cast<CEditNoteItem*>(track->GetItemAt(pos))->GetLyric()->ResetLyric(kSyllables[i % 6], 0);
        }
        roll.SetCurrentTrack(track, false);
        roll.SetVerticalScroll((127 - 80) * roll.GetKeyHeight());
    }

    void Layout(uint16_t zoom, int width)
    {
        const tagGridResolution res{zoom, 120};
        ruler.SetGridResolution(&res);
        ruler.SetLayout(QRect(142, 0, width, CTimeRuler::kHeight));
        ruler.m_scrollPos = ruler.ClockToScreen(kTop - 480);
        roll.SetRects(QRect(142, 47, width, 360), QRect(0, 47, 142, 360));
    }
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
