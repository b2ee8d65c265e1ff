/*
 * Three expression players (note attack, note to note, note release) share one pattern. SetUnit
 * finds the expression database for a bank and program and fetches units again only when that
 * database changed, or the style, unit key or float keys differ from the held ones beyond
 * kKeyTolerance. Render then reads the held units at normalized time t and writes pitch, gain and
 * slope changes into the output frame, as chosen by the kExpr bits of mode. SetUnit must run
 * before Render, since Render reads the units, weight and keys that Reselect stores. Each function
 * returns 0, and Render leaves the output untouched when the frames it needs are missing.
 */
#include "engine/synth/NoteExpressionPlayers.h"

#include "engine/db/DbChunks.h"
#include "engine/db/DbLoader.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"

#include <cmath>

namespace cx {

namespace {

// Inclusive: a difference exactly equal to kKeyTolerance still counts as the same key.
bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= kKeyTolerance; }

// First step of every expression selection: finds the expression database and answers whether
// the held selection must be fetched again.
bool NeedsFetch(CUnitPlayer& p, CDbLoader* loader, int bank, int program, const char* styleName, int unitKey,
                bool keysSame)
{
    // A missing database keeps the held one and falls through to the key comparison. Only a found,
    // different database forces a fetch.
    CVoiceDbFile* db = loader ? loader->FindExpressionDb(bank, program) : nullptr;
    if (db && db != p.database) {
        p.database = db;
        return true;
    }
    const char* s = styleName ? styleName : "";
    // A null style compares as the empty string, matching what Reselect stores.
    return !(p.style == s && p.key == unitKey && keysSame);
}

// Selects again: stores the style and key, fetches through `fetch` and holds the units.
template <class Fetch>
void Reselect(CUnitPlayer& p, const char* styleName, int unitKey, Fetch fetch)
{
    p.style = styleName ? styleName : "";
    p.key = unitKey;
    DbEntryPick pick;
    // Without a database the pick stays default-constructed, and its weights and units are still
    // stored.
    if (p.database)
        fetch(*p.database, p.style.c_str(), pick);
    p.weight = pick.weight;
    p.furtherValue = pick.weight2;
    p.HoldPick(pick);
}

// The movement of a unit at t: its blended value less a reference frame.
struct Movement {
    CUnitValues value;
    CUnitValues reference;
    bool found = false;
};

Movement MovementAt(const CHeldUnit& unit, double t, int referenceIndex)
{
    Movement m;
    if (!unit.entry || !unit.epr)
        return m;
    // t in 0..1 is scaled to the region's length, and the frames on either side are blended by
    // f.w.
    const CRegionFrames f = RegionFramesAt(unit, unit.epr.get(), t * unit.epr->Length(), kNoteFrameMask);
    const CSmsFrame* r = RegionFrame(unit, unit.epr.get(), referenceIndex, kNoteFrameMask);
    if (!f.Found() || !r)
        return m;
    m.value = CUnitValues::Blend(*f.a, *f.b, f.w);
    m.reference = CUnitValues::Of(*r);
    m.found = true;
    return m;
}

// value / reference, 0 when the reference is 0.
double Ratio(double value, double reference) { return reference != 0.0 ? value / reference : 0.0; }

// Writes d (pitch and gain) and the slope movement of one unit into the output.
void ApplyMovement(const Movement& m, double dPitch, double dGain, float basePitch, int mode, CSmsFrame& out,
                   float* pitchAccumulator)
{
    CSmsResonanceSet& s = out.resonanceSets[0];
    // Pitch is set absolutely, to the base plus the change, while gain and slope depth are shifted
    // relative to the output's own values.
    if (mode & kExprPitch) {
        out.pitch = float(basePitch + dPitch);
        if (pitchAccumulator)
            *pitchAccumulator += float(dPitch);
    }
    if (mode & kExprGain)
        s.gain = float(s.gain + dGain);
    if (mode & kExprSlope) {
        // A zero reference slope gives a ratio of 0, which sets the output slope to 0.
        s.slope = float(s.slope * Ratio(m.value.slope, m.reference.slope));
        s.slopeDepth = float(s.slopeDepth + (m.value.depth - m.reference.depth));
    }
}

const CHeldUnit& OneOf(const CUnitPlayer& p)
{
    // Example: weight 0.7 with a second unit present picks unit2; weight 0.4, or no second entry,
    // picks unit1.
    return p.weight >= 0.5f && p.unit2.entry ? p.unit2 : p.unit1;
}

}  // namespace

// ---- note attack ----

int CNoteAttackPlayer::SetUnit(int bank, int program, const char* styleName, int unitKey, float key1)
{
    if (!NeedsFetch(*this, loader, bank, program, styleName, unitKey, Near(key1, floatKey)))
        return 0;
    floatKey = key1;
    Reselect(*this, styleName, unitKey, [&](CVoiceDbFile& db, const char* s, DbEntryPick& pick) {
        db.FetchNoteAttack(s, uint32_t(unitKey), key1, pick);
    });
    return 0;
}

int CNoteAttackPlayer::Render(float basePitch, int mode, double t, CSmsFrame& output, float* pitchAccumulator)
{
    const Movement m1 = MovementAt(unit1, t, -2);
    if (!m1.found)
        return 0;
    double dPitch = m1.value.pitch - m1.reference.pitch;
    double dGain = m1.value.gain - m1.reference.gain;
    const Movement m2 = MovementAt(unit2, t, -2);
    // Pitch and gain changes blend toward unit2 by weight: a pitch change of 10 in unit1 and 20 in
    // unit2 at weight 0.25 gives 12.5. Slope is taken from unit1 alone.
    if (m2.found && weight > kKeyTolerance) {
        dPitch += ((m2.value.pitch - m2.reference.pitch) - dPitch) * weight;
        dGain += ((m2.value.gain - m2.reference.gain) - dGain) * weight;
    }
    ApplyMovement(m1, dPitch, dGain, basePitch, mode, output, pitchAccumulator);
    return 0;
}

// ---- note to note ----

int CNoteToNotePlayer::SetUnit(int bank, int program, const char* styleName, int unitKey, float startPitch,
                               float endPitch)
{
    const bool same = Near(startPitch, floatKey) && Near(endPitch, secondFloatKey);
    if (!NeedsFetch(*this, loader, bank, program, styleName, unitKey, same))
        return 0;
    floatKey = startPitch;
    secondFloatKey = endPitch;
    Reselect(*this, styleName, unitKey, [&](CVoiceDbFile& db, const char* s, DbEntryPick& pick) {
        db.FetchNoteToNote(s, uint32_t(unitKey), startPitch, endPitch, pick);
    });
    return 0;
}

const CHeldUnit& CNoteToNotePlayer::Chosen() const { return OneOf(*this); }

int CNoteToNotePlayer::Render(float basePitch, int mode, double t, CSmsFrame& output, float* pitchAccumulator)
{
    // Note to note uses only the one chosen unit, measured against frame 0, with no blending.
    const Movement m = MovementAt(Chosen(), t, 0);
    if (m.found)
        ApplyMovement(m, m.value.pitch - m.reference.pitch, m.value.gain - m.reference.gain, basePitch, mode,
                      output, pitchAccumulator);
    return 0;
}

// ---- note release ----

int CNoteReleasePlayer::SetUnit(int bank, int program, const char* styleName, int unitKey, float key1, float key2)
{
    const bool same = Near(key1, floatKey) && Near(key2, secondFloatKey);
    if (!NeedsFetch(*this, loader, bank, program, styleName, unitKey, same))
        return 0;
    floatKey = key1;
    secondFloatKey = key2;
    Reselect(*this, styleName, unitKey, [&](CVoiceDbFile& db, const char* s, DbEntryPick& pick) {
        db.FetchNoteRelease(s, uint32_t(unitKey), key1, pick);
    });
    return 0;
}

const CHeldUnit& CNoteReleasePlayer::Chosen() const { return OneOf(*this); }

int CNoteReleasePlayer::Render(float basePitch, float startPitch, float endPitch, int mode, double t,
                               CSmsFrame& output)
{
    const CHeldUnit& unit = Chosen();
    CSmsRegion* region = unit.epr.get();
    const CSmsFrame* first = RegionFrame(unit, region, 0, kNoteFrameMask);
    const CSmsFrame* last = RegionFrame(unit, region, -2, kNoteFrameMask);
    if (!first || !last)
        return 0;
    const double d = region->Length();
    // Pitch marks are used only in pitch mode, with both marks non-negative and a region of
    // positive length.
    const bool marks = (mode & kExprPitch) && region->extendedDouble1 >= 0.0 && region->extendedDouble2 >= 0.0 &&
                       d > 0.0;
    const bool unitRises = last->pitch > first->pitch;
    const bool notesRise = IsPitch(startPitch) && IsPitch(endPitch) && endPitch > startPitch;
    // When the unit's pitch direction is opposite to the notes' and there are no marks, the unit
    // is read time-reversed and its ends swap, so its bend follows the notes.
    const bool backwards = unitRises != notesRise && !marks;

    const double position = backwards ? 1.0 - t : t;
    const CRegionFrames f = RegionFramesAt(unit, region, position * d, kNoteFrameMask);
    if (!f.Found())
        return 0;
    const CUnitValues v = CUnitValues::Nearer(*f.a, *f.b, f.w);
    const CUnitValues F = CUnitValues::Of(backwards ? *last : *first);
    const CUnitValues L = CUnitValues::Of(backwards ? *first : *last);
    // The straight line between the ends, at t.
    auto line = [t](double a, double b) { return a + (b - a) * t; };
    CSmsResonanceSet& s = output.resonanceSets[0];

    if (mode & kExprPitch) {
        output.contentFlags |= FRM_PITCH;
        if (!marks) {
            // Stretches the unit's bend onto the notes' interval; a flat unit (or an absent
            // pitch) keeps the unit's own bend.
            double scale = 1.0;
            if (IsPitch(startPitch) && IsPitch(endPitch) && IsPitch(float(F.pitch)) && IsPitch(float(L.pitch)) &&
                L.pitch != F.pitch)
                scale = (double(endPitch) - startPitch) / (L.pitch - F.pitch);
            // Example: notes 60 to 62 against unit ends 100 to 104 give a scale of 0.5, so the
            // unit's deviation from its straight line is halved.
            output.pitch = float(basePitch + (v.pitch - line(F.pitch, L.pitch)) * scale);
        } else {
            const double start = IsPitch(startPitch) ? startPitch : basePitch;
            const double end = IsPitch(endPitch) ? endPitch : basePitch;
            const double u1 = region->extendedDouble1 / d, u2 = region->extendedDouble2 / d;
            // Before the first mark the pitch keeps the unit's offset from its start, and after
            // the second it keeps the offset from its end. Between the marks it maps linearly from
            // the mark pitches onto a..b.
            if (t < u1) {
                output.pitch = float(v.pitch - F.pitch + start);
                // Set while t is before the first mark, so the mark pitches are read again once on
                // entering the middle stretch.
                rereadMarks = 1;
            } else if (t > u2) {
                output.pitch = float(v.pitch - L.pitch + end);
            } else {
                if (rereadMarks) {
                    const CRegionFrames p1 = RegionFramesAt(unit, region, region->extendedDouble1, kNoteFrameMask);
                    const CRegionFrames p2 = RegionFramesAt(unit, region, region->extendedDouble2, kNoteFrameMask);
                    if (p1.Found())
                        pitchMark1 = float(CUnitValues::Nearer(*p1.a, *p1.b, p1.w).pitch);
                    if (p2.Found())
                        pitchMark2 = float(CUnitValues::Nearer(*p2.a, *p2.b, p2.w).pitch);
                    rereadMarks = 0;
                }
                const double a = pitchMark1 - F.pitch + start;
                const double b = pitchMark2 - L.pitch + end;
                // Example: marks at 100 and 110, with a = 60 and b = 64, give k = 0.4, so a unit
                // pitch of 105 becomes 62.
                const double k = pitchMark2 != pitchMark1 ? (b - a) / (double(pitchMark2) - pitchMark1) : 1.0;
                output.pitch = float((v.pitch - pitchMark1) * k + a);
            }
        }
    }
    if (mode & kExprGain)
        s.gain = float(s.gain + (v.gain - line(F.gain, L.gain)));
    if (mode & kExprSlope) {
        s.slope = float(s.slope * Ratio(v.slope, line(F.slope, L.slope)));
        s.slopeDepth = float(s.slopeDepth + (v.depth - line(F.depth, L.depth)));
    }
    return 0;
}

}  // namespace cx
