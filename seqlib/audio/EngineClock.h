// The engine's clock as the synthesis driver counts it: steps of 256 samples at 44100 Hz,
// whatever the output rate, and times in ms as samples of that clock; and the caption of the
// driver's messages. Header only; any thread.
#pragma once

#include <cstdint>

inline constexpr uint32_t kEngineStep = 256;
inline constexpr const char* kSynthesisCaption = "CANTORIX";

// Samples at 44100 Hz of a time in ms: trunc(ms x 44.1).
inline int64_t SamplesAt44100(uint32_t ms)
{
    return static_cast<int64_t>(ms) * 441 / 10;
}
