/*
 * Renders one spectral frame per step into a block of 16-bit samples. The constructor takes its
 * sizes from the parameter bank (or fixed defaults) through InitCore, sizes the two-block
 * accumulator and one-block output, and fills a random phase curve. RenderStep converts pitches to
 * Hz and shifts the accumulator one block. It then sets or frees phases through MakePhases, adds
 * the frame's residual and sinusoids through RenderFrames, inverse-transforms, overlap-adds and
 * clips. MakePhases keeps each layer's pulse grid across steps, timed by the sample counter that
 * RenderStep advances, and an unvoiced frame resets every grid.
 */
#include "engine/synth/FrameSynthesizer.h"

#include "engine/db/SynthParams.h"
#include "engine/synth/RandSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cx {

namespace {

constexpr float kPiF = 3.1415927f;
constexpr int kPhaseCurvePoints = 80;

}  // namespace

// Cents count from 440 Hz: 1200 gives 880 Hz, -1200 gives 220 Hz, 0 gives 440 Hz; the unvoiced
// marker is matched exactly.
double CentsToHz(float cents)
{
    if (cents == kUnvoicedPitch)
        return 0.0;
    constexpr float kPerCent = 1.0f / 1200.0f;
    return 440.0 * std::exp2(static_cast<double>(cents * kPerCent));
}

// Rounding is by adding or subtracting 0.5 before truncation: 2.5 gives 3, -2.5 gives -3, 40000
// gives 32765.
int16_t CFrameSynthesizer::ClipSample(float v)
{
    if (v >= 0.0f)
        return static_cast<int16_t>(std::min(v, kClip) + 0.5f);
    if (v < 0.0f)
        return static_cast<int16_t>(std::max(v, -kClip) - 0.5f);
    return 0;  // not a number
}

double CFrameSynthesizer::PitchHz(const CSmsFrame& frame)
{
    if (frame.pitch == kUnvoicedPitch)
        return 0.0;
    if (frame.contentFlags & FRM_PITCH_IN_CENTS)
        return CentsToHz(frame.pitch);
    return frame.pitch;
}

CFrameSynthesizer::CFrameSynthesizer(const CSynthParams* params, CSmsTrackFile* trackFile, CRandSource& random,
                                     CInverseFft::Backend backend)
    : params_(params), trackFile_(trackFile), random_(random), backend_(backend)
{
    if (params_)
        InitCore(WholePart(params_->GetValue(160, 0.0)), static_cast<uint8_t>(params_->GetValue(158, 0.0)),
                 static_cast<float>(params_->GetValue(159, 0.0)), WholePart(params_->GetValue(161, 0.0)),
                 WholePart(params_->GetValue(167, 0.0)));
    else
        InitCore(128, 11, 2.0f, 50, 0);

    trackMode_ = params_ ? static_cast<uint8_t>(params_->GetValue(163, 0.0)) : 0;
    sampleRate_ = params_ ? WholePart(params_->GetValue(147, 0.0)) : 44100;
    // Needs InitCore to have set blockSize_ first; 128 samples at 44100 Hz give about 2.9 ms, half
    // of which MakePhases allows as slack when counting pulses.
    framePeriod_ = static_cast<double>(blockSize_) / sampleRate_;
    // Two blocks: the first is emitted at the end of the step, the second carries the windowed
    // block's tail into the next step.
    accumulator_.assign(2 * static_cast<size_t>(blockSize_), 0.0f);
    output_.assign(static_cast<size_t>(blockSize_), 0);

    // Random phase curve over normalised frequency (Hz / 22050): 80 points, each uniform in
    // +-parameter 77.
    const double spread = Param(77, 0.0, std::numbers::pi / 4);
    phaseCurve_.Configure(CEnvelope::kTable, 1, 1, -kPiF, kPiF, 0.0f, 2, 0, 0);
    // Point i sits at i * 0.0125, so the curve covers 0 to 0.9875 of the normalised range, about
    // 21774 Hz.
    for (int i = 0; i < kPhaseCurvePoints; ++i)
        phaseCurve_.SetValueAt(i * 0.0125, static_cast<float>(random_.Centered() * spread));
}

CFrameSynthesizer::~CFrameSynthesizer() = default;

double CFrameSynthesizer::Param(int32_t id, double t, double fallback) const
{
    return params_ ? params_->GetValue(id, t) : fallback;
}

int CFrameSynthesizer::RenderStep(CSmsFrame& frame, CSmsFrame* previous, float upperFrequency, int32_t source,
                                  int32_t /*flag*/, CSmsFrame* /*extra*/)
{
    // 1. Pitches in Hz from here on.
    for (CSmsFrame* f : {&frame, previous}) {
        if (f && (f->contentFlags & FRM_PITCH_IN_CENTS)) {
            f->pitch = static_cast<float>(CentsToHz(f->pitch));
            f->contentFlags &= ~uint32_t(FRM_PITCH_IN_CENTS);
        }
    }
    // 2. The accumulator moves one block on; the spectrum starts empty.
    const size_t n = static_cast<size_t>(blockSize_);
    // The carried half becomes the half emitted this step, and the freed half is zeroed for the
    // new tail.
    std::copy(accumulator_.begin() + static_cast<std::ptrdiff_t>(n), accumulator_.end(), accumulator_.begin());
    std::fill(accumulator_.begin() + static_cast<std::ptrdiff_t>(n), accumulator_.end(), 0.0f);
    std::fill(spectrum_.begin(), spectrum_.end(), 0.0f);

    // 3. The render list: the frame alone (the pitch-shifted layers are off in this system).
    PulseRecord& pulse = pulses_[0];
    // Only layer 0 is rendered, so only its pulse grid and slot change here.
    pulse.source = source;
    const double t = frame.time;
    const int32_t phaseSwitch = WholePart(Param(75, t, 1.0));
    const int32_t phaseKeep = WholePart(Param(76, t, 1.0));

    // 4. A voiced pitch moves toward the frame's second pitch by parameter 105 (1 keeps it).
    const bool voiced = frame.pitch > 0.0f;
    if (voiced) {
        const double toward = Param(105, t, 1.0);
        // Linear move toward the companion: pitch 220, companion 200 and factor 0.5 give 210;
        // factor 0 gives the companion itself.
        if (toward != 1.0)
            frame.pitch = static_cast<float>((frame.pitch - frame.pitchCompanion) * toward + frame.pitchCompanion);
    } else {
        // 6. Unvoiced frames end every pulse grid.
        for (PulseRecord& p : pulses_)
            p.Reset();
    }

    // 7. Phases.
    if (phaseSwitch != 0) {
        // Without phase keeping, stored phases are dropped, so at a new grid MakePhases fills
        // fresh ones from the phase curve (it fills phases only when the frame has none).
        if (phaseKeep == 0)
            frame.Free(FRM_PHASES, 1);
        MakePhases(frame, pulse, phaseKeep, upperFrequency);
    } else {
        // With phases off the grid is also reset, so turning them on later starts a new grid
        // rather than continuing a stale one.
        frame.Free(FRM_PHASES, 1);
        pulse.Reset();
    }

    // 8. Residual shaping switch and pitch.
    const int32_t residualSwitch = WholePart(Param(69, t, 0.0));
    // Parameter 15 scales the frame's Hz pitch for residual shaping; unvoiced frames give 0.
    const float residualPitch = voiced ? static_cast<float>(Param(15, t, 1.0) * frame.pitch) : 0.0f;

    // 9. The spectrum of the step.
    CSmsFrame* list[] = {&frame};
    // The fallback mode 3 sets both bits, adding residual and sinusoids.
    RenderFrames(WholePart(Param(0, t, 3.0)), 1, list, slots_.data(), upperFrequency, residualSwitch,
                 residualPitch);

    // 10. Scale, transform, window.
    for (float& v : spectrum_)
        v *= 0.25f;
    InverseFft();

    // 11. Overlap-add the two blocks around the middle of the windowed block.
    const float* centre = block_.data() + fftSize_ / 2;
    // Reading centre[i - blockSize_] requires fftSize_ to be at least twice blockSize_; the half
    // before the middle completes this step's output, the half after starts the next.
    for (size_t i = 0; i < n; ++i) {
        accumulator_[i] += centre[static_cast<std::ptrdiff_t>(i) - blockSize_];
        accumulator_[n + i] += centre[i];
    }

    // 12.
    for (size_t i = 0; i < n; ++i)
        output_[i] = ClipSample(accumulator_[i]);
    // 13.
    sampleCounter_ += blockSize_;
    return 0;
}

int CFrameSynthesizer::RenderFrames(int32_t mode, int32_t frameCount, CSmsFrame* const* frames, CSmsFrame* slots,
                                    float upperFrequency, int32_t residualSwitch, float residualPitch)
{
    if (frameCount < 1 || !frames)
        return 0;
    // A positive ramp doubles the residual's band from a quarter to half of fftSize_.
    const int32_t band = ramp_ > 0.0f ? fftSize_ / 2 : fftSize_ / 4;
    for (int32_t i = 0; i < frameCount; ++i) {
        CSmsFrame& frame = *frames[i];
        if ((mode & 2) && (frame.contentFlags & (FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES)) &&
            frame.residualCount > 0)
            AddResidualToSpectrum(frame, spectrum_.data(), sampleRate_, WholePart(upperFrequency), band,
                                  residualSwitch, residualPitch);
        if ((mode & 1) && (frame.contentFlags & FRM_SINUSOID_GROUP) && frame.sinusoidCount > 0)
            AddSinusoidsToSpectrum(frame, spectrum_.data(), sampleRate_, slots[i], fftSize_ / 2, blockSize_, ramp_);
        // Each layer's slot keeps the time of the frame rendered there, and it is passed to
        // AddSinusoidsToSpectrum as the previous frame.
        slots[i].time = frame.time;
    }
    return 0;
}

int CFrameSynthesizer::MakePhases(CSmsFrame& frame, PulseRecord& pulse, int32_t phaseKeep, float /*upperFrequency*/)
{
    const double f0 = PitchHz(frame);
    if (!(f0 > 0.0)) {
        pulse.Reset();
        return 0;
    }
    const double period = 1.0 / f0;
    const double t = static_cast<double>(sampleCounter_) / sampleRate_;
    const int32_t count = frame.sinusoidCount;

    // A new grid starts when there is none or the step's time is not past the grid's start.
    if (pulse.pulseStart < 0.0 || t <= pulse.pulseStart) {
        // A new pulse grid: harmonic frequencies and phases from the phase curve.
        pulse.pulseStart = t;
        pulse.nextPulse = t + period;
        // Only frames with more than two sinusoids and no stored phases get new ones; nonzero
        // frequencies are snapped to exact harmonics (i + 1) * f0 first.
        if (count > 2 && !(frame.contentFlags & FRM_PHASES)) {
            if (frame.contentFlags & FRM_FREQUENCIES)
                for (int32_t i = 0; i < count; ++i)
                    if (frame.frequencies[static_cast<size_t>(i)] > 0.0f)
                        frame.frequencies[static_cast<size_t>(i)] = static_cast<float>((i + 1) * f0);
            frame.AllocSinusoids(count, FRM_PHASES, 1);
            const double split = Param(79, frame.time, 2000.0);
            const double lowOffset = Param(81, frame.time, std::numbers::pi);
            const double highFactor = Param(84, frame.time, 0.5);
            const double highOffset = Param(83, frame.time, 0.0);
            for (int32_t i = 0; i < count; ++i) {
                const double f = (i + 1) * f0;
                // The multiplier is 1/22050: harmonic 3 of 200 Hz, 600 Hz, reads the curve at
                // about 0.0272.
                const double curve = phaseCurve_.ValueAt(f * 4.5351473922902495e-05);
                // Below the split (2000 Hz without a bank) the curve is offset by pi; above it the
                // curve is halved and offset by 0.
                const double phase = f < split ? curve + lowOffset : curve * highFactor + highOffset;
                frame.phases[static_cast<size_t>(i)] = static_cast<float>(phase);
            }
        }
        return 0;
    }

    // The grid goes on: the mean period of the last pulse and this pitch.
    const double mean = ((pulse.nextPulse - pulse.pulseStart) + period) * 0.5;
    pulse.nextPulse = pulse.pulseStart + mean;
    const double since = t - pulse.pulseStart;
    // Whole pulses since the grid's start, kept as a double: a pitch from a damaged frame may
    // give counts beyond any integer type.
    double pulses = std::floor(since / mean);
    // Example: since 0.010 s and mean 0.0045 s give 2 pulses with 0.001 s left; with period 0.004
    // s and a 2.9 ms block the threshold is 0.00255 s, so the count stays 2.
    if (since - pulses * mean > period - framePeriod_ / 2)
        pulses += 1.0;
    if (Param(78, frame.time, 1.0) == 0.0 && pulses < 0.0)
        return 0;
    if (phaseKeep && frame.Has(FRM_PHASES | FRM_FREQUENCIES)) {
        const double delta = since - pulses * mean;
        for (int32_t i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(i);
            const double f = frame.frequencies[k] > 0.0f ? frame.frequencies[k] : (i + 1) * f0;
            double phase = frame.phases[k] + kTwoPi * f * delta;
            // Each phase advances by 2 pi f times the time since the last counted pulse, then
            // wraps into 0 .. 2 pi.
            phase -= kTwoPi * std::floor(phase / kTwoPi);
            frame.phases[k] = static_cast<float>(phase);
        }
    }
    if (pulses > 0.0) {
        // Moving the grid's start to the last counted pulse keeps later counts small; the next
        // pulse is set one current period on.
        pulse.pulseStart += pulses * mean;
        pulse.nextPulse = pulse.pulseStart + period;
    }
    return 0;
}

}  // namespace cx
