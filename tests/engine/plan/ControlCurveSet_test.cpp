// The channel state and the control curve set: pitch bend in cents, the id <-> slot mapping, the
// points control events write (only changes) and the per-note level and brightness points.
#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/ChannelState.h"
#include "engine/plan/ControlCurveSet.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/ParamWindow.h"
#include "engine/plan/SynthEvent.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace cx {
namespace {

// Each case is checked three ways. Third argument 1 converts the bend bytes passed in, 0 converts
// the bend stored in the state, and 2 yields 0 for the bytes 127, 127. A 14-bit bend splits as MSB
// = bend >> 7 and LSB = bend & 127, so 8192 is the centre and gives 0 cents. At sensitivity 2 the
// extremes 16383 and 0 give +200 and -200, and sensitivity 0 gives 0.
TEST(ChannelState, PitchBendToCents)
{
    struct Case {
        uint8_t sensitivity;
        int bend;
        float cents;
    };
    const float k = 1.0f / 16383.0f;
    const Case cases[] = {
        {2, 8192, 0.0f},   {2, 16383, 200.0f}, {2, 0, -200.0f},
        {12, 12288, 4096.0f * 2400.0f * k},  // about 600.04
        {12, 4096, -4096.0f * 2400.0f * k}, {0, 16000, 0.0f},
    };
    for (const Case& c : cases) {
        CChannelState state;
        state.sensitivityMsb = c.sensitivity;
        state.sensitivityLsb = 127;  // the fine part adds nothing
        EXPECT_FLOAT_EQ(PitchBendToCents(state, uint8_t(c.bend >> 7), uint8_t(c.bend & 127), 1), c.cents)
            << c.bend << " at " << int(c.sensitivity);
        state.pitchBendMsb = uint8_t(c.bend >> 7);
        state.pitchBendLsb = uint8_t(c.bend & 127);
        EXPECT_FLOAT_EQ(PitchBendToCents(state, 0, 0, 0), c.cents);
        EXPECT_EQ(PitchBendToCents(state, 127, 127, 2), 0.0f);
    }
    // A default state with only the sensitivity MSB set to 12, and bend bytes 96, 0 (that is
    // 12288), gives the same result as the table case, about 600.04 cents.
    EXPECT_NEAR(PitchBendToCents([] {
                    CChannelState s;
                    s.sensitivityMsb = 12;
                    return s;
                }(),
                                 96, 0, 1),
                600.04, 0.01);
}

// In a fresh bank, ids 5, 17 and 34 read 64 and id 35 reads 0. Set returns 0 for id 20 but 1 for
// ids 16 and 36. CopyTo carries the set value across, and Reset brings id 20 back to 64.
TEST(ChannelState, ControllerBankKeepsVoiceControlsOnly)
{
    CControllerBank bank;
    EXPECT_EQ(bank.Get(17), 64);
    EXPECT_EQ(bank.Get(34), 64);
    EXPECT_EQ(bank.Get(35), 0);
    EXPECT_EQ(bank.Get(5), 64);
    EXPECT_EQ(bank.Set(20, 3), 0);
    EXPECT_EQ(bank.Get(20), 3);
    EXPECT_EQ(bank.Set(16, 3), 1);
    EXPECT_EQ(bank.Set(36, 3), 1);
    CControllerBank copy;
    bank.CopyTo(copy);
    EXPECT_EQ(copy.Get(20), 3);
    bank.Reset();
    EXPECT_EQ(bank.Get(20), 64);
}

TEST(ControlCurveSet, ControlIdsAndSlots)
{
    // Ids 5, 9, 8, 10, 15, 43 and 16 take slots 8 to 14 in that order, ids 17 to 35 take slots 15
    // to 33, and every other id below 64 maps to -1. SlotToControlId must invert each mapped pair.
    std::array<int32_t, 64> expected;
    expected.fill(-1);
    expected[5] = 8;
    expected[9] = 9;
    expected[8] = 10;
    expected[10] = 11;
    expected[15] = 12;
    expected[43] = 13;
    expected[16] = 14;
    for (int id = 17; id <= 35; ++id)
        expected[size_t(id)] = id - 2;
    for (int id = 0; id < 64; ++id) {
        EXPECT_EQ(ControlIdToSlot(id), expected[size_t(id)]) << "id " << id;
        if (expected[size_t(id)] >= 0) {
            EXPECT_EQ(SlotToControlId(expected[size_t(id)]), id) << "id " << id;
        }
    }
    // Slots below 8 carry no control id; the note test below writes level into slot 5 and
    // brightness into slot 7. Slot 34 lies past the last mapped slot.
    for (int slot = -1; slot < 8; ++slot)
        EXPECT_EQ(SlotToControlId(slot), -1) << "slot " << slot;
    EXPECT_EQ(SlotToControlId(34), -1);
    EXPECT_EQ(ControlIdToSlot(-1), -1);
}

TEST(ControlCurveSet, ValueTables)
{
    struct Case {
        uint32_t v;
        float dynamics, rate, level, bright0, bright1, bright2;
    };
    // Dynamics is v / 128. Rate is v / 64 up to 64 and then 1 + (v - 64) / 63, reaching 2 at 127.
    // Level is 0 at 72, and below that it scales -14 by (72 - v) / 72, so 40 gives -14 * 32 / 72;
    // brightness columns 1 and 2 scale their bottom entries the same way. Inputs above 127 read
    // the 127 entry.
    const Case cases[] = {
        {0, 0.0f, 0.0f, -14.0f, -20.0f, -23.0f, -22.0f},
        {40, 0.3125f, 0.625f, -14.0f * 32 / 72, -30.0f * 20 / 72, -23.0f * 32 / 72, -22.0f * 32 / 72},
        {64, 0.5f, 1.0f, -14.0f * 8 / 72, -6.0f * 20 / 72, -23.0f * 8 / 72, -22.0f * 8 / 72},
        {71, 71.0f / 128, 1.0f + 7.0f / 63, -14.0f / 72, -0.180556f, -23.0f / 72, -22.0f / 72},
        {72, 0.5625f, 1.0f + 8.0f / 63, 0.0f, 0.0f, 0.0f, 0.0f},
        {127, 0.9921875f, 2.0f, 14.0f, 6.0f, 20.875f, 8.0f},
        {300, 0.9921875f, 2.0f, 14.0f, 6.0f, 20.875f, 8.0f},  // beyond 7 bits: the top entry
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DynamicsValue(c.v), c.dynamics, 1e-5) << c.v;
        EXPECT_NEAR(RateValue(c.v), c.rate, 1e-5) << c.v;
        EXPECT_NEAR(NoteLevelValue(c.v), c.level, 1e-5) << c.v;
        EXPECT_NEAR(NoteBrightnessValue(c.v, 0), c.bright0, 1e-5) << c.v;
        EXPECT_NEAR(NoteBrightnessValue(c.v, 1), c.bright1, 1e-5) << c.v;
        EXPECT_NEAR(NoteBrightnessValue(c.v, 2), c.bright2, 1e-5) << c.v;
    }
}

// Each slot gets its own curve and window, and the set reads and writes the fixture's channel
// state through a pointer.
class CurveSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kParamSlots; ++i) {
            set.curves[size_t(i)] = &curves[size_t(i)];
            set.windows[size_t(i)] = &windows[size_t(i)];
        }
        set.channelState = &state;
    }
    // Builds a control event at an onset in ms. Category and id pick the handling, value carries
    // single-byte controls, and msb/lsb carry bank select, bend and sensitivity.
    CControlEvent Control(int32_t category, int32_t id, double onsetMs, uint32_t value, uint8_t msb = 0,
                          uint8_t lsb = 0)
    {
        CControlEvent e;
        e.Init(onsetMs);
        e.category = category;
        e.controlId = id;
        e.value = value;
        e.valueMsb = msb;
        e.valueLsb = lsb;
        return e;
    }
    // Lists the (time, value) pairs of one slot's curve in link order.
    std::vector<std::pair<double, float>> Points(int slot)
    {
        std::vector<std::pair<double, float>> points;
        for (const CCurvePoint* p = curves[size_t(slot)].First(); p != nullptr; p = p->Next())
            points.emplace_back(p->time, p->value);
        return points;
    }

    std::array<CBreakpointCurve, kParamSlots> curves;
    std::array<CParamWindow, kParamSlots> windows;
    CChannelState state;
    CControlCurveSet set{0.0058};
};

TEST_F(CurveSetTest, ControlsWriteOnlyChanges)
{
    struct Case {
        int32_t category, id;
        uint32_t value;
        uint8_t msb, lsb;
        int slot;
        float written;  // NaN: no point
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Each case starts from a reset state, so a value equal to the stored one writes nothing:
    // dynamics 72, id 8 at 64, bank select MSB 0, a centred bend, or voice control 20 at 64.
    // Changed values are written converted: dynamics 96 gives 0.75, id 8 at 127 gives rate 2.0, id
    // 10 at 32 gives 0.5 and a full-up bend gives 200 cents. Program change and voice controls are
    // written as the raw number.
    const Case cases[] = {
        {1, 5, 72, 0, 0, 8, none},  // the stored dynamics
        {1, 5, 96, 0, 0, 8, 0.75f},
        {1, 8, 64, 0, 0, 10, none},
        {1, 8, 127, 0, 0, 10, 2.0f},
        {1, 9, 0, 0, 0, 9, 0.0f},
        {1, 10, 32, 0, 0, 11, 0.5f},
        {3, 15, 0, 0, 0, 12, none},
        {3, 15, 5, 0, 0, 12, 5.0f},
        {1, 43, 0, 1, 0, 13, 1.0f},
        {1, 43, 0, 0, 3, 13, none},  // same bank select MSB: no point
        {4, 16, 0, 64, 0, 14, none},  // centre
        {4, 16, 0, 127, 127, 14, 200.0f},
        {5, 20, 64, 0, 0, 18, none},
        {5, 20, 10, 0, 0, 18, 10.0f},
        {5, 35, 1, 0, 0, 33, 1.0f},
        {1, 3, 10, 0, 0, -1, none},  // volume and pan are of no concern
        {1, 4, 10, 0, 0, -1, none},
        {3, 16, 10, 0, 0, -1, none},
        {2, 5, 10, 0, 0, -1, none},
    };
    for (const Case& c : cases) {
        // SetUp rebinds the pointers. Clearing the curves and resetting the state makes every case
        // start from the same stored values.
        SetUp();
        for (auto& curve : curves)
            curve.Clear();
        state.Reset();
        CControlEvent e = Control(c.category, c.id, 1500.0, c.value, c.msb, c.lsb);
        // The handler returns 1 whether or not it writes a point, so acceptance and writing are
        // checked separately.
        EXPECT_EQ(set.HandleControlEvent(&e), 1) << c.category << "/" << c.id;
        int written = 0;
        for (int slot = 0; slot < kParamSlots; ++slot)
            written += curves[size_t(slot)].Count();
        if (std::isnan(c.written)) {
            EXPECT_EQ(written, 0) << c.category << "/" << c.id << " = " << c.value;
            continue;
        }
        ASSERT_EQ(written, 1) << c.category << "/" << c.id << " = " << c.value;
        // An onset of 1500 ms appears as time 1.5, because the curves hold seconds.
        EXPECT_EQ(Points(c.slot), (std::vector<std::pair<double, float>>{{1.5, c.written}}));
    }
}

TEST_F(CurveSetTest, StateFollowsTheEvents)
{
    CControlEvent dynamics = Control(1, 5, 1000.0, 96);
    ASSERT_EQ(set.HandleControlEvent(&dynamics), 1);
    dynamics.onset = 2000.0;
    ASSERT_EQ(set.HandleControlEvent(&dynamics), 1);  // already stored: no point
    dynamics.value = 40;
    dynamics.onset = 3000.0;
    // Changing the value to 40 at 3000 ms writes DynamicsValue(40), 0.3125, at 3.0 s.
    ASSERT_EQ(set.HandleControlEvent(&dynamics), 1);
    EXPECT_EQ(Points(8), (std::vector<std::pair<double, float>>{{1.0, 0.75f}, {3.0, 0.3125f}}));

    // A sensitivity change writes nothing; the next bend uses it.
    CControlEvent sensitivity = Control(1, 42, 3000.0, 0, 12, 0);
    ASSERT_EQ(set.HandleControlEvent(&sensitivity), 1);
    EXPECT_EQ(curves[14].Count(), 0);
    // With sensitivity MSB 12 now stored, bend bytes 96, 0 (12288) give about 600.04 cents in slot
    // 14, and the bend bytes are kept in the state.
    CControlEvent bend = Control(4, 16, 4000.0, 0, 96, 0);
    ASSERT_EQ(set.HandleControlEvent(&bend), 1);
    ASSERT_EQ(curves[14].Count(), 1);
    EXPECT_NEAR(curves[14].First()->value, 600.04, 0.01);
    EXPECT_EQ(state.pitchBendMsb, 96);

    // Bank select stores both its MSB and its LSB in the channel state.
    CControlEvent voice = Control(1, 43, 4000.0, 0, 1, 5);
    ASSERT_EQ(set.HandleControlEvent(&voice), 1);
    EXPECT_EQ(state.bankSelect, 1);
    EXPECT_EQ(state.bankSelectLsb, 5);

    // Refusals.
    EXPECT_EQ(set.HandleControlEvent(nullptr), 0);
    CSynthEvent other;
    other.Init(7, 0.0);
    // An event built with Init(7, 0.0) is refused. So are a voice control id outside 17 to 35 and
    // any event once the channel state pointer is null; each refusal returns 0.
    EXPECT_EQ(set.HandleControlEvent(&other), 0);
    CControlEvent unknownVoiceControl = Control(5, 40, 0.0, 3);
    EXPECT_EQ(set.HandleControlEvent(&unknownVoiceControl), 0);
    set.channelState = nullptr;
    EXPECT_EQ(set.HandleControlEvent(&dynamics), 0);
}

TEST_F(CurveSetTest, NotesWriteLevelAndBrightnessFromTheirWindows)
{
    // Slot 5 takes the note's level and slot 7 its brightness, both placed by their windows: start
    // 1.0, anchor 1.2, end 1.5.
    windows[5].start = 1.0;
    windows[5].anchor = 1.2;
    windows[5].end = 1.5;
    windows[7] = windows[5];
    // An earlier note's level, of which everything after the new window's start goes.
    curves[5].Insert(0.5, -2.0f);
    curves[5].Insert(0.7, -4.0f);
    curves[5].Insert(1.3, 5.0f);
    CNoteEvent note;
    note.velocity = 72;
    // Velocity 72 maps to level 0, so the anchor point holds 0. The point at 1.3 lies after the
    // window's start and goes. The start value comes from the line between (0.7, -4) and (1.3, 5):
    // -4 + 9 * 0.3 / 0.6 = 0.5.
    ASSERT_EQ(set.HandleControlEvent(&note), 1);
    // The level read at the window's start (on the line from 0.7 s to 1.3 s) stays there.
    const auto level = Points(5);
    ASSERT_EQ(level.size(), 4u);
    EXPECT_EQ(level[1], (std::pair<double, float>{0.7, -4.0f}));
    EXPECT_EQ(level[2].first, 1.0);
    EXPECT_NEAR(level[2].second, 0.5, 1e-5);
    EXPECT_EQ(level[3], (std::pair<double, float>{1.2, 0.0f}));
    EXPECT_EQ(curves[5].Mode(), CBreakpointCurve::kLinear);
    // At velocity 72 the brightness curve gets only the start and anchor points, both 0.
    EXPECT_EQ(Points(7), (std::vector<std::pair<double, float>>{{1.0, 0.0f}, {1.2, 0.0f}}));

    for (auto& curve : curves)
        curve.Clear();
    note.velocity = 40;
    // At velocity 40 a third brightness point appears at the window's end, 1.5. It holds
    // NoteBrightnessValue(40, 2), which is -22 * 32 / 72.
    ASSERT_EQ(set.HandleControlEvent(&note), 1);
    const auto bright = Points(7);
    ASSERT_EQ(bright.size(), 3u);
    EXPECT_EQ(bright[2].first, 1.5);
    EXPECT_NEAR(bright[2].second, -22.0 * 32 / 72, 1e-5);

    // A note whose brightness window pointer is null is refused with 0.
    set.windows[7] = nullptr;
    EXPECT_EQ(set.HandleControlEvent(&note), 0);
}

TEST(NotePlan, ResetAndPhonemeItems)
{
    // A new plan starts with transitionMsb -1, state 1 and no phoneme list. Reset later returns
    // end to 0 and vibratoBank to -1.
    CNotePlan plan;
    EXPECT_EQ(plan.transitionMsb, -1);
    EXPECT_EQ(plan.state, 1);
    EXPECT_EQ(plan.PhonemeItems(), nullptr);
    plan.end = 2.0;
    plan.vibratoBank = 3;
    CPhonemeItemList items;
    items.Add("a");
    // A list without a dictionary cannot be copied: the plan holds an empty list.
    EXPECT_EQ(plan.SetPhonemeItems(&items), 1);
    ASSERT_NE(plan.PhonemeItems(), nullptr);
    EXPECT_EQ(plan.PhonemeItems()->Count(), 0);
    EXPECT_EQ(plan.SetPhonemeItems(nullptr), 0);
    EXPECT_EQ(plan.PhonemeItems(), nullptr);
    EXPECT_EQ(plan.Reset(), 0);
    EXPECT_EQ(plan.end, 0.0);
    EXPECT_EQ(plan.vibratoBank, -1);
}

}  // namespace
}  // namespace cx
