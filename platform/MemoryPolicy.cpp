#include "platform/MemoryPolicy.h"

#include <malloc.h>

namespace cx {

int KeepFreedMemory()
{
    // Setting either threshold also stops the C library from moving them on its own. A whole
    // song file is read into one block, so blocks up to 1 GiB come from the heap and are
    // reused rather than mapped and unmapped each time.
    constexpr int kTrimThreshold = 1 << 30;
    constexpr int kMmapThreshold = 1 << 30;
    int ok = mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    ok &= mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    return ok ? 1 : 0;
}

}  // namespace cx
