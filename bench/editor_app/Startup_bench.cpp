// The editor's start-up up to its main frame shown, with the synthetic singers installed: the
// lock, the settings, the skins, the frame, the icon and singer database, the engine (its trial
// instance loading every installed singer), the floating windows and a new song; then the
// ordered shut-down, timed apart. The splash and its pause are left out (their length is fixed).
// Then what a new user does next: the demo song opened, and Space pressed on its first note
// until the first sung sample leaves the sound device (a capture device played in real time).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/editor_app/EditorBenchEnvironment.h"
#include "bench/singer/InstalledSinger.h"
#include "editor/app/EditorApp.h"
#include "editor/app/MainFrame.h"
#include "editor/model/EditTrack.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/ScoreWnd.h"
#include "platform/CaptureWaveOut.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/model/ByteOrder.h"

namespace {

// The application is made once per process, and a later call returns early. The pointer is never
// deleted, so the application is still alive while static destructors run.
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

// When the singer is missing the benchmark is skipped. Otherwise the three XDG folders are set
// under the singer's root and the settings file is rewritten with the null device, so every
// benchmark starts from the same fresh settings.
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

// Only construction, InitInstance and the event pass that follows are timed; shut-down runs with
// timing paused.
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
        // Pending events run here so the frame's show and paint have been handled before its
        // visibility is read.
        QApplication::processEvents();
        benchmark::DoNotOptimize(app->GetMainFrame()->isVisible());
        state.PauseTiming();
        app->ExitInstance();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToMainFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// This is the reverse of the start-up benchmark: start-up runs paused, and only ExitInstance and
// the destructor are timed.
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

constexpr const char* kDemoSong = CX_EXAMPLES_DIR "/twinkle-sequence.mid";

void BM_OpenDemoSong(benchmark::State& state)
{
    EditorAppEnvironment env;
    cx::WaveOutDevices devices;
    if (!Prepare(state, env, devices)) return;
    // One editor serves every iteration, and the same file is opened into it each time; it is
    // destroyed only when the function returns.
    auto app = std::make_unique<CEditorApp>(env);
    if (!app->InitInstance({})) {
        state.SkipWithError("the start failed");
        return;
    }
    for (auto _ : state) {
        if (!app->GetMainFrame()->OpenSequenceFile(kDemoSong)) {
            state.SkipWithError("the demo song did not open");
            break;
        }
        QApplication::processEvents();
    }
    app->ExitInstance();
}
BENCHMARK(BM_OpenDemoSong)->Unit(benchmark::kMillisecond)->Iterations(5);

// sendEvent delivers both events synchronously, so the key handler has already run when this
// returns.
void PressSpace(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// The first sample of the played bytes (16-bit) at or after from that is louder than the
// quietest a listener hears here; -1 for none.
long FirstSound(const std::vector<uint8_t>& played, size_t from)
{
    // The start is rounded down to an even offset so reads stay on sample boundaries; from 7
    // reading starts at 6. Any sample whose magnitude is over 300 counts as heard.
    for (size_t i = from & ~size_t(1); i + 2 <= played.size(); i += 2) {
        if (std::abs(static_cast<int16_t>(ReadLe16(&played[i]))) > 300) return static_cast<long>(i);
    }
    return -1;
}

void BM_SpaceToFirstSound(benchmark::State& state)
{
    EditorAppEnvironment env;
    cx::WaveOutDevices devices;
    if (!Prepare(state, env, devices)) return;
    auto capture = std::make_shared<cx::CaptureWaveOut>("Capture");
    // Prepare selected the null device; the capture device is added and the settings file is
    // overwritten before the editor starts, so the editor reads Capture.
    devices.Add(capture);
    std::ofstream(env.settingsPath) << "[Audio]\nAudioOut=Capture\n";
    auto app = std::make_unique<CEditorApp>(env);
    if (!app->InitInstance({kDemoSong})) {
        state.SkipWithError("the editor did not start on the demo song");
        return;
    }
    CScoreWnd* score = app->GetMainFrame()->GetScoreWnd();
    CEditTrack* track = score->GetPianoRoll().GetTrackAt(0);
    // If track 0, its first position or its first note is missing, the chain yields null and the
    // benchmark is skipped.
    POSITION pos = track ? track->GetFirstNotePosition() : nullptr;
    CEditNoteItem* first = pos ? track->GetNextNote(pos) : nullptr;
    if (!first) {
        state.SkipWithError("the demo song has no note");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        // Both the cursor and the seek clock are moved to the first note, so each Space starts
        // playback from there.
        score->GetRuler().m_cursorClock = first->GetClock();
        score->GetRuler().m_seekClock = first->GetClock();
        const auto start = std::chrono::steady_clock::now();
        auto played = start;
        PressSpace(score);
        long heard = -1;
        while (heard < 0) {
            QApplication::processEvents();
            const auto now = std::chrono::steady_clock::now();
            if (now - start > std::chrono::seconds(30)) break;
            // The device plays in real time.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - played).count();
            if (ms > 0 && capture->IsOpen()) {
                // The size before advancing makes the search look only at the bytes that were just
                // played.
                const size_t before = capture->Played().size();
                capture->Advance(static_cast<uint32_t>(ms));
                played += std::chrono::milliseconds(ms);
                heard = FirstSound(capture->Played(), before);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The time is taken before Stop, so stopping is not part of the measurement.
        const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        score->OnCommand(CScoreWnd::kCmdStop);
        // Events keep running and the device is advanced 10 ms at a time until playback reports
        // stopped, so the next iteration starts idle.
        while (score->IsPlaying()) {
            QApplication::processEvents();
            if (capture->IsOpen()) capture->Advance(10);
        }
        if (heard < 0) {
            state.SkipWithError("no sound within 30 s");
            break;
        }
        // Manual time reports only the span from the key press to the first audible sample.
        state.SetIterationTime(elapsed / 1000.0);
        worst = std::max(worst, elapsed);
    }
    state.counters["worst_ms"] = worst;
    app->ExitInstance();
}
BENCHMARK(BM_SpaceToFirstSound)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
