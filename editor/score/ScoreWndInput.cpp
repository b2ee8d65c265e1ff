// The score window's input routing: mouse buttons, moves, the wheel, keys, context menus, focus
// and drag-and-drop go to the pane under the pointer (HitTestArea), with the time range cleared
// by clicks that do not keep it.
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/ResourceTable.h"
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
    // Letters keep their character codes. Example: Qt::Key_C is two past Qt::Key_A, so it yields
    // 'A' + 2, which is 'C'.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
    // The keypad modifier moves digits to a separate block starting at 96. Example: keypad 5 gives
    // 96 + 5 = 101, while the top-row 5 gives '5'.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keypad ? 96 + (qtKey - Qt::Key_0) : '0' + (qtKey - Qt::Key_0);
    switch (qtKey) {
    // Return and Enter give the same value, so handlers cannot tell them apart.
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
    // Any key not listed maps to 0, which callers compare against the kVk constants and so never
    // match.
    default: return 0;
    }
}

// ---- mouse (the panes read the key flags in the window's bits: Shift 4, Ctrl 8)

bool CScoreWnd::KeepsRangeOnPanel(QPoint point) const
{
    // Reports whether a panel click keeps the time range. The result is true only when the point
    // hits a button within the first three of the file or edit group, or the first seven of the
    // transport group. A miss or any other button returns false, so the caller clears the range.
    int group = -1;
    int index = -1;
    if (!m_panel.HitTestButton(point, group, index)) return false;
    if ((group == CScoreButtonPanel::kFileGroup || group == CScoreButtonPanel::kEditGroup) && index <= 2) return true;
    return group == CScoreButtonPanel::kTransportGroup && index <= 6;
}

// Runs before the click is dispatched. The roll, control graph, sash and ruler keep the range
// because their own handlers decide about selections. The panel keeps it only for buttons accepted
// by KeepsRangeOnPanel. Every other area, including a point that hits no area, clears it.
void CScoreWnd::ClearRangeOnClick(int area, QPoint point)
{
    if (!HasTimeRange()) return;
    switch (area) {
    case kAreaRoll:
    case kAreaCtrlGraph:
    case kAreaSash:
    case kAreaRuler: return;
    case kAreaPanel:
        if (KeepsRangeOnPanel(point)) return;
        ClearTimeSelection();
        return;
    default: ClearTimeSelection();
    }
}

// Left-press entry point. It takes focus, releases any held panel button and turns m_follow off
// while dispatching. It then clears the range where ClearRangeOnClick decides to and routes the
// press to the pane under the point. m_follow is switched back on after every branch.
void CScoreWnd::OnLButtonDown(int flags, QPoint point)
{
    setFocus();
    if (m_panel.IsPressOn()) m_panel.ReleasePressed();
    m_follow = false;
    const int area = HitTestArea(point.x(), point.y());
    ClearRangeOnClick(area, point);
    // Lane type 1 is treated as the velocity lane. While it is active, the branches below skip
    // clearing the other pane's selection and repaint the other pane instead.
    const bool velocityLane = m_ctrlPane.GetLaneType() == 1;
    switch (area) {
    case kAreaPanel: m_panel.OnLButtonDown(flags, point); break;
    case kAreaRuler: {
        // With no time range, a ruler click starts over, so note and control selections are
        // dropped before the ruler sees the press.
        if (!HasTimeRange()) {
            m_roll.SelectAll(false);
            m_ctrlPane.ClearSelection();
        }
        // The ruler returns a bit set and each bit is tested on its own. One click can therefore
        // move the cursor, change markers and edit tempo items together.
        const int result = m_ruler.OnLButtonDown(flags, point.x(), point.y());
        if (result & CTimeRuler::kCursorMoved) StartWaitEndTimer();
        if (result & CTimeRuler::kRegionChanged) {
            // The two region buttons show whether the start and end markers are non-zero, keeping
            // the panel in step with the ruler.
            m_panel.CheckButton(CScoreButtonPanel::kRegionGroup, 0, m_ruler.GetStartMarker() != 0);
            m_panel.CheckButton(CScoreButtonPanel::kRegionGroup, 1, m_ruler.GetEndMarker() != 0);
        }
        // Tempo, signature or deleted items can change the song's length. The extent and scroll
        // bars are recomputed before the document is marked modified and the whole window
        // repainted.
        if (result & (CTimeRuler::kTemposChanged | CTimeRuler::kSignaturesChanged | CTimeRuler::kItemsDeleted)) {
            UpdateSongExtent();
            UpdateScrollBars();
            SetModified(-1, 1);
            update();
        }
        break;
    }
    case kAreaKeyboard:
    case kAreaRoll: {
        m_ruler.DeselectAll();
        if (!HasTimeRange() && !velocityLane) m_ctrlPane.ClearSelection();
        const int result = m_roll.OnLButtonDown(flags, point);
        if (result & CPianoRoll::kResultEdited) RefreshAfterEdit();
        if (result & CPianoRoll::kResultSelection) {
            if (velocityLane) update(m_layout.ctrlGraph);
            // A selection change that did not itself produce a time selection leaves a stale
            // range, so the range is cleared.
            if (!(result & CPianoRoll::kResultTimeSelection) && HasTimeRange()) ClearTimeSelection();
        }
        break;
    }
    case kAreaCtrlGraph:
        m_ruler.DeselectAll();
        // Graph clicks first drop the ruler and roll selections, then share the pane dispatch with
        // header clicks.
        if (!HasTimeRange() && !velocityLane) m_roll.SelectAll(false);
        [[fallthrough]];
    case kAreaCtrlHeader: {
        // The pane's result bits as read here are as follows. Bit 1 is an edit needing
        // RefreshAfterEdit. Bit 2 is a selection change that the roll repaints in the velocity
        // lane. Bit 32 asks for the play cursor to move to the click's x.
        const int result = m_ctrlPane.OnLButtonDown(flags, point.x(), point.y());
        if (result & 1) RefreshAfterEdit();
        if ((result & 2) && velocityLane) update(m_layout.roll);
        if (result & 32) {
            if (m_ruler.MoveCursorToPoint(point.x())) StartWaitEndTimer();
            update();
        }
        // Only a plain graph click, with no result or only a selection change, drops the range;
        // edits and cursor moves keep it.
        if (area == kAreaCtrlGraph && HasTimeRange() && (result == 0 || result == 2)) ClearTimeSelection();
        break;
    }
    case kAreaSash: DragSash(point.x(), point.y()); break;
    case kAreaTabBar: OnTabBarResult(m_tabBar.OnLButtonDown(flags, point), point); break;
    default: break;
    }
    m_follow = true;
}

// The panel, control pane and tab bar get every release wherever the pointer is, so a drag begun
// in one of them ends there. The roll and ruler receive no release from here.
void CScoreWnd::OnLButtonUp(int flags, QPoint point)
{
    m_panel.OnLButtonUp(flags, point);
    if (m_ctrlPane.OnLButtonUp(flags, point.x(), point.y()) & 1) RefreshAfterEdit();
    m_tabBar.OnLButtonUp(flags, point);
}

// Double-clicks are routed by area without taking focus or clearing the range.
void CScoreWnd::OnLButtonDblClk(int flags, QPoint point)
{
    switch (HitTestArea(point.x(), point.y())) {
    case kAreaRuler:
        // A true result means ruler items changed, so extent and scroll bars are recomputed.
        // Unlike the single click, this path does not call SetModified.
        if (m_ruler.OnLButtonDblClk(flags, point.x(), point.y())) {
            UpdateSongExtent();
            UpdateScrollBars();
            update();
        }
        break;
    case kAreaKeyboard:
    case kAreaRoll: {
        const int result = m_roll.OnLButtonDblClk(flags, point);
        if (result & CPianoRoll::kResultEdited) RefreshAfterEdit();
        if (result & CPianoRoll::kResultSelection) {
            // The control header and graph are repainted together after a roll selection change.
            update(m_layout.ctrlHeader.united(m_layout.ctrlGraph));
            if (m_panel.IsPressOn()) m_panel.ReleasePressed();
        }
        break;
    }
    case kAreaCtrlHeader:
    case kAreaCtrlGraph:
        if (m_ctrlPane.OnLButtonDblClk(flags, point.x(), point.y()) > 0) {
            // A positive pane result marks the roll's current track modified; if the roll has no
            // current track, nothing is marked.
            if (CPianoRoll::TrackPos track = m_roll.GetCurrentTrack()) track->SetModified(1);
        }
        break;
    case kAreaTabBar:
        // A rename request opens the tab's rename box with the track commands.
        m_tabBar.OnLButtonDblClk(flags, point);
        break;
    default: break;
    }
}

// Right press takes focus and updates selections like the left press. It does not clear the time
// range, change m_follow or release panel buttons. The ruler, panel and sash get no right press.
void CScoreWnd::OnRButtonDown(int flags, QPoint point)
{
    setFocus();
    const bool velocityLane = m_ctrlPane.GetLaneType() == 1;
    switch (const int area = HitTestArea(point.x(), point.y())) {
    case kAreaKeyboard:
    case kAreaRoll:
        m_ruler.DeselectAll();
        if (!HasTimeRange() && !velocityLane) m_ctrlPane.ClearSelection();
        if (m_roll.OnRButtonDown(flags, point) & CPianoRoll::kResultSelection) {
            // The repaint rectangle reaches one pixel above the roll's top edge.
            update(m_layout.roll.adjusted(0, -1, 0, 0));
        }
        break;
    case kAreaTabBar:
        // Only a selection change from the tab bar switches the shown track.
        if (m_tabBar.OnRButtonDown(flags, point) == CTrackTabBar::kSelectionChanged) {
            ShowTrack(m_tabBar.GetSelectedIndex());
        }
        break;
    case kAreaCtrlGraph:
    case kAreaCtrlHeader:
        if (area == kAreaCtrlGraph) {
            m_ruler.DeselectAll();
            if (!HasTimeRange() && !velocityLane) m_roll.SelectAll(false);
        }
        if ((m_ctrlPane.OnRButtonDown(flags, point.x(), point.y()) & 2) && velocityLane) {
            update(m_layout.roll);
        }
        break;
    default: break;
    }
}

// Right release only stores the point in m_rightPoint; no pane receives it.
void CScoreWnd::OnRButtonUp(int, QPoint point) { m_rightPoint = point; }

// The panel, ruler and tab bar see every move, so their hover and drag states track the pointer
// everywhere. The roll and control pane see moves only over their areas. The cursor shape is
// recomputed and cached in m_cursor on each move.
void CScoreWnd::OnMouseMove(int flags, QPoint point)
{
    m_panel.OnMouseMove(flags, point);
    m_ruler.OnMouseMove(flags, point.x(), point.y());
    const int area = HitTestArea(point.x(), point.y());
    if (area == kAreaRoll || area == kAreaKeyboard) m_roll.OnMouseMove(flags, point);
    if (area == kAreaCtrlGraph || area == kAreaCtrlHeader) m_ctrlPane.OnMouseMove(point.x(), point.y());
    m_tabBar.OnMouseMove(flags, point);
    m_cursor = CursorAt(point);
    setCursor(m_cursor);
}

// The ruler and roll are hit-tested first because GetCursor reports the shape from their last hit
// test. The control pane returns a resource id, where 0 means the plain arrow.
QCursor CScoreWnd::CursorAt(QPoint point)
{
    switch (HitTestArea(point.x(), point.y())) {
    case kAreaRuler: m_ruler.HitTest(point.x(), point.y()); return m_ruler.GetCursor();
    case kAreaKeyboard:
    case kAreaRoll: {
        m_roll.HitTestAt(point);
        return m_roll.GetCursor();
    }
    case kAreaSash: return QCursor(Qt::SplitVCursor);
    case kAreaTabBar: return m_tabBar.OnSetCursor(point);
    case kAreaCtrlHeader:
    case kAreaCtrlGraph: {
        const int id = m_ctrlPane.CursorAt(point.x(), point.y());
        return id == 0 ? QCursor(Qt::ArrowCursor) : LoadCursorResource(id);
    }
    default: return QCursor(Qt::ArrowCursor);
    }
}

// Returns true when the wheel event was used. Over the tab bar, a positive delta moves to the
// previous tab. Elsewhere the sign picks the direction, and a held middle button scrolls by a page
// instead of a line. Ruler and control graph scroll horizontally; keyboard and roll scroll
// vertically. Other areas return false.
bool CScoreWnd::OnMouseWheel(int flags, int delta, QPoint point)
{
    // A wheel turn with no vertical component has a zero y delta and is declined.
    if (delta == 0) return false;
    const int area = HitTestArea(point.x(), point.y());
    if (area == kAreaTabBar) {
        m_tabBar.Scroll(delta > 0 ? CTrackTabBar::kPrevious : CTrackTabBar::kNext);
        return true;
    }
    const bool middle = (flags & kMkMButton) != 0;
    // Only the sign matters. Example: delta -120 with the middle button held gives SB_PAGEDOWN,
    // and delta 120 without it gives SB_LINEUP.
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

// Returns a pair of numbers that contextMenuEvent passes on unchanged, or nullopt for no menu. In
// the roll, the second value is 1 only when exactly one item is selected and its part lies in the
// head-to-icon-item range. In the control graph, a menu appears only when the pane edits a
// breakpoint list and the point hits an item.
std::optional<std::pair<int, int>> CScoreWnd::ContextMenuAt(QPoint point)
{
    switch (HitTestArea(point.x(), point.y())) {
    case kAreaRuler: return std::make_pair(252, 0);
    case kAreaRoll: {
        // The Icon submenu for one selected icon (a head, tail, vibrato or icon item).
        const CPianoRoll::Target only = m_roll.FindSelected();
        const bool oneIcon = m_roll.GetSelectionCounts(nullptr) == 1 && only.part >= CPianoRoll::kPartHead &&
                             only.part <= CPianoRoll::kPartIconItem;
        return std::make_pair(167, oneIcon ? 1 : 0);
    }
    case kAreaCtrlGraph: {
        CCtrlTrackPane::HitRecord hit;
        const uint32_t flags = m_ctrlPane.HitTest(point.x(), point.y(), &hit);
        if (m_ctrlPane.EditsBreakPointList() && (flags & CCtrlTrackPane::kHitItem)) return std::make_pair(313, 0);
        return std::nullopt;
    }
    case kAreaTabBar: return std::make_pair(128, 4);
    default: return std::nullopt;
    }
}

// Only left and right presses are dispatched; a middle press reaches no handler.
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
    // Qt's buttons() on a release no longer includes the released button, so OnLButtonUp gets
    // flags without kMkLButton.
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
    // The widget-relative point chooses the menu, and the global point is sent out for placing it.
    emit contextMenuRequested(menu->first, menu->second, event->globalPos());
}

// ---- keys

void CScoreWnd::OnKeyDown(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Keys pressed while the left button is down are dropped entirely, so they cannot act during a
    // mouse drag.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
    const int vk = VirtualKey(qtKey, modifiers);
    // Delete ends any open control-pane entry, then deletes the ruler and roll selections; one
    // refresh covers both. Only the ruler deletion calls SetModified here.
    if (vk == kVkDelete) {
        m_ctrlPane.EndEdit();
        bool changed = false;
        if (m_ruler.HasSelection() && m_ruler.DeleteSelection()) {
            SetModified(-1, 1);
            changed = true;
        }
        if (m_roll.DeleteSelection()) changed = true;
        if (changed) {
            RefreshAfterEdit();
            update();
        }
        return;
    }
    // The roll gets Shift and Ctrl only, with no button bits.
    int flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= kMkShift;
    if (modifiers & Qt::ControlModifier) flags |= kMkCtrl;
    if (m_roll.OnKeyDown(qtKey, flags) & CPianoRoll::kResultEdited) RefreshAfterEdit();
    // Key events carry no point, so the global cursor position decides whether the pointer is over
    // the control pane.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const bool overPane = PtIn(m_layout.ctrlHeader, pointer) || PtIn(m_layout.ctrlGraph, pointer);
    m_ctrlPane.OnKeyDown(qtKey, false, overPane);
    m_tabBar.OnKeyDown(qtKey);
    // A null m_playback counts as not playing.
    const bool playing = m_playback && m_playback->IsPlaying();
    // The seek keys are keypad decimal, or period without Shift. Pressed while stopped with no
    // panel button held, they start a key seek. While m_keySeek is set, no key press reaches the
    // panel.
    const bool seekKey = vk == kVkDecimal || (vk == kVkPeriod && !(modifiers & Qt::ShiftModifier));
    if (seekKey && !playing && !m_panel.IsPressOn()) {
        m_keySeek = true;
    } else if (!m_keySeek) {
        m_panel.OnKeyDown(qtKey, modifiers);
    }
}

void CScoreWnd::OnKeyUp(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // During a key seek, only a period or decimal release calls EndKeySeek. Every release is
    // swallowed, so the tab bar and panel never see them.
    if (m_keySeek) {
        const int vk = VirtualKey(qtKey, modifiers);
        if (vk == kVkDecimal || vk == kVkPeriod) EndKeySeek();
        return;
    }
    m_tabBar.OnKeyUp(qtKey);
    m_panel.OnKeyUp(qtKey, modifiers);
}

void CScoreWnd::keyPressEvent(QKeyEvent* event) { OnKeyDown(event->key(), event->modifiers()); }

void CScoreWnd::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeated releases are skipped, so holding a key sends one release to OnKeyUp; repeated
    // presses still reach OnKeyDown.
    if (event->isAutoRepeat()) return;
    OnKeyUp(event->key(), event->modifiers());
}

// Returning false keeps Tab and Shift+Tab from moving focus away, so they arrive as key presses.
bool CScoreWnd::focusNextPrevChild(bool) { return false; }

void CScoreWnd::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Losing focus always releases any held panel button.
    m_panel.ReleasePressed();
    // The panes' own entry boxes are children: focus going to them keeps their edits open.
    QWidget* next = QApplication::focusWidget();
    if (!next || !isAncestorOf(next)) m_ctrlPane.EndEdit();
}

void CScoreWnd::OnEnterMenuLoop()
{
    m_panel.ReleasePressed();
    // Entering a menu clears m_keySeek directly, without calling EndKeySeek.
    m_keySeek = false;
}

// ---- drag and drop

namespace {

// Qt's modifiers as the roll's drag key state (4 Shift, 8 Ctrl).
int DragKeyState(Qt::KeyboardModifiers keys)
{
    return (keys & Qt::ShiftModifier ? 4 : 0) | (keys & Qt::ControlModifier ? CPianoRoll::kCtrl : 0);
}

}  // namespace

Qt::DropAction CScoreWnd::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point)
{
    // The roll is told about the drag first; OnDragOver then supplies the action, so entering and
    // moving decide the same way.
    m_roll.OnDragEnter(data, DragKeyState(keys), point);
    return OnDragOver(data, keys, point);
}

Qt::DropAction CScoreWnd::OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point)
{
    if (m_panel.IsPressOn()) m_panel.ReleasePressed();
    // m_follow is set back to true in OnDragLeave.
    m_follow = false;
    const std::optional<chartclip::ChartClipData> clip = chartclip::FromMime(data);
    // Data that chartclip::FromMime cannot parse is refused on every pass.
    if (!clip) return Qt::IgnoreAction;
    // Over the roll, the roll decides; elsewhere the drag goes on so that it can scroll.
    const int effect = m_roll.OnDragOver(data, DragKeyState(keys), point);
    update();
    if (effect == CPianoRoll::kEffectCopy) return Qt::CopyAction;
    if (effect == CPianoRoll::kEffectMove) return Qt::MoveAction;
    // An icon from the palette is a copy; an icon of the roll moves.
    if (clip->kind == chartclip::kKindIcon) return Qt::CopyAction;
    if (clip->kind == chartclip::kKindIconObject) return Qt::MoveAction;
    return Qt::IgnoreAction;
}

void CScoreWnd::OnDragLeave()
{
    m_follow = true;
    m_roll.OnDragLeave();
    update();
}

bool CScoreWnd::OnDrop(const QMimeData* data, Qt::DropAction action, QPoint point)
{
    setFocus();
    if (!chartclip::FromMime(data)) return false;
    // Any action other than a move is dropped as a copy.
    const int effect = action == Qt::MoveAction ? CPianoRoll::kEffectMove : CPianoRoll::kEffectCopy;
    // The drop counts as done only when the roll's OnDrop returns 1.
    const bool attached = m_roll.OnDrop(data, effect, point) == 1;
    update();
    return attached;
}

void CScoreWnd::OnDragScroll(Qt::KeyboardModifiers keys, QPoint point)
{
    // m_dragScrolls counts every call; the window repaints only when the roll reports that it
    // scrolled.
    ++m_dragScrolls;
    if (m_roll.OnDragScroll(DragKeyState(keys), point)) update();
}

void CScoreWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // The Qt drag events are routed through m_dropTarget rather than calling the On* methods
    // directly. An IgnoreAction result rejects the event, and any other action is set as the drop
    // action.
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
        // A successful drop accepts Qt's proposed action.
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}
