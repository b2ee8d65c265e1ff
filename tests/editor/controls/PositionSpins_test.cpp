// The note-length and song-position spins over three up-down controls: positions of lengths in a
// time signature, limits, the carry of a typed beat or tick into its neighbour, pre-measures and
// time-signature changes of the grid manager.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ControlsTest.h"
#include "editor/controls/NoteLengthSpin.h"
#include "editor/controls/SongPositionSpin.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/MasterTrack.h"

namespace {

// Fixture owning the three up-down controls the spins drive: measure, beat and tick.
class PositionSpinsTest : public cxtest::ControlsTest {
protected:
    // Types a number into a buddy as the user would (its text changes, the owner is told).
    static void Type(CUpDownCtrl& control, int number)
    {
        // Sets the buddy text and marks it modified. The tests then call the spin's change handler
        // themselves.
        control.Buddy()->setText(QString::number(number));
        control.Buddy()->setModified(true);
    }
    static std::vector<int> Shown(const CUpDownCtrl& m, const CUpDownCtrl& b, const CUpDownCtrl& t)
    {
        // Reads what each buddy shows, not the controls' positions.
        return {m.Buddy()->text().toInt(), b.Buddy()->text().toInt(), t.Buddy()->text().toInt()};
    }

    CUpDownCtrl m_measure, m_beat, m_tick;
};

TEST_F(PositionSpinsTest, NoteLengthPositionsInThreeFour)
{
    CNoteLengthSpin spin;
    EXPECT_EQ(spin.Init(&m_measure, &m_beat, &m_tick, {3, 9}), 0) << "no ticks per beat";
    EXPECT_EQ(spin.Init(&m_measure, &m_beat, &m_tick, {0, 2}), 0) << "no beats";
    // {3, 2} is accepted and gives three 480-tick beats, so a measure is 1440 ticks.
    ASSERT_EQ(spin.Init(&m_measure, &m_beat, &m_tick, {3, 2}), 1);
    // Beat limits of -1..3 and the tick limit of 480 reach one step past each end, so a value
    // typed there can carry into the neighbouring unit.
    EXPECT_EQ(m_beat.GetLower(), -1);
    EXPECT_EQ(m_beat.GetUpper(), 3);
    EXPECT_EQ(m_tick.GetUpper(), 480);
    EXPECT_EQ(m_measure.GetUpper(), 999);
    // For example, 1700 = 1440 + 260 is one measure and 260 ticks, and 2879 = 1440 + 2 x 480 + 479
    // is the last tick before measure 2.
    struct Case {
        uint32_t length;
        int measures, beats, ticks;
    } cases[] = {{1700, 1, 0, 260}, {0, 0, 0, 0}, {479, 0, 0, 479}, {480, 0, 1, 0}, {1440, 1, 0, 0}, {2879, 1, 2, 479}};
    for (const Case& c : cases) {
        EXPECT_EQ(spin.SetLength(c.length), c.length);
        const tagLengthPosition p = spin.GetPosition();
        EXPECT_EQ((std::vector<int>{p.measures, p.beats, p.ticks}), (std::vector<int>{c.measures, c.beats, c.ticks}))
            << c.length;
        EXPECT_EQ(Shown(m_measure, m_beat, m_tick), (std::vector<int>{c.measures, c.beats, c.ticks})) << c.length;
        EXPECT_EQ(spin.GetLength(), c.length);
    }
    // Lengths set in code leave the spin unmodified; only a buddy marked modified counts.
    EXPECT_FALSE(spin.IsModified());
    Type(m_tick, 5);
    EXPECT_TRUE(spin.IsModified());
}

TEST_F(PositionSpinsTest, NoteLengthLimitsClamp)
{
    CNoteLengthSpin spin;
    // After the signature come the minimum, maximum and start length. A minimum of 500 above a
    // maximum of 100 is refused.
    EXPECT_EQ(spin.InitRange(&m_measure, &m_beat, &m_tick, {4, 2}, 500, 100, 0), 0) << "empty range";
    ASSERT_EQ(spin.InitRange(&m_measure, &m_beat, &m_tick, {4, 2}, 240, 4000, 9000), 1);
    EXPECT_EQ(spin.GetLength(), 4000u);
    EXPECT_EQ(spin.GetMinLength(), 240u);
    // 4000 ticks at 1920 per 4/4 measure is 2 whole measures (3840) plus a remainder.
    EXPECT_EQ(spin.GetMaxPosition().measures, 2);
    EXPECT_EQ(spin.SetLength(10), 240u);
    // The 240 left by SetLength(10) is below the new minimum, so SetLimits raises the length to
    // 960.
    spin.SetLimits(960, 1920);
    EXPECT_EQ(spin.GetLength(), 960u);
}

TEST_F(PositionSpinsTest, NoteLengthCarriesTypedUnitsIntoTheirNeighbours)
{
    CNoteLengthSpin spin;
    // 3/4 again, limited to 10 measures (14400), starting at 1920, which is measure 1, beat 1,
    // tick 0.
    ASSERT_EQ(spin.InitRange(&m_measure, &m_beat, &m_tick, {3, 2}, 0, 10 * 1440, 1440 + 480), 1);
    // Beat 3 equals the numerator and becomes beat 0 of the next measure (2880), while beat -1
    // becomes the last beat of the previous measure. Tick 480 becomes the next beat and tick -1
    // the previous tick. A measure of 11 or -1 is refused with 0 and the length is kept.
    struct Step {
        CUpDownCtrl* control;
        int typed;
        int (CNoteLengthSpin::*handler)();
        int taken;
        uint32_t length;
    } steps[] = {
        {&m_beat, 2, &CNoteLengthSpin::OnBeatChanged, 1, 1440 + 960},
        {&m_beat, 3, &CNoteLengthSpin::OnBeatChanged, 1, 2880},          // into the next measure
        {&m_beat, -1, &CNoteLengthSpin::OnBeatChanged, 1, 1440 + 960},   // back, last beat
        {&m_tick, 480, &CNoteLengthSpin::OnTickChanged, 1, 2880},        // tick wraps up to the measure
        {&m_tick, -1, &CNoteLengthSpin::OnTickChanged, 1, 2879},
        {&m_measure, 4, &CNoteLengthSpin::OnMeasureChanged, 1, 4 * 1440 + 960 + 479},
        {&m_measure, 11, &CNoteLengthSpin::OnMeasureChanged, 0, 4 * 1440 + 960 + 479},  // beyond the limit
        {&m_measure, -1, &CNoteLengthSpin::OnMeasureChanged, 0, 4 * 1440 + 960 + 479},
    };
    for (const Step& s : steps) {
        Type(*s.control, s.typed);
        EXPECT_EQ((spin.*s.handler)(), s.taken) << s.typed;
        EXPECT_EQ(spin.GetLength(), s.length) << s.typed;
        const tagLengthPosition p = spin.GetPosition();
        // Whatever a handler does, refused steps included, the buddies end up showing the spin's
        // own position.
        EXPECT_EQ(Shown(m_measure, m_beat, m_tick), (std::vector<int>{p.measures, p.beats, p.ticks})) << s.typed;
    }
    spin.SetLength(0);
    Type(m_tick, -1);
    EXPECT_EQ(spin.OnTickChanged(), 0) << "nothing before the start";
    EXPECT_EQ(spin.GetLength(), 0u);
}

// Adds a master track and the grid manager built from it. Without events the grid is 4/4 at 1920
// ticks per measure, as the ranges below assume.
class SongPositionTest : public PositionSpinsTest {
protected:
    void SetUp() override
    {
        PositionSpinsTest::SetUp();
        ASSERT_EQ(m_master.Create(), 1);
        m_grid.Create();
    }
    // 4/4, with 3/4 from measure 3 (0-based; clock 5760).
    void WithThreeFourFromMeasureThree()
    {
        tagMasterEventEntry e{5760, kMasterTimeSignature, 0, 3 | 2 << 8, 0};
        m_master.AddEvent(&e);
        m_grid.Update(&m_master);
    }
    CMasterTrack m_master;
    CGridManager m_grid;
};

TEST_F(SongPositionTest, ShowsPositionsAfterThePreMeasures)
{
    m_grid.Update(&m_master);
    CSongPositionSpin spin;
    const uint32_t refused[2] = {100, 50};
    // A range whose start, 100, lies past its end, 50, is refused.
    EXPECT_EQ(spin.Init(&m_grid, &m_measure, &m_beat, &m_tick, 1, refused, 0), 0);
    const uint32_t range[2] = {0, 1920 * 8};
    // With one pre-measure the shown measure is the grid index itself, so clock 0 shows measure 0,
    // beat 1. With none, as in the later tests, the shown measure is the index plus 1.
    ASSERT_EQ(spin.Init(&m_grid, &m_measure, &m_beat, &m_tick, 1, range, 0), 1);
    EXPECT_EQ(Shown(m_measure, m_beat, m_tick), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(m_measure.GetLower(), 0);
    // Measure limits are exact (the range end 15360 is index 8), while the beat limit 5 and the
    // tick limits -1..480 reach one step past for carrying.
    EXPECT_EQ(m_measure.GetUpper(), 8);
    EXPECT_EQ(m_beat.GetUpper(), 5);
    EXPECT_EQ(m_tick.GetLower(), -1);
    EXPECT_EQ(m_tick.GetUpper(), 480);
    // 1920 + 480 + 7 is measure 1, second beat (shown as 2, since beats count from 1), tick 7.
    EXPECT_EQ(spin.SetClock(1920 + 480 + 7), 1920u + 480 + 7);
    EXPECT_EQ(Shown(m_measure, m_beat, m_tick), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(spin.GetClock(), 1920u + 480 + 7);
    EXPECT_EQ(spin.SetRange(10, 5), 0);

    CSongPositionSpin noRange;
    ASSERT_EQ(noRange.Init(&m_grid, &m_measure, &m_beat, &m_tick, 0, nullptr, 0), 1);
    EXPECT_EQ(m_measure.GetUpper(), 1) << "no range counts as 0..0";
}

TEST_F(SongPositionTest, TypedBeatsAndTicksCarryWithinTheMeasures)
{
    m_grid.Update(&m_master);
    CSongPositionSpin spin;
    const uint32_t range[2] = {0, 1920 * 2};  // shown measures 0..2
    ASSERT_EQ(spin.Init(&m_grid, &m_measure, &m_beat, &m_tick, 1, range, 0), 1);
    struct Step {
        CUpDownCtrl* control;
        int typed;
        void (CSongPositionSpin::*handler)();
        std::vector<int> shown;
    } steps[] = {
        {&m_beat, 5, &CSongPositionSpin::OnBeatChanged, {1, 1, 0}},   // next measure, beat 1
        {&m_beat, 3, &CSongPositionSpin::OnBeatChanged, {1, 3, 0}},
        {&m_beat, 0, &CSongPositionSpin::OnBeatChanged, {0, 4, 0}},   // the previous measure's last beat
        {&m_tick, 480, &CSongPositionSpin::OnTickChanged, {1, 1, 0}},  // the next beat, in the next measure
        {&m_tick, -1, &CSongPositionSpin::OnTickChanged, {0, 4, 479}},
        {&m_measure, 2, &CSongPositionSpin::OnMeasureChanged, {2, 4, 479}},
        {&m_beat, 5, &CSongPositionSpin::OnBeatChanged, {2, 4, 479}},  // no next measure: the last beat
        {&m_tick, 480, &CSongPositionSpin::OnTickChanged, {2, 4, 479}},
        {&m_beat, 1, &CSongPositionSpin::OnBeatChanged, {2, 1, 479}},
    };
    for (const Step& s : steps) {
        Type(*s.control, s.typed);
        (spin.*s.handler)();
        const tagShownPosition p = spin.Shown();
        EXPECT_EQ((std::vector<int>{p.measure, p.beat, p.tick}), s.shown) << s.typed;
    }
    // A measure typed beyond the range stays in the buddy for the next digit.
    Type(m_measure, 12);
    spin.OnMeasureChanged();
    // The control stays at the range's last measure, 2, while the buddy's text and cursor are left
    // as typed.
    EXPECT_EQ(m_measure.GetPos32(), 2);
    EXPECT_EQ(m_measure.Buddy()->text(), QStringLiteral("12"));
    EXPECT_EQ(m_measure.Buddy()->cursorPosition(), 2);
}

TEST_F(SongPositionTest, BeatZeroGoesToThePreviousMeasuresLastBeat)
{
    // With no pre-measures, clock 7200 = 5760 + 1440 is grid measure 4, shown as 5. Its 3/4
    // signature gives a beat limit of 4.
    WithThreeFourFromMeasureThree();
    CSongPositionSpin spin;
    const uint32_t range[2] = {0, 5760 + 1440 * 4};
    ASSERT_EQ(spin.Init(&m_grid, &m_measure, &m_beat, &m_tick, 0, range, 5760 + 1440), 1);
    EXPECT_EQ(spin.Signature().numerator, 3);
    EXPECT_EQ(Shown(m_measure, m_beat, m_tick), (std::vector<int>{5, 1, 0}));
    EXPECT_EQ(m_beat.GetUpper(), 4);
    // Shown measure 3 is grid measure 2, before the change, so the spin switches its signature
    // back to 4/4.
    Type(m_measure, 3);
    spin.OnMeasureChanged();
    EXPECT_EQ(spin.Signature().numerator, 4) << "measure 3 is still in 4/4";
    Type(m_beat, 4);
    spin.OnBeatChanged();
    // Beat 5 is past the 4/4 numerator and carries to shown measure 4, the first measure in 3/4.
    Type(m_beat, 5);
    spin.OnBeatChanged();
    EXPECT_EQ(spin.Shown().measure, 4);
    EXPECT_EQ(spin.Signature().numerator, 3);
    Type(m_beat, 0);
    // Beat 0 carries back to shown measure 3 and takes that measure's 4/4 numerator as its beat:
    // clock 2 x 1920 + 3 x 480 = 5280.
    spin.OnBeatChanged();
    EXPECT_EQ(spin.Shown().measure, 3);
    EXPECT_EQ(spin.Shown().beat, 4) << "that measure's numerator";
    EXPECT_EQ(spin.GetClock(), 1920u * 2 + 1440);
}

TEST_F(SongPositionTest, ValidCharactersAndEnabling)
{
    m_grid.Update(&m_master);
    CSongPositionSpin spin;
    const uint32_t range[2] = {0, 1920};
    // Two pre-measures make the first shown measure -1, so the measure buddy has to accept a minus
    // sign.
    ASSERT_EQ(spin.Init(&m_grid, &m_measure, &m_beat, &m_tick, 2, range, 0), 1);
    EXPECT_EQ(m_measure.GetLower(), -1);
    struct Case {
        int control;
        char32_t ch;
        bool valid;
    } cases[] = {{1, '7', true}, {1, '-', true}, {2, '-', false}, {3, '-', true}, {2, '\b', true},
                 {2, 'x', false}, {3, ' ', false}, {4, '-', false}};
    // Controls 1..3 are the measure, beat and tick. A minus passes for the measure, whose lower
    // limit is -1 here, and for the tick, but not for the beat. Backspace passes, a letter or
    // space does not, and control 4 accepts nothing.
    for (const Case& c : cases) EXPECT_EQ(spin.IsValidChar(c.control, c.ch), c.valid) << c.control << " " << char(c.ch);
    spin.Enable(false);
    // Enable acts on the spin's controls, checked here on the tick and the measure.
    EXPECT_FALSE(m_tick.isEnabled());
    spin.Enable(true);
    EXPECT_TRUE(m_measure.isEnabled());
}

}  // namespace
