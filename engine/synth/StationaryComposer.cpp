// The stationary path of frame composition: an instant inside one phoneme, with the unit's
// start and end timbre frames and a level ramp between the unit's start and end levels.
#include "engine/synth/FrameComposer.h"

#include "engine/db/DbLoader.h"
#include "engine/synth/ArticulationPlayer.h"
#include "engine/synth/ComposeHelpers.h"
#include "engine/synth/StationaryPlayer.h"
#include "engine/synth/TimbrePlayer.h"

namespace cx {

using namespace compose;

namespace {

// Every content group but the residual (bits 8, 0x10, 0x20).
constexpr uint32_t kNoResidual = 0x7FFFFC7;
// The same, also without the pending residual envelope (0x100).
constexpr uint32_t kNoResidualEnvelope = 0x7FFFEC7;
// The tail begins this long before the unit's end.
constexpr double kTailTime = 0.2;

}  // namespace

// Composes instant t of a stationary unit. The first call for a unit builds its start and end
// frames and levels. A later call in the tail restarts the ramp once. Every call then moves the
// timbre model's gain along the level ramp and lets the stationary player render.
void CFrameComposer::ComposeStationary(double t, const ComposeParams& r, CSmsFrame& frame, CompositionOutputs& outputs)
{
    CComposedUnit& u = *r.unit;
    const UnitFacts facts = u.Facts();
    CComposedUnit* next = u.NextUnit();
    // Tail: the next unit has its first flag set, or less than 0.2 s of this unit is left and the
    // next unit is no articulation; e.g. a length of 0.5 s gives a tail from 0.3 s on. Without a
    // next unit there is no tail, so RestartRamp may dereference NextUnit.
    if (!next) {
        tail = false;
    } else {
        const UnitFacts n = next->Facts();
        tail = n.firstFlag != 0 || (t - facts.start > facts.length - kTailTime && !n.articulation);
    }
    const int p = r.firstPhoneme;
    players_.stationary->SetUnit(r.bank, r.program, "normal", p, r.pitch);

    const bool newUnit = facts.identity != lastUnitEvent;
    bool renewScratch = newUnit;
    if (newUnit) {
        NewStationaryUnit(u, r, p, frame, outputs);
    } else if (tail && rampRestartPending) {
        RestartRamp(t, u, r, p, frame, outputs);
        renewScratch = true;
    }

    frame.contentFlags |= FRM_PITCH_IN_CENTS;
    frame.EnsureExtraBlock(0);
    frame.extraBlock->value[kResidualValueWord] = float(r.residualAdjustment);

    const bool haveModel = Timbre(r, p, {r.pitch, r.dynamics, r.thirdKey}, model_);
    if (haveModel) {
        // The references change only when the ends change. Outside the tail both use the start
        // keys, so their gains are equal.
        if (renewScratch) {
            Timbre(r, p, StartKeys(r), scratchStart);
            Timbre(r, p, tail ? EndKeys(r) : StartKeys(r), scratchEnd);
        }
        // A ramp of no length has arrived at its end.
        const double ramp = rampLength > 0.0f ? (t - rampStart) / rampLength : 1.0;
        // E.g. levels -10 to -20, halfway, give -15. With scratch gains -12 and -14 the timbre
        // level is -13, so the model's gain moves by -2 and follows the unit's ramp instead of its
        // own timbres' ramp.
        const double unitLevel = unitStartLevel + (unitEndLevel - unitStartLevel) * ramp;
        const double timbreLevel = Gain(scratchStart) + (double(Gain(scratchEnd)) - Gain(scratchStart)) * ramp;
        Gain(model_) = float(Gain(model_) + unitLevel - timbreLevel);
    }

    const UnitComposition& c = u.composition;
    StationaryRender b;
    b.pitch = frame.pitch;
    b.middleKey = r.dynamics;
    if (haveModel) {
        b.reference1 = &scratchStart;
        b.reference2 = &scratchEnd;
        b.target = &model_;
    }
    b.startKey = r.unitDynamics[0];
    // Outside the tail the end values equal the start values, so the render holds the start
    // timbre, dynamics and residual.
    b.endKey = tail ? r.unitDynamics[2] : r.unitDynamics[0];
    b.startResidual = c.startResidual;
    b.endResidual = tail ? c.endResidual : c.startResidual;
    b.startTimbre = c.startFrame.get();
    b.endTimbre = tail ? c.endFrame.get() : c.startFrame.get();
    b.duration = unitLength;
    b.segmentStart = unitStart;
    b.transitionLength = rampLength;
    b.transitionStart = rampStart;
    b.mode = 127;
    b.time = t;
    b.pitchAccumulator = &outputs[0];
    players_.stationary->Render(b, frame);
}

float CFrameComposer::ResidualAt(double time, const ComposeParams& r, const CSmsFrame& frame,
                                 CompositionOutputs& outputs)
{
    // Measures the unit's own residual level at a given time: a residual-only render into
    // residual_, which is cleared first. The render may also add to outputs[0] through the pitch
    // accumulator.
    StationaryRender a;
    a.pitch = frame.pitch;
    a.middleKey = r.dynamics;
    a.startKey = r.unitDynamics[0];
    a.endKey = r.unitDynamics[2];
    a.duration = unitLength;
    a.segmentStart = unitStart;
    a.transitionLength = rampLength;
    a.transitionStart = rampStart;
    a.mode = kStaResidual;
    a.time = time;
    a.pitchAccumulator = &outputs[0];
    residual_.Free(kAllContent, 0);
    players_.stationary->Render(a, residual_);
    return residual_.residualLevel;
}

bool CFrameComposer::EndsIntoNextStart(int p, const CComposedUnit& next) const
{
    // True when the next unit is an articulation whose first phoneme is voiced, and this phoneme
    // is either a vowel, or a nasal followed by a second phoneme of the next unit that is no
    // vowel.
    const UnitFacts n = next.Facts();
    const CVoiceDbFile* nv = VoiceOf(n.bank, n.program);
    const bool vowel = IsVowel(voice, p, 1), nasal = IsNasal(voice, p, 1);
    return n.articulation && (vowel || (nasal && !IsVowel(nv, n.secondPhoneme, 1))) && IsVoiced(nv, n.firstPhoneme);
}

float CFrameComposer::EndFromNextStart(CComposedUnit& u, CComposedUnit& next, const ComposeParams& r, int p,
                                       bool restart)
{
    UnitComposition& c = u.composition;
    CSmsFrame& end = Ensure(c.endFrame);
    ComposeParams rn;
    // Without the next unit's parameters, the end frame is the timbre at the end keys, taken from
    // the next unit's bank and program at a restart.
    if (!services_ || services_->ParamsAtChecked(next, rn) != 0) {
        const UnitFacts n = next.Facts();
        Timbre(restart ? n.bank : r.bank, restart ? n.program : r.program, p, EndKeys(r), end);
        return Gain(end);
    }
    // At a restart the next unit continues this unit's slope, and so does the measurement.
    const CSmsFrame* start = restart ? c.startFrame.get() : nullptr;
    const float s = start ? Slope(*start) : 0.0f, d = start ? Depth(*start) : 0.0f;
    PrepareUnitStart(next, rn, start != nullptr, s, d);
    end.Free(kAllContent, 0);
    if (next.composition.startFrame)
        next.composition.startFrame->CopyTo(end, kNoResidualEnvelope, 1);
    if (!start)
        return Peak(end);
    // The level is measured with the start slope and depth that the next unit continues; the frame
    // then gets its own values back.
    const float ownSlope = Slope(end), ownDepth = Depth(end);
    Slope(end) = s;
    Depth(end) = d;
    const float level = Peak(end);
    Slope(end) = ownSlope;
    Depth(end) = ownDepth;
    return level;
}

void CFrameComposer::NewStationaryUnit(CComposedUnit& u, const ComposeParams& r, int p, CSmsFrame& frame,
                                       CompositionOutputs& outputs)
{
    const UnitFacts facts = u.Facts();
    UnitComposition& c = u.composition;
    unitStart = rampStart = float(facts.start);
    unitLength = rampLength = float(facts.length);
    lastUnitEvent = facts.identity;

    CComposedUnit* prev = u.PreviousUnit();
    // The next unit counts only in the tail. A unit entered earlier gets an end frame, end level
    // and end residual equal to its start ones, so its level holds flat until RestartRamp sets the
    // real end.
    CComposedUnit* next = tail ? u.NextUnit() : nullptr;
    bool prevArticulationVoiced = false;
    if (prev) {
        const UnitFacts pf = prev->Facts();
        prevArticulationVoiced = pf.articulation && IsVoiced(VoiceOf(pf.bank, pf.program), pf.secondPhoneme);
    }
    const bool nextArticulation = next && next->Facts().articulation;

    // An unvoiced phoneme gets no frames; its start and end levels keep the values earlier units
    // left.
    if (IsVoiced(voice, p)) {
        CSmsFrame& start = Ensure(c.startFrame);
        // After a voiced articulation the start frame continues the articulation's last frame. Its
        // gain moves by the timbre difference between the present and the last dynamics.
        if (prevArticulationVoiced) {
            start.Free(kAllContent, 0);
            lastArticulationFrame.CopyTo(start, kNoResidual, 1);
            if (r.dynamics != lastDynamics) {
                const UnitKeys now{r.unitPitch[0], r.dynamics, r.thirdKey};
                const UnitKeys before{r.unitPitch[0], lastDynamics, r.thirdKey};
                if (Timbre(r, p, now, timbreA_) && Timbre(r, p, before, timbreB_))
                    Gain(start) += Gain(timbreA_) - Gain(timbreB_);
            }
            unitStartLevel = Peak(start);
        } else {
            Timbre(r, p, {r.unitPitch[0], r.dynamics, r.thirdKey}, start);
            unitStartLevel = Gain(start);
        }
        start.ToDb();

        float level = unitStartLevel;
        if (next && EndsIntoNextStart(p, *next)) {
            level = EndFromNextStart(u, *next, r, p, false);
        } else if (nextArticulation) {
            level = SpreadEndFrame(u, r, p);
        } else if (next) {
            CSmsFrame& end = Ensure(c.endFrame);
            start.CopyTo(end, kAllContent, 1);
            Timbre(r, p, EndKeys(r), end);
            level = Gain(end);
        } else {
            start.CopyTo(Ensure(c.endFrame), kAllContent, 1);
        }
        if (next)
            c.endFrame->ToDb();
        lastStationarySlope = Slope(*c.endFrame);
        lastStationaryDepth = Depth(*c.endFrame);
        unitEndLevel = level;
    }

    // The start offset is the gap between the previous articulation's last residual level and the
    // unit's own residual at its start. Without a previous unit the offset keeps its value.
    if (prev)
        c.startResidual = lastArticulationFrame.residualLevel - ResidualAt(unitStart, r, frame, outputs);
    if (nextArticulation)
        c.endResidual = EndResidualFromNext(double(unitStart) + unitLength, u, r, frame, outputs, c.endResidual);
    else
        c.endResidual = c.startResidual;
    rampRestartPending = !tail;
}

float CFrameComposer::SpreadEndFrame(CComposedUnit& u, const ComposeParams& r, int p)
{
    UnitComposition& c = u.composition;
    int distance = 0;
    if (CComposedUnit* v = NextVowelUnit(u, distance)) {
        float running = unitStartLevel;
        // SpreadLevels builds the end frame toward the vowel ahead, carrying the level on from the
        // start level.
        if (std::unique_ptr<CSmsFrame> spread = SpreadLevels(0, u, distance, *v, running, r)) {
            c.endFrame = std::move(spread);
            return running;
        }
    }
    Timbre(r, p, EndKeys(r), Ensure(c.endFrame));
    return Gain(*c.endFrame);
}

float CFrameComposer::EndResidualFromNext(double time, CComposedUnit& u, const ComposeParams& r, CSmsFrame& frame,
                                          CompositionOutputs& outputs, float current)
{
    CArticulationPlayer& art = *players_.articulation;
    if (!art.Region(1, 0))
        return current;
    const float scratch = ResidualAt(time, r, frame, outputs);
    const CSmsFrame* f = art.GetRegionFrame(1, 0, 0);
    const CComposedUnit* next = u.NextUnit();
    if (!f || !next)
        return current;
    // Half the next unit's start level, plus the articulation frame's residual level, less the
    // unit's own residual: e.g. -20, -30 and -25 give -15.
    return next->composition.startLevel * 0.5f + f->residualLevel - scratch;
}

void CFrameComposer::RestartRamp(double t, CComposedUnit& u, const ComposeParams& r, int p, CSmsFrame& frame,
                                 CompositionOutputs& outputs)
{
    const UnitFacts facts = u.Facts();
    UnitComposition& c = u.composition;
    CComposedUnit& next = *u.NextUnit();
    const bool nextArticulation = next.Facts().articulation;

    // An unvoiced phoneme has no frames: its ramp keeps the levels as they stand.
    if (IsVoiced(voice, p)) {
        float level = unitEndLevel;
        if (nextArticulation) {
            level = EndsIntoNextStart(p, next) ? EndFromNextStart(u, next, r, p, true) : SpreadEndFrame(u, r, p);
            if (c.startFrame && c.endFrame) {
                // The end takes the start's slope and depth, so the ramp toward an articulation
                // leaves the slope unchanged.
                lastStationarySlope = Slope(*c.endFrame) = Slope(*c.startFrame);
                lastStationaryDepth = Depth(*c.endFrame) = Depth(*c.startFrame);
            }
        } else {
            CSmsFrame& end = Ensure(c.endFrame);
            if (c.startFrame)
                c.startFrame->CopyTo(end, kAllContent, 1);
            Timbre(r, p, EndKeys(r), end);
            level = Gain(end);
        }
        unitEndLevel = level;
        if (c.endFrame)
            c.endFrame->ToDb();
    }
    if (nextArticulation)
        c.endResidual = EndResidualFromNext(double(unitStart) + unitLength, u, r, frame, outputs, c.endResidual);

    rampRestartPending = false;
    // The ramp restarts at t over what is left of the unit: e.g. start 1.0 s, length 0.5 s and t
    // 1.35 s give 0.15 s. It runs from the start level toward the new end level.
    rampStart = float(t);
    rampLength = float(facts.length - (t - facts.start));
}

}  // namespace cx
