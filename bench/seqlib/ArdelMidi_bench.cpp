// Encoding a whole song for the engine: 16 tracks of 5,000 notes each, with lyrics of one or
// two syllables, attacks, vibratos with their curves, dynamics marks and crescendos, a
// pitch-bend curve and a voice-control curve per track; and saving it as a sequence MIDI file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "bench/support/KeepFreedMemoryMain.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "tests/seqlib/midi/SongFixture.h"

namespace {

constexpr int kTracks = 16;
constexpr int kNotesPerTrack = 5000;
constexpr uint32_t kStart = 1920;  // a pre-measure of 2 s
// With notes 240 ticks apart, track t's last note starts at 1920 + 240 × 4999 = 1,201,680.
constexpr uint32_t kStep = 240;

cxtest::SongFixture& Song()
{
    // Built on the first call and never freed, so both benchmarks share one song and its
    // construction is never timed.
    static cxtest::SongFixture* song = [] {
        auto* s = new cxtest::SongFixture;
        const cxtest::Syllable one{"ら", {{"4", 30}, {"a", 0}}};
        const cxtest::Syllable first{"hel", {{"h", 30}, {"e", 0}, {"l", 10}}, 0.5f};
        const cxtest::Syllable second{"lo", {{"l", 10}, {"@U", 0}}, 0.5f};
        for (int t = 0; t < kTracks; ++t) {
            CSequenceObject* track = s->AddTrack(t);
            for (int n = 0; n < kNotesPerTrack; ++n) {
                const uint32_t tick = kStart + kStep * n;
                // Every 16th note gets a dynamics mark valued 60 + n % 40 (n = 16 gives 76).
                // Halfway between marks, at n % 16 == 8, a crescendo spans four steps (960 ticks).
                if (n % 16 == 0) {
                    s->Dynamics(track, tick, kDynamicsMark, 60 + n % 40);
                } else if (n % 16 == 8) {
                    s->Dynamics(track, tick, kCrescendo, 0, 20, kStep * 4);
                }
                cxtest::NoteShape note;
                note.tick = tick;
                note.length = kStep;
                // Pitches cycle through 48..71.
                note.note = 48 + n % 24;
                note.dynamics = 64;
                // Odd notes carry the one-syllable lyric; even notes carry the two-syllable pair.
                note.lyric = n % 2 ? std::vector<cxtest::Syllable>{one} : std::vector<cxtest::Syllable>{first, second};
                // Every 4th note gets an attack and every 8th a vibrato, so each vibrato note also
                // has an attack. The vibrato starts half a step (120 ticks) into the note.
                if (n % 4 == 0) note.head = cxtest::Attack(1, 2, 64, 64);
                if (n % 8 == 0) {
                    note.vibrato = cxtest::Vibrato(3, 4, kStep / 2, 40, 60);
                    note.vibratoDelay = kStep / 2;
                }
                s->Note(track, note);
            }
            CBreakPointList* bend = track->GetPitchBendBreakPointList();
            CBreakPointList* voice = track->CreateVoiceControlBreakPointList(0);
            // Bend points fall every 60 ticks, 20,000 per track. Their values run from -1280 to
            // 1240; tick 1920 gives (32 % 64) × 40 - 1280 = 0. Voice points fall where tick % 120
            // == 0, which is every other bend point since kStart is a multiple of 120; their
            // values are 0..127.
            for (uint32_t tick = kStart; tick < kStart + kStep * kNotesPerTrack; tick += 60) {
                bend->push_back({tick, static_cast<int16_t>((tick / 60 % 64) * 40 - 1280), 0});
                if (tick % 120 == 0) voice->push_back({tick, static_cast<int16_t>(tick / 120 % 128), 0});
            }
        }
        return s;
    }();
    return *song;
}

void BM_EncodeSong(benchmark::State& state)
{
    cxtest::SongFixture& song = Song();
    // The time map is built once, outside the loop, so only encoding is timed.
    const CSequenceTimeMap map = song.TimeMap();
    CxArdelMidiFile encoder;
    encoder.m_expressionDB = nullptr;
    size_t entries = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the entries of one pass.
        entries = 0;
        TrackPosition p = song.sequence.GetHeadObjectPosition();
        // GetNextObject advances p; the walk ends when p is null or no track is returned. Each
        // buffer is freed as soon as it is counted, and a null buffer adds nothing.
        while (CSequenceObject* track = p ? song.sequence.GetNextObject(p) : nullptr) {
            std::unique_ptr<CArdelMidiBuffer> buffer(encoder.EncodeSequenceTrack({track, &map}));
            entries += buffer ? buffer->GetEntryCount() : 0;
        }
    }
    // Iteration-invariant rate: 80,000 notes times the iterations, divided by the time, gives
    // notes per second.
    state.counters["notes_per_s"] =
        benchmark::Counter(double(kTracks) * kNotesPerTrack, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_EncodeSong)->Unit(benchmark::kMillisecond);

void BM_SaveSongFile(benchmark::State& state)
{
    cxtest::SongFixture& song = Song();
    // The process id keeps concurrent runs apart; the same file is overwritten on each pass.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("cx-bench-" + std::to_string(::getpid()) + ".mid");
    CxArdelMidiFile writer;
    writer.m_expressionDB = nullptr;
    for (auto _ : state) {
        if (!writer.SaveAsFormat1(path.c_str(), &song.sequence, nullptr)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    // The size is that of the file written on the last pass.
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
// The tracks are encoded on the writer's threads: wall time, with the CPU time of them all.
BENCHMARK(BM_SaveSongFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
