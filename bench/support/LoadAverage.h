// The machine's 1-minute load average, which the benchmarks report beside their figures.
#pragma once

#include <fstream>

namespace cxbench {

inline double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

}  // namespace cxbench
