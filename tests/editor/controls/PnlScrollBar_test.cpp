// The bitmap scroll bar: geometry and hit tests, the thumb-position round trip, the held arrow
// and page repeat, thumb drags with their tracking position, and what it paints.
#include "editor/controls/PnlScrollBar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <utility>
#include <vector>

#include "ControlsTest.h"
#include "editor/controls/ResourceTable.h"
#include "editor/controls/ScriptedInput.h"

namespace {

// One recorded scroll signal: its code, its position and the script's clock when it arrived.
struct Sent {
    int code;
    int position;
    long long at;  // script time
};

class PnlScrollBarTest : public cxtest::ControlsTest {
protected:
    // A vertical bar with the built-in pictures (15-pixel arrows) and a 200-pixel track.
    void SetUp() override
    {
        ControlsTest::SetUp();
        m_bar = std::make_unique<CPnlScrollBar>(Qt::Vertical);
        m_bar->SetBitmaps(IDB_VSCROLL_UP, IDB_VSCROLL_DOWN, IDB_VSCROLL_TRACK, IDB_VSCROLL_THUMB);
        // 230 = 15 + 200 + 15, so the track spans rows 15..214.
        m_bar->resize(16, 230);
        // Range 0..99 with page 10 lets the position run 0..90 (maximum - page + 1) and makes the
        // thumb 200 x 10 / 100 = 20 pixels long.
        Configure(0, 99, 10, 0);
        // Timers, capture and pointer events come from the script, so each OnLButtonDown below
        // plays the whole press through to its scripted end before the checks run.
        m_bar->SetInputSource(&m_input);
        QObject::connect(m_bar.get(), &CPnlScrollBar::scroll, [this](CPnlScrollBar* bar, int code, int position) {
            EXPECT_EQ(bar, m_bar.get());
            m_sent.push_back({code, position, m_input.Now()});
            // With m_follow set, each line or page request (codes up to SB_PAGEDOWN) moves the
            // position 10 further, as a parent would.
            if (m_follow && code <= SB_PAGEDOWN) m_bar->SetScrollPos(m_bar->GetScrollPos() + 10, true);
        });
    }

    void Configure(int minimum, int maximum, unsigned page, int position)
    {
        tagScrollInfo info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = minimum;
        info.nMax = maximum;
        info.nPage = page;
        info.nPos = position;
        m_bar->SetScrollInfo(info, false);
    }

    std::unique_ptr<CPnlScrollBar> m_bar;
    CScriptedInput m_input;
    std::vector<Sent> m_sent;
    bool m_follow = false;
};

TEST_F(PnlScrollBarTest, ThumbGeometryFollowsRangePageAndPosition)
{
    EXPECT_EQ(m_bar->FirstArrowSize(), QSize(16, 15));
    EXPECT_EQ(m_bar->TrackRect(), QRect(0, 15, 16, 200));
    // Start = 15 + (position - minimum) x (200 - length) / (number of positions - 1). Position 45
    // gives 15 + 45 x 180 / 90 = 105. With no page the thumb is the default 16 pixels, and 99 of
    // 99 over 184 pixels gives 199. A page of 50 over 10 values fills the track.
    struct Case {
        int minimum, maximum;
        unsigned page;
        int position;
        int length, start;
    } cases[] = {
        {0, 99, 10, 0, 20, 15},     {0, 99, 10, 45, 20, 105}, {0, 99, 10, 90, 20, 195},
        {0, 99, 10, 95, 20, 195},   // kept at the limit
        {0, 99, 0, 99, 16, 199},    // no page: the default thumb
        {0, 9, 50, 0, 200, 15},     // a page over the whole range
        {-50, 49, 25, -50, 50, 15}, {10, 10, 0, 10, 16, 15},
    };
    for (const Case& c : cases) {
        Configure(c.minimum, c.maximum, c.page, c.position);
        EXPECT_EQ(m_bar->ThumbLength(), c.length) << c.maximum << "/" << c.page << "@" << c.position;
        EXPECT_EQ(m_bar->ThumbStart(), c.start) << c.maximum << "/" << c.page << "@" << c.position;
    }
}

TEST_F(PnlScrollBarTest, HitTestNamesTheParts)
{
    Configure(0, 99, 10, 45);  // thumb 105..124
    // Rows 0..14 are the up arrow, 15..104 the page above the thumb, 105..124 the thumb, 125..214
    // the page below and 215..229 the down arrow. Anything outside the bar names no part.
    const std::pair<QPoint, int> cases[] = {
        {{8, 0}, SB_LINEUP},     {{8, 14}, SB_LINEUP},      {{8, 15}, SB_PAGEUP},        {{8, 104}, SB_PAGEUP},
        {{8, 105}, SB_THUMBPOSITION}, {{8, 124}, SB_THUMBPOSITION}, {{8, 125}, SB_PAGEDOWN}, {{8, 214}, SB_PAGEDOWN},
        {{8, 215}, SB_LINEDOWN}, {{8, 229}, SB_LINEDOWN},   {{8, 230}, kScrollPartNone}, {{-1, 50}, kScrollPartNone},
    };
    for (const auto& [point, part] : cases) EXPECT_EQ(m_bar->HitTestPart(point), part) << point.y();
}

TEST_F(PnlScrollBarTest, PositionsSurviveTheTripThroughTheThumb)
{
    for (int position = 0; position <= 90; ++position) {
        m_bar->SetScrollPos(position, false);
        // Each position converted to a thumb start and back comes back unchanged, so the rounding
        // never loses a step.
        EXPECT_EQ(m_bar->PositionOfThumb(m_bar->ThumbStart()), position);
    }
    EXPECT_EQ(m_bar->PositionOfThumb(0), 0) << "before the track";
    Configure(0, 9, 50, 0);
    EXPECT_EQ(m_bar->PositionOfThumb(100), 0) << "no room to move: the minimum";
}

TEST_F(PnlScrollBarTest, StandardOperationsKeepPositionAndPageInRange)
{
    // SetScrollPos returns the old position, 0, and keeps the new one within 0..90.
    EXPECT_EQ(m_bar->SetScrollPos(95, false), 0);
    EXPECT_EQ(m_bar->GetScrollPos(), 90);
    m_bar->SetScrollPos(-4, false);
    EXPECT_EQ(m_bar->GetScrollPos(), 0);
    m_bar->SetScrollPos(60, false);
    m_bar->SetScrollRange(0, 50, false);
    // Shrinking the range to 0..50 with page 10 pulls position 60 back to 50 - 10 + 1 = 41.
    EXPECT_EQ(m_bar->GetScrollPos(), 41);
    tagScrollInfo info;
    info.fMask = SIF_PAGE;
    info.nPage = 500;
    m_bar->SetScrollInfo(info, false);
    tagScrollInfo read;
    m_bar->GetScrollInfo(read, SIF_ALL);
    // A page of 500 is cut to the 51 values of the range, which leaves only position 0.
    EXPECT_EQ(read.nPage, 51u);
    EXPECT_EQ(read.nPos, 0);
}

TEST_F(PnlScrollBarTest, HeldPageAreaRepeatsAfterAPause)
{
    // The script holds the button for 1000 ms, then releases at the press point, inside the page
    // below the thumb.
    m_input.Wait(1000).Release({8, 200});
    m_bar->OnLButtonDown({8, 200});
    std::vector<long long> times;
    for (const Sent& s : m_sent) {
        EXPECT_EQ(s.code, SB_PAGEDOWN);
        times.push_back(s.at);
    }
    // One request comes at the press and the next after a 400 ms delay, then one every 100 ms up
    // to the release at 1000 ms.
    EXPECT_EQ(times, (std::vector<long long>{0, 400, 500, 600, 700, 800, 900, 1000}));
    // A finished press leaves no timer, capture or pressed part behind, and RanDry stays false, so
    // the press asked for no input beyond the script.
    EXPECT_FALSE(m_input.TimerRunning(CPnlScrollBar::kDelayTimer));
    EXPECT_FALSE(m_input.TimerRunning(CPnlScrollBar::kRepeatTimer));
    EXPECT_FALSE(m_input.HasCapture());
    EXPECT_EQ(m_bar->PressedPart(), kScrollPartNone);
    EXPECT_FALSE(m_input.RanDry());
}

TEST_F(PnlScrollBarTest, HeldArrowAndEndsOfAPress)
{
    // With the 400 ms delay, a release at 299 ms allows only the first request and one at 450 ms
    // adds the request at 400. A capture loss at 650 ms ends the press like a release, after the
    // requests at 400, 500 and 600.
    struct Case {
        const char* name;
        void (*script)(CScriptedInput&);
        size_t sends;
    } cases[] = {
        {"released before the pause ends", [](CScriptedInput& in) { in.Wait(299).Release({8, 5}); }, 1},
        {"held 450 ms", [](CScriptedInput& in) { in.Wait(450).Release({8, 5}); }, 2},
        {"capture lost", [](CScriptedInput& in) { in.Wait(650).LoseCapture(); }, 4},
    };
    for (const Case& c : cases) {
        m_sent.clear();
        CScriptedInput input;
        c.script(input);
        // Each case gets a fresh script, so steps left over from the previous case cannot run.
        m_bar->SetInputSource(&input);
        m_bar->OnLButtonDown({8, 5});
        EXPECT_EQ(m_sent.size(), c.sends) << c.name;
        for (const Sent& s : m_sent) EXPECT_EQ(s.code, SB_LINEUP) << c.name;
        EXPECT_FALSE(input.HasCapture()) << c.name;
        EXPECT_FALSE(input.RanDry()) << c.name;
    }
}

TEST_F(PnlScrollBarTest, ThumbDragTracksItsOwnPositionAndReportsTheEnd)
{
    std::vector<int> trackSeen;
    // This listener reads the bar during each track notification to check that a drag changes only
    // the track position.
    QObject::connect(m_bar.get(), &CPnlScrollBar::scroll, [&](CPnlScrollBar*, int code, int) {
        if (code != SB_THUMBTRACK) return;
        tagScrollInfo info;
        m_bar->GetScrollInfo(info, SIF_ALL);
        EXPECT_EQ(info.nPos, 0) << "nobody moved the position";
        trackSeen.push_back(info.nTrackPos);
    });
    // The press at row 20 lands in the thumb at 15..34, 5 pixels below its top. Moving to 60 puts
    // the thumb's start at 55, 40 of 180 pixels, so 40 x 90 / 180 = 20. At 400 the start is held
    // at the end (90), and at 30 the start is 25, giving 5.
    m_input.Move({8, 60}).Move({8, 400}).Move({8, 30}).Release({8, 30});
    m_bar->OnLButtonDown({8, 20});
    ASSERT_EQ(m_sent.size(), 4u);
    EXPECT_EQ(m_sent[0].code, SB_THUMBTRACK);
    EXPECT_EQ(m_sent[0].position, 20);
    EXPECT_EQ(m_sent[1].position, 90) << "kept inside the track";
    EXPECT_EQ(m_sent[2].position, 5);
    EXPECT_EQ(m_sent[3].code, SB_THUMBPOSITION);
    EXPECT_EQ(m_sent[3].position, 5);
    EXPECT_EQ(trackSeen, (std::vector<int>{20, 90, 5}));
    EXPECT_FALSE(m_bar->IsThumbDragged());
}

TEST_F(PnlScrollBarTest, PagingUntilTheThumbReachesThePointerTurnsIntoAThumbDrag)
{
    m_follow = true;  // the parent moves the position by 10 on each page request
    // The press at row 60 is below the thumb at 15..34. Page requests at 0 and 400 ms move the
    // position to 10, then 20, placing the thumb at 55..74 under the pointer. Moving to 80 with
    // the 5-pixel grab puts the start at 75, 60 of 180 pixels, so 30.
    m_input.Wait(500).Move({8, 80}).Release({8, 80});
    m_bar->OnLButtonDown({8, 60});
    std::vector<int> codes;
    for (const Sent& s : m_sent) codes.push_back(s.code);
    // Pages at 0 and 400 ms; at 500 ms the thumb (55..74) is under the pointer and follows it.
    EXPECT_EQ(codes, (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_THUMBTRACK}));
    EXPECT_EQ(m_sent.back().position, 30);
    EXPECT_FALSE(m_input.TimerRunning(CPnlScrollBar::kRepeatTimer));
}

TEST_F(PnlScrollBarTest, PaintsArrowsTrackAndThumb)
{
    // Position 45 puts the thumb at rows 105..124, so row 114 is inside it and row 60 is track.
    m_bar->SetScrollPos(45, false);
    QImage image(m_bar->size(), QImage::Format_RGB32);
    m_bar->Render(image);
    const QImage thumb = LoadBitmapResource(IDB_VSCROLL_THUMB);
    const QColor thumbMiddle(thumb.pixel(7, 20));
    EXPECT_EQ(cxtest::Pixel(image, 8, 114), thumbMiddle);
    EXPECT_NE(cxtest::Pixel(image, 8, 60), thumbMiddle) << "the track";
    const QImage arrow = LoadBitmapResource(IDB_VSCROLL_UP);
    EXPECT_EQ(cxtest::Pixel(image, 0, 0), QColor(arrow.pixel(0, 0)));

    m_bar->setEnabled(false);
    m_bar->Render(image);
    EXPECT_NE(cxtest::Pixel(image, 8, 114), thumbMiddle) << "no thumb on a disabled bar";
}

TEST_F(PnlScrollBarTest, PressedPageAreaIsFilled)
{
    QImage seen;
    QObject::connect(m_bar.get(), &CPnlScrollBar::scroll, [&](CPnlScrollBar*, int, int) {
        seen = QImage(m_bar->size(), QImage::Format_RGB32);
        m_bar->Render(seen);
    });
    m_input.Release({8, 200});
    m_bar->OnLButtonDown({8, 200});
    ASSERT_FALSE(seen.isNull());
    // While the request is handled, the pressed page below the thumb is drawn in this fill colour,
    // and row 25, inside the thumb at 15..34, is not.
    EXPECT_EQ(cxtest::Pixel(seen, 8, 200), QColor(0, 64, 64));
    EXPECT_NE(cxtest::Pixel(seen, 8, 25), QColor(0, 64, 64)) << "the thumb";
}

}  // namespace
