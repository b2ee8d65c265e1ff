// CFrameSynthesizer: turns one spectral frame per step into one block of 16-bit samples. It
// builds the step's spectrum in the frequency domain (sinusoids as 8-bin peaks of the
// four-term Blackman-Harris window's transform with continued phases, the residual with
// random or stored phases), inverse-transforms it once, applies the synthesis window and
// overlap-adds the block with a hop of one block size, then clips to -32765..32765.
// Sizes and windows come from the parameter bank when the synthesizer is built and stay fixed
// for its life; every buffer is allocated then, so a step allocates nothing but the growth of
// a frame's arrays. It reads the bank (never writes it) and draws random phases from the
// random source it is given. One synthesizer is driven by one thread at a time; it reports
// no failures (every size comes from a clamped parameter).
#pragma once

#include "engine/db/Envelope.h"
#include "engine/db/SmsFrame.h"
#include "engine/synth/InverseFft.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cx {

class CRandSource;
class CSmsTrackFile;
class CSynthParams;

// 440 * 2^(cents / 1200) with 1/1200 in single precision; the unvoiced marker gives 0.
double CentsToHz(float cents);

// The pitch-synchronous pulse grid of one rendered layer; -1 = no pulse yet.
struct PulseRecord {
    int32_t source = 0;
    double pulseStart = -1.0;
    double nextPulse = -1.0;
    void Reset() { pulseStart = nextPulse = -1.0; }
};

class CFrameSynthesizer {
public:
    static constexpr int kLayers = 4;
    static constexpr int kPeakTableSize = 4096;  // 8 bins x 512 steps
    static constexpr float kClip = 32765.0f;

    // Builds the spectral core from the bank's parameters 160, 158, 159, 161 and 167 (128, 11,
    // 2.0, 50 and 0 without a bank), the random phase curve and the layer records.
    CFrameSynthesizer(const CSynthParams* params, CSmsTrackFile* trackFile, CRandSource& random,
                      CInverseFft::Backend backend = CInverseFft::Backend::Fftw);
    ~CFrameSynthesizer();
    CFrameSynthesizer(const CFrameSynthesizer&) = delete;
    CFrameSynthesizer& operator=(const CFrameSynthesizer&) = delete;

    // One step: renders the frame into blockSize() samples (output()). The frame's pitch
    // becomes Hz; its phases may be set or freed; its time is copied into its layer's slot.
    int RenderStep(CSmsFrame& frame, CSmsFrame* previous, float upperFrequency, int32_t source, int32_t flag,
                   CSmsFrame* extra);
    // Adds the frames of a render list to the spectrum: residual when mode bit 2 is set,
    // sinusoids when mode bit 1 is set. The residual's points span 0 .. upperFrequency.
    int RenderFrames(int32_t mode, int32_t frameCount, CSmsFrame* const* frames, CSmsFrame* slots,
                     float upperFrequency, int32_t residualSwitch, float residualPitch);
    // Keeps the pulse grid of a voiced frame and gives it pitch-synchronous phases at a new
    // pulse grid, or moves its phases along the grid when the phase-keep switch is set.
    int MakePhases(CSmsFrame& frame, PulseRecord& pulse, int32_t phaseKeep, float upperFrequency);
    // An overlap-added value as a sample: clipped to +-32765, rounded half away from zero.
    static int16_t ClipSample(float v);
    // The frame's pitch in Hz: cents converted, the unvoiced marker 0, else as stored.
    static double PitchHz(const CSmsFrame& frame);

    // Spectral core.
    int InitCore(int32_t blockRequest, uint8_t windowKind, float windowFactor, int32_t rampPercent,
                 int32_t prerecorded);
    int AddSinusoidsToSpectrum(CSmsFrame& frame, float* spectrum, int32_t sampleRate, CSmsFrame& previous,
                               int32_t bins, int32_t hop, float ramp);
    int AddResidualToSpectrum(const CSmsFrame& frame, float* spectrum, int32_t sampleRate, int32_t halfRate,
                              int32_t bins, int32_t shaping, float shapingFrequency);
    // Inverse-transforms the spectrum and windows it into block() (fftSize() samples, the
    // zero-time sample in the middle).
    int InverseFft();
    int ApplySynthesisWindow(const float* y, float* out) const;

    // The peak shape: W(p / 512 - 4) for p = 0 .. 4095, W the transform of the four-term
    // Blackman-Harris window normalised to W(0) = 1, in single precision.
    static const std::array<double, kPeakTableSize>& PeakTable();

    int32_t blockSize() const { return blockSize_; }
    int32_t fftSize() const { return fftSize_; }
    int32_t windowLength() const { return windowLength_; }
    int32_t windowOffset() const { return windowOffset_; }
    float windowGain() const { return windowGain_; }
    float ramp() const { return ramp_; }
    int32_t sampleRate() const { return sampleRate_; }
    int32_t sampleCounter() const { return sampleCounter_; }
    int32_t residualFrameCounter() const { return residualFrameCounter_; }
    const std::vector<float>& synthesisWindow() const { return synthesisWindow_; }
    const std::vector<float>& reciprocalWindow() const { return reciprocalWindow_; }
    float* spectrum() { return spectrum_.data(); }
    const float* block() const { return block_.data(); }
    const int16_t* output() const { return output_.data(); }
    const CEnvelope& phaseCurve() const { return phaseCurve_; }
    const PulseRecord& pulse(int layer) const { return pulses_[static_cast<size_t>(layer)]; }
    const CSmsFrame& slot(int layer) const { return slots_[static_cast<size_t>(layer)]; }
    const float* residualPhases() const { return residualPhase_.data(); }
    CInverseFft::Backend fftBackend() const { return fft_->backend(); }

private:
    double Param(int32_t id, double t, double fallback) const;
    // Fills the bins' dB values (and phases with stored phases) from the frame's points.
    void SampleResidualPoints(const CSmsFrame& frame, int32_t bins, int32_t used, double step);
    void DrawResidualPhases(int32_t bins);
    void ShapeResidual(int32_t bins, int32_t sampleRate, float shapingFrequency);
    void PlaceResidual(const CSmsFrame& frame, float* spectrum, int32_t bins) const;

    const CSynthParams* params_;
    CSmsTrackFile* trackFile_;
    CRandSource& random_;

    // Spectral core.
    int32_t blockSize_ = 0;
    int32_t fftSize_ = 0;
    int32_t windowLength_ = 0;
    int32_t windowOffset_ = 0;
    float windowFactor_ = 2.0f;
    float windowGain_ = 1.0f;
    float ramp_ = 50.0f;
    uint8_t windowKind_ = 11;
    int32_t prerecorded_ = 0;
    std::vector<float> synthesisWindow_;
    std::vector<float> reciprocalWindow_;
    std::vector<float> spectrum_;
    std::vector<float> block_;
    CInverseFft::Backend backend_;
    std::unique_ptr<CInverseFft> fft_;
    // Residual per bin: level (dB), phase and its cosine and sine (rotated with the phase).
    std::vector<float> residualMagnitude_;
    std::vector<float> residualPhase_;
    std::vector<float> residualCos_;
    std::vector<float> residualSin_;
    int32_t residualFrameCounter_ = 0;

    // Driver.
    uint8_t trackMode_ = 0;
    std::vector<float> accumulator_;
    std::vector<int16_t> output_;
    int32_t sampleCounter_ = 0;
    int32_t sampleRate_ = 44100;
    double framePeriod_ = 0.0;
    CEnvelope phaseCurve_;
    std::array<PulseRecord, kLayers> pulses_;
    std::array<CSmsFrame, kLayers> slots_;
};

}  // namespace cx
