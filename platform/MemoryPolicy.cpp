#include "platform/MemoryPolicy.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace cx {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Grows the heap once by a reservation of address space that the kernel is asked to back with
// huge pages. Nothing of it is resident until touched; a fresh process that fills hundreds of
// megabytes then takes one page fault per 2 MB instead of one per 4 KB.
bool ReserveHeap()
{
    constexpr int kReservation = 512 << 20;
    // Also the pad a thread's heap is made writable with when it is made: as large as such a
    // heap gets (64 MB), so that it stays one mapping that huge pages can back.
    constexpr int kLaterGrowth = 64 << 20;
    // The probe is larger than the heap's free top at start-up, so the heap grows by it and the
    // pad at once; freed, all of it stays as the heap's top (below the trim threshold).
    constexpr size_t kProbe = 4 << 20;
    if (!mallopt(M_TOP_PAD, kReservation)) {
        return false;
    }
    void* probe = std::malloc(kProbe);
    const auto from = (reinterpret_cast<uintptr_t>(probe) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = reinterpret_cast<uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
    std::free(probe);
    mallopt(M_TOP_PAD, kLaterGrowth);
    return probe != nullptr && to > from &&
           ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
}

// The anonymous mapping that holds the address, as [from, to); false when there is none.
bool AnonymousMappingOf(uintptr_t address, uintptr_t& from, uintptr_t& to)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "from-to perms offset device inode [name]"
        char* end = nullptr;
        const uintptr_t start = std::strtoull(line.c_str(), &end, 16);
        if (*end != '-') {
            continue;
        }
        const uintptr_t stop = std::strtoull(end + 1, &end, 16);
        if (address < start || address >= stop) {
            continue;
        }
        const size_t name = line.find_first_of("/[");
        const bool anonymous = name == std::string::npos || line.compare(name, 6, "[heap]") == 0;
        from = start;
        to = stop;
        return anonymous;
    }
    return false;
}

}  // namespace

int AdviseHugePagesForThreadHeap()
{
    void* probe = std::malloc(1);
    const auto at = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    uintptr_t from = 0, to = 0;
    if (!probe || !AnonymousMappingOf(at, from, to)) {
        return 0;
    }
    from = (from + kHugePage - 1) & ~(kHugePage - 1);
    to &= ~(kHugePage - 1);
    return to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0 ? 1 : 0;
}

int KeepFreedMemory()
{
    // Setting either threshold also stops the C library from moving them on its own. A whole
    // song file is read into one block, so blocks up to 1 GiB come from the heap and are
    // reused rather than mapped and unmapped each time.
    constexpr int kTrimThreshold = 1 << 30;
    constexpr int kMmapThreshold = 1 << 30;
    int ok = mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    ok &= mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    // Threads keep heaps of their own (the C library's default), so that no thread waits for
    // another's heap lock: the live synthesis threads never wait for the window's. The main
    // thread's heap, which holds the song, grows by the reservation.
    ok &= ReserveHeap() ? 1 : 0;
    return ok ? 1 : 0;
}

}  // namespace cx
