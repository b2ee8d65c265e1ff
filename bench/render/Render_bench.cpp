// The demo song (examples/twinkle.mid) read, converted and encoded as cxrender does, then each
// track rendered offline to a WAVE file by the synthesis driver on one core:
// - DemoSongTrack/<track>: counter rtf = render time / the track's length (the target is under
//   0.05), and load (the machine's 1-minute load average while it ran).
// Whole songs rendered as cxrender renders them, tracks side by side and the mixdown streamed:
// - SongRender/<tracks>/<minutes>/<at once>: a song of phrases with rests (every track the same
//   length) sung with that many tracks at once (0: one per core), every track and the mixdown
//   written; the time is the render's wall time, counters peak_mb
//   (the process's peak resident size during the render), at_once (tracks sung at once), cores
//   (of the machine) and load. The sanitizer build sings a few seconds only.
// The synthetic singers are installed at real size in a machine root of the program's own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/singer/InstalledSinger.h"
#include "bench/support/LoadAverage.h"
#include "tests/support/PhraseSong.h"
#include "platform/DynamicLibrary.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/RtSynthesis.h"
#include "seqlib/audio/WaveFile.h"
#include "seqlib/midi/ArdelMidiBuffer.h"
#include "tools/cxrender/SongRenderer.h"

namespace {

// The song loaded once for the program.
cx::render::SongRenderer* Song(std::string& error)
{
    static std::string failed;
    static cx::render::SongRenderer* const song = [] {
        auto* s = new cx::render::SongRenderer;
        if (!s->Load(CX_DEMO_SONG)) failed = s->Error();
        return s;
    }();
    error = failed;
    return song;
}

void DemoSongTrack(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    std::string error;
    cx::render::SongRenderer* song = Song(error);
    CArdelMidiBuffer* stream = song->Stream(static_cast<size_t>(state.range(0)));
    if (!error.empty() || !stream) {
        state.SkipWithError(error.empty() ? "no such track" : error.c_str());
        return;
    }
    // The engine stays loaded for the process (see SongRenderer::OpenEngine): a load of our own.
    static cx::DynamicLibrary* const kept = new cx::DynamicLibrary("ZGN.dll");
    cx::WaveOutDevices none;
    CRtSynthesis rts(none);
    if (!kept->IsLoaded() || !rts.OpenSynthesizer(nullptr)) {
        state.SkipWithError("engine not loaded");
        return;
    }
    const auto path = std::filesystem::temp_directory_path() /
                      ("cantorix-bench-render-" + std::to_string(::getpid()) + ".wav");
    double seconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(path);
        CWaveFile wave(8192);
        wave.Open(path.string());
        const auto start = std::chrono::steady_clock::now();
        if (!rts.DoSynthesis(stream, &wave, 44100)) {
            state.SkipWithError("render failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::filesystem::remove(path);
    state.counters["rtf"] = seconds / double(state.iterations()) / (stream->GetEndTimePosition() / 1000.0);
    state.counters["load"] = cxbench::LoadAverage();
}
BENCHMARK(DemoSongTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident size since the last reset, in MB; resets it (0 where the system cannot).
double PeakResidentMB(bool reset)
{
    double kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) kb = std::stod(line.substr(6));
    }
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    return kb / 1000.0;
}

void SongRender(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    const int tracks = static_cast<int>(state.range(0));
#if defined(__SANITIZE_ADDRESS__)
    const size_t phraseCount = 1;
#else
    // A phrase and its rest last 10.8 s.
    const auto phraseCount = static_cast<size_t>(state.range(1) * 60 * 10 / 108);
#endif
    const auto folder = std::filesystem::temp_directory_path() /
                        ("cantorix-bench-song-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto song = folder / "song.mid";
    {
        const auto phrases = cxtest::PhraseSong::WithRests(std::vector<double>(phraseCount - 1, 1.0));
        std::vector<cxtest::PhraseSong> voices;
        for (int k = 0; k < tracks; ++k)
            voices.push_back(phrases.Transposed(2 * k));
        const std::vector<uint8_t> bytes = cxtest::PhraseSong::Smf(voices);
        std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    cx::render::SongRenderer renderer;
    renderer.SetTracksAtOnce(static_cast<size_t>(state.range(2)));
    if (!renderer.Load(song)) {
        state.SkipWithError(renderer.Error().c_str());
        return;
    }
    // The process's first engine instance loads every database: not part of a render's cost.
    static bool warm = false;
    if (!warm && !renderer.Render(folder / "out", 44100)) {
        state.SkipWithError(renderer.Error().c_str());
        return;
    }
    warm = true;
    double peak = 0;
    for (auto _ : state) {
        PeakResidentMB(true);
        const auto start = std::chrono::steady_clock::now();
        if (!renderer.Render(folder / "out", 44100)) {
            state.SkipWithError(renderer.Error().c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, PeakResidentMB(false));
    }
    std::filesystem::remove_all(folder);
    state.counters["peak_mb"] = peak;
    state.counters["at_once"] = static_cast<double>(renderer.TracksAtOnce());
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["song_s"] = renderer.LengthMs() / 1000.0;
    state.counters["load"] = cxbench::LoadAverage();
}
BENCHMARK(SongRender)
    ->Args({1, 1, 0})
    ->Args({4, 1, 1})
    ->Args({4, 1, 0})
#if !defined(__SANITIZE_ADDRESS__)
    ->Args({4, 10, 0})
#endif
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
