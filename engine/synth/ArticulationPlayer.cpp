/*
 * Plays an articulation unit between two sides. SetUnit fetches the database entry for a key pair.
 * It keeps the entry's default region and the region after it on the EpR track (0) and the
 * residual track (1), and drops the four frame caches. Render maps the passage position onto those
 * two regions and reads interpolated frames through caches created on demand, one per track and
 * region. It then writes pitch, gain, slope, excitation point, resonances and residual into the
 * output frame, adding timbre offsets moved from a start frame to an end frame. Render answers 1
 * until SetUnit has given unit1 an EpR region.
 */
#include "engine/synth/ArticulationPlayer.h"

#include "engine/db/DbChunks.h"
#include "engine/db/DbLoader.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/synth/ComposeHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cx {

namespace {

constexpr uint32_t kArtCacheTag = ChunkTag("ARTp");
// Everything of a unit frame but the residual and its pending envelope.
constexpr uint32_t kWorkContent = 0x7FFFEC7;
// The set-0 resonances, excitation and residual table. They are blended between work frames, and
// freed from the output on a silent side.
constexpr uint32_t kTimbreContent = FRM_RESONANCES_0 | FRM_EXCITATION_0 | FRM_RESIDUAL_TABLE_0;

using compose::Present;

// One element of a timbre list: a resonance or excitation point.
struct TimbreElement {
    double frequency = 0.0, gain = 0.0, bandwidth = 0.0;
};
using TimbreList = std::vector<TimbreElement>;

// The set-0 points or resonances of a frame as elements; absent ones (frequency 100000.0) are
// kept as such.
TimbreList ListOf(const CSmsFrame& f, bool resonances)
{
    // Only set 0 is read. Only the excitation resonance becomes a point, so the point list holds
    // at most one element.
    TimbreList list;
    const CSmsResonanceSet& s = f.resonanceSets[0];
    if (resonances) {
        if (f.contentFlags & FRM_RESONANCES_0)
            for (int i = 0; i < s.resonanceCount; ++i)
                if (const CResonance* r = s.resonances[size_t(i)].get())
                    list.push_back({r->Frequency(), r->Gain(), r->Bandwidth()});
    } else if ((f.contentFlags & FRM_EXCITATION_0) && s.excitationResonanceCount > 0 && s.excitationResonance) {
        const CResonance& r = *s.excitationResonance;
        list.push_back({r.Frequency(), r.Gain(), r.Bandwidth()});
    }
    return list;
}

bool Present(const TimbreElement& e) { return e.frequency != kAbsentValue; }

// 1200 log2(f / 440); the lowest float for f <= 0.
double Cents(double f) { return f > 0.0 ? 1200.0 * std::log2(f / 440.0) : double(kUnvoicedPitch); }
// This is the inverse of Cents, and at or below the unvoiced value it gives 0 Hz. Example: 1200
// cents gives 880 Hz.
double Hz(double c) { return c <= double(kUnvoicedPitch) ? 0.0 : 440.0 * std::exp2(c / 1200.0); }

// Frequencies move in cents, so the motion is even in pitch. Gain and bandwidth move linearly.
// Example: 440 to 880 Hz at t 0.5 is 0 to 1200 cents, so 600 cents, about 622 Hz. An element
// present on one side only is kept as it is, one absent on both stays zero, and the longer list's
// extra elements are dropped.
TimbreList MoveLists(const TimbreList& s, const TimbreList& e, double t)
{
    TimbreList out(std::min(s.size(), e.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        const TimbreElement& a = s[i];
        const TimbreElement& b = e[i];
        if (Present(a) && Present(b)) {
            const double ca = Cents(a.frequency), cb = Cents(b.frequency);
            out[i] = {Hz(ca + (cb - ca) * t), a.gain + (b.gain - a.gain) * t,
                      a.bandwidth + (b.bandwidth - a.bandwidth) * t};
        } else if (Present(a) || Present(b)) {
            out[i] = Present(a) ? a : b;
        }
    }
    return out;
}

TimbreList OneList(const TimbreList& s)
{
    // Absent elements become zeros, so adding them in Render leaves the work values unchanged.
    TimbreList out = s;
    for (TimbreElement& e : out)
        if (!Present(e))
            e = {};
    return out;
}

// The timbre the passage moves through, at t.
struct TimbreAt {
    double pitch = 0.0, gain = 0.0, slope = 1.0, depth = 0.0;
    bool hasLists = false;
    TimbreList points, resonances;
};

TimbreAt TimbreValues(const ArticulationRender& a)
{
    TimbreAt v;
    const CSmsFrame* S = a.startTimbre;
    const CSmsFrame* E = a.endTimbre;
    const double t = a.t;
    // With both frames each value moves from start to end by t, and a value present on one side
    // only is used as it stands. Without either frame the defaults stay: slope 1 and no lists.
    if (S && E) {
        const CSmsResonanceSet& s = S->resonanceSets[0];
        const CSmsResonanceSet& e = E->resonanceSets[0];
        // Example for slope: start 2, end 3 at t 0.5 give 1 + (1.5 - 1) x 0.5 = 1.25, which is
        // then multiplied by slopeFactor.
        v.pitch = S->pitch + (double(E->pitch) - S->pitch) * t;
        if (Present(s.gain) && Present(e.gain))
            v.gain = s.gain + (double(e.gain) - s.gain) * t + a.gainOffset;
        else if (Present(s.gain) || Present(e.gain))
            v.gain = double(Present(s.gain) ? s.gain : e.gain) + a.gainOffset;
        // Both slopes: the slope moves as a ratio to the start's.
        if (Present(s.slope) && Present(e.slope))
            v.slope = (1.0 + (s.slope != 0.0f ? double(e.slope) / s.slope - 1.0 : 0.0) * t) * a.slopeFactor;
        else if (Present(s.slope) || Present(e.slope))
            v.slope = double(Present(s.slope) ? s.slope : e.slope) * a.slopeFactor;
        if (Present(s.slopeDepth) && Present(e.slopeDepth))
            v.depth = s.slopeDepth + (double(e.slopeDepth) - s.slopeDepth) * t + a.depthOffset;
        else if (Present(s.slopeDepth) || Present(e.slopeDepth))
            v.depth = double(Present(s.slopeDepth) ? s.slopeDepth : e.slopeDepth) + a.depthOffset;
        v.hasLists = true;
        v.points = MoveLists(ListOf(*S, false), ListOf(*E, false), t);
        v.resonances = MoveLists(ListOf(*S, true), ListOf(*E, true), t);
    } else if (S || E) {
        const CSmsFrame& f = S ? *S : *E;
        const CSmsResonanceSet& s = f.resonanceSets[0];
        v.pitch = f.pitch;
        v.gain = Present(s.gain) ? s.gain + a.gainOffset : 0.0;
        v.slope = Present(s.slope) ? s.slope * double(a.slopeFactor) : 1.0;
        v.depth = Present(s.slopeDepth) ? s.slopeDepth + a.depthOffset : 0.0;
        v.hasLists = true;
        v.points = OneList(ListOf(f, false));
        v.resonances = OneList(ListOf(f, true));
    }
    return v;
}

// Where the passage's position falls in the unit: the warped position, the region (0 or 1)
// and the time in it.
struct UnitTime {
    double warped = 0.0;
    int region = 0;
    double time = 0.0;
};

// Example: d1 2, d2 1 put the boundary at 2/3. Warped 0.5 falls in region 0 at time 1.5, and
// warped 0.8 falls in region 1 at time 0.4. A total that is not positive gives region 0 at time 0.
UnitTime TimeIn(double warped, double d1, double d2)
{
    const double d = d1 + d2;
    UnitTime u;
    u.warped = warped;
    if (!(d > 0.0))
        return u;
    if (warped < d1 / d) {
        u.time = warped * d;
    } else {
        u.region = 1;
        u.time = warped * d - d1;
    }
    return u;
}

// The residual's region: the default one up to the boundary (inclusive), then the next.
UnitTime ResidualTimeIn(double warped, double d1, double d2)
{
    const double d = d1 + d2;
    UnitTime u;
    u.warped = warped;
    // A total that is not positive also stays in region 0, at time warped x d.
    if (!(d > 0.0) || warped <= d1 / d) {
        u.time = warped * d;
        return u;
    }
    u.region = 1;
    u.time = warped * d - d1;
    return u;
}

}  // namespace

// Maps passage position t (0..1) so that the passage's split lands on the unit's boundary r = d1 /
// d. Before the split, t maps linearly onto 0..r, and after it onto r..1. Example: d1 1, d 4,
// length 2, split 1 give r 0.25 and s 0.5, so t 0.25 maps to 0.125 and t 0.75 to 0.625. When the
// lengths match within kKeyTolerance, or either one is not positive, t is returned unchanged.
double Warp(double t, double d1, double d, double length, double split)
{
    if (!(length > 0.0) || !(d > 0.0) || std::fabs(d - length) <= kKeyTolerance)
        return t;
    const double r = d1 / d;
    const double s = split / length;
    // A split at the passage's start or end leaves one side empty.
    if (s > 0.0 && t <= s)
        return r * t / s;
    if (s >= 1.0)
        return 1.0;
    // A split at or below 0 counts as 0, so the whole passage maps onto r..1.
    const double s0 = std::max(s, 0.0);
    return r + (1.0 - r) * (t - s0) / (1.0 - s0);
}

CSmsRegion* CArticulationPlayer::Region(int track, int region) const
{
    // Region 0 is the unit's default region, and region 1 is the one read after it in SetUnit.
    if (track == 0)
        return region == 0 ? unit1.epr.get() : nextEpr.get();
    return region == 0 ? unit1.res.get() : nextRes.get();
}

CFrameCache& CArticulationPlayer::Cache(int track, int region)
{
    // The cache index is track x 2 + region. Each cache is created on first use and dropped by
    // SetUnit.
    auto& cache = caches_[size_t((track ? 2 : 0) + (region ? 1 : 0))];
    if (!cache)
        cache = std::make_unique<CFrameCache>(-1, 0, kArtCacheTag);
    return *cache;
}

CSmsFrame* CArticulationPlayer::GetRegionFrame(int track, int region, int32_t index)
{
    CSmsRegion* r = Region(track, region);
    CChunkStream* stream = unit1.Stream();
    return r && stream ? Cache(track, region).GetFrame(*stream, *r, index) : nullptr;
}

CRegionFrames CArticulationPlayer::GetRegionFramesAt(int track, int region, double time)
{
    CRegionFrames f;
    CSmsRegion* r = Region(track, region);
    CChunkStream* stream = unit1.Stream();
    if (r && stream)
        Cache(track, region).GetFramesAt(*stream, *r, time, &f.a, &f.b, &f.w);
    return f;
}

bool CArticulationPlayer::HeldRegionEmpty() const
{
    CChunkStream* stream = unit1.Stream();
    if (!stream)
        return false;
    // True when either default region reads fewer than one frame. Without a stream the answer is
    // false.
    for (CSmsRegion* r : {unit1.epr.get(), unit1.res.get()})
        if (r && r->ReadFrameCount(*stream) < 1)
            return true;
    return false;
}

int CArticulationPlayer::SetUnit(int bank, int program, const char* styleName, int first, int second, float key1,
                                 uint32_t contentMask)
{
    // A null style name is treated as empty.
    const char* s = styleName ? styleName : "";
    CVoiceDbFile* voice = loader ? loader->FindVoiceDb(bank, program) : nullptr;
    // A different database always forces a new fetch. With the same style and keys, nothing
    // changes unless a content mask is given, a unit is held and one of its regions is empty.
    if (voice && voice != database) {
        database = voice;
    } else if (style == s && key == first && secondKey == second) {
        if (contentMask == 0 || !unit1.entry || !HeldRegionEmpty())
            return 0;
    }
    style = s;
    floatKey = key1;
    key = first;
    secondKey = second;
    DbEntryPick pick;
    if (database)
        database->FetchArticulation(first, uint32_t(second), key1, pick);
    weight = furtherValue = pick.weight;
    // The nearer unit plays; a unit that exists alone (a single entry, or a key beyond the
    // last) is kept.
    const bool second2 = pick.b && (pick.weight >= 0.5f || !pick.a);
    CDbEntryChunk* kept = second2 ? pick.b : pick.a;

    firstClassFlag = ClassByte(database, first) == 0 ? 1 : 0;
    secondClassFlag = ClassByte(database, second) == 0 ? 1 : 0;
    // The caches are dropped on every new setting, even when the same entry stays, so no frame
    // read under the old keys is reused.
    for (auto& c : caches_)
        c.reset();

    // The unit is reloaded when the kept entry changes, when there is none, or when a masked
    // request finds a default region empty. The next regions are read at defaultRegion + 1 on both
    // tracks.
    if (kept != unit1.entry || !kept || (contentMask != 0 && HeldRegionEmpty())) {
        nextEpr.reset();
        nextRes.reset();
        unit2.Clear();
        unit1.Take(pick, second2, contentMask);
        if (unit1.entry) {
            nextEpr = unit1.entry->ReadTrackRegion(0, int16_t(unit1.entry->defaultRegion) + 1, contentMask);
            nextRes = unit1.entry->ReadTrackRegion(1, int16_t(unit1.entry->defaultRegion) + 1, contentMask);
        }
    }
    return 0;
}

int CArticulationPlayer::Render(const ArticulationRender& a, CSmsFrame& out)
{
    if (!unit1.epr)
        return 1;
    const TimbreAt timbre = TimbreValues(a);
    double residualOffset = 0.0;
    // The residual offset moves linearly when both ends are present, and otherwise the present one
    // is used as it stands.
    if (Present(a.startResidual) && Present(a.endResidual))
        residualOffset = a.startResidual + (double(a.endResidual) - a.startResidual) * a.t;
    else if (Present(a.startResidual) || Present(a.endResidual))
        residualOffset = Present(a.startResidual) ? a.startResidual : a.endResidual;

    // Unvoiced on both sides, or no second "EpR" region: only the residual plays.
    const bool residualOnly = (firstClassFlag == 0 && secondClassFlag == 0) || !nextEpr;
    // Residual-only replaces the caller's mode entirely, so no EpR content is written.
    int mode = residualOnly ? kArtResidual : a.mode;
    const double resD1 = RegionLength(unit1.res.get()), resD2 = RegionLength(nextRes.get());
    // The warp uses the residual region lengths in residual-only mode and the EpR lengths
    // otherwise.
    const double d1 = residualOnly ? resD1 : RegionLength(unit1.epr.get());
    const double d2 = residualOnly ? resD2 : RegionLength(nextEpr.get());
    const double warped = Warp(a.t, d1, d1 + d2, a.length, a.split);

    CRegionFrames f;
    bool silentSide = false;
    if (!residualOnly) {
        const UnitTime u = TimeIn(warped, d1, d2);
        f = GetRegionFramesAt(0, u.region, u.time);
        GetRegionFrame(0, 0, 0);
        GetRegionFrame(0, 0, -2);
        GetRegionFrame(0, 1, 0);
        GetRegionFrame(0, 1, -2);
        // The region the position falls in decides whether the output is silenced.
        silentSide = (u.region == 0 ? firstClassFlag : secondClassFlag) == 0;
    }

    if (f.a && !residualOnly) {
        // Work first takes everything but the residual from the earlier frame. Its timbre content
        // is then blended toward the later frame by weight w, but only when either side's flag is
        // non-zero.
        f.a->CopyTo(work, kWorkContent, 0);
        if (firstClassFlag || secondClassFlag)
            f.a->Interpolate(*f.b, work, kTimbreContent, f.w, INTERP_FADE_MISSING | INTERP_DISCRETE_SAMPLES, 44100,
                             128, 1.0f, 0, 0);
        if (silentSide) {
            if (mode & (kArtPitch | kArtGain | kArtSlope | kArtPoints | kArtResonances | kArtBlock))
                out.Free(FRM_PITCH | kTimbreContent, 0);
        } else {
            const CSmsResonanceSet& w = work.resonanceSets[0];
            CSmsResonanceSet& o = out.resonanceSets[0];
            if (mode & kArtPitch) {
                out.contentFlags |= FRM_PITCH;
                // The output takes the note's pitch, not the recorded one. The high-band drop
                // below measures the difference.
                out.pitch = a.notePitch;
            }
            if (mode & kArtGain)
                o.gain = float(timbre.gain + w.gain);
            if (mode & kArtSlope) {
                // Slope multiplies its factors, while gain and depth add their offsets.
                o.slope = float(timbre.slope * w.slope * a.secondSlopeFactor);
                o.slopeDepth = float(timbre.depth + w.slopeDepth + a.secondDepthOffset);
            }
            const TimbreList workPoints = ListOf(work, false);
            if ((mode & kArtPoints) && !workPoints.empty()) {
                out.AllocSetPoints(0, int32_t(workPoints.size()), 1);
                if (o.excitationResonanceCount > 0 && o.excitationResonance) {
                    // Only the first point gets a value, with the timbre's first point added as an
                    // offset.
                    TimbreElement p = workPoints[0];
                    if (timbre.hasLists && !timbre.points.empty()) {
                        p.frequency += timbre.points[0].frequency;
                        p.gain += timbre.points[0].gain;
                        p.bandwidth += timbre.points[0].bandwidth;
                    }
                    o.excitationResonance->Set(p.frequency, p.gain, p.bandwidth);
                }
            }
            const TimbreList workResonances = ListOf(work, true);
            if ((mode & kArtResonances) && !workResonances.empty()) {
                const int n = int(workResonances.size());
                out.AllocResonances(0, n, 1);
                // The loop stops at the shorter of the work list and the resonances the output
                // holds after allocation.
                for (int i = 0; i < n && i < o.resonanceCount; ++i) {
                    TimbreElement r = workResonances[size_t(i)];
                    if (timbre.hasLists && size_t(i) < timbre.resonances.size()) {
                        r.frequency += timbre.resonances[size_t(i)].frequency;
                        r.gain += timbre.resonances[size_t(i)].gain;
                        r.bandwidth += timbre.resonances[size_t(i)].bandwidth;
                    }
                    o.resonances[size_t(i)]->Set(r.frequency, r.gain, r.bandwidth);
                }
                out.CopyEnvelopeFrom(work);
                // Sung below the recorded pitch, the high band falls: 1 / (1 + drop / 240),
                // the drop (cents) taken at most an octave.
                const double drop = std::min(double(f.a->pitch) - out.pitch, 1200.0);
                if (drop > 0.0 && out.pitch > kUnvoicedPitch)
                    for (double& level : out.highBand)
                        level /= 1.0 + drop / 240.0;
            }
            if (mode & kArtBlock)
                work.CopyTo(out, FRM_RESIDUAL_TABLE_0, 0);
        }
    }

    if (mode & kArtResidual) {
        // timbrePitch is zeroed before the residual read and set to the timbre's pitch only after
        // it.
        if (a.timbrePitch)
            *a.timbrePitch = 0.0f;
        // The residual uses its own region lengths and the inclusive boundary, even when the EpR
        // lengths set the warp.
        const UnitTime u = ResidualTimeIn(warped, resD1, resD2);
        const CRegionFrames r = GetRegionFramesAt(1, u.region, u.time);
        if (r.a)
            r.a->CopyTo(out, kResidualContent, 0);
        // The residual level moves by the offset whether or not a residual frame was found.
        out.residualLevel = float(out.residualLevel + residualOffset);
        if (a.timbrePitch)
            *a.timbrePitch = float(timbre.pitch);
    }
    return 0;
}

}  // namespace cx
