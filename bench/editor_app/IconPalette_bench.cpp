// The icon palette over a database holding 1,000 user icons (dynamics marks made from the
// presets and registered in the user file): loading its rows, and repainting the whole window
// at a size that shows several rows of cells. Singers and expression items come from the tests'
// stand-in voice database manager (libtrux_fakeqpl.so beside the benchmark) under a temporary
// machine root. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "editor/app/IconPaletteDlg.h"
#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "bench/support/IconDatabaseFixture.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"

namespace {

constexpr int kUserIcons = 1000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_icon_palette";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

struct Environment : cxbench::IconDatabaseFixture {
    int registered = 0;

    Environment()
    {
        // Spread over the rows of dynamics marks, note attacks and vibratos, each made from
        // its row's first preset.
        const int kinds[][2] = {{kIconDynamics, kDynamicsMark}, {kIconDynamics, kCrescendo},
                                {kIconDynamics, kDecrescendo}, {kIconNoteAttack, 1}, {kIconVibrato, 4}};
        for (int i = 0; i < kUserIcons; ++i) {
            const int* kind = kinds[i % 5];
            CIconObject* icon = database->CreateIconObject(kind[0], kind[1], 1);
            if (!icon) {
                continue;
            }
            icon->SetIDString("mine " + std::to_string(i));
            icon->SetOriginalVariation(1);
            if (database->RegisterIconObject(icon) != 0) {
                ++registered;
            } else {
                delete icon;
            }
        }
    }
    ~Environment()
    {
        database.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Environment& Env()
{
    static Environment e;  // its machine root goes at exit
    return e;
}

void BM_IconPaletteLoadRows(benchmark::State& state)
{
    Application();
    Environment& env = Env();
    CIconPaletteDlg palette(nullptr, env.database.get());
    int cells = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(palette.LoadIconGroups());
    }
    for (int r = 0; r < palette.RowCount(); ++r) {
        cells += palette.Row(r).ids->GetSize();
    }
    state.counters["rows"] = palette.RowCount();
    state.counters["cells"] = cells;
    state.counters["user"] = env.registered;
}
BENCHMARK(BM_IconPaletteLoadRows)->Unit(benchmark::kMillisecond);

void BM_IconPaletteRepaint(benchmark::State& state)
{
    Application();
    Environment& env = Env();
    CIconPaletteDlg palette(nullptr, env.database.get());
    palette.LoadIconGroups();
    palette.SetPaletteRect(QRect(0, 0, 800, 600));
    QImage target(palette.size(), QImage::Format_RGB32);
    int scrolls = 0;
    for (auto _ : state) {
        // Along the long rows and back, a page step at a time.
        palette.OnHScroll(scrolls < 10 ? 3 : 2, 0);  // SB_PAGEDOWN / SB_PAGEUP
        scrolls = (scrolls + 1) % 20;
        QPainter painter(&target);
        palette.render(&painter);
    }
    state.counters["width"] = palette.width();
    state.counters["height"] = palette.height();
}
BENCHMARK(BM_IconPaletteRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
