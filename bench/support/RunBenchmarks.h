// What the main of a benchmark program does after its own set-up: Google Benchmark's start,
// the run of every benchmark asked for, and its end. Main thread.
#pragma once

#include <benchmark/benchmark.h>

namespace cxbench {

inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace cxbench
