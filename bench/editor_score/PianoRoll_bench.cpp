// The piano roll's composite paint of a 10,000-note track (notes of 40 clocks, each with a lyric
// and its phonetic symbols shown, on rows 48..79): at zoom 4 on a roll wide enough to show the
// whole track (every note visible) and at zoom 96 (about 200 notes visible on a 1,600-pixel
// roll). Lyric label sizes are cached after the first paint, as in the editor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/model/Sequence.h"

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_editor_score";
    static char* argv[] = {name, nullptr};
    // One application for the whole program: the other benchmark files ask for it too.
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return QApplication::instance() ? nullptr : std::make_unique<QApplication>(argc, argv);
    }();
    return *static_cast<QApplication*>(QApplication::instance());
}

class Owner : public IPianoRollOwner {
public:
    QWidget* Window() override { return nullptr; }
    IScoreUndoTarget* UndoTarget() override { return nullptr; }
    void InvalidateRect(const QRect&) override {}
    void ShowPosition(int, int32_t) override {}
    void ShowReadout(int, int32_t) override {}
    void ScrollStep(int, int) override {}
};

constexpr uint32_t kNotes = 10000;
constexpr uint32_t kNoteClocks = 40;
constexpr uint32_t kTop = 7680;

struct Song {
    std::unique_ptr<CMasterTrack> master = std::make_unique<CMasterTrack>();
    CSequence sequence;
    CTimeRuler ruler;
    Owner owner;
    CPianoRoll roll;

    Song()
    {
        Application();
        master->Create();
        sequence.Create(master.get());
        CSequenceObject* object = CSequence::CreateObject();
        sequence.AddObject(object);
        ruler.Create(nullptr);
        ruler.SetSequence(master.get(), nullptr);
        ruler.SetPreMeasures(4);
        roll.Init(&owner, &ruler, nullptr);
        roll.BuildTracks(&sequence);
        CEditTrack* track = roll.GetTrackAt(0);
        static const char* const kSyllables[] = {"la", "ka", "sa", "na", "ta", "ma"};
        for (uint32_t i = 0; i < kNotes; ++i) {
            POSITION pos = track->InsertNote(kTop + i * kNoteClocks, kNoteClocks, 48 + (i * 7) % 32, 72, 0);
            auto* note = static_cast<CEditNoteItem*>(track->GetItemAt(pos));
            note->GetLyric()->ResetLyric(kSyllables[i % 6], 0);
        }
        roll.SetCurrentTrack(track, false);
        roll.SetVerticalScroll((127 - 80) * roll.GetKeyHeight());
    }

    void Layout(uint16_t zoom, int width)
    {
        const tagGridResolution res{zoom, 120};
        ruler.SetGridResolution(&res);
        ruler.SetLayout(QRect(142, 0, width, CTimeRuler::kHeight));
        ruler.m_scrollPos = ruler.ClockToScreen(kTop);
        roll.SetRects(QRect(142, 47, width, 360), QRect(0, 47, 142, 360));
    }
};

Song& TheSong()
{
    static Song song;
    return song;
}

void Composite(benchmark::State& state, uint16_t zoom, int width)
{
    Song& song = TheSong();
    song.Layout(zoom, width);
    QImage screen(142 + width, 420, QImage::Format_RGB32);
    QPainter painter(&screen);
    song.roll.DrawComposite(painter, screen.size());  // label sizes measured once
    for (auto _ : state) {
        song.roll.DrawComposite(painter, screen.size());
    }
    const uint32_t right = song.roll.XToClock(142 + width);
    state.counters["notes_visible"] = static_cast<double>(std::min(kNotes, (right - kTop) / kNoteClocks));
}

void BM_CompositeWholeTrack(benchmark::State& state)
{
    // 10,000 x 40 clocks = 833 quarter notes, 3,334 pixels at zoom 4.
    Composite(state, 4, 3400);
}
BENCHMARK(BM_CompositeWholeTrack)->Unit(benchmark::kMillisecond);

void BM_CompositeZoom96(benchmark::State& state)
{
    Composite(state, 96, 1600);
}
BENCHMARK(BM_CompositeZoom96)->Unit(benchmark::kMillisecond);

}  // namespace
