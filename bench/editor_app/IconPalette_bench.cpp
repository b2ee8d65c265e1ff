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
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"

namespace {

constexpr int kUserIcons = 1000;

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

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

struct Environment {
    std::filesystem::path root;
    std::unique_ptr<CArdelDBManager> database;
    int registered = 0;

    Environment()
    {
        cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t flags) { return cx::DefaultButton(flags); });
        std::string pattern = (std::filesystem::temp_directory_path() / "cxbench-XXXXXX").string();
        root = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::temp_directory_path() / "cxbench";
        ::setenv("CANTORIX_ROOT", root.c_str(), 1);
        WriteText(root / "exp/attack.aic", "[Common]\nArticulation=NoteAttack\nCaption=soft\n[Parameter]\nDuration=20\n");
        WriteText(root / "exp/vibrato.aic", "[Common]\nCaption=wide\n[Parameter]\nLength=480\nStartDepth=90\n");
        WriteText(root / "fakeqpl/state.txt", "V\t0\t0\tSakura\nV\t1\t0\tAlto\n"
                                              "E\t2\t0\t0\t1\t0\tsoft\t" + (root / "exp/attack.aic").string() +
                                                  "\tsoft attack\tSakura\tCantorix\n"
                                                  "E\t5\t0\t0\t1\t0\twide\t" + (root / "exp/vibrato.aic").string() +
                                                  "\twide vibrato\tSakura\tCantorix\n");
        WriteText(root / "icons/AiconDB.def", "[Dynamics]\nDynaff = mf, f\nCrescendo = cresc\nDecrescendo = decresc\n");
        for (const char* name : {"mf", "f", "cresc", "decresc"}) {
            WriteText(root / "icons/AiconDB/Dynamics" / (std::string(name) + ".aic"),
                      std::string("[Common]\nCaption=") + name + "\n[Parameter]\nLength=960\nStartDyn=64\nEndDyn=30\n");
        }
        cx::RegKey reg;
        reg.Create(cx::HKEY_LOCAL_MACHINE, CArdelDBManager::kManagerKey);
        const std::string library = (cx::ProgramFolder() / "libtrux_fakeqpl.so").string();
        reg.SetValue("PATH", cx::REG_SZ, library.c_str(), static_cast<uint32_t>(library.size() + 1));
        DBManagerEnvironment environment;
        environment.iconFolder = (root / "icons").string();
        environment.userFolder = (root / "user").string();
        database = std::make_unique<CArdelDBManager>(environment);
        database->OpenDatabase();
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
