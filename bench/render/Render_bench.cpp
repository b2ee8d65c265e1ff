// The demo song (examples/twinkle.mid) read, converted and encoded as cxrender does, then each
// track rendered offline to a WAVE file by the synthesis driver on one core:
// - DemoSongTrack/<track>: counter rtf = render time / the track's length (the target is under
//   0.05), and load (the machine's 1-minute load average while it ran).
// The synthetic singers are installed at real size in a machine root of the program's own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/singer/InstalledSinger.h"
#include "bench/support/LoadAverage.h"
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

}  // namespace
