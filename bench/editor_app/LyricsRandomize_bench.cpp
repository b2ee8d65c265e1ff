// The lyrics event list of a track of 5,000 notes (opening it, repainting a page after a page
// scroll) and Randomize over the same track (note-on shifting and pitch fluctuation of the
// whole song at the default settings). Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "editor/app/LyricsEventListCtrl.h"
#include "editor/app/NoteRandomizer.h"
#include "editor/controls/GridWnd.h"
#include "editor/model/TrackFixture.h"
#include "seqlib/model/MasterTrack.h"

namespace {

// Notes start at clock 1920 and follow each other without gaps, so the 5,000 notes of 480 clocks
// end at 1920 + 2,400,000 = 2,401,920.
constexpr int kNotes = 5000;
constexpr uint32_t kSongStart = 1920;

// The application is made on the first call only; setenv with overwrite 0 keeps any platform
// already named in the environment. argc and argv are static because the application object keeps
// references to them for its whole life.
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_editor_app_tracks";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// Japanese and English singers, notes of 480 clocks, one in three with three syllables.
std::unique_ptr<CSequenceObject> Song()
{
    TrackBuilder b;
    // The second singer takes over at the clock of note 2500 (1920 + 1,200,000), halfway through
    // the song.
    b.Singer(0, 0).Singer(kSongStart + 2500 * 480, 1);
    for (int i = 0; i < kNotes; ++i) {
        // Pitches cycle through 48 to 71, two octaves, one step per note.
        NoteSetup note{kSongStart + static_cast<uint32_t>(i) * 480, 480, static_cast<uint16_t>(48 + i % 24)};
        // Every third note carries three syllables and every fifth a vibrato, so some notes get
        // both.
        if (i % 3 == 0) note.lyrics = {"sa", "ku", "ra"};
        note.vibrato = i % 5 == 0;
        b.Note(note);
    }
    return b.Build();
}

void BM_LyricsListOpen(benchmark::State& state)
{
    Application();
    TrackUnderTest track(Song());
    CMasterTrack master;
    master.Create();
    // A fresh list is created and filled each iteration, so window creation counts in the time
    // along with Initialize.
    for (auto _ : state) {
        CLyricsEventListCtrl list;
        list.Create(0, QRect(0, 0, 487, 335), nullptr, 1119);
        benchmark::DoNotOptimize(list.Initialize(&master, &track.track, 1));
        list.SetFocusCell(0, CLyricsEventListCtrl::kColumnLyrics, 0);
    }
}
BENCHMARK(BM_LyricsListOpen)->Unit(benchmark::kMillisecond);

void BM_LyricsListPageRepaint(benchmark::State& state)
{
    Application();
    TrackUnderTest track(Song());
    CMasterTrack master;
    master.Create();
    CLyricsEventListCtrl list;
    list.Create(0, QRect(0, 0, 487, 335), nullptr, 1119);
    list.Initialize(&master, &track.track, 1);
    // Focus starts at row 2000 so page steps in either direction have rows to move over.
    list.SetFocusCell(2000, CLyricsEventListCtrl::kColumnLyrics, 0);
    QImage target(list.size(), QImage::Format_RGB32);
    int direction = 3;  // SB_PAGEDOWN
    int pages = 0;
    for (auto _ : state) {
        list.OnVScroll(direction, 0);
        QPainter painter(&target);
        list.render(&painter);
        // After 100 page steps the direction flips, so the list sweeps down and back up instead of
        // stopping at an end.
        if (++pages == 100) {
            pages = 0;
            direction = direction == 3 ? 2 : 3;  // back up again
        }
    }
}
BENCHMARK(BM_LyricsListPageRepaint)->Unit(benchmark::kMillisecond);

void BM_Randomize5000Notes(benchmark::State& state)
{
    uint32_t seed = 1;
    std::unique_ptr<TrackUnderTest> track;
    for (auto _ : state) {
        // The track is rebuilt with timing paused so each Randomize works on the unaltered song;
        // resetting first keeps only one track alive at a time.
        state.PauseTiming();
        track.reset();
        track = std::make_unique<TrackUnderTest>(Song());
        // The seed is shared by reference across iterations, so every randomizer draws a different
        // but repeatable sequence.
        CNoteRandomizer randomizer([&seed] { return seed++; });
        state.ResumeTiming();
        // The spread begins at the first note and covers 5,000 × 480 clocks, the whole song.
        randomizer.SetSpread(kSongStart, kNotes * 480, kSongStart);
        benchmark::DoNotOptimize(randomizer.ApplyToEvent(&track->track, 2));
        benchmark::DoNotOptimize(randomizer.ApplyPitchFluctuation(&track->track, 5, 0, 2));
    }
}
BENCHMARK(BM_Randomize5000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
