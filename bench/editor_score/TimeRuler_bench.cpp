// The time ruler over a whole song: 1,003 measures (four pre-measures and the 999 of the song)
// with 1,000 tempo changes and 100 time-signature changes. A paint of the whole ruler at zoom 4
// (every measure, tempo and signature drawn) into an offscreen image, and milliseconds of
// 10,000 ascending clocks with the search hint.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "bench/editor_score/RollBenchSong.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// Builds one master track of signature and tempo events and a ruler laid out wide enough for all
// of it; length is the song's end clock.
struct RulerSong {
    std::unique_ptr<CMasterTrack> master = std::make_unique<CMasterTrack>();
    CTimeRuler ruler;
    uint32_t length = 0;

    RulerSong()
    {
        rollbench::EnsureApplication();
        master->Create();
        // A signature change every ten measures, cycling through four signatures.
        const tagTimeSignature kinds[] = {{4, 2}, {3, 2}, {7, 3}, {6, 3}};
        MasterEventList events;
        uint64_t clock = 0;
        uint32_t previous = 0;
        std::vector<uint32_t> measureStarts;
        // Signatures are chosen by (m / 10) mod 4, so measures 0..9 use the first kind, 10..19 the
        // second, and 40..49 return to the first.
        for (int m = 0; m < 1003; ++m) {
            const tagTimeSignature sig = kinds[(m / 10) % 4];
            if (m % 10 == 0) {
                // The numerator sits in the low byte and the denominator in the byte above. Each
                // event also carries the word before it, 0 for the first.
                const uint32_t word = sig.numerator | sig.denominator << 8;
                events.push_back({static_cast<uint32_t>(clock), {0, kMasterTimeSignature, 0, word, previous}});
                previous = word;
            }
            // Each measure's start is recorded before the clock moves on; the tempo events are
            // placed from these starts.
            measureStarts.push_back(static_cast<uint32_t>(clock));
            clock += CSequenceObject::MeasureLength(sig);
        }
        // The clock adds up in 64 bits and is narrowed once the sum is complete.
        length = static_cast<uint32_t>(clock);
        previous = 0;
        // One tempo change goes in each of the first 1,000 measures, offset by (i mod 3) × 120
        // clocks; change 4 falls 120 clocks into measure 4. Tempos run from 400,000 to 580,000.
        for (int i = 0; i < 1000; ++i) {
            const uint32_t tempo = 400000 + (i % 7) * 30000;
            events.push_back({measureStarts[i] + (i % 3) * 120, {0, kMasterTempo, i % 5 == 0 ? 1u : 0u, tempo, previous}});
            previous = tempo;
        }
        WriteMasterEvents(*master, std::move(events));
        ruler.Create(nullptr);
        const tagGridResolution res{4, 60};
        ruler.SetGridResolution(&res);
        ruler.SetSequence(master.get(), nullptr);
        ruler.SetPreMeasures(4);
        ruler.ShowGridTicks(true, false);
        // The width is the song end's pixel plus 20, so one paint covers every measure.
        ruler.SetLayout(QRect(0, 0, ruler.ClockToScreen(static_cast<int32_t>(length)) + 20, CTimeRuler::kHeight));
        ruler.m_cursorClock = 1920 * 20;
    }
};

void BM_PaintWholeRulerAtZoom4(benchmark::State& state)
{
    RulerSong song;
    QImage image(song.ruler.GetRect().width(), CTimeRuler::kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter is ended on every pass, so the image's bits are final before DoNotOptimize
        // reads them.
        QPainter painter(&image);
        song.ruler.Draw(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width_px"] = image.width();
}
BENCHMARK(BM_PaintWholeRulerAtZoom4)->Unit(benchmark::kMillisecond);

void BM_ClockToMillisecondsAscending(benchmark::State& state)
{
    RulerSong song;
    // 10,000 clocks spaced by length / 10,000 all lie below the song's end. The hint starts at 0
    // on each pass and carries from one call to the next within the pass.
    const uint32_t step = song.length / 10000;
    for (auto _ : state) {
        int hint = 0;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < 10000; ++i) {
            sum += song.ruler.ClockToMilliseconds(i * step, &hint);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration converts 10,000 clocks.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ClockToMillisecondsAscending)->Unit(benchmark::kMicrosecond);

}  // namespace
