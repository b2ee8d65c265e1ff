// The parameter values the engine's static setting gives the synthesis: the sampling rate
// (clamped to 10,000 .. 44,100 Hz), the block size, a window of 8 blocks of kind 11, the
// track-processing stage off and the render mode of sinusoids and residual. Runs on the
// instance's thread; nothing fails.
#pragma once

#include <cstdint>

namespace cx {

class CSynthParams;

void ApplySynthesisSetting(CSynthParams& params, double samplingRate, uint16_t blockSize);

}  // namespace cx
