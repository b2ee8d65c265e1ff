// The score window's geometry without showing it: layouts for a table of client sizes, the tab
// row's proportion, the area under a grid of points, the wait-end file, zoom limits and
// re-centring, the scroll ranges and the read-out texts.
#include <gtest/gtest.h>

#include <fstream>

#include "ScoreWndFixture.h"
#include "editor/controls/SkinButton.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/model/UndoManager.h"

namespace cxtest {
namespace {

// Right and bottom edges, exclusive.
struct Edges {
    int l, t, r, b;
    bool operator==(const Edges&) const = default;
};
Edges Of(const QRect& q) { return {q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}; }
std::ostream& operator<<(std::ostream& os, const Edges& e)
{
    return os << "(" << e.l << "," << e.t << "," << e.r << "," << e.b << ")";
}

using ScoreWndLayout = ScoreWndTest;

TEST_F(ScoreWndLayout, PanesFollowTheClientSize)
{
    // Panel 92 high, ruler 46, control pane 110, left column 142.
    struct Case {
        int w, h;
        Edges ruler, roll, keyboard, ctrlGraph, tabBar, scrollArea, vScroll;
        int ctrlHeight;
    };
    const Case cases[] = {
        // Room for everything: the roll takes what the others leave.
        {1000, 700, {143, 92, 1000, 138}, {143, 139, 981, 571}, {19, 139, 142, 571}, {143, 590, 1000, 700},
         {143, 573, 562, 589}, {562, 572, 982, 590}, {982, 138, 1000, 573}, 110},
        // Too short: the roll keeps 68 pixels below the ruler, the control pane shrinks...
        {1000, 300, {143, 92, 1000, 138}, {143, 139, 981, 205}, {19, 139, 142, 205}, {143, 224, 1000, 300},
         {143, 207, 562, 223}, {562, 206, 982, 224}, {982, 138, 1000, 207}, 76},
        // ...and runs off the bottom.
        {1000, 200, {143, 92, 1000, 138}, {143, 139, 981, 205}, {19, 139, 142, 205}, {143, 224, 1000, 200},
         {143, 207, 562, 223}, {562, 206, 982, 224}, {982, 138, 1000, 207}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        CScoreWnd& w = Make(c.w, c.h);
        const ScoreLayout& l = w.GetLayout();
        EXPECT_EQ(Of(l.panel), (Edges{0, 0, c.w, 92}));
        EXPECT_EQ(Of(l.corner), (Edges{0, 92, 142, 92 + 46 + 26}));
        EXPECT_EQ(Of(l.ruler), c.ruler);
        EXPECT_EQ(Of(l.roll), c.roll);
        EXPECT_EQ(Of(l.keyboard), c.keyboard);
        EXPECT_EQ(Of(l.ctrlGraph), c.ctrlGraph);
        EXPECT_EQ(Of(l.tabBar), c.tabBar);
        EXPECT_EQ(Of(l.scrollArea), c.scrollArea);
        EXPECT_EQ(Of(l.vScroll), c.vScroll);
        EXPECT_EQ(w.GetCtrlHeight(), c.ctrlHeight);
        // The scroll bar leaves 33 pixels for the zoom buttons; the corner button sits under the
        // vertical bar.
        EXPECT_EQ(Of(w.HScrollBar()->geometry()), (Edges{562, c.scrollArea.t, 949, c.scrollArea.t + 18}));
        EXPECT_EQ(Of(w.ZoomOutButton()->geometry()), (Edges{948, c.scrollArea.t, 965, c.scrollArea.t + 17}));
        EXPECT_EQ(Of(w.ZoomInButton()->geometry()), (Edges{965, c.scrollArea.t, 982, c.scrollArea.t + 17}));
        EXPECT_EQ(Of(w.CornerButton()->geometry()), (Edges{982, c.scrollArea.t, 1000, c.scrollArea.t + 18}));
        EXPECT_EQ(Of(w.GetRuler().GetRect()), c.ruler);
    }
}

TEST_F(ScoreWndLayout, AShrunkControlPaneStaysReachableWhenTheWindowGrows)
{
    CScoreWnd& w = Make(1000, 200);
    ASSERT_EQ(w.GetCtrlHeight(), 0);
    ASSERT_TRUE(w.CalcLayout(QRect(0, 0, 1000, 700)));
    // The tab row and its sash sit at the bottom, inside the window.
    EXPECT_EQ(w.GetLayout().scrollArea.bottom() + 1, 700);
    EXPECT_EQ(w.HitTestArea(500, 698), CScoreWnd::kAreaSash);
}

TEST_F(ScoreWndLayout, TheTabRowKeepsItsProportion)
{
    CScoreWnd& w = Make(1000, 700);
    struct Step {
        int width;
        int tabWidth;  // the scroll area is the rest of width - 18 - 143
    };
    const Step steps[] = {
        {1000, 419},  // first layout: half of 839
        {1000, 419},  // unchanged width: unchanged split
        {1200, 519},  // s = trunc((1 - 419 / 839) x 1039) = 520
        {700, 270},   // s = trunc((1 - 519 / 1039) x 539) = 269
        {260, 31},    // s = 49 would fall under 69: the scroll area gets 68
        {300, 44},    // s = trunc((1 - 31 / 99) x 139) = 95
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.width);
        ASSERT_TRUE(w.CalcLayout(QRect(0, 0, s.width, 700)));
        const int row = s.width - 18 - 143;
        EXPECT_EQ(w.GetLayout().tabBar.width(), s.tabWidth);
        EXPECT_EQ(w.GetLayout().scrollArea.width(), row - s.tabWidth);
    }
    EXPECT_FALSE(w.CalcLayout(QRect(0, 0, 0, 700)));
    EXPECT_EQ(w.GetLayout().tabBar.width(), 44);
}

TEST_F(ScoreWndLayout, AreasOverAGridOfPoints)
{
    CScoreWnd& w = Make(1000, 700);
    using A = CScoreWnd;
    struct Probe {
        int x, y, area;
    };
    const Probe probes[] = {
        {0, 0, A::kAreaPanel},       {999, 91, A::kAreaPanel},      {10, 100, A::kAreaNone},  // corner
        {142, 100, A::kAreaNone},    {143, 92, A::kAreaRuler},      {999, 137, A::kAreaRuler},
        {10, 300, A::kAreaNone},     {19, 139, A::kAreaKeyboard},   {141, 570, A::kAreaKeyboard},
        {142, 300, A::kAreaNone},    {143, 139, A::kAreaRoll},      {980, 570, A::kAreaRoll},
        {990, 300, A::kAreaNone},    {143, 571, A::kAreaNone},      {150, 575, A::kAreaTabBar},
        {561, 585, A::kAreaTabBar},  {143, 586, A::kAreaSash},      {980, 589, A::kAreaSash},
        {981, 587, A::kAreaNone},    {700, 580, A::kAreaNone},      {0, 590, A::kAreaCtrlHeader},
        {141, 699, A::kAreaCtrlHeader}, {142, 650, A::kAreaNone},   {143, 590, A::kAreaCtrlGraph},
        {999, 699, A::kAreaCtrlGraph},  {1000, 699, A::kAreaNone},  {-1, 0, A::kAreaNone},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(w.HitTestArea(p.x, p.y), p.area) << p.x << ", " << p.y;
    }
}

TEST_F(ScoreWndLayout, WaitEndPeriodFromItsFile)
{
    const std::filesystem::path file = m_config / CScoreWnd::kWaitEndFile;
    EXPECT_EQ(CScoreWnd(Services()).GetWaitEndPeriod(), 300);  // missing
    struct Case {
        const char* text;
        int period;
    };
    const Case cases[] = {{"0\n", 0}, {"abc\n", 0}, {"250\n", 250}, {"  75 ms\nsecond line 900\n", 75},
                          {"-40\n", 0}, {"", 0}};
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(CScoreWnd(Services()).GetWaitEndPeriod(), c.period) << c.text;
    }
}

TEST_F(ScoreWndLayout, ZoomStopsAtBothEndsWithABeep)
{
    CScoreWnd& w = Make();
    EXPECT_EQ(w.GetZoomIndex(), 7);
    auto scale = [&] {
        tagGridResolution r{};
        w.GetRuler().GetGridManager().GetGridResolution(&r);
        return r.screenResolution;
    };
    EXPECT_EQ(scale(), 96);
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(w.ZoomBy(-1));
    EXPECT_EQ(scale(), 4);
    EXPECT_TRUE(m_beeps.empty());
    const int offset = w.GetRuler().m_scrollPos;
    EXPECT_FALSE(w.ZoomBy(-1));
    EXPECT_EQ(m_beeps, std::vector<uint32_t>{cx::MB_ICONASTERISK});
    EXPECT_EQ(w.GetZoomIndex(), 0);
    EXPECT_EQ(scale(), 4);
    EXPECT_EQ(w.GetRuler().m_scrollPos, offset);
    for (int i = 0; i < 18; ++i) EXPECT_TRUE(w.ZoomBy(+1));
    EXPECT_EQ(scale(), 608);
    EXPECT_FALSE(w.ZoomBy(+1));
    EXPECT_EQ(m_beeps.size(), 2u);
    EXPECT_EQ(w.GetZoomIndex(), 18);
    // The other two beep commands.
    EXPECT_TRUE(w.OnCommand(CScoreWnd::kCmdBeep1));
    EXPECT_TRUE(w.OnCommand(CScoreWnd::kCmdBeep2));
    EXPECT_EQ(m_beeps.size(), 4u);
}

TEST_F(ScoreWndLayout, ZoomKeepsTheCursorInTheMiddle)
{
    CScoreWnd& w = Make(1000, 700, 200 * 1920);
    CTimeRuler& ruler = w.GetRuler();
    const int rollMiddle = w.GetLayout().roll.left() + w.GetLayout().roll.width() / 2;
    // The cursor in view: it goes to the middle (within a scroll unit).
    ruler.m_cursorClock = 40 * 1920;
    w.ScrollTo(ruler.ClockToScreen(38 * 1920), 0);
    ASSERT_TRUE(w.ZoomBy(+2));
    EXPECT_NEAR(ruler.ClockToWindowX(40 * 1920), rollMiddle, CScoreWnd::kHScrollUnit);
    EXPECT_EQ(ruler.m_scrollPos % CScoreWnd::kHScrollUnit, 0);
    // Out of view: the middle of the view stays the middle.
    w.ScrollTo(ruler.ClockToScreen(100 * 1920), 0);
    const int middleClock = ruler.ScreenToClock(ruler.ContentX(rollMiddle));
    ASSERT_TRUE(w.ZoomBy(-3));
    EXPECT_NEAR(ruler.ClockToWindowX(static_cast<uint32_t>(middleClock)), rollMiddle, CScoreWnd::kHScrollUnit);
    // At the song's top the view cannot start left of 0.
    ruler.m_cursorClock = 0;
    w.ScrollTo(0, 0);
    ASSERT_TRUE(w.ZoomBy(+1));
    EXPECT_EQ(ruler.m_scrollPos, 0);
}

TEST_F(ScoreWndLayout, ScrollRangesFollowTheSongExtent)
{
    CScoreWnd& w = Make(1000, 700, 0);
    // An empty song still offers 32 bars plus the pre-measures.
    EXPECT_EQ(w.GetSongExtent(), 61440u + 4 * 1920u);
    int minimum = 0, maximum = 0;
    w.HScrollBar()->GetScrollRange(&minimum, &maximum);
    CTimeRuler& ruler = w.GetRuler();
    EXPECT_EQ(maximum, ruler.ClockToScreen(static_cast<int32_t>(w.GetSongExtent())) / 30 - 838 / 30 + 1);
    // A line right at the end grows the extent a bar at a time.
    w.OnHScroll(SB_BOTTOM, 0);
    const uint32_t before = w.GetSongExtent();
    const int end = w.HScrollBar()->GetScrollPos();
    w.OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(w.GetSongExtent(), before + 1920);
    EXPECT_EQ(w.HScrollBar()->GetScrollPos(), end + 1);
    EXPECT_EQ(ruler.m_scrollPos, (end + 1) * 30);
    // Pages and thumbs, clamped.
    w.OnHScroll(SB_TOP, 0);
    w.OnHScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(w.HScrollBar()->GetScrollPos(), 4);
    w.OnHScroll(SB_THUMBTRACK, 1 << 20);
    EXPECT_EQ(w.HScrollBar()->GetScrollPos(), w.HScrollBar()->GetScrollLimit());
    // Vertically: 20-pixel lines, 80-pixel pages, never past the last row.
    w.OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(w.GetVerticalScroll(), 20);
    w.OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(w.GetVerticalScroll(), 100);
    w.OnVScroll(SB_BOTTOM, 0);
    EXPECT_EQ(w.GetVerticalScroll(), w.RollContentHeight() - w.GetLayout().roll.height());
    w.ScrollTo(95, -50);
    EXPECT_EQ(ruler.m_scrollPos, 90);
    EXPECT_EQ(w.GetVerticalScroll(), 0);
}

TEST_F(ScoreWndLayout, LongSongsSetTheExtent)
{
    // The extent is whole bars beyond the song, at most the last song measure.
    EXPECT_EQ(Make(1000, 700, 100 * 1920 + 5).GetSongExtent(), 101u * 1920 + 4 * 1920);
    EXPECT_EQ(Make(1000, 700, 2000 * 1920).GetSongExtent(), 2000u * 1920);
}

TEST_F(ScoreWndLayout, ReadOutTexts)
{
    CScoreWnd& w = Make();
    struct Note {
        int value;
        const char* text;
    };
    const Note notes[] = {{0, "C-2"}, {1, "C#-2"}, {3, "Eb-2"}, {11, "B-2"}, {60, "C3"}, {70, "Bb3"}, {127, "G8"},
                          {128, ""},  {-1, ""}};
    for (const Note& n : notes) {
        w.ShowReadout(CScoreWnd::kSourcePianoRoll, n.value);
        EXPECT_EQ(w.ValueText(), n.text) << n.value;
    }
    // Other sources show the value as it is.
    w.ShowReadout(CScoreWnd::kSourceCtrlTrack, -8192);
    EXPECT_EQ(w.ValueText(), "-8192");
    // Positions from the song top (after 4 pre-measures), the tick on the 60-clock grid.
    struct Position {
        uint32_t clock;
        const char* text;
    };
    const Position positions[] = {{4 * 1920, " 1 : 1 : 000"},
                                  {4 * 1920 + 480 + 29, " 1 : 2 : 000"},
                                  {4 * 1920 + 480 + 30, " 1 : 2 : 060"},
                                  {5 * 1920 + 3 * 480 + 450, " 2 : 4 : 480"}};
    for (const Position& p : positions) {
        w.ShowPosition(CScoreWnd::kSourceRuler, static_cast<int32_t>(p.clock));
        EXPECT_EQ(w.PositionText(), p.text) << p.clock;
    }
}

TEST_F(ScoreWndLayout, CreationMakesClipboardAndUndoAndReadsTheSettings)
{
    settings.preMeasure = 2;
    settings.vibrato.length = 0x20001;
    CScoreWnd& w = Make();
    EXPECT_NE(w.GetLocalClipboard(), nullptr);
    EXPECT_NE(w.GetUndoManager(), nullptr);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(w.GetRuler().GetPreMeasures(), 2);
    EXPECT_EQ(w.GetRuler().m_xOffset, 5);
    EXPECT_EQ(w.GetAutoVibrato().length, 0x20001);
}

}  // namespace
}  // namespace cxtest
