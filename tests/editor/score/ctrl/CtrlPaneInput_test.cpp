// Real input: a window that hosts the pane as the score window does (paint, mouse forwarded in
// its client coordinates, drags through its own event loop) takes a pencil stroke across the
// Dynamics lane from Qt Test's mouse events.
#include "CtrlFixture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "editor/score/CtrlTrackPane.h"

namespace ctrltest {
namespace {

// A widget that is its own pane owner, as the score window is: it paints the pane and forwards
// left presses and every move in its own client coordinates. No release handler is needed, because
// the assertion after the press below requires the pane's button-down handler to keep running
// until the timer has sent the release.
class PaneHost : public QWidget, public ICtrlPaneOwner {
public:
    CCtrlTrackPane pane;
    CTimeRuler* ruler = nullptr;

    QWidget* Window() override { return this; }
    // A null rectangle repaints the whole widget; any other repaints only that area.
    void InvalidateRect(const QRect& rect) override { rect.isNull() ? update() : update(rect); }
    void UpdateNow() override { repaint(); }
    void ShowPosition(int, int32_t) override {}
    void ShowReadout(int, int32_t) override {}
    void ScrollStep(int) override {}
    void SetRedraw(bool) override {}
    void PostCommand(int) override {}
    int TrackPopupMenu(QMenu&, QPoint) override { return 0; }

protected:
    // The background goes first so that the pane's content is drawn over it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        pane.DrawBackground(painter);
        pane.Paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            pane.OnLButtonDown(0, event->position().toPoint().x(), event->position().toPoint().y());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        pane.OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
    }
};

using PaneInput = CtrlTest;

TEST_F(PaneInput, APencilStrokeAcrossTheLane)
{
    TrackBuilder b;
    // Break points on list 19, which the lane table maps to lane type 5, at clocks 2400, 3500 and
    // 9000 with values 64, 100 and 30.
    b.Points(19, {{2400, 64, 0}, {3500, 100, 0}, {9000, 30, 0}});
    UseTrack(std::move(b));
    PaneHost host;
    host.resize(2000, 260);
    host.pane.Create(&host, &rig.ruler);
    host.pane.SetHeaderRect(QRect(0, 100, 130, 140));
    host.pane.SetGraphRect(QRect(130, 100, 1870, 140));
    host.pane.SetTrack(&under->track);
    ASSERT_TRUE(host.pane.SetLaneType(5, true));
    host.pane.SetEditMode(CCtrlToolContext::kPencil);
    host.pane.Context().pencilShape = CCtrlToolContext::kFreehand;
    ASSERT_TRUE(cxtest::ShowActive(host));
    const int y = 150;
    // Every point has the same y, so the whole freehand stroke should write one value from X(3000)
    // rightwards.
    const std::vector<QPoint> path = {{X(3000) + 20, y}, {X(3000) + 60, y}, {X(3000) + 120, y}, {X(3000) + 200, y}};
    int step = 0;
    QTimer timer;
    timer.setInterval(20);
    // Each tick sends the next move; the tick after the last move sends the release and stops the
    // timer, so a finished stroke leaves step at path.size() + 1.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (step < static_cast<int>(path.size())) {
            QTest::mouseMove(&host, path[static_cast<size_t>(step)]);
        } else {
            QTest::mouseRelease(&host, Qt::LeftButton, {}, path.back());
            timer.stop();
        }
        ++step;
    });
    timer.start();
    QTest::mousePress(&host, Qt::LeftButton, {}, {X(3000), y});
    // This holds only if every tick, the release included, ran before the press returned.
    EXPECT_GT(step, static_cast<int>(path.size()));
    const CBreakPointList& list = *under->track.GetBreakPointList(19, 0);
    // The expected value comes from the tool's own y mapping, so the check does not depend on the
    // graph's scale.
    const int value = host.pane.GetTool()->YToValue(y);
    std::vector<uint32_t> inside;
    for (const tagBreakPoint& p : list) {
        if (p.clock >= 3000 && p.clock <= 4000) {
            inside.push_back(p.clock);
            EXPECT_EQ(p.value, value) << p.clock;
        }
    }
    ASSERT_FALSE(inside.empty());
    // The first written point sits exactly at the press clock, and the point at 3500, which had
    // the value 100, now carries the stroke's value.
    EXPECT_EQ(inside.front(), 3000u);
    // 2400 and 9000 lie outside the stroke and must survive it.
    EXPECT_EQ(list.front().clock, 2400u);  // outside the stroke
    EXPECT_EQ(list.back().clock, 9000u);
    EXPECT_TRUE(under->track.CanUndo());
}

}  // namespace
}  // namespace ctrltest
