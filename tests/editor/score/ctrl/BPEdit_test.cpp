// The curve editor: the graph's geometry and edits (undo and redo of one step, deletes with
// fixed points, drags that stop at the curve's ends, long curves, paste near the end, the
// pencil at the ends), its painting, and the dialog through real keys: Ctrl+Z, Ctrl+Y and
// Delete, and the tool, step and shape kept from one opening to the next.
#include "CtrlFixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QToolBar>

#include "editor/controls/SpinEdit.h"
#include "editor/score/BPEditCtrl.h"
#include "editor/score/BPEditDlg.h"
#include "editor/score/BreakPointListEdit.h"

namespace ctrltest {
namespace {

tagBPEditGraphParams Params(uint32_t length, uint32_t clocksPerBeat = 480)
{
    return {4u | clocksPerBeat << 16, length, 0, 64, 127, 0, 0, 0, 0};
}

class CurveEditor : public cxtest::RulerTest {
protected:
    void SetUp() override
    {
        cxtest::RulerTest::SetUp();
        graph.resize(600, 240);
        graph.SetGraphParams(Params(1920));
        graph.SetInputSource(&input);
        graph.SetCurve({{0, 64, 0x8000}, {480, 100, 0}, {960, 30, 0}, {1920, 64, 0x8000}});
    }
    std::vector<std::tuple<uint32_t, int, int>> Points()
    {
        std::vector<std::tuple<uint32_t, int, int>> points;
        for (const tagBreakPoint& p : graph.Curve()) points.emplace_back(p.clock, p.value, p.flags);
        return points;
    }
    tagBreakPoint* At(uint32_t clock)
    {
        for (tagBreakPoint& p : graph.Curve()) {
            if (p.clock == clock) return &p;
        }
        return nullptr;
    }
    CScriptedInput input;
    CBPEditGraphWnd graph;
};

TEST_F(CurveEditor, ALengthOrBeatOfZeroCountsAsOne)
{
    for (const tagBPEditGraphParams& params : {Params(0), Params(1920, 0), Params(0, 0)}) {
        graph.SetGraphParams(params);
        EXPECT_GE(graph.PixelsPerBeat(), 1);
        EXPECT_GE(graph.ClocksPerBeat(), 1);
        EXPECT_GE(graph.XToClock(100), 0);
        EXPECT_GE(graph.ScrollMaximum(), 0);
        QImage image(600, 240, QImage::Format_RGB32);
        graph.render(&image);  // paints without dividing by zero
    }
}

TEST_F(CurveEditor, ALongCurveDragsByMoreThanSixteenBits)
{
    graph.SetGraphParams(Params(40000));
    graph.SetCurve({{0, 64, 0x8000}, {1000, 10, 1}, {40000, 64, 0x8000}});
    EXPECT_EQ(graph.ApplyDrag(At(1000), 35000, 0, false), 1);
    EXPECT_EQ(Points(), (std::vector<std::tuple<uint32_t, int, int>>{{0, 64, 0x8000}, {36000, 10, 1}, {40000, 64, 0x8000}}));
    // Past the end the whole group stops at the length.
    EXPECT_EQ(graph.ApplyDrag(At(36000), 35000, 0, false), 1);
    ASSERT_NE(At(40000), nullptr);
    EXPECT_EQ(At(40000)->value, 10);  // landed on the fixed end point: it takes the value
}

TEST_F(CurveEditor, ADragBeforeClockZeroStopsTheGroupThere)
{
    At(480)->flags = 1;
    At(960)->flags = 1;
    EXPECT_EQ(graph.ApplyDrag(At(480), -5000, 0, false), 1);
    EXPECT_EQ(Points(), (std::vector<std::tuple<uint32_t, int, int>>{
                            {0, 100, 0x8000}, {480, 30, 1}, {1920, 64, 0x8000}}));
}

TEST_F(CurveEditor, DeletesUndoAndRedo)
{
    // One fixed and one free point: the free one goes, without a message.
    At(0)->flags |= 1;
    At(480)->flags |= 1;

    EXPECT_EQ(graph.DeleteSelected(), 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(At(480), nullptr);
    // A lone fixed point cannot be deleted.
    graph.SelectAll(false);
    At(1920)->flags |= 1;
    EXPECT_EQ(graph.DeleteSelected(), 0);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"Cannot delete !"}));
    // A second edit; undo gives the curve before it, and only one step back exists.
    graph.SelectAll(false);
    At(960)->flags |= 1;
    const auto afterFirst = Points();
    ASSERT_EQ(graph.SetSelectedValue(90), 1);
    const auto afterSecond = Points();
    EXPECT_EQ(graph.Undo(), 1);
    EXPECT_EQ(Points(), afterFirst);
    EXPECT_FALSE(graph.CanUndo());
    EXPECT_EQ(graph.Undo(), 0);
    EXPECT_EQ(graph.Redo(), 1);
    EXPECT_EQ(Points(), afterSecond);
    EXPECT_TRUE(graph.IsModified());

}

TEST_F(CurveEditor, PencilPointsAtTheEndsInsertNothing)
{
    graph.SetTool(CBPEditGraphWnd::kPencil);
    graph.SetShape(0);
    graph.SelectAll(false);
    graph.SetCurve({});
    const int y = graph.ValueToY(50);
    EXPECT_EQ(graph.OnLButtonDown(0, graph.ClockToX(0), y), 0);
    EXPECT_EQ(graph.OnLButtonDown(0, graph.ClockToX(1920), y), 0);
    EXPECT_TRUE(graph.Curve().empty());
    EXPECT_EQ(graph.OnLButtonDown(0, graph.ClockToX(960), y), 1);
    ASSERT_EQ(graph.Curve().size(), 1u);
    EXPECT_EQ(graph.Curve().front().value, graph.YToValue(y));
    EXPECT_FALSE(graph.SetTool(1));  // tool 1 is never set
}

TEST_F(CurveEditor, PasteNearTheEndKeepsWhatFits)
{
    At(480)->flags |= 1;
    At(960)->flags |= 1;
    ASSERT_EQ(graph.Copy(), 1);
    EXPECT_TRUE(graph.CanPaste());
    EXPECT_EQ(graph.CanCopy(), false);  // the copy deselects
    graph.SetPastePosition(1500);
    EXPECT_EQ(graph.Paste(), 1);
    ASSERT_NE(At(1500), nullptr);
    EXPECT_EQ(At(1500)->value, 100);
    EXPECT_EQ(graph.Curve().size(), 5u);  // the entry at 1980 was past the length
}

TEST_F(CurveEditor, DraggingWithTheMouse)
{
    const QPoint h(graph.ClockToX(480), graph.ValueToY(100));
    input.Move(h + QPoint(10, 0)).Move(h + QPoint(40, 0)).Release(h + QPoint(40, 0));
    EXPECT_EQ(graph.OnLButtonDown(0, h.x(), h.y()), 1);
    EXPECT_EQ(At(480), nullptr);
    const auto moved = std::find_if(graph.Curve().begin(), graph.Curve().end(),
                                    [](const tagBreakPoint& p) { return p.value == 100; });
    ASSERT_NE(moved, graph.Curve().end());
    EXPECT_EQ(moved->clock, static_cast<uint32_t>(graph.XToClock(h.x() + 40)));
    EXPECT_TRUE(bplist::IsSelected(*moved));
}

TEST_F(CurveEditor, AFixedPointIsAWhiteCircle)
{
    QImage image(600, 240, QImage::Format_RGB32);
    graph.SetBackColor(QColor(240, 240, 240));
    graph.render(&image);
    const QPoint fixed(graph.ClockToX(1920), graph.ValueToY(64));
    EXPECT_EQ(image.pixel(fixed), qRgb(255, 255, 255));
    const QPoint free(graph.ClockToX(960), graph.ValueToY(30));
    EXPECT_EQ(image.pixel(free), qRgb(0xA0, 0xA0, 0xA0));
    At(960)->flags |= 1;
    graph.render(&image);
    EXPECT_EQ(image.pixel(free), qRgb(0, 255, 214));
}

TEST_F(CurveEditor, TheRulerDividesEachBeatByTheRoomItHas)
{
    // Two measures of four beats fill a graph 1000 pixels wide at 100 % (120 pixels a beat).
    graph.resize(1000, 240);
    graph.SetGraphParams(Params(2 * 1920));
    graph.SetCurve({});
    graph.SetPastePosition(10);
    // A hidden window gets its resize (which fits the zoom) at its first painting: laid out
    // first, as when shown.
    QImage image(graph.size(), QImage::Format_RGB32);
    graph.render(&image);
    const int label = QFontMetrics(graph.font()).horizontalAdvance("00:0:000");
    ASSERT_TRUE(label > 36 && label <= 54) << label << ": the zooms below were chosen for labels of 37 to 54 pixels";
    struct Case {
        int zoom;  // 50 %: 56 pixels a beat; 100 %: 120; 200 %: 240; 500 %: 608
        int subdivisions;
    };
    for (const Case c : {Case{1, 0}, Case{3, 2}, Case{7, 4}, Case{12, 8}}) {
        ASSERT_EQ(graph.SetZoom(c.zoom), 1);
        graph.SetScrollOffset(-3);
        const CBPEditGraphWnd::RulerLayout& layout = graph.GetRulerLayout();
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + ", " + std::to_string(graph.PixelsPerBeat()) + " pixels a beat");
        EXPECT_EQ(layout.subdivisions, c.subdivisions);
        EXPECT_TRUE(layout.beatLabels);
        EXPECT_TRUE(layout.fullMeasureLabels);
        const int expected = c.subdivisions;

        const std::vector<CBPEditGraphWnd::RulerMark> marks = graph.RulerMarks();
        ASSERT_FALSE(marks.empty());
        // The first measure in view, then its beats and subdivisions.
        const auto measure = std::find_if(marks.begin(), marks.end(), [](const auto& m) {
            return m.kind == CBPEditGraphWnd::kMeasureMark;
        });
        ASSERT_NE(measure, marks.end());
        const int number = graph.XToClock(measure->x) / 1920;
        EXPECT_EQ(measure->label, layout.fullMeasureLabels ? QString::asprintf("%d:0:000", number) : QString::number(number));
        std::vector<QString> within;
        for (auto m = measure + 1; m != marks.end() && m->kind != CBPEditGraphWnd::kBeatMark; ++m) within.push_back(m->label);
        std::vector<QString> ticks;
        for (int k = 1; k < expected; ++k) ticks.push_back(QString::number(480 * k / expected));
        EXPECT_EQ(within, ticks);
        const auto beat = std::find_if(measure, marks.end(), [](const auto& m) { return m.kind == CBPEditGraphWnd::kBeatMark; });
        ASSERT_NE(beat, marks.end());
        EXPECT_EQ(beat->label, layout.beatLabels ? QString::asprintf("%d:2:000", number) : QString());

        // Painted: a full-height line at the measure, 8-pixel beat ticks and 4-pixel subdivision
        // ticks standing on the base line, labels beside them, and the grid lines below.
        graph.render(&image);
        const int base = CBPEditGraphWnd::kRulerHeight - CBPEditGraphWnd::kRulerBaseInset;
        const QRgb tick = qRgb(0xC0, 0xC0, 0xC0);
        const int gridY = graph.GraphRect().top() + graph.GraphRect().height() / 4;
        const QRgb grid[] = {qRgb(0x80, 0x80, 0x80), qRgb(0xC0, 0xC0, 0xC0), qRgb(0xE0, 0xE0, 0xE0)};
        const int height[] = {base, 8, 4};
        for (const auto& m : marks) {
            if (m.x + 12 >= graph.width()) continue;
            SCOPED_TRACE("mark at " + std::to_string(m.x) + " " + m.label.toStdString());
            EXPECT_EQ(image.pixel(m.x, base - height[m.kind] + 1), tick);
            EXPECT_EQ(image.pixel(m.x, gridY), grid[m.kind]);
            if (m.kind == CBPEditGraphWnd::kSubdivisionMark && c.zoom == 12) {
                EXPECT_EQ(image.pixel(m.x, base - 6), qRgb(0, 0, 0));  // only 4 pixels high
            }
            if (!m.label.isEmpty()) {
                bool text = false;
                for (int x = m.x + 2; x < m.x + 10; ++x) {
                    for (int y = 2; y < base - 4; ++y) text = text || image.pixel(x, y) != qRgb(0, 0, 0);
                }
                EXPECT_TRUE(text);
            }
        }
    }
}

TEST_F(CurveEditor, NarrowMeasuresAreLabelledByTheirNumberAlone)
{
    graph.SetGraphParams(Params(32 * 1920));  // 25 % leaves a beat a few pixels
    ASSERT_EQ(graph.SetZoom(0), 1);
    EXPECT_FALSE(graph.GetRulerLayout().fullMeasureLabels);
    EXPECT_FALSE(graph.GetRulerLayout().beatLabels);
    EXPECT_EQ(graph.GetRulerLayout().subdivisions, 0);
    std::vector<QString> labels;
    for (const auto& m : graph.RulerMarks()) {
        if (m.kind == CBPEditGraphWnd::kMeasureMark && labels.size() < 3) labels.push_back(m.label);
        if (m.kind != CBPEditGraphWnd::kMeasureMark) {
            EXPECT_TRUE(m.label.isEmpty());
        }
    }
    EXPECT_EQ(labels, (std::vector<QString>{"0", "1", "2"}));
}

TEST_F(CurveEditor, AFreehandStrokePastTheRightEdgeScrollsAndKeepsDrawing)
{
    graph.SetGraphParams(Params(16 * 480));
    ASSERT_EQ(graph.SetZoom(12), 1);
    graph.SetScrollOffset(-3);
    graph.SetCurve({});
    graph.SetTool(CBPEditGraphWnd::kPencil);
    graph.SetShape(4);
    graph.SetStep(30);
    const QRect area = graph.GraphRect();
    const int right = area.right();
    const int lastVisible = graph.XToClock(right);
    const QPoint press(right - 100, graph.ValueToY(40));
    const int yHigh = graph.ValueToY(100);
    const int high = graph.YToValue(yHigh);
    input.Move(press + QPoint(50, 0));
    // Each move past the edge scrolls one step (a move to the same place is no move).
    for (int i = 0; i < 20; ++i) input.Move(QPoint(right + 30 + i, yHigh));
    input.Release(QPoint(right + 49, yHigh));
    EXPECT_EQ(graph.OnLButtonDown(0, press.x(), press.y()), 1);
    // Twenty moves past the edge scrolled the view 200 pixels; the stroke ran on to the edge.
    EXPECT_EQ(graph.ScrollOffset(), -3 + 200);
    ASSERT_GE(graph.Curve().size(), 3u);
    EXPECT_EQ(graph.Curve().front().clock, static_cast<uint32_t>(graph.XToClock(press.x() - 200)));
    EXPECT_EQ(graph.Curve().back().clock, static_cast<uint32_t>(graph.XToClock(right)));
    EXPECT_GT(graph.Curve().back().clock, static_cast<uint32_t>(lastVisible));
    EXPECT_EQ(graph.Curve().back().value, high);
    // The first step past the edge ended the rise from the press (at the edge's column after
    // one step of 10 pixels); what was drawn while scrolling on holds the pointer's value.
    const auto riseEnd = static_cast<uint32_t>(graph.XToClock(right + 10 - 200));
    int late = 0;
    for (const tagBreakPoint& p : graph.Curve()) {
        if (p.clock <= riseEnd) continue;
        EXPECT_EQ(p.value, high) << "at clock " << p.clock;
        ++late;
    }
    EXPECT_GE(late, 1);
}

class CurveDialog : public cxtest::RulerTest {
protected:
    void SetUp() override
    {
        cxtest::RulerTest::SetUp();
        CBPEditDlg::Memory() = {};
    }
};

TEST_F(CurveDialog, EditKeysReachTheGraph)
{
    CBPEditDlg dlg;
    dlg.m_curve = {{0, 64, 0x8000}, {480, 100, 1}, {1920, 64, 0x8000}};
    dlg.Ctrl().SetGraphParams(Params(1920));
    dlg.InitDialog();
    ASSERT_TRUE(cxtest::ShowActive(dlg));
    CBPEditGraphWnd& graph = dlg.Graph();
    graph.setFocus();
    EXPECT_FALSE(dlg.Action(CBPEditCtrl::kUndo)->isEnabled());
    QTest::keyClick(&graph, Qt::Key_Delete);
    EXPECT_EQ(graph.Curve().size(), 2u);
    EXPECT_TRUE(dlg.Action(CBPEditCtrl::kUndo)->isEnabled());
    QTest::keyClick(&graph, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(graph.Curve().size(), 3u);
    EXPECT_TRUE(dlg.Action(CBPEditCtrl::kRedo)->isEnabled());
    QTest::keyClick(&graph, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(graph.Curve().size(), 2u);
    m_beeps.clear();
    QTest::keyClick(&graph, Qt::Key_Y, Qt::ControlModifier);  // nothing to redo
    EXPECT_EQ(m_beeps.size(), 1u);
    QTest::keyClick(&graph, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(bplist::CountSelected(graph.Curve()), 2);
    EXPECT_FALSE(dlg.Ctrl().ValueSpin()->isEnabled());  // two selected
    dlg.accept();
    EXPECT_EQ(dlg.m_curve.size(), 2u);
    EXPECT_GE(dlg.minimumSize().width(), dlg.Ctrl().minimumWidth());
}

TEST_F(CurveDialog, ASecondOpeningKeepsToolStepAndShapeAlsoAfterCancel)
{
    {
        CBPEditDlg first;
        first.InitDialog();
        first.OnCommand(CBPEditCtrl::kEraserCommand);
        first.Graph().SetStep(60);
        ASSERT_TRUE(cxtest::ShowActive(first));
        const QRect cell = first.Ctrl().ShapeButtonRect(0);
        QTest::mousePress(&first.Ctrl(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(&first.Ctrl(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(first.Ctrl().ShapeButtonState(0), 2);
        EXPECT_EQ(first.Ctrl().ShapeButtonState(2), 0);
        first.reject();
    }
    CBPEditDlg second;
    second.InitDialog();
    EXPECT_EQ(second.CurrentToolCommand(), CBPEditCtrl::kEraserCommand);
    EXPECT_TRUE(second.Action(CBPEditCtrl::kEraserCommand)->isChecked());
    EXPECT_EQ(second.Graph().GetTool(), CBPEditGraphWnd::kEraser);
    EXPECT_EQ(second.Graph().GetStep(), 60);
    EXPECT_EQ(second.Graph().GetShape(), 0);
    EXPECT_EQ(second.Ctrl().ShapeButtonState(0), 2);
    EXPECT_EQ(second.Ctrl().StepSpin()->Part().GetPos(), 60);
    // The Eraser chosen from the context menu while it is current goes back to the Arrow.
    second.OnCommand(CBPEditCtrl::kToggleEraser);
    EXPECT_EQ(second.CurrentToolCommand(), CBPEditCtrl::kArrowCommand);
    second.OnCommand(CBPEditCtrl::kTogglePencil);
    EXPECT_EQ(second.Graph().GetTool(), CBPEditGraphWnd::kPencil);
    QMenu menu;
    second.Ctrl().FillContextMenu(menu, second.CurrentToolCommand());
    std::vector<QString> checked;
    for (QAction* a : menu.actions()) {
        if (a->isChecked()) checked.push_back(a->text());
    }
    EXPECT_EQ(checked, (std::vector<QString>{"  Pencil(&W)"}));
}

TEST_F(CurveDialog, TheValueSpinFollowsASingleSelection)
{
    CBPEditDlg dlg;
    dlg.m_curve = {{0, 64, 0}, {480, 100, 0}};
    dlg.Ctrl().SetGraphParams(Params(1920));
    dlg.InitDialog();
    CBPEditGraphWnd& graph = dlg.Graph();
    EXPECT_FALSE(dlg.Ctrl().ValueSpin()->isEnabled());
    graph.Curve().back().flags = 1;
    graph.SelectAll(false);
    graph.Curve().back().flags = 1;
    ASSERT_EQ(graph.SetSelectedValue(20), 1);
    EXPECT_TRUE(dlg.Ctrl().ValueSpin()->isEnabled());
    EXPECT_EQ(dlg.Ctrl().ValueSpin()->Part().GetPos(), 20);
    m_beeps.clear();
    graph.SelectAll(false);
    EXPECT_EQ(graph.SetSelectedValue(20), 0);
    EXPECT_EQ(m_beeps.size(), 1u);
}

}  // namespace
}  // namespace ctrltest
