// The editor's playback on the synthetic singer installed at real size:
// - RenderBehindDialog: a 10-second track rendered behind the synthesis progress dialog;
//   counter gap_ms = the longest time between two progress callbacks (when the dialog repaints
//   and sees Cancel; the target is under 100), rtf = render time / song time.
// - RenderDemoSong: the demo song opened in the editor, every track "Play After Synthesis",
//   encoded by the score window and rendered behind the synthesis progress dialog; counters
//   gap_ms (the target is under 100), rtf = render time / song time, tracks.
// - FirstBlock16: 16 rendered tracks played on the null device; counter first_notice_ms = the
//   time from Play to the first position notice (sent when the first 100 ms block has played).
// - FirstBlock16Capture: the same on the capture device; first_block_ms = the time from Play to
//   the first mixed block handed to the device (the target is under 100).
// - FaderToOutput: on the capture device, a fader move to the bottom while playing; counters
//   in_flight = blocks already mixed and queued at the move, late_mixes = blocks mixed after the
//   move that still carried the old level (the target is 0: the next mix has the new gain).
#include "bench/editor_app/EditorBenchEnvironment.h"
#include "bench/singer/InstalledSinger.h"
#include "editor/app/AudioTempFolder.h"
#include "editor/app/EditorApp.h"
#include "editor/app/MainFrame.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/SynthesisProgressDlg.h"
#include "editor/score/ScoreWnd.h"
#include "platform/CaptureWaveOut.h"
#include "platform/MessageQueue.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/model/ByteOrder.h"
#include "seqlib/model/Sequence.h"
#include "tools/nrpnwriter/NrpnWriter.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

// Under the sanitizers the GUI toolkit's and font stack's lifetime allocations are not leaks of
// ours (the tests' suppression file says the same).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core\nleak:libQt6Gui\nleak:libQt6Widgets\nleak:libfontconfig\nleak:libdbus\n";
}

namespace {

constexpr uint32_t kSongMs = 10000;

// A melody of 450 ms notes with 50 ms rests, vowels in turn, sent 500 ms ahead.
CArdelMidiBuffer* Song()
{
    auto* s = new CArdelMidiBuffer;
    s->Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0);
    static const int kMelody[] = {60, 62, 64, 65, 67, 65, 64, 62};
    static const char kVowels[] = {'a', 'i', 'u', 'e', 'o'};
    uint32_t last = 0;
    int k = 0;
    for (uint32_t moment = 600; moment + 500 < kSongMs; moment += 500, ++k) {
        cx::nrpn::NoteGroup group;
        group.note = kMelody[k % 8];
        group.duration = 450;
        group.phonemes = {{std::string(1, kVowels[k % 5]), 64}};
        std::vector<uint8_t> bytes;
        for (const ZGNStepEvent& e : cx::nrpn::NrpnWriter(0).Note(group).Take()) {
            for (int shift : {0, 8, 16}) bytes.push_back(static_cast<uint8_t>(e.message >> shift));
        }
        s->AddEvent(moment - 500 - last, bytes.data(), static_cast<uint32_t>(bytes.size()), moment - 500);
        last = moment - 500;
    }
    s->SetEnd(kSongMs, kSongMs);
    return s;
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The dialog needs the application object (offscreen unless a display is named).
void StartApplication()
{
    if (QApplication::instance() != nullptr) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_playback";
    static char* argv[] = {name, nullptr};
    // Kept for the process: destroying it among the static destructors would outlive Qt's own.
    static QApplication* const app = new QApplication(argc, argv);
    (void)app;
}

bool Prepare(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return false;
    }
    StartApplication();
    // The renders go to the benchmark's own root, never the user's cache.
    ::setenv("XDG_CACHE_HOME", (cxbench::Singer().root.path / "cache").c_str(), 1);
    if (CreateAudioTempFolder().empty()) {
        state.SkipWithError("no audio temporary folder");
        return false;
    }
    return true;
}

// A rendered track of constant samples in the audio temporary folder.
CTrackWave* ConstantTrack(int16_t value, uint32_t frames)
{
    auto* wave = new CTrackWave;
    wave->OpenTempFile(nullptr);
    CWaveFile& file = wave->GetWaveFile();
    const WAVEFORMATEX mono{1, 1, 44100, 88200, 2, 16, 0};
    file.SetWaveFormat(mono);
    for (uint32_t i = 0; i < frames; ++i) file.AppendSample(static_cast<uint16_t>(value));
    file.Flush();
    wave->SetPlayMode(kPlayAfterSynthesis);
    wave->SetSynthesized();
    return wave;
}

// Renders the manager's tracks behind the dialog, adding its time to seconds and keeping its
// longest gap between progress calls; false (the benchmark skipped) when the render failed.
bool RunRenderDialog(benchmark::State& state, CSynthesisProgressDlg& dialog, CPlaybackManager& manager,
                     double& seconds, double& gap)
{
    dialog.SetupForPlay(&manager, 44100);
    const auto start = std::chrono::steady_clock::now();
    dialog.exec();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (dialog.GetResult() != CSynthesisProgressDlg::kRendered) {
        state.SkipWithError("render failed");
        return false;
    }
    gap = std::max(gap, dialog.GetLongestGapMs());
    return true;
}

void RenderBehindDialog(benchmark::State& state)
{
    if (!Prepare(state)) return;
    cx::WaveOutDevices devices;
    CPlaybackManager manager(devices);
    manager.ResetDefaults();
    if (!manager.OpenEngine(nullptr)) {
        state.SkipWithError("engine not opened");
        return;
    }
    double gap = 0, seconds = 0;
    for (auto _ : state) {
        manager.RemoveAllTrackWaves();
        CTrackWave* wave = manager.CreateTrackWave();
        manager.AddTrackWave(wave);
        wave->SetMidiBuffer(Song());
        wave->SetPlayMode(kPlayAfterSynthesis);
        CSynthesisProgressDlg dialog;
        if (!RunRenderDialog(state, dialog, manager, seconds, gap)) break;
    }
    manager.RemoveAllTrackWaves();
    manager.CloseEngine();
    state.counters["gap_ms"] = gap;
    state.counters["rtf"] = seconds / state.iterations() / (kSongMs / 1000.0);
    state.counters["load"] = LoadAverage();
}
BENCHMARK(RenderBehindDialog)->Unit(benchmark::kMillisecond)->Iterations(1);

void RenderDemoSong(benchmark::State& state)
{
    if (!Prepare(state)) return;
    cx::WaveOutDevices devices;
    EditorAppEnvironment env;
    cxbench::SetUpEditorEnvironment(cxbench::Singer().root.path, {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}, devices, env);
    auto app = std::make_unique<CEditorApp>(env);
    if (!app->InitInstance({CX_EXAMPLES_DIR "/twinkle-sequence.mid"})) {
        state.SkipWithError("the editor did not start on the demo song");
        return;
    }
    CScoreWnd* score = app->GetMainFrame()->GetScoreWnd();
    CPlaybackManager& manager = app->GetPlaybackManager();
    const int tracks = score->GetSequence() ? score->GetSequence()->GetObjectCount() : 0;
    for (int i = 0; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    const double songSeconds = score->ClockToMs(score->SequenceEnd()) / 1000.0;
    double gap = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.InvalidateTrackWaves(-1);
        const bool encoded = score->PrepareAudio(false);
        state.ResumeTiming();
        if (!encoded) {
            state.SkipWithError("the tracks were not encoded");
            break;
        }
        CSynthesisProgressDlg dialog(score);
        if (!RunRenderDialog(state, dialog, manager, seconds, gap)) break;
    }
    app->ExitInstance();
    app.reset();
    state.counters["gap_ms"] = gap;
    state.counters["rtf"] = songSeconds > 0 ? seconds / state.iterations() / songSeconds : 0;
    state.counters["tracks"] = tracks;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(RenderDemoSong)->Unit(benchmark::kMillisecond)->Iterations(1);

void FirstBlock16(benchmark::State& state)
{
    if (!Prepare(state)) return;
    cx::WaveOutDevices devices;
    devices.Add(std::make_shared<cx::NullWaveOut>("Null"));
    CPlaybackManager manager(devices);
    manager.ResetDefaults();
    manager.SetAudioDeviceName("Null");
    cx::ThreadMessageQueue notices;
    if (!manager.OpenEngine(&notices)) {
        state.SkipWithError("engine not opened");
        return;
    }
    for (int k = 0; k < 16; ++k) manager.AddTrackWave(ConstantTrack(static_cast<int16_t>(100 + k), 44100 * 5));
    manager.SetOutputMode(0);
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!manager.Play(0, 0)) {
            state.SkipWithError("play refused");
            return;
        }
        cx::ThreadMessage m;
        bool seen = false;
        while (!seen && notices.Get(m, 2000)) seen = m.wParam == CPlaybackManager::kPositionCode;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        manager.Stop(0);
        while (notices.Peek(m, true)) {
        }
        if (!seen) {
            state.SkipWithError("no position notice");
            return;
        }
        worst = std::max(worst, ms);
    }
    manager.CloseEngine();
    state.counters["first_notice_ms"] = worst;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(FirstBlock16)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same 16 tracks on the capture device: the time from Play to the first mixed block handed
// to the device.
void FirstBlock16Capture(benchmark::State& state)
{
    if (!Prepare(state)) return;
    auto capture = std::make_shared<cx::CaptureWaveOut>("Capture");
    cx::WaveOutDevices devices;
    devices.Add(capture);
    CPlaybackManager manager(devices);
    manager.ResetDefaults();
    manager.SetAudioDeviceName("Capture");
    for (int k = 0; k < 16; ++k) manager.AddTrackWave(ConstantTrack(static_cast<int16_t>(100 + k), 44100 * 5));
    manager.SetOutputMode(0);
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!manager.Play(0, 0) || !capture->WaitForPending(1, 2000)) {
            state.SkipWithError("no block");
            return;
        }
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        manager.Stop(0);
    }
    state.counters["first_block_ms"] = worst;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(FirstBlock16Capture)->Unit(benchmark::kMillisecond)->Iterations(5);

void FaderToOutput(benchmark::State& state)
{
    if (!Prepare(state)) return;
    auto capture = std::make_shared<cx::CaptureWaveOut>("Capture");
    cx::WaveOutDevices devices;
    devices.Add(capture);
    CPlaybackManager manager(devices);
    manager.ResetDefaults();
    manager.SetAudioDeviceName("Capture");
    manager.AddTrackWave(ConstantTrack(10000, 44100 * 5));
    manager.SetOutputMode(0);
    double late = 0, queued = 0;
    for (auto _ : state) {
        manager.SetTrackVolume(0, 0);
        if (!manager.Play(0, 0)) {
            state.SkipWithError("play refused");
            return;
        }
        for (int i = 0; i < 4; ++i) {
            capture->WaitForPending(2);
            capture->PlayNextBlock();
        }
        const size_t before = capture->Blocks().size();
        // Blocks already mixed and queued keep the old level; the next mix has the new one.
        const size_t inFlight = capture->PendingBlocks();
        manager.SetTrackVolume(0, -898);
        int loud = 0;
        for (int i = 0; i < 4; ++i) {
            capture->WaitForPending(1);
            capture->PlayNextBlock();
        }
        const auto blocks = capture->Blocks();
        for (size_t b = before; b < blocks.size(); ++b) {
            if (blocks[b].size() >= 2 && static_cast<int16_t>(ReadLe16(blocks[b].data())) > 5000) ++loud;
        }
        manager.Stop(0);
        late = std::max(late, double(loud) - double(inFlight));
        queued = std::max(queued, double(inFlight));
    }
    state.counters["late_mixes"] = late;
    state.counters["in_flight"] = queued;
    state.counters["load"] = LoadAverage();
}
BENCHMARK(FaderToOutput)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
