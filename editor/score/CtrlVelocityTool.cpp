/*
 * Draws each note of the attached track as a velocity bar in a control lane, with a 7-pixel square
 * handle centred on the bar's top-left corner, and edits those velocities, note lengths and the
 * note selection. BarRect maps a note's clock span to x and its dynamics to a height in 128ths of
 * the graph; drawing, hit testing and rubber-band selection all build on it. VisibleNotes narrows
 * the track's notes to those near the visible clock range. OnLButtonDown dispatches by edit mode:
 * the arrow selects and then drags a velocity (handle) or a length (right edge), the pencil writes
 * velocities through SetVelocities, and the eraser deletes the selection. Velocity and erase edits
 * save the track's events into an undo action before any note changes, and commit it only once
 * something changed.
 */
#include "editor/score/CtrlVelocityTool.h"

#include <QPainter>
#include <algorithm>
#include <climits>

#include "editor/controls/DragCapture.h"
#include "editor/controls/SpinValuePart.h"
#include "editor/model/EditTrack.h"
#include "editor/model/StrokeBuffer.h"
#include "editor/score/CurveGenerator.h"
#include "editor/score/TimeRuler.h"

namespace {
// kBarColour outlines every bar and fills the handles of selected notes; kHandleColour fills all
// other handles.
const QColor kBarColour(0, 255, 214);
const QColor kHandleColour(213, 218, 223);

// HitTest builds a CtrlItem as static_cast<CEditItem*>(note), and these two casts undo that. A
// null item stays null, which OnLButtonDown relies on when nothing was hit.
CEditNoteItem* NoteOf(CtrlItem item)
{
    return static_cast<CEditNoteItem*>(static_cast<CEditItem*>(item));
}

bool IsSelected(const CEditNoteItem* note)
{
    return note->GetFlags(kFlagSelected) != 0;
}
}  // namespace

int CCtrlVelocityTool::Attach(CCtrlToolContext* context)
{
    // Fails with 0 when the base attach fails or the context has no track.
    if (!CCtrlEditTool::Attach(context) || !context->track) return 0;
    // 0 and 127 bound the lane's values, the same bounds that SetItemValue and the drags clamp to.
    SetRange(0, 64, 127);
    ShowCursorLine(true);
    return 1;
}

QRect CCtrlVelocityTool::BarRect(const CEditNoteItem* note) const
{
    const QRect& g = GraphRect();
    const int left = ClockToX(note->GetClock());
    const int right = ClockToX(int64_t{note->GetClock()} + note->GetLength());
    const int bottom = Bottom(g);
    // The height is in 128ths of the graph, so 127 never quite reaches the top. With a graph 200
    // pixels high, dynamics 127 give 127 * 200 / 128 = 198 pixels and dynamics 64 give 100.
    const int top = bottom - static_cast<int>(note->GetDynamics()) * g.height() / 128;
    // QRect built from two points includes both corners, so the -1s make the width exactly right -
    // left and keep the bar above Bottom(g). This is why callers take bar.left() + bar.width() as
    // the x of the note's end.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect CCtrlVelocityTool::HandleRect(const CEditNoteItem* note) const
{
    const QRect bar = BarRect(note);
    // The 7x7 square spans 3 pixels on each side of the bar's top-left corner.
    return QRect(bar.left() - 3, bar.top() - 3, 7, 7);
}

bool CCtrlVelocityTool::IsOnEdge(const CEditNoteItem* note, int x, int y) const
{
    const QRect bar = BarRect(note);
    // This is the x of the note's end clock, one pixel past the bar's last column.
    const int right = bar.left() + bar.width();
    // An edge hit lies within 1 pixel of the end x, anywhere from the bar top down to just above
    // the graph bottom.
    return std::abs(x - right) <= 1 && y >= bar.top() && y < Bottom(GraphRect());
}

std::vector<CEditNoteItem*> CCtrlVelocityTool::VisibleNotes() const
{
    std::vector<CEditNoteItem*> notes;
    CEditTrack* track = Track();
    if (!track) return notes;
    // The graph is widened by 7 pixels on each side. Handles reach 3 pixels left of their bar, so
    // a note starting just past either edge can still have a handle inside the graph.
    const QRect wide = GraphRect().adjusted(-7, 0, 7, 0);
    const int64_t leftClock = XToClock(wide.left());
    const int64_t rightClock = XToClock(Right(wide));
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* note = track->GetNextNote(pos);
        // The walk stops at the first note starting at or past the right clock, treating the
        // track's notes as ordered by start clock.
        if (int64_t{note->GetClock()} >= rightClock) break;
        // A note that ends exactly at the left clock is still kept.
        if (int64_t{note->GetClock()} + note->GetLength() < leftClock) continue;
        notes.push_back(note);
    }
    return notes;
}

void CCtrlVelocityTool::Draw(QPainter& painter)
{
    // Saving and restoring the painter keeps this clip and pen from reaching the base Draw and the
    // feedback drawn afterwards.
    painter.save();
    painter.setClipRect(PaneRect());
    painter.setPen(kBarColour);
    for (CEditNoteItem* note : VisibleNotes()) {
        const QRect bar = BarRect(note);
        const int right = bar.left() + bar.width();
        // Only the top, right and left sides are drawn; the bar stays open at the bottom. The
        // right side sits at the note's end x.
        painter.drawLine(bar.left(), bar.top(), right, bar.top());
        painter.drawLine(right, bar.top(), right, bar.bottom());
        painter.drawLine(bar.left(), bar.top(), bar.left(), bar.bottom());
        painter.fillRect(HandleRect(note), IsSelected(note) ? kBarColour : kHandleColour);
    }
    painter.restore();
    // The base drawing and the drag feedback are painted after the painter is restored, so they
    // lie on top of the bars.
    CCtrlEditTool::Draw(painter);
    DrawFeedback(painter);
}

// With a painter, the handles are painted now; with null, their rectangles are only invalidated so
// a later repaint shows the new selection state.
void CCtrlVelocityTool::DrawHandles(QPainter* painter)
{
    for (CEditNoteItem* note : VisibleNotes()) {
        if (painter) {
            painter->fillRect(HandleRect(note), IsSelected(note) ? kBarColour : kHandleColour);
        } else {
            Invalidate(HandleRect(note));
        }
    }
}

CtrlItem CCtrlVelocityTool::HitTest(int x, int y, uint32_t* flags)
{
    // The pane is grown by 3 pixels so a handle straddling the pane border can still be hit.
    if (!Track() || !PaneRect().adjusted(-3, -3, 3, 3).contains(x, y)) return nullptr;
    const std::vector<CEditNoteItem*> notes = VisibleNotes();
    // Handles are checked in a full pass before any edge, so a handle wins over another note's
    // edge under the pointer. Within each pass, the earliest visible note wins.
    for (CEditNoteItem* note : notes) {
        if (HandleRect(note).contains(x, y)) {
            // The kind bit is ORed into *flags, so the caller must clear it beforehand.
            if (flags) *flags |= kHitHandle;
            return static_cast<CEditItem*>(note);
        }
    }
    for (CEditNoteItem* note : notes) {
        if (IsOnEdge(note, x, y)) {
            if (flags) *flags |= kHitEdge;
            return static_cast<CEditItem*>(note);
        }
    }
    return nullptr;
}

// ---- selection

void CCtrlVelocityTool::SetSelected(CEditNoteItem* note, bool on)
{
    note->ModifyFlags(on ? kFlagSelected : 0, on ? 0 : kFlagSelected);
    note->ModifyPartFlags(0, 0, kFlagSelected);
}

void CCtrlVelocityTool::SelectAll(int select)
{
    CEditTrack* track = Track();
    if (!track) return;
    // This covers every note of the track, not only the visible ones: a nonzero select selects
    // all, and 0 clears all.
    for (POSITION pos = track->GetFirstNotePosition(); pos;) SetSelected(track->GetNextNote(pos), select != 0);
    // Only the visible handles need repainting.
    DrawHandles(nullptr);
}

void CCtrlVelocityTool::ClearSelection()
{
    SelectAll(0);
    DrawHandles(nullptr);
}

int CCtrlVelocityTool::GetSelectedCount() const
{
    CEditTrack* track = Track();
    int count = 0;
    // Each selected note adds 1, since the bool converts to 0 or 1. With no track the loop never
    // runs and the count is 0.
    for (POSITION pos = track ? track->GetFirstNotePosition() : nullptr; pos;) count += IsSelected(track->GetNextNote(pos));
    return count;
}

CtrlItem CCtrlVelocityTool::GetFirstSelected()
{
    CEditTrack* track = Track();
    for (POSITION pos = track ? track->GetFirstNotePosition() : nullptr; pos;) {
        CEditNoteItem* note = track->GetNextNote(pos);
        if (IsSelected(note)) return static_cast<CEditItem*>(note);
    }
    return nullptr;
}

CtrlItem CCtrlVelocityTool::GetLastSelected()
{
    CEditTrack* track = Track();
    // This walks backward from the last note, so the first match is the last selected note.
    for (POSITION pos = track ? track->GetLastNotePosition() : nullptr; pos;) {
        CEditNoteItem* note = track->GetPrevNote(pos);
        if (IsSelected(note)) return static_cast<CEditItem*>(note);
    }
    return nullptr;
}

void CCtrlVelocityTool::UpdateHeader()
{
    CtrlItem first = GetFirstSelected();
    // The header spin shows the first selected note's velocity, or 0 when nothing is selected.
    SetValueSpin(first ? static_cast<int>(NoteOf(first)->GetDynamics()) : 0);
}

int CCtrlVelocityTool::SelectInRect(const QRect& rect, bool invalidate)
{
    // Notes whose handle meets the rectangle are added to the selection without clearing other
    // notes. Notes that were already selected are counted again.
    int meeting = 0;
    for (CEditNoteItem* note : VisibleNotes()) {
        if (!HandleRect(note).intersects(rect)) continue;
        SetSelected(note, true);
        if (invalidate) Invalidate(HandleRect(note));
        ++meeting;
    }
    return meeting;
}

void CCtrlVelocityTool::SelectNoteRange(CEditNoteItem* a, CEditNoteItem* b)
{
    CEditTrack* track = Track();
    if (!a || !b) return;
    // After the swap, a is the earlier note by clock, so the walk meets it first.
    if (b->GetClock() < a->GetClock()) std::swap(a, b);
    // The walk selects a through b inclusive, deselects every selected note after b, and leaves
    // notes before a unchanged. For notes n1 to n5 with a = n2 and b = n4, n2 to n4 end up
    // selected, n5 cleared and n1 as it was.
    bool inside = false;
    bool after = false;
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* note = track->GetNextNote(pos);
        if (note == a) inside = true;
        if (after) {
            if (IsSelected(note)) SetSelected(note, false);
        } else if (inside) {
            SetSelected(note, true);
        }
        // Testing for b after the selection step keeps b itself inside the range.
        if (note == b) {
            inside = false;
            after = true;
        }
    }
    DrawHandles(nullptr);
}

// ---- values

int CCtrlVelocityTool::GetItemValue(CtrlItem item)
{
    // A null item reads as 0.
    return item ? static_cast<int>(NoteOf(item)->GetDynamics()) : 0;
}

int CCtrlVelocityTool::SetItemValue(CtrlItem item, int value, CTrackEventUndoAction* action)
{
    if (!item || !Track()) return 0;
    if (action) Track()->SaveEventsToUndoAction(action);
    // A value outside 0..127 is refused with 0, and the dynamics stay unchanged.
    if (value < 0 || value > 127) return 0;
    CEditNoteItem* note = NoteOf(item);
    note->SetDynamics(static_cast<uint32_t>(value));
    const QRect bar = BarRect(note);
    // The invalidated strip spans the full pane height, from 3 pixels left of the bar across its
    // width plus 7. It covers the old and new handle positions and the bar between them.
    Invalidate(QRect(bar.left() - 3, PaneRect().top(), bar.width() + 7, PaneRect().height()));
    return 1;
}

int CCtrlVelocityTool::DeleteSelected(CTrackEventUndoAction* action)
{
    CEditTrack* track = Track();
    if (GetSelectedCount() == 0) return 0;
    // When saving to the undo action fails, nothing is marked and 0 is returned.
    if (action && !track->SaveEventsToUndoAction(action)) return 0;
    int count = 0;
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* note = track->GetNextNote(pos);
        if (IsSelected(note)) {
            // Notes are only marked during the walk; DeleteMarkedEvents removes them all
            // afterwards in one call.
            note->ModifyFlags(kFlagDelete, 0);
            ++count;
        }
    }
    track->DeleteMarkedEvents(0);
    // The pane is grown by 3 pixels vertically to repaint handles that stick out above and below
    // it.
    Invalidate(PaneRect().adjusted(0, -3, 0, 3));
    return count;
}

// ---- mouse

int CCtrlVelocityTool::OnMouseMove(int flags, int x, int y)
{
    (void)flags;
    // The readout follows the pointer with the clock and value at its position.
    const tagBreakPoint p = PointToBreakPoint(x, y);
    ShowReadout(p.clock, p.value);
    return 0;
}

int CCtrlVelocityTool::OnRButtonDown(int flags, int x, int y)
{
    (void)flags;
    // A right click only hit tests; the result is ignored, and it returns 0.
    HitTest(x, y, nullptr);
    return 0;
}

// Returns 1 after an edit of the track, 2 where the selection may have changed, and 0 otherwise.
int CCtrlVelocityTool::OnLButtonDown(int flags, int x, int y)
{
    CEditTrack* track = Track();
    if (!track) return 0;
    uint32_t kind = 0;
    // kind records whether a handle or an edge was hit; hit is null when neither was.
    CEditNoteItem* hit = NoteOf(HitTest(x, y, &kind));
    switch (EditMode()) {
    case CCtrlToolContext::kArrow: {
        if (!hit) {
            int result = 0;
            if (GetSelectedCount() > 0) {
                SelectAll(0);
                result = 2;
            }
            // Dragging a rubber band from empty space also reports a selection change.
            if (TrackRubberBand(x, y)) result = 2;
            UpdateHeader();
            return result;
        }
        // The state before the click decides what a click without a drag does later.
        const bool wasSelected = IsSelected(hit);
        if (!wasSelected) {
            if (flags & kShift) {
                CtrlItem first = GetFirstSelected();
                POSITION head = track->GetFirstNotePosition();
                // Shift extends the selection from the first selected note to the hit note. With
                // no selection, it extends from the track's first note.
                SelectNoteRange(first ? NoteOf(first) : track->GetNextNote(head), hit);
            } else if (flags & kCtrl) {
                SetSelected(hit, true);
            } else {
                SelectAll(0);
                SetSelected(hit, true);
            }
            UpdateHeader();
        }
        // A handle starts a velocity drag and an edge starts a length drag.
        const int dragged = (kind & kHitHandle) ? DragVelocity(x, y, hit) : DragLength(x, y, hit);
        if (dragged > 0) {
            UpdateHeader();
            return 1;
        }
        // A negative result, a cancelled drag or one that changed nothing, keeps the selection
        // made by the press. A result of 0 means no drag began, so the press counts as a click.
        if (dragged < 0) return 2;
        // For a note that was just selected, the press's own selection stands.
        if (!wasSelected) return 2;
        // A click without a drag on a note that was already selected toggles it off with Ctrl, and
        // otherwise makes it the only selected note.
        if (flags & kCtrl) {
            SetSelected(hit, false);
        } else {
            SelectAll(0);
            SetSelected(hit, true);
        }
        DrawHandles(nullptr);
        UpdateHeader();
        return 2;
    }
    case CCtrlToolContext::kPencil: {
        int result = 0;
        if (GetSelectedCount() > 0) {
            SelectAll(0);
            result = 2;
        }
        // A pencil press outside the song beeps and edits nothing.
        if (!IsXInSong(x)) {
            Beep();
            return 0;
        }
        int changed = 0;
        switch (Context()->pencilShape) {
        case CCtrlToolContext::kSinglePoint: changed = SetVelocityAt(x, y); break;
        case CCtrlToolContext::kFreehand: changed = SetVelocityStroke(x, y); break;
        // Any other pencil shape draws a straight line.
        default: changed = SetVelocityLine(x, y); break;
        }
        if (changed) result = 1;
        UpdateHeader();
        return result;
    }
    case CCtrlToolContext::kEraser: {
        int result = 0;
        // Clicking an unselected note makes it the only selection and erases it. Clicking a
        // selected note erases the whole selection. Clicking empty space erases whatever the
        // rubber band catches.
        if (hit && !IsSelected(hit)) {
            SelectAll(0);
            SetSelected(hit, true);
            result = 2;
        } else if (!hit) {
            SelectAll(0);
            Invalidate(QRect());
            TrackRubberBand(x, y);
        }
        if (GetSelectedCount() > 0) {
            // The erase gets its own undo action, which is committed only when at least one note
            // was deleted.
            std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoErase);
            if (action && DeleteSelected(action.get()) > 0) {
                track->CommitEdit(std::move(action));
                result = 1;
            }
        }
        UpdateHeader();
        return result;
    }
    default: return 0;
    }
}

// Returns 0 when no drag began, -1 for a cancelled drag or a zero change, -2 when the undo save
// fails, and 1 after a commit.
int CCtrlVelocityTool::DragVelocity(int x, int y, CEditNoteItem* note)
{
    QPoint pointer(x, y);
    int result = 0;
    if (!BeginDrag(pointer, result)) return 0;
    CEditTrack* track = Track();
    std::vector<CEditNoteItem*> selected;
    std::vector<QRect> handles;
    // The highest and lowest bar tops among the selected notes bound the drag, so no selected bar
    // can rise above the graph top or drop below its bottom.
    int minTop = INT_MAX, maxTop = INT_MIN;
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* n = track->GetNextNote(pos);
        if (!IsSelected(n)) continue;
        selected.push_back(n);
        handles.push_back(HandleRect(n));
        minTop = std::min(minTop, BarRect(n).top());
        maxTop = std::max(maxTop, BarRect(n).top());
    }
    const QRect graph = GraphRect();
    const int hitTop = BarRect(note).top();
    int dy = 0;
    int value = static_cast<int>(note->GetDynamics());
    SetDragCursor(1013);
    auto track_ = [&] {
        // For example, with the graph top at 10 and the highest selected bar top at 40, dy can go
        // no lower than -30.
        dy = std::clamp(pointer.y() - y, graph.top() - minTop, Bottom(graph) - maxTop);
        Feedback f;
        f.clip = PaneRect().adjusted(0, -3, 0, 3);
        for (const QRect& h : handles) f.rects.push_back(h.translated(0, dy));
        ShowFeedback(f);
        // The pressed note changes by what the drag adds to its handle's height; a drag back to
        // the start changes nothing.
        const int change = dy == 0 ? 0 : YToValue(hitTop + dy) - YToValue(hitTop);
        // The spin and readout show the pressed note's would-be velocity, clamped to 0..127.
        value = std::clamp(static_cast<int>(note->GetDynamics()) + change, 0, 127);
        ShowReadout(note->GetClock(), value);
        if (Context()->valueSpin) Context()->valueSpin->SetPos(value);
    };
    track_();
    while (PumpDrag(pointer, result)) track_();
    ClearFeedback();
    EndDrag();
    // Any end other than kDragEnded leaves the notes untouched.
    if (result != kDragEnded) return -1;
    // Every selected note changes by the pressed note's change, so a drag back to the start
    // changes nothing.
    const int delta = dy == 0 ? 0 : YToValue(hitTop + dy) - YToValue(hitTop);
    if (delta == 0) return -1;
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoVelocity);
    if (!action || !track->SaveEventsToUndoAction(action.get())) return -2;
    // Each note is clamped on its own, so notes near a limit lose their spacing. A delta of +20
    // turns 100 and 120 into 120 and 127.
    for (CEditNoteItem* n : selected) {
        n->SetDynamics(static_cast<uint32_t>(std::clamp(static_cast<int>(n->GetDynamics()) + delta, 0, 127)));
    }
    Invalidate(PaneRect().adjusted(0, -3, 0, 3));
    track->CommitEdit(std::move(action));
    return 1;
}

int CCtrlVelocityTool::DragLength(int x, int y, CEditNoteItem* note)
{
    QPoint pointer(x, y);
    int result = 0;
    if (!BeginDrag(pointer, result)) return 0;
    CEditTrack* track = Track();
    CGridManager& grid = Context()->ruler->GetGridManager();
    // unit is the pixel width of one grid unit, at least 1 so the rounding below never divides by
    // zero.
    const int unit = std::max(1, grid.UnitsToPoints(1));
    std::vector<QRect> bars;
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* n = track->GetNextNote(pos);
        if (IsSelected(n)) bars.push_back(BarRect(n));
    }
    const QRect hitBar = BarRect(note);
    int offset = 0;
    bool inSong = true;
    auto track_ = [&] {
        const int raw = pointer.x() - x;
        // Rounds the pointer's travel to whole units. With unit 10, travel of 15 gives 2 and 14
        // gives 1. Leftward travel rounds halves toward zero: -15 gives -1 and -16 gives -2.
        const int units = raw >= 0 ? (raw + unit / 2) / unit : -((-raw + unit / 2 - 1) / unit);
        offset = units * unit;
        Feedback f;
        f.clip = PaneRect().adjusted(0, -3, 0, 3);
        for (const QRect& b : bars) {
            // Every bar in the preview keeps at least one unit of width.
            const int right = std::max(b.left() + unit, b.left() + b.width() + offset);
            f.rects.emplace_back(b.left(), b.top(), right - b.left(), b.height());
        }
        ShowFeedback(f);
        const int right = std::max(hitBar.left() + unit, hitBar.left() + hitBar.width() + offset);
        // The drop is valid only while both the bar's start and its new end lie in the song.
        inSong = IsXInSong(hitBar.left()) && IsXInSong(right, true);
        SetDragCursor(inSong ? 1084 : 1088);
        ShowReadout(XToClock(right), static_cast<int>(note->GetDynamics()));
    };
    track_();
    while (PumpDrag(pointer, result)) {
        // Leaving the graph sideways scrolls it in that direction while the drag goes on.
        if (pointer.x() < GraphRect().left()) {
            AutoScroll(false, false);
        } else if (pointer.x() > GraphRect().right()) {
            AutoScroll(false, true);
        }
        track_();
    }
    ClearFeedback();
    EndDrag();
    if (result != kDragEnded) return -1;
    if (!inSong) {
        Beep();
        return -2;
    }
    const int right = std::max(hitBar.left() + unit, hitBar.left() + hitBar.width() + offset);
    // delta is the clock difference between the new end x and the note's current end.
    const int32_t delta = XToClock(right) - static_cast<int32_t>(note->GetClock() + note->GetLength());
    // An unchanged length ends with -2 without marking anything.
    if (delta == 0 || offset == 0) return -2;
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* n = track->GetNextNote(pos);
        // Only selected notes are marked for ResizeMarkedItems, which gets the delta and one grid
        // unit in clocks as its step.
        if (IsSelected(n)) n->ModifyFlags(kFlagResize, 0);
    }
    const uint32_t step = std::max<uint32_t>(1, grid.UnitsToClocks(1));
    const int done = track->ResizeMarkedItems(delta, step, 1);
    // The resize mark is cleared from every note, not only the selected ones.
    for (POSITION pos = track->GetFirstNotePosition(); pos;) track->GetNextNote(pos)->ModifyFlags(0, kFlagResize);
    InvalidateGraph();
    return done ? 1 : -2;
}

// valueOf returns a negative number to skip a note; any other value is clamped to 0..127. A note
// already at that value is neither changed nor counted.
template <typename F>
int CCtrlVelocityTool::SetVelocities(F&& valueOf)
{
    CEditTrack* track = Track();
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoVelocity);
    if (!action || !track->SaveEventsToUndoAction(action.get())) return 0;
    int changed = 0;
    for (POSITION pos = track->GetFirstNotePosition(); pos;) {
        CEditNoteItem* note = track->GetNextNote(pos);
        const int v = valueOf(note);
        if (v < 0) continue;
        const uint32_t value = static_cast<uint32_t>(std::clamp(v, 0, 127));
        if (value == note->GetDynamics()) continue;
        note->SetDynamics(value);
        ++changed;
    }
    if (changed == 0) return 0;
    InvalidateGraph();
    track->CommitEdit(std::move(action));
    return 1;
}

int CCtrlVelocityTool::SetVelocityAt(int x, int y)
{
    const std::vector<CEditNoteItem*> visible = VisibleNotes();
    const int value = PointToBreakPoint(x, y).value;
    return SetVelocities([&](CEditNoteItem* note) {
        // Only visible notes whose start x lies within [x - 3, x + 3) take the value. With a note
        // starting at 100, clicks from 97 to 102 reach it.
        if (std::find(visible.begin(), visible.end(), note) == visible.end()) return -1;
        const int start = ClockToX(note->GetClock());
        return start - 3 <= x && x < start + 3 ? value : -1;
    });
}

int CCtrlVelocityTool::SetVelocityStroke(int x, int y)
{
    CStrokeBuffer stroke;
    stroke.Create(2);
    if (!TrackStroke(x, y, stroke)) return 0;
    const CTimeRuler* ruler = Context()->ruler;
    // The stroke's clock span is clipped to the song, ending one clock before the song's end.
    const int64_t first = std::max<int64_t>(ruler->ScreenToClock(stroke.GetMinPosition()), ruler->GetSongTopClock());
    const int64_t last = std::min<int64_t>(ruler->ScreenToClock(stroke.GetMaxPosition()), int64_t{ruler->GetSongEndClock()} - 1);
    const int bottom = Bottom(GraphRect());
    return SetVelocities([&](CEditNoteItem* note) {
        const int64_t clock = note->GetClock();
        // A note is set only if its start clock lies in [first, last).
        if (clock < first || clock >= last) return -1;
        // The stroke gives a height above the graph bottom at the note's screen x; a negative
        // height skips the note.
        const int height = stroke.GetValue(ruler->ClockToScreen(static_cast<int32_t>(clock)));
        if (height < 0) return -1;
        return std::max(1, YToValue(bottom - height));  // a stroke never writes 0
    });
}

int CCtrlVelocityTool::SetVelocityLine(int x, int y)
{
    QPoint start, end;
    if (!TrackLine(x, y, &start, &end)) return 0;
    // The line's start clock is clipped at 0, and notes starting at or after the end clock are
    // left out.
    const int64_t first = std::max(0, XToClock(start.x()));
    const int64_t last = XToClock(end.x());
    CCurveGenerator line;
    line.SetKind(CCurveGenerator::kLinear);
    // The start must be set before SetEnd, which computes the line's slope from it.
    line.SetStart(start.x(), start.y());
    line.SetEnd(end.x(), end.y());
    return SetVelocities([&](CEditNoteItem* note) {
        const int64_t clock = note->GetClock();
        if (clock < first || clock >= last) return -1;
        const int nx = ClockToX(clock);
        // The line's y at the note's start x becomes the value under that point.
        return static_cast<int>(PointToBreakPoint(nx, line.Evaluate(nx)).value);
    });
}
