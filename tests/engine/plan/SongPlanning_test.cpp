// A short song planned end to end by the track score builder against the synthetic singer, with
// the note planner drawing the pitch line: the 34 parameter slots and the note parameter records
// checked at chosen times (before the song, inside notes, after a control change, after the end).
#include "engine/plan/ChannelState.h"
#include "engine/plan/NoteParams.h"
#include "engine/plan/TrackScoreBuilder.h"
#include "tests/engine/plan/PlanFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace cx {
namespace {

class SongPlanningTest : public cxtest::PlanFixture {
protected:
    void SetUp() override
    {
        PlanFixture::SetUp();
        CScoreStartRecord r;
        r.dictionary = japanese->Dictionary();
        r.voiceInfo = &expressionInfo;
        r.voiceMap = &voiceMap;
        r.expressionInfo = &expressionInfo;
        r.expressionMap = &expressionMap;
        r.stepDuration = kStep;
        ASSERT_EQ(builder.Start(&r), 1);
    }

    // Hands an event over as the interpreter does, 500 ms before its onset.
    int Hand(CSynthEvent& e)
    {
        const double clock = std::max(e.onset * 0.001 - 0.5, builder.committed);
        builder.SetHorizon(std::max(builder.horizon, clock));
        builder.SetClock(clock);
        return builder.ProcessEvent(&e);
    }

    CControlEvent& Control(double onsetMs, int32_t category, int32_t id, uint32_t value, uint8_t msb = 0,
                           uint8_t lsb = 0)
    {
        auto& c = *controls.emplace_back(std::make_unique<CControlEvent>());
        c.Init(onsetMs);
        c.kind = CSynthEvent::kControl;
        c.category = category;
        c.controlId = id;
        c.value = value;
        c.valueMsb = msb;
        c.valueLsb = lsb;
        return c;
    }

    float Slot(int32_t slot, double t) { return float(builder.curves[size_t(slot)].ValueAt(t)); }

    CTrackScoreBuilder builder;
    std::vector<std::unique_ptr<CControlEvent>> controls;
};

TEST_F(SongPlanningTest, ShortSongGivesTheExpectedCurvesAndRecords)
{
    // Two legato notes, a control change and a bend in the rest, then a last note.
    CNoteEvent& a = Note(1000, 500, {"k", "a"}, 60);
    CNoteEvent& b = Note(1500, 600, {"s", "a"}, 64);
    a.nextNote = &b;
    ASSERT_EQ(Hand(a), 1);
    ASSERT_EQ(Hand(b), 1);
    builder.SetHorizon(builder.committed);
    ASSERT_EQ(builder.EndPhrase(), 1);
    ASSERT_EQ(Hand(Control(2500, 1, kIdDynamics, 100)), 1);
    ASSERT_EQ(Hand(Control(2600, 4, kIdPitchBend, 0, 96, 0)), 1);  // up a semitone with a range of 2
    ASSERT_EQ(Hand(Control(2700, 5, 19, 90)), 1);                  // brightness
    CNoteEvent& c = Note(3000, 800, {"t", "o"}, 67);
    ASSERT_EQ(Hand(c), 1);
    builder.SetHorizon(builder.committed);
    ASSERT_EQ(builder.EndPhrase(), 1);

    const float bend = PitchBendToCents(builder.channel, 96, 0, 1);
    EXPECT_NEAR(bend, 100.0f, 0.1f);
    struct Time {
        double t;
        float pitch;     // slot 0, the written pitch of the note sung (within 60 cents)
        float bend;      // slot 14
        float dynamics;  // slot 8
        int brightness;  // slot 17's control
    };
    const float dynamicsSeed = 72.0f / 128.0f;
    const Time times[] = {
        {1.25, -900.0f, 0.0f, dynamicsSeed, 64},
        {1.85, -500.0f, 0.0f, dynamicsSeed, 64},
        {3.40, -200.0f, bend, 100.0f / 128.0f, 90},
    };
    for (const Time& at : times) {
        SCOPED_TRACE(at.t);
        EXPECT_NEAR(Slot(kSlotPitch, at.t), at.pitch, 60.0f);
        EXPECT_FLOAT_EQ(Slot(2, at.t), 0.0f);
        EXPECT_GE(Slot(kSlotContour, at.t), 0.0f);
        EXPECT_LE(Slot(kSlotContour, at.t), 1.0f);
        EXPECT_FLOAT_EQ(Slot(kSlotShape, at.t), 1.0f);
        for (int32_t slot = kSlotNoteLevel; slot <= kSlotNoteBrightness; ++slot)
            EXPECT_LE(std::fabs(Slot(slot, at.t)), 25.0f) << slot;
        EXPECT_FLOAT_EQ(Slot(kSlotDynamics, at.t), at.dynamics);
        for (int32_t slot : {kSlotVibratoDepth, kSlotVibratoRate, kSlotEffectDepth})
            EXPECT_FLOAT_EQ(Slot(slot, at.t), 1.0f) << slot;
        EXPECT_FLOAT_EQ(Slot(kSlotProgram, at.t), 0.0f);
        EXPECT_FLOAT_EQ(Slot(kSlotBank, at.t), 0.0f);
        EXPECT_NEAR(Slot(kSlotPitchBend, at.t), at.bend, 1e-3);
        for (int32_t slot = kSlotFirstVoiceControl; slot < kParamSlots; ++slot) {
            const float expected = slot == ControlIdToSlot(19) ? float(at.brightness) : slot == kParamSlots - 1 ? 0.0f : 64.0f;
            EXPECT_FLOAT_EQ(Slot(slot, at.t), expected) << slot;
        }

        CNoteParams record;
        ASSERT_EQ(builder.FillParamsAt(at.t, record), 1);
        ASSERT_NE(record.unitSegment, nullptr);
        EXPECT_STREQ(japanese->Dictionary()->GetName(int8_t(record.unitPhonemeB)), at.t < 3.0 ? "a" : "o");
        EXPECT_NEAR(record.pitch, at.pitch + at.bend, 60.0f);
        EXPECT_FLOAT_EQ(record.dynamics, at.dynamics);
        EXPECT_EQ(record.language, 0);
        const double brightness = std::clamp(double(at.brightness) + Slot(kSlotNoteBrightness, at.t), 0.0, 127.0);
        EXPECT_EQ(record.voiceControls.Get(19), int32_t(std::trunc(brightness)));
    }

    // Before the song and after its end the silence is sung.
    for (double t : {0.5, 4.5}) {
        CNoteParams record;
        ASSERT_EQ(builder.FillParamsAt(t, record), 1);
        ASSERT_NE(record.unitSegment, nullptr);
        EXPECT_EQ(record.unitPhonemeA, record.unitPhonemeB);
        EXPECT_STREQ(japanese->Dictionary()->GetName(int8_t(record.unitPhonemeA)), "SILENCE") << t;
        EXPECT_EQ(record.expressionKind, 0) << t;
    }
}

}  // namespace
}  // namespace cx
