// CSmsFrame: conversion between relative and absolute content, model evaluation, levels and
// the high-band table operations.
#include "engine/db/SmsFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace cx {

namespace {

// Position i of n evenly spaced positions over 0..1 (a single position lies at 0).
double Fraction(int32_t i, int32_t n)
{
    // Spreads n positions evenly over 0..1 with the last at exactly 1, e.g. i = 2 of n = 5 gives
    // 0.5; the n > 1 test keeps a count of 0 or 1 from dividing by zero.
    return n > 1 ? double(i) / double(n - 1) : 0.0;
}

// Runs the harmonics' recurrences over the samples of the period and tracks the extremes of
// their sum. The arrays hold a multiple of 8 entries; four-wide vectors with two accumulators
// keep the per-sample sum off one long chain of additions.
typedef double Vec4 __attribute__((vector_size(32), aligned(8)));  // unaligned access

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
// With GCC on x86-64, an AVX2 version and a default version of the routine are built, and one is
// chosen at run time by the processor's support; the results are the same.
__attribute__((target_clones("avx2", "default")))
#endif
void PeriodExtremes(double* curIn, double* prevIn, const double* twoCosIn, int count, int period,
                    double& maximum, double& minimum)
{
    // Vec4 is only 8-byte aligned, so the double arrays need no 32-byte alignment. The inner loop
    // takes two vectors per step, so count must be a multiple of 8, or it reads past the arrays.
    Vec4* cur = reinterpret_cast<Vec4*>(curIn);
    Vec4* prev = reinterpret_cast<Vec4*>(prevIn);
    const Vec4* twoCos = reinterpret_cast<const Vec4*>(twoCosIn);
    const int vectors = count / 4;
    // Step t sums x_h(t) over every harmonic before advancing the recurrence, so the sums cover t
    // = 0..period-1. Zero padding entries stay 0 and add nothing.
    for (int t = 0; t < period; ++t) {
        Vec4 a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
        for (int k = 0; k < vectors; k += 2) {
            const Vec4 c0 = cur[k], c1 = cur[k + 1];
            a += c0;
            b += c1;
            // Each value is loaded into c0 and c1 before being overwritten, so prev gets the old
            // value and the update is x(t+1) = 2 cos(theta) x(t) - x(t-1).
            cur[k] = twoCos[k] * c0 - prev[k];
            cur[k + 1] = twoCos[k + 1] * c1 - prev[k + 1];
            prev[k] = c0;
            prev[k + 1] = c1;
        }
        const Vec4 sum = a + b;
        const double x = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        // maximum and minimum are in-out, so the caller has to seed them.
        maximum = std::max(maximum, x);
        minimum = std::min(minimum, x);
    }
}

}  // namespace

// The steps run in a fixed order, each gated by a mask bit and by the content flags. Step 4 clears
// FRM_PITCH, which step 5 needs before it will build amplitudes from the model. Only a failed
// Allocate returns a code other than FRM_OK. Each step clears the flag it consumed, so a repeated
// call does not apply a level or scale twice.
int CSmsFrame::Convert(uint32_t mask, int32_t residualBins, float snap, int32_t,
                       float warpReference, float upperFrequency, float shift, int32_t, int32_t,
                       int32_t, int32_t keep)
{
    // 1. Samples to their absolute scale.
    if ((mask & 0x20) && Has(FRM_SAMPLES | FRM_SAMPLE_SCALE)) {
        // Each sample is multiplied by the scale, truncated and kept in 16-bit range, e.g. 100
        // with scale 2.5 becomes 250.
        for (int32_t i = 0; i < sampleCount; ++i)
            samples[size_t(i)] = SampleFromDouble(samples[size_t(i)] * double(sampleScale));
        contentFlags &= ~uint32_t(FRM_SAMPLE_SCALE);
    }

    // 2. Residual magnitudes from the residual envelope.
    if ((mask & 0x8) && Has(FRM_RESIDUAL_ENVELOPE) && residualEnvelope) {
        // With phases present, the magnitudes keep residualCount so they pair with the phases.
        // Otherwise there are residualBins + 1 values, e.g. 256 bins give 257.
        const int32_t n = Has(FRM_RESIDUAL_PHASES) ? residualCount : residualBins + 1;
        if (n > 0) {
            CSmsAllocRequest rq;
            rq.contentMask = FRM_RESIDUAL_MAGNITUDES;
            rq.residualCount = n;
            // A failed allocation returns before the residual envelope is freed, so the envelope
            // survives.
            if (const int rc = Allocate(rq, 0))
                return rc;
            // Ensures at least n entries before they are written through the raw pointer.
            if (residualMagnitudes.size() < size_t(n))
                residualMagnitudes.resize(size_t(n));
            residualCount = n;
            const CEnvelope& e = *residualEnvelope;
            float* out = residualMagnitudes.data();
            // With a matching count, values are copied one for one. Otherwise the envelope is
            // resampled: a sample array at sample positions (n = 5 over 9 samples reads 0, 2, 4,
            // 6, 8), a point envelope at fractions 0..1.
            if (e.Count() == n) {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = e.IsSampleArray() ? e.Sample(i) : e.Point(i).value;
            } else if (e.IsSampleArray()) {
                // The max with 0 keeps an empty sample array at position 0.
                const double last = std::max(e.sampleCount() - 1, 0);
                for (int32_t i = 0; i < n; ++i)
                    out[i] = float(e.ValueAt(Fraction(i, n) * last));
            } else {
                for (int32_t i = 0; i < n; ++i)
                    out[i] = float(e.ValueAt(Fraction(i, n)));
            }
        }
        Free(FRM_RESIDUAL_ENVELOPE, keep);
    }

    // 3. Residual magnitudes to absolute levels.
    if ((mask & 0x10) && Has(FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_LEVEL)) {
        // Adds the dB level back that step 4 of BuildSpectralEnvelope subtracted.
        for (int32_t i = 0; i < residualCount; ++i)
            residualMagnitudes[size_t(i)] += residualLevel;
        contentFlags &= ~uint32_t(FRM_RESIDUAL_LEVEL);
    }

    // 4. Frequencies from multiples of the pitch to Hz.
    if ((mask & 0x4) && Has(FRM_PITCH | FRM_FREQUENCIES)) {
        // An unvoiced frame (f0 = 0) keeps relative frequencies and FRM_PITCH, which also keeps
        // step 5's model from running.
        const double f0 = PitchHz();
        if (f0 > 0.0) {
            // A snap of 1 (within 1e-8) replaces each nonzero multiple with its harmonic number,
            // e.g. sinusoid 2 at 3.02 becomes 3 and, at 200 Hz, 600 Hz. A zero frequency stays 0.
            const bool harmonic = snap >= 0.99999999 && snap <= 1.00000001;
            for (int32_t i = 0; i < sinusoidCount; ++i) {
                float& f = frequencies[size_t(i)];
                if (harmonic && f != 0.0f)
                    f = float(i + 1);
                f = float(f * f0);
            }
            contentFlags &= ~uint32_t(FRM_PITCH);
        }
    }

    // 5. Amplitudes from the model, or 6. amplitudes to absolute levels.
    const bool model = (mask & 0x1) && Has(FRM_FREQUENCIES) && !(contentFlags & FRM_PITCH) &&
                       !(contentFlags & FRM_AMPLITUDES) &&
                       (contentFlags & (FRM_RESONANCES_0 | FRM_EXCITATION_0));
    // The model runs only on absolute frequencies, without amplitudes, and with set 0 resonances
    // or excitation.
    if (model) {
        const bool hadPhases = contentFlags & FRM_PHASES;
        CSmsAllocRequest rq;
        rq.contentMask = FRM_AMPLITUDES | FRM_PHASES;
        rq.sinusoidCount = sinusoidCount;
        // Fresh phases are cleared. Existing ones are kept, though each sinusoid the model
        // evaluates gets its phase overwritten.
        if (const int rc = Allocate(rq, hadPhases ? 0 : 1))
            return rc;
        Free(FRM_SPECTRAL_ENVELOPE, keep);
        float cutoff = 0.0f;
        // The cutoff is found once for the whole loop instead of once per EvaluateModel call.
        ResonanceCutoff(&cutoff, 0);
        // w = R (g / R)^(2^-x): the frequency warp of the model
        const double exponent = std::exp2(-warpExponent);
        const double reference = warpReference;
        for (int32_t i = 0; i < sinusoidCount; ++i) {
            const double f = frequencies[size_t(i)];
            float& amplitude = amplitudes[size_t(i)];
            if (f <= 0.0) {
                amplitude = kNoAmplitude;
                continue;
            }
            // The shift is taken off first. A frequency at or below the shift, or at or above the
            // upper frequency, gets the no-sinusoid marker.
            const double g = f - shift;
            if (g <= 0.0 || g >= upperFrequency) {
                amplitude = kNoAmplitude;
                continue;
            }
            const double warped = exponent == 1.0 ? g : reference * std::pow(g / reference, exponent);
            EvaluateModel(float(warped), upperFrequency, &amplitude, &phases[size_t(i)], 0, &cutoff);
        }
    } else if ((mask & 0x2) && Has(FRM_AMPLITUDES | FRM_AMPLITUDE_LEVEL)) {
        // Marker amplitudes are skipped so that kNoAmplitude survives.
        for (int32_t i = 0; i < sinusoidCount; ++i)
            if (amplitudes[size_t(i)] != kNoAmplitude)
                amplitudes[size_t(i)] += amplitudeLevel;
        contentFlags &= ~uint32_t(FRM_AMPLITUDE_LEVEL);
    }
    return FRM_OK;
}

// The inverse of Convert. Levels are taken out before the envelopes are built, so the envelopes
// hold relative values that Convert's level steps later restore.
int CSmsFrame::BuildSpectralEnvelope(uint32_t mask, float upperFrequency, int32_t keep)
{
    const double U = upperFrequency;
    const double f0 = PitchHz();
    const bool withFrequencies = contentFlags & FRM_FREQUENCIES;
    // A sinusoid counts only with frequencies present, a real amplitude and a nonzero frequency.
    auto usable = [&](int32_t i) {
        return withFrequencies && amplitudes[size_t(i)] != kNoAmplitude && frequencies[size_t(i)] != 0.0f;
    };

    // 1. The amplitude level.
    if ((mask & 0x2) && Has(FRM_AMPLITUDES)) {
        double level = -100.0;
        // Voiced case: the mean linear amplitude over 0..U. One sinusoid at 100 Hz, linear 1000,
        // with U = 1000 gives area 50000 + 450000 = 500000 and mean 500.
        if (f0 > 0.0) {
            // Trapezoids of the linear amplitudes over frequency from (0 Hz, 0), and a final
            // triangle down to the upper frequency.
            double area = 0.0, prevF = 0.0, prevLin = 0.0;
            for (int32_t i = 0; i < sinusoidCount; ++i) {
                if (!usable(i))
                    continue;
                const double lin = LevelLinear(amplitudes[size_t(i)]);
                area += (lin + prevLin) * (frequencies[size_t(i)] - prevF) / 2.0;
                prevF = frequencies[size_t(i)];
                prevLin = lin;
            }
            area += (U - prevF) * prevLin / 2.0;
            level = LevelDb(area / U);
        } else {
            // Unvoiced case: amplitudes go into a table over f/U and are averaged over 0..1. If
            // MeanValue fails, the level stays -100.
            CEnvelope curve;
            curve.Configure(CEnvelope::kTable, 1, 1, 0.0f, 100000.0f, 0.0f, 2, 0, 0);
            for (int32_t i = 0; i < sinusoidCount; ++i)
                if (usable(i))
                    curve.SetValueAt(frequencies[size_t(i)] / U, float(LevelLinear(amplitudes[size_t(i)])));
            float mean = 0.0f;
            if (curve.MeanValue(0.0, 1.0, mean) == 0)
                level = LevelDb(mean);
        }
        // Subtracting the level from every real amplitude makes them relative, e.g. -20 dB with
        // level -30 becomes 10.
        for (int32_t i = 0; i < sinusoidCount; ++i)
            if (amplitudes[size_t(i)] != kNoAmplitude)
                amplitudes[size_t(i)] = float(amplitudes[size_t(i)] - level);
        amplitudeLevel = float(level);
        contentFlags |= FRM_AMPLITUDE_LEVEL;
    }

    // 2. The spectral envelope through the sinusoid peaks.
    if ((mask & 0x1) && Has(FRM_AMPLITUDES | FRM_FREQUENCIES)) {
        // An existing envelope is reset and reused; otherwise a new one is made and flagged.
        if (!(contentFlags & FRM_SPECTRAL_ENVELOPE) || !spectralEnvelope) {
            spectralEnvelope = std::make_unique<CEnvelope>(0);
            contentFlags |= FRM_SPECTRAL_ENVELOPE;
        } else {
            spectralEnvelope->Reset();
        }
        // Anchors of -50 at 0 and at the upper frequency pin both ends, and the peaks lie at f/U
        // between them.
        spectralEnvelope->SetValueAt(0.0, -50.0f);
        spectralEnvelope->SetValueAt(1.0, -50.0f);
        for (int32_t i = 0; i < sinusoidCount; ++i)
            if (usable(i))
                spectralEnvelope->SetValueAt(frequencies[size_t(i)] / U, amplitudes[size_t(i)]);
        // The envelope now stands for the amplitudes, so they are freed.
        Free(FRM_AMPLITUDES, keep);
    }

    // 3. Frequencies relative to the pitch.
    if (mask & 0x4) {
        // Frequencies become multiples of the pitch, e.g. 600 Hz at 200 Hz gives 3.0, and
        // FRM_PITCH marks them relative. Unvoiced frames keep Hz, yet still get the companion
        // flag.
        if (withFrequencies && f0 > 0.0) {
            for (int32_t i = 0; i < sinusoidCount; ++i)
                frequencies[size_t(i)] = float(frequencies[size_t(i)] / f0);
            contentFlags |= FRM_PITCH;
        }
        if (withFrequencies)
            contentFlags |= FRM_PITCH_COMPANION;
    }

    // 4. The residual level.
    if ((mask & 0x10) && Has(FRM_RESIDUAL_MAGNITUDES) && residualCount > 0) {
        // The level is the dB of the mean linear magnitude: all magnitudes at -20 give -20, and
        // each becomes 0.
        double sum = 0.0;
        for (int32_t i = 0; i < residualCount; ++i)
            sum += LevelLinear(residualMagnitudes[size_t(i)]);
        const double level = LevelDb(sum / residualCount);
        for (int32_t i = 0; i < residualCount; ++i)
            residualMagnitudes[size_t(i)] = float(residualMagnitudes[size_t(i)] - level);
        residualLevel = float(level);
        contentFlags |= FRM_RESIDUAL_LEVEL;
    }

    // 5. The residual envelope from the magnitudes.
    if ((mask & 0x8) && Has(FRM_RESIDUAL_MAGNITUDES)) {
        if (!(contentFlags & FRM_RESIDUAL_ENVELOPE) || !residualEnvelope) {
            residualEnvelope = std::make_unique<CEnvelope>(3);
            contentFlags |= FRM_RESIDUAL_ENVELOPE;
        } else {
            residualEnvelope->Reset();
        }
        residualEnvelope->SetValues(residualMagnitudes.data(), residualCount);
        Free(FRM_RESIDUAL_MAGNITUDES, keep);
    }

    // 6. The sample scale.
    if ((mask & 0x20) && Has(FRM_SAMPLES) && sampleCount > 0) {
        // The scale is the mean absolute sample, e.g. 100 and -300 give 200. The samples
        // themselves are left unchanged.
        double sum = 0.0;
        for (int32_t i = 0; i < sampleCount; ++i)
            sum += std::abs(int(samples[size_t(i)]));
        sampleScale = float(sum / sampleCount);
        contentFlags |= FRM_SAMPLE_SCALE;
    }
    return FRM_OK;
}

// Defaults to 15000 Hz. Otherwise it is the midpoint of the first adjacent pair, in stored order,
// that straddles 15000, e.g. 12000 and 16000 give 14000. Every resonance below resonanceCount must
// be allocated.
int CSmsFrame::ResonanceCutoff(float* cutoff, int8_t set) const
{
    // Any nonzero set selects set 1.
    const CSmsResonanceSet& rs = resonanceSets[set ? 1 : 0];
    float c = 15000.0f;
    if ((contentFlags & kResonanceBit[set ? 1 : 0]) && rs.resonanceCount >= 2) {
        for (int32_t i = 1; i < rs.resonanceCount; ++i) {
            const double lo = rs.resonances[size_t(i - 1)]->Frequency();
            const double hi = rs.resonances[size_t(i)]->Frequency();
            if (lo < 15000.0 && 15000.0 < hi) {
                c = float((lo + hi) / 2.0);
                break;
            }
        }
    }
    if (cutoff)
        *cutoff = c;
    return FRM_OK;
}

// The level in dB sums the excitation curve, the residual table at f/upperFrequency and the dB of
// the resonance magnitude sum. The phase starts at 1.2 pi and adds the resonance phases below the
// cutoff. With no resonances, the phase is 0.
int CSmsFrame::EvaluateModel(float f, float upperFrequency, float* levelDb, float* phase,
                             int8_t set, const float* cutoff) const
{
    const int s = set ? 1 : 0;
    const CSmsResonanceSet& rs = resonanceSets[s];
    double level = 0.0;
    double ph = 0.0;
    float c = 0.0f;
    if (cutoff)
        c = *cutoff;
    else
        ResonanceCutoff(&c, int8_t(s));

    const bool excitation = contentFlags & kExcitationBit[s];
    if (excitation)
        level += rs.ExcitationAt(f);
    if ((contentFlags & kTableBit[s]) && rs.residualTable)
        level += rs.residualTable->ValueAt(double(f) / upperFrequency);

    const bool resonances = (contentFlags & kResonanceBit[s]) != 0;
    const bool excitationResonance = excitation && rs.excitationResonanceCount > 0 && rs.excitationResonance;
    // Without resonances or an excitation resonance, no magnitude term is added at all, rather
    // than LevelDb of 0.
    if (resonances || excitationResonance) {
        double sum = 0.0;
        ph = 1.2 * std::numbers::pi;
        // Above 8000 Hz the high-band table stands for the resonances' magnitudes.
        const bool highBandRead = resonances && f > 8000.0f;
        if (resonances) {
            // Between 8000 Hz and the cutoff, the table gives the magnitude, so only the phases
            // are gathered.
            if (f < c && highBandRead) {
                // The magnitudes give way to the table; only the phases count.
                for (int32_t i = 0; i < rs.resonanceCount; ++i)
                    ph += rs.resonances[size_t(i)]->Phase(f);
            } else if (f < c) {
                for (int32_t i = 0; i < rs.resonanceCount; ++i) {
                    double m = 0.0, p = 0.0;
                    rs.resonances[size_t(i)]->Response(f, &m, &p);
                    sum += m;
                    ph += p;
                }
            }
            // Below the cutoff, the phase is lifted by whole turns until it is non-negative. The
            // guard caps this at 100 turns. Above the cutoff, only magnitudes count.
            if (f < c) {
                for (int guard = 0; ph < 0.0 && guard < 4 * kMaxResonances; ++guard)
                    ph += kTwoPi;
            } else if (!highBandRead) {
                for (int32_t i = 0; i < rs.resonanceCount; ++i)
                    sum += rs.resonances[size_t(i)]->Magnitude(f);
            }
        }
        if (excitationResonance && !highBandRead)
            sum += rs.excitationResonance->Magnitude(f);
        if (highBandRead) {
            // The table ends at 22050 Hz: higher frequencies read its last entry.
            const int k = int(std::min(double(f) * 511.0 / 22050.0, double(kHighBandSize - 1)));
            sum = highBand[size_t(k)];
        }
        // A zero sum gives -100 dB.
        level += LevelDb(sum);
    }
    if (levelDb)
        *levelDb = float(level);
    if (phase)
        *phase = float(ph);
    return FRM_OK;
}

// Estimates the peak-to-peak level of the wave that the model's harmonics make at 44100 Hz. The
// level stays 0 for an unvoiced frame or for a set without resonance content.
int CSmsFrame::PeakWaveLevel(float* level, int8_t set) const
{
    const int s = set ? 1 : 0;
    if (level)
        *level = 0.0f;
    const double f0 = PitchHz();
    const CSmsResonanceSet& rs = resonanceSets[s];
    const bool resonances = (contentFlags & kResonanceBit[s]) && rs.resonanceCount > 0;
    const bool excitationResonance = (contentFlags & kExcitationBit[s]) && rs.excitationResonanceCount > 0;
    if (!(f0 > 0.0) || !(resonances || excitationResonance))
        return FRM_OK;

    // Harmonics up to half the band, samples over half a period (both bounded for very low
    // pitches, which no voice sings).
    constexpr double kMaxCount = 1 << 14;
    // At f0 = 200: 110 harmonics halved to 55, and 220 samples halved to 110. A period never drops
    // below 4.
    int harmonics = int(std::min(22050.0 / f0, kMaxCount));
    if (harmonics > 3)
        harmonics /= 2;
    int period = int(std::min(44100.0 / f0, kMaxCount));
    period = period > 4 ? period / 2 : 4;
    float cutoff = 0.0f;
    ResonanceCutoff(&cutoff, int8_t(s));

    // Each harmonic by the Chebyshev recurrence of its cosine over the sample index:
    //   x_h(t) = A_h cos(theta_h t + p_h),  theta_h = 2 pi h f0 / 44100
    //   x_h(t + 1) = 2 cos(theta_h) x_h(t) - x_h(t - 1)
    // (harmonics stay below a quarter of the sample rate, where the recurrence is stable).
    const int padded = (harmonics + 7) & ~7;
    std::vector<double> storage(size_t(padded) * 3, 0.0);
    double* cur = storage.data();
    double* prev = cur + padded;
    double* twoCos = prev + padded;
    const double omega = kTwoPi * f0 / 44100.0;
    // cos and sin of theta_h = h omega by rotation, harmonic after harmonic.
    const double stepCos = std::cos(omega), stepSin = std::sin(omega);
    double cosTheta = 1.0, sinTheta = 0.0;
    // The angle is rotated by omega each step, so cosTheta and sinTheta hold cos(h omega) and
    // sin(h omega) without a cos call per harmonic.
    for (int h = 1; h <= harmonics; ++h) {
        const double c = cosTheta * stepCos - sinTheta * stepSin;
        sinTheta = sinTheta * stepCos + cosTheta * stepSin;
        cosTheta = c;
        float d = 0.0f, p = 0.0f;
        EvaluateModel(float(h * f0), 22050.0f, &d, &p, int8_t(s), &cutoff);
        const double amplitude = LevelLinear(d);
        const double cosP = std::cos(double(p)), sinP = std::sin(double(p));
        cur[h - 1] = amplitude * cosP;
        // prev starts at x_h(-1), so the first step leaves cur at x_h(0) = A cos(p) and moves on
        // to x_h(1).
        prev[h - 1] = amplitude * (cosP * cosTheta + sinP * sinTheta);  // cos(p - theta)
        twoCos[h - 1] = 2.0 * cosTheta;
    }
    // The seeds assume the wave stays within plus or minus 1e6.
    double maximum = -1e6, minimum = 1e6;
    PeriodExtremes(cur, prev, twoCos, padded, period, maximum, minimum);
    // The dB of peak minus trough.
    if (level)
        *level = float(LevelDb(maximum - minimum));
    return FRM_OK;
}

// Reads the frame argument, not this. It returns 1 with -200 when that frame is null or has no
// envelope or no entries; otherwise the mean value minus 6.
int CSmsFrame::MeanEnvelopeLevel(const CSmsFrame* frame, float* level) const
{
    if (level)
        *level = -200.0f;
    if (!frame || !(frame->contentFlags & FRM_RESIDUAL_ENVELOPE) || !frame->residualEnvelope)
        return 1;
    const CEnvelope& e = *frame->residualEnvelope;
    const int32_t n = e.Count();
    if (n <= 0)
        return 1;
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += e.IsSampleArray() ? e.Sample(i) : e.Point(i).value;
    if (level)
        *level = float(sum / n - 6.0);
    return FRM_OK;
}

// The model frame defaults to this one. d is 0 when zero is set, 35 - 35 * factor when steep, and
// 35 - 20 * factor otherwise; factor 0.5 gives 17.5 or 25.
int CSmsFrame::AdjustResidualLevel(float factor, CSmsFrame* model, int32_t, int32_t steep,
                                   int32_t zero, float upperFrequency)
{
    CSmsFrame& m = model ? *model : *this;
    if (Has(FRM_RESIDUAL_PHASES | FRM_RESIDUAL_ENVELOPE) && residualEnvelope &&
        m.Has(FRM_EXCITATION_0 | FRM_RESONANCES_0)) {
        const double d = zero ? 0.0 : steep ? 35.0 - 35.0 * factor : 35.0 - 20.0 * factor;
        CSmsResonanceSet& ms = m.resonanceSets[0];
        // Gain and slope depth are lowered by d only while the envelope is evaluated, and restored
        // after the loop. Each of the n points, spread over 0..22050 Hz, gains the model level
        // minus the lowered gain.
        residualLevel = float(ms.gain - d);
        ms.gain = float(ms.gain - d);
        ms.slopeDepth = float(ms.slopeDepth - d);
        float cutoff = 0.0f;
        ResonanceCutoff(&cutoff, 0);
        CEnvelope& e = *residualEnvelope;
        const int32_t n = e.Count();
        for (int32_t i = 0; i < n; ++i) {
            float v = 0.0f;
            m.EvaluateModel(float(Fraction(i, n) * 22050.0), upperFrequency, &v, nullptr, 0, &cutoff);
            const float current = e.IsSampleArray() ? e.Sample(i) : e.Point(i).value;
            e.SetValueAtIndex(i, current + (v - ms.gain));
        }
        ms.gain = float(ms.gain + d);
        ms.slopeDepth = float(ms.slopeDepth + d);
    }
    // The 10 dB is added whether or not the adjustment ran.
    residualLevel += 10.0f;
    return FRM_OK;
}

int CSmsFrame::EnsureExtraBlock(int32_t clear)
{
    // An existing block is kept and only re-flagged; a missing one is created zeroed.
    if (!(contentFlags & FRM_EXTRA_BLOCK) || !extraBlock) {
        if (!extraBlock)
            extraBlock = std::make_unique<CSmsExtraBlock>();
        contentFlags |= FRM_EXTRA_BLOCK;
    }
    // clear zeroes the sub-mask and all 136 values.
    if (clear)
        *extraBlock = CSmsExtraBlock{};
    return FRM_OK;
}

int CSmsFrame::ToDb()
{
    // Iterating the non-const table allocates it, so a table of zeros becomes 512 entries of -100.
    for (double& x : highBand)
        x = LevelDb(x);
    return FRM_OK;
}

int CSmsFrame::BlendLinearInDb(const CSmsFrame& a, double wa, const CSmsFrame& b, double wb)
{
    // The weights combine each pair of levels in dB, and the result goes back to linear. With
    // weights of 0.5, 32768 (0 dB) and 3276.8 (-20 dB) give -10 dB, about 10362.
    for (int k = 0; k < kHighBandSize; ++k)
        highBand[size_t(k)] = LevelLinear(wb * LevelDb(b.highBand[size_t(k)]) + wa * LevelDb(a.highBand[size_t(k)]));
    CSmsResonanceSet& s1 = resonanceSets[1];
    // Set 1's excitation parameters are mixed linearly with the same weights.
    s1.gain = float(wb * b.resonanceSets[1].gain + wa * a.resonanceSets[1].gain);
    s1.slope = float(wb * b.resonanceSets[1].slope + wa * a.resonanceSets[1].slope);
    s1.slopeDepth = float(wb * b.resonanceSets[1].slopeDepth + wa * a.resonanceSets[1].slopeDepth);
    return FRM_OK;
}

int CSmsFrame::BlendDb(const CSmsFrame& a, double wa, const CSmsFrame& b, double wb)
{
    // The input levels are taken as dB already, and only the result is made linear.
    for (int k = 0; k < kHighBandSize; ++k)
        highBand[size_t(k)] = LevelLinear(wb * b.highBand[size_t(k)] + wa * a.highBand[size_t(k)]);
    CSmsResonanceSet& s1 = resonanceSets[1];
    s1.gain = float(wb * b.resonanceSets[1].gain + wa * a.resonanceSets[1].gain);
    s1.slope = float(wb * b.resonanceSets[1].slope + wa * a.resonanceSets[1].slope);
    s1.slopeDepth = float(wb * b.resonanceSets[1].slopeDepth + wa * a.resonanceSets[1].slopeDepth);
    return FRM_OK;
}

int CSmsFrame::CopyEnvelopeFrom(const CSmsFrame& source)
{
    // The table is copied deeply, and only when this frame has set 0 resonances. Set 1's
    // excitation parameters are always copied.
    if (contentFlags & FRM_RESONANCES_0)
        highBand = source.highBand;
    resonanceSets[1].gain = source.resonanceSets[1].gain;
    resonanceSets[1].slope = source.resonanceSets[1].slope;
    resonanceSets[1].slopeDepth = source.resonanceSets[1].slopeDepth;
    return FRM_OK;
}

int CSmsFrame::SetMarks(double exponent)
{
    // Stored for Convert, which warps model frequencies by 2^-exponent.
    warpExponent = exponent;
    return FRM_OK;
}

}  // namespace cx
