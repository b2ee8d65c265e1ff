// CNoteParams: what the track sings at one time, as the frame synthesis reads it: the phonetic
// unit, note expression and vibrato part in force and how far into each the time lies, pitch,
// dynamics, contour and vibrato values, the voice, and the voice controls with their per-note
// offsets. FillNoteParams fills a record from the score builder's three segment lists and 34
// curves. A record owns nothing: its segment pointers point into the builder's lists and stay
// valid until the builder trims those segments; its two list links belong to whoever keeps a
// list of records. One thread (the engine instance's). FillNoteParams answers 0 for a negative
// time or no record (the record left as it was), else 1.
#pragma once

#include "engine/plan/ChannelState.h"
#include "engine/plan/ControlCurveSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace cx {

class CBreakpointCurve;
class CEntrySegment;
class CSegmentList;
class CUnitSegment;
class CVoiceInfoList;

// The record's values, with their defaults: everything a copy carries.
struct CNoteParamsValues {
    static constexpr size_t kNameBytes = 32;
    static constexpr float kNoPitch = std::numeric_limits<float>::lowest();
    static constexpr float kDefaultDynamics = 0.5625f;

    CNoteParamsValues();

    const char* ExpressionName() const { return expressionName.data(); }
    const char* VibratoName() const { return vibratoName.data(); }

    int32_t unitPhonemeA = -1;
    int32_t unitPhonemeB = -1;
    int32_t expressionKind = -1;  // 0 gap, 4 attack, 5 release, 6 note-to-note
    float pitch = kNoPitch;       // cents relative to note 69
    float dynamics = kDefaultDynamics;
    float contour = 0.6f;
    float shape = 1.0f;
    float vibratoDepth = 1.0f;
    float vibratoRate = 1.0f;
    float effectDepth = 1.0f;
    CUnitSegment* unitSegment = nullptr;
    CEntrySegment* expressionSegment = nullptr;
    float unitPosition = 0.0f;  // 0..1 within the unit segment
    float expressionPosition = 0.0f;
    float unitPositionUnguarded = 0.0f;
    std::array<float, 2> expressionPitch{kNoPitch, kNoPitch};  // at its start, end
    std::array<float, 2> expressionDynamics{kDefaultDynamics, kDefaultDynamics};
    std::array<float, 2> spareHalves{0.5f, 0.5f};
    std::array<float, 3> unitPitch{kNoPitch, kNoPitch, kNoPitch};  // at its start, middle, end
    std::array<float, 3> unitDynamics{kDefaultDynamics, kDefaultDynamics, kDefaultDynamics};
    std::array<float, 3> spareUnitHalves{0.5f, 0.5f, 0.5f};
    std::array<float, 3> spareUnitCentres{64.0f, 64.0f, 64.0f};
    std::array<uint32_t, 3> spareWords{};
    int32_t expressionItemProgram = 0;
    int32_t expressionItemBank = 0;
    std::array<char, kNameBytes> expressionName{};
    CEntrySegment* vibratoSegment = nullptr;
    int32_t vibratoKind = -1;  // 0 gap, 1 body, 2 after-part, 3 before-part
    float vibratoPosition = 0.0f;
    int32_t vibratoItemProgram = 0;
    int32_t vibratoItemBank = 0;
    std::array<char, kNameBytes> vibratoName{};
    int32_t program = 0;
    int32_t language = 0;  // the bank select: 0 Japanese, 1 English
    float spareValue = 0.5f;
    std::array<int32_t, 3> spareVoiceWords{72, 64, 64};
    CControllerBank firstControls;
    CControllerBank voiceControls;  // control ids 17..35 with the note's offsets
    int32_t expressionBank = -1;
    int32_t expressionProgram = -1;
    int32_t vibratoBank = -1;
    int32_t vibratoProgram = -1;
};

class CNoteParams : public CNoteParamsValues {
public:
    CNoteParams() = default;
    virtual ~CNoteParams() = default;
    CNoteParams(const CNoteParams&) = delete;
    CNoteParams& operator=(const CNoteParams&) = delete;

    // Every value of the source; the two list links keep theirs. Nothing for no source.
    void CopyFrom(const CNoteParams* source);

    CNoteParams* next = nullptr;
    CNoteParams* previous = nullptr;
};

// Every field is fixed-width; only the three segment pointers and the two links widen with the
// platform's pointers.
static_assert(sizeof(void*) != 8 || sizeof(CNoteParams) == 376);

// What FillNoteParams reads of the score builder.
struct CNoteParamSources {
    CSegmentList* units = nullptr;
    CSegmentList* expressions = nullptr;
    CSegmentList* vibratos = nullptr;
    std::array<CBreakpointCurve*, kParamSlots> curves{};
    // The expression databases' items, for the item program and bank; may be null.
    const CVoiceInfoList* expressionInfo = nullptr;
};

int FillNoteParams(double seconds, CNoteParams* record, const CNoteParamSources& sources);

}  // namespace cx
