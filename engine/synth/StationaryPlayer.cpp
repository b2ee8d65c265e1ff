/*
 * Plays one stationary unit of the voice database into a frame the composer prepares. SetUnit
 * finds the unit for the voice, style and phoneme, answering from a small cache first and fetching
 * only on a miss. Render then, for one instant, interpolates between the segment's start and end
 * timbres, moves resonance gain, slope and depth so an interpolated reference matches a target,
 * copies sinusoids and residual from the unit frame nearest the looped position, and adds a
 * residual offset ramp. Cache slots fill in order; once all but one are used, each new fetch
 * overwrites the last slot.
 */
#include "engine/synth/StationaryPlayer.h"

#include "engine/db/DbChunks.h"
#include "engine/db/DbLoader.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/synth/ComposeHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cx {

namespace {

// Content tag of stationary frame reads.
constexpr uint32_t kStationaryMask = 0x20415453;
constexpr uint32_t kSinusoidContent = 0x7;
// Every content group below the stored-form bits except the pending residual envelope, the
// pitch and the set-0 block.
constexpr uint32_t kReferenceContent = 0x7FFFFFF & ~uint32_t(0x8 | FRM_PITCH | FRM_RESIDUAL_TABLE_0);

// The ramps' length and slope, in single precision as the levels are kept.
constexpr double kRamp = double(0.02f);
constexpr double kTwoRamps = double(0.04f);
// 50 per second: a ramp runs from 0 to 1 in 0.02 s.
constexpr double kRampSlope = 1.0 / double(0.02f);

using compose::Present;

}  // namespace

// Residual level offset over the segment: ramps from the start value into the middle level and
// from it into the end value, each over 0.02 s (linear over a segment too short for them).
static double ResidualOffset(const StationaryRender& a, double tc)
{
    const double M = DynamicsToGain(a.middleKey);
    const double G0 = DynamicsToGain(a.startKey);
    const double G1 = DynamicsToGain(a.endKey);
    const double S = a.startResidual, E = a.endResidual;
    const double D = a.duration;
    const bool hasS = Present(a.startResidual), hasE = Present(a.endResidual);
    // The rising ramp goes from S at tc 0 to the start key's gain G0 at 0.02 s, and the falling
    // one from the end key's gain G1 at D - 0.02 s to E at D. Between the ramps the middle gain M
    // holds.
    auto rising = [&] { return S + (G0 - S) * kRampSlope * tc; };
    auto falling = [&] { return G1 + (E - G1) * kRampSlope * (tc - D + kRamp); };
    auto linear = [&](double from, double to) { return D > 0.0 ? from + (to - from) * tc / D : from; };
    if (hasS && hasE) {
        // A segment shorter than both ramps together cannot hold them, so it interpolates straight
        // from S to E.
        if (D < kTwoRamps)
            return linear(S, E);
        return tc < kRamp ? rising() : tc >= D - kRamp ? falling() : M;
    }
    if (hasS) {
        if (D < kRamp)
            return linear(S, G1);
        return tc < kRamp ? rising() : M;
    }
    if (hasE) {
        if (D < kRamp)
            return linear(G0, E);
        return tc < D - kRamp ? M : falling();
    }
    return 0.0;
}

float MirrorPhase(float p)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    // Inside -pi..pi a phase is negated; beyond that range it is moved by a whole turn instead,
    // e.g. 4 becomes about -2.28.
    if (p > kPi)
        return p - 2.0f * kPi;
    if (p < -kPi)
        return p + 2.0f * kPi;
    return -p;
}

// (1.1x - 0.7) * 10: e.g. 1 gives 4 and 0.5 gives -1.5.
double DynamicsToGain(float x) { return (1.1 * x + 0.3 - 1.0) * 10.0; }

CStationaryPlayer::CStationaryPlayer(CDbLoader* loader) : loader(loader) {}

CStationaryPlayer::~CStationaryPlayer()
{
    for (CacheSlot& slot : cache)
        slot.unit.Clear();
}

const CStationaryPlayer::CacheSlot* CStationaryPlayer::Current() const
{
    return cachePosition >= 0 && cachePosition < kCacheSlots ? &cache[size_t(cachePosition)] : nullptr;
}

int CStationaryPlayer::SetUnit(int bank, int program, const char* styleName, int phoneme, float key1)
{
    const char* s = styleName ? styleName : "";
    // key1 only matters when a fetch happens; a change of it alone fetches nothing.
    bool fetch = style != s || key != phoneme;
    if (CVoiceDbFile* voice = loader ? loader->FindVoiceDb(bank, program) : nullptr; voice && voice != database) {
        database = voice;
        fetch = true;
    }
    // The cache answers for the voice, style and phoneme; nothing else may play for them.
    cachePosition = -1;
    for (int i = 0; i < filledSlots; ++i) {
        const CacheSlot& slot = cache[size_t(i)];
        if (slot.key == phoneme && slot.voice == database && slot.style == s) {
            cachePosition = i;
            fetch = false;
            break;
        }
    }
    style = s;
    key = phoneme;
    floatKey = key1;
    if (!fetch || !database)
        return 0;

    DbEntryPick pick;
    database->FetchStationary(s, uint32_t(phoneme), key1, pick);
    weight = pick.weight;
    furtherValue = pick.weight2;
    classOne = ClassByte(database, phoneme) == 1 ? 1 : 0;
    // The lower unit plays; above the last key the only one.
    const bool second = !pick.a && pick.b;
    if (!pick.a && !pick.b)
        return 0;
    if (!classOne)
        weight = furtherValue = 0.0f;
    const int slot = filledSlots < kCacheSlots - 1 ? filledSlots++ : kCacheSlots - 1;
    CacheSlot& c = cache[size_t(slot)];
    c.unit.Take(pick, second, 0);
    c.voice = database;
    c.style = s;
    c.key = phoneme;
    cachePosition = slot;
    return 0;
}

int CStationaryPlayer::Render(const StationaryRender& a, CSmsFrame& out)
{
    if (key == SilencePhoneme(database) && key >= 0)
        return 0;
    const double tau = a.time - a.segmentStart;
    // tc is the time into the segment clamped to its duration, used for the residual offset; the
    // unclamped tau drives the unit's loop.
    const double tc = std::clamp(tau, 0.0, std::max(a.duration, 0.0));
    const double tt = std::clamp(a.time - a.transitionStart, 0.0, std::max(a.transitionLength, 0.0));
    // A transition of no length is complete at once.
    double w = a.transitionLength > 0.0 ? tt / a.transitionLength : 1.0;
    const double plainW = w;

    const bool timbre = a.startTimbre && a.endTimbre && !a.noTimbreInterpolation;
    if (timbre) {
        if (a.shaping)
            w = tt >= 0.8 * a.transitionLength ? 3.5 * w - 2.5 : 0.375 * w;
        a.startTimbre->Interpolate(*a.endTimbre, out, kAllContent, float(w),
                                   INTERP_FADE_MISSING | INTERP_DISCRETE_SAMPLES, 44100, 128, 1.0f, 0, 0);
    }
    CSmsResonanceSet& o = out.resonanceSets[0];
    if (a.target && a.reference1 && a.reference2) {
        CSmsFrame scratch;
        a.reference1->Interpolate(*a.reference2, scratch, kReferenceContent, float(w),
                                  INTERP_FADE_MISSING | INTERP_DISCRETE_SAMPLES, 44100, 128, 1.0f, 0, 0);
        const CSmsResonanceSet& t = a.target->resonanceSets[0];
        const CSmsResonanceSet& r = scratch.resonanceSets[0];
        // Resonance gain and slope depth move by target minus reference, and the slope is scaled
        // by their ratio: e.g. a target of -2 over a reference of -4 halves it. A zero reference
        // slope leaves the slope alone.
        o.gain = float(o.gain + (double(t.gain) - r.gain));
        if (r.slope != 0.0f)
            o.slope = float(o.slope * (double(t.slope) / r.slope));
        o.slopeDepth = float(o.slopeDepth + (double(t.slopeDepth) - r.slopeDepth));
    }
    const double residualOffset = ResidualOffset(a, tc);

    const CacheSlot* slot = Current();
    if (!slot || !slot->unit.epr) {
        // No unit: the timbre table follows the transition between the ends' timbres.
        if ((a.mode & kStaTimbreTable) && (out.contentFlags & FRM_RESONANCES_0) && o.resonanceCount > 0 && timbre) {
            const int m = std::min({o.resonanceCount, a.startTimbre->resonanceSets[0].resonanceCount,
                                    a.endTimbre->resonanceSets[0].resonanceCount});
            if (m > 0) {
                CSmsFrame s, e;
                a.startTimbre->CopyTo(s, FRM_RESONANCES_0, 0);
                a.endTimbre->CopyTo(e, FRM_RESONANCES_0, 0);
                // Uses the plain weight, not the shaped one.
                out.BlendDb(s, 1.0 - plainW, e, plainW);
            }
        }
        // The only render that answers 1.
        return 1;
    }

    const CHeldUnit& unit = slot->unit;
    bool backward = false;
    const double u = LoopTime(tau, unit.epr->Length(), backward);
    const CRegionFrames f = RegionFramesAt(unit, unit.epr.get(), u, kStationaryMask);
    // The nearer of the two surrounding frames plays: a weight above 0.5 picks the second.
    const CSmsFrame* frame = f.Found() ? (f.w > 0.5f ? f.b : f.a) : nullptr;
    const CSmsFrame* first = RegionFrame(unit, unit.epr.get(), 0, kStationaryMask);
    if (frame) {
        if (a.mode & kStaSinusoids)
            frame->CopyTo(out, kSinusoidContent, 0);
        if (a.mode & kStaPitch) {
            out.contentFlags |= FRM_PITCH;
            out.pitch = a.pitch;
        }
    }
    if (a.target) {
        float peak = 0.0f;
        out.PeakWaveLevel(&peak, 0);
        // A second gain correction, made after the sinusoids are copied: it adds the target gain
        // minus the output's peak wave level.
        o.gain = float(o.gain + (double(a.target->resonanceSets[0].gain) - peak));
    }
    if (a.zeroOutput)
        *a.zeroOutput = 0.0f;
    if (a.mode & kStaResidual) {
        bool resBackward = false;
        // The residual loops over its own region's length, so it may run backward when the pitch
        // region does not; its phases are then mirrored.
        const double ur = LoopTime(tau, RegionLength(unit.res.get()), resBackward);
        const CRegionFrames r = RegionFramesAt(unit, unit.res.get(), ur, kStationaryMask);
        if (const CSmsFrame* res = r.Found() ? (r.w > 0.5f ? r.b : r.a) : nullptr)
            res->CopyTo(out, kResidualContent, 0);
        // For phonemes with class byte 0, the accumulator collects how far the output pitch
        // departs from the unit's first frame.
        if (ClassByte(database, key) == 0 && a.pitchAccumulator && first)
            *a.pitchAccumulator += out.pitch - first->pitch;
        out.residualLevel = float(out.residualLevel + residualOffset);
        if (resBackward && (out.contentFlags & FRM_RESIDUAL_PHASES) && out.residualCount > 0)
            for (int i = 0; i < out.residualCount; ++i)
                out.residualPhases[size_t(i)] = MirrorPhase(out.residualPhases[size_t(i)]);
    }
    return 0;
}

}  // namespace cx
