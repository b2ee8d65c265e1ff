/*
 * Composes one synthesis frame per instant from the planner's values. Expression players write the
 * pitch first. Then the articulation player renders a unit whose phonemes differ; otherwise
 * stationary composition runs. A second expression pass and the vibrato follow. For each new
 * articulation unit, the start and end timbre frames and level offsets are built once and stored
 * in the unit's composition, where later frames of that unit and of the next unit read them. Start
 * must run before the first frame. ForgetEvents makes the next unit and expression be set up
 * again.
 */
#include "engine/synth/FrameComposer.h"

#include "engine/db/DbLoader.h"
#include "engine/synth/ArticulationPlayer.h"
#include "engine/synth/ComposeHelpers.h"
#include "engine/synth/NoteExpressionPlayers.h"
#include "engine/synth/StationaryPlayer.h"
#include "engine/synth/TimbrePlayer.h"
#include "engine/synth/VibratoPlayer.h"

#include <algorithm>
#include <cmath>

namespace cx {

using namespace compose;

namespace {

// The three values an articulation render corrects its timbre by.
struct TimbreCorrection {
    // Gain and depth are dB offsets that are added; slopeFactor multiplies. The defaults leave the
    // timbre unchanged.
    float gain = 0.0f;
    float slopeFactor = 1.0f;
    float depth = 0.0f;
};

// Set-0 content a frame loses when it ends without resonances and points.
constexpr uint32_t kSet0Content = FRM_RESONANCES_0 | FRM_EXCITATION_0 | FRM_RESIDUAL_TABLE_0;

}  // namespace

// Adds two dB levels as amplitudes: 0 dB and 0 dB give 20·log10(2) ≈ 6.02 dB. A sum that
// underflows to zero gives -100.
double CombinedLevel(double a, double b)
{
    const double sum = std::pow(10.0, a / 20.0) + std::pow(10.0, b / 20.0);
    return sum > 0.0 ? 20.0 * std::log10(sum) : -100.0;
}

CFrameComposer::CFrameComposer(CDbLoader* loader, const ComposePlayers& players, IComposeServices* services)
    : loader_(loader), players_(players), services_(services)
{
}

CFrameComposer::~CFrameComposer() = default;

void CFrameComposer::ForgetEvents()
{
    // With both ids cleared, the next articulation frame prepares its levels again and the next
    // expression frame calls its player's SetUnit again.
    lastUnitEvent = -1;
    lastExpressionEvent = -1;
}

void CFrameComposer::Start()
{
    lastArticulationFrame.Free(kAllContent, 0);
    timbreBank = timbreProgram = -1;
    // 7 matches none of the expression kinds, so a release in the first frame always restarts the
    // pitch marks.
    lastExpressionKind = 7;
    lastReleaseProgress = 0.0f;
    vibratoRunning = false;
    lastUnit = kNoUnit;
    previousStationary = stationary = false;
    tail = rampRestartPending = false;
    // kNoSlope marks that no stationary slope or depth is remembered, and ComposeArticulation then
    // leaves its second correction neutral.
    lastStationarySlope = lastStationaryDepth = kNoSlope;
}

CVoiceDbFile* CFrameComposer::VoiceOf(int bank, int program) const
{
    // Without a loader there is no voice, and the phoneme-class helpers then answer false for
    // every group.
    return loader_ ? loader_->FindVoiceDb(bank, program) : nullptr;
}

bool CFrameComposer::Timbre(int bank, int program, int phoneme, UnitKeys keys, CSmsFrame& out)
{
    // True only when the timbre player answers 0. Otherwise `out` holds whatever the player left
    // in it.
    return players_.timbre->GetFrame(bank, program, phoneme, keys.pitch, keys.dynamics, keys.thirdKey, out) == 0;
}

bool CFrameComposer::Timbre(const ComposeParams& r, int phoneme, UnitKeys keys, CSmsFrame& out)
{
    return Timbre(r.bank, r.program, phoneme, keys, out);
}

void CFrameComposer::SetUpArticulation(const ComposeParams& record, const UnitFacts& facts, float key)
{
    // The last call before Render decides the unit, so one frame may select several times with
    // different keys.
    players_.articulation->SetUnit(record.bank, record.program, "normal", facts.firstPhoneme, facts.secondPhoneme, key,
                                   0);
}

// ---- the frame ----

int CFrameComposer::ComposeFrame(const ComposeParams& r, bool /*reset*/, double t, CSmsFrame& frame,
                                 CompositionOutputs& outputs)
{
    // Zeroed every frame, because the expression's first pass and the vibrato add into outputs[0].
    outputs.fill(0.0f);
    // Bytes are read only when the voice changes. When the manager has none, they stay at the
    // neutral 64.
    if (r.bank != timbreBank || r.program != timbreProgram) {
        voiceTimbre = NeutralTimbreBytes();
        if (services_)
            services_->ReadTimbreParameters(r.bank, r.program, voiceTimbre);
        timbreBank = r.bank;
        timbreProgram = r.program;
    }
    // Recomputed each frame, because the score's controls can change at any instant.
    modifiers = ComputeTimbreModifiers(voiceTimbre, r.controls, dynamicSetting);
    voice = VoiceOf(r.bank, r.program);

    BeginExpression(r);
    // The expression's pitch pass may change this pitch, and the articulation then takes
    // frame.pitch as its note pitch.
    frame.pitch = r.pitch;
    if (r.pitch != kUnvoicedPitch)
        frame.contentFlags |= FRM_PITCH;
    RenderExpression(r, kExprPitch, frame, &outputs[0]);
    // Stored after the pass, so that the release test in RenderExpression compares against the
    // previous frame's kind.
    lastExpressionKind = r.expressionKind;
    // The set-0 points go; the excitation values they travel with stay, so that copies and
    // level measurements of the composed frame count the excitation.
    frame.AllocSetPoints(0, 0, 0);
    // Zeroed by hand as well, so HasPoints reports nothing until a unit player writes points.
    frame.resonanceSets[0].excitationResonanceCount = 0;

    const int32_t unit = r.unit ? r.unit->Facts().identity : kNoUnit;
    // previousStationary records whether the unit just left was stationary, which lets an
    // articulation following a stationary vowel carry that vowel's slope.
    if (unit != lastUnit) {
        previousStationary = stationary;
        lastUnit = unit;
    }
    int secondMode = 0;
    // Differing phonemes mean an articulation, and equal ones a stationary sound. Without a unit,
    // the frame gets only expression and vibrato.
    if (r.unit && r.firstPhoneme != r.secondPhoneme) {
        ComposeArticulation(r, frame, outputs);
        stationary = false;
        secondMode = kExprGain;
    } else if (r.unit) {
        ComposeStationary(t, r, frame, outputs);
        stationary = true;
        secondMode = kExprGain | kExprSlope;
    }
    // The second pass runs after the unit player, so expression gain (and slope, after a
    // stationary sound) acts on the values that player wrote.
    if (secondMode)
        RenderExpression(r, -secondMode, frame, nullptr);
    RenderVibrato(r, t, frame, &outputs[0]);

    frame.contentFlags |= FRM_PITCH_IN_CENTS;
    // A frame with neither resonances nor points loses its set-0 content and its pitch flag.
    // FRM_PITCH_IN_CENTS stays set.
    if (!HasResonances(frame) && !HasPoints(frame)) {
        frame.Free(kSet0Content, 0);
        frame.contentFlags &= ~uint32_t(FRM_PITCH);
    }
    lastDynamics = r.dynamics;
    return 0;
}

void CFrameComposer::BeginExpression(const ComposeParams& r)
{
    const SegmentSelection& e = r.expression;
    // A negative id means no expression segment. A repeated id means the player already holds this
    // event, so SetUnit runs once per event. Kinds other than the three leave the players alone.
    if (e.identity < 0 || e.identity == lastExpressionEvent)
        return;
    lastExpressionEvent = e.identity;
    switch (r.expressionKind) {
    case kExpressionAttack:
        players_.attack->SetUnit(e.bank, e.program, e.style.data(), e.key, r.expressionStartPitch);
        break;
    case kExpressionNoteToNote:
        players_.noteToNote->SetUnit(e.bank, e.program, e.style.data(), e.key, r.expressionStartPitch,
                                         r.expressionEndPitch);
        break;
    case kExpressionRelease:
        players_.release->SetUnit(e.bank, e.program, e.style.data(), e.key, r.expressionStartPitch,
                                      r.expressionEndPitch);
        break;
    default:
        break;
    }
}

// A negative mode is the second pass: the release is not restarted and nothing is remembered.
void CFrameComposer::RenderExpression(const ComposeParams& r, int mode, CSmsFrame& frame, float* accumulator)
{
    const bool firstPass = mode > 0;
    mode = std::abs(mode);
    const double t = r.expressionProgress;
    switch (r.expressionKind) {
    case kExpressionAttack:
        players_.attack->Render(frame.pitch, mode, t, frame, accumulator);
        break;
    case kExpressionNoteToNote:
        players_.noteToNote->Render(frame.pitch, mode, t, frame, accumulator);
        break;
    case kExpressionRelease:
        if (firstPass) {
            // The pitch marks restart when a release begins or its progress moves back, for
            // example 0.8 in the last frame and 0.1 now.
            if (lastExpressionKind != kExpressionRelease || lastReleaseProgress > r.expressionProgress)
                players_.release->RestartPitchMarks();
            lastReleaseProgress = r.expressionProgress;
        }
        players_.release->Render(frame.pitch, r.expressionStartPitch, r.expressionEndPitch, mode, t, frame);
        break;
    default:
        break;
    }
}

void CFrameComposer::RenderVibrato(const ComposeParams& r, double t, CSmsFrame& frame, float* accumulator)
{
    CVibratoPlayer* vib = players_.vibrato;
    const SegmentSelection& v = r.vibrato;
    // Vibrato segments carry no id: the segment's presence is what counts.
    if (!v.present)
        return;
    // All three outputs (pitch, gain and slope) are rendered.
    constexpr int kAll = kVibPitch | kVibGain | kVibSlope;
    const auto& [depth, rate, gainDepth] = r.vibratoValues;
    if (r.vibratoKind == kVibratoBody) {
        // The player is set up once, on entering the body. The entry time and the segment length
        // are kept for the play-out after the body.
        if (!vibratoRunning) {
            vib->SetUnit(v.bank, v.program, v.style.data(), v.key, r.pitch);
            vib->Restart();
            vibratoStart = t;
            vibratoLength = v.length;
            vibratoRunning = true;
        }
        vib->Render(kAll, t - v.start, frame, vibratoLength, nullptr, depth, rate, gainDepth, accumulator);
    } else if (vibratoRunning) {
        // After the body: the vibrato plays out until the player says it has finished.
        uint8_t stop = 1;
        vib->Render(kAll, t - vibratoStart, frame, vibratoLength, &stop, depth, rate, gainDepth, accumulator);
        if (stop || (vib->done[0] && vib->done[1] && vib->done[2]))
            vibratoRunning = false;
    }
}

// ---- articulation ----

void CFrameComposer::ComposeArticulation(const ComposeParams& r, CSmsFrame& frame, CompositionOutputs& outputs)
{
    (void)outputs;
    CComposedUnit& u = *r.unit;
    const UnitFacts facts = u.Facts();
    UnitComposition& c = u.composition;
    const int p1 = r.firstPhoneme, p2 = r.secondPhoneme;
    // The first phoneme is tested on its consonant part and the second on its vowel part. The
    // second's voicing comes from its vowel part.
    const bool p1Vowel = IsVowel(voice, p1, 0), p1Nasal = IsNasal(voice, p1, 0);
    const bool p2Vowel = IsVowel(voice, p2, 1);
    const bool p1Voiced = IsVoiced(voice, p1), p2Voiced = IsVoiced(voice, VowelPart(voice, p2));
    frame.EnsureExtraBlock(1);
    frame.extraBlock->value[kResidualValueWord] = float(r.residualAdjustment);

    // Levels are prepared on the first frame of each unit identity.
    const bool newUnit = facts.identity != lastUnitEvent;
    if (newUnit) {
        lastUnitEvent = facts.identity;
        PrepareArticulationLevels(u, r);
    }

    CArticulationPlayer& art = *players_.articulation;
    // The unit is chosen at the start pitch when the first phoneme is a vowel, or a nasal before a
    // non-vowel; otherwise at the end pitch. A vowel-to-consonant unit keys on unitPitch[0], a
    // consonant-to-vowel unit on unitPitch[2].
    const bool startKey = p1Vowel || (p1Nasal && !p2Vowel);
    SetUpArticulation(r, facts, startKey ? r.unitPitch[0] : r.unitPitch[2]);

    // The timbre model at the current keys against the unit's ends.
    TimbreCorrection tc;
    const UnitKeys now{r.pitch, r.dynamics, r.thirdKey};
    const auto at = [&](int p, float dynamics, CSmsFrame& out) {
        return Timbre(r, p, {r.pitch, dynamics, r.thirdKey}, out);
    };
    const bool startFrames = c.startFrame && c.startDifference, endFrames = c.endFrame && c.endDifference;
    // Voiced into unvoiced, with only start frames: the correction is the timbre at the current
    // keys against the timbre at the start dynamics. Now -3 dB against start -5 dB gives gain +2.
    if (p1Voiced && !p2Voiced && startFrames && !c.endFrame && !c.endDifference) {
        if (Timbre(r, p1, now, timbreA_) && at(p1, r.unitDynamics[0], timbreB_))
            tc = {Gain(timbreA_) - Gain(timbreB_), float(SlopeRatio(Slope(timbreA_), Slope(timbreB_), 1.0)),
                  Depth(timbreA_) - Depth(timbreB_)};
    } else if (p1Voiced && p2Voiced && startFrames && endFrames) {
        // Both voiced: the reference moves from the start timbre to the end timbre with
        // unitProgress. At progress 0.25, a start gain of -6 and an end gain of -2 give a
        // reference of -5, so a current -4 gives +1.
        if (Timbre(r, p1, now, timbreA_) && at(p1, r.unitDynamics[0], timbreB_) &&
            at(p2, r.unitDynamics[2], timbreC_)) {
            const double w = r.unitProgress;
            const auto lerp = [w](double a, double b) { return a + (b - a) * w; };
            // The slope moves from start to end as a ratio, as the player moves its timbre.
            const double ends = SlopeRatio(Slope(timbreC_), Slope(timbreB_), 1.0);
            // A start slope of 0.002 and an end slope of 0.004 give a ratio of 2. At w = 0.5 that
            // is 0.002 × 1.5 = 0.003.
            const double slope = Slope(timbreB_) * lerp(1.0, ends);
            tc = {float(Gain(timbreA_) - lerp(Gain(timbreB_), Gain(timbreC_))),
                  float(SlopeRatio(Slope(timbreA_), slope, 1.0)),
                  float(Depth(timbreA_) - lerp(Depth(timbreB_), Depth(timbreC_)))};
        }
    } else if (!p1Voiced && p2Voiced && endFrames && !c.startFrame && !c.startDifference) {
        // Unvoiced into voiced, with only end frames: the correction measures against the end
        // timbre. Any other case keeps the neutral correction.
        if (Timbre(r, p2, now, timbreA_) && at(p2, r.unitDynamics[2], timbreC_))
            tc = {Gain(timbreA_) - Gain(timbreC_), float(SlopeRatio(Slope(timbreA_), Slope(timbreC_), 1.0)),
                  Depth(timbreA_) - Depth(timbreC_)};
    }

    // Between two vowels the gain correction becomes a linear ramp of the two measured levels,
    // while the slope and depth corrections remain.
    if (p1Vowel && p2Vowel) {
        if (newUnit) {
            // On a unit's first frame, the unit is reselected at the current pitch for measuring,
            // and this frame renders with that selection.
            SetUpArticulation(r, facts, r.pitch);
            const CSmsFrame* last = art.GetRegionFrame(0, 1, -2);
            const CSmsFrame* first = art.GetRegionFrame(0, 0, 0);
            vowelLevels = {0.0f, 0.0f};
            if (last && first) {
                last->CopyTo(work_, kAllContent, 1);
                const UnitKeys start{r.unitPitch[0], r.unitDynamics[0], r.thirdKey};
                work_.pitch = r.unitPitch[0];
                const float g1 = Timbre(r, p1, start, timbreA_) ? Gain(timbreA_) : 0.0f;
                // Each level is the peak of the last next-region frame at one end's pitch, minus
                // that phoneme's timbre gain and the region frame's own gain. If either frame is
                // missing, both levels stay 0.
                vowelLevels[0] = Peak(work_) - g1 - Gain(*first);
                work_.pitch = r.unitPitch[2];
                const float g2 = Timbre(r, p2, start, timbreA_) ? Gain(timbreA_) : 0.0f;
                vowelLevels[1] = Peak(work_) - g2 - Gain(*last);
            }
        }
        // Levels of 2 and -1 at progress 0.5 give +1.5 dB.
        tc.gain = (vowelLevels[0] - vowelLevels[1]) * r.unitProgress;
    }

    float secondSlope = 1.0f, secondDepth = 0.0f;
    // After a stationary sound, the second correction moves the unit's first frame toward the
    // stationary slope and depth. A slope of 0.003 against a frame slope of 0.002 gives a factor
    // of 1.5. Making the start difference's slope and depth absent is kept in the unit's
    // composition, so it holds for all later frames of the unit.
    if (previousStationary && p1Voiced) {
        if (const CSmsFrame* f = art.GetRegionFrame(0, 0, 0)) {
            if (lastStationarySlope != kNoSlope)
                secondSlope = float(SlopeRatio(lastStationarySlope, Slope(*f), 1.0));
            if (lastStationaryDepth != kNoSlope)
                secondDepth = lastStationaryDepth - Depth(*f);
        }
        if (c.startDifference)
            Slope(*c.startDifference) = Depth(*c.startDifference) = kAbsentValue;
    }

    ArticulationRender a;
    a.notePitch = frame.pitch;
    a.startResidual = c.startResidual;
    a.endResidual = c.endResidual;
    a.gainOffset = tc.gain;
    a.slopeFactor = tc.slopeFactor;
    a.depthOffset = tc.depth;
    a.secondSlopeFactor = secondSlope;
    a.secondDepthOffset = secondDepth;
    a.startTimbre = c.startDifference.get();
    a.endTimbre = c.endDifference.get();
    a.mode = 127;
    a.t = r.unitProgress;
    a.length = facts.length;
    a.split = facts.split;
    art.Render(a, frame);

    if (!HasResonances(frame))
        frame.contentFlags &= ~uint32_t(FRM_PITCH);
    frame.contentFlags |= FRM_PITCH_IN_CENTS;
    // Kept until Start frees it.
    frame.CopyTo(lastArticulationFrame, kAllContent, 1);
}

void CFrameComposer::PrepareArticulationLevels(CComposedUnit& u, const ComposeParams& r)
{
    const UnitFacts facts = u.Facts();
    const int p1 = facts.firstPhoneme, p2 = facts.secondPhoneme;
    const bool p1Vowel = IsVowel(voice, p1, 0), p1Nasal = IsNasal(voice, p1, 0);
    const bool p2Vowel = IsVowel(voice, p2, 1), p2Nasal = IsNasal(voice, p2, 1);
    // When the previous unit kept a start frame, its slope and depth are carried into this unit's
    // start frame.
    const auto startCarrying = [&] {
        CComposedUnit* prev = u.PreviousUnit();
        const CSmsFrame* carried = prev ? prev->composition.startFrame.get() : nullptr;
        if (carried)
            PrepareUnitStart(u, r, true, Slope(*carried), Depth(*carried));
        else
            PrepareUnitStart(u, r);
    };
    // A vowel first prepares the start side. A nasal first prepares the end side before a vowel
    // and the start side otherwise. A consonant before a vowel prepares the end side. Two
    // consonants spread levels from the nearest vowel unit, unless the unit goes from silence into
    // a nasal whose following unit does not reach a vowel.
    if (p1Vowel) {
        startCarrying();
    } else if (p1Nasal) {
        if (p2Vowel)
            PrepareUnitEnd(u, r);
        else
            startCarrying();
    } else if (p2Vowel) {
        PrepareUnitEnd(u, r);
    } else {
        bool fromSilence = false;
        if (p2Nasal && p1 == SilencePhoneme(voice)) {
            if (const CComposedUnit* next = u.NextUnit()) {
                const UnitFacts n = next->Facts();
                const CVoiceDbFile* nv = VoiceOf(n.bank, n.program);
                // The next unit is tested, in its own voice, on its second phoneme when it is an
                // articulation and on its first otherwise.
                fromSilence = n.articulation ? !IsVowel(nv, n.secondPhoneme, 1) : !IsVowel(nv, n.firstPhoneme, 0);
            }
        }
        if (fromSilence)
            PrepareUnitEnd(u, r);
        else
            ConsonantRunLevels(u, r);
    }
}

void CFrameComposer::ConsonantRunLevels(CComposedUnit& u, const ComposeParams& r)
{
    int nextDistance = 0, previousDistance = 0;
    CComposedUnit* next = NextVowelUnit(u, nextDistance);
    CComposedUnit* previous = PreviousVowelUnit(u, previousDistance);
    float running = unitStartLevel;
    // The nearer vowel unit wins, and a tie goes to the next one: a next distance of 1 against a
    // previous distance of 2 spreads forward.
    if (next && (!previous || nextDistance <= previousDistance)) {
        SpreadLevels(1, u, nextDistance, *next, running, r);
        return;
    }
    if (previous) {
        SpreadLevelsBack(u, previousDistance, *previous, running, r);
        return;
    }
    // Nothing to continue from: the levels follow the dynamics.
    const UnitFacts facts = u.Facts();
    UnitComposition& c = u.composition;
    // Dynamics of 0.5 give 0 dB and 0.8 give 3 dB, with half of that (1.5) as the residual offset.
    // An unvoiced end gets level 0 but keeps its residual offset.
    c.startLevel = (r.unitDynamics[0] - 0.5f) * 10.0f;
    c.endLevel = (r.unitDynamics[2] - 0.5f) * 10.0f;
    c.startResidual = c.startLevel * 0.5f;
    c.endResidual = c.endLevel * 0.5f;
    if (!IsVoiced(voice, facts.firstPhoneme))
        c.startLevel = 0.0f;
    if (!IsVoiced(voice, VowelPart(voice, facts.secondPhoneme)))
        c.endLevel = 0.0f;
}

// ---- unit frames ----

int CFrameComposer::PrepareUnitStart(CComposedUnit& u, const ComposeParams& r, bool carry, float s, float d)
{
    UnitComposition& c = u.composition;
    // startFrame exists from the first attempt on, even when its source or timbre was missing, so
    // each unit is prepared once.
    if (c.startFrame)
        return 0;
    const UnitFacts facts = u.Facts();
    SetUpArticulation(r, facts, r.unitPitch[0]);
    CSmsFrame* p = players_.articulation->GetRegionFrame(0, 0, 0);
    c.startFrame = std::make_unique<CSmsFrame>();
    CSmsFrame& x = Ensure(c.startDifference);
    float savedSlope = 0.0f, savedDepth = 0.0f;
    // The source region frame takes the carried slope and depth only while the delta is applied,
    // and is restored afterward. Its difference then holds no slope or depth.
    if (carry && p) {
        savedSlope = Slope(*p);
        savedDepth = Depth(*p);
        Slope(*p) = s;
        Depth(*p) = d;
    }
    ApplyTimbreDelta(carry, *c.startFrame, p, x, r.bank, r.program, facts.firstPhoneme, r.unitPitch[0],
                     r.unitDynamics[0], r.unitThirdKey[0]);
    if (carry && p) {
        Slope(*p) = savedSlope;
        Depth(*p) = savedDepth;
        Slope(x) = Depth(x) = kAbsentValue;
    }
    // The level offset is the gain move that ApplyTimbreDelta stored: a move of 4 dB gives a start
    // level of 4 and a residual of 2. An absent gain counts as 0.
    c.startLevel = Present(Gain(x)) ? Gain(x) : 0.0f;
    c.startResidual = c.startLevel * 0.5f;
    return 0;
}

int CFrameComposer::PrepareUnitEnd(CComposedUnit& u, const ComposeParams& r)
{
    UnitComposition& c = u.composition;
    if (c.endFrame)
        return 0;
    const UnitFacts facts = u.Facts();
    SetUpArticulation(r, facts, r.unitPitch[2]);
    // The end uses the last frame of the next region, the second phoneme's vowel part and the end
    // third key.
    CSmsFrame* p = players_.articulation->GetRegionFrame(0, 1, -2);
    c.endFrame = std::make_unique<CSmsFrame>();
    CSmsFrame& x = Ensure(c.endDifference);
    const CVoiceDbFile* v = VoiceOf(r.bank, r.program);
    ApplyTimbreDelta(false, *c.endFrame, p, x, r.bank, r.program, VowelPart(v, facts.secondPhoneme), r.unitPitch[2],
                     r.unitDynamics[2], r.unitThirdKey[1]);
    c.endLevel = Present(Gain(x)) ? Gain(x) : 0.0f;
    c.endResidual = c.endLevel * 0.5f;
    return 0;
}

int CFrameComposer::ApplyTimbreDelta(bool carry, CSmsFrame& dst, const CSmsFrame* src, CSmsFrame& x, int bank,
                                     int program, int phoneme, float pitch, float dynamics, float thirdKey)
{
    // Answers 1 when either the source frame or the timbre delta is missing. In the second case
    // dst holds only the plain copy.
    if (!src)
        return 1;
    src->CopyTo(dst, kAllContent, 1);
    float target = 0.0f;
    if (TimbreDelta(*src, x, bank, program, phoneme, pitch, dynamics, thirdKey, target))
        return 1;
    dst.pitch = pitch;
    // Without a carry, the slope is scaled and the depth raised by the difference. A carried slope
    // and depth are kept as they are.
    if (!carry) {
        if (Present(Slope(x)))
            Slope(dst) *= Slope(x);
        if (Present(Depth(x)))
            Depth(dst) += Depth(x);
    }
    CSmsResonanceSet& d = dst.resonanceSets[0];
    const CSmsResonanceSet& xs = x.resonanceSets[0];
    // Adds the difference's frequency, gain and bandwidth only where the difference has a present
    // frequency.
    const auto raise = [](CResonance* a, const CResonance* b) {
        if (a && b && b->Frequency() != kAbsentValue)
            a->Set(a->Frequency() + b->Frequency(), a->Gain() + b->Gain(), a->Bandwidth() + b->Bandwidth());
    };
    if (HasPoints(dst) && HasPoints(x))
        raise(d.excitationResonance.get(), xs.excitationResonance.get());
    if (HasResonances(dst) && HasResonances(x))
        for (int i = 0; i < std::min(d.resonanceCount, xs.resonanceCount); ++i)
            raise(d.resonances[size_t(i)].get(), xs.resonances[size_t(i)].get());
    // A target of -10 dB against a peak of -6 dB moves the gain by -4. The difference records that
    // -4 as its gain.
    const float move = target - Peak(dst);
    Gain(dst) += move;
    Gain(x) = move;
    return 0;
}

int CFrameComposer::TimbreDelta(const CSmsFrame& s, CSmsFrame& x, int bank, int program, int phoneme, float pitch,
                                float dynamics, float thirdKey, float& targetLevel)
{
    // A is the timbre at the source's pitch with neutral keys (0.5), and B the timbre at the
    // target keys. If either is missing, x is left untouched.
    if (!Timbre(bank, program, phoneme, {s.pitch, 0.5f, 0.5f}, timbreA_) ||
        !Timbre(bank, program, phoneme, {pitch, dynamics, thirdKey}, timbreB_))
        return 1;
    const CSmsResonanceSet& a = timbreA_.resonanceSets[0];
    const CSmsResonanceSet& b = timbreB_.resonanceSets[0];
    const int points = HasPoints(timbreA_) && HasPoints(timbreB_) ? 1 : 0;
    const int resonances =
        HasResonances(timbreA_) && HasResonances(timbreB_) ? std::min(a.resonanceCount, b.resonanceCount) : 0;
    CSmsResonanceSet& xs = x.resonanceSets[0];
    // x is rebuilt as B relative to A, with one point only when both have points and the smaller
    // of the two resonance counts.
    x.Free(kAllContent, 0);
    x.AllocSetPoints(0, points, 1);
    x.contentFlags |= FRM_PITCH;
    x.pitch = pitch - s.pitch;
    // The slope ratio is absent when undefined, for example when A's slope is 0.
    Slope(x) = float(SlopeRatio(Slope(timbreB_), Slope(timbreA_), kAbsentValue));
    Depth(x) = Depth(timbreB_) - Depth(timbreA_);
    Gain(x) = kAbsentValue;
    if (points && xs.excitationResonance)
        xs.excitationResonance->Set(kAbsentValue, kAbsentValue, kAbsentValue);
    if (resonances) {
        x.AllocResonances(0, resonances, 1);
        for (int i = 0; i < xs.resonanceCount; ++i)
            if (CResonance* res = xs.resonances[size_t(i)].get())
                res->Set(kAbsentValue, kAbsentValue, kAbsentValue);
    }
    // The target level is B's excitation gain.
    targetLevel = Gain(timbreB_);
    return 0;
}

int CFrameComposer::FrameDifference(CSmsFrame& out, const CSmsFrame* a, const CSmsFrame* b)
{
    // Answers 1 and leaves out untouched when either frame is missing.
    if (!a || !b)
        return 1;
    const bool points = HasPoints(*a) && HasPoints(*b);
    out.Free(kAllContent, 0);
    out.AllocSetPoints(0, points ? 1 : 0, 1);
    out.contentFlags |= FRM_PITCH;
    out.pitch = a->pitch - b->pitch;
    // The result is a minus b, with the slope as a ratio: 0.004 against 0.002 gives 2. Depth is
    // absent unless both depths are present, and only the smaller resonance count is kept.
    Slope(out) = float(SlopeRatio(Slope(*a), Slope(*b), kAbsentValue));
    Depth(out) = Present(Depth(*a)) && Present(Depth(*b)) ? Depth(*a) - Depth(*b) : kAbsentValue;
    Gain(out) = kAbsentValue;
    const auto difference = [](CResonance* o, const CResonance* x, const CResonance* y) {
        if (o && x && y)
            o->Set(x->Frequency() - y->Frequency(), x->Gain() - y->Gain(), x->Bandwidth() - y->Bandwidth());
    };
    const CSmsResonanceSet& sa = a->resonanceSets[0];
    const CSmsResonanceSet& sb = b->resonanceSets[0];
    CSmsResonanceSet& so = out.resonanceSets[0];
    if (points) {
        difference(so.excitationResonance.get(), sa.excitationResonance.get(), sb.excitationResonance.get());
    }
    if (HasResonances(*a) && HasResonances(*b)) {
        out.AllocResonances(0, std::min(sa.resonanceCount, sb.resonanceCount), 1);
        for (int i = 0; i < so.resonanceCount; ++i)
            difference(so.resonances[size_t(i)].get(), sa.resonances[size_t(i)].get(), sb.resonances[size_t(i)].get());
    }
    return 0;
}

}  // namespace cx
