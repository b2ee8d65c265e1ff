// The piano roll's composite paint of a 10,000-note track (notes of 40 clocks, each with a lyric
// and its phonetic symbols shown, on rows 48..79): at zoom 4 on a roll wide enough to show the
// whole track (every note visible) and at zoom 96 (about 200 notes visible on a 1,600-pixel
// roll). Lyric label sizes are cached after the first paint, as in the editor.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "bench/editor_score/RollBenchSong.h"

namespace {

using rollbench::kNoteClocks;
using rollbench::kNotes;
using rollbench::kTop;

struct Song : rollbench::Song {
    void Layout(uint16_t zoom, int width) { rollbench::Song::Layout(zoom, width, kTop); }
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
