#include "engine/synth/RandSource.h"

namespace cx {

int CRandSource::Next()
{
    // A linear congruential step; the top 15 bits of the new state are the draw.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
}

}  // namespace cx
