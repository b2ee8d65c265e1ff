// CSmsFrame::Interpolate: the weighted mixture of two frames, group by group.
#include "engine/db/SmsFrame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace cx {

namespace {

// Both residual content bits together, used to ask whether a frame holds any residual bins at all,
// whether magnitudes, phases or both.
constexpr uint32_t kResidualBits = FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES;
constexpr float kTwoPiF = float(2.0 * std::numbers::pi);
constexpr float kPiF = float(std::numbers::pi);
// What a destination element beyond a single source's own count holds.
constexpr float kSilentDb = -100.0f;

// Cents relative to 440 Hz: 880 Hz gives 1200 and 220 Hz gives -1200. The log needs hz > 0, so
// callers only pass voiced pitches.
double CentsOf(double hz)
{
    return 1200.0 * std::log2(hz / 440.0);
}

// Inverse of CentsOf: -600 cents gives 440 * 2^-0.5, about 311.1 Hz.
double HzOf(double cents)
{
    return 440.0 * std::exp2(cents / 1200.0);
}

// Pitch of a frame in Hz (0 for unvoiced), whether held in cents or in Hz.
double PitchInHz(const CSmsFrame& f)
{
    return f.PitchHz();
}

// Gain of a resonance that only one frame has, fading towards -100 dB as the weight moves
// towards the frame that lacks it.
void FadeResonance(const CResonance& src, CResonance& dst, bool fromA, float w)
{
    // Linear in dB across the weight. From a (fromA) with g = -20 and w = 0.25 the gain is -20 +
    // (-80)(0.25) = -40. From b with the same g and w it is -100 + 80(0.25) = -80. So the gain
    // equals g at the holder's own end and -100 dB at the other end.
    const double g = src.Gain();
    const double gain = fromA ? g + (-100.0 - g) * w : -100.0 + (g + 100.0) * w;
    dst.Set(src.Frequency(), gain, src.Bandwidth());
}

// Destination resonance slots are created on demand, so morph and fade targets always have an
// object to write into.
CResonance& Slot(std::unique_ptr<CResonance>& p)
{
    if (!p)
        p = std::make_unique<CResonance>();
    return *p;
}

}  // namespace

// Writes into d the mixture of this frame (a) and b at weight w, where w = 0 gives a and w = 1
// gives b. Only content in mask that at least one source holds is produced. d is allocated first
// with the larger of each group's counts. Each group is then mixed where both sources hold it,
// copied or faded where only one does, and extended from the longer source past the shorter count.
// Returns the Allocate error or FRM_OK.
int CSmsFrame::Interpolate(const CSmsFrame& b, CSmsFrame& d, uint32_t mask, float weight,
                           uint8_t options, int32_t sampleRate, int32_t, float stretch,
                           int32_t resonanceMode, int32_t) const
{
    const CSmsFrame& a = *this;
    // Sources are read while d is written, so aliasing d with a or b is refused, and nothing is
    // written in that case.
    if (&d == &a || &d == &b)
        return FRM_OK;  // the destination is always a third frame
    const float w = weight;
    auto lerp = [w](float x, float y) { return x + (y - x) * w; };
    // With fade, content only one side has is attenuated in dB towards the side that lacks it,
    // instead of being copied at full level.
    const bool fade = options & INTERP_FADE_MISSING;
    const bool discreteSamples = options & INTERP_DISCRETE_SAMPLES;

    // Produced content: requested bits that at least one source holds. The stored-form bit follows
    // a alone and only matters when residual bins are produced.
    uint32_t m = mask & (a.contentFlags | b.contentFlags);
    if ((a.contentFlags & FRM_RESIDUAL_STORED_FORM) && (m & kResidualBits))
        m |= FRM_RESIDUAL_STORED_FORM;

    // Group counts of each frame (0 where it holds none of the group's produced bits).
    const int32_t sinA = (a.contentFlags & m & FRM_SINUSOID_GROUP) ? a.sinusoidCount : 0;
    // A source contributes a count only when it holds a produced bit of that group; otherwise it
    // counts as 0 even if its count field is nonzero.
    const int32_t sinB = (b.contentFlags & m & FRM_SINUSOID_GROUP) ? b.sinusoidCount : 0;
    const int32_t resA = (a.contentFlags & m & kResidualBits) ? a.residualCount : 0;
    const int32_t resB = (b.contentFlags & m & kResidualBits) ? b.residualCount : 0;
    const bool smpA = (a.contentFlags & m & FRM_SAMPLES) && a.sampleCount > 0;
    const bool smpB = (b.contentFlags & m & FRM_SAMPLES) && b.sampleCount > 0;

    CSmsAllocRequest rq;
    rq.contentMask = m;
    // Each group is allocated at the longer source's count, so the tail past the shorter one can
    // be filled from the longer.
    rq.sinusoidCount = (m & FRM_SINUSOID_GROUP) ? std::max(sinA, sinB) : 0;
    rq.residualCount = (m & kResidualBits) ? std::max(resA, resB) : 0;
    if (m & FRM_SAMPLES) {
        if (discreteSamples) {
            // Discrete samples come whole from the nearer frame: w = 0.5 already picks b.
            const CSmsFrame& near = w >= 0.5f ? b : a;
            rq.sampleCount = (near.contentFlags & FRM_SAMPLES) ? near.sampleCount : 0;
        } else {
            rq.sampleCount = std::max(smpA ? a.sampleCount : 0, smpB ? b.sampleCount : 0);
        }
    }
    for (int s = 0; s < 2; ++s) {
        // Count for one resonance/excitation bit: the larger count when both hold it, the holder's
        // count when only one does, 0 when it is not produced.
        auto count = [&](uint32_t bit, int32_t ca, int32_t cb) {
            const bool ha = a.contentFlags & bit, hb = b.contentFlags & bit;
            if (!(m & bit))
                return 0;
            return ha && hb ? std::max(ca, cb) : ha ? ca : cb;
        };
        rq.resonanceCount[s] = count(kResonanceBit[s], a.resonanceSets[s].resonanceCount,
                                     b.resonanceSets[s].resonanceCount);
        rq.excitationCount[s] = count(kExcitationBit[s], a.resonanceSets[s].excitationResonanceCount,
                                      b.resonanceSets[s].excitationResonanceCount);
    }
    // Allocate is given the mask and every count before any element is written. A nonzero result
    // is returned as is, with d possibly partly changed.
    if (const int rc = d.Allocate(rq, 0))
        return rc;
    // A reused destination may have held longer groups: the produced counts hold now.
    if (m & FRM_SINUSOID_GROUP)
        d.sinusoidCount = rq.sinusoidCount;
    if (m & kResidualBits)
        d.residualCount = rq.residualCount;
    if (m & FRM_SAMPLES)
        d.sampleCount = rq.sampleCount;

    // Time is mixed linearly: a.time 1.0, b.time 2.0 and w 0.25 give 1.25.
    d.time = a.time + (b.time - a.time) * double(w);

    // Sinusoids.
    const int32_t sinN = d.sinusoidCount;
    if ((m & FRM_SINUSOID_GROUP) && sinN > 0) {
        // k elements exist in both sources. Elements k..sinN-1 exist only in the longer one.
        const int32_t k = std::min(sinA, sinB);
        // Fade drops in dB: fa is applied to a-only content and grows to 40 dB at w = 1. fb is
        // applied to b-only content and grows to 40 dB at w = 0. At w = 0.5 both are 20 dB.
        const float fa = w * 40.0f;
        const float fb = (1.0f - w) * 40.0f;
        // Single-source copy: the holder's elements up to sinN, then fill for the rest.
        auto single = [&](const std::vector<float>& src, int32_t c, float* out, float fill) {
            const int32_t have = std::min(c, sinN);
            std::copy_n(src.data(), have, out);
            std::fill(out + have, out + sinN, fill);
        };
        if (m & FRM_FREQUENCIES) {
            const bool ha = a.contentFlags & FRM_FREQUENCIES, hb = b.contentFlags & FRM_FREQUENCIES;
            float* out = d.frequencies.data();
            if (ha && hb) {
                const float* x = a.frequencies.data();
                const float* y = b.frequencies.data();
                for (int32_t i = 0; i < k; ++i)
                    out[i] = (x[i] > 0 && y[i] > 0) ? lerp(x[i], y[i]) : x[i] > 0 ? x[i] : y[i];
                // With equal counts b is chosen, but then k == sinN and the tail loop does not
                // run.
                const CSmsFrame& longer = sinA > sinB ? a : b;
                for (int32_t i = k; i < sinN; ++i)
                    out[i] = longer.frequencies[size_t(i)];
            } else {
                single(ha ? a.frequencies : b.frequencies, ha ? sinA : sinB, out, 0.0f);
            }
        }
        if (m & FRM_AMPLITUDES) {
            const bool ha = a.contentFlags & FRM_AMPLITUDES, hb = b.contentFlags & FRM_AMPLITUDES;
            float* out = d.amplitudes.data();
            // Attenuates a level by the fade drop, leaving the kNoAmplitude marker untouched so an
            // absent partial stays absent.
            auto faded = [](float v, float by) { return v == kNoAmplitude ? v : v - by; };
            if (ha && hb) {
                const float* x = a.amplitudes.data();
                const float* y = b.amplitudes.data();
                for (int32_t i = 0; i < k; ++i) {
                    const bool nx = x[i] == kNoAmplitude, ny = y[i] == kNoAmplitude;
                    // Both present: linear dB mix. One absent and no fade: the present one is
                    // copied. One absent with fade: the present one drops by its side's fade
                    // amount.
                    if (!nx && !ny)
                        out[i] = lerp(x[i], y[i]);
                    else if (!fade)
                        out[i] = nx ? y[i] : x[i];
                    else if (nx && ny)
                        out[i] = kNoAmplitude;
                    else
                        out[i] = ny ? x[i] - fa : y[i] - fb;
                }
                const bool aLonger = sinA > sinB;
                const float* longer = aLonger ? x : y;
                for (int32_t i = k; i < sinN; ++i)
                    out[i] = fade ? faded(longer[i], aLonger ? fa : fb) : longer[i];
            } else {
                // Positions past the holder's count are filled with kNoAmplitude, which the fade
                // below leaves unchanged.
                single(ha ? a.amplitudes : b.amplitudes, ha ? sinA : sinB, out, kNoAmplitude);
                if (fade)
                    for (int32_t i = 0; i < sinN; ++i)
                        out[i] = faded(out[i], ha ? fa : fb);
            }
        }
        if (m & FRM_PHASES) {
            const bool ha = a.contentFlags & FRM_PHASES, hb = b.contentFlags & FRM_PHASES;
            float* out = d.phases.data();
            if (ha && hb) {
                const float* x = a.phases.data();
                const float* y = b.phases.data();
                if (k > 0)
                    out[0] = std::min(x[0], y[0]);
                for (int32_t i = 1; i < k; ++i) {
                    // Along the shorter way round the circle.
                    const float dlt = y[i] - x[i];
                    float p;
                    if (dlt >= kPiF)
                        p = x[i] + (y[i] - kTwoPiF - x[i]) * w;
                    else if (dlt < -kPiF)
                        p = x[i] + (y[i] + kTwoPiF - x[i]) * w;
                    else
                        p = x[i] + dlt * w;
                    // One wrap is enough, because the mixed step never moves more than pi from x.
                    if (p < 0.0f)
                        p += kTwoPiF;
                    else if (p >= kTwoPiF)
                        p -= kTwoPiF;
                    out[i] = p;
                }
                const float* longer = sinA > sinB ? x : y;
                for (int32_t i = std::max(k, 0); i < sinN; ++i)
                    out[i] = longer[i];
            } else {
                single(ha ? a.phases : b.phases, ha ? sinA : sinB, out, 0.0f);
            }
        }
    }

    // Residual bins.
    const int32_t resN = d.residualCount;
    if ((m & kResidualBits) && resN > 0) {
        // Residual bins follow the same layout as sinusoids: mixed over k, the longer source past
        // it, and fades of 40 dB at the far end.
        const int32_t k = std::min(resA, resB);
        const float fa = w * 40.0f;
        const float fb = (1.0f - w) * 40.0f;
        if (m & FRM_RESIDUAL_MAGNITUDES) {
            const bool ha = a.contentFlags & FRM_RESIDUAL_MAGNITUDES;
            const bool hb = b.contentFlags & FRM_RESIDUAL_MAGNITUDES;
            float* out = d.residualMagnitudes.data();
            if (ha && hb) {
                const float* x = a.residualMagnitudes.data();
                const float* y = b.residualMagnitudes.data();
                // Magnitudes are mixed in dB with no absent-marker check, unlike sinusoid
                // amplitudes.
                for (int32_t i = 0; i < k; ++i)
                    out[i] = lerp(x[i], y[i]);
                const bool aLonger = resA > resB;
                const float* longer = aLonger ? x : y;
                const float by = fade ? (aLonger ? fa : fb) : 0.0f;
                for (int32_t i = k; i < resN; ++i)
                    out[i] = longer[i] - by;
            } else {
                const CSmsFrame& src = ha ? a : b;
                const int32_t have = std::min(ha ? resA : resB, resN);
                const float by = fade ? (ha ? fa : fb) : 0.0f;
                for (int32_t i = 0; i < have; ++i)
                    out[i] = src.residualMagnitudes[size_t(i)] - by;
                // Bins past the single source's count are written as kSilentDb.
                std::fill(out + have, out + resN, kSilentDb);
            }
        }
        if (m & FRM_RESIDUAL_PHASES) {
            const bool ha = a.contentFlags & FRM_RESIDUAL_PHASES;
            const bool hb = b.contentFlags & FRM_RESIDUAL_PHASES;
            if (ha && hb) {
                // Residual phases are not mixed. The first k are taken from the nearer frame (w <
                // 0.5 picks a) and the tail from the longer one.
                const CSmsFrame& near = w < 0.5f ? a : b;
                const CSmsFrame& longer = resA > resB ? a : b;
                std::copy_n(near.residualPhases.data(), k, d.residualPhases.data());
                std::copy(longer.residualPhases.begin() + k, longer.residualPhases.begin() + resN,
                          d.residualPhases.begin() + k);
            } else if ((ha && w >= 0.5f) || (hb && w < 0.5f)) {
                // Discrete content of the far frame: none.
                d.Free(FRM_RESIDUAL_PHASES, 0);
                // The bin count is written back to resN after Free, so it still matches the
                // magnitude bins whatever Free did to it.
                d.residualCount = resN;
            } else {
                // Only the near frame holds phases: its values are copied and the rest set to 0.
                const CSmsFrame& src = ha ? a : b;
                const int32_t have = std::min(ha ? resA : resB, resN);
                std::copy_n(src.residualPhases.data(), have, d.residualPhases.data());
                std::fill(d.residualPhases.begin() + have, d.residualPhases.begin() + resN, 0.0f);
            }
        }
    }

    // Samples.
    if ((m & FRM_SAMPLES) && d.sampleCount > 0) {
        // In discrete mode the samples come from the nearer frame (w < 0.5 picks a). With stretch,
        // the block is then resampled to floor(s / stretch) samples, capped at 1 << 22.
        const int32_t s = d.sampleCount;
        if (discreteSamples) {
            const CSmsFrame& src = w < 0.5f ? a : b;
            std::copy_n(src.samples.data(), s, d.samples.data());
            if (stretch != 1.0f && stretch > 0.0f && std::isfinite(stretch)) {
                // Example: s = 100 and stretch 0.5 give 200 output samples. stretch 2 gives 50.
                const double count = std::floor(double(s) / stretch);
                const int32_t s2 = int32_t(std::min(count, double(1 << 22)));
                std::vector<int16_t> block(size_t(std::max(s2, 0)));
                const int16_t* in = src.samples.data();
                for (int32_t j = 0; j < s2; ++j) {
                    const double x = double(j) * stretch;
                    // Output j reads input position j * stretch, with the index clamped to the
                    // last input sample.
                    const int32_t i0 = std::min(int32_t(x), s - 1);
                    // When stretching out (stretch < 1), neighbours are interpolated linearly; the
                    // last sample pairs with itself. When compressing, the lower sample is taken
                    // unfiltered: stretch 2 gives in[0], in[2], and so on.
                    if (stretch < 1.0f) {
                        const int32_t i1 = i0 + 1 >= s ? i0 : i0 + 1;
                        block[size_t(j)] = SampleFromDouble((x - i0) * (in[i1] - in[i0]) + in[i0]);
                    } else {
                        block[size_t(j)] = in[i0];
                    }
                }
                // The resampled block replaces the copy, and the count follows its new length.
                d.samples.swap(block);
                d.sampleCount = s2;
            }
        } else if (smpA || smpB) {
            const int32_t ca = smpA ? a.sampleCount : 0;
            const int32_t cb = smpB ? b.sampleCount : 0;
            const int32_t k = std::min(ca, cb);
            const double wd = w;
            // Overlapping samples are mixed linearly in double and converted back by
            // SampleFromDouble.
            for (int32_t i = 0; i < k; ++i)
                d.samples[size_t(i)] = SampleFromDouble(a.samples[size_t(i)] + (b.samples[size_t(i)] - a.samples[size_t(i)]) * wd);
            // The tail comes from the longer source, scaled by its own weight: a's by (1 - w), b's
            // by w.
            for (int32_t i = k; i < s; ++i)
                d.samples[size_t(i)] = ca > cb ? SampleFromDouble(a.samples[size_t(i)] * (1.0 - wd))
                                               : SampleFromDouble(b.samples[size_t(i)] * wd);
        } else {
            // Neither source holds usable samples, so d ends with none.
            d.sampleCount = 0;
        }
    }

    // Spectral envelope.
    if ((m & FRM_SPECTRAL_ENVELOPE) && d.spectralEnvelope) {
        const CEnvelope* ea = (a.contentFlags & FRM_SPECTRAL_ENVELOPE) ? a.spectralEnvelope.get() : nullptr;
        const CEnvelope* eb = (b.contentFlags & FRM_SPECTRAL_ENVELOPE) ? b.spectralEnvelope.get() : nullptr;
        if (ea && eb) {
            const CEnvelope* aa = (a.contentFlags & FRM_ANCHORS) ? a.anchorEnvelope.get() : nullptr;
            const CEnvelope* ab = (b.contentFlags & FRM_ANCHORS) ? b.anchorEnvelope.get() : nullptr;
            // A warped morph needs anchors in both frames, each with more than two points and not
            // a sample array. The first and last anchor points are left out of the map.
            if (aa && ab && aa->pointCount() > 2 && ab->pointCount() > 2 && !aa->IsSampleArray() &&
                !ab->IsSampleArray()) {
                const int32_t inner = std::min(aa->pointCount(), ab->pointCount()) - 2;
                CEnvelope map;
                // The map pairs each inner anchor time of a with the matching one of b, plus the
                // fixed point (1, 1). MorphEnvelopesWarped uses it to align features before mixing
                // with weights (1 - w, w).
                map.Configure(CEnvelope::kTable, 1, 1, 0.0f, 100.0f, 0.0f, 2, 0, 0);
                map.SetValueAt(1.0, 1.0f);
                for (int32_t i = 1; i <= inner; ++i)
                    map.SetValueAt(double(float(aa->Point(i).time)), float(ab->Point(i).time));
                ea->MorphEnvelopesWarped(*eb, *d.spectralEnvelope, 1.0f - w, w, &map, 0.0);
                auto anchors = std::make_unique<CEnvelope>();
                anchors->Configure(CEnvelope::kTable, 1, 1, 0.0f, 100.0f, 0.0f, 2, 0, 0);
                // d's anchors: each inner time is mixed linearly, and the value is taken from a's
                // anchor.
                for (int32_t i = 1; i <= inner; ++i) {
                    const double ta = float(aa->Point(i).time), tb = float(ab->Point(i).time);
                    anchors->SetValueAt(ta + (tb - ta) * w, aa->Point(i).value);
                }
                d.anchorEnvelope = std::move(anchors);
                d.contentFlags |= FRM_ANCHORS;
            } else {
                // Without usable anchors, the two envelopes are mixed at w with no warping.
                ea->MorphEnvelopes(*eb, *d.spectralEnvelope, w, nullptr);
            }
        } else if (ea || eb) {
            (ea ? ea : eb)->CopyTo(*d.spectralEnvelope);
        }
    }

    // Residual envelope.
    if ((m & FRM_RESIDUAL_ENVELOPE) && d.residualEnvelope) {
        const CEnvelope* ea = (a.contentFlags & FRM_RESIDUAL_ENVELOPE) ? a.residualEnvelope.get() : nullptr;
        const CEnvelope* eb = (b.contentFlags & FRM_RESIDUAL_ENVELOPE) ? b.residualEnvelope.get() : nullptr;
        if (ea && eb)
            ea->MorphEnvelopes(*eb, *d.residualEnvelope, w, nullptr);
        else if (ea || eb)
            (ea ? ea : eb)->CopyTo(*d.residualEnvelope);
    }

    // Pitch.
    if (m & FRM_PITCH) {
        const bool ha = a.contentFlags & FRM_PITCH, hb = b.contentFlags & FRM_PITCH;
        if (ha && hb) {
            // Both pitches are converted to Hz whichever form they are stored in. A pitch of 0 or
            // less counts as unvoiced and yields to the other one.
            const double pa = PitchInHz(a), pb = PitchInHz(b);
            double hz;
            if (pa <= 0.0)
                hz = pb;
            else if (pb <= 0.0)
                hz = pa;
            else
                hz = HzOf(CentsOf(pa) + (CentsOf(pb) - CentsOf(pa)) * w);
            // The stored form follows a. A result of 0 stored in cents becomes kUnvoicedPitch,
            // because CentsOf needs a positive input.
            if (a.contentFlags & FRM_PITCH_IN_CENTS) {
                d.pitch = hz > 0.0 ? float(CentsOf(hz)) : kUnvoicedPitch;
                d.contentFlags |= FRM_PITCH_IN_CENTS;
            } else {
                d.pitch = float(hz);
                d.contentFlags &= ~uint32_t(FRM_PITCH_IN_CENTS);
            }
        } else {
            // Single holder: its raw pitch value is copied together with its cents flag, so d
            // reads it in the same unit.
            const CSmsFrame& src = ha ? a : b;
            d.pitch = src.pitch;
            d.contentFlags = (d.contentFlags & ~uint32_t(FRM_PITCH_IN_CENTS)) |
                             (src.contentFlags & FRM_PITCH_IN_CENTS);
        }
    }

    // Scalars.
    auto scalar = [&](uint32_t bit, float CSmsFrame::*field) {
        if (!(m & bit))
            return;
        const bool ha = a.contentFlags & bit, hb = b.contentFlags & bit;
        d.*field = ha && hb ? lerp(a.*field, b.*field) : ha ? a.*field : b.*field;
    };
    if (m & FRM_PITCH_COMPANION) {
        const bool ha = a.contentFlags & FRM_PITCH_COMPANION, hb = b.contentFlags & FRM_PITCH_COMPANION;
        if (ha && hb) {
            // Only valid (positive) values mix; otherwise the valid one is kept.
            d.pitchCompanion = a.pitchCompanion > 0 && b.pitchCompanion > 0
                                   ? lerp(a.pitchCompanion, b.pitchCompanion)
                                   : a.pitchCompanion > 0 ? a.pitchCompanion : b.pitchCompanion;
        } else {
            d.pitchCompanion = ha ? a.pitchCompanion : b.pitchCompanion;
        }
    }
    scalar(FRM_AMPLITUDE_LEVEL, &CSmsFrame::amplitudeLevel);
    scalar(FRM_RESIDUAL_LEVEL, &CSmsFrame::residualLevel);
    scalar(FRM_SAMPLE_SCALE, &CSmsFrame::sampleScale);
    if ((m & FRM_EXTRA_BLOCK) && d.extraBlock) {
        const CSmsExtraBlock* xa = (a.contentFlags & FRM_EXTRA_BLOCK) ? a.extraBlock.get() : nullptr;
        const CSmsExtraBlock* xb = (b.contentFlags & FRM_EXTRA_BLOCK) ? b.extraBlock.get() : nullptr;
        if (xa && xb) {
            // Only sub-fields both blocks hold remain flagged. All 136 values are mixed whatever
            // the sub-mask says.
            d.extraBlock->subMask = xa->subMask & xb->subMask;
            for (int i = 0; i < 136; ++i)
                d.extraBlock->value[i] = lerp(xa->value[i], xb->value[i]);
        } else if (xa || xb) {
            *d.extraBlock = xa ? *xa : *xb;
        }
    }
    if ((m & FRM_BLOCK36) && d.block36) {
        // Not mixed: taken from a when a holds it, else from b.
        const CSmsFrame& src = (a.contentFlags & FRM_BLOCK36) ? a : b;
        if (src.block36)
            *d.block36 = *src.block36;
    }
    if (m & FRM_BYTE_FIELD)
        d.byteField = (a.contentFlags & FRM_BYTE_FIELD) ? a.byteField : b.byteField;
    if (m & FRM_WORD_FIELD)
        d.wordField = (a.contentFlags & FRM_WORD_FIELD) ? a.wordField : b.wordField;

    // Resonance sets.
    for (int s = 0; s < 2; ++s) {
        const CSmsResonanceSet& sa = a.resonanceSets[s];
        const CSmsResonanceSet& sb = b.resonanceSets[s];
        CSmsResonanceSet& sd = d.resonanceSets[s];
        const bool raHeld = a.contentFlags & kResonanceBit[s];
        const bool rbHeld = b.contentFlags & kResonanceBit[s];
        const int32_t ra = raHeld ? sa.resonanceCount : 0;
        const int32_t rb = rbHeld ? sb.resonanceCount : 0;
        // Resonances are produced only when the bit was requested and Allocate left it set on d.
        if ((m & kResonanceBit[s]) && (d.contentFlags & kResonanceBit[s])) {
            const int32_t k = std::min(ra, rb);
            const int32_t n = std::max(ra, rb);
            const bool aLonger = ra > rb;
            const CSmsResonanceSet& longer = aLonger ? sa : sb;
            // Mode 0 pairs resonances by index and morphs each pair. The unpaired ones of the
            // longer set fade towards -100 dB.
            if (resonanceMode == 0) {
                for (int32_t i = 0; i < k; ++i)
                    sa.resonances[size_t(i)]->Morph(sb.resonances[size_t(i)].get(), &Slot(sd.resonances[size_t(i)]), w);
                for (int32_t i = k; i < n; ++i)
                    FadeResonance(*longer.resonances[size_t(i)], Slot(sd.resonances[size_t(i)]), aLonger, w);
                sd.resonanceCount = n;
            } else {
                // Cross-fade: paired resonances stand side by side, each scaled by its weight.
                int32_t count = 0;
                int32_t i = 0;
                // Other modes cross-fade. A first pair that lies at or below 4000 Hz in both
                // frames is still morphed into one resonance.
                if (k > 0 && sa.resonances[0]->Frequency() <= 4000.0 && sb.resonances[0]->Frequency() <= 4000.0) {
                    sa.resonances[0]->Morph(sb.resonances[0].get(), &Slot(sd.resonances[0]), w);
                    count = 1;
                    i = 1;
                }
                // Adds one resonance with its linear amplitude scaled by the weight and turned
                // back into dB. Anything past kMaxResonances is dropped.
                auto scaled = [&](const CResonance& r, double factor) {
                    if (count >= kMaxResonances)
                        return;
                    Slot(sd.resonances[size_t(count)])
                        .Set(r.Frequency(), LevelDb(r.Amplitude() * factor), r.Bandwidth());
                    ++count;
                };
                for (; i < k; ++i) {
                    scaled(*sa.resonances[size_t(i)], 1.0 - w);
                    scaled(*sb.resonances[size_t(i)], w);
                }
                // The longer set's unpaired resonances are faded after the side-by-side pairs,
                // also capped at kMaxResonances.
                for (int32_t j = k; j < n && count < kMaxResonances; ++j)
                    FadeResonance(*longer.resonances[size_t(j)], Slot(sd.resonances[size_t(count++)]), aLonger, w);
                sd.resonanceCount = count;
            }
        }
        if ((m & kExcitationBit[s]) && (d.contentFlags & kExcitationBit[s])) {
            const bool ha = a.contentFlags & kExcitationBit[s], hb = b.contentFlags & kExcitationBit[s];
            if (ha && hb) {
                sd.gain = lerp(sa.gain, sb.gain);
                sd.slopeDepth = lerp(sa.slopeDepth, sb.slopeDepth);
                sd.slope = lerp(sa.slope, sb.slope);
            } else {
                const CSmsResonanceSet& src = ha ? sa : sb;
                sd.gain = src.gain;
                sd.slopeDepth = src.slopeDepth;
                sd.slope = src.slope;
            }
            // Excitation resonance counts are 0 or 1, matching the single excitationResonance
            // slot.
            const int32_t ea = ha ? sa.excitationResonanceCount : 0;
            const int32_t eb = hb ? sb.excitationResonanceCount : 0;
            if (std::min(ea, eb) > 0)
                sa.excitationResonance->Morph(sb.excitationResonance.get(), &Slot(sd.excitationResonance), w);
            else if (ea > 0)
                FadeResonance(*sa.excitationResonance, Slot(sd.excitationResonance), true, w);
            else if (eb > 0)
                FadeResonance(*sb.excitationResonance, Slot(sd.excitationResonance), false, w);
            sd.excitationResonanceCount = std::max(ea, eb);
        }
        if ((m & kTableBit[s]) && sd.residualTable) {
            const CEnvelopeTable* ta = (a.contentFlags & kTableBit[s]) ? sa.residualTable.get() : nullptr;
            const CEnvelopeTable* tb = (b.contentFlags & kTableBit[s]) ? sb.residualTable.get() : nullptr;
            if (ta && tb) {
                // A table morph needs resonances in both sets, a sample rate, and even grids with
                // the same positive second grid time. Otherwise sd.residualTable is not written.
                if (ra >= 1 && rb >= 1 && sampleRate > 0 && ta->evenlySpaced() && tb->evenlySpaced() &&
                    ta->pointCount() > 1 && tb->pointCount() > 1 && ta->GridTime(1) == tb->GridTime(1) &&
                    ta->GridTime(1) > 0.0) {
                    // Each paired resonance frequency is normalised to Nyquist for the map. At
                    // 44100 Hz, 2205 Hz maps to 0.1.
                    const double half = sampleRate / 2.0;
                    CEnvelope map;
                    map.Configure(CEnvelope::kTable, 1, 1, 0.0f, 1.0f, 0.0f, 2, 0, 0);
                    map.SetValueAt(1.0, 1.0f);
                    for (int32_t i = 0; i < std::min(ra, rb); ++i)
                        map.SetValueAt(sa.resonances[size_t(i)]->Frequency() / half,
                                       float(sb.resonances[size_t(i)]->Frequency() / half));
                    ta->MorphOnGrid(*tb, *sd.residualTable, 1.0f - w, w, &map);
                }
            } else if (ta || tb) {
                (ta ? ta : tb)->CopyTo(*sd.residualTable);
            }
        }
    }

    // Anchors: mixed when all three frames hold them; a single holder's are taken as they are.
    if (m & FRM_ANCHORS) {
        const CEnvelope* aa = (a.contentFlags & FRM_ANCHORS) ? a.anchorEnvelope.get() : nullptr;
        const CEnvelope* ab = (b.contentFlags & FRM_ANCHORS) ? b.anchorEnvelope.get() : nullptr;
        // Only when d holds both the anchor bit and an anchor envelope. A warped spectral morph
        // above sets both, and its anchors are then replaced here.
        if (d.anchorEnvelope && (d.contentFlags & FRM_ANCHORS)) {
            if (aa && ab)
                aa->MorphEnvelopes(*ab, *d.anchorEnvelope, w, nullptr);
            else if (aa || ab)
                (aa ? aa : ab)->CopyTo(*d.anchorEnvelope);
        }
    }
    // Every produced group has been written, or left as Allocate set it where a guard did not
    // pass.
    return FRM_OK;
}

}  // namespace cx
