/*
 * Create builds the pieces and wires them, and returns 0 before the graph exists if a spin fails,
 * so later calls test m_graph. The panel's three shape buttons are drawn and hit-tested here by
 * hand: a press, track and release cycle kept in m_pressedButton and m_shapeStates decides which
 * shape is checked, and SetShapeChecked passes it on to the graph. Edit keys and context-menu
 * choices leave as command(id) for the dialog to act on, and paintEvent labels the value axis at
 * the heights the graph uses.
 */
#include "editor/score/BPEditCtrl.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "editor/controls/SpinEdit.h"

namespace {
// Shape button i sits at x = 3 + 25·i, y = 84, 25×13 pixels; button 2, for example, spans x 53 to
// 77.
constexpr int kShapeLeft = 3;
constexpr int kShapeTop = 84;
constexpr int kShapeWidth = 25;
constexpr int kShapeHeight = 13;
}  // namespace

CBPEditCtrl::CBPEditCtrl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

CBPEditCtrl::~CBPEditCtrl() = default;

int CBPEditCtrl::ShapeOfButton(int index)
{
    // Maps a button index to the graph's shape number: button 0 gives shape 0, button 1 gives
    // shape 4, button 2 gives shape 1. The graph treats shape 0 as a single click point and shape
    // 4 as freehand.
    return index == 0 ? 0 : index == 1 ? 4 : 1;
}

int CBPEditCtrl::Create(int tool, int step, int shape)
{
    m_valueSpin = new CSpinEdit(this);
    m_stepSpin = new CSpinEdit(this);
    // The spins come first; on a failure the graph is never made and Create returns 0.
    if (!m_valueSpin->Create(0, QRect(1, 12, 50, 14), this, kValueSpinId) ||
        !m_stepSpin->Create(0, QRect(1, 40, 50, 14), this, kStepSpinId)) {
        return 0;
    }
    m_graph = new CBPEditGraphWnd(this);
    // A step outside 1 to 999 is pulled in: 0 becomes 1 and 1500 becomes 999. The step spin gets
    // the same range just below.
    m_step = std::clamp(step, 1, 999);
    SetShapeChecked(shape);
    m_stepSpin->Part().SetRange(1, 999);
    m_stepSpin->Part().SetPos(m_step);
    // The value spin starts disabled. The graph enables it only while exactly one point is
    // selected.
    m_valueSpin->Part().Enable(false);
    m_valueSpin->setEnabled(false);
    m_graph->SetStep(m_step);
    m_graph->SetShape(m_shape);
    m_graph->SetTool(tool);
    m_graph->SetValueSpin(m_valueSpin);
    // The graph's own id is dropped and its code is re-sent under this control's id, kId.
    connect(m_graph, &CBPEditGraphWnd::notify, this, [this](int, int code) { emit notify(kId, code); });
    connect(m_valueSpin, &CSpinEdit::command, this, [this](int, int code) {
        // Only command code 0x0401 from the value spin writes its position into the selected
        // point. The graph clamps the value and records it as an undoable edit.
        if (code == 0x0401) m_graph->SetSelectedValue(m_valueSpin->Part().GetPos());
    });
    connect(m_stepSpin, &CSpinEdit::command, this, [this](int, int code) {
        // Only code 0x0401 from the step spin is taken. The new step sets the clock spacing of the
        // points that later pencil strokes generate.
        if (code != 0x0401) return;
        m_step = m_stepSpin->Part().GetPos();
        m_graph->SetStep(m_step);
    });
    // The graph is placed here as well as in resizeEvent, because a resize before Create finds no
    // graph to move.
    m_graph->setGeometry(kPanelWidth, 0, std::max(0, width() - kPanelWidth), height());
    return 1;
}

void CBPEditCtrl::SetGraphParams(const tagBPEditGraphParams& params)
{
    // The value spin's range follows the graph's minimum and maximum, so a typed value cannot
    // leave them. The panel repaints because its axis labels come from these parameters.
    if (m_valueSpin) m_valueSpin->Part().SetRange(params.minimum, params.maximum);
    if (m_graph) m_graph->SetGraphParams(params);
    update();
}

QColor CBPEditCtrl::SetCurveColor(const QColor& colour)
{
    return m_graph ? m_graph->SetCurveColor(colour) : QColor();
}

QColor CBPEditCtrl::SetBackColor(const QColor& colour)
{
    return m_graph ? m_graph->SetBackColor(colour) : QColor();
}

void CBPEditCtrl::SetReadouts(QLabel* x, QLabel* y, QLabel* exportValue)
{
    if (m_graph) m_graph->SetReadouts(x, y, exportValue);
}

int CBPEditCtrl::SetTool(int command)
{
    // Only commands from kArrowCommand to kEraserCommand are accepted. Each becomes a tool index
    // by subtracting kArrowCommand, so kArrowCommand gives 0.
    if (!m_graph || command < kArrowCommand || command > kEraserCommand) return 0;
    // The graph may still refuse the index. m_currentToolCommand then keeps its old value, which
    // the context menu uses to show the check mark.
    if (!m_graph->SetTool(command - kArrowCommand)) return 0;
    m_currentToolCommand = command;
    return 1;
}

void CBPEditCtrl::resizeEvent(QResizeEvent*)
{
    if (m_graph) m_graph->setGeometry(kPanelWidth, 0, std::max(0, width() - kPanelWidth), height());
}

// ---- shape buttons

QRect CBPEditCtrl::ShapeButtonRect(int index) const
{
    return QRect(kShapeLeft + index * kShapeWidth, kShapeTop, kShapeWidth, kShapeHeight);
}

int CBPEditCtrl::ShapeButtonAt(QPoint p) const
{
    // Returns the first button whose rectangle holds p, or -1 when the point lies on no button.
    for (int i = 0; i < 3; ++i) {
        if (ShapeButtonRect(i).contains(p)) return i;
    }
    return -1;
}

void CBPEditCtrl::SetShapeChecked(int shape)
{
    m_shape = shape;
    // Exactly the button that maps to shape is marked checked (2), and the others go up (0). A
    // shape no button maps to leaves all three up.
    for (int i = 0; i < 3; ++i) m_shapeStates[static_cast<size_t>(i)] = ShapeOfButton(i) == shape ? 2 : 0;
    if (m_graph) m_graph->SetShape(shape);
    update();
}

void CBPEditCtrl::mousePressEvent(QMouseEvent* event)
{
    const int i = ShapeButtonAt(event->position().toPoint());
    // A press on the checked button is ignored, so a shape can only be changed by choosing another
    // one, never cleared.
    if (event->button() != Qt::LeftButton || i < 0 || m_shapeStates[static_cast<size_t>(i)] == 2) return;
    m_pressedButton = i;
    m_shapeStates[static_cast<size_t>(i)] = 1;
    update();
}

void CBPEditCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedButton < 0) return;
    const bool inside = ShapeButtonRect(m_pressedButton).contains(event->position().toPoint());
    // While the press lasts, the button shows pressed only while the pointer is over it. Leaving
    // it returns it to up, and that cancels the choice on release.
    m_shapeStates[static_cast<size_t>(m_pressedButton)] = inside ? 1 : 0;
    update();
}

void CBPEditCtrl::mouseReleaseEvent(QMouseEvent*)
{
    if (m_pressedButton < 0) return;
    // Only a release over the pressed button (state 1) checks its shape. m_pressedButton is
    // cleared either way, so moves after the release change nothing.
    if (m_shapeStates[static_cast<size_t>(m_pressedButton)] == 1) SetShapeChecked(ShapeOfButton(m_pressedButton));
    m_pressedButton = -1;
}

// ---- keys and menu

void CBPEditCtrl::keyPressEvent(QKeyEvent* event)
{
    if (!m_graph) return QWidget::keyPressEvent(event);
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        // Ctrl+A selects every point directly, while undo, redo and delete go to the dialog as
        // commands. Other keys reach the QWidget base, which passes them on to the parent dialog.
        case Qt::Key_A: m_graph->SelectAll(true); return;
        case Qt::Key_Z: emit command(kUndo); return;
        case Qt::Key_Y: emit command(kRedo); return;
        default: break;
        }
    } else if (event->key() == Qt::Key_Delete) {
        emit command(kDelete);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CBPEditCtrl::FillContextMenu(QMenu& menu, int toolCommand) const
{
    // An item is made checkable only when it is the current tool, so at most one tool item shows a
    // check.
    auto add = [&](const char* text, int id, bool enabled, bool checked) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setData(id);
        action->setEnabled(enabled);
        if (checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    };
    const bool selected = m_graph && m_graph->CanCopy();
    add("  Arrow", kArrowCommand, true, toolCommand == kArrowCommand);
    // The Pencil and Eraser items carry toggle commands. Choosing the tool that is already current
    // therefore switches back to the arrow.
    add("  Pencil(&W)", kTogglePencil, true, toolCommand == kPencilCommand);
    add("  Eraser(&E)", kToggleEraser, true, toolCommand == kEraserCommand);
    menu.addSeparator();
    add("  Undo(&U)\tCtrl+Z", kUndo, m_graph && m_graph->CanUndo(), false);
    add("  Redo(&R)\tCtrl+Y", kRedo, m_graph && m_graph->CanRedo(), false);
    menu.addSeparator();
    // Cut, Copy and Delete need at least one selected point. Paste needs the graph's clipboard to
    // hold entries.
    add("  Cut(&T)\tCtrl+X", kCut, selected, false);
    add("  Copy(&C)\tCtrl+C", kCopy, selected, false);
    add("  Paste(&P)\tCtrl+V", kPaste, m_graph && m_graph->CanPaste(), false);
    menu.addSeparator();
    add("  Select All(&A)\tCtrl+A", kSelectAll, true, false);
    add("  Delete(&D)", kDelete, selected, false);
}

void CBPEditCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_graph) return;
    QPoint at = event->pos();
    // A menu opened from the keyboard appears near the panel's top-left corner. A mouse request
    // counts only inside the graph's area, so right-clicks on the panel show nothing.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        at = QPoint(5, 5);
    } else if (!m_graph->geometry().contains(at)) {
        return;
    }
    QMenu menu(this);
    FillContextMenu(menu, m_currentToolCommand);
    // Each item's data holds its command id, which is forwarded unchanged to the dialog.
    if (QAction* chosen = menu.exec(mapToGlobal(at))) emit command(chosen->data().toInt());
}

// ---- painting

void CBPEditCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect panel(0, 0, kPanelWidth, height());
    // A raised bevel: white on the top and left edges, grey on the bottom and right.
    p.fillRect(panel, QColor(0xDE, 0xDE, 0xE4));
    p.setPen(Qt::white);
    p.drawLine(panel.topLeft(), panel.topRight());
    p.drawLine(panel.topLeft(), panel.bottomLeft());
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(panel.bottomLeft(), panel.bottomRight());
    p.drawLine(panel.topRight(), panel.bottomRight());
    for (int i = 0; i < 3; ++i) {
        const QRect r = ShapeButtonRect(i);
        const int state = m_shapeStates[static_cast<size_t>(i)];
        // Colours per state: checked (2) uses the selection colour, pressed (1) darker grey, up
        // (0) light grey.
        p.fillRect(r, state == 2 ? QColor(0, 255, 214) : state == 1 ? QColor(160, 160, 160) : QColor(210, 210, 210));
        p.setPen(QColor(64, 64, 64));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const int cy = r.center().y();
        // Icons: a dot for the single point, two joined strokes for freehand, one diagonal for the
        // line.
        if (i == 0) {
            p.fillRect(QRect(r.center().x() - 1, cy - 1, 3, 3), Qt::black);
        } else if (i == 1) {
            p.drawLine(r.left() + 4, cy + 2, r.center().x(), cy - 3);
            p.drawLine(r.center().x(), cy - 3, r.right() - 4, cy + 1);
        } else {
            p.drawLine(r.left() + 4, cy + 3, r.right() - 4, cy - 3);
        }
    }
    if (m_graph) {
        const tagBPEditGraphParams& params = m_graph->GraphParams();
        // The graph's value area is moved into this widget's coordinates, so the labels line up
        // with the graph's top, middle and bottom guide lines.
        const QRect values = m_graph->ValueRect().translated(m_graph->pos());
        p.setPen(QColor(0x40, 0x40, 0x40));
        const int right = panel.right() - 2;
        auto label = [&](int value, int y) {
            p.drawText(QRect(0, y - 7, right, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
        };
        label(params.maximum, values.top());
        // The centre value is drawn at the exact middle, as the graph pins the centre there even
        // when it is not midway between minimum and maximum.
        label(params.centre, values.top() + values.height() / 2);
        label(params.minimum, values.bottom());
    }
}
