// The break-point tool over a lane of 100,000 points spread over the whole song: a paint of the
// visible part at the widest zoom (4 screen units per quarter note) into an offscreen image,
// and a move of 10,000 selected points (one undo step each, moved back and forth).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "editor/model/EditTrack.h"
#include "editor/score/CtrlBPTool.h"
#include "editor/score/CtrlPaneOwner.h"
#include "editor/score/TimeRuler.h"
#include "editor/score/TimeRulerOwner.h"

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_editor_ctrl";
    static char* argv[] = {name, nullptr};
    // setenv with overwrite 0 keeps any platform the environment already names.
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// Implements both owner interfaces as no-ops. Window and UndoTarget return null, invalidation and
// readouts are dropped, and the popup menu reports 0, so the ruler and the tool run with no window
// behind them.
class Owner : public ITimeRulerOwner, public ICtrlPaneOwner {
public:
    QWidget* Window() override { return nullptr; }
    IScoreUndoTarget* UndoTarget() override { return nullptr; }
    void InvalidateRect(const QRect&) override {}
    void ShowPosition(int, int32_t) override {}
    void ShowReadout(int, int32_t) override {}
    void ScrollStep(int) override {}
    void SetRedraw(bool) override {}
    void PostCommand(int) override {}
    int TrackPopupMenu(QMenu&, QPoint) override { return 0; }
};

// Members are built in declaration order and destroyed in reverse. So owner, master and ruler
// exist before the context and the tool that point at them, and the tool is destroyed first.
struct Lane {
    static constexpr int kPoints = 100000;
    Owner owner;
    std::unique_ptr<CMasterTrack> master = std::make_unique<CMasterTrack>();
    CTimeRuler ruler;
    std::unique_ptr<CSequenceObject> sequence = std::make_unique<CSequenceObject>();
    CEditTrack track;
    CCtrlToolContext context;
    CCtrlBPTool tool;

    Lane()
    {
        Application();
        master->Create();
        master->SetInitialTimeSig({4, 2});
        master->SetInitialTempo(500000);
        // The cast selects the ITimeRulerOwner base, because Owner derives from two interfaces.
        ruler.Create(static_cast<ITimeRulerOwner*>(&owner));
        const tagGridResolution widest{4, 60};
        ruler.SetGridResolution(&widest);
        // The master track gets its time signature and tempo first, and only then is handed to the
        // ruler.
        ruler.SetSequence(master.get(), nullptr);
        ruler.SetPreMeasures(4);
        ruler.SetLayout(QRect(0, 0, 2000, CTimeRuler::kHeight));
        sequence->Create();
        auto undo = std::make_unique<CUndoManager>();
        undo->Init(nullptr, 1);
        // The track takes ownership of the undo manager, which is moved in.
        track.Attach(sequence.get(), std::move(undo));
        // The same arguments, 19 and 0, are used in BM_ApplyMove10000 to fetch this list again.
        CBreakPointList* list = track.GetBreakPointList(19, 0);
        // Integer division spreads the points evenly from clock 0, so the last point sits at
        // (kPoints - 1) * step, below the song end. If the song end were under 100,000 clocks,
        // step would be 0 and every point would sit at clock 0.
        const uint32_t step = ruler.GetSongEndClock() / kPoints;
        for (int i = 0; i < kPoints; ++i) {
            // The value (i * 37) % 128 stays within 0..127. For example, i = 4 gives 148 % 128 =
            // 20. Flags start at 0.
            list->push_back({static_cast<uint32_t>(i) * step, static_cast<int16_t>((i * 37) % 128), 0});
        }
        context.owner = &owner;
        context.ruler = &ruler;
        context.track = &track;
        context.laneType = 5;
        context.paneRect = QRect(0, 0, 2000, 140);
        context.graphRect = QRect(0, 8, 2000, 128);
        // The tool is attached only after every context field is filled.
        tool.Attach(&context);
    }
};

// One Lane per process, built on first use. Both benchmarks share it, including the ruler's scroll
// position and the point flags.
Lane& TheLane()
{
    static Lane lane;
    return lane;
}

void BM_DrawVisiblePart(benchmark::State& state)
{
    Lane& lane = TheLane();
    // Scrolls so that the screen position of half the song end clock becomes the scroll position,
    // which shows points from the middle of the lane.
    lane.ruler.m_scrollPos = lane.ruler.ClockToScreen(static_cast<int32_t>(lane.ruler.GetSongEndClock() / 2));
    QImage image(2000, 140, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        lane.tool.Draw(painter);
        // The painter is ended before the bits are read, so the drawing is complete when it is
        // handed to DoNotOptimize.
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_DrawVisiblePart)->Unit(benchmark::kMillisecond);

void BM_ApplyMove10000(benchmark::State& state)
{
    Lane& lane = TheLane();
    CBreakPointList& list = *lane.track.GetBreakPointList(19, 0);
    int i = 0;
    for (tagBreakPoint& p : list) {
        // Marks exactly indices 40000..49999, that is 10,000 points, which matches record.count.
        if (i >= 40000 && i < 50000) p.flags = 1;
        ++i;
    }
    CCtrlBPTool::DragRecord record;
    record.count = 10000;
    record.mode = CCtrlBPTool::kMove;
    int32_t delta = 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lane.tool.ApplyMove(record, delta, 0));
        // The delta alternates between +7 and -7, so each pair of iterations moves the marked
        // points back where they started.
        delta = -delta;
    }
}
BENCHMARK(BM_ApplyMove10000)->Unit(benchmark::kMillisecond);

}  // namespace
