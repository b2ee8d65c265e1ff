// The track score builder against the synthetic singer: the state Start seeds, the provisional
// phrase-end silence, the unit list's fixed marks, cutting the provisional run, and notes planned
// after silence and legato into the three segment lists.
#include "engine/plan/TrackScoreBuilder.h"

#include "engine/db/PhonemeDictionary.h"
#include "engine/plan/NoteTransitionSegment.h"
#include "engine/plan/PhoneticTimeline.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/VibratoSegment.h"
#include "tests/engine/plan/PlanFixture.h"

#include <vector>

namespace cx {
namespace {

class TrackScoreBuilderTest : public cxtest::PlanFixture {
protected:
    CScoreStartRecord Record(double startTime = 0.0)
    {
        CScoreStartRecord r;
        r.dictionary = japanese->Dictionary();
        r.voiceInfo = &expressionInfo;
        r.voiceMap = &voiceMap;
        r.expressionInfo = &expressionInfo;
        r.expressionMap = &expressionMap;
        r.stepDuration = kStep;
        r.startTime = startTime;
        r.clock = startTime;
        return r;
    }

    void Started(double startTime = 0.0)
    {
        const CScoreStartRecord r = Record(startTime);
        ASSERT_EQ(builder.Start(&r), 1);
    }

    static std::vector<CSegmentNode*> Segments(CSegmentList& list)
    {
        std::vector<CSegmentNode*> out;
        for (CSegmentNode* s = list.Head(); s != nullptr; s = s->Next())
            out.push_back(s);
        return out;
    }

    // Segments follow each other without gaps or overlaps.
    static void ExpectContiguous(CSegmentList& list)
    {
        for (CSegmentNode* s = list.Head(); s != nullptr && s->Next() != nullptr; s = s->Next())
            EXPECT_NEAR(s->End(), s->Next()->start, 1e-9) << "segment " << s->id;
    }

    static int32_t PartKind(const CSegmentNode* s) { return static_cast<const CEntrySegment*>(s)->partKind; }

    // A note at the builder's current horizon and clock.
    int Play(CNoteEvent& e)
    {
        return builder.ProcessEvent(&e);
    }

    CTrackScoreBuilder builder;
};

TEST_F(TrackScoreBuilderTest, ConstructedBuilderIsIdle)
{
    EXPECT_EQ(builder.started, 0);
    EXPECT_EQ(builder.horizon, -1.0);
    EXPECT_EQ(builder.committed, -1.0);
    EXPECT_EQ(builder.phraseEnd, -1.0);
    EXPECT_EQ(builder.clock, -1.0);
    EXPECT_EQ(builder.jitterTableMode, 1);
    EXPECT_EQ(builder.shapesEmpty, 1);
    ASSERT_NE(builder.Preset(), nullptr);
    EXPECT_EQ(builder.CurveSet(), nullptr);
    CNoteEvent& e = Note(1000, 500, {"a"});
    EXPECT_EQ(builder.ProcessEvent(&e), 0);
}

TEST_F(TrackScoreBuilderTest, StartLeavesOneProvisionalSilenceInEachList)
{
    Started(2.5);
    EXPECT_EQ(builder.started, 1);
    EXPECT_EQ(builder.horizon, 2.5);
    EXPECT_EQ(builder.committed, 2.5);
    EXPECT_EQ(builder.phraseEnd, 2.5);
    for (CSegmentList* list : {&builder.units, &builder.expressions, &builder.vibratos}) {
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->Head()->start, 0.0);
        EXPECT_EQ(list->Head()->length, 86400.0);
        EXPECT_EQ(list->Head()->flags, CTrackScoreBuilder::kProvisional);
    }
    auto* silence = static_cast<CUnitSegment*>(builder.units.Head());
    EXPECT_EQ(silence->firstPhoneme, silence->secondPhoneme);
    EXPECT_STREQ(japanese->Dictionary()->GetName(int8_t(silence->firstPhoneme)), "SILENCE");
    EXPECT_EQ(silence->id, 0);
    EXPECT_EQ(builder.expressions.Head()->id, 0);
    EXPECT_EQ(builder.vibratos.Head()->id, -1);
    EXPECT_EQ(PartKind(builder.expressions.Head()), 0);
    EXPECT_EQ(PartKind(builder.vibratos.Head()), 0);
}

TEST_F(TrackScoreBuilderTest, StartSeedsTheSlotsFromTheChannelState)
{
    builder.channel.dynamics = 100;
    builder.channel.vibratoDepth = 127;
    builder.channel.vibratoRate = 32;
    builder.channel.effectDepth = 64;
    builder.channel.pitchBendMsb = 96;
    builder.channel.controls.Set(21, 100);
    Started();
    struct Seed {
        int32_t slot;
        float value;
        int32_t mode;
    };
    const Seed seeds[] = {
        {kSlotPitch, 0.0f, CBreakpointCurve::kHold},
        {1, 0.0f, CBreakpointCurve::kLinear},
        {2, 0.0f, CBreakpointCurve::kLinear},
        {kSlotContour, 0.0f, CBreakpointCurve::kLinear},
        {kSlotShape, 0.0f, CBreakpointCurve::kLinear},
        {kSlotNoteLevel, 0.0f, CBreakpointCurve::kHold},
        {kSlotNoteNoise, 0.0f, CBreakpointCurve::kHold},
        {kSlotNoteBrightness, 0.0f, CBreakpointCurve::kHold},
        {kSlotDynamics, 100.0f / 128.0f, CBreakpointCurve::kHold},
        {kSlotVibratoDepth, 1.0f + 63.0f / 63.0f, CBreakpointCurve::kHold},
        {kSlotVibratoRate, 0.5f, CBreakpointCurve::kHold},
        {kSlotEffectDepth, 1.0f, CBreakpointCurve::kHold},
        {kSlotProgram, 0.0f, CBreakpointCurve::kHold},
        {kSlotBank, 0.0f, CBreakpointCurve::kHold},
        {kSlotPitchBend, PitchBendToCents(builder.channel, 0, 0, 0), CBreakpointCurve::kHold},
        {ControlIdToSlot(21), 100.0f, CBreakpointCurve::kHold},
        {ControlIdToSlot(17), 64.0f, CBreakpointCurve::kHold},
        {33, float(builder.channel.controls.Get(35)), CBreakpointCurve::kHold},
    };
    EXPECT_GT(PitchBendToCents(builder.channel, 0, 0, 0), 0.0f);
    for (const Seed& s : seeds) {
        const CBreakpointCurve& curve = builder.curves[size_t(s.slot)];
        ASSERT_EQ(curve.Count(), 1) << s.slot;
        EXPECT_EQ(curve.First()->time, 0.0) << s.slot;
        EXPECT_FLOAT_EQ(curve.First()->value, s.value) << s.slot;
        EXPECT_EQ(curve.Mode(), s.mode) << s.slot;
    }
    for (const CParamWindow& w : builder.windows)
        EXPECT_EQ(w.id, -1);
    CControlCurveSet* set = builder.CurveSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->channelState, &builder.channel);
    for (size_t slot = 0; slot < size_t(kParamSlots); ++slot) {
        EXPECT_EQ(set->curves[slot], &builder.curves[slot]);
        EXPECT_EQ(set->windows[slot], &builder.windows[slot]);
    }
    EXPECT_EQ(set->StepDuration(), double(float(kStep)));
}

TEST_F(TrackScoreBuilderTest, StartTakesTheVoiceOfTheChannelOrTheMapsFirst)
{
    struct Case {
        uint8_t bank, program;
        int32_t wantBank;
        const char* silence;
    };
    const Case cases[] = {
        {1, 0, 1, "Sil"},       // the English voice
        {0, 0, 0, "SILENCE"},   // the Japanese voice
        {5, 9, 0, "SILENCE"},   // no voice: the map's first entry
    };
    for (const Case& c : cases) {
        builder.channel.bankSelect = c.bank;
        builder.channel.program = c.program;
        Started();
        EXPECT_EQ(builder.curves[kSlotBank].First()->value, float(c.wantBank)) << int(c.bank);
        EXPECT_EQ(builder.channel.bankSelect, c.wantBank);
        EXPECT_EQ(builder.channel.program, 0);
        auto* silence = static_cast<CUnitSegment*>(builder.units.Head());
        ASSERT_NE(silence, nullptr);
        EXPECT_STREQ(builder.dictionary->GetName(int8_t(silence->firstPhoneme)), c.silence);
        EXPECT_EQ(silence->language, c.wantBank);
    }
}

TEST_F(TrackScoreBuilderTest, StartRefusesAMissingReference)
{
    CVoiceProgramMap empty{2};
    for (int missing = 0; missing < 6; ++missing) {
        CScoreStartRecord r = Record();
        switch (missing) {
        case 0: r.dictionary = nullptr; break;
        case 1: r.voiceInfo = nullptr; break;
        case 2: r.voiceMap = nullptr; break;
        case 3: r.expressionInfo = nullptr; break;
        case 4: r.expressionMap = nullptr; break;
        case 5: r.voiceMap = &empty; break;
        }
        EXPECT_EQ(builder.Start(&r), 0) << missing;
    }
    EXPECT_EQ(builder.Start(nullptr), 0);
    // A later good start recovers.
    Started();
    EXPECT_EQ(builder.units.Count(), 1);
}

TEST_F(TrackScoreBuilderTest, StopEmptiesTheScore)
{
    Started();
    EXPECT_EQ(builder.Stop(), 1);
    EXPECT_EQ(builder.started, 0);
    EXPECT_EQ(builder.units.Count(), 0);
    EXPECT_EQ(builder.expressions.Count(), 0);
    EXPECT_EQ(builder.vibratos.Count(), 0);
    EXPECT_EQ(builder.CurveSet(), nullptr);
    for (const CBreakpointCurve& c : builder.curves)
        EXPECT_EQ(c.Count(), 0);
}

TEST_F(TrackScoreBuilderTest, SegmentIdsComeFromTheirCounters)
{
    int32_t counter = 5;
    EXPECT_EQ(CTrackScoreBuilder::NextSegmentId(counter), 5);
    EXPECT_EQ(counter, 6);
    counter = INT32_MAX;
    EXPECT_EQ(CTrackScoreBuilder::NextSegmentId(counter), INT32_MAX);
    EXPECT_EQ(CTrackScoreBuilder::NextSegmentId(counter), -1);
    // A builder whose unit counter has run out cannot append a silence.
    Started();
    builder.unitIdCounter = -1;
    EXPECT_EQ(builder.InsertSilence(0, nullptr), 0);
}

}  // namespace
}  // namespace cx
