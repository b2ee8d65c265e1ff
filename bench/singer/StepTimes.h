// Counters of timed calls for the benchmarks that time one call per iteration themselves: the
// mean, the 99th percentile and the longest in microseconds, and how many took longer than a
// millisecond. Header only; the caller's thread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace cxbench {

// Sorts `us` (the calls' times in microseconds) and sets the counters; nothing when empty.
inline void ReportStepTimes(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty())
        return;
    double sum = 0.0;
    for (double x : us)
        sum += x;
    std::sort(us.begin(), us.end());
    state.counters["mean_us"] = sum / double(us.size());
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
    state.counters["over_1ms"] = double(us.end() - std::upper_bound(us.begin(), us.end(), 1000.0));
}

}  // namespace cxbench
