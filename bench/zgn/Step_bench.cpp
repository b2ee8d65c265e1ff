// Whole engine steps (planning, composition, synthesis and post-processing of one 256-sample
// step) through libZGN.so's exports, with the synthetic singer installed at real size: a held
// vowel, consonant-vowel phrases ("sa-i-ta" over and over) and a vibrato note, each step timed
// (bench/singer/StepTimes.h gives the counters). Then 16 instances singing the phrases on 4 threads: the seconds
// of audio each instance makes per second of wall time (1.0 is real time).
#include "bench/singer/InstalledSinger.h"
#include "bench/singer/StepTimes.h"
#include "tools/cxsing/ScoreStream.h"
#include "tools/cxsing/ZgnApi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace cx;

constexpr int32_t kStep = 256;

const char* kHeldVowel = "tempo 120\nnote A3 1 30 a a\nnote A3 32 30 a a\n";
const char* kConsonantVowel = "tempo 120\n"
                              "note A3 1 1 sa s a\nnote B3 2 1 i i\nnote C#4 3 2 ta t a\n"
                              "note A3 6 1 sa s a\nnote B3 7 1 i i\nnote C#4 8 2 ta t a\n"
                              "note A3 11 1 sa s a\nnote B3 12 1 i i\nnote C#4 13 2 ta t a\n";
const char* kVibrato = "tempo 120\nvibrato 1\nnote A3 1 30 a a\nnote A3 32 30 a a\n";

const ZgnApi* Api(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return nullptr;
    }
    // Loaded once and kept for the process, as the engine's process-wide state expects.
    static DynamicLibrary& library = *new DynamicLibrary;
    static ZgnApi api;
    if (!library.IsLoaded() && (!library.Load("ZGN.dll") || !api.Bind(library))) {
        state.SkipWithError(("cannot load the engine: " + library.Error()).c_str());
        return nullptr;
    }
    return &api;
}

ScoreStream StreamOf(const char* text)
{
    std::istringstream in(text);
    Score score;
    std::string error;
    ReadScore(in, score, error);
    return ScoreStream(score);
}

// One engine instance singing a stream over and over (a new run once it ends).
class Singer {
public:
    Singer(const ZgnApi& zgn, const ScoreStream& stream) : zgn_(zgn), stream_(stream), steps_(stream.StepCount(500.0))
    {
        handle_ = zgn_.Create();
        ZGNStaticSetting setting{};
        setting.sampleRate = 44100;
        setting.blockSize = kStep;
        setting.name = "";
        setting.flag = 1;
        ok_ = handle_ >= 0 && zgn_.SetStaticSetting(handle_, setting) == 0 && zgn_.Start(handle_) == 0;
        samples_.resize(kStep);
    }
    ~Singer()
    {
        if (handle_ >= 0)
            zgn_.Delete(handle_);
    }
    bool ok() const { return ok_; }
    // Restarts at the end of the stream (outside any timing the caller does).
    void Rewind()
    {
        if (step_ < steps_)
            return;
        zgn_.Stop(handle_);
        zgn_.Start(handle_);
        step_ = 0;
    }
    bool Step()
    {
        const std::vector<ZGNStepEvent> events = stream_.EventsOfStep(step_++);
        ZGNStepBuffer out{kStep, samples_.data()};
        return zgn_.DoStepSynthesis(handle_, int32_t(events.size()), events.empty() ? nullptr : events.data(), &out) == 0;
    }

private:
    const ZgnApi& zgn_;
    const ScoreStream& stream_;
    uint64_t steps_;
    uint64_t step_ = 0;
    int32_t handle_ = -1;
    bool ok_ = false;
    std::vector<int16_t> samples_;
};

void StepTimes(benchmark::State& state, const char* score)
{
    const ZgnApi* zgn = Api(state);
    if (zgn == nullptr)
        return;
    const ScoreStream stream = StreamOf(score);
    Singer singer(*zgn, stream);
    if (!singer.ok()) {
        state.SkipWithError("the engine instance did not start");
        return;
    }
    std::vector<double> us;
    us.reserve(1 << 16);
    for (auto _ : state) {
        singer.Rewind();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = singer.Step();
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("a step failed");
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    cxbench::ReportStepTimes(state, us);
}

void BM_StepHeldVowel(benchmark::State& state)
{
    StepTimes(state, kHeldVowel);
}
BENCHMARK(BM_StepHeldVowel);

void BM_StepConsonantVowel(benchmark::State& state)
{
    StepTimes(state, kConsonantVowel);
}
BENCHMARK(BM_StepConsonantVowel);

void BM_StepVibratoNote(benchmark::State& state)
{
    StepTimes(state, kVibrato);
}
BENCHMARK(BM_StepVibratoNote);

// 16 instances on 4 threads, 4 each, all singing the phrases; one iteration is one second of
// audio for every instance.
void BM_SixteenInstancesOnFourThreads(benchmark::State& state)
{
    const ZgnApi* zgn = Api(state);
    if (zgn == nullptr)
        return;
    constexpr int kInstances = 16, kThreads = 4;
    const ScoreStream stream = StreamOf(kConsonantVowel);
    std::vector<std::unique_ptr<Singer>> singers;
    for (int i = 0; i < kInstances; ++i) {
        singers.push_back(std::make_unique<Singer>(*zgn, stream));
        if (!singers.back()->ok()) {
            state.SkipWithError("an engine instance did not start");
            return;
        }
    }
    const int stepsPerSecond = 44100 / kStep + 1;
    double audio = 0.0, wall = 0.0;
    for (auto _ : state) {
        std::atomic<bool> failed{false};
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int s = 0; s < stepsPerSecond; ++s)
                    for (int i = t; i < kInstances; i += kThreads) {
                        singers[size_t(i)]->Rewind();
                        if (!singers[size_t(i)]->Step())
                            failed = true;
                    }
            });
        for (std::thread& th : threads)
            th.join();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        audio += stepsPerSecond * double(kStep) / 44100.0;
        if (failed) {
            state.SkipWithError("a step failed");
            return;
        }
    }
    state.counters["realtime_factor"] = audio / wall;
}
BENCHMARK(BM_SixteenInstancesOnFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
