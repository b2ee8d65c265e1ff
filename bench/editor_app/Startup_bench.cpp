// The editor's start-up up to its main frame shown, with the synthetic singers installed: the
// lock, the settings, the skins, the frame, the icon and singer database, the engine (its trial
// instance loading every installed singer), the floating windows and a new song; then the
// ordered shut-down, timed apart. The splash and its pause are left out (their length is fixed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <fstream>

#include "bench/editor_app/EditorBenchEnvironment.h"
#include "bench/singer/InstalledSinger.h"
#include "editor/app/EditorApp.h"
#include "editor/app/MainFrame.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"

namespace {

void StartApplication()
{
    if (QApplication::instance() != nullptr) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_editor_startup";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = new QApplication(argc, argv);
    (void)app;
}

bool Prepare(benchmark::State& state, EditorAppEnvironment& env, cx::WaveOutDevices& devices)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return false;
    }
    StartApplication();
    cxbench::SetUpEditorEnvironment(cxbench::Singer().root.path, {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"},
                                    devices, env);
    return true;
}

void BM_StartUpToMainFrame(benchmark::State& state)
{
    EditorAppEnvironment env;
    cx::WaveOutDevices devices;
    if (!Prepare(state, env, devices)) return;
    for (auto _ : state) {
        auto app = std::make_unique<CEditorApp>(env);
        if (!app->InitInstance({})) {
            state.SkipWithError("the start failed");
            return;
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(app->GetMainFrame()->isVisible());
        state.PauseTiming();
        app->ExitInstance();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToMainFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShutDown(benchmark::State& state)
{
    EditorAppEnvironment env;
    cx::WaveOutDevices devices;
    if (!Prepare(state, env, devices)) return;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<CEditorApp>(env);
        if (!app->InitInstance({})) {
            state.SkipWithError("the start failed");
            return;
        }
        state.ResumeTiming();
        app->ExitInstance();
        app.reset();
    }
}
BENCHMARK(BM_ShutDown)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
