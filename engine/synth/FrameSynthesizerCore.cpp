// The spectral core of the frame synthesizer: block, window and FFT sizes, windows, buffers.
#include "engine/synth/FrameSynthesizer.h"

#include "engine/synth/SynthWindow.h"

#include <algorithm>

namespace cx {

namespace {

// The largest power of two not above the request, 4 .. 131072.
int32_t BlockSizeFor(int32_t request)
{
    int32_t n = 4;
    while (n < 131072 && n * 2 <= request)
        n *= 2;
    return n;
}

// The largest power of two not above l (l >= 1).
int32_t FftSizeFor(int32_t l)
{
    int32_t n = 1;
    while (n <= l / 2)
        n *= 2;
    return n;
}

}  // namespace

int CFrameSynthesizer::InitCore(int32_t blockRequest, uint8_t windowKind, float windowFactor, int32_t rampPercent,
                                int32_t prerecorded)
{
    ramp_ = static_cast<float>(rampPercent);
    prerecorded_ = prerecorded;
    residualFrameCounter_ = 0;
    blockSize_ = BlockSizeFor(blockRequest);
    windowKind_ = windowKind;
    windowFactor_ = windowFactor;
    // The overlap-add reads two blocks around the middle of the transform: the window spans at
    // least two blocks.
    windowLength_ = static_cast<int32_t>(blockSize_ * std::max(windowFactor, 2.0f));
    // The transform covers at most 2^17 points; longer windows are cut to that.
    fftSize_ = std::min<int32_t>(FftSizeFor(windowLength_), 131072);
    windowOffset_ = windowLength_ > fftSize_ ? (windowLength_ - fftSize_) / 2 : 0;

    SynthesisWindows windows = BuildWindow(windowKind_, windowLength_, ramp_, blockSize_);
    synthesisWindow_ = std::move(windows.synthesis);
    reciprocalWindow_ = std::move(windows.reciprocal);
    windowGain_ = windows.gain;

    const size_t bins = static_cast<size_t>(fftSize_ / 2) + 1;
    spectrum_.assign(static_cast<size_t>(fftSize_) + 2, 0.0f);
    block_.assign(static_cast<size_t>(fftSize_), 0.0f);
    residualMagnitude_.assign(bins, -100.0f);
    residualPhase_.assign(bins, 0.0f);
    residualCos_.assign(bins, 1.0f);
    residualSin_.assign(bins, 0.0f);
    fft_ = std::make_unique<CInverseFft>(fftSize_, backend_);
    return 0;
}

}  // namespace cx
