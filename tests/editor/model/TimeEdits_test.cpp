// Time inserted and removed over events and break points, the break-point list edits, the
// move of marked items together with selected points, and the dynamics curve from icons.
#include <gtest/gtest.h>

#include "TrackFixture.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/midi/KXOutBreakPoint.h"

namespace {

std::vector<uint32_t> ItemClocks(CEditTrack& track)
{
    std::vector<uint32_t> clocks;
    for (POSITION pos = track.GetFirstItemPosition(kItemAll); pos;) {
        // GetNextItem returns the item at pos and advances pos, so the loop ends once pos becomes
        // null.
        clocks.push_back(track.GetNextItem(pos, kItemAll)->GetClock());
    }
    return clocks;
}

std::vector<uint32_t> PointClocks(const CBreakPointList& list)
{
    std::vector<uint32_t> clocks;
    for (const tagBreakPoint& p : list) {
        clocks.push_back(p.clock);
    }
    return clocks;
}

// A track with notes, icons and singers and a point at 600, 960 and 1200 in every list.
std::unique_ptr<CSequenceObject> TimedSong()
{
    TrackBuilder b;
    // The items lie at 0 (singer, note), 480, 600, 960 (singer, note) and 1200, seven in all; the
    // MIDI event at 1000 has no item.
    b.Singer(0, 0).Note({0, 480, 60}).Note({480, 240, 62}).Dynamics(600, 1, 0).Singer(960, 1).Note({960, 480, 64})
        .Midi(1000).Dynamics(1200, 2, 480);
    // Every list from 1 to kLists gets the same three points, so each case can check all lists
    // against one expectation.
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        b.Points(id, {{600, 1, 0}, {960, 2, 0}, {1200, 3, 0}});
    }
    return b.Build();
}

TEST(TimeEdits, InsertAndRemoveKeepItemsListsAndStreamInStep)
{
    struct Case {
        bool insert;
        uint32_t clock, ticks;
        std::vector<uint32_t> items;
        std::vector<uint32_t> points;
    };
    // Inserting 240 at 480 moves everything at or after 480, the note at 480 included: 480 to 720,
    // 600 to 840, 960 to 1200, 1200 to 1440. Removing 200 at 500 gathers 600 at 500, and later
    // clocks drop by 200: 960 to 760 and 1200 to 1000. Removing 5000 from 0 gathers everything at
    // 0.
    const Case cases[] = {
        {true, 480, 240, {0, 0, 720, 840, 1200, 1200, 1440}, {840, 1200, 1440}},
        {true, 0, 480, {480, 480, 960, 1080, 1440, 1440, 1680}, {1080, 1440, 1680}},
        {true, 1200, 100, {0, 0, 480, 600, 960, 960, 1300}, {600, 960, 1300}},
        // Removed spans gather their events and points at the clock.
        {false, 480, 480, {0, 0, 480, 480, 480, 480, 720}, {480, 480, 720}},
        {false, 500, 200, {0, 0, 480, 500, 760, 760, 1000}, {500, 760, 1000}},
        {false, 0, 5000, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TrackUnderTest t(TimedSong());
        // Both edits report 1 on success, and the stream, the items and every list must shift
        // alike.
        const int result = c.insert ? t.track.InsertTime(c.clock, c.ticks) : t.track.RemoveTime(c.clock, c.ticks);
        ASSERT_EQ(result, 1) << c.insert << ' ' << c.clock << ' ' << c.ticks;
        EXPECT_EQ(ItemClocks(t.track), c.items) << c.insert << ' ' << c.clock << ' ' << c.ticks;
        EXPECT_EQ(CheckItemsMatchStream(t.track), "");
        for (int id = 1; id <= CEditTrack::kLists; ++id) {
            EXPECT_EQ(PointClocks(*t.track.GetBreakPointList(id, 0)), c.points) << "list " << id;
        }
        // The length must reach at least the last shifted point.
        EXPECT_GE(t.track.GetLength(), c.points.back());
    }
}

TEST(TimeEdits, RemovingTimeBeyondTheEventsIsRefused)
{
    TrackUnderTest t(TimedSong());
    const std::string before = DumpTrack(t.track);
    // 5000 lies beyond the last event at 1200, so both edits report 0 and, as the dump shows,
    // leave the track as it was.
    EXPECT_EQ(t.track.RemoveTime(5000, 480), 0);
    EXPECT_EQ(t.track.InsertTime(5000, 480), 0);
    EXPECT_EQ(DumpTrack(t.track), before);
    // Time that would carry the stream past its last clock is dropped, items alike.
    ASSERT_EQ(t.track.InsertTime(480, 0xFFFFFFFFu), 1);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    // The last item still ends above 0x7FFF0000, so the huge insertion is cut short rather than
    // refused.
    EXPECT_GT(ItemClocks(t.track).back(), 0x7FFF0000u);
}

TEST(TimeEdits, BreakPointListEdits)
{
    TrackBuilder b;
    b.Points(21, {{480, 1, 0}, {600, 2, 0}, {960, 3, 0}, {1440, 4, 0}}).Points(3, {{240, 5, 0}});
    TrackUnderTest t(b.Build());
    // The first point over all lists is the one of list 3 at 240, ahead of list 21's 480.
    EXPECT_EQ(t.track.GetFirstBreakPointClock(), 240u);

    // Only 600 lies strictly between 480 and 960, so it alone goes and both bounds stay.
    ASSERT_EQ(t.track.RemoveBreakPoints(480, 960), 1);
    EXPECT_EQ(PointClocks(*t.track.GetBreakPointList(21, 0)), (std::vector<uint32_t>{480, 960, 1440}));
    // An end of 0 removes every point after 480 to the end of the list, while list 3's 240, before
    // the start, stays.
    ASSERT_EQ(t.track.RemoveBreakPoints(480, 0), 1);
    EXPECT_EQ(PointClocks(*t.track.GetBreakPointList(21, 0)), (std::vector<uint32_t>{480}));
    EXPECT_EQ(PointClocks(*t.track.GetBreakPointList(3, 0)), (std::vector<uint32_t>{240}));

    // Shifting by -240 takes 480 to 240 and list 3's 240 to 0.
    ASSERT_EQ(t.track.ShiftBreakPoints(-240), 1);
    EXPECT_EQ(PointClocks(*t.track.GetBreakPointList(21, 0)), (std::vector<uint32_t>{240}));
    EXPECT_EQ(t.track.GetFirstBreakPointClock(), 0u);
    ASSERT_EQ(t.track.ShiftBreakPoints(960), 1);
    EXPECT_EQ(t.track.GetFirstBreakPointClock(), 960u);
    // After shifting by 960 the points are at 960 (list 3) and 1200 (list 21), and the length
    // follows the later one.
    EXPECT_EQ(t.track.GetLength(), 1200u);

    TrackUnderTest empty(TrackBuilder().Build());
    // On a track with no points the first point clock is 0.
    EXPECT_EQ(empty.track.GetFirstBreakPointClock(), 0u);
}

TEST(TimeEdits, MovedPointsMergeOntoPointsOfTheirClock)
{
    TrackBuilder b;
    // The two points with kFlagSelected move with the note; the point at 960 with flags 0x0100
    // does not.
    b.Singer(0, 0).Note({480, 240, 60}).Points(7, {{480, 10, kFlagSelected}, {960, 20, kFlagSelected}, {960, 5, 0x0100}});
    TrackUnderTest t(b.Build());
    CBreakPointList* list = t.track.GetBreakPointList(7, 0);
    t.track.GetFirstNotePosition()->ModifyFlags(kFlagMove, 0);
    auto action = t.track.CreateUndoAction(4);
    // The events are saved before the move, so Undo can bring the note back to 480.
    t.track.SaveEventsToUndoAction(action.get());
    ASSERT_EQ(t.track.MoveMarkedItemsWithBreakPoints(480, 0, action), 1);
    ASSERT_TRUE(action);
    std::vector<std::tuple<uint32_t, int, int>> points;
    for (const tagBreakPoint& p : *list) {
        points.emplace_back(p.clock, p.value, p.flags);
    }
    // The point moved from 480 lands on the unselected point at 960 and merges into one point with
    // the moved value 10 and the resident flags 0x0100; the point from 960 keeps its selection at
    // 1440.
    EXPECT_EQ(points, (std::vector<std::tuple<uint32_t, int, int>>{{960, 10, 0x0100}, {1440, 20, kFlagSelected}}));
    EXPECT_EQ(t.track.GetFirstNotePosition()->GetClock(), 960u);
    ASSERT_EQ(t.track.CommitEdit(std::move(action)), 1);
    ASSERT_EQ(t.track.Undo(), 1);
    // Undo restores all three original points, the duplicate clock at 960 included.
    EXPECT_EQ(PointClocks(*list), (std::vector<uint32_t>{480, 960, 960}));
    EXPECT_EQ(t.track.GetFirstNotePosition()->GetClock(), 480u);
}

// A range move that starts at clock 0 leaves the track's first singer there.
TEST(TimeEdits, RangeMoveFromClockZeroKeepsTheFirstSinger)
{
    TrackBuilder b;
    // The first singer has program 1 at 0, and the second singer, program 2, stands at 480.
    b.Singer(0, 0, 1).Note({0, 480, 60}).Singer(480, 1, 2).Note({480, 480, 62}).Points(19, {{0, 64, 0}});
    TrackUnderTest t(b.Build());
    // The range from 0 over 960 ticks marks both singers and both notes for the move.
    t.track.ModifyFlagsInRange(0, 960, kFlagMove, kFlagMove, 0);
    auto action = t.track.CreateUndoAction(4);
    t.track.SaveEventsToUndoAction(action.get());
    ASSERT_EQ(t.track.MoveMarkedItemsWithBreakPoints(960, 0, action), 1);
    ASSERT_EQ(t.track.CommitEdit(std::move(action)), 1);
    // The singer at 0 stays while the note at 0 goes to 960 and the singer and note at 480 go to
    // 1440.
    EXPECT_EQ(ItemClocks(t.track), (std::vector<uint32_t>{0, 960, 1440, 1440}));
    EXPECT_EQ(t.track.GetFirstItemPosition(kItemAll)->GetType(), kItemSinger);
    EXPECT_EQ(t.track.GetLanguageAt(0), 0) << "the first singer is still the first";
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    // Moving a range back so that the other singer would stand on clock 0 is refused.
    t.track.ModifyItemFlags(0, 0, kFlagMove, kItemAll);
    // The range from 1440 over 480 ticks holds the second singer and the second note, which a move
    // by -1440 would put on clock 0.
    t.track.ModifyFlagsInRange(1440, 480, kFlagMove, kFlagMove, 0);
    const std::string before = DumpTrack(t.track);
    auto back = t.track.CreateUndoAction(4);
    EXPECT_EQ(t.track.MoveMarkedItemsWithBreakPoints(-1440, 0, back), 0);
    EXPECT_FALSE(back) << "the action is deleted";
    // The refused move leaves the dump unchanged.
    EXPECT_EQ(DumpTrack(t.track), before);
}

TEST(TimeEdits, UndoingTheFirstPointsOfAnEmptyLaneEmptiesIt)
{
    TrackUnderTest t(TrackBuilder().Singer(0, 0).Build());
    // The second argument 1 creates list 9, where 0 would give nullptr for an absent list.
    CBreakPointList* list = t.track.GetBreakPointList(9, 1);
    auto action = t.track.CreateUndoAction(7);
    // The empty state of the list is saved before its first points are added.
    ASSERT_EQ(t.track.SaveBreakPointsToUndoAction(action.get(), list, 9), 1);
    list->push_back({480, 30, 0});
    list->push_back({960, 40, 0});
    ASSERT_EQ(t.track.CommitEdit(std::move(action)), 1);
    ASSERT_EQ(t.track.Undo(), 1);
    // Undo takes the list back to empty rather than to an absent list, and Redo restores both
    // points.
    EXPECT_TRUE(t.track.GetBreakPointList(9, 0)->empty());
    ASSERT_EQ(t.track.Redo(), 1);
    EXPECT_EQ(PointClocks(*t.track.GetBreakPointList(9, 0)), (std::vector<uint32_t>{480, 960}));
}

TEST(TimeEdits, DynamicsCurveFromIcons)
{
    TrackBuilder b;
    b.Singer(0, 0).Dynamics(0, 2, 480).Dynamics(960, 1, 0).Dynamics(1440, 3, 480);
    TrackUnderTest t(b.Build());
    // The list starts with a stray point; the size check below shows that it is replaced, not
    // kept.
    CBreakPointList list{{5, 5, 5}};
    ASSERT_EQ(t.track.BuildDynamicsFromIcons(&list), 1);

    // The same icons through their own curves: the crescendo starts from 72, the decrescendo
    // from the mark before it.
    std::vector<tagBreakPoint> expected;
    POSITION pos = t.track.GetFirstIconPosition();
    auto* crescendo = static_cast<CIconDynamics*>(t.track.GetNextIcon(pos)->GetIconObject());
    auto* mark = static_cast<CIconDynamics*>(t.track.GetNextIcon(pos)->GetIconObject());
    auto* decrescendo = static_cast<CIconDynamics*>(t.track.GetNextIcon(pos)->GetIconObject());
    crescendo->NormalizeBreakPointArray(0, expected, 72);
    // The mark adds a single point at its clock with its start dynamics, 31 for articulation 1.
    expected.push_back({960, static_cast<int16_t>(mark->GetStartDynamics()), 0});
    decrescendo->NormalizeBreakPointArray(1440, expected, mark->GetStartDynamics());
    ASSERT_EQ(list.size(), expected.size());
    size_t i = 0;
    for (const tagBreakPoint& p : list) {
        EXPECT_EQ(p.clock, expected[i].clock) << i;
        EXPECT_EQ(p.value, expected[i].value) << i;
        EXPECT_EQ(p.flags, 0) << i;
        ++i;
    }
    EXPECT_EQ(list.front().clock, 0u);
    // The curve spans from the crescendo at 0 to the end of the decrescendo, 1440 plus 480.
    EXPECT_EQ(list.back().clock, 1920u);
}

TEST(TimeEdits, DynamicsCurveSampledAsTheEngineStreamSamplesIt)
{
    TrackBuilder b;
    b.Singer(0, 0).Dynamics(0, 2, 480).Dynamics(960, 1, 0).Dynamics(1440, 3, 480);
    TrackUnderTest t(b.Build());
    POSITION pos = t.track.GetFirstIconPosition();
    auto* crescendo = static_cast<CIconDynamics*>(t.track.GetNextIcon(pos)->GetIconObject());
    auto* mark = static_cast<CIconDynamics*>(t.track.GetNextIcon(pos)->GetIconObject());
    auto* decrescendo = static_cast<CIconDynamics*>(t.track.GetNextIcon(pos)->GetIconObject());
    for (int resolution : {30, 60, 120}) {
        // What the stream's dynamics output samples from each ramp, from the dynamics before it.
        auto sampled = [&](const CIconDynamics* icon, uint32_t clock, int previous) {
            CxKXOutDynamics out;
            out.AttachObject(icon, clock, previous);
            CBreakPointList points;
            out.OutputParamLinear(&points, resolution);
            return points;
        };
        CBreakPointList expected = sampled(crescendo, 0, 72);
        expected.push_back({960, static_cast<int16_t>(mark->GetStartDynamics()), 0});
        // The decrescendo's samples follow the mark's single point at 960, as
        // BuildDynamicsFromIcons must produce them.
        expected.splice(expected.end(), sampled(decrescendo, 1440, mark->GetStartDynamics()));

        // The stray starting point must again be replaced by the built curve.
        CBreakPointList list{{5, 5, 5}};
        ASSERT_EQ(t.track.BuildDynamicsFromIcons(&list, resolution), 1);
        std::vector<std::tuple<uint32_t, int, int>> got, want;
        for (const tagBreakPoint& p : list) {
            got.emplace_back(p.clock, p.value, p.flags);
        }
        for (const tagBreakPoint& p : expected) {
            want.emplace_back(p.clock, p.value, p.flags);
        }
        EXPECT_EQ(got, want) << "resolution " << resolution;
        EXPECT_GT(list.size(), 4u) << "sampled, not just the icons' points";
        for (const tagBreakPoint& p : list) {
            // Every clock must be the mark's 960, a multiple of the resolution or a ramp's end.
            EXPECT_TRUE(p.clock == 960 || p.clock % resolution == 0 || p.clock == 480 || p.clock == 1920) << p.clock;
        }
    }
    // Resolution -1 is the icons' own points.
    CBreakPointList own, minusOne;
    t.track.BuildDynamicsFromIcons(&own);
    t.track.BuildDynamicsFromIcons(&minusOne, -1);
    // Leaving out the resolution gives the same points as -1.
    EXPECT_EQ(own.size(), minusOne.size());
    EXPECT_TRUE(std::equal(own.begin(), own.end(), minusOne.begin(), [](const tagBreakPoint& a, const tagBreakPoint& b) {
        return a.clock == b.clock && a.value == b.value && a.flags == b.flags;
    }));
}

}  // namespace
