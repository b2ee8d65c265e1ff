/*
 * Writes the static setting into the parameter bank: the sampling rate clamped to 10,000 .. 44,100
 * Hz (48,000 becomes 44,100 and 8,000 becomes 10,000), the block size, time mode 2 and fixed
 * values for the other entries.
 */
#include "engine/synth/SynthesisSetting.h"

#include "engine/db/SynthParams.h"

namespace cx {

void ApplySynthesisSetting(CSynthParams& params, double samplingRate, uint16_t blockSize)
{
    const double rate = samplingRate <= 10000.0 ? 10000.0 : (samplingRate >= 44100.0 ? 44100.0 : samplingRate);
    params.SetValue(147, static_cast<float>(rate), 0.0);
    params.SetValue(160, blockSize, kWholeEnvelopeTime);
    params.SetValue(159, 8.0f, kWholeEnvelopeTime);
    params.SetValue(158, 11.0f, kWholeEnvelopeTime);
    params.timeMode = 2;
    params.SetValue(163, 0.0f, kWholeEnvelopeTime);
    params.SetString(146, "");
    params.SetValue(156, 0.0f, kWholeEnvelopeTime);
    params.SetValue(0, 3.0f, kWholeEnvelopeTime);  // sinusoid amplitudes and frequencies
}

}  // namespace cx
