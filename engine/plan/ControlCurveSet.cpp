/*
 * HandleControlEvent compares each control value with the borrowed channel state and inserts a
 * curve point only when the value changes, then stores the new value in that state. Values are
 * clamped to 7 bits and converted by the table functions before they reach a slot's curve, and the
 * onset in milliseconds becomes seconds. Note events go instead to WriteNote, which shapes the
 * level and brightness curves around the note's parameter windows. Without a channel state every
 * event returns 0, and a slot without a curve drops its points.
 */
#include "engine/plan/ControlCurveSet.h"

#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/ChannelState.h"
#include "engine/plan/ParamWindow.h"
#include "engine/plan/SynthEvent.h"

#include <algorithm>

namespace cx {

namespace {

// Table values are indexed by 7-bit numbers; anything larger reads the top entry.
uint32_t Seven(uint32_t v)
{
    return std::min<uint32_t>(v, 127);
}

}  // namespace

int32_t ControlIdToSlot(int32_t id)
{
    switch (id) {
    case kIdDynamics:
        return kSlotDynamics;
    case kIdVibratoDepth:
        return kSlotVibratoDepth;
    case kIdVibratoRate:
        return kSlotVibratoRate;
    case kIdEffectDepth:
        return kSlotEffectDepth;
    case kIdProgram:
        return kSlotProgram;
    case kIdVoiceChange:
        return kSlotBank;
    case kIdPitchBend:
        return kSlotPitchBend;
    default:
        // Voice control ids 17..35 map in order onto slots 15..33, so id 17 is slot 15.
        if (id >= kIdFirstVoiceControl && id <= kIdLastVoiceControl)
            return id - kIdFirstVoiceControl + kSlotFirstVoiceControl;
        return -1;
    }
}

int32_t SlotToControlId(int32_t slot)
{
    // Slots below 8 have no control id. Slots 8..14 are found by searching the named ids, and the
    // rest reverse the voice-control offset, so slot 33 gives id 35.
    if (slot < kSlotDynamics || slot >= kParamSlots)
        return -1;
    for (int32_t id : {kIdDynamics, kIdVibratoDepth, kIdVibratoRate, kIdEffectDepth, kIdProgram, kIdVoiceChange,
                       kIdPitchBend})
        if (ControlIdToSlot(id) == slot)
            return id;
    return slot - kSlotFirstVoiceControl + kIdFirstVoiceControl;
}

float DynamicsValue(uint32_t v)
{
    return float(Seven(v)) / 128.0f;
}

float RateValue(uint32_t v)
{
    v = Seven(v);
    // Two linear halves meet at 64: 32 gives 0.5, 64 gives 1.0 and 127 gives 2.0.
    return v <= 64 ? float(v) / 64.0f : 1.0f + float(v - 64) / 63.0f;
}

float NoteLevelValue(uint32_t velocity)
{
    const double v = Seven(velocity);
    // Offset around velocity 72: 0 gives -14, 72 gives 0 and 127 gives 14.
    return float(v <= 72 ? -14.0 * (72.0 - v) / 72.0 : 14.0 * (v - 72.0) / 55.0);
}

float NoteBrightnessValue(uint32_t velocity, int part)
{
    const int v = int(Seven(velocity));
    const double below = 72.0 - v, above = v - 72.0;
    switch (part) {
    case 0:
        if (v == 0)
            return -20.0f;
        // Velocity 71 takes a fixed value instead of the formula used for 70 and below.
        if (v == 71)
            return -0.180556f;
        if (v <= 70)
            return float(-(70.0 - v) * 20.0 / 72.0);
        return float(v == 72 ? 0.0 : 6.0 * above / 55.0);
    case 1:
        return float(v <= 72 ? -23.0 * below / 72.0 : 20.875 * above / 55.0);
    default:
        // Only velocities below 72 make this negative, so only they get an end point in WriteNote.
        return float(v <= 72 ? -22.0 * below / 72.0 : 8.0 * above / 55.0);
    }
}

void CControlCurveSet::InsertPoint(int32_t slot, double seconds, float value)
{
    if (slot >= 0 && slot < kParamSlots && curves[size_t(slot)] != nullptr)
        curves[size_t(slot)]->Insert(seconds, value);
}

void CControlCurveSet::WriteWhenChanged(int32_t slot, double t, uint8_t& stored, uint32_t value, float written)
{
    // The comparison uses the clamped value, so 200 and 127 count as the same.
    if (Seven(value) == stored)
        return;
    InsertPoint(slot, t, written);
    stored = uint8_t(Seven(value));
}

int CControlCurveSet::HandleControlEvent(const CSynthEvent* event)
{
    if (event == nullptr || channelState == nullptr)
        return 0;
    if (event->kind == CSynthEvent::kNote)
        return WriteNote(static_cast<const CNoteEvent*>(event)->velocity & 0xFF);
    if (event->kind != CSynthEvent::kControl)
        return 0;
    const auto& control = *static_cast<const CControlEvent*>(event);
    CChannelState& state = *channelState;
    // Onset in milliseconds to seconds: 1500 becomes 1.5.
    const double t = control.onset * 0.001;
    const uint32_t v = control.value;
    switch (control.category) {
    case kCategoryControlChange:
        switch (control.controlId) {
        case kIdVoiceChange:
            // A bank point is written only when the MSB changes, but both bytes are stored either
            // way.
            if (control.valueMsb != state.bankSelect)
                InsertPoint(kSlotBank, t, float(control.valueMsb));
            state.bankSelectLsb = control.valueLsb;
            state.bankSelect = control.valueMsb;
            return 1;
        case kIdDynamics:
            WriteWhenChanged(kSlotDynamics, t, state.dynamics, v, DynamicsValue(v));
            return 1;
        case kIdVibratoRate:
            WriteWhenChanged(kSlotVibratoRate, t, state.vibratoRate, v, RateValue(v));
            return 1;
        case kIdVibratoDepth:
            WriteWhenChanged(kSlotVibratoDepth, t, state.vibratoDepth, v, RateValue(v));
            return 1;
        case kIdEffectDepth:
            WriteWhenChanged(kSlotEffectDepth, t, state.effectDepth, v, RateValue(v));
            return 1;
        case kIdSensitivity:
            // No curve point is written, but the new sensitivity changes the cents of later pitch
            // bends.
            state.sensitivityMsb = control.valueMsb;
            state.sensitivityLsb = control.valueLsb;
            return 1;
        default:
            return 1;
        }
    case kCategoryProgramChange:
        if (control.controlId == kIdProgram)
            WriteWhenChanged(kSlotProgram, t, state.program, v, float(Seven(v)));
        return 1;
    case kCategoryPitchBend:
        if (control.controlId == kIdPitchBend) {
            const float cents = PitchBendToCents(state, control.valueMsb, control.valueLsb, 1);
            // The new bend is compared in cents with the stored pair, converted at the current
            // sensitivity. The pair is stored only when a point is written.
            if (cents != PitchBendToCents(state, 0, 0, 0)) {
                InsertPoint(kSlotPitchBend, t, cents);
                state.pitchBendMsb = control.valueMsb;
                state.pitchBendLsb = control.valueLsb;
            }
        }
        return 1;
    case kCategoryVoiceControl: {
        // Get answers 64 for ids outside 17..35, so such an id with value 64 returns 1 here,
        // before the slot check.
        if (state.controls.Get(control.controlId) == int32_t(Seven(v)))
            return 1;
        const int32_t slot = ControlIdToSlot(control.controlId);
        // Slots below 15 come from ids that are not voice controls, or from unknown ids (-1).
        if (slot < kSlotFirstVoiceControl)
            return 0;
        InsertPoint(slot, t, float(Seven(v)));
        return state.controls.Set(control.controlId, uint8_t(Seven(v))) == 0 ? 1 : 0;
    }
    default:
        return 1;
    }
}

int CControlCurveSet::WriteNote(uint32_t velocity)
{
    CBreakpointCurve* level = curves[kSlotNoteLevel];
    CBreakpointCurve* brightness = curves[kSlotNoteBrightness];
    const CParamWindow* levelWindow = windows[kSlotNoteLevel];
    const CParamWindow* brightnessWindow = windows[kSlotNoteBrightness];
    if (level == nullptr || brightness == nullptr || levelWindow == nullptr || brightnessWindow == nullptr)
        return 0;
    // The level holds until the window's start, then moves to the note's level at its anchor.
    level->SetMode(CBreakpointCurve::kLinear);
    // This is read before RemoveAfter, which drops the later points that the linear value at the
    // start depends on.
    const float before = float(level->ValueAt(levelWindow->start));
    level->RemoveAfter(levelWindow->start);
    level->Insert(levelWindow->start, before);
    level->Insert(levelWindow->anchor, NoteLevelValue(velocity));

    // Brightness points are added to the existing curve without removing later ones; a point at
    // the same time takes the new value.
    brightness->Insert(brightnessWindow->start, NoteBrightnessValue(velocity, 0));
    brightness->Insert(brightnessWindow->anchor, NoteBrightnessValue(velocity, 1));
    if (const float tail = NoteBrightnessValue(velocity, 2); tail < 0.0f)
        brightness->Insert(brightnessWindow->end, tail);
    return 1;
}

}  // namespace cx
