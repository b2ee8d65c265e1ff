// CControlCurveSet: turns a track's control events into break points of the score builder's 34
// parameter curves (through the channel state, so that only changes are written), and writes
// the per-note level and brightness offsets at every note from the note's parameter windows.
// Also the control id <-> slot mapping and the value tables the curves are written with. The
// set borrows the builder's curves, windows and channel state; it owns nothing. One thread (the
// engine instance's). HandleControlEvent answers 0 for a failure, 1 otherwise.
#pragma once

#include <array>
#include <cstdint>

namespace cx {

class CBreakpointCurve;
class CChannelState;
class CNotePlan;
class CParamWindow;
class CSegmentRecordQueue;
class CSynthEvent;

inline constexpr int32_t kParamSlots = 34;

// Parameter slots written from control ids and by the score builder itself.
enum ParamSlot : int32_t {
    kSlotPitch = 0,
    kSlotPreviousPitch = 1,
    kSlotContour = 3,
    kSlotShape = 4,
    kSlotNoteLevel = 5,
    kSlotNoteNoise = 6,
    kSlotNoteBrightness = 7,
    kSlotDynamics = 8,
    kSlotVibratoDepth = 9,
    kSlotVibratoRate = 10,
    kSlotEffectDepth = 11,
    kSlotProgram = 12,
    kSlotBank = 13,
    kSlotPitchBend = 14,
    kSlotFirstVoiceControl = 15,
};

// Control ids of the control events.
enum ControlId : int32_t {
    kIdVolume = 3,
    kIdPan = 4,
    kIdDynamics = 5,
    kIdVibratoRate = 8,
    kIdVibratoDepth = 9,
    kIdEffectDepth = 10,
    kIdProgram = 15,
    kIdPitchBend = 16,
    kIdFirstVoiceControl = 17,
    kIdLastVoiceControl = 35,
    kIdSensitivity = 42,
    kIdVoiceChange = 43,
};

int32_t ControlIdToSlot(int32_t id);
int32_t SlotToControlId(int32_t slot);

// The value tables, indexed by a 7-bit value (larger values read entry 127).
float DynamicsValue(uint32_t v);
float RateValue(uint32_t v);
float NoteLevelValue(uint32_t velocity);
// part 0: at the window start, 1: at the anchor, 2: at the end (written only when negative).
float NoteBrightnessValue(uint32_t velocity, int part);

class CControlCurveSet {
public:
    explicit CControlCurveSet(double stepDuration) : m_stepDuration(stepDuration) {}
    virtual ~CControlCurveSet() = default;

    // Insert on the slot's curve (a point at an existing time takes the new value); ignored for
    // a slot outside 0..33 or without a curve.
    void InsertPoint(int32_t slot, double seconds, float value);
    // 1 when the event was taken or is of no concern; 0 for no event or channel state, another
    // event kind, a voice control without a slot or a refused value.
    int HandleControlEvent(const CSynthEvent* event);

    double StepDuration() const { return m_stepDuration; }

    std::array<CBreakpointCurve*, kParamSlots> curves{};
    std::array<CParamWindow*, kParamSlots> windows{};
    CChannelState* channelState = nullptr;
    // What the builder hands the frame synthesis after each planning pass.
    int32_t readyNotes = 0;
    const CNotePlan* planRing = nullptr;
    CSegmentRecordQueue* transitionRecords = nullptr;
    CSegmentRecordQueue* timelineRecords = nullptr;

private:
    int WriteNote(uint32_t velocity);
    // Writes value at t when it differs from the stored byte, which then takes it.
    void WriteWhenChanged(int32_t slot, double t, uint8_t& stored, uint32_t value, float written);

    double m_stepDuration;
};

}  // namespace cx
