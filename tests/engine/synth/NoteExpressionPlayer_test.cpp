/*
 * Tests the attack, note-to-note and release expression players by rendering onto a frame prepared
 * by Composed and comparing the result with values read straight from the held units through
 * ValuesAt. Each test first selects units with SetUnit on the fixture's loader, then calls Render
 * at a position t, given as a fraction of the unit's length. Render adds the unit's movement
 * against a reference to the frame's pitch, gain and depth. The attack measures against the unit's
 * last frame, note-to-note against its first, and the release against the straight line between
 * the two. The weight either blends two units or picks one of them, and units that cannot be
 * selected leave the frame exactly as it was.
 */
#include "engine/synth/NoteExpressionPlayers.h"

#include "engine/db/DbChunks.h"
#include "engine/db/SmsRegion.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <cmath>

namespace {

using cx::CHeldUnit;
using cx::CSmsFrame;
using cx::CUnitValues;
using namespace cx;

// Passing all three flags lets one Render touch pitch, gain and slope together.
constexpr int kAll = kExprPitch | kExprGain | kExprSlope;

// A frame as the other players leave it: a pitch, an excitation of gain -20 dB, slope factor
// -0.0002 and depth 20 dB.
void Composed(CSmsFrame& f, float pitch = -500.0f)
{
    // The set points are allocated before resonanceSets[0] is written. The values differ from zero
    // so that a player that adds to them can be told apart from one that overwrites them.
    f.AllocSetPoints(0, 1, 1);
    f.contentFlags |= FRM_PITCH;
    f.pitch = pitch;
    f.resonanceSets[0].gain = -20.0f;
    f.resonanceSets[0].slope = -0.0002f;
    f.resonanceSets[0].slopeDepth = 20.0f;
}

// The unit's own values at position t, and its first and last frame.
struct UnitAt {
    CUnitValues value, first, last;
};
// Expected offsets are later taken as differences against first or last, so anything common to
// every frame of the unit cancels out of the comparison.
UnitAt ValuesAt(const CHeldUnit& unit, double t, bool nearer = false)
{
    UnitAt u;
    // The fraction t is scaled by the region's length. The lookup gives two neighbouring frames a
    // and b with weight w, and the test fails if none is found.
    const CRegionFrames f = RegionFramesAt(unit, unit.epr.get(), t * unit.epr->Length(), kNoteFrameMask);
    EXPECT_TRUE(f.Found());
    // With nearer set, the value comes from Nearer instead of Blend; only the release tests ask
    // for this.
    u.value = nearer ? CUnitValues::Nearer(*f.a, *f.b, f.w) : CUnitValues::Blend(*f.a, *f.b, f.w);
    u.first = CUnitValues::Of(*RegionFrame(unit, unit.epr.get(), 0, kNoteFrameMask));
    u.last = CUnitValues::Of(*RegionFrame(unit, unit.epr.get(), -2, kNoteFrameMask));
    return u;
}

class NoteExpressionTest : public cx::test::PlayerTest {
protected:
    // Gives the phoneme "a" by its index in the expression database's dictionary; every selection
    // in these tests uses it unless another phoneme is named.
    int A() { return Index(Expression(), "a"); }
};

TEST_F(NoteExpressionTest, SelectionStandsForKeysWithinTheTolerance)
{
    // Keys near 0 resolve such small steps in single precision.
    const struct {
        float delta;
        bool refetched;
    } cases[] = {{0.0f, false}, {5e-9f, false}, {-5e-9f, false}, {2e-8f, true}, {-2e-8f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        // A fresh player per case, so every case starts with nothing held.
        CNoteAttackPlayer attack(Loader());
        ASSERT_EQ(attack.SetUnit(0, 0, "normal", A(), 0.0f), 0);
        const cx::CDbEntryChunk* held = attack.unit1.entry;
        ASSERT_NE(held, nullptr);
        ASSERT_EQ(attack.SetUnit(0, 0, "normal", A(), 0.0f + c.delta), 0);
        // Each fetch hands out a fresh entry.
        EXPECT_EQ(attack.unit1.entry != held, c.refetched);
    }
    // Another style selects again.
    CNoteAttackPlayer attack(Loader());
    ASSERT_EQ(attack.SetUnit(0, 0, "normal", A(), 0.0f), 0);
    const cx::CDbEntryChunk* held = attack.unit1.entry;
    // Same key, new style: the style alone is enough to make SetUnit fetch again and record the
    // style.
    ASSERT_EQ(attack.SetUnit(0, 0, "accent", A(), 0.0f), 0);
    EXPECT_NE(attack.unit1.entry, held);
    EXPECT_EQ(attack.style, "accent");
}

TEST_F(NoteExpressionTest, AttackMovesFromTheUnitsStartToNothingAtItsEnd)
{
    CNoteAttackPlayer attack(Loader());
    ASSERT_EQ(attack.SetUnit(0, 0, "normal", A(), -500.0f), 0);  // a key of its own: weight 0
    ASSERT_EQ(attack.weight, 0.0f);
    const struct {
        double t;
    } cases[] = {{0.0}, {0.3}, {0.75}, {1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        CSmsFrame out;
        Composed(out);
        // Starting at 1 rather than 0 shows that Render adds the pitch offset to the accumulator:
        // it is expected to end at 1 + dPitch.
        float accumulator = 1.0f;
        attack.Render(-500.0f, kAll, c.t, out, &accumulator);
        const UnitAt u = ValuesAt(attack.unit1, c.t);
        // The attack is measured against the unit's last frame. At t = 1 the offset is therefore
        // close to zero and the frame keeps its composed values, while at t = 0 the whole start
        // deviation is applied.
        const double dPitch = u.value.pitch - u.last.pitch;
        EXPECT_NEAR(out.pitch, -500.0 + dPitch, 1e-3);
        EXPECT_NEAR(accumulator, 1.0 + dPitch, 1e-3);
        EXPECT_NEAR(out.resonanceSets[0].gain, -20.0 + (u.value.gain - u.last.gain), 1e-3);
        EXPECT_NEAR(out.resonanceSets[0].slopeDepth, 20.0 + (u.value.depth - u.last.depth), 1e-3);
        if (c.t == 0.0) {
            // The sung attack starts 100 cents low and 30 dB soft.
            EXPECT_NEAR(out.pitch, -600.0, 3.0);
            EXPECT_NEAR(out.resonanceSets[0].gain, -50.0, 0.5);
        }
        if (c.t == 1.0) {
            // (The region's last frame lies a little past its length.)
            EXPECT_NEAR(out.pitch, -500.0f, 0.5);
            EXPECT_NEAR(out.resonanceSets[0].gain, -20.0f, 0.1);
        }
    }
}

TEST_F(NoteExpressionTest, AttackBlendsTheTwoUnitsByTheWeight)
{
    CNoteAttackPlayer attack(Loader());
    ASSERT_EQ(attack.SetUnit(0, 0, "normal", A(), -850.0f), 0);  // halfway between -1200 and -500
    ASSERT_NE(attack.unit2.entry, nullptr);
    EXPECT_NEAR(attack.weight, 0.5f, 1e-6);
    const double t = 0.2;
    const UnitAt u1 = ValuesAt(attack.unit1, t), u2 = ValuesAt(attack.unit2, t);
    const double d1 = u1.value.pitch - u1.last.pitch, d2 = u2.value.pitch - u2.last.pitch;
    for (float w : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(w);
        attack.weight = w;
        CSmsFrame out;
        Composed(out);
        // The first argument, 0 here, is the base that the pitch offset is added to. The composed
        // -500 does not survive, which is why the expectation has no -500 in it.
        attack.Render(0.0f, kExprPitch, t, out, nullptr);
        // Linear in the weight: w = 0 gives unit1's offset d1, w = 1 gives d2, and w = 0.5 gives
        // their midpoint.
        EXPECT_NEAR(out.pitch, d1 + (d2 - d1) * w, 1e-3);
    }
}

TEST_F(NoteExpressionTest, NoteToNoteStartsAtNothingAndChoosesOneUnit)
{
    CNoteToNotePlayer ntn(Loader());
    ASSERT_EQ(ntn.SetUnit(0, 0, "normal", A(), -620.0f, -380.0f), 0);
    ASSERT_NE(ntn.unit1.entry, nullptr);
    ASSERT_NE(ntn.unit2.entry, nullptr);
    const struct {
        float weight;
        bool second;
    } cases[] = {{0.0f, false}, {0.49f, false}, {0.5f, true}, {0.9f, true}};
    for (const auto& c : cases) {
        ntn.weight = c.weight;
        EXPECT_EQ(&ntn.Chosen(), c.second ? &ntn.unit2 : &ntn.unit1) << c.weight;
    }
    ntn.weight = 0.0f;
    CSmsFrame start;
    Composed(start);
    // At t = 0 the chosen unit equals its own first frame, so gain and slope keep their composed
    // values exactly and the pitch is just the base, -620.
    ntn.Render(-620.0f, kAll, 0.0, start, nullptr);
    EXPECT_NEAR(start.pitch, -620.0f, 1e-3);
    EXPECT_NEAR(start.resonanceSets[0].gain, -20.0f, 1e-4);
    EXPECT_NEAR(start.resonanceSets[0].slope, -0.0002f, 1e-9);
    // At its end the transition has moved by the unit's own interval (200 cents up).
    CSmsFrame end;
    Composed(end);
    ntn.Render(-620.0f, kExprPitch, 1.0, end, nullptr);
    // Note-to-note is measured against the first frame, so at the end the offset is the unit's
    // whole interval.
    const UnitAt u = ValuesAt(ntn.unit1, 1.0);
    EXPECT_NEAR(end.pitch, -620.0 + (u.value.pitch - u.first.pitch), 1e-3);
    EXPECT_NEAR(end.pitch, -620.0 + 200.0, 25.0);
}

// Forward at t the gain moves by value(t) - line(t); played backwards it is the unit's value at
// 1 - t against the line from its last to its first frame.
TEST_F(NoteExpressionTest, ReleaseAgainstTheNotesDirectionPlaysBackwards)
{
    CNoteReleasePlayer release(Loader());
    // Equal start and end keys select the fall unit, which the following assertion checks really
    // does fall.
    ASSERT_EQ(release.SetUnit(0, 0, "fall", A(), -500.0f, -500.0f), 0);
    const CHeldUnit& unit = release.Chosen();
    ASSERT_NE(unit.entry, nullptr);
    const UnitAt whole = ValuesAt(unit, 0.0);
    ASSERT_LT(whole.last.pitch, whole.first.pitch);  // the fall falls
    constexpr float kNone = kAbsentValue;
    const struct {
        float start, end;
        bool marks, backwards;
    } cases[] = {
        {-500.0f, -300.0f, false, true},   // the notes rise
        {-500.0f, -700.0f, false, false},  // both fall
        {-500.0f, kNone, false, false},    // an absent pitch never rises
        {-500.0f, -500.0f, false, false},
        {-500.0f, -300.0f, true, false},  // pitch marks keep it forward
    };
    const double t = 0.25;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end << (c.marks ? " marks" : ""));
        // Marks at 10% and 90% of the length when wanted; -1 in both stands for no marks.
        // RestartPitchMarks is called after every change, before rendering.
        unit.epr->extendedDouble1 = c.marks ? 0.1 * unit.epr->Length() : -1.0;
        unit.epr->extendedDouble2 = c.marks ? 0.9 * unit.epr->Length() : -1.0;
        release.RestartPitchMarks();
        CSmsFrame out;
        Composed(out);
        release.Render(-500.0f, c.start, c.end, kAll, t, out);
        // Played backwards, the unit is read at 1 - t and first and last swap roles. For t = 0.25
        // that is the value at 0.75, set against the line from last to first.
        const UnitAt u = ValuesAt(unit, c.backwards ? 1.0 - t : t, true);
        const CUnitValues& F = c.backwards ? u.last : u.first;
        const CUnitValues& L = c.backwards ? u.first : u.last;
        EXPECT_NEAR(out.resonanceSets[0].gain, -20.0 + u.value.gain - (F.gain + (L.gain - F.gain) * t), 1e-3);
        EXPECT_TRUE(out.contentFlags & FRM_PITCH);
        // The pitch stays within 400 cents of -500 in every case, so kAbsentValue is never taken
        // as a pitch.
        EXPECT_LT(std::fabs(out.pitch + 500.0f), 400.0f);  // an absent pitch is no pitch
    }
}

TEST_F(NoteExpressionTest, ReleaseBendsOntoTheNotesInterval)
{
    CNoteReleasePlayer release(Loader());
    ASSERT_EQ(release.SetUnit(0, 0, "fall", A(), -500.0f, -500.0f), 0);
    const CHeldUnit& unit = release.Chosen();
    const double t = 0.5;
    const UnitAt u = ValuesAt(unit, t, true);
    // The straight line from the first to the last pitch at t; the release bends only the
    // deviation from this line.
    const double line = u.first.pitch + (u.last.pitch - u.first.pitch) * t;
    const struct {
        float start, end;
        double scale;
    } cases[] = {
        {-500.0f, -800.0f, -300.0 / (u.last.pitch - u.first.pitch)},
        {-500.0f, kAbsentValue, 1.0},
        {kUnvoicedPitch, -800.0f, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        CSmsFrame out;
        Composed(out);
        release.Render(-500.0f, c.start, c.end, kExprPitch, t, out);
        EXPECT_NEAR(out.pitch, -500.0 + (u.value.pitch - line) * c.scale, 1e-2);
    }
}

TEST_F(NoteExpressionTest, ReleaseWithPitchMarksMeetsBothNotes)
{
    CNoteReleasePlayer release(Loader());
    ASSERT_EQ(release.SetUnit(0, 0, "normal", A(), -500.0f, -500.0f), 0);
    const CHeldUnit& unit = release.Chosen();
    const double d = unit.epr->Length();
    // Marks at 20% and 80% of the length split the unit into a part before them, a part between
    // them and a part after them.
    unit.epr->extendedDouble1 = 0.2 * d;
    unit.epr->extendedDouble2 = 0.8 * d;
    release.RestartPitchMarks();
    const UnitAt u0 = ValuesAt(unit, 0.1, true), u9 = ValuesAt(unit, 0.9, true);
    CSmsFrame before, after, between;
    Composed(before);
    Composed(after);
    Composed(between);
    release.Render(0.0f, -500.0f, -300.0f, kExprPitch, 0.1, before);
    // Before the first mark, the unit is measured against its first frame and rests on the start
    // note, -500.
    EXPECT_NEAR(before.pitch, u0.value.pitch - u0.first.pitch - 500.0, 1e-3);
    release.Render(0.0f, -500.0f, -300.0f, kExprPitch, 0.5, between);
    EXPECT_EQ(release.rereadMarks, 0);
    // Between the marks, the pitch moves from note to note and stays within 60 cents of the span
    // from -500 to -300.
    EXPECT_GT(between.pitch, -500.0f - 60.0f);
    EXPECT_LT(between.pitch, -300.0f + 60.0f);
    release.Render(0.0f, -500.0f, -300.0f, kExprPitch, 0.9, after);
    // After the second mark, the unit is measured against its last frame and rests on the end
    // note, -300.
    EXPECT_NEAR(after.pitch, u9.value.pitch - u9.last.pitch - 300.0, 1e-3);
}

TEST_F(NoteExpressionTest, MissingUnitsWriteNothing)
{
    CNoteAttackPlayer attack(Loader());
    CNoteToNotePlayer ntn(Loader());
    CNoteReleasePlayer release(Loader());
    // Three ways to have no unit: a style that does not exist, the phoneme "k" for note-to-note,
    // and bank 5, which has no database. SetUnit still reports 0 for each of them.
    ASSERT_EQ(attack.SetUnit(0, 0, "nosuchstyle", A(), -500.0f), 0);
    ASSERT_EQ(ntn.SetUnit(0, 0, "normal", Index(Expression(), "k"), -500.0f, -300.0f), 0);
    ASSERT_EQ(release.SetUnit(5, 5, "normal", A(), -500.0f, -500.0f), 0);  // no database there
    CSmsFrame out;
    Composed(out);
    EXPECT_EQ(attack.Render(0.0f, kAll, 0.5, out, nullptr), 0);
    EXPECT_EQ(ntn.Render(0.0f, kAll, 0.5, out, nullptr), 0);
    EXPECT_EQ(release.Render(0.0f, -500.0f, -300.0f, kAll, 0.5, out), 0);
    // Exact equality: with no unit, not even a zero offset is added to the frame.
    EXPECT_EQ(out.pitch, -500.0f);
    EXPECT_EQ(out.resonanceSets[0].gain, -20.0f);
    EXPECT_EQ(out.resonanceSets[0].slope, -0.0002f);
}

}  // namespace
