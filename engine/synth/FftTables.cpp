/*
 * Builds the shared sine and cosine tables and Log2Of. The constructor fills 2^k + 1 entries per
 * level k. Shared builds them once, in a function-local static.
 */
#include "engine/synth/FftTables.h"

#include <cmath>
#include <numbers>

namespace cx {

CFftTables::CFftTables()
{
    for (int k = 0; k < kLevels; ++k) {
        const int32_t size = Size(k);
        auto& s = sin_[static_cast<size_t>(k)];
        auto& c = cos_[static_cast<size_t>(k)];
        s.resize(static_cast<size_t>(size) + 1);
        c.resize(static_cast<size_t>(size) + 1);
        for (int32_t i = 0; i <= size; ++i) {
            const double angle = std::numbers::pi * i / size;
            s[static_cast<size_t>(i)] = std::sin(angle);
            c[static_cast<size_t>(i)] = std::cos(angle);
        }
    }
}

const CFftTables& CFftTables::Shared()
{
    static const CFftTables tables;
    return tables;
}

int Log2Of(int32_t powerOfTwo)
{
    int k = 0;
    // Any other value gives the exponent of the next power above it: 5 gives 3, and 0, 1 or a
    // negative value give 0.
    while ((int32_t{1} << k) < powerOfTwo)
        ++k;
    return k;
}

}  // namespace cx
