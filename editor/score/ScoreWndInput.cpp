// The score window's input routing: mouse buttons, moves, the wheel, keys, context menus, focus
// and drag-and-drop go to the pane under the pointer (HitTestArea), with the time range cleared
// by clicks that do not keep it.
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include "editor/controls/PnlScrollBar.h"
#include "editor/score/ChartClipboardFormat.h"
#include "editor/score/ScoreDropTarget.h"
#include "editor/score/ScoreWnd.h"

namespace {

int KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    int flags = 0;
    if (buttons & Qt::LeftButton) flags |= CScoreWnd::kMkLButton;
    if (buttons & Qt::RightButton) flags |= CScoreWnd::kMkRButton;
    if (buttons & Qt::MiddleButton) flags |= CScoreWnd::kMkMButton;
    if (modifiers & Qt::ShiftModifier) flags |= CScoreWnd::kMkShift;
    if (modifiers & Qt::ControlModifier) flags |= CScoreWnd::kMkCtrl;
    return flags;
}

}  // namespace

int CScoreWnd::VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keypad ? 96 + (qtKey - Qt::Key_0) : '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Escape: return 27;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_Plus: return keypad ? kVkAdd : 187;
    case Qt::Key_Minus: return keypad ? kVkSubtract : 189;
    case Qt::Key_Period: return keypad ? kVkDecimal : kVkPeriod;
    case Qt::Key_Comma: return 188;
    default: return 0;
    }
}

// ---- mouse

void CScoreWnd::ClearRangeOnClick(int area, QPoint point)
{
    (void)point;
    if (!HasTimeRange()) return;
    switch (area) {
    case kAreaRoll:
    case kAreaCtrlGraph:
    case kAreaSash:
    case kAreaRuler: return;
    default: ClearTimeSelection();
    }
}

void CScoreWnd::OnLButtonDown(int flags, QPoint point)
{
    setFocus();
    m_follow = false;
    const int area = HitTestArea(point.x(), point.y());
    ClearRangeOnClick(area, point);
    switch (area) {
    case kAreaRuler: {
        // Without a range, the other panes' selections go (they arrive with the panes).
        const int result = m_ruler.OnLButtonDown(flags, point.x(), point.y());
        if (result & (CTimeRuler::kTemposChanged | CTimeRuler::kSignaturesChanged | CTimeRuler::kItemsDeleted)) {
            UpdateSongExtent();
            UpdateScrollBars();
            SetModified(-1, 1);
            update();
        }
        break;
    }
    case kAreaKeyboard:
    case kAreaRoll:
    case kAreaCtrlGraph: m_ruler.DeselectAll(); break;
    case kAreaSash: DragSash(point.x(), point.y()); break;
    default: break;
    }
    m_follow = true;
}

void CScoreWnd::OnLButtonUp(int, QPoint) {}

void CScoreWnd::OnLButtonDblClk(int flags, QPoint point)
{
    if (HitTestArea(point.x(), point.y()) == kAreaRuler) {
        if (m_ruler.OnLButtonDblClk(flags, point.x(), point.y())) {
            UpdateSongExtent();
            UpdateScrollBars();
            update();
        }
    }
}

void CScoreWnd::OnRButtonDown(int, QPoint point)
{
    setFocus();
    switch (HitTestArea(point.x(), point.y())) {
    case kAreaKeyboard:
    case kAreaRoll:
    case kAreaCtrlGraph: m_ruler.DeselectAll(); break;
    default: break;
    }
}

void CScoreWnd::OnRButtonUp(int, QPoint point) { m_rightPoint = point; }

void CScoreWnd::OnMouseMove(int flags, QPoint point)
{
    m_ruler.OnMouseMove(flags, point.x(), point.y());
    m_cursor = CursorAt(point);
    setCursor(m_cursor);
}

QCursor CScoreWnd::CursorAt(QPoint point)
{
    switch (HitTestArea(point.x(), point.y())) {
    case kAreaRuler: m_ruler.HitTest(point.x(), point.y()); return m_ruler.GetCursor();
    case kAreaSash: return QCursor(Qt::SplitVCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

bool CScoreWnd::OnMouseWheel(int flags, int delta, QPoint point)
{
    if (delta == 0) return false;
    const int area = HitTestArea(point.x(), point.y());
    const bool middle = (flags & kMkMButton) != 0;
    const int code = delta < 0 ? (middle ? SB_PAGEDOWN : SB_LINEDOWN) : (middle ? SB_PAGEUP : SB_LINEUP);
    switch (area) {
    case kAreaRuler:
    case kAreaCtrlGraph: OnHScroll(code, 0); break;
    case kAreaKeyboard:
    case kAreaRoll: OnVScroll(code, 0); break;
    default: return false;
    }
    RefreshTransportReadout();
    return true;
}

std::optional<std::pair<int, int>> CScoreWnd::ContextMenuAt(QPoint point) const
{
    switch (HitTestArea(point.x(), point.y())) {
    case kAreaRuler: return std::make_pair(252, 0);
    case kAreaRoll: return std::make_pair(167, 0);
    case kAreaTabBar: return std::make_pair(128, 4);
    default: return std::nullopt;
    }
}

void CScoreWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int flags = KeyFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton) OnLButtonDown(flags, point);
    else if (event->button() == Qt::RightButton) OnRButtonDown(flags, point);
}

void CScoreWnd::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int flags = KeyFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton) OnLButtonUp(flags, point);
    else if (event->button() == Qt::RightButton) OnRButtonUp(flags, point);
}

void CScoreWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk(KeyFlags(event->buttons(), event->modifiers()), event->position().toPoint());
    }
}

void CScoreWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(KeyFlags(event->buttons(), event->modifiers()), event->position().toPoint());
}

void CScoreWnd::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (OnMouseWheel(KeyFlags(event->buttons(), event->modifiers()), delta, event->position().toPoint())) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CScoreWnd::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<std::pair<int, int>> menu = ContextMenuAt(event->pos());
    if (!menu) return;
    emit contextMenuRequested(menu->first, menu->second, event->globalPos());
}

// ---- keys

void CScoreWnd::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    (void)modifiers;
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
    if (key == kVkDelete) {
        if (m_ruler.HasSelection() && m_ruler.DeleteSelection()) {
            UpdateSongExtent();
            UpdateScrollBars();
            SetModified(-1, 1);
            update();
        }
        return;
    }
    const bool playing = m_playback && m_playback->IsPlaying();
    if ((key == kVkDecimal || (key == kVkPeriod && !(modifiers & Qt::ShiftModifier))) && !playing) {
        m_keySeek = true;
    }
}

void CScoreWnd::OnKeyUp(int key, Qt::KeyboardModifiers)
{
    if (m_keySeek) {
        if (key == kVkDecimal || key == kVkPeriod) m_keySeek = false;
        return;
    }
}

void CScoreWnd::keyPressEvent(QKeyEvent* event)
{
    const int key = VirtualKey(event->key(), event->modifiers());
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    OnKeyDown(key, event->modifiers());
}

void CScoreWnd::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) return;
    const int key = VirtualKey(event->key(), event->modifiers());
    if (key == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    OnKeyUp(key, event->modifiers());
}

void CScoreWnd::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }

void CScoreWnd::OnEnterMenuLoop() { m_keySeek = false; }

// ---- drag and drop

Qt::DropAction CScoreWnd::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point)
{
    return OnDragOver(data, keys, point);
}

Qt::DropAction CScoreWnd::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers, QPoint)
{
    m_follow = false;
    const std::optional<chartclip::ChartClipData> clip = chartclip::FromMime(data);
    if (!clip) return Qt::IgnoreAction;
    // An icon from the palette is a copy; an icon of the roll moves.
    if (clip->kind == chartclip::kKindIcon) return Qt::CopyAction;
    if (clip->kind == chartclip::kKindIconObject) return Qt::MoveAction;
    return Qt::IgnoreAction;
}

void CScoreWnd::OnDragLeave() { m_follow = true; }

bool CScoreWnd::OnDrop(const QMimeData* data, Qt::DropAction, QPoint)
{
    setFocus();
    if (!chartclip::FromMime(data)) return false;
    // The piano roll attaches the icon (it arrives with the roll's drop handling).
    return false;
}

void CScoreWnd::OnDragScroll(Qt::KeyboardModifiers, QPoint) { ++m_dragScrolls; }

void CScoreWnd::dragEnterEvent(QDragEnterEvent* event)
{
    const Qt::DropAction action =
        m_dropTarget->OnDragEnter(event->mimeData(), event->modifiers(), event->position().toPoint());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CScoreWnd::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction action =
        m_dropTarget->OnDragOver(event->mimeData(), event->modifiers(), event->position().toPoint());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CScoreWnd::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropTarget->OnDragLeave();
    event->accept();
}

void CScoreWnd::dropEvent(QDropEvent* event)
{
    if (m_dropTarget->OnDrop(event->mimeData(), event->dropAction(), event->position().toPoint())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}
