// The local clipboard's flags and range, and the stroke buffer's interpolation and growth.
#include <gtest/gtest.h>

#include "editor/model/LocalClipboard.h"
#include "editor/model/StrokeBuffer.h"

namespace {

TEST(LocalClipboard, RangeDecidesWhichFlagsCount)
{
    struct Case {
        uint32_t start, end;  // range set before the flag
        int rangeFlag;        // SetHasRangeEvents / SetHasRangeControllers argument, -1: SetHas...
        int selection, range; // HasSelection..., HasRange...
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0},      // a range flag without range is ignored
        {480, 1920, 1, 0, 1}, // with a range it sets
        {0, 1920, 1, 0, 1},   // either end makes a range
        {480, 0, 1, 0, 1},
        {0, 0, -1, 1, 0},     // a plain flag without range is a selection
        {480, 1920, -1, 0, 1},// and with a range counts as a range
        {480, 1920, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (bool events : {true, false}) {
            CLocalClipboard clip;
            clip.SetRange(c.start, c.end);
            if (c.rangeFlag < 0) {
                events ? clip.SetHasEvents(1) : clip.SetHasControllers(1);
            } else {
                events ? clip.SetHasRangeEvents(c.rangeFlag) : clip.SetHasRangeControllers(c.rangeFlag);
            }
            const int selection = events ? clip.HasSelectionEvents() : clip.HasSelectionControllers();
            const int range = events ? clip.HasRangeEvents() : clip.HasRangeControllers();
            EXPECT_EQ(selection, c.selection) << c.start << ' ' << c.end << ' ' << c.rangeFlag << ' ' << events;
            EXPECT_EQ(range, c.range) << c.start << ' ' << c.end << ' ' << c.rangeFlag << ' ' << events;
        }
    }
}

TEST(LocalClipboard, RangeFlagZeroClearsEvenWithoutRange)
{
    CLocalClipboard clip;
    clip.SetHasEvents(1);
    clip.SetHasRangeEvents(0);
    EXPECT_EQ(clip.HasSelectionEvents(), 0);
    clip.SetHasEvents(1);
    clip.SetRange(480, 1920);
    EXPECT_EQ(clip.HasSelectionEvents(), 0);  // once a range is set, whatever the flag
    EXPECT_EQ(clip.HasRangeEvents(), 1);
}

TEST(LocalClipboard, ClearEmptiesContainersAndKeepsOwner)
{
    int window = 0;
    auto clip = CLocalClipboard::Make(&window, CLocalClipboard::kMasterTrack | CLocalClipboard::kEventBuffer |
                                                   CLocalClipboard::kControllerBuffer);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->GetMasterTrack() && clip->GetEventBuffer() && clip->GetControllerBuffer());
    const tagPexControllerEntry point{480, 0x113, 0x00400001};
    clip->GetControllerBuffer()->AddEvent(&point);
    const tagMasterEventEntry tempo{960, kMasterTempo, 0, 400000, 500000};
    clip->GetMasterTrack()->AddEvent(&tempo);
    clip->SetHasControllers(1);
    clip->SetHasMasterEvents(1);
    clip->SetRange(480, 960);
    clip->Clear();
    EXPECT_EQ(clip->GetControllerBuffer()->GetEntryCount(), 0u);
    clip->GetMasterTrack()->SeekToBegin();
    EXPECT_EQ(clip->GetMasterTrack()->SeekNext(), 0xFFFFFFFEu);
    EXPECT_EQ(clip->HasControllers() + clip->HasMasterEvents() + clip->HasEvents() + clip->HasRange(), 0);
    EXPECT_EQ(clip->GetOwner(), &window);

    auto curve = CLocalClipboard::Make(nullptr, CLocalClipboard::kControllerBuffer);
    ASSERT_TRUE(curve);
    EXPECT_FALSE(curve->GetEventBuffer());
    curve->Clear();  // without the other containers
}

std::vector<int32_t> Values(const CStrokeBuffer& s, int32_t from, int32_t to)
{
    std::vector<int32_t> v;
    for (int32_t x = from; x <= to; ++x) {
        v.push_back(s.GetValue(x));
    }
    return v;
}

TEST(StrokeBuffer, InterpolatesBetweenPoints)
{
    struct Case {
        uint32_t elementSize;
        std::vector<std::pair<int32_t, int32_t>> points;  // the first begins the stroke
        int32_t from, to;
        std::vector<int32_t> expected;
        int32_t min, max;
    };
    const Case cases[] = {
        {2, {{10, 5}, {14, 9}}, 9, 15, {-1, 5, 6, 7, 8, 9, -1}, 10, 14},
        {2, {{10, 5}, {6, 1}}, 5, 11, {-1, 1, 2, 3, 4, 5, -1}, 6, 10},
        // Truncation toward zero, downwards and upwards.
        {2, {{0, 4}, {3, 2}}, 0, 3, {4, 4, 3, 2}, 0, 3},
        {4, {{0, 0}, {3, 2}}, 0, 3, {0, 0, 1, 2}, 0, 3},
        // Back over drawn positions: the later stroke wins; the range keeps both ends.
        {2, {{10, 5}, {14, 9}, {12, 100}}, 10, 14, {5, 6, 100, 55, 9}, 10, 14},
        {1, {{3, 200}, {3, 7}}, 2, 4, {-1, 7, -1}, 3, 3},
    };
    for (const Case& c : cases) {
        CStrokeBuffer s;
        ASSERT_EQ(s.Create(c.elementSize), 1);
        ASSERT_EQ(s.Begin(c.points[0].first, c.points[0].second), 1);
        for (size_t i = 1; i < c.points.size(); ++i) {
            ASSERT_EQ(s.AddPoint(c.points[i].first, c.points[i].second), 1);
        }
        EXPECT_EQ(Values(s, c.from, c.to), c.expected) << c.points.size() << " points from " << c.points[0].first;
        EXPECT_EQ(s.GetMinPosition(), c.min);
        EXPECT_EQ(s.GetMaxPosition(), c.max);
    }
}

TEST(StrokeBuffer, MinusOneLooksLikeNothing)
{
    CStrokeBuffer s;
    s.Create(2);
    s.Begin(4, -1);
    EXPECT_EQ(s.GetValue(4), -1);
}

TEST(StrokeBuffer, GrowsByBlocksAtBothEnds)
{
    CStrokeBuffer s;
    ASSERT_EQ(s.Create(2), 1);
    ASSERT_EQ(s.Begin(300, 7), 1);
    EXPECT_EQ(s.GetFirstBlock(), 1u);  // byte 600
    EXPECT_EQ(s.GetSize(), 512u);
    EXPECT_EQ(s.GetValue(255), -1);    // before the buffer
    EXPECT_EQ(s.GetValue(600), -1);    // beyond its end
    ASSERT_EQ(s.AddPoint(100, 0), 1);
    EXPECT_EQ(s.GetFirstBlock(), 0u);
    EXPECT_EQ(s.GetSize(), 1024u);
    EXPECT_EQ(s.GetValue(100), 0);
    EXPECT_EQ(s.GetValue(300), 7);
    EXPECT_EQ(s.GetValue(200), 3);     // 0 + 100 * 7 / 200
    ASSERT_EQ(s.AddPoint(1500, 1400), 1);  // byte 3000: three more blocks at the back
    EXPECT_EQ(s.GetSize(), 3072u);
    EXPECT_EQ(s.GetValue(1500), 1400);
    // From the previous point (100, 0), over what was drawn before.
    EXPECT_EQ(s.GetValue(900), 800);
    EXPECT_EQ(s.GetValue(300), 200);
    EXPECT_EQ(s.GetValue(1536), -1);
    EXPECT_EQ(s.GetMinPosition(), 100);
    EXPECT_EQ(s.GetMaxPosition(), 1500);
    // A new stroke starts over in a single block.
    ASSERT_EQ(s.Begin(5, 1), 1);
    EXPECT_EQ(s.GetSize(), 512u);
    EXPECT_EQ(s.GetValue(300), -1);
    EXPECT_EQ(s.GetValue(5), 1);
}

TEST(StrokeBuffer, RefusesWhatItCannotHold)
{
    CStrokeBuffer none;
    EXPECT_EQ(none.Begin(0, 1), 0);  // not created
    EXPECT_EQ(none.GetValue(0), -1);
    CStrokeBuffer wide;
    EXPECT_EQ(wide.Create(5), 0);
    CStrokeBuffer s;
    ASSERT_EQ(s.Create(4), 1);
    EXPECT_EQ(s.Begin(-1, 1), 0);    // left of position 0
    ASSERT_EQ(s.Begin(0, 1), 1);
    EXPECT_EQ(s.AddPoint(-5, 1), 0);
    EXPECT_EQ(s.AddPoint(0x7FFFFFFF, 1), 0);
    EXPECT_EQ(s.GetValue(0), 1);     // what was written stays
}

}  // namespace
