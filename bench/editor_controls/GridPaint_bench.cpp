// Painting the grid with the lyrics list of a 10,000-note track (4 columns): a full paint of
// the visible rows, and the rows-area repaint after a page scroll. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "editor/controls/GridWnd.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/ResourceTable.h"

namespace {

constexpr int kRows = 10000;
constexpr int kHeaderId = 62000;

// Builds the QApplication once per process, on the first call, and returns that same instance
// afterwards. argc and argv are static because the data QApplication receives through them must
// stay valid for the application's whole lifetime. setenv is called with overwrite 0, so the
// offscreen platform is used only when QT_QPA_PLATFORM is not already set.
QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_editor_controls";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

std::unique_ptr<CGridWnd> LyricsGrid()
{
    // Creating the widget needs a QApplication, so this runs before anything else.
    Application();
    QImage header(30, 20, QImage::Format_RGB32);
    header.fill(QColor(60, 60, 90));
    // The header image is registered under kHeaderId, and the grid is given that id before Create
    // is called.
    SetBitmapResource(kHeaderId, header);
    auto grid = std::make_unique<CGridWnd>();
    grid->m_headerBitmapId = kHeaderId;
    grid->Create(0, QRect(0, 0, 480, 640), nullptr, 1);
    grid->InsertColumn(0, QStringLiteral("No."), 1, 60, 0);
    grid->InsertColumn(1, QStringLiteral("Position"), 0, 110, 1);
    grid->InsertColumn(2, QStringLiteral("Lyric"), 0, 90, 2);
    grid->InsertColumn(3, QStringLiteral("Phonemes"), 0, 200, 3);
    static const char* const kLyrics[] = {"a", "ka", "sa", "ta", "na", "love", "me", "tender", "sing", "song"};
    for (int r = 0; r < kRows; ++r) {
        grid->InsertItem(r, QString::number(r + 1));
        // Example for r = 5: r / 4 + 1 = 2 is padded to width 4, r % 4 + 1 = 2, and 0 is
        // zero-padded to three digits, which gives "   2:2:000".
        grid->SetItemText(r, 1, QStringLiteral("%1:%2:%3").arg(r / 4 + 1, 4).arg(r % 4 + 1).arg(0, 3, 10, QLatin1Char('0')));
        // The lyric cycles through the ten entries by r % 10, so row 12 gets "sa".
        grid->SetItemText(r, 2, QString::fromLatin1(kLyrics[r % 10]));
        grid->SetItemText(r, 3, QStringLiteral("k a s a t a n a l V v m i:"));
    }
    grid->SetImageColumn(2, 2);
    // Selecting row 3 puts a selected row among the painted rows.
    grid->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    return grid;
}

void BM_GridFullPaint(benchmark::State& state)
{
    auto grid = LyricsGrid();
    // The image is the widget's size and is reused across iterations, so the loop times rendering
    // and not allocation.
    QImage screen(grid->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        grid->render(&screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.counters["rows"] = grid->GetItemCount();
}
BENCHMARK(BM_GridFullPaint)->Unit(benchmark::kMillisecond);

void BM_GridPageScroll(benchmark::State& state)
{
    auto grid = LyricsGrid();
    QImage screen(grid->size(), QImage::Format_RGB32);
    // A first full render outside the loop leaves the image complete, so the loop measures only
    // rows-area repaints.
    grid->render(&screen);
    // The rows region is taken once before any scrolling, and each render is clipped to it.
    const QRegion rows(grid->GetItemsRect());
    for (auto _ : state) {
        // The view pages down until VertPos passes 200000 and then jumps back to the top once, so
        // the loop keeps stepping through the list instead of stopping at its end.
        grid->OnVScroll(grid->VertPos() > 200000 ? SB_TOP : SB_PAGEDOWN, 0);
        // The target offset is the items rect's top-left, so the clipped rows land where they sit
        // in the widget. DrawWindowBackground without DrawChildren paints only this widget.
        grid->render(&screen, grid->GetItemsRect().topLeft(), rows, QWidget::DrawWindowBackground);
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_GridPageScroll)->Unit(benchmark::kMillisecond);

}  // namespace
