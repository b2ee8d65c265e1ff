// Real input through Qt Test on a shown score window (offscreen): the zoom buttons, the sash
// drag, the wheel by area, clicks clearing the time range, and drops of the icon format only.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "ScoreWndFixture.h"
#include "editor/controls/SkinButton.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/score/ChartClipboardFormat.h"
#include "editor/score/ScoreDropTarget.h"

namespace cxtest {
namespace {

// Adds to the score fixture a window that is really shown, plus helpers that deliver clicks and
// wheel turns the way the panes expect to receive them.
class ScoreWndInput : public ScoreWndTest {
protected:
    // Builds the window over a song 100 * 1920 clocks long and shows it active. A failed
    // activation is only a non-fatal expectation, so the test still goes on with the window.
    CScoreWnd& Shown(int width = 1000, int height = 700)
    {
        CScoreWnd& w = Make(width, height, 100 * 1920);
        EXPECT_TRUE(ShowActive(w));
        return w;
    }
    // A click whose release reaches the panes' modal press loops (a press on the roll waits in one).
    static void ClickAt(QWidget* target, QPoint point, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The release is queued on a zero-delay timer before the press is sent. A press that
        // enters a modal loop does not return until that loop sees the release. The loop processes
        // events, the timer fires, and the release ends the loop. Sending the release after the
        // press would block forever.
        QTimer::singleShot(0, target, [=] { QTest::mouseRelease(target, button, modifiers, point); });
        QTest::mousePress(target, button, modifiers, point);
        // When the press returns at once, with no loop, this flushes the queued release so the
        // click is complete before the caller checks state.
        QCoreApplication::processEvents();
    }
    void Wheel(QWidget* target, QPoint point, int delta, Qt::MouseButtons buttons = Qt::NoButton)
    {
        // The angle delta is (0, delta) and the pixel delta is empty. A delta of -120 is one notch
        // toward the user. sendEvent delivers the event synchronously, so the scroll state can be
        // read right after.
        QWheelEvent event(QPointF(point), QPointF(target->mapToGlobal(point)), QPoint(), QPoint(0, delta), buttons,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(ScoreWndInput, ZoomButtonsStepTheScale)
{
    CScoreWnd& w = Shown();
    // The zoom index goes 7 to 8, then 7, then 6. The clicks on the buttons must also leave
    // keyboard focus on the window.
    QTest::mouseClick(w.ZoomInButton(), Qt::LeftButton);
    EXPECT_EQ(w.GetZoomIndex(), 8);
    QTest::mouseClick(w.ZoomOutButton(), Qt::LeftButton);
    QTest::mouseClick(w.ZoomOutButton(), Qt::LeftButton);
    EXPECT_EQ(w.GetZoomIndex(), 6);
    tagGridResolution r{};
    w.GetRuler().GetGridManager().GetGridResolution(&r);
    EXPECT_EQ(r.screenResolution, 80);
    EXPECT_TRUE(w.hasFocus());
}

TEST_F(ScoreWndInput, SashDragGivesTheControlPaneItsNewHeight)
{
    CScoreWnd& w = Shown();
    const QRect sash = w.SashRect();
    // The press lands one pixel inside the sash. Moving 150 pixels up grows the control pane from
    // 110 to 260.
    const QPoint press(500, sash.top() + 1);
    const QPoint drop(500, press.y() - 150);
    // As in ClickAt, the moves and release are queued because the press starts a modal drag that
    // runs until release.
    QTimer::singleShot(0, &w, [&w, press, drop] {
        QTest::mouseMove(&w, press + QPoint(0, -10));
        QTest::mouseMove(&w, drop);
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, drop);
    });
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(w.GetCtrlHeight(), 110 + 150);
    EXPECT_EQ(w.GetLayout().ctrlGraph.height(), 260);
    EXPECT_EQ(w.SashRect().top(), sash.top() - 150);
    // Once the drag ends, no widget may still hold the mouse grab.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // Dragged far up, the roll keeps 81 pixels under its top; far down, the pane keeps 110.
    const QRect sash2 = w.SashRect();
    QTimer::singleShot(0, &w, [&w, sash2] {
        QTest::mouseMove(&w, QPoint(500, sash2.top() - 20));
        QTest::mouseMove(&w, QPoint(500, 5));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
    });
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, sash2.top()));
    // Drag limits clamp the sash: it stays 81 pixels below the roll's top going up, and the pane
    // stays 110 pixels tall going down.
    EXPECT_EQ(w.SashRect().top(), w.GetLayout().roll.top() + 81);
    const QRect sash3 = w.SashRect();
    QTimer::singleShot(0, &w, [&w, sash3] {
        QTest::mouseMove(&w, QPoint(500, sash3.top() + 20));
        QTest::mouseMove(&w, QPoint(500, 699));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, 699));
    });
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, sash3.top()));
    EXPECT_EQ(w.GetCtrlHeight(), 110);

    // Escape cancels: nothing moves.
    const QRect sash4 = w.SashRect();
    QTimer::singleShot(0, &w, [&w, sash4] {
        QTest::mouseMove(&w, QPoint(500, sash4.top() - 30));
        QTest::mouseMove(&w, QPoint(500, sash4.top() - 60));
        // Escape ends the drag loop without a release, and the sash stays exactly where it was.
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(500, sash4.top()));
    EXPECT_EQ(w.SashRect(), sash4);
}

TEST_F(ScoreWndInput, WheelScrollsByArea)
{
    CScoreWnd& w = Shown();
    const ScoreLayout& l = w.GetLayout();
    // Over the keyboard and the roll: vertical lines, page with the middle button held.
    Wheel(&w, l.keyboard.center(), -120);
    // One notch scrolls 20 rows down. With the middle button held it moves a page of 80: 20 + 80 =
    // 100. An upward notch then takes it back to 80.
    EXPECT_EQ(w.GetVerticalScroll(), 20);
    Wheel(&w, l.roll.center(), -120, Qt::MiddleButton);
    EXPECT_EQ(w.GetVerticalScroll(), 100);
    Wheel(&w, l.roll.center(), 120);
    EXPECT_EQ(w.GetVerticalScroll(), 80);
    // Over the ruler and the control pane's graph: horizontal.
    Wheel(&w, l.ruler.center(), -120);
    // Horizontally a notch is 30, and a page with the middle button is 120: 30 + 120 = 150.
    EXPECT_EQ(w.GetRuler().m_scrollPos, 30);
    Wheel(&w, l.ctrlGraph.center(), -120, Qt::MiddleButton);
    EXPECT_EQ(w.GetRuler().m_scrollPos, 150);
    // The panel and the corner ignore it.
    Wheel(&w, l.panel.center(), -120);
    Wheel(&w, l.corner.center(), -120);
    EXPECT_EQ(w.GetRuler().m_scrollPos, 150);
    EXPECT_EQ(w.GetVerticalScroll(), 80);
}

TEST_F(ScoreWndInput, ClicksOutsideTheRangesPanesClearIt)
{
    CScoreWnd& w = Shown();
    const ScoreLayout& l = w.GetLayout();
    CScoreButtonPanel& panel = w.GetButtonPanel();
    // The range is set again before each click, so each case starts with the same selection.
    auto withRange = [&] { w.GetRuler().SetTimeRange(5 * 1920, 6 * 1920); };
    struct Click {
        const char* what;
        QPoint point;
        bool keeps;
    };
    const Click clicks[] = {
        {"sash", w.SashRect().center(), true},
        {"first file button", panel.GetButtonRect(CScoreButtonPanel::kFileGroup, 0).center(), true},
        {"stop button", panel.GetButtonRect(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kStop).center(), true},
        {"panel outside its buttons", QPoint(l.panel.right() - 2, l.panel.bottom() - 1), false},
        // The roll drops the range for a press on empty rows, the graph for a press that did nothing.
        {"empty rows", l.roll.center(), false},
        {"empty graph", l.ctrlGraph.center(), false},
        {"keyboard", l.keyboard.center(), false},
        {"lane header", l.ctrlHeader.topLeft() + QPoint(2, 2), false},
        {"corner", l.corner.center(), false},
    };
    // Each click is made through ClickAt because the roll's press waits in a modal loop. Follow
    // must stay on after every click, whether the range was kept or dropped.
    for (const Click& c : clicks) {
        withRange();
        ClickAt(&w, c.point);
        EXPECT_EQ(w.HasTimeRange(), c.keeps) << c.what;
        EXPECT_TRUE(w.GetFollow()) << c.what;
    }
}

TEST_F(ScoreWndInput, DropsTakeOnlyTheIconFormat)
{
    CScoreWnd& w = Shown();
    CScoreDropTarget& target = w.GetDropTarget();
    const QPoint inRoll = w.GetLayout().roll.center();
    QMimeData text;
    text.setText(QStringLiteral("C3"));
    // Plain text is refused on entry, so no drag state is set up for it.
    EXPECT_EQ(target.OnDragEnter(&text, Qt::NoModifier, inRoll), Qt::IgnoreAction);
    std::unique_ptr<QMimeData> icon(chartclip::ToMime({chartclip::kKindIcon, 0x04040001}));
    EXPECT_EQ(target.OnDragOver(icon.get(), Qt::NoModifier, inRoll), Qt::CopyAction);
    // An accepted drag over the roll records the point and turns follow off while the drag lasts.
    EXPECT_EQ(target.GetDragPoint(), inRoll);
    EXPECT_FALSE(w.GetFollow());
    EXPECT_FALSE(target.IsScrollTimerActive());
    // Outside the roll the drag-scroll timer runs until the drag leaves.
    const QPoint overRuler = w.GetLayout().ruler.center();
    target.OnDragOver(icon.get(), Qt::NoModifier, overRuler);
    EXPECT_TRUE(target.IsScrollTimerActive());
    // Waiting three timer intervals gives the drag-scroll timer time to fire at least once.
    QTest::qWait(3 * CScoreDropTarget::kScrollIntervalMs);
    EXPECT_GT(w.DragScrollCount(), 0);
    target.OnDragLeave();
    EXPECT_FALSE(target.IsScrollTimerActive());
    // Leaving resets the drag point to (-1, -1), stops the timer and turns follow back on.
    EXPECT_EQ(target.GetDragPoint(), QPoint(-1, -1));
    EXPECT_TRUE(w.GetFollow());
    // Through the widget's own handlers: another format is refused.
    QDragEnterEvent refused(inRoll, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDragEnterEvent taken(inRoll, Qt::CopyAction | Qt::MoveAction, icon.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &taken);
    EXPECT_TRUE(taken.isAccepted());
    EXPECT_EQ(taken.dropAction(), Qt::CopyAction);
}

TEST(ChartClipboardFormat, PacksEightLittleEndianBytes)
{
    const chartclip::ChartClipData data{3, 0x01020304};
    const QByteArray bytes = chartclip::Pack(data);
    // The first field packs as 03 00 00 00 and the second as 04 03 02 01, each four bytes with the
    // low byte first.
    EXPECT_EQ(bytes, QByteArray("\x03\x00\x00\x00\x04\x03\x02\x01", 8));
    EXPECT_EQ(chartclip::Unpack(bytes), data);
    // Unpack needs exactly eight bytes, so both 7 and 9 bytes give no value. FromMime refuses a
    // four-byte payload the same way.
    EXPECT_EQ(chartclip::Unpack(bytes.left(7)), std::nullopt);
    EXPECT_EQ(chartclip::Unpack(bytes + QByteArray(1, '\0')), std::nullopt);
    QMimeData wrongSize;
    wrongSize.setData(chartclip::kMimeType, QByteArray(4, '\1'));
    EXPECT_EQ(chartclip::FromMime(&wrongSize), std::nullopt);
}

}  // namespace
}  // namespace cxtest
