// Planning a whole song with the track score builder, against the synthetic singer installed at
// real size and loaded as an engine instance loads it: the time to plan one note (mean and
// worst over a 200-note song, handed over the way the message interpreter hands notes over),
// and the time of one FillParamsAt call as the synthesis asks it, frame after frame.
#include "bench/singer/InstalledSinger.h"
#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/NoteParams.h"
#include "engine/plan/SynthEvent.h"
#include "engine/plan/TrackScoreBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cx;

constexpr double kStep = 256.0 / 44100.0;
constexpr int kNotes = 200;
constexpr int kPhraseNotes = 8;

// The bridge finds the manager through the machine root, so the singer is installed first.
struct Engine {
    bool installed = cxbench::Singer().ok();
    CQplBridge bridge;
    CDbLoader loader;
    bool ok = false;
    Engine()
    {
        loader.SetBridge(&bridge);
        ok = installed && loader.LoadAll() && loader.FirstVoiceDb() != nullptr;
    }
};

Engine& Loaded()
{
    static Engine engine;
    return engine;
}

CScoreStartRecord StartRecord(const CDbLoader& loader)
{
    CScoreStartRecord r;
    r.dictionary = loader.FirstVoiceDb()->Dictionary();
    r.voiceInfo = loader.VoiceInfoList();
    r.voiceMap = loader.VoiceProgramMap();
    r.expressionInfo = loader.ExpressionInfoList();
    r.expressionMap = loader.ExpressionProgramMap();
    r.stepDuration = kStep;
    return r;
}

// Phrases of eight sung syllables, 400 ms each and legato, with 600 ms of rest between them.
std::vector<std::unique_ptr<CNoteEvent>> Song()
{
    static const std::vector<std::vector<std::string>> syllables = {
        {"k", "a"}, {"s", "a"}, {"t", "o"}, {"n", "i"}, {"m", "e"}, {"a"}, {"h", "a"}, {"o"},
    };
    static const std::array<int, 8> melody = {60, 62, 64, 65, 67, 65, 64, 62};
    std::vector<std::unique_ptr<CNoteEvent>> notes;
    double onset = 1000.0;
    for (int i = 0; i < kNotes; ++i) {
        auto& e = *notes.emplace_back(std::make_unique<CNoteEvent>());
        e.Init(onset);
        e.duration = 400.0;
        e.end = onset + e.duration;
        e.messageTime = onset - 500.0;
        e.delay = 500.0;
        e.noteNumber = uint8_t(melody[size_t(i % 8)] + (i / 8) % 3 * 2);
        e.velocity = 64 + (i % 5) * 8;
        const auto& symbols = syllables[size_t(i % syllables.size())];
        for (size_t k = 0; k < symbols.size(); ++k)
            e.SetPhoneme(int(k), symbols[k].c_str(), 64);
        onset = e.end + ((i + 1) % kPhraseNotes == 0 ? 600.0 : 0.0);
    }
    for (int i = 0; i + 1 < kNotes; ++i)
        if ((i + 1) % kPhraseNotes != 0)
            notes[size_t(i)]->nextNote = notes[size_t(i + 1)].get();
    return notes;
}

// CPU seconds of this thread: a note's own cost, whatever else the machine runs.
double ThreadSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Plans the song as the interpreter hands it over: each note when its successor arrives 500 ms
// before its own onset, the last of a phrase with the phrase end. The CPU seconds each note
// took; empty when a note failed.
std::vector<double> PlanSong(CTrackScoreBuilder& builder, std::vector<std::unique_ptr<CNoteEvent>>& notes)
{
    std::vector<double> seconds;
    seconds.reserve(notes.size());
    double committed = builder.committed;
    for (size_t i = 0; i < notes.size(); ++i) {
        CNoteEvent& note = *notes[i];
        const bool phraseEnd = note.nextNote == nullptr;
        const double arrival = (phraseEnd ? note.onset : notes[i + 1]->onset) * 0.001 - 0.5;
        committed = std::max(committed, arrival);
        const double start = ThreadSeconds();
        builder.SetHorizon(committed);
        builder.SetClock(arrival);
        const int r = builder.ProcessEvent(&note);
        committed = builder.horizon;
        if (phraseEnd) {
            builder.SetHorizon(committed);
            if (builder.EndPhrase() != 1)
                return {};
            committed = builder.horizon;
        }
        seconds.push_back(ThreadSeconds() - start);
        if (r == 0)
            return {};
    }
    return seconds;
}

void BM_PlanNote(benchmark::State& state)
{
    Engine& engine = Loaded();
    if (!engine.ok) {
        state.SkipWithError("the synthetic singer could not be loaded");
        return;
    }
    const CScoreStartRecord record = StartRecord(engine.loader);
    std::vector<double> all;
    for (auto _ : state) {
        state.PauseTiming();
        auto notes = Song();
        auto builder = std::make_unique<CTrackScoreBuilder>();
        if (builder->Start(&record) != 1) {
            state.SkipWithError("the builder did not start");
            return;
        }
        state.ResumeTiming();
        const std::vector<double> seconds = PlanSong(*builder, notes);
        state.PauseTiming();
        if (seconds.size() != notes.size()) {
            state.SkipWithError("a note could not be planned");
            return;
        }
        all.insert(all.end(), seconds.begin(), seconds.end());
        builder.reset();
        state.ResumeTiming();
    }
    if (all.empty())
        return;
    std::sort(all.begin(), all.end());
    double total = 0.0;
    for (double s : all)
        total += s;
    state.counters["note_mean_ms"] = total / double(all.size()) * 1e3;
    state.counters["note_p99_ms"] = all[all.size() * 99 / 100] * 1e3;
    state.counters["note_worst_ms"] = all.back() * 1e3;
    state.SetItemsProcessed(int64_t(all.size()));
}
BENCHMARK(BM_PlanNote)->Unit(benchmark::kMillisecond);

void BM_FillParamsAt(benchmark::State& state)
{
    Engine& engine = Loaded();
    if (!engine.ok) {
        state.SkipWithError("the synthetic singer could not be loaded");
        return;
    }
    const CScoreStartRecord record = StartRecord(engine.loader);
    auto notes = Song();
    CTrackScoreBuilder builder;
    if (builder.Start(&record) != 1 || PlanSong(builder, notes).size() != notes.size()) {
        state.SkipWithError("the song could not be planned");
        return;
    }
    const double songEnd = notes.back()->end * 0.001 + 0.5;
    CNoteParams params;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(builder.FillParamsAt(t, params));
        t += kStep;
        if (t > songEnd)
            t = 0.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillParamsAt);

}  // namespace
