// What frame composition reads of the score planner and keeps with it: CComposedUnit, the view
// of one planned phonetic unit (its facts, its neighbours, and the timbre frames and level
// offsets composition gives it once and keeps with it); ComposeParams, the planner's values of
// one instant; and IComposeServices, the few planner and manager look-ups composition makes.
// The planner's unit segments implement CComposedUnit; the engine instance fills ComposeParams
// from its planner record and implements IComposeServices.
// One thread: the engine instance's. Nothing here fails; the services answer nonzero (or false)
// when a record or the manager is missing.
#pragma once

#include "engine/db/SmsFrame.h"
#include "engine/synth/UnitPlayer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace cx {

// A unit's facts as the planner has them now (times move while the planner works).
struct UnitFacts {
    int32_t identity = -1;  // a new identity starts a new unit for composition
    double start = 0.0;     // s
    double length = 0.0;    // s
    int32_t firstPhoneme = -1;
    int32_t secondPhoneme = -1;
    int32_t bank = 0;  // the voice's bank select (language) and program change
    int32_t program = 0;
    bool articulation = false;  // the two phonemes differ
    double split = 0.0;         // time of the phoneme boundary within the unit, s
    uint8_t firstFlag = 0;      // set on the next unit: the current one ends into it
    uint32_t secondFlag = 0;
};

// The frames and offsets composition makes once per unit and keeps with it.
struct UnitComposition {
    std::unique_ptr<CSmsFrame> startFrame;  // timbre at the unit's start / end
    std::unique_ptr<CSmsFrame> endFrame;
    std::unique_ptr<CSmsFrame> startDifference;  // timbre differences; their gain is the offset
    std::unique_ptr<CSmsFrame> endDifference;
    float startLevel = 0.0f;  // excitation-gain offsets, dB
    float endLevel = 0.0f;
    float startResidual = kAbsentValue;  // residual offsets, dB
    float endResidual = kAbsentValue;
};

class CComposedUnit {
public:
    virtual ~CComposedUnit() = default;
    virtual UnitFacts Facts() const = 0;
    virtual CComposedUnit* PreviousUnit() const = 0;
    virtual CComposedUnit* NextUnit() const = 0;

    UnitComposition composition;
};

// Expression kinds of the planner's records.
enum : int32_t {
    kExpressionNone = 0,
    kExpressionAttack = 4,
    kExpressionRelease = 5,
    kExpressionNoteToNote = 6,
};

// Vibrato part kinds: 1 is the body, on which the vibrato player starts.
enum : int32_t { kVibratoBody = 1 };

// Order of a voice's and of the score's timbre bytes (0..127, 64 neutral).
enum TimbreByte : int {
    kHarmonicsByte = 0,
    kNoiseByte = 1,
    kBrightnessByte = 2,
    kClearnessByte = 3,
    kPortamentoByte = 4,
    kResonanceFrequencyByte = 5,  // resonance r (0..3) at 5 + r
    kResonanceBandwidthByte = 9,
    kResonanceAmplitudeByte = 13,
    kGenderByte = 17,
    kTimbreByteCount = 18,
};
using TimbreBytes = std::array<int32_t, kTimbreByteCount>;

inline TimbreBytes NeutralTimbreBytes()
{
    TimbreBytes b;
    b.fill(64);
    return b;
}

// A planned segment's selection: the database pair, style name and unit key of its player.
struct SegmentSelection {
    bool present = false;   // a segment covers the instant
    int32_t identity = -1;  // the segment's id; vibrato segments have none (-1)
    double start = 0.0;     // s
    double length = 0.0;    // s
    int32_t bank = -1;
    int32_t program = -1;
    int32_t key = 0;
    std::array<char, 32> style{'n', 'o', 'r', 'm', 'a', 'l'};
};

// The planner's values at one instant.
struct ComposeParams {
    int32_t firstPhoneme = -1;  // equal inside one phoneme, different across an articulation
    int32_t secondPhoneme = -1;
    CComposedUnit* unit = nullptr;
    float unitProgress = 0.0f;  // 0..1 within the unit
    int32_t bank = 0;           // the voice: bank select and program change
    int32_t program = 0;

    float pitch = kUnvoicedPitch;  // cents
    float dynamics = 0.5625f;
    float level = 0.6f;
    float thirdKey = 0.5f;
    std::array<float, 3> vibratoValues{1.0f, 1.0f, 1.0f};  // depth, rate, gain depth
    std::array<float, 3> unitPitch{kUnvoicedPitch, kUnvoicedPitch, kUnvoicedPitch};  // start, middle, end
    std::array<float, 3> unitDynamics{0.5625f, 0.5625f, 0.5625f};
    std::array<float, 2> unitThirdKey{0.5f, 0.5f};  // start, end

    int32_t expressionKind = kExpressionNone;
    SegmentSelection expression;
    float expressionProgress = 0.0f;
    float expressionStartPitch = kUnvoicedPitch;
    float expressionEndPitch = kUnvoicedPitch;

    int32_t vibratoKind = 0;
    SegmentSelection vibrato;

    TimbreBytes controls = NeutralTimbreBytes();
    int32_t residualAdjustment = 64;
};

class IComposeServices {
public:
    virtual ~IComposeServices() = default;
    // The planner's values at the unit's start; nonzero when the planner cannot give them.
    virtual int ParamsAtChecked(const CComposedUnit& unit, ComposeParams& out) = 0;
    // The values of an earlier frame of the unit, kept by the planner; nonzero when none.
    virtual int CopyParamsByKey(const CComposedUnit& unit, ComposeParams& out) = 0;
    // The voice's timbre bytes from the voice database manager; false (bytes untouched) when
    // the manager or the voice has none.
    virtual bool ReadTimbreParameters(int bank, int program, TimbreBytes& bytes) = 0;
};

}  // namespace cx
