// Level spreading of frame composition: the search for the nearest vowel unit through a run of
// voiced units, and the start and end frames that carry a running level from that vowel over
// the articulation units between, so that a run of consonants keeps the vowel's loudness.
#include "engine/synth/FrameComposer.h"

#include "engine/db/DbLoader.h"
#include "engine/synth/ArticulationPlayer.h"
#include "engine/synth/ComposeHelpers.h"
#include "engine/synth/TimbrePlayer.h"

namespace cx {

using namespace compose;

namespace {

// The two walk directions: forward follows NextUnit, backward follows PreviousUnit.
enum class Direction { kForward, kBackward };

// Returns null at the end of the chain, which ends the walk loop in WalkToVowel.
CComposedUnit* Step(const CComposedUnit& u, Direction d)
{
    return d == Direction::kForward ? u.NextUnit() : u.PreviousUnit();
}

}  // namespace

// The walk of both searches: it stops at a unit with an unvoiced phoneme; forward it tests the
// units' second phonemes (part 1), backward their first (part 0).
static CComposedUnit* WalkToVowel(const CDbLoader* loader, CComposedUnit& c, Direction direction, int& distance)
{
    // Distance counts units from c, with c itself not counted: the first unit stepped to is at
    // distance 1. With neither a vowel nor a nasal found, the result is null with distance 0.
    distance = 0;
    CComposedUnit* nasal = nullptr;
    int nasalDistance = 0;
    int n = 0;
    for (CComposedUnit* w = Step(c, direction); w; w = Step(*w, direction)) {
        const UnitFacts f = w->Facts();
        const CVoiceDbFile* v = loader ? loader->FindVoiceDb(f.bank, f.program) : nullptr;
        // A unit is only passed through while both its first phoneme and the vowel part of its
        // second phoneme are voiced.
        if (!IsVoiced(v, f.firstPhoneme) || !IsVoiced(v, VowelPart(v, f.secondPhoneme)))
            break;
        ++n;
        const bool forward = direction == Direction::kForward;
        const int p = forward ? f.secondPhoneme : f.firstPhoneme;
        const int part = forward ? 1 : 0;
        // The first vowel ends the search at once, even when nasals were seen before it.
        if (IsVowel(v, p, part)) {
            distance = n;
            return w;
        }
        // Each later nasal replaces the earlier one, so the fallback is the farthest nasal reached
        // before the walk stopped.
        if (IsNasal(v, p, part)) {
            nasal = w;
            nasalDistance = n;
        }
    }
    distance = nasalDistance;
    return nasal;
}

CComposedUnit* CFrameComposer::NextVowelUnit(CComposedUnit& c, int& distance) const
{
    return WalkToVowel(loader_, c, Direction::kForward, distance);
}

CComposedUnit* CFrameComposer::PreviousVowelUnit(CComposedUnit& c, int& distance) const
{
    return WalkToVowel(loader_, c, Direction::kBackward, distance);
}

// Fetches the articulation player's start frame (region 0, part 0, index 0), or its end frame
// (part 1, index -2) when last is set. It copies that frame into keep, or into work_ when keep is
// null, sets the pitch and raises the gain by offset. It returns the frame's peak as the new
// running level, and runningLevel unchanged when the player has no such frame.
float CFrameComposer::CarryLevel(bool last, float pitch, float offset, float runningLevel, CSmsFrame* keep)
{
    const CSmsFrame* p = players_.articulation->GetRegionFrame(0, last ? 1 : 0, last ? -2 : 0);
    if (!p)
        return runningLevel;
    CSmsFrame& q = keep ? *keep : work_;
    // The target is emptied before the copy, so no content from an earlier carried frame survives
    // in it.
    q.Free(kAllContent, 0);
    p->CopyTo(q, kAllContent, 1);
    q.pitch = pitch;
    Gain(q) += offset;
    return Peak(q);
}

namespace {

// The frame raised to the running level (with the residual's level counted when asked); the
// offset, difference and residual offset against the player's frame.
struct LevelledFrame {
    std::unique_ptr<CSmsFrame> frame;
    std::unique_ptr<CSmsFrame> difference;
    float offset = 0.0f;
};

// Example: player peak 60 and running level 66 give a gain raised by 6 and an offset of 6. The
// difference frame holds e against the player's frame, with its gain replaced by that offset.
LevelledFrame Levelled(const CSmsFrame& player, const CSmsFrame* residual, float pitch, float runningLevel)
{
    LevelledFrame out;
    out.frame = std::make_unique<CSmsFrame>();
    CSmsFrame& e = *out.frame;
    player.CopyTo(e, kAllContent, 1);
    e.pitch = pitch;
    double level = Peak(e);
    if (residual) {
        // If MeanEnvelopeLevel leaves b unwritten, the residual is combined at -200.
        float b = -200.0f;
        e.MeanEnvelopeLevel(residual, &b);
        level = CombinedLevel(level, b);
    }
    Gain(e) = float(Gain(e) + runningLevel - level);
    out.offset = Gain(e) - Gain(player);
    out.difference = std::make_unique<CSmsFrame>();
    CFrameComposer::FrameDifference(*out.difference, &e, &player);
    Gain(*out.difference) = out.offset;
    return out;
}

}  // namespace

// Levels the articulation's end frame (part 1, index -2) to runningLevel and stores the result in
// the unit's end slots, with half the offset as the residual offset. Nothing is written when the
// player has no end frame.
void CFrameComposer::GiveEndFrame(CComposedUnit& w, float pitch, float runningLevel, bool withResidual)
{
    CArticulationPlayer& art = *players_.articulation;
    const CSmsFrame* p = art.GetRegionFrame(0, 1, -2);
    if (!p)
        return;
    LevelledFrame e = Levelled(*p, withResidual ? art.GetRegionFrame(1, 1, -2) : nullptr, pitch, runningLevel);
    UnitComposition& c = w.composition;
    c.endLevel = e.offset;
    c.endDifference = std::move(e.difference);
    c.endResidual = e.offset * 0.5f;
    c.endFrame = std::move(e.frame);
}

// Mirror of GiveEndFrame for the start frame (part 0, index 0) and the unit's start slots.
void CFrameComposer::GiveStartFrame(CComposedUnit& w, float pitch, float runningLevel, bool withResidual)
{
    CArticulationPlayer& art = *players_.articulation;
    const CSmsFrame* p = art.GetRegionFrame(0, 0, 0);
    if (!p)
        return;
    LevelledFrame s = Levelled(*p, withResidual ? art.GetRegionFrame(1, 0, 0) : nullptr, pitch, runningLevel);
    UnitComposition& c = w.composition;
    c.startLevel = s.offset;
    c.startDifference = std::move(s.difference);
    c.startResidual = s.offset * 0.5f;
    c.startFrame = std::move(s.frame);
}

// Forward spreading from c toward vowel unit v, found distance units ahead. The running level
// starts from v, or from a non-articulation v's timbre gain. It is then carried back through each
// articulation unit between them, giving each a levelled end frame when it has none. On failure it
// returns null, and running may already have changed.
std::unique_ptr<CSmsFrame> CFrameComposer::SpreadLevels(int mode, CComposedUnit& c, int distance, CComposedUnit& v,
                                                        float& running, const ComposeParams& record)
{
    ComposeParams rv;
    if (!services_ || services_->ParamsAtChecked(v, rv) != 0)
        return nullptr;
    std::unique_ptr<CSmsFrame> q;
    const UnitFacts vf = v.Facts();
    if (vf.articulation) {
        PrepareUnitEnd(v, rv);
        SetUpArticulation(rv, vf, rv.unitPitch[2]);
        q = std::make_unique<CSmsFrame>();
        // With last false, CarryLevel reads v's start frame, raised by v's end-level offset.
        running = CarryLevel(false, rv.unitPitch[0], v.composition.endLevel, running, q.get());
    } else if (Timbre(rv, vf.firstPhoneme, StartKeys(rv), timbreA_)) {
        // A nasal that stays: the run continues from its own level.
        running = Gain(timbreA_);
    }

    CComposedUnit* w = v.PreviousUnit();
    // Starting at v's previous unit, distance - 1 steps cover exactly the units strictly between c
    // and v.
    for (int i = 1; i < distance && w; ++i, w = w->PreviousUnit()) {
        ComposeParams rw;
        if (services_->ParamsAtChecked(*w, rw) != 0)
            return nullptr;
        const UnitFacts wf = w->Facts();
        if (!wf.articulation)
            continue;
        SetUpArticulation(rw, wf, rw.unitPitch[2]);
        if (!w->composition.endFrame)
            GiveEndFrame(*w, rw.unitPitch[2], running, false);
        if (!q)
            q = std::make_unique<CSmsFrame>();
        running = CarryLevel(false, rw.unitPitch[0], w->composition.endLevel, running, q.get());
    }

    // Only mode 1 gives c itself an end frame, and it counts the residual level. Only mode 0
    // returns the last carried frame.
    if (mode == 1 && !c.composition.endFrame) {
        SetUpArticulation(record, c.Facts(), record.unitPitch[2]);
        GiveEndFrame(c, record.unitPitch[2], running, true);
    }
    return mode == 0 ? std::move(q) : nullptr;
}

// Mirror of SpreadLevels for a vowel behind c: v's end frame, then each unit forward, then c's
// start frame. It returns 1 when the parameters cannot be read and 0 otherwise. If c already has a
// start frame, c is left unchanged.
int CFrameComposer::SpreadLevelsBack(CComposedUnit& c, int distance, CComposedUnit& v, float& running,
                                     const ComposeParams& record)
{
    ComposeParams rv;
    if (!services_ || services_->CopyParamsByKey(v, rv) != 0)
        return 1;
    const UnitFacts vf = v.Facts();
    if (vf.articulation) {
        PrepareUnitStart(v, rv);
        SetUpArticulation(rv, vf, rv.unitPitch[0]);
        running = CarryLevel(true, rv.unitPitch[2], v.composition.startLevel, running, nullptr);
    } else if (Timbre(rv, vf.firstPhoneme, EndKeys(rv), timbreA_)) {
        running = Gain(timbreA_);
    }

    CComposedUnit* w = v.NextUnit();
    for (int i = 1; i < distance && w; ++i, w = w->NextUnit()) {
        ComposeParams rw;
        if (services_->CopyParamsByKey(*w, rw) != 0)
            return 1;
        const UnitFacts wf = w->Facts();
        if (!wf.articulation)
            continue;
        SetUpArticulation(rw, wf, rw.unitPitch[0]);
        if (!w->composition.startFrame)
            GiveStartFrame(*w, rw.unitPitch[0], running, false);
        running = CarryLevel(true, rw.unitPitch[2], w->composition.startLevel, running, nullptr);
    }

    if (c.composition.startFrame)
        return 0;
    SetUpArticulation(record, c.Facts(), record.unitPitch[0]);
    GiveStartFrame(c, record.unitPitch[0], running, true);
    return 0;
}

}  // namespace cx
