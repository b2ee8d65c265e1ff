// The spectral kernels of the frame synthesizer: sinusoids and residual into the packed
// spectrum, the inverse transform and the synthesis window.
#include "engine/synth/FrameSynthesizer.h"

#include "engine/synth/RandSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace cx {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kSilentDb = -100.0f;
// Window-transform weights of the residual's window-shape placement, taps -3 .. 3.
constexpr float kShapeTaps[7] = {0.01627875f, 0.1969059f, 0.6805436f, 1.0f, 0.6805436f, 0.1969059f, 0.01627875f};

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// The residual's random phases: kPhasorSteps phases spread evenly over (-pi, pi), with their
// cosines and sines, so that a frame's phases are drawn without a sine per bin.
constexpr int kPhasorBits = 12;
constexpr size_t kPhasorSteps = size_t(1) << kPhasorBits;
struct PhasorTable {
    std::array<float, kPhasorSteps> phase, cos, sin;
};

const PhasorTable& Phasors()
{
    static const PhasorTable table = [] {
        PhasorTable t;
        for (size_t i = 0; i < kPhasorSteps; ++i) {
            const double phase = (double(i) + 0.5) / double(kPhasorSteps) * kTwoPi - kPi;
            t.phase[i] = static_cast<float>(phase);
            t.cos[i] = static_cast<float>(std::cos(phase));
            t.sin[i] = static_cast<float>(std::sin(phase));
        }
        return t;
    }();
    return table;
}

// 32768 * 10^(dB / 20)
float Linear(float db) { return 32768.0f * std::exp(db * 0.11512925f); }

// Adds v e^(i phase) at bin b of the packed spectrum, folding bins outside 0 .. n back
// conjugated; bins 0 and n take the doubled real part.
void AddToBin(float* spectrum, int32_t b, int32_t n, float re, float im)
{
    if (b > 0 && b < n) {
        spectrum[2 * b] += re;
        spectrum[2 * b + 1] += im;
    } else if (b == 0) {
        spectrum[0] += 2.0f * re;
    } else if (b == n) {
        spectrum[1] += 2.0f * re;
    } else if (b < 0) {
        AddToBin(spectrum, -b, n, re, -im);
    } else {
        AddToBin(spectrum, 2 * n - b, n, re, -im);
    }
}

}  // namespace

const std::array<double, CFrameSynthesizer::kPeakTableSize>& CFrameSynthesizer::PeakTable()
{
    static const std::array<double, kPeakTableSize> table = [] {
        constexpr double a[4] = {0.35875, 0.48829, 0.14128, 0.01168};
        std::array<double, kPeakTableSize> t{};
        for (int p = 0; p < kPeakTableSize; ++p) {
            const double d = p / 512.0 - 4.0;
            double w = a[0] * Sinc(d);
            for (int m = 1; m <= 3; ++m)
                w += a[m] / 2.0 * (Sinc(d - m) + Sinc(d + m));
            t[static_cast<size_t>(p)] = static_cast<float>(w / a[0]);
        }
        return t;
    }();
    return table;
}

int CFrameSynthesizer::AddSinusoidsToSpectrum(CSmsFrame& frame, float* spectrum, int32_t sampleRate,
                                              CSmsFrame& previous, int32_t bins, int32_t hop, float ramp)
{
    if (!frame.Has(FRM_AMPLITUDES | FRM_FREQUENCIES)) {
        frame.sinusoidCount = 0;
        frame.contentFlags &= ~uint32_t(FRM_SINUSOID_GROUP);
        return 0;
    }
    const int32_t count = frame.sinusoidCount;
    const size_t ucount = static_cast<size_t>(count);
    if (previous.phases.size() < ucount)
        previous.phases.resize(ucount, 0.0f);
    const bool ownPhases = (frame.contentFlags & FRM_PHASES) != 0;
    const int32_t previousCount = previous.sinusoidCount;
    const int32_t nyquist = sampleRate / 2;
    const double advance = kPi / sampleRate * hop * (ramp > 0.0f ? 1.0 : 2.0);
    const auto& table = PeakTable();

    double phase = 0.0;
    for (size_t i = 0; i < ucount; ++i) {
        const float amplitude = frame.amplitudes[i];
        const float f = frame.frequencies[i];
        if (amplitude != kNoAmplitude && f > 0.0f && f < nyquist) {
            const bool isNew = static_cast<int32_t>(i) >= previousCount || previous.amplitudes[i] == kNoAmplitude;
            if (ownPhases) {
                phase = frame.phases[i];
            } else {
                phase = isNew ? random_.Centered() * kTwoPi : previous.phases[i] + (f + previous.frequencies[i]) * advance;
                phase -= std::floor(phase / kTwoPi) * kTwoPi;
            }
            // Eight bins of the window transform around the bin position x.
            const float a = Linear(amplitude);
            const double x = 2.0 * bins * f / sampleRate;
            const int32_t b0 = static_cast<int32_t>(x) - 3;
            const int32_t t = static_cast<int32_t>((1.0 - (x - std::floor(x))) * 512.0 + 0.5);
            const float re = a * static_cast<float>(std::cos(phase));
            const float im = a * static_cast<float>(std::sin(phase));
            const int32_t taps = t < 512 ? 8 : 7;  // at t = 512 the eighth value lies past the table
            if (b0 > 0 && b0 + taps <= bins) {
                float* slot = spectrum + 2 * b0;
                for (int32_t j = 0; j < taps; ++j) {
                    const float w = static_cast<float>(table[static_cast<size_t>(512 * j + t)]);
                    slot[2 * j] += w * re;
                    slot[2 * j + 1] += w * im;
                }
            } else {
                for (int32_t j = 0; j < taps; ++j) {
                    const float w = static_cast<float>(table[static_cast<size_t>(512 * j + t)]);
                    AddToBin(spectrum, b0 + j, bins, w * re, w * im);
                }
            }
        }
        previous.phases[i] = static_cast<float>(phase);
    }

    // The previous-frame record keeps what was drawn.
    previous.sinusoidCount = count;
    previous.frequencies.assign(frame.frequencies.begin(), frame.frequencies.begin() + count);
    previous.amplitudes.assign(frame.amplitudes.begin(), frame.amplitudes.begin() + count);
    previous.pitch = frame.pitch;
    previous.contentFlags |= FRM_SINUSOID_GROUP;
    return 0;
}

void CFrameSynthesizer::DrawResidualPhases(int32_t bins)
{
    // Every frame draws its own phases. (Phases kept from frame to frame and only moved along
    // the bins make each frame's noise nearly the last one's, and the residual buzzes at the
    // frame rate, 172 Hz.) Each phase is one of the table's, picked by the top bits of a draw.
    const PhasorTable& table = Phasors();
    constexpr int kDropBits = 15 - kPhasorBits;
    residualPhase_[0] = 0.0f;
    residualCos_[0] = 1.0f;
    residualSin_[0] = 0.0f;
    for (size_t k = 1; k <= static_cast<size_t>(bins); ++k) {
        const size_t i = static_cast<size_t>(random_.Next() >> kDropBits);
        residualPhase_[k] = table.phase[i];
        residualCos_[k] = table.cos[i];
        residualSin_[k] = table.sin[i];
    }
}

void CFrameSynthesizer::SampleResidualPoints(const CSmsFrame& frame, int32_t bins, int32_t used, double step)
{
    const bool storedPhases = (frame.contentFlags & FRM_RESIDUAL_PHASES) != 0;
    const float* points = frame.residualMagnitudes.data();
    const float* phases = storedPhases ? frame.residualPhases.data() : nullptr;
    const int32_t last = used - 1;
    // Steps of exactly 1, 2 or 4 points per bin take every such point; points past the last
    // leave the bin silent.
    int32_t stride = 0;
    for (int32_t whole : {1, 2, 4})
        if (std::abs(step - whole) < 1e-8)
            stride = whole;
    for (int32_t k = 0; k <= bins; ++k) {
        const size_t bk = static_cast<size_t>(k);
        if (stride) {
            const int64_t i = int64_t{k} * stride;
            if (i <= last) {
                residualMagnitude_[bk] = points[i];
                if (phases)
                    residualPhase_[bk] = phases[i];
            } else {
                residualMagnitude_[bk] = kSilentDb;
            }
            continue;
        }
        const double x = k * step;
        const int32_t i = static_cast<int32_t>(x);
        if (i >= 0 && i < last) {
            const double w = x - i;
            residualMagnitude_[bk] = static_cast<float>(points[i] + (points[i + 1] - points[i]) * w);
            if (phases)
                residualPhase_[bk] = static_cast<float>(phases[i] + (phases[i + 1] - phases[i]) * w);
        } else if (i == last && last >= 0) {
            residualMagnitude_[bk] = points[last];
            if (phases)
                residualPhase_[bk] = phases[last];
        } else {
            residualMagnitude_[bk] = kSilentDb;
        }
    }
    if (phases)
        for (int32_t k = 0; k <= bins; ++k) {
            residualCos_[static_cast<size_t>(k)] = std::cos(residualPhase_[static_cast<size_t>(k)]);
            residualSin_[static_cast<size_t>(k)] = std::sin(residualPhase_[static_cast<size_t>(k)]);
        }
}

void CFrameSynthesizer::ShapeResidual(int32_t bins, int32_t sampleRate, float shapingFrequency)
{
    // A one-pole-like weighting of each bin by c = (1 + cos theta) / 2, d = (1 - sin theta) / 2,
    // theta = pi k / K, K the bin of the shaping frequency.
    const double k0 = static_cast<double>(shapingFrequency) / sampleRate * bins;
    for (int32_t k = 0; k <= bins; ++k) {
        const size_t bk = static_cast<size_t>(k);
        const double theta = kPi * k / k0;
        const double c = (1.0 + std::cos(theta)) / 2.0;
        const double d = (1.0 - std::sin(theta)) / 2.0;
        const double a = Linear(residualMagnitude_[bk]);
        const double re = a * residualCos_[bk], im = a * residualSin_[bk];
        const double sr = re * c - im * d, si = im * c + re * d;
        const double magnitude = std::hypot(sr, si);
        residualMagnitude_[bk] = magnitude > 0.0 ? static_cast<float>(20.0 * std::log10(magnitude / 32768.0)) : kSilentDb;
        residualPhase_[bk] = static_cast<float>(std::atan2(si, sr));
        residualCos_[bk] = std::cos(residualPhase_[bk]);
        residualSin_[bk] = std::sin(residualPhase_[bk]);
    }
}

void CFrameSynthesizer::PlaceResidual(const CSmsFrame& frame, float* spectrum, int32_t bins) const
{
    const size_t n = static_cast<size_t>(bins);
    if (!(frame.contentFlags & FRM_RESIDUAL_STORED_FORM)) {
        // Bins 0 and n are set, not added: the last residual of a step holds them.
        spectrum[0] = Linear(residualMagnitude_[0]) * residualCos_[0];
        spectrum[1] = Linear(residualMagnitude_[n]) * residualCos_[n];
        for (size_t k = 1; k < n; ++k) {
            const float a = Linear(residualMagnitude_[k]);
            spectrum[2 * k] += a * residualCos_[k];
            spectrum[2 * k + 1] += a * residualSin_[k];
        }
        return;
    }
    // Each bin drawn through the window's transform, seven taps wide.
    for (int32_t k = 0; k <= bins; ++k) {
        const size_t bk = static_cast<size_t>(k);
        const float a = Linear(residualMagnitude_[bk]);
        for (int32_t m = -3; m <= 3; ++m) {
            const int32_t b = k + m;
            const float v = a * kShapeTaps[m + 3];
            const float re = v * residualCos_[bk], im = v * residualSin_[bk];
            if (b > 0 && b < bins) {
                spectrum[2 * b] += re;
                spectrum[2 * b + 1] += im;
            } else if (b == 0 || b == bins) {
                spectrum[b == 0 ? 0 : 1] += m == 0 ? re : 2.0f * re;
            } else if (b < 0) {
                if (k != 0) {
                    spectrum[2 * -b] += re;
                    spectrum[2 * -b + 1] -= im;
                }
            } else if (k < bins) {
                const int32_t mirror = 2 * bins - b;
                spectrum[2 * mirror] += re;
                spectrum[2 * mirror + 1] -= im;
            }
        }
    }
}

int CFrameSynthesizer::AddResidualToSpectrum(const CSmsFrame& frame, float* spectrum, int32_t sampleRate,
                                             int32_t halfRate, int32_t bins, int32_t shaping, float shapingFrequency)
{
    // q maps the frame's points (spanning 0 .. halfRate) onto the bins (spanning 0 .. rate / 2).
    int32_t c = std::min<int32_t>(frame.residualCount, static_cast<int32_t>(frame.residualMagnitudes.size()));
    if (frame.contentFlags & FRM_RESIDUAL_PHASES)
        c = std::min<int32_t>(c, static_cast<int32_t>(frame.residualPhases.size()));
    const double q = halfRate > 0 ? static_cast<double>(sampleRate) / (2.0 * halfRate) : 1.0;
    int32_t used = c;
    double step;
    if (q >= 1.0) {
        step = (c - 1) * q / bins;
    } else {
        used = static_cast<int32_t>(c * q);
        step = static_cast<double>(used - 1) / bins;
    }
    if (!(frame.contentFlags & FRM_RESIDUAL_PHASES))
        DrawResidualPhases(bins);
    ++residualFrameCounter_;
    if (c > 0 && (frame.contentFlags & FRM_RESIDUAL_MAGNITUDES))
        SampleResidualPoints(frame, bins, used, step);
    else
        std::fill_n(residualMagnitude_.begin(), bins + 1, kSilentDb);
    if (shaping && shapingFrequency > 0.0f)
        ShapeResidual(bins, sampleRate, shapingFrequency);
    PlaceResidual(frame, spectrum, bins);
    return 1;
}

int CFrameSynthesizer::InverseFft()
{
    const float* y = fft_->Run(spectrum_.data());
    ApplySynthesisWindow(y, block_.data());
    return 0;
}

int CFrameSynthesizer::ApplySynthesisWindow(const float* y, float* out) const
{
    // The two halves swap, so the zero-time sample lands in the middle of the block.
    const int32_t n = fftSize_ / 2;
    const float* s = synthesisWindow_.data() + windowOffset_;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = s[i] * y[i + n];
        out[i + n] = s[i + n] * y[i];
    }
    return 0;
}

}  // namespace cx
