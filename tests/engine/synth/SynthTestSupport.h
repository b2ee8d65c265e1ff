// Helpers of the synthesis tests: a parameter bank set up as the engine sets it, frames with
// harmonics or a residual, and tone measurement by correlation.
#pragma once

#include "engine/db/SmsFrame.h"
#include "engine/db/SynthParams.h"
#include "engine/synth/SynthesisSetting.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace cx::test {

// The engine's static setting at 44,100 Hz with 256-sample blocks.
inline void ConfigureLikeEngine(CSynthParams& params) { ApplySynthesisSetting(params, 44100.0, 256); }

// A frame with sinusoids at the given frequencies (Hz) and levels (dB), pitch in Hz.
inline void SetSinusoids(CSmsFrame& frame, const std::vector<float>& hz, const std::vector<float>& db, float pitch)
{
    frame.AllocSinusoids(static_cast<int32_t>(hz.size()), FRM_AMPLITUDES | FRM_FREQUENCIES, 1);
    for (size_t i = 0; i < hz.size(); ++i) {
        frame.frequencies[i] = hz[i];
        frame.amplitudes[i] = db[i];
    }
    frame.pitch = pitch;
}

// A residual of `count` points (dB) spanning 0 .. 22050 Hz.
inline void SetResidual(CSmsFrame& frame, const std::vector<float>& db)
{
    CSmsAllocRequest rq;
    rq.contentMask = FRM_RESIDUAL_MAGNITUDES;
    rq.residualCount = static_cast<int32_t>(db.size());
    frame.Allocate(rq, 1);
    for (size_t i = 0; i < db.size(); ++i)
        frame.residualMagnitudes[i] = db[i];
}

// Complex amplitude of frequency f in x (Hann-weighted correlation, normalised so that a
// sinusoid of amplitude A gives |result| = A).
inline std::complex<double> ToneAt(const std::vector<double>& x, double f, double rate)
{
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
        sum += w * x[i] * std::polar(1.0, -2.0 * std::numbers::pi * f * i / rate);
        weight += w;
    }
    return 2.0 * sum / weight;
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace cx::test
