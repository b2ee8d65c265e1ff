// The time ruler's conversions, snapping, range tests, geometry, markers, hit test and cursor.
#include <gtest/gtest.h>

#include "RulerTest.h"
#include "platform/MessageBox.h"

namespace cxtest {
namespace {

// 4/4 from measure 0, 3/4 from measure 6, 7/8 from measure 9 (absolute measures).
std::unique_ptr<CMasterTrack> ThreeSignatures()
{
    // Each signature is {absolute measure, numerator, denominator as a power of two}: 2 is a
    // quarter and 3 an eighth. A 7/8 measure is therefore 7 × 240 = 1680 clocks, as the geometry
    // check below confirms.
    return MakeMaster({}, {{0, 4, 2}, {6, 3, 2}, {9, 7, 3}});
}

class RulerConvert : public RulerTest {};

TEST_F(RulerConvert, ClockAndXAtThreeZooms)
{
    struct Case {
        uint16_t zoom;
        int32_t clock;
        int32_t x;
        int32_t backClock;  // ScreenToClock(x)
    };
    // The cases fit x = clock × zoom / 480 and back = x × 480 / zoom, each truncated. At zoom 4,
    // clock 100000 gives x 833 and 833 gives back 99960. At zoom 608, 119 gives 150 and 150 gives
    // 118.
    const Case cases[] = {
        {4, 0, 0, 0},        {4, 119, 0, 0},        {4, 120, 1, 120},          {4, 1920, 16, 1920},
        {4, 100000, 833, 99960}, {96, 119, 23, 115},  {96, 480, 96, 480},        {96, 100000, 20000, 100000},
        {608, 119, 150, 118},  {608, 1920, 2432, 1920}, {608, 100000, 126666, 99999},
    };
    for (const Case& c : cases) {
        RulerRig rig(ThreeSignatures(), c.zoom);
        EXPECT_EQ(rig.ruler.ClockToScreen(c.clock), c.x) << "zoom " << c.zoom << " clock " << c.clock;
        EXPECT_EQ(rig.ruler.ScreenToClock(c.x), c.backClock) << "zoom " << c.zoom << " x " << c.x;
    }
}

TEST_F(RulerConvert, SongPositionsCountFromTheSongTop)
{
    struct Case {
        int pre;
        tagSongPosition pos;
        uint32_t clock;
    };
    // Song measures count from the end of the pre-measures, while signatures stay on absolute
    // measures. With pre 4, {2, 2, 100} is absolute measure 6 (3/4): 6 × 1920 + 2 × 480 + 100 =
    // 12580. {5, 6, 10} is absolute measure 9 (7/8): 11520 + 3 × 1440 + 6 × 240 + 10 = 17290.
    // Negative measures reach into the pre-measures.
    const Case cases[] = {
        {4, {0, 0, 0}, 7680},   {4, {2, 0, 0}, 11520},  {4, {2, 2, 100}, 12580}, {4, {5, 0, 0}, 15840},
        {4, {5, 6, 10}, 17290}, {4, {-4, 0, 0}, 0},     {4, {-1, 3, 0}, 7200},   {1, {0, 0, 0}, 1920},
        {1, {5, 0, 0}, 11520},  {1, {8, 1, 5}, 16085},  {1, {-1, 2, 0}, 960},
    };
    for (const Case& c : cases) {
        RulerRig rig(ThreeSignatures(), 96, 60, c.pre);
        EXPECT_EQ(rig.ruler.SongPositionToClock(c.pos.measure, c.pos.beat, c.pos.tick), c.clock)
            << "pre " << c.pre << " measure " << c.pos.measure;
        EXPECT_EQ(rig.ruler.SongPositionToClock(&c.pos), c.clock);
        tagSongPosition back{};
        rig.ruler.ClockToSongPosition(c.clock, back);
        // The round trip must land on the same measure, beat and tick.
        EXPECT_EQ(CGridManager::CompareSongPosition(back, c.pos), 0) << "pre " << c.pre << " clock " << c.clock;
        EXPECT_EQ(rig.ruler.MeasureOfClock(c.clock), c.pos.measure);
    }
    RulerRig rig(ThreeSignatures(), 96, 60, 4);
    // GetTimeSignature takes song measures. With pre 4, song measure 2 is absolute 6 (3/4), song 1
    // is absolute 5 (4/4) and song 5 is absolute 9 (7/8).
    EXPECT_EQ(rig.ruler.GetTimeSignature(2).numerator, 3);
    EXPECT_EQ(rig.ruler.GetTimeSignature(1).numerator, 4);
    EXPECT_EQ(rig.ruler.GetTimeSignature(5).denominator, 3);
    // At zoom 96 the 1680-clock 7/8 measure is 1680 × 96 / 480 = 336 pixels wide.
    EXPECT_EQ(rig.ruler.GetMeasureGeometry(5)->measureClocks, 1680u);
    EXPECT_EQ(rig.ruler.GetMeasureGeometry(5)->beatClocks, 240u);
    EXPECT_EQ(rig.ruler.GetMeasureGeometry(5)->measureWidth, 336u);
    // The point form: x of song measure 2 plus 10 pixels.
    int32_t offset = 0;
    // With pre 4, song measure 2 starts at clock 11520.
    EXPECT_EQ(rig.ruler.PointInMeasure(rig.ruler.ClockToScreen(11520) + 10, &offset), 2);
    EXPECT_EQ(offset, 10);
}

TEST_F(RulerConvert, SongRangeAndRangeTestEnds)
{
    struct Case {
        int pre;
        uint32_t top;
        uint32_t end;
    };
    // pre 4 and pre 1 put the song top at 4 × 1920 and 1 × 1920.
    for (const Case& c : {Case{4, 7680, 1685760}, Case{1, 1920, 1680720}}) {
        RulerRig rig(ThreeSignatures(), 96, 60, c.pre);
        CTimeRuler& r = rig.ruler;
        EXPECT_EQ(r.GetSongTopClock(), c.top);
        EXPECT_EQ(r.GetSongEndClock(), c.end);
        // IsClockInSong includes both the top and the end, and the Exclusive form leaves out the
        // end. The before-end and before-top tests are strict.
        EXPECT_TRUE(r.IsClockInSong(c.top));
        EXPECT_FALSE(r.IsClockInSong(c.top - 1));
        EXPECT_TRUE(r.IsClockInSong(c.end));
        EXPECT_FALSE(r.IsClockInSong(c.end + 1));
        EXPECT_TRUE(r.IsClockInSongExclusive(c.top));
        EXPECT_TRUE(r.IsClockInSongExclusive(c.end - 1));
        EXPECT_FALSE(r.IsClockInSongExclusive(c.end));
        EXPECT_TRUE(r.IsClockBeforeEnd(c.end - 1));
        EXPECT_FALSE(r.IsClockBeforeEnd(c.end));
        EXPECT_TRUE(r.IsClockBeforeTop(c.top - 1));
        EXPECT_FALSE(r.IsClockBeforeTop(c.top));
        const int32_t topX = r.ClockToScreen(static_cast<int32_t>(c.top));
        const int32_t endX = r.ClockToScreen(static_cast<int32_t>(c.end));
        // The pixel forms keep the same bounds, and a negative x lies outside the song.
        EXPECT_TRUE(r.IsPointInSong(topX));
        EXPECT_FALSE(r.IsPointInSong(topX - 1));
        EXPECT_TRUE(r.IsPointInSong(endX));
        EXPECT_FALSE(r.IsPointInSongExclusive(endX));
        EXPECT_TRUE(r.IsPointBeforeEnd(endX - 1));
        EXPECT_FALSE(r.IsPointBeforeEnd(endX));
        EXPECT_FALSE(r.IsPointInSong(-5));
    }
}

TEST_F(RulerConvert, SnappingToTheGridOfAMeasure)
{
    struct Case {
        const char* what;
        std::vector<SignatureAt> signatures;
        uint16_t zoom;
        uint16_t grid;
        int32_t x;
        int32_t snapped;
    };
    // At zoom 96 a 60-clock grid is 12 pixels, so x rounds to multiples of 12, with half (6)
    // rounding up: 17 becomes 12 and 18 becomes 24. A 1920 grid is the 384-pixel measure. In 1/16
    // a measure is 120 clocks (24 pixels), and a coarser grid snaps to the measure. At zoom 608
    // the grid is 76 pixels.
    const Case cases[] = {
        {"content x below 0", {}, 96, 60, -40, 0},
        {"below half a grid", {}, 96, 60, 17, 12},
        {"exactly half a grid", {}, 96, 60, 18, 24},
        {"on a grid line", {}, 96, 60, 36, 36},
        {"end of a measure", {}, 96, 60, 383, 384},
        {"measure grid below half", {}, 96, 1920, 191, 0},
        {"measure grid at exactly half", {}, 96, 1920, 192, 384},
        {"measure grid in the second measure", {}, 96, 1920, 500, 384},
        {"grid coarser than a 1/16 measure", {{0, 1, 4}}, 96, 480, 11, 0},
        {"grid coarser than a 1/16 measure, half", {{0, 1, 4}}, 96, 480, 12, 24},
        {"7/8 at zoom 4", {{0, 7, 3}}, 4, 60, 15, 15},
        {"grid at zoom 608, below half", {}, 608, 60, 37, 0},
        {"grid at zoom 608, half", {}, 608, 60, 38, 76},
    };
    for (const Case& c : cases) {
        RulerRig rig(MakeMaster({}, c.signatures), c.zoom, c.grid);
        EXPECT_EQ(rig.ruler.SnapScreenPosition(c.x), c.snapped) << c.what;
    }
    RulerRig rig(ThreeSignatures(), 96, 60);
    int32_t rest = 0;
    // 17 pixels is 85 clocks, 25 past 60 and below half the 60-clock grid, so 60. 18 pixels is 90,
    // exactly half, so 120.
    EXPECT_EQ(rig.ruler.ScreenToClock(17, &rest, true), 60);  // 85 clocks
    EXPECT_EQ(rig.ruler.ScreenToClock(18, &rest, true), 120);  // 90: half a grid rounds up
    EXPECT_EQ(rig.ruler.SnapClock(120), 120u);
    EXPECT_EQ(rig.ruler.SnapClock(149), 120u);
    // SnapClock rounds the same way: 149 is 29 past 120 and stays there, while 150 is exactly half
    // and goes to 180.
    EXPECT_EQ(rig.ruler.SnapClock(150), 180u);
}

TEST_F(RulerConvert, GridCoarserThanTheMeasureHasAFiniteStep)
{
    RulerRig rig(MakeMaster({}, {{0, 1, 4}}), 96, 480);
    const tagMeasureGeometry* g = rig.ruler.GetMeasureGeometry(0);
    EXPECT_EQ(g->measureClocks, 120u);
    EXPECT_EQ(g->measureWidth, 24u);
    // The step is the grid's own width, 480 × 96 / 480 = 96 pixels, four times the 24-pixel
    // measure.
    EXPECT_FLOAT_EQ(g->gridStepWidth, 96.0f);
}

TEST_F(RulerConvert, MillisecondsAcrossThreeTempoChanges)
{
    // Tempos are microseconds per 480 clocks. 1920 clocks at 500000 take 4 × 500 = 2000 ms; the
    // next 1920 at 600000 add 2400, reaching 4400; then 3000 more reach 7400; and 480 clocks at
    // 1000000 add 1000, reaching 8400.
    RulerRig rig(MakeMaster({{0, 500000}, {1920, 600000}, {3840, 750000}, {5760, 1000000}}, {}));
    CTimeRuler& r = rig.ruler;
    struct Case {
        uint32_t clock;
        uint32_t ms;
    };
    for (const Case& c : {Case{0, 0}, Case{1920, 2000}, Case{3840, 4400}, Case{5760, 7400}, Case{6240, 8400}}) {
        int hint = 0;
        EXPECT_EQ(r.ClockToMilliseconds(c.clock, &hint), c.ms) << c.clock;
        hint = 0;
        EXPECT_EQ(r.MillisecondsToClock(c.ms, &hint), c.clock) << c.ms;
    }
    int hint = 0;
    // hint is kept across increasing clocks, while each reverse call starts from 0; every clock
    // must come back within one.
    for (uint32_t clock = 0; clock < 9000; clock += 7) {
        const uint32_t ms = r.ClockToMilliseconds(clock, &hint);
        int back = 0;
        const int64_t again = r.MillisecondsToClock(ms, &back);
        EXPECT_LE(std::abs(again - int64_t{clock}), 1) << clock;
    }
    struct TempoCase {
        uint32_t clock;
        uint32_t tempo;
        int index;
    };
    // The tempo is the one in force at the clock, while the index is that of the first record at
    // or after the clock. 1919 and 1920 both give index 1, 1921 gives 2, and past the last record
    // the index is 4, the record count.
    for (const TempoCase& c : {TempoCase{0, 500000, 0}, TempoCase{1919, 500000, 1}, TempoCase{1920, 600000, 1},
                               TempoCase{1921, 600000, 2}, TempoCase{5760, 1000000, 3}, TempoCase{99999, 1000000, 4}}) {
        int index = -1;
        EXPECT_EQ(r.GetTempoAt(c.clock, &index), c.tempo) << c.clock;
        EXPECT_EQ(index, c.index) << c.clock;
    }
    // A ruler created without a master reports 500000 at any clock.
    CTimeRuler bare;
    bare.Create(nullptr);
    EXPECT_EQ(bare.GetTempoAt(100), 500000u);
}

TEST_F(RulerConvert, MarkersNormaliseAndCarryTheCursorFlag)
{
    RulerRig rig(ThreeSignatures());
    CTimeRuler& r = rig.ruler;
    EXPECT_FALSE(r.IsStartMarkerShown());
    EXPECT_EQ(r.GetStartMarker(), 0xFFFFFFFFu);
    r.SetStartMarker(3840);
    r.SetEndMarker(1920);  // before the start: the two swap and both show
    EXPECT_EQ(r.GetStartMarker(), 1920u);
    EXPECT_EQ(r.GetEndMarker(), 3840u);
    EXPECT_TRUE(r.IsStartMarkerShown());
    EXPECT_TRUE(r.IsEndMarkerShown());
    r.ShowStartMarker(false);
    // The cursor-visible flag follows the start marker's shown state.
    EXPECT_FALSE(r.IsCursorVisible());
    r.ShowStartMarker(true);
    EXPECT_TRUE(r.IsCursorVisible());
    r.SetRegion(9000, 100);  // stored as given
    EXPECT_EQ(r.GetStartMarker(), 9000u);
    EXPECT_EQ(r.GetEndMarker(), 100u);
}

TEST_F(RulerConvert, HitTestOfLanesTextsAndMarkers)
{
    // The second signature sits on absolute measure 2, clock 3840, which is where sigX is taken.
    RulerRig rig(MakeMaster({{0, 500000}, {1920, 400000}}, {{0, 4, 2}, {2, 3, 2}}), 96, 60, 4, 2000);
    CTimeRuler& r = rig.ruler;
    r.SetStartMarker(960);
    r.ShowStartMarker(true);
    struct Case {
        QPoint at;
        uint32_t flags;
        int index;
    };
    const int sigX = rig.X(3840);
    // A marker is hit only at its own x in the measure lane; 8 pixels right misses. Tempo and
    // signature texts give the record's index. 2 pixels left of a tempo text, or 60 right of a
    // signature text, hits only the lane. Below the ruler's height or left of 0 nothing is hit.
    const Case cases[] = {
        {{rig.X(960), 5}, CTimeRuler::kHitMeasureLane | CTimeRuler::kHitStartMarker, -1},
        {{rig.X(960) + 8, 5}, CTimeRuler::kHitMeasureLane, -1},
        {rig.InTempoLane(0), CTimeRuler::kHitTempoLane | CTimeRuler::kHitTempoText, 0},
        {rig.InTempoLane(1920), CTimeRuler::kHitTempoLane | CTimeRuler::kHitTempoText, 1},
        {rig.InTempoLane(1920, -2), CTimeRuler::kHitTempoLane, -1},
        {rig.InSignatureLane(3840), CTimeRuler::kHitSignatureLane | CTimeRuler::kHitSignatureText, 1},
        {{sigX + 60, rig.InSignatureLane(0).y()}, CTimeRuler::kHitSignatureLane, -1},
        {{10, CTimeRuler::kHeight + 1}, 0, -1},
        {{-1, 5}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.HitTest(c.at.x(), c.at.y()), c.flags) << c.at.x() << "," << c.at.y();
        if (c.index >= 0) {
            EXPECT_EQ(r.GetHit().index, c.index);
        }
    }
    // The cursor shapes follow the tool.
    r.HitTest(rig.InTempoLane(1920).x(), rig.InTempoLane(1920).y());
    EXPECT_EQ(r.GetCursorId(), CTimeRuler::kCursorMove);
    r.SetTool(CTimeRuler::kEraser);
    EXPECT_EQ(r.GetCursorId(), CTimeRuler::kCursorEraser);
    r.SetTool(CTimeRuler::kPencil);
    r.HitTest(rig.InTempoLane(2500).x(), rig.InTempoLane(2500).y());
    EXPECT_EQ(r.GetCursorId(), CTimeRuler::kCursorPencil);
    // An unknown tool number returns 0 and keeps the Pencil.
    EXPECT_EQ(r.SetTool(3), 0);
    EXPECT_EQ(r.GetTool(), CTimeRuler::kPencil);
    // Past the song end the Pencil is refused.
    r.m_scrollPos = r.ClockToScreen(static_cast<int32_t>(r.GetSongEndClock()));
    r.HitTest(40, rig.InTempoLane(0).y());
    EXPECT_EQ(r.GetCursorId(), CTimeRuler::kCursorForbidden);
}

TEST_F(RulerConvert, CursorMovesToTheGridAndStopsAtTheSongEnd)
{
    RulerRig rig(ThreeSignatures(), 96, 60);
    CTimeRuler& r = rig.ruler;
    // 17 pixels at zoom 96 is 85 clocks, snapped down to 60. The return is 1 when the cursor moved
    // and 0 when it did not.
    EXPECT_EQ(r.MoveCursorToPoint(rig.X(0) + 17), 1);  // 85 clocks: down to 60
    EXPECT_EQ(r.m_cursorClock, 60u);
    EXPECT_EQ(r.m_seekClock, 60u);
    EXPECT_EQ(r.MoveCursorToPoint(rig.X(0) + 17), 0);  // unchanged
    EXPECT_EQ(r.MoveCursorToPoint(rig.X(0) + 19), 1);  // 95: r 35 > 30 rounds up
    EXPECT_EQ(r.m_cursorClock, 120u);
    // Past the song end the cursor is clamped to the song end clock.
    r.m_scrollPos = r.ClockToScreen(static_cast<int32_t>(r.GetSongEndClock()));
    EXPECT_EQ(r.MoveCursorToPoint(300), 1);
    EXPECT_EQ(r.m_cursorClock, r.GetSongEndClock());
    // While playing only the seek clock moves.
    r.m_scrollPos = 0;
    // While the rig's playback reports play, only m_seekClock follows the pointer; m_cursorClock
    // stays at the song end.
    rig.playback.playing = true;
    EXPECT_EQ(r.MoveCursorToPoint(rig.X(1920)), 1);
    EXPECT_EQ(r.m_seekClock, 1920u);
    EXPECT_EQ(r.m_cursorClock, r.GetSongEndClock());
}

TEST_F(RulerConvert, PositionReportsAndLayout)
{
    RulerRig rig(ThreeSignatures());
    CTimeRuler& r = rig.ruler;
    // The 46-pixel height is three lanes: measures 16, tempo 15 and signatures 15.
    EXPECT_EQ(r.GetRect(), QRect(0, 0, 2000, 46));
    EXPECT_EQ(r.MeasureLaneRect(), QRect(0, 0, 2000, 16));
    EXPECT_EQ(r.TempoLaneRect(), QRect(0, 16, 2000, 15));
    EXPECT_EQ(r.SignatureLaneRect(), QRect(0, 31, 2000, 15));
    // A y of 100 lies below the ruler, so nothing is reported to the owner.
    EXPECT_FALSE(r.TrackPointer(10, 100).has_value());
    EXPECT_TRUE(rig.owner.positions.empty());
    // Inside the ruler, the owner hears kSourceRuler with the clock under the pointer, 960.
    EXPECT_TRUE(r.TrackPointer(rig.X(960), 20).has_value());
    ASSERT_EQ(rig.owner.positions.size(), 1u);
    EXPECT_EQ(rig.owner.positions[0], std::make_pair(ITimeRulerOwner::kSourceRuler, int32_t{960}));
    r.OnMouseMove(0, 0, 20);  // content x below 1 reports clock 0
    EXPECT_EQ(rig.owner.positions.back().second, 0);
}

}  // namespace
}  // namespace cxtest
