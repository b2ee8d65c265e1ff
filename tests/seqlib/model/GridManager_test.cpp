// Screen, grid, unit and song-position conversions of the grid manager.
#include <gtest/gtest.h>

#include "seqlib/model/GridManager.h"

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(master.Create(), 1);
        grid.Create();
    }
    // 3/4 from the start, 4/4 from clock 2880 (measure 2).
    void ThreeFourThenFourFour()
    {
        master.SetInitialTimeSig({3, 2});
        tagMasterEventEntry e{2880, kMasterTimeSignature, 0, 4 | 2 << 8, 0};
        master.AddEvent(&e);
        grid.Update(&master);
    }
    CMasterTrack master;
    CGridManager grid;
};

TEST_F(GridTest, ScreenAndClock)
{
    struct Case {
        int32_t x, clock, remainder;
    };
    const Case cases[] = {
        {100, 500, 0},  // 96 units = 480 ticks, 4 units = 20 ticks
        {96, 480, 0},
        {0, 0, 0},
        {-100, -500, 0},  // truncation toward zero on signed values
        {1, 5, 0},
    };
    for (const Case& c : cases) {
        int32_t rem = -1;
        EXPECT_EQ(grid.ScreenToClock(c.x, &rem), c.clock) << c.x;
        EXPECT_EQ(rem, c.remainder) << c.x;
        EXPECT_EQ(grid.ClockToScreen(c.clock), c.x) << c.clock;
    }
    // With 7 units per quarter a unit is 68.57 ticks: the remainder keeps what whole ticks lose.
    tagGridResolution r{7, 60};
    grid.SetGridResolution(&r);
    int32_t rem = 0;
    EXPECT_EQ(grid.ScreenToClock(3, &rem), 205);
    EXPECT_EQ(rem, 1);
    EXPECT_EQ(grid.ClockToScreen(205), 2);
}

TEST_F(GridTest, GridAndUnits)
{
    int32_t rem = 0;
    EXPECT_EQ(grid.ClockToGrid(130, &rem), 2);
    EXPECT_EQ(rem, 10);
    EXPECT_EQ(grid.GridToClock(3), 180);
    EXPECT_EQ(grid.GridToScreen(8), 96);  // 8 steps of 60 ticks: one quarter
    uint32_t urem = 0;
    EXPECT_EQ(grid.ClocksToUnits(125, &urem), 2u);
    EXPECT_EQ(urem, 5u);
    EXPECT_EQ(grid.ScreenToGrid(100, &rem), 8);  // 500 ticks: 8 steps and 20 ticks (4 units)
    EXPECT_EQ(rem, 4);
    // A resolution of 0 counts as 1 instead of dividing by zero.
    tagGridResolution zero{0, 0};
    grid.SetGridResolution(&zero);
    grid.SetQuantizeResolution(0);
    EXPECT_EQ(grid.ClockToGrid(130, &rem), 130);
    EXPECT_EQ(grid.ScreenToClock(2), 960);
    EXPECT_EQ(grid.ClocksToUnits(7), 7u);
}

TEST_F(GridTest, SongPositionsAcrossASignatureChange)
{
    ThreeFourThenFourFour();
    ASSERT_EQ(grid.GetTimeSignatureMap().size(), 2u);
    struct Case {
        uint32_t clock;
        tagSongPosition pos;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},      {479, {0, 0, 479}}, {1440, {1, 0, 0}}, {2879, {1, 2, 479}},
        {2880, {2, 0, 0}},   {3000, {2, 0, 120}}, {3360, {2, 1, 0}}, {4800, {3, 0, 0}},
    };
    for (const Case& c : cases) {
        tagSongPosition p{-1, -1, -1};
        grid.ClockToSongPosition(c.clock, p);
        EXPECT_EQ(CGridManager::CompareSongPosition(p, c.pos), 0)
            << c.clock << ": " << p.measure << "." << p.beat << "." << p.tick;
        EXPECT_EQ(grid.SongPositionToClock(c.pos), c.clock) << c.clock;
    }
    // Beats and ticks past the measure simply run on.
    EXPECT_EQ(grid.SongPositionToClock(0, 5, 0), 2400u);
    EXPECT_EQ(grid.SongPositionToClock(2, 1, 0), 3360u);
    EXPECT_EQ(grid.GetTimeSignature(1).numerator, 3);
    EXPECT_EQ(grid.GetTimeSignature(5).numerator, 4);
    // A song position far past the last clock saturates.
    EXPECT_EQ(grid.SongPositionToClock(0x7FFFFFFF, 0, 0), 0x7FFFFFFFu);
}

TEST_F(GridTest, ScreenSongPositionsAndMeasures)
{
    ThreeFourThenFourFour();
    tagSongPosition p{};
    grid.ScreenToSongPosition(-50, p);  // left of the start counts as the start
    EXPECT_EQ(CGridManager::CompareSongPosition(p, {0, 0, 0}), 0);
    EXPECT_EQ(grid.SongPositionToScreen(2, 0, 0), 576);  // 2880 ticks at 96 per quarter
    int32_t offset = 0;
    EXPECT_EQ(grid.PointInMeasure(600, &offset), 2);
    EXPECT_EQ(offset, 24);
}

TEST(SongPosition, Compare)
{
    const struct {
        tagSongPosition a, b;
        int result;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 4}, -1},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{2, 0, 0}, {1, 9, 9}, 1},
        {{1, 3, 0}, {1, 2, 479}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGridManager::CompareSongPosition(c.a, c.b), c.result);
    }
}

TEST(SongPosition, EmptyMapCountsAsFourFour)
{
    std::vector<tagTimeSignatureMap> empty;
    EXPECT_EQ(CGridManager::SongPositionToClock(empty, 1, 1, 1), 1920u + 480 + 1);
    CGridManager g;
    EXPECT_EQ(g.GetTimeSignature(0).numerator, 4);
}

}  // namespace
