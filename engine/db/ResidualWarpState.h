// CResidualWarpState: the engine's residual warp state for voiced synthesis steps: sample rate,
// step time, the residual phase array, the warp map, working spectra and the residual peaks.
// The engine creates and destroys it (with its own state frame); CSmsFrame::SetCentsWarpEnvelope
// and CSmsFrame::WarpResidualPeaks read and write it and never allocate it. One thread at a time.
// Nothing here fails.
#pragma once

#include "engine/db/Envelope.h"

#include <cstdint>
#include <memory>

namespace cx {

class CSmsFrame;

class CResidualWarpState {
public:
    static constexpr int kMaxPeaks = 1000;

    CResidualWarpState();
    ~CResidualWarpState();
    CResidualWarpState(const CResidualWarpState&) = delete;
    CResidualWarpState& operator=(const CResidualWarpState&) = delete;

    float sampleRate = 44100.0f;  // Hz
    float stepTime = 256.0f / 44100.0f;  // seconds between two synthesis steps
    CEnvelope phaseArray;         // one phase per residual bin, -10..10
    CEnvelope warpMap;            // normalised frequency -> warped normalised frequency
    CEnvelope residualEnvelope;   // copy of the frame's residual envelope
    std::unique_ptr<CSmsFrame> frame;  // receives the frame's residual phases
    int32_t gainFlag = 0;         // nonzero: residual peaks get level gains
    CEnvelope smoothedSpectrum;
    CEnvelope smoothedWarpedSpectrum;
    CEnvelope warpedSpectrum;
    float peakPositions[kMaxPeaks] = {};
    float peakGains[kMaxPeaks] = {};
    int32_t peakCount = 0;
};

}  // namespace cx
