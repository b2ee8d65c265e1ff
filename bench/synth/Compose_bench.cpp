// Frame composition, one frame per iteration, on the synthetic singer installed at real size:
// a held vowel, a consonant-vowel phrase (every unit new, so unit frames and level spreading
// are made as a song makes them) and a vowel whose pitch and dynamics move like a vibrato.
// Counters: the mean, the 99th percentile and the longest of one frame, in microseconds, and
// how many frames took longer than a millisecond.
#include "bench/singer/InstalledSinger.h"
#include "bench/singer/StepTimes.h"
#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"
#include "engine/synth/ArticulationPlayer.h"
#include "engine/synth/FrameComposer.h"
#include "engine/synth/NoteExpressionPlayers.h"
#include "engine/synth/StationaryPlayer.h"
#include "engine/synth/TimbrePlayer.h"
#include "engine/synth/VibratoPlayer.h"
#include "tests/engine/synth/UnitChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace cx;
using cx::test::ChainUnit;
using cx::test::UnitChain;
using cx::test::PlannedUnit;

// An engine instance's loader, players and composer.
struct Instance {
    CQplBridge bridge;
    CDbLoader loader;
    CTimbrePlayer timbre{&loader};
    CStationaryPlayer stationary{&loader};
    CArticulationPlayer articulation{&loader};
    CNoteAttackPlayer attack{&loader};
    CNoteToNotePlayer noteToNote{&loader};
    CNoteReleasePlayer release{&loader};
    CVibratoPlayer vibrato{&loader};
    cx::test::ChainServices services;
    CFrameComposer composer{&loader,
                            ComposePlayers{&timbre, &stationary, &articulation, &attack, &noteToNote, &release, &vibrato},
                            &services};
    CVoiceDbFile* japanese = nullptr;
    CSmsFrame frame;
    CompositionOutputs outputs{};

    Instance()
    {
        loader.SetBridge(&bridge);
        if (!loader.LoadAll())
            return;
        for (int bank : {0, 1}) {
            CVoiceDbFile* v = loader.FindVoiceDb(bank, 0);
            if (v && v->languageCode == 1 && v->Dictionary())
                japanese = v;
        }
        composer.ForgetEvents();
        composer.Start();
    }
    int Bank() const { return loader.FindVoiceDb(0, 0) == japanese ? 0 : 1; }
    void Compose(const ComposeParams& r, double t)
    {
        frame.Free(kAllContent, 0);
        composer.ComposeFrame(r, false, t, frame, outputs);
    }
};

// Times one call per iteration and reports the mean and the 99th percentile.
template <class Step>
void TimeFrames(benchmark::State& state, Step step)
{
    std::vector<double> us;
    us.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    cxbench::ReportStepTimes(state, us);
}

Instance* Ready(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return nullptr;
    }
    static Instance instance;
    if (!instance.japanese) {
        state.SkipWithError("the singer's Japanese voice did not load");
        return nullptr;
    }
    instance.composer.ForgetEvents();
    instance.composer.Start();
    return &instance;
}

// A held vowel, two seconds long, sung again from its start once it ends.
void BM_ComposeVowel(benchmark::State& state)
{
    Instance* in = Ready(state);
    if (!in)
        return;
    UnitChain chain(in->japanese, in->Bank(), {{"SILENCE", "a", 0.1}, {"a", "a", 2.0}, {"a", "SILENCE", 0.1, 1}});
    ChainUnit& held = chain[1];
    double t = held.facts.start;
    TimeFrames(state, [&] {
        in->Compose(cx::test::ValuesAt(held, t), t);
        t += kFramePeriod;
        if (t >= held.facts.start + held.facts.length)
            t = held.facts.start;
    });
}
BENCHMARK(BM_ComposeVowel);

// "sa-i-ta" with its consonants; each pass over the phrase has new units.
void BM_ComposeConsonantVowel(benchmark::State& state)
{
    Instance* in = Ready(state);
    if (!in)
        return;
    const std::vector<PlannedUnit> phrase = {{"SILENCE", "s", 0.08}, {"s", "a", 0.12},      {"a", "a", 0.3},
                                          {"a", "i", 0.1, 1},     {"i", "i", 0.3},       {"i", "t", 0.08, 1},
                                          {"t", "a", 0.1},        {"a", "a", 0.3},       {"a", "SILENCE", 0.1, 1}};
    auto chain = std::make_unique<UnitChain>(in->japanese, in->Bank(), phrase);
    double t = 0.0;
    TimeFrames(state, [&] {
        if (t >= chain->End()) {
            chain = std::make_unique<UnitChain>(in->japanese, in->Bank(), phrase);
            in->composer.ForgetEvents();
            t = 0.0;
        }
        in->Compose(cx::test::ValuesAt(*chain->At(t), t), t);
        t += kFramePeriod;
    });
}
BENCHMARK(BM_ComposeConsonantVowel);

// A held vowel whose pitch swings 50 cents at 5.5 Hz and whose dynamics follow.
void BM_ComposeVibratoLike(benchmark::State& state)
{
    Instance* in = Ready(state);
    if (!in)
        return;
    UnitChain chain(in->japanese, in->Bank(), {{"SILENCE", "o", 0.1}, {"o", "o", 3.0}, {"o", "SILENCE", 0.1, 1}});
    ChainUnit& held = chain[1];
    double t = held.facts.start;
    TimeFrames(state, [&] {
        const double swing = std::sin(2.0 * std::numbers::pi * 5.5 * t);
        ComposeParams r = cx::test::ValuesAt(held, t, float(-500.0 + 50.0 * swing), float(0.6 + 0.05 * swing));
        in->Compose(r, t);
        t += kFramePeriod;
        if (t >= held.facts.start + held.facts.length)
            t = held.facts.start;
    });
}
BENCHMARK(BM_ComposeVibratoLike);

}  // namespace
