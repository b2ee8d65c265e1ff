// Breakpoint curves: insertion order, replacement, reading in hold and linear mode, the search
// cursor's walks, removal and copies.
#include "engine/plan/BreakpointCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace cx {
namespace {

// Walks forward from First through Next until nullptr, so the vector shows the order the links
// hold, not the order of insertion.
std::vector<double> Times(const CBreakpointCurve& curve)
{
    std::vector<double> times;
    for (const CCurvePoint* p = curve.First(); p != nullptr; p = p->Next())
        times.push_back(p->time);
    return times;
}

// Inserts the pairs in the order given, so unsorted lists test Insert's own sorting.
void Fill(CBreakpointCurve& curve, std::initializer_list<std::pair<double, float>> points)
{
    for (const auto& [t, v] : points)
        curve.Insert(t, v);
}

TEST(BreakpointCurve, InsertKeepsTimeOrderAndReplacesAnExactTime)
{
    CBreakpointCurve curve;
    // A new curve has no mode. The first Insert sets both the mode and the second mode to kLinear,
    // as the next lines check.
    EXPECT_EQ(curve.Mode(), CBreakpointCurve::kUnset);
    curve.Insert(1.0, 1.0f);
    EXPECT_EQ(curve.Mode(), CBreakpointCurve::kLinear);
    EXPECT_EQ(curve.SecondMode(), CBreakpointCurve::kLinear);
    Fill(curve, {{3.0, 3.0f}, {2.0, 2.0f}, {0.5, 0.5f}, {2.5, 2.5f}});
    EXPECT_EQ(Times(curve), (std::vector<double>{0.5, 1.0, 2.0, 2.5, 3.0}));
    EXPECT_EQ(curve.First()->time, 0.5);  // inserted before the first point
    EXPECT_EQ(curve.Last()->time, 3.0);

    // An exact time match replaces the stored value in place, so the count stays at 5 and the
    // point at 2.0 now reads 20.
    curve.Insert(2.0, 20.0f);
    EXPECT_EQ(curve.Count(), 5);
    EXPECT_EQ(curve.FindAtOrBefore(2.0)->value, 20.0f);
    // No tolerance: a time a nanosecond away is a new point.
    curve.Insert(2.0 + 1e-9, 21.0f);
    EXPECT_EQ(curve.Count(), 6);

    // Backwards links agree with the forward ones.
    std::vector<double> reversed;
    // Walking Previous from Last and prepending each time gives back the forward order only if
    // every back link mirrors its forward link.
    for (const CCurvePoint* p = curve.Last(); p != nullptr; p = p->Previous())
        reversed.insert(reversed.begin(), p->time);
    EXPECT_EQ(reversed, Times(curve));
}

TEST(BreakpointCurve, ValueAtInBothModes)
{
    // Worked values for the three points: linear at 0.5 lies halfway from 0 to 10, giving 5, and
    // linear at 1.5 lies halfway from 10 to 4, giving 7. Hold returns the value of the last point
    // at or before the time. Near 1.0, a point 5e-9 ahead is already taken but one 2e-8 ahead is
    // not.
    struct Case {
        int32_t mode;
        double time;
        double value;
    };
    // Points (0 s, 0), (1 s, 10), (2 s, 4).
    const Case cases[] = {
        {CBreakpointCurve::kLinear, 0.5, 5.0},
        {CBreakpointCurve::kHold, 0.5, 0.0},
        {CBreakpointCurve::kLinear, -1.0, 0.0},  // before the first point: its value
        {CBreakpointCurve::kHold, -1.0, 0.0},
        {CBreakpointCurve::kLinear, 1.5, 7.0},
        {CBreakpointCurve::kHold, 1.5, 10.0},
        {CBreakpointCurve::kLinear, 2.0, 4.0},  // at and after the last point: its value
        {CBreakpointCurve::kHold, 9.0, 4.0},
        {CBreakpointCurve::kHold, 1.0 - 5e-9, 10.0},  // a point 5 ns ahead counts as reached
        {CBreakpointCurve::kHold, 1.0 - 2e-8, 0.0},
        {7, 0.5, 0.0},  // an unknown mode reads 0
    };
    for (const Case& c : cases) {
        // Each case builds its own curve, so no mode or search position carries over from the case
        // before.
        CBreakpointCurve curve;
        Fill(curve, {{0.0, 0.0f}, {1.0, 10.0f}, {2.0, 4.0f}});
        curve.SetMode(c.mode);
        EXPECT_NEAR(curve.ValueAt(c.time), c.value, 1e-9) << "mode " << c.mode << " at " << c.time;
    }
    CBreakpointCurve empty;
    EXPECT_EQ(empty.ValueAt(1.0), 0.0);
}

TEST(BreakpointCurve, FindAtOrBeforeWalksBothWaysFromItsCursor)
{
    CBreakpointCurve curve;
    // 100 points spaced 0.01 apart, from 0.0 to 0.99.
    for (int i = 0; i < 100; ++i)
        curve.Insert(i * 0.01, float(i));
    // Rising reads, then falling ones, then rising again: each finds the right point.
    const double reads[] = {0.0, 0.005, 0.5, 0.505, 0.99, 5.0, 0.3, 0.0, -0.1, 0.42, 0.42};
    // The reads climb, jump past the end (5.0 yields the last point), fall back, go before the
    // first point and then repeat 0.42. The cursor must move forward, move backward and stay put,
    // and still land on the right point each time.
    for (double t : reads) {
        const CCurvePoint* p = curve.FindAtOrBefore(t);
        if (t < 0.0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr) << t;
        EXPECT_LE(p->time, t);
        // The found point must be the latest one at or before t, so its successor, if any, lies
        // strictly after t.
        if (p->Next() != nullptr) {
            EXPECT_GT(p->Next()->time, t);
        }
    }
}

TEST(BreakpointCurve, CountInRange)
{
    CBreakpointCurve curve;
    Fill(curve, {{0.0, 0.0f}, {1.0, 1.0f}, {2.0, 2.0f}});
    // Both range ends are inclusive: (1.0, 1.0) counts the point at 1.0, (0.5, 2.5) counts 1.0 and
    // 2.0, and a reversed range counts nothing.
    EXPECT_EQ(curve.CountInRange(1.0, 1.0), 1);
    EXPECT_EQ(curve.CountInRange(1.5, 1.5), 0);
    EXPECT_EQ(curve.CountInRange(0.0, 2.0), 3);
    EXPECT_EQ(curve.CountInRange(0.5, 2.5), 2);
    EXPECT_EQ(curve.CountInRange(2.0, 1.0), 0);
}

TEST(BreakpointCurve, RemoveAfterAndBeforeKeepTheFoundPoint)
{
    struct Case {
        bool after;
        double time;
        std::vector<double> left;
    };
    // RemoveAfter drops every point later than the one found at or before the time, and
    // RemoveBefore drops every point earlier than it. For example, after 1.5 finds 1.0 and drops
    // 2.0 and 3.0, while before 9.0 finds 3.0 and keeps only it.
    const Case cases[] = {
        {true, 1.5, {0.0, 1.0}},
        {true, 1.0, {0.0, 1.0}},
        {true, -1.0, {0.0, 1.0, 2.0, 3.0}},  // no point at or before: nothing goes
        {false, 1.5, {1.0, 2.0, 3.0}},
        {false, 3.0, {3.0}},
        {false, 9.0, {3.0}},
    };
    for (const Case& c : cases) {
        CBreakpointCurve curve;
        Fill(curve, {{0.0, 0.0f}, {1.0, 1.0f}, {2.0, 2.0f}, {3.0, 3.0f}});
        EXPECT_EQ(c.after ? curve.RemoveAfter(c.time) : curve.RemoveBefore(c.time), 0);
        EXPECT_EQ(Times(curve), c.left) << (c.after ? "after " : "before ") << c.time;
        EXPECT_EQ(curve.Count(), int32_t(c.left.size()));
        // The search cursor never points at a removed point.
        EXPECT_EQ(curve.FindAtOrBefore(10.0), curve.Last());
    }
    // With one point at 1.0, no point lies at or before 0.0, so RemoveAfter leaves the curve as it
    // is.
    CBreakpointCurve single;
    single.Insert(1.0, 1.0f);
    EXPECT_EQ(single.RemoveAfter(0.0), 0);
    EXPECT_EQ(single.Count(), 1);
}

TEST(BreakpointCurve, ClearCopyAndIteration)
{
    CBreakpointCurve curve;
    curve.SetMode(CBreakpointCurve::kHold);
    curve.SetSecondMode(CBreakpointCurve::kLinear);
    Fill(curve, {{0.0, 1.0f}, {1.0, 2.0f}});
    // Append takes ownership of the point and adds it at the tail. Here its time already follows
    // the other points.
    curve.Append(std::make_unique<CCurvePoint>(2.0, 3.0f));
    // SeekLast and SeekFirst move the iteration position and return the point there, which
    // GetCurrent then reports.
    EXPECT_EQ(curve.SeekLast()->time, 2.0);
    EXPECT_EQ(curve.SeekFirst()->time, 0.0);
    EXPECT_EQ(curve.GetCurrent()->time, 0.0);

    CBreakpointCurve copy;
    // The copy gets the points and the hold mode, so reading it at 1.5 returns the 2.0 stored at
    // 1.0.
    curve.CopyTo(copy);
    EXPECT_EQ(Times(copy), Times(curve));
    EXPECT_EQ(copy.Mode(), CBreakpointCurve::kHold);
    EXPECT_EQ(copy.ValueAt(1.5), 2.0);

    curve.Remove(curve.First()->Next());
    EXPECT_EQ(Times(curve), (std::vector<double>{0.0, 2.0}));
    // Clear drops all points and returns both modes to kUnset. The copy still holds its three
    // points afterwards.
    curve.Clear();
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_EQ(curve.First(), nullptr);
    EXPECT_EQ(curve.Mode(), CBreakpointCurve::kUnset);
    EXPECT_EQ(curve.SecondMode(), CBreakpointCurve::kUnset);
    EXPECT_EQ(copy.Count(), 3);
}

}  // namespace
}  // namespace cx
