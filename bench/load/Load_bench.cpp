// Loading every installed database for engine instances, as the engine does at its static
// setting, with the synthetic singer installed at real size (Japanese voice, English voice and
// expression database) and the real voice database manager answering through the registry's
// "Path": the time of LoadAll (the manager's sweep, the file opens, maps and lists), and the
// memory each instance keeps.
#include "bench/singer/InstalledSinger.h"
#include "bench/singer/MemoryUse.h"
#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace cx;

struct Instance {
    CQplBridge bridge;
    CDbLoader loader;
    Instance() { loader.SetBridge(&bridge); }
};

bool Loaded(const Instance& instance)
{
    return instance.loader.FirstVoiceDb() != nullptr && instance.loader.FirstExpressionDb() != nullptr &&
           instance.loader.VoiceDbCount() == 2;
}

// Makes an instance and loads it; the seconds the load took (negative when it failed).
double LoadOne(std::vector<std::unique_ptr<Instance>>& instances)
{
    instances.push_back(std::make_unique<Instance>());
    Instance& instance = *instances.back();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = instance.loader.LoadAll();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok && Loaded(instance) ? seconds : -1.0;
}

// Pages the process has faulted in so far.
long MinorFaults()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool Ready(benchmark::State& state)
{
    if (!cxbench::Singer().ok()) {
        state.SkipWithError(cxbench::Singer().error.c_str());
        return false;
    }
    return true;
}

// The first load of the process (registered first, so it runs first): the manager library is
// loaded and started here, and nothing of the databases is in memory yet. Also the pages it
// faults in and the memory it keeps.
void BM_LoadFirstInProcess(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<std::unique_ptr<Instance>> instances;
    long faults = 0;
    cxbench::MemoryUse kept;
    for (auto _ : state) {
        const cxbench::MemoryUse before = cxbench::MemoryUse::Now();
        const long faultsBefore = MinorFaults();
        const double seconds = LoadOne(instances);
        faults = MinorFaults() - faultsBefore;
        kept = cxbench::MemoryUse::Now() - before;
        if (seconds < 0)
            state.SkipWithError("load failed");
        state.SetIterationTime(seconds);
    }
    state.counters["faults"] = double(faults);
    state.counters["heap_MB"] = kept.heapMB;
    state.counters["rss_MB"] = kept.residentMB;
}
BENCHMARK(BM_LoadFirstInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One instance loaded while no other is: each iteration loads a new instance and deletes it.
void BM_LoadLoneInstance(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Instance>> instances;
        const double seconds = LoadOne(instances);
        if (seconds < 0)
            state.SkipWithError("load failed");
        state.SetIterationTime(seconds);
        state.PauseTiming();
        instances.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLoneInstance)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sixteen instances, as many as the engine has slots: the first, then fifteen more loaded while
// every earlier one stays. Time per later instance, and the memory the first and each later one
// keeps.
void BM_LoadSixteenInstances(benchmark::State& state)
{
    if (!Ready(state))
        return;
    constexpr int kInstances = 16;
    cxbench::MemoryUse first, later;
    double firstSeconds = 0;
    long firstFaults = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Instance>> instances;
        instances.reserve(kInstances);
        const cxbench::MemoryUse before = cxbench::MemoryUse::Now();
        const long faultsBefore = MinorFaults();
        firstSeconds = LoadOne(instances);
        firstFaults = MinorFaults() - faultsBefore;
        const cxbench::MemoryUse one = cxbench::MemoryUse::Now();
        double laterSeconds = 0;
        bool ok = firstSeconds >= 0;
        for (int i = 1; i < kInstances; ++i) {
            const double seconds = LoadOne(instances);
            ok = ok && seconds >= 0;
            laterSeconds += seconds;
        }
        const cxbench::MemoryUse all = cxbench::MemoryUse::Now();
        if (!ok)
            state.SkipWithError("load failed");
        first = one - before;
        later = (all - one) / (kInstances - 1);
        state.SetIterationTime(laterSeconds / (kInstances - 1));
        state.PauseTiming();
        instances.clear();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = firstSeconds * 1e3;
    state.counters["first_faults"] = double(firstFaults);
    state.counters["first_heap_MB"] = first.heapMB;
    state.counters["first_rss_MB"] = first.residentMB;
    state.counters["later_heap_MB"] = later.heapMB;
    state.counters["later_rss_MB"] = later.residentMB;
}
BENCHMARK(BM_LoadSixteenInstances)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
