// Conversions of mixed samples to 16-bit PCM that hold at the 16-bit limits instead of wrapping:
// a mix of several full-scale tracks must clip, never turn into noise. NaN becomes silence.
// Pure functions; any thread.
#pragma once

#include <cstdint>

namespace cx {

// The value truncated toward zero and held within -32768..32767.
inline int16_t SaturateToInt16(double value)
{
    if (!(value > -32768.0)) {
        return value != value ? int16_t{0} : int16_t{-32768};
    }
    if (value >= 32767.0) {
        return 32767;
    }
    return static_cast<int16_t>(value);
}

// a + b held within the 16-bit limits.
inline int16_t SaturatingAdd16(int16_t a, int16_t b)
{
    const int32_t sum = int32_t{a} + b;
    return static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

}  // namespace cx
