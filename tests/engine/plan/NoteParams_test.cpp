// The note parameter record: its fresh values, the copy that keeps the list links, and filling
// it from segment lists and curves: boundaries, positions, expression items, the voice and the
// voice controls with their per-note offsets.
#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/DBEntryRef.h"
#include "engine/plan/NoteParams.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/SegmentList.h"
#include "engine/plan/VoiceInfoList.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace cx {
namespace {

// Builds a unit segment from two phonemes, a length and a voice given by language and program. The
// defaults of 1 and 3 are the voice that later tests expect from the second unit; only the third
// unit uses language 0 and program 7.
std::unique_ptr<CUnitSegment> Unit(uint8_t first, uint8_t second, double length, uint8_t language = 1,
                                   uint8_t program = 3)
{
    CPhoneticUnit unit;
    unit.firstPhoneme = first;
    unit.secondPhoneme = second;
    unit.total = length;
    unit.language = language;
    unit.program = program;
    return std::make_unique<CUnitSegment>(unit, 0.0);
}

// Builds an expression segment, or a vibrato part when vibrato is set, whose part number becomes
// the kind or the subkind. Every entry gets bank 1 and program 2, which the tests read back as
// expressionBank and expressionProgram. A null name leaves the style unset, and such entries read
// as "normal" in a filled record.
std::unique_ptr<CSegmentNode> Entry(bool vibrato, int32_t part, double length, const char* name, int32_t item)
{
    CDBEntryRef ref;
    if (vibrato)
        ref.SetSubKind(part);
    else
        ref.SetKind(part);
    ref.length = length;
    ref.itemNumber = item;
    ref.bankSelect = 1;
    ref.programChange = 2;
    if (name != nullptr)
        ref.SetStyleName(name);
    if (vibrato)
        return std::make_unique<CVibratoPartSegment>(ref, 0.0);
    return std::make_unique<CExpressionSegment>(ref, 0.0);
}

class NoteParamsTest : public ::testing::Test {
protected:
    // Every curve starts with one held point at time 0: 64 for voice-control slots and 0 for the
    // rest. A hold curve keeps a point's value until the next point, so the tests can step values
    // by inserting single points.
    void SetUp() override
    {
        for (int32_t slot = 0; slot < kParamSlots; ++slot) {
            sources.curves[size_t(slot)] = &curves[size_t(slot)];
            curves[size_t(slot)].SetMode(CBreakpointCurve::kHold);
            curves[size_t(slot)].Insert(0.0, slot >= kSlotFirstVoiceControl ? 64.0f : 0.0f);
        }
        // Units: a stationary 0..0.5 s, an articulation 0.5..0.8 s, a stationary 0.8..1.8 s.
        units.Append(Unit(4, 4, 0.5));
        units.Append(Unit(4, 9, 0.3));
        units.Append(Unit(9, 9, 1.0, 0, 7));
        // Expressions run 0..0.5 s as kind 4 "soft" item 2, then 0.5..1.5 s as kind 6 item 1. The
        // vibrato parts run 0..0.6 s and 0.6..1.2 s.
        expressions.Append(Entry(false, 4, 0.5, "soft", 2));
        expressions.Append(Entry(false, 6, 1.0, nullptr, 1));
        vibratos.Append(Entry(true, 0, 0.6, nullptr, 0));
        vibratos.Append(Entry(true, 1, 0.6, "deep", 3));
        sources.units = &units;
        sources.expressions = &expressions;
        sources.vibratos = &vibratos;
        // Each array is {kind, item number, bank, program} for one information entry, so the
        // entries carry item numbers 2, 1 and 3 and programs 20, 21 and 22.
        for (auto [kind, item, bank, program] : {std::array<int, 4>{6, 2, 1, 20}, {7, 1, 1, 21}, {9, 3, 0, 22}}) {
            info.AppendEntry();
            CVoiceInfoEntry* entry = info.Entry(info.LastIndex());
            entry->kind = uint32_t(kind);
            entry->itemNumber = int8_t(item);
            entry->bankSelect = int8_t(bank);
            entry->programChange = int8_t(program);
        }
        sources.expressionInfo = &info;
    }

    std::array<CBreakpointCurve, kParamSlots> curves;
    CSegmentList units, expressions, vibratos;
    CVoiceInfoList info{true};
    CNoteParamSources sources;
};

// The kinds and phonemes at -1, together with the lowest float pitch, are the values that show a
// record was never filled. Other tests check for them to prove that a failed fill changed nothing.
TEST(NoteParams, FreshRecordSaysNothingIsSung)
{
    CNoteParams record;
    EXPECT_EQ(record.unitPhonemeA, -1);
    EXPECT_EQ(record.unitPhonemeB, -1);
    EXPECT_EQ(record.expressionKind, -1);
    EXPECT_EQ(record.vibratoKind, -1);
    EXPECT_EQ(record.pitch, std::numeric_limits<float>::lowest());
    EXPECT_STREQ(record.ExpressionName(), "normal");
    EXPECT_STREQ(record.VibratoName(), "normal");
    EXPECT_FLOAT_EQ(record.dynamics, 0.5625f);
    EXPECT_FLOAT_EQ(record.contour, 0.6f);
    EXPECT_EQ(record.spareVoiceWords, (std::array<int32_t, 3>{72, 64, 64}));
    EXPECT_EQ(record.voiceControls.Get(17), 64);
    EXPECT_EQ(record.voiceControls.Get(35), 0);
    EXPECT_EQ(record.unitSegment, nullptr);
}

TEST(NoteParams, CopyCarriesEveryValueButTheListLinks)
{
    CNoteParams source, target, a, b;
    source.unitPhonemeA = 5;
    source.pitch = 123.5f;
    std::strcpy(source.expressionName.data(), "bright");
    source.voiceControls.Set(19, 100);
    source.spareUnitCentres[1] = 7.0f;
    source.next = &a;
    target.next = &b;
    target.previous = &a;
    // CopyFrom copies every value but keeps the target's own next and previous links. A null
    // source leaves the target unchanged.
    target.CopyFrom(&source);
    EXPECT_EQ(target.unitPhonemeA, 5);
    EXPECT_FLOAT_EQ(target.pitch, 123.5f);
    EXPECT_STREQ(target.ExpressionName(), "bright");
    EXPECT_EQ(target.voiceControls.Get(19), 100);
    EXPECT_FLOAT_EQ(target.spareUnitCentres[1], 7.0f);
    EXPECT_EQ(target.next, &b);
    EXPECT_EQ(target.previous, &a);
    target.CopyFrom(nullptr);
    EXPECT_EQ(target.unitPhonemeA, 5);
}

TEST_F(NoteParamsTest, SegmentsInForceAndHowFarIntoThem)
{
    struct Case {
        double t;
        int32_t phonemeA, phonemeB;
        float unitPosition;
        int32_t expressionKind;
        const char* expressionName;
        int32_t vibratoKind;
        const char* vibratoName;
    };
    // Unit position is (t - unit start) / unit length. For example, at 1.3 s the third unit starts
    // at 0.8 s and lasts 1.0 s, which gives 0.5. Inside the 1e-8 s tolerance the later unit is
    // chosen, so the position comes out slightly negative. At 1.3 s the vibrato parts have ended,
    // and the vibrato kind reads 0, not the fresh -1.
    const Case cases[] = {
        {0.25, 4, 4, 0.5f, 4, "soft", 0, "normal"},
        // At a boundary, and less than 1e-8 s before one, the later segment is in force.
        {0.5, 4, 9, 0.0f, 6, "normal", 0, "normal"},
        {0.5 - 0.9e-8, 4, 9, float(-0.9e-8 / 0.3), 6, "normal", 0, "normal"},
        {0.5 - 2e-8, 4, 4, float((0.5 - 2e-8) / 0.5), 4, "soft", 0, "normal"},
        {0.65, 4, 9, 0.5f, 6, "normal", 1, "deep"},
        {1.3, 9, 9, 0.5f, 6, "normal", 0, "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CNoteParams record;
        // A return of 1 means the record was filled; the cases below check each segment list
        // separately.
        ASSERT_EQ(FillNoteParams(c.t, &record, sources), 1);
        ASSERT_NE(record.unitSegment, nullptr);
        EXPECT_EQ(record.unitPhonemeA, c.phonemeA);
        EXPECT_EQ(record.unitPhonemeB, c.phonemeB);
        EXPECT_NEAR(record.unitPosition, c.unitPosition, 1e-6);
        EXPECT_EQ(record.expressionKind, c.expressionKind);
        EXPECT_STREQ(record.ExpressionName(), c.expressionName);
        EXPECT_EQ(record.vibratoKind, c.vibratoKind);
        EXPECT_STREQ(record.VibratoName(), c.vibratoName);
        EXPECT_EQ(record.expressionBank, 1);
        EXPECT_EQ(record.expressionProgram, 2);
    }
}

TEST_F(NoteParamsTest, ItemsVoiceAndValuesAtTheSegmentsEnds)
{
    // Pitch holds 200 from 0.5 s and 400 from 0.8 s, and the bend of -50 is added to it. At 0.7 s
    // the second unit (0.5..0.8 s) is in force.
    curves[kSlotPitch].Insert(0.5, 200.0f);
    curves[kSlotPitch].Insert(0.8, 400.0f);
    curves[kSlotPitchBend].Insert(0.0, -50.0f);
    curves[kSlotDynamics].Insert(0.66, 0.75f);
    curves[kSlotContour].Insert(0.6, 0.4f);
    curves[kSlotProgram].Insert(0.0, 11.0f);
    curves[kSlotBank].Insert(0.0, 1.0f);

    CNoteParams record;
    ASSERT_EQ(FillNoteParams(0.7, &record, sources), 1);
    EXPECT_FLOAT_EQ(record.pitch, 150.0f);
    EXPECT_FLOAT_EQ(record.dynamics, 0.75f);
    EXPECT_FLOAT_EQ(record.contour, 0.4f);
    // The three unit values are taken at the unit's start, middle and end: 0.5, 0.65 and 0.8 s.
    // Pitch gives 200-50, 200-50 and 400-50. Dynamics is 0 until its point at 0.66 s, so only the
    // end value reads 0.75.
    EXPECT_EQ(record.unitPitch, (std::array<float, 3>{150.0f, 150.0f, 350.0f}));
    EXPECT_EQ(record.unitDynamics, (std::array<float, 3>{0.0f, 0.0f, 0.75f}));
    // The expression values are taken at the start and end of the 0.5..1.5 s expression: 200-50
    // and 400-50.
    EXPECT_EQ(record.expressionPitch, (std::array<float, 2>{150.0f, 350.0f}));
    // The note-to-note item 1 and the vibrato item 3 of the information list.
    EXPECT_EQ(record.expressionItemProgram, 21);
    EXPECT_EQ(record.expressionItemBank, 1);
    EXPECT_EQ(record.vibratoItemProgram, 22);
    EXPECT_EQ(record.vibratoItemBank, 0);
    // The unit's own voice, not the curves'.
    EXPECT_EQ(record.language, 1);
    EXPECT_EQ(record.program, 3);

    // Past every unit the voice curves speak; the other unit fields stay.
    ASSERT_EQ(FillNoteParams(5.0, &record, sources), 1);
    EXPECT_EQ(record.unitSegment, nullptr);
    EXPECT_EQ(record.unitPhonemeA, 4);
    EXPECT_EQ(record.expressionKind, 0);
    EXPECT_STREQ(record.ExpressionName(), "normal");
    EXPECT_EQ(record.expressionItemProgram, 0);
    EXPECT_EQ(record.language, 1);
    EXPECT_EQ(record.program, 11);

    // Without an information list the items are 0.
    sources.expressionInfo = nullptr;
    ASSERT_EQ(FillNoteParams(0.7, &record, sources), 1);
    // The record still holds 21 and 22 from the earlier fill, so these zeros show the items are
    // cleared when there is no information list.
    EXPECT_EQ(record.expressionItemProgram, 0);
    EXPECT_EQ(record.vibratoItemProgram, 0);
}

TEST_F(NoteParamsTest, VoiceControlsTakeTheNoteOffsetsWithinASevenBitRange)
{
    struct Case {
        int32_t slot;
        float value;
        float offset;  // slot 5, 6 or 7 for slots 15 to 17
        int32_t stored;
    };
    // The voice-control curve value plus the offset is stored truncated and clamped to 0..127. For
    // example, 100+40 clamps to 127, 10-30 clamps to 0, 64+12.7 = 76.7 stores as 76, and 33.9
    // stores as 33.
    const Case cases[] = {
        {15, 100.0f, 40.0f, 127}, {16, 10.0f, -30.0f, 0},  {17, 64.0f, 12.7f, 76},
        {18, 130.0f, 0.0f, 127},  {19, 33.9f, 0.0f, 33},   {33, 5.0f, 0.0f, 5},
    };
    for (const Case& c : cases) {
        curves[size_t(c.slot)].Insert(0.0, c.value);
        // Only slots 15..17 have an offset curve, ten slots below them.
        if (c.slot < 18)
            curves[size_t(c.slot - 10)].Insert(0.0, c.offset);
    }
    CNoteParams record;
    ASSERT_EQ(FillNoteParams(0.1, &record, sources), 1);
    for (const Case& c : cases)
        EXPECT_EQ(record.voiceControls.Get(SlotToControlId(c.slot)), c.stored) << c.slot;
    // firstControls still reads 64 at id 17 after the fill, although the curves were changed.
    EXPECT_EQ(record.firstControls.Get(17), 64);
}

TEST_F(NoteParamsTest, NegativeTimeOrNoRecordLeavesEverythingAlone)
{
    CNoteParams record;
    // Both a time before 0 and a null record return 0 without writing, so the record keeps its
    // fresh values.
    EXPECT_EQ(FillNoteParams(-0.001, &record, sources), 0);
    EXPECT_EQ(FillNoteParams(0.1, nullptr, sources), 0);
    EXPECT_EQ(record.unitPhonemeA, -1);
    EXPECT_EQ(record.expressionKind, -1);
    EXPECT_EQ(record.pitch, std::numeric_limits<float>::lowest());
}

}  // namespace
}  // namespace cx
