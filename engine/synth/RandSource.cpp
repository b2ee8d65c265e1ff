#include "engine/synth/RandSource.h"

namespace cx {

int CRandSource::Next()
{
    // A linear congruential step; the top 15 bits of the new state are the draw.
    uint32_t state = state_.load(std::memory_order_relaxed);
    uint32_t next;
    do
        next = state * 1103515245u + 12345u;
    while (!state_.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

CRandSource& CRandSource::Process()
{
    static CRandSource source(1);
    return source;
}

}  // namespace cx
