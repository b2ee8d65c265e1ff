// What the process holds now: heap in use and resident size, in MB. Before each count the
// allocator hands its free memory back to the system, so that memory freed earlier and reused
// by what is measured cannot hide it. Any thread; reading /proc never fails the benchmark (the
// resident size is then 0).
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace cxbench {

struct MemoryUse {
    double heapMB = 0.0;
    double residentMB = 0.0;

    static MemoryUse Now()
    {
        ::malloc_trim(0);
        MemoryUse m;
        const struct mallinfo2 info = ::mallinfo2();
        m.heapMB = double(info.uordblks + info.hblkhd) / 1e6;
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        m.residentMB = double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
        return m;
    }
    MemoryUse operator-(const MemoryUse& o) const { return {heapMB - o.heapMB, residentMB - o.residentMB}; }
    MemoryUse operator/(double n) const { return {heapMB / n, residentMB / n}; }
};

}  // namespace cxbench
