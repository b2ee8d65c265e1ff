// The track tab bar: tab widths and names, selection and removal, the four scroll buttons, the
// splitter, tab drags with the 16-tab copy rule (scripted input), and painting.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <string>
#include <vector>

#include "editor/controls/ControlsTest.h"
#include "editor/controls/ScriptedInput.h"
#include "editor/score/TrackTabBar.h"
#include "editor/score/TrackTabBarOwner.h"

namespace cxtest {
namespace {

using Bar = CTrackTabBar;

class RecordingTabOwner : public ITrackTabBarOwner {
public:
    IInputSource* input = nullptr;
    std::vector<QRect> invalidated;
    std::vector<Qt::CursorShape> cursors;
    std::vector<QCursor> dragCursors;
    std::vector<int> splits;

    QWidget* Window() override { return nullptr; }
    IInputSource* DragInput() override { return input; }
    void InvalidateRect(const QRect& rect) override { invalidated.push_back(rect); }
    void SetDragCursor(const QCursor& cursor) override { dragCursors.push_back(cursor); }
    void OnSplitterMoved(int right) override { splits.push_back(right); }
};

class TrackTabBarTest : public ControlsTest {
protected:
    // A bar at (0, 500) of the given width, without a scroll bar unless asked.
    void Make(int width, int tabs, QWidget* scrollBar = nullptr)
    {
        bar.Init(&owner, scrollBar);
        bar.SetRect(QRect(0, 500, width, 16));
        for (int i = 0; i < tabs; ++i) bar.AddTab(QStringLiteral("T"), qRgb(255, 255, 255), 0, i);
    }
    // A point on a tab's label, at the bar's middle height.
    QPoint OnTab(int index) const { return QPoint(bar.GetTabRect(index).left() + 30, 506); }

    RecordingTabOwner owner;
    Bar bar;
};

TEST_F(TrackTabBarTest, TabWidthsAreMultiplesOfEightAtLeast78)
{
    const std::vector<std::pair<int, int>> cases = {
        {0, 78}, {18, 78}, {20, 78}, {25, 80}, {28, 80}, {29, 88}, {36, 88}, {100, 152}, {99, 152},
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(Bar::TabWidthFor(text), width) << text;

    Make(1000, 0);
    bar.AddTab(QStringLiteral("A"), 0, 0, 0);
    EXPECT_EQ(bar.GetTab(0)->width, 78);
    const QString longName = QStringLiteral("Soprano lead vocal with harmonies");
    bar.AddTab(longName, 0, 0, 1);
    const int measured = QFontMetrics(bar.Font()).horizontalAdvance(longName.left(31));
    EXPECT_EQ(bar.GetTab(1)->width, Bar::TabWidthFor(measured));
    EXPECT_EQ(bar.GetTab(1)->width % 8, 0);
    // Tabs overlap by 6 pixels.
    EXPECT_EQ(bar.GetTab(1)->x, 72);
}

TEST_F(TrackTabBarTest, NamesKeepTheir31FirstCharacters)
{
    Make(1000, 0);
    const QString name = QStringLiteral("0123456789012345678901234567890123456789");
    bar.AddTab(name, 0, 0, 0);
    EXPECT_EQ(bar.GetTabName(0), name.left(31));
    bar.AddTab(name.left(31), 0, 0, 1);
    EXPECT_EQ(bar.GetTabName(1), name.left(31));
    bar.RenameTab(1, QStringLiteral("ボーカル") + name);
    EXPECT_EQ(bar.GetTabName(1).size(), 31);
    EXPECT_TRUE(bar.GetTabName(1).startsWith(QStringLiteral("ボーカル0123")));
    // A renamed tab is measured again and the tabs after it move.
    bar.AddTab(QStringLiteral("x"), 0, 0, 2);
    bar.RenameTab(1, QStringLiteral("y"));
    EXPECT_EQ(bar.GetTab(1)->width, 78);
    EXPECT_EQ(bar.GetTab(2)->x, bar.GetTab(1)->x + 72);
    EXPECT_EQ(bar.GetTabName(9), QString());
    EXPECT_EQ(bar.GetTabTrack(9), -1);
}

TEST_F(TrackTabBarTest, InsertSelectAndRemove)
{
    Make(1000, 0);
    EXPECT_EQ(bar.GetSelectedIndex(), -1);
    bar.AddTab(QStringLiteral("a"), 0, 0, 0);
    bar.AddTab(QStringLiteral("c"), 0, 0, 2);
    EXPECT_EQ(bar.InsertTabBefore(1, QStringLiteral("b"), 0, 0, 1), 1);
    EXPECT_EQ(bar.InsertTabAfter(2, QStringLiteral("d"), 0, 0, 3), 3);
    EXPECT_EQ(bar.InsertTabBefore(4, QStringLiteral("e"), 0, 0, 4), -1);
    EXPECT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.GetSelectedIndex(), 4);  // none selected: the count
    EXPECT_EQ(bar.SelectTab(3), -1);
    EXPECT_EQ(bar.SelectTab(3), 3);
    EXPECT_EQ(bar.SelectTab(1), 3);
    EXPECT_EQ(bar.GetSelectedIndex(), 1);

    // Removing the selected tab selects the next one; the selected last tab, the one before.
    bar.RemoveTab(1);
    EXPECT_EQ(bar.GetTabName(bar.GetSelectedIndex()), "c");
    bar.SelectTab(2);
    bar.RemoveTab(2);
    EXPECT_EQ(bar.GetSelectedIndex(), 1);
    EXPECT_EQ(bar.GetTabName(1), "c");
    EXPECT_EQ(bar.GetTab(1)->x, 72);
    bar.RemoveAll();
    EXPECT_EQ(bar.GetSelectedIndex(), -1);
}

TEST_F(TrackTabBarTest, MoveTabKeepsItsSelection)
{
    Make(1000, 0);
    for (const char* name : {"a", "b", "c", "d"}) bar.AddTab(QString::fromLatin1(name), 0, 0, 0);
    bar.SelectTab(0);
    EXPECT_EQ(bar.MoveTab(0, 3), 2);
    std::string order;
    for (int i = 0; i < bar.GetCount(); ++i) order += bar.GetTabName(i).toStdString();
    EXPECT_EQ(order, "bcad");
    EXPECT_EQ(bar.GetSelectedIndex(), 2);
    EXPECT_EQ(bar.MoveTab(2, -1), 3);
    EXPECT_EQ(bar.GetTabName(3), "a");
    EXPECT_EQ(bar.GetSelectedIndex(), 3);
    EXPECT_EQ(bar.MoveTab(3, 0), 0);
    EXPECT_EQ(bar.GetTabName(0), "a");
    EXPECT_EQ(bar.GetTab(3)->x, 3 * 72);
}

TEST_F(TrackTabBarTest, FourScrollButtons)
{
    // A row of 224 pixels (300 - 76) with six 78-pixel tabs at 0, 72, ..., 360.
    Make(300, 6);
    EXPECT_EQ(bar.GetRowRect(), QRect(76, 500, 224, 16));
    EXPECT_EQ(bar.Scroll(Bar::kFirst), 0);
    EXPECT_EQ(bar.Scroll(Bar::kPrevious), 0);
    EXPECT_EQ(bar.Scroll(Bar::kNext), 1);
    EXPECT_EQ(bar.GetScrollOffset(), 72);
    EXPECT_EQ(bar.Scroll(Bar::kPrevious), 1);
    EXPECT_EQ(bar.GetScrollOffset(), 0);
    // Last: tabs from the end while they fit: 78 + 72 + 72 = 222 < 224.
    EXPECT_EQ(bar.Scroll(Bar::kLast), 1);
    EXPECT_EQ(bar.GetScrollOffset(), 216);
    // Now the row fits: next and last do nothing.
    EXPECT_EQ(bar.Scroll(Bar::kNext), 0);
    EXPECT_EQ(bar.Scroll(Bar::kLast), 0);
    EXPECT_EQ(bar.Scroll(Bar::kFirst), 1);
    EXPECT_EQ(bar.GetScrollOffset(), 0);

    // Through the mouse: a release over the pressed button scrolls (4); a press dragged off
    // returns the button to its up state and does nothing.
    const QPoint next = bar.GetScrollButtonRect(Bar::kNext).center();
    EXPECT_EQ(bar.GetScrollButtonRect(Bar::kNext), QRect(31, 500, 15, 15));
    EXPECT_EQ(bar.OnLButtonDown(0, next), 0);
    EXPECT_EQ(bar.GetScrollButtonState(Bar::kNext), 1);
    EXPECT_EQ(bar.OnLButtonUp(0, next), Bar::kScrolled);
    EXPECT_EQ(bar.GetScrollOffset(), 72);
    EXPECT_EQ(bar.OnLButtonDown(0, next), 0);
    bar.OnMouseMove(Bar::kLButton, QPoint(200, 505));
    EXPECT_EQ(bar.GetScrollButtonState(Bar::kNext), 0);
    EXPECT_EQ(bar.OnLButtonUp(0, next), 0);
    EXPECT_EQ(bar.GetScrollOffset(), 72);
    // A row that fits never scrolls forward.
    Bar small;
    small.Init(&owner, nullptr);
    small.SetRect(QRect(0, 0, 1000, 16));
    small.AddTab(QStringLiteral("a"), 0, 0, 0);
    EXPECT_EQ(small.Scroll(Bar::kNext), 0);
    EXPECT_EQ(small.Scroll(Bar::kLast), 0);
}

TEST_F(TrackTabBarTest, HitTestingFollowsTheTabShape)
{
    Make(250, 3);
    // Tab 0 spans 76..154 at the top; its right edge slants 6 pixels in over 13 rows.
    EXPECT_EQ(bar.HitTestTab(QPoint(76, 500)), 0);
    EXPECT_EQ(bar.HitTestTab(QPoint(76 + 77, 500)), 0);  // in the overlap the earlier tab wins
    EXPECT_EQ(bar.HitTestTab(QPoint(147, 512)), 0);
    EXPECT_EQ(bar.HitTestTab(QPoint(149, 512)), 1);
    EXPECT_EQ(bar.HitTestTab(QPoint(75, 505)), -1);
    EXPECT_EQ(bar.HitTestTab(QPoint(100, 513)), -1);
    // Scrolled: a tab out of the row is not hit over the scroll buttons.
    bar.Scroll(Bar::kNext);
    EXPECT_EQ(bar.HitTestTab(QPoint(40, 505)), -1);
    EXPECT_EQ(bar.HitTestTab(QPoint(80, 505)), 1);
    EXPECT_EQ(bar.GetLabelRect(0), QRect());
    EXPECT_EQ(bar.GetLabelRect(1), QRect(76 + 18, 500, 78 - 24, 13));
}

TEST_F(TrackTabBarTest, PressesOnTabs)
{
    Make(1000, 3);
    CScriptedInput input;
    owner.input = &input;
    input.Release(OnTab(1));
    EXPECT_EQ(bar.OnLButtonDown(0, OnTab(1)), Bar::kSelectionChanged);
    EXPECT_EQ(bar.GetSelectedIndex(), 1);
    input.Release(OnTab(1));
    EXPECT_EQ(bar.OnLButtonDown(0, OnTab(1)), 0);
    // The play-mode mark: no drag, 32 (with the selection change).
    EXPECT_EQ(bar.OnLButtonDown(0, bar.GetMarkRect(2).center()), Bar::kMarkPressed | Bar::kSelectionChanged);
    EXPECT_EQ(bar.OnLButtonDblClk(0, OnTab(0)), Bar::kDoubleClicked);
    EXPECT_EQ(bar.OnLButtonDblClk(0, QPoint(900, 505)), 0);
    EXPECT_EQ(bar.OnRButtonDown(0, OnTab(0)), Bar::kSelectionChanged);
    EXPECT_EQ(bar.OnRButtonDown(0, OnTab(0)), 0);
    EXPECT_EQ(bar.OnLButtonDown(0, QPoint(500, 400)), 0);
    EXPECT_EQ(input.Remaining(), 0u);
}

// A tab drag: press on a tab, move after the delay, release (or cancel).
struct DragCase {
    const char* name;
    int tabs;
    bool ctrlAtPress;
    std::vector<char> during;  // 'c' Ctrl down, 'u' Ctrl up, 'k' OnKeyDown(Ctrl) from the window
    bool cancel;
    int result;
    int mode;
};

TEST_F(TrackTabBarTest, DragMovesOrCopiesUnder16Tabs)
{
    const std::vector<DragCase> cases = {
        {"plain drag moves", 3, false, {}, false, Bar::kTabMoved, Bar::kDragMove},
        {"Ctrl at the press copies", 3, true, {}, false, Bar::kTabCopied, Bar::kDragCopy},
        {"Ctrl pressed during the drag copies", 3, false, {'c'}, false, Bar::kTabCopied, Bar::kDragCopy},
        {"Ctrl pressed and released moves", 3, false, {'c', 'u'}, false, Bar::kTabMoved, Bar::kDragMove},
        {"15 tabs still copy", 15, true, {}, false, Bar::kTabCopied, Bar::kDragCopy},
        {"16 tabs: Ctrl at the press moves", 16, true, {}, false, Bar::kTabMoved, Bar::kDragMove},
        {"16 tabs: Ctrl during the drag keeps the move", 16, false, {'c'}, false, Bar::kTabMoved, Bar::kDragMove},
        {"16 tabs: copy recorded by the window reports the selection only", 16, false, {'k'}, false,
         Bar::kSelectionChanged, Bar::kNoDrag},
        {"Escape cancels", 3, false, {}, true, Bar::kSelectionChanged, Bar::kNoDrag},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTabOwner recorder;
        Bar b;
        b.Init(&recorder, nullptr);
        b.SetRect(QRect(0, 500, 2000, 16));
        for (int i = 0; i < c.tabs; ++i) b.AddTab(QStringLiteral("T"), 0, 0, i);
        b.SelectTab(1);
        CScriptedInput input;
        recorder.input = &input;
        const QPoint press(b.GetTabRect(0).left() + 30, 506);
        input.Wait(300);
        for (char step : c.during) {
            if (step == 'c') input.CtrlDown();
            if (step == 'u') input.CtrlUp();
            if (step == 'k') input.Timer(77);  // the window's key handler runs here
        }
        input.SetObserver([&](const InputEvent& in) {
            if (in.kind == InputKind::Timer && in.timerId == 77) b.OnKeyDown(Qt::Key_Control);
        });
        const QPoint target(b.GetTabRect(2).left() + 20, 520);  // height is ignored
        input.Move(target);
        if (c.cancel) {
            input.Escape();
        } else {
            input.Release(target);
        }
        EXPECT_EQ(b.OnLButtonDown(c.ctrlAtPress ? Bar::kCtrl : 0, press), c.result);
        EXPECT_EQ(b.GetDragResult().mode, c.mode);
        EXPECT_EQ(b.GetDragResult().source, 0);
        EXPECT_EQ(b.GetDragResult().target, 2);
        EXPECT_EQ(b.GetDragResult().kind, Bar::kBeforeTarget);
        EXPECT_FALSE(input.HasCapture());
        EXPECT_EQ(b.GetInsertionMarkRect(), QRect());
        EXPECT_EQ(input.Remaining(), 0u);
    }
}

TEST_F(TrackTabBarTest, DragTargetsAndInsertionMark)
{
    Make(2000, 3);
    CScriptedInput input;
    owner.input = &input;
    const QPoint press = OnTab(0);
    const int lastEnd = bar.GetTabRect(2).left() + bar.GetTabRect(2).width();
    std::vector<QRect> marks;
    std::vector<int> kinds;
    input.SetObserver([&](const InputEvent&) {
        marks.push_back(bar.GetInsertionMarkRect());
        kinds.push_back(bar.GetDragResult().kind);
    });
    input.Move(press + QPoint(10, 0)).Move(QPoint(bar.GetTabRect(1).left() + 40, 506)).Move(QPoint(lastEnd + 50, 506))
        .Move(QPoint(20, 506)).Release(QPoint(20, 506));
    EXPECT_EQ(bar.OnLButtonDown(0, press), Bar::kTabMoved);
    // Each entry is seen before the next input: the drag started over tab 0.
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_EQ(marks[1], QRect(bar.GetTabRect(0).left(), 494, 7, 3));
    EXPECT_EQ(kinds[2], Bar::kBeforeTarget);
    EXPECT_EQ(marks[2], QRect(bar.GetTabRect(1).left(), 494, 7, 3));
    EXPECT_EQ(kinds[3], Bar::kAfterLast);
    EXPECT_EQ(marks[3], QRect(lastEnd, 494, 7, 3));
    // Over the scroll buttons: no target, the mark stays where it was.
    EXPECT_EQ(kinds[4], Bar::kNoTarget);
    EXPECT_EQ(marks[4], marks[3]);
    EXPECT_EQ(bar.GetDragResult().kind, Bar::kNoTarget);
    EXPECT_EQ(bar.GetDragResult().target, 3);
    // The cursors: move during the drag, the arrow after it.
    ASSERT_GE(owner.dragCursors.size(), 2u);
    EXPECT_EQ(owner.dragCursors.back().shape(), Qt::ArrowCursor);
}

TEST_F(TrackTabBarTest, DragOutsideTheBarScrollsOneTabPerMove)
{
    Make(300, 6);
    CScriptedInput input;
    owner.input = &input;
    // The first move starts the drag; each later one outside the bar scrolls once.
    input.Move(QPoint(320, 506)).Move(QPoint(330, 506)).Move(QPoint(340, 506)).Move(QPoint(-5, 506));
    input.Release(QPoint(-5, 506));
    std::vector<int> offsets;
    input.SetObserver([&](const InputEvent&) { offsets.push_back(bar.GetScrollOffset()); });
    bar.OnLButtonDown(0, OnTab(0));
    EXPECT_EQ(offsets, (std::vector<int>{0, 0, 72, 144, 72}));
    EXPECT_EQ(bar.GetScrollOffset(), 72);
}

TEST_F(TrackTabBarTest, SplitterMovesTheScrollBarWithinItsLimits)
{
    QWidget scrollBar;
    scrollBar.setGeometry(400, 500, 300, 16);
    Make(400, 2, &scrollBar);
    EXPECT_EQ(bar.GetSplitterRect(), QRect(393, 500, 7, 17));
    EXPECT_EQ(bar.GetRowRect(), QRect(76, 500, 393 - 76, 16));
    EXPECT_EQ(bar.OnSetCursor(QPoint(395, 505)).shape(), Qt::BitmapCursor);
    EXPECT_EQ(bar.OnSetCursor(QPoint(300, 505)).shape(), Qt::ArrowCursor);

    CScriptedInput input;
    owner.input = &input;
    input.Move(QPoint(346, 505)).Release(QPoint(346, 505));
    EXPECT_EQ(bar.OnLButtonDown(0, QPoint(396, 505)), Bar::kSplitterMoved);
    EXPECT_EQ(bar.GetRect(), QRect(0, 500, 350, 16));
    EXPECT_EQ(scrollBar.geometry(), QRect(350, 500, 350, 16));
    EXPECT_EQ(bar.GetSplitterRect().left(), 343);
    EXPECT_EQ(owner.splits, std::vector<int>{350});
    // Far right: the scroll bar keeps 34 pixels; far left: the bar keeps the splitter.
    input.Move(QPoint(2000, 505)).Release(QPoint(2000, 505));
    bar.OnLButtonDown(0, QPoint(346, 505));
    EXPECT_EQ(scrollBar.geometry(), QRect(700 - 34, 500, 34, 16));
    input.Move(QPoint(-500, 505)).Release(QPoint(-500, 505));
    bar.OnLButtonDown(0, bar.GetSplitterRect().center());
    EXPECT_EQ(bar.GetRect().width(), 7);
    // Escape puts it back.
    input.Move(QPoint(200, 505)).Escape();
    EXPECT_EQ(bar.OnLButtonDown(0, bar.GetSplitterRect().center()), 0);
    EXPECT_EQ(bar.GetRect().width(), 7);
    EXPECT_EQ(scrollBar.geometry(), QRect(7, 500, 693, 16));
}

TEST_F(TrackTabBarTest, WithoutScrollBarNoSplitter)
{
    Make(500, 1);
    EXPECT_TRUE(bar.GetSplitterRect().isEmpty());
    EXPECT_EQ(bar.GetRowRect(), QRect(76, 500, 424, 16));
    EXPECT_EQ(bar.OnSetCursor(QPoint(497, 505)).shape(), Qt::ArrowCursor);
}

class FlatTabSkin : public ISkinSource {
public:
    RulerResources GetRulerResources() const override { return {}; }
    TabBarResources GetTabBarResources() const override
    {
        TabBarResources r;
        QImage tabs(48, 15, QImage::Format_ARGB32_Premultiplied);
        tabs.fill(qRgb(0, 0, 200));
        for (int y = 0; y < 15; ++y)
            for (int x = 24; x < 48; ++x) tabs.setPixel(x, y, qRgb(200, 0, 0));
        r.tabs = CImageList(QSize(8, 15));
        r.tabs.Add(tabs);
        QImage buttons(240, 15, QImage::Format_ARGB32_Premultiplied);
        buttons.fill(qRgb(0, 200, 0));
        r.scrollButtons = CImageList(QSize(15, 15));
        r.scrollButtons.Add(buttons);
        r.colour = qRgb(10, 20, 30);
        return r;
    }
};

TEST_F(TrackTabBarTest, PaintsTheSelectedTabLast)
{
    FlatTabSkin skin;
    bar.Init(&owner, nullptr, &skin);
    bar.SetRect(QRect(0, 0, 400, 16));
    for (int i = 0; i < 3; ++i) bar.AddTab(QStringLiteral("T"), qRgb(255, 255, 255), 2, i);
    bar.SelectTab(0);
    QImage image(400, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        bar.Draw(painter);
        bar.DrawTabs(painter);
    }
    EXPECT_EQ(image.pixel(10, 5), qRgb(0, 200, 0));     // scroll buttons
    EXPECT_EQ(image.pixel(70, 5), qRgb(10, 20, 30));    // the bar's colour
    EXPECT_EQ(image.pixel(76 + 75, 14), qRgb(200, 0, 0));  // the overlap shows the selected tab
    EXPECT_EQ(image.pixel(76 + 72 + 75, 14), qRgb(0, 0, 200));
    EXPECT_EQ(image.pixel(399, 5), qRgb(10, 20, 30));
}

}  // namespace
}  // namespace cxtest
