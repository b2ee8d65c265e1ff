// The synthesis driver singing a 30-second track of the synthetic singer through libZGN.so:
// - OfflineRender: one track rendered to a WAVE file; counter rtf = render time / song time
//   (one core; the target is under 0.05).
// - LiveNull/<tracks>: that many tracks played with synthesis on the null device for
//   CANTORIX_BENCH_LIVE_SECONDS (default 2; 30 for the figure); counters starved (fetches that
//   found too few blocks while playing) and load (the machine's 1-minute load average).
#include "bench/singer/InstalledSinger.h"
#include "bench/support/LoadAverage.h"
#include "platform/DynamicLibrary.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/RtSynthesis.h"
#include "tools/nrpnwriter/NrpnWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kSongMs = 30000;

// The bytes of a note group (sent 500 ms ahead of its moment) with one vowel.
std::vector<uint8_t> NoteGroup(int note, int duration, char vowel)
{
    cx::nrpn::NoteGroup group;
    group.note = note;
    group.duration = duration;
    group.phonemes = {{std::string(1, vowel), 64}};
    std::vector<uint8_t> bytes;
    for (const ZGNStepEvent& e : cx::nrpn::NrpnWriter(0).Note(group).Take()) {
        for (int shift : {0, 8, 16}) {
            bytes.push_back(static_cast<uint8_t>(e.message >> shift));
        }
    }
    return bytes;
}

// A melody of 450 ms notes with 50 ms rests over 30 s, vowels in turn.
void Song(CArdelMidiBuffer& s, int transpose)
{
    s.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0);
    static const int kMelody[] = {60, 62, 64, 65, 67, 65, 64, 62};
    static const char kVowels[] = {'a', 'i', 'u', 'e', 'o'};
    uint32_t last = 0;
    int k = 0;
    for (uint32_t moment = 600; moment + 500 < kSongMs; moment += 500, ++k) {
        const std::vector<uint8_t> g = NoteGroup(kMelody[k % 8] + transpose, 450, kVowels[k % 5]);
        s.AddEvent(moment - 500 - last, g.data(), static_cast<uint32_t>(g.size()), moment - 500);
        last = moment - 500;
    }
    s.SetEnd(kSongMs, kSongMs);
}

// The engine's process-wide state lives as long as the process, as in the editor: the
// drivers' loads and unloads only count references.
bool KeepEngineLoaded()
{
    static cx::DynamicLibrary* const kept = new cx::DynamicLibrary("ZGN.dll");
    return kept->IsLoaded();
}

void OfflineRender(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    CRtSynthesis rts;
    if (!KeepEngineLoaded() || !rts.OpenSynthesizer(nullptr)) {
        state.SkipWithError("engine not loaded");
        return;
    }
    CArdelMidiBuffer song;
    Song(song, 0);
    const auto path = std::filesystem::temp_directory_path() / ("cantorix-bench-rts-" + std::to_string(::getpid()) + ".wav");
    double seconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(path);
        CWaveFile wave;
        wave.Open(path.string());
        const auto start = std::chrono::steady_clock::now();
        if (!rts.DoSynthesis(&song, &wave, 44100)) {
            state.SkipWithError("render failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::filesystem::remove(path);
    state.counters["rtf"] = seconds / state.iterations() / (kSongMs / 1000.0);
    state.counters["load"] = cxbench::LoadAverage();
}
BENCHMARK(OfflineRender)->Unit(benchmark::kMillisecond)->Iterations(1);

void LiveNull(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return;
    }
    const int tracks = static_cast<int>(state.range(0));
    const char* env = std::getenv("CANTORIX_BENCH_LIVE_SECONDS");
    const uint32_t playMs = 1000 * static_cast<uint32_t>(env ? std::max(1, std::atoi(env)) : 2);
    cx::WaveOutDevices devices;
    devices.Add(std::make_shared<cx::NullWaveOut>("Null"));
    std::vector<CArdelMidiBuffer> songs(static_cast<size_t>(tracks));
    for (int k = 0; k < tracks; ++k) {
        Song(songs[static_cast<size_t>(k)], k % 5);
    }
    uint64_t starved = 0;
    for (auto _ : state) {
        CRtSynthesis rts(devices);
        if (!KeepEngineLoaded() || !rts.OpenSynthesizer(nullptr)) {
            state.SkipWithError("engine not loaded");
            return;
        }
        rts.RTS_SetTrack((1u << tracks) - 1);
        rts.RTS_SetSynthesisParam(1, tracks, 0, 44100, 2000, 1);
        for (int k = 0; k < tracks; ++k) {
            rts.RTS_SetArdelMidiBuffer(k, &songs[static_cast<size_t>(k)]);
        }
        rts.RTS_SetPlayParam(0, playMs, 0, 0);
        if (!rts.RTS_DoSynthesis()) {
            state.SkipWithError("no engine instance per track");
            return;
        }
        for (int k = 0; k < tracks; ++k) {
            rts.RTS_SetTrackVolume(k, 1.0 / tracks, 0);
        }
        rts.SetPlayParameters("Null", nullptr, 1224, 1, 44100, 0);
        rts.RTS_Play();
        while (rts.IsPlayRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rts.RTS_StopSynthesis();
        starved += rts.GetStarvedFetches();
    }
    state.counters["starved"] = static_cast<double>(starved);
    state.counters["load"] = cxbench::LoadAverage();
}
BENCHMARK(LiveNull)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
