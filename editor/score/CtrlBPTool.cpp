/*
 * Edits one break-point list of the context's track as a control-lane tool. Attach picks the list
 * and value range from the lane type. Draw renders a step curve with square handles. Mouse
 * handlers dispatch by edit mode to selection, dragging, pencil entry or erasing. Each committed
 * edit snapshots the list into an undo action through NewAction, then changes the list through the
 * bplist functions, then hands the action to the track's CommitEdit. Pencil strokes and lines are
 * sampled into points at the context's stroke resolution and replace the points under their
 * horizontal span.
 */
#include "editor/score/CtrlBPTool.h"

#include <QPainter>
#include <algorithm>
#include <climits>

#include "editor/controls/DragCapture.h"
#include "editor/controls/SpinValuePart.h"
#include "editor/model/EditTrack.h"
#include "editor/model/LocalClipboard.h"
#include "editor/model/StrokeBuffer.h"
#include "editor/score/CurveGenerator.h"
#include "editor/score/TimeRuler.h"

namespace {
const QColor kCurveColour(0, 255, 214);
const QColor kHandleColour(213, 218, 223);
}  // namespace

// Lane types 2 to 5 have their own ids and ranges. Types 7 to 24 map to list id laneType - 6, e.g.
// type 10 gives id 4, and all share one range. Any other type yields id 0, which Attach refuses.
CCtrlBPTool::LaneList CCtrlBPTool::LaneListOf(int laneType)
{
    switch (laneType) {
    case 2: return {20, 0, 12, 24};
    case 3: return {21, -8192, 0, 8191};
    case 4: return {22, 0, 64, 127};
    case 5: return {19, 0, 64, 127};
    default: break;
    }
    if (laneType >= 7 && laneType <= 24) return {laneType - 6, 0, 64, 127};
    return {0, 0, 0, 0};
}

int CCtrlBPTool::Attach(CCtrlToolContext* context)
{
    // Attachment fails without a track, for an unsupported lane, or when the track returns no
    // list; m_list is then held for every later edit.
    if (!CCtrlEditTool::Attach(context) || !context->track) return 0;
    const LaneList lane = LaneListOf(context->laneType);
    if (lane.listId == 0) return 0;
    m_listId = lane.listId;
    m_list = context->track->GetBreakPointList(m_listId, 1);
    if (!m_list) return 0;
    SetRange(lane.minimum, lane.centre, lane.maximum);
    ShowCursorLine(true);
    return 1;
}

QRect CCtrlBPTool::HandleRect(const tagBreakPoint& point) const
{
    const QPoint p = BreakPointToPoint(point);
    // A 7×7 square centred on the point's pixel, 3 pixels each side; drawing, repainting and hit
    // testing all use this rectangle, so they agree.
    return QRect(p.x() - 3, p.y() - 3, 7, 7);
}

void CCtrlBPTool::Draw(QPainter& painter)
{
    const QRect graph = GraphRect();
    if (m_list && !m_list->empty()) {
        painter.save();
        painter.setClipRect(PaneRect());
        painter.setPen(kCurveColour);
        const int left = graph.left();
        const int right = Right(graph);
        auto handle = [&](const tagBreakPoint& p) {
            const QRect h = HandleRect(p);
            if (h.intersects(graph)) painter.fillRect(h, bplist::IsSelected(p) ? kCurveColour : kHandleColour);
        };
        // Each visible point draws the horizontal run at the previous value from the previous
        // point, then a vertical step to its own value, so each value holds until the next point.
        // Points before the left edge only supply the level carried into view. The walk stops at
        // the first point at or past the right edge; if none reaches it, the last value is
        // extended to the edge.
        bool havePrevious = false;
        int prevX = 0;
        int prevY = 0;
        bool stopped = false;
        for (const tagBreakPoint& p : *m_list) {
            const QPoint at = BreakPointToPoint(p);
            // The 3-pixel slack keeps a handle that overlaps the left edge drawn.
            if (at.x() < left - 3) {  // off to the left: carries its value only
                prevX = at.x();
                prevY = at.y();
                havePrevious = true;
                continue;
            }
            if (havePrevious) {
                const int from = std::max(prevX, left);
                const int to = std::min(at.x(), right);
                if (to > from) painter.drawLine(from, prevY, to, prevY);
                if (at.x() <= right) painter.drawLine(at.x(), prevY, at.x(), at.y());
            }
            handle(p);
            prevX = at.x();
            prevY = at.y();
            havePrevious = true;
            if (at.x() >= right) {
                stopped = true;
                break;
            }
        }
        if (!stopped && havePrevious) {
            const int from = std::max(prevX, left);
            if (right > from) painter.drawLine(from, prevY, right - 1, prevY);
        }
        painter.restore();
    }
    // The base tool and the drag feedback paint after the curve, so they sit on top.
    CCtrlEditTool::Draw(painter);
    DrawFeedback(painter);
}

// With a painter, fills each visible handle. With null, only invalidates those rectangles so a
// later paint redraws them, which is how the selection methods refresh after changing flags.
void CCtrlBPTool::DrawHandles(QPainter* painter)
{
    if (!m_list) return;
    for (const tagBreakPoint& p : *m_list) {
        const QRect h = HandleRect(p);
        if (!h.intersects(GraphRect())) continue;
        if (painter) {
            painter->fillRect(h, bplist::IsSelected(p) ? kCurveColour : kHandleColour);
        } else {
            Invalidate(h);
        }
    }
}

CtrlItem CCtrlBPTool::HitTest(int x, int y, uint32_t* flags)
{
    (void)flags;
    // The 3-pixel margin around the pane matches the handle half-size, so edge handles stay
    // hittable.
    if (!m_list || !PaneRect().adjusted(-3, -3, 3, 3).contains(x, y)) return nullptr;
    const int64_t leftClock = std::max(0, XToClock(PaneRect().left()));
    const int64_t rightClock = XToClock(Right(PaneRect()));
    // Scans in clock order and returns the first handle containing the point, so of overlapping
    // handles the earliest wins. Points left of the view are still tested, because a handle can
    // hang into view, and the scan stops past the right edge.
    for (tagBreakPoint& p : *m_list) {
        if (p.clock < leftClock - 1) {
            if (!HandleRect(p).contains(x, y)) continue;
        }
        if (p.clock > rightClock + 1) break;
        if (HandleRect(p).contains(x, y)) return &p;
    }
    return nullptr;
}

// ---- list edits

bplist::Iterator CCtrlBPTool::InsertPoint(const tagBreakPoint& point, bplist::Iterator start)
{
    bplist::Iterator it = bplist::InsertPoint(*m_list, point, start);
    InvalidateGraph();
    return it;
}

void CCtrlBPTool::InsertPoints(const std::vector<tagBreakPoint>& points)
{
    bplist::InsertSorted(*m_list, points);
    InvalidateGraph();
}

int CCtrlBPTool::RemovePoints(bool selected, bool invalidate)
{
    if (invalidate) InvalidateGraph();
    return bplist::RemovePoints(*m_list, selected);
}

void CCtrlBPTool::SelectRange(tagBreakPoint* a, tagBreakPoint* b)
{
    bplist::SelectRange(*m_list, a, b);
    DrawHandles(nullptr);
}

void CCtrlBPTool::TogglePoint(tagBreakPoint* point)
{
    // Flips only the selected bit and repaints that handle alone; callers refresh the header.
    point->flags ^= bplist::kSelected;
    Invalidate(HandleRect(*point));
}

void CCtrlBPTool::SelectAll(int select)
{
    if (!m_list) return;
    bplist::SelectAll(*m_list, select != 0);
    DrawHandles(nullptr);
    UpdateHeader();
}

int CCtrlBPTool::GetSelectedCount() const
{
    return m_list ? bplist::CountSelected(*m_list) : 0;
}

void CCtrlBPTool::UpdateHeader()
{
    const tagBreakPoint* first = m_list ? bplist::FirstSelected(*m_list) : nullptr;
    // The value spin shows the first selected point's value, or 0 when none is selected.
    SetValueSpin(first ? first->value : 0);
}

CtrlItem CCtrlBPTool::GetFirstSelected()
{
    return m_list ? bplist::FirstSelected(*m_list) : nullptr;
}

CtrlItem CCtrlBPTool::GetLastSelected()
{
    return m_list ? bplist::LastSelected(*m_list) : nullptr;
}

int CCtrlBPTool::GetItemValue(CtrlItem item)
{
    return item ? static_cast<tagBreakPoint*>(item)->value : 0;
}

int CCtrlBPTool::SetItemValue(CtrlItem item, int value, CTrackEventUndoAction* action)
{
    if (!item || !m_list) return 0;
    if (action) Track()->SaveBreakPointsToUndoAction(action, m_list, m_listId);
    if (value < Minimum() || value > Maximum()) return 0;
    static_cast<tagBreakPoint*>(item)->value = static_cast<int16_t>(value);
    InvalidateGraph();
    return 1;
}

// Adds to the selection without clearing it or repainting. The count includes handles that were
// already selected.
int CCtrlBPTool::SelectMeeting(const QRect& rect)
{
    int meeting = 0;
    for (tagBreakPoint& p : *m_list) {
        if (HandleRect(p).intersects(rect)) {
            p.flags |= bplist::kSelected;
            ++meeting;
        }
    }
    return meeting;
}

int CCtrlBPTool::SelectInRect(const QRect& rect, bool invalidate)
{
    if (!m_list) return 0;
    const int meeting = SelectMeeting(rect);
    if (invalidate && meeting) DrawHandles(nullptr);
    return meeting;
}

// ---- undo

std::unique_ptr<CTrackEventUndoAction> CCtrlBPTool::NewAction(int subOperation)
{
    std::unique_ptr<CTrackEventUndoAction> action = Track()->CreateUndoAction(subOperation);
    // An action whose snapshot fails is dropped, and callers that get null abandon the edit before
    // changing the list.
    if (action && !Track()->SaveBreakPointsToUndoAction(action.get(), m_list, m_listId)) action.reset();
    return action;
}

void CCtrlBPTool::Commit(std::unique_ptr<CTrackEventUndoAction> action)
{
    Track()->CommitEdit(std::move(action));
}

int CCtrlBPTool::DeleteSelected(CTrackEventUndoAction* action)
{
    if (GetSelectedCount() == 0) return 0;
    if (action) Track()->SaveBreakPointsToUndoAction(action, m_list, m_listId);
    return RemovePoints(true, true);
}

// ---- clipboard

int CCtrlBPTool::CopyToClipboard(CLocalClipboard* clipboard)
{
    CPexControllerBuffer* buffer = clipboard ? clipboard->GetControllerBuffer() : nullptr;
    if (!buffer || !m_list) return 0;
    if (bplist::CopySelected(*buffer, *m_list, m_listId) == 0) return 0;
    clipboard->SetHasControllers(1);
    return 1;
}

int CCtrlBPTool::CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    CopyToClipboard(clipboard);
    return DeleteSelected(action) > 0 ? 1 : 0;
}

int CCtrlBPTool::CanPaste(CLocalClipboard* clipboard)
{
    CPexControllerBuffer* buffer = clipboard ? clipboard->GetControllerBuffer() : nullptr;
    uint32_t first = 0, last = 0;
    if (!buffer || !bplist::EntrySpan(*buffer, m_listId, first, last)) return 0;
    const int64_t at = Context()->cursorClock;
    // Both ends of the pasted span must be in the song; e.g. entries at 100 and 580 with the
    // cursor at 960 need 960 and 1440 in the song.
    return IsClockInSong(at, true) && IsClockInSong(at + (int64_t{last} - first), true) ? 1 : 0;
}

int CCtrlBPTool::PasteAt(uint32_t clock, CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    CPexControllerBuffer* buffer = clipboard ? clipboard->GetControllerBuffer() : nullptr;
    if (!buffer || !m_list) return 0;
    if (action) Track()->SaveBreakPointsToUndoAction(action, m_list, m_listId);
    // Buffer entries come in nondecreasing clock because deltas are unsigned, which the single
    // walk of InsertSorted needs.
    const std::vector<tagBreakPoint> points = bplist::EntriesAt(*buffer, m_listId, clock);
    if (points.empty()) return 0;
    InsertPoints(points);
    return 1;
}

int CCtrlBPTool::PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    return PasteAt(Context()->cursorClock, clipboard, action);
}

// ---- mouse

int CCtrlBPTool::OnMouseMove(int flags, int x, int y)
{
    (void)flags;
    const tagBreakPoint p = PointToBreakPoint(x, y);
    ShowReadout(p.clock, p.value);
    return 0;
}

int CCtrlBPTool::OnRButtonDown(int flags, int x, int y)
{
    HitTest(x, y, nullptr);
    (void)flags;
    return 0;
}

int CCtrlBPTool::OnLButtonDown(int flags, int x, int y)
{
    if (!m_list) return 0;
    auto* hit = static_cast<tagBreakPoint*>(HitTest(x, y, nullptr));
    switch (EditMode()) {
    case CCtrlToolContext::kArrow: {
        // A press off every handle starts a rubber band, clearing the selection first unless Shift
        // or Ctrl is held to extend it.
        if (!hit) {
            if (!(flags & (kShift | kCtrl))) SelectAll(0);
            const bool done = TrackRubberBand(x, y);
            UpdateHeader();
            return done ? 2 : 0;
        }
        const bool wasSelected = bplist::IsSelected(*hit);
        // An unselected hit joins the selection before the drag so that it moves. Shift extends
        // from the first selected point, Ctrl toggles it in, and a plain press makes it the only
        // selection.
        if (!wasSelected) {
            if (flags & kShift) {
                SelectRange(bplist::FirstSelected(*m_list), hit);
            } else if (flags & kCtrl) {
                TogglePoint(hit);
            } else {
                SelectAll(0);
                TogglePoint(hit);
            }
            UpdateHeader();
        }
        const int moved = TrackMove(x, y, hit);
        if (moved > 0) {
            UpdateHeader();
            return 1;
        }
        if (moved < 0) return 0;
        // A press on an already selected point that did not move acts as a click on release. Ctrl
        // deselects it, otherwise it becomes the only selection. Waiting until release keeps a
        // multi-selection intact so it can be dragged.
        if (wasSelected) {
            if (flags & kCtrl) {
                TogglePoint(hit);
            } else {
                SelectAll(0);
                TogglePoint(hit);
            }
            UpdateHeader();
        }
        return 2;
    }
    case CCtrlToolContext::kPencil: {
        // Pencil mode always clears the selection. A press outside the song beeps, and a press on
        // an existing handle adds nothing.
        SelectAll(0);
        if (!IsXInSong(x)) {
            Beep();
            return 0;
        }
        if (hit) return 0;
        int added = 0;
        // Every shape other than single point and freehand draws a straight line.
        switch (Context()->pencilShape) {
        case CCtrlToolContext::kSinglePoint: added = AddPoint(x, y); break;
        case CCtrlToolContext::kFreehand: added = DrawStroke(x, y); break;
        default: added = DrawLine(x, y); break;
        }
        UpdateHeader();
        return added ? 1 : 0;
    }
    case CCtrlToolContext::kEraser: {
        // Erases the selection built here: the rubber-banded points, or the hit point alone when
        // it was unselected. A hit on a selected point erases the whole selection.
        if (!hit) {
            SelectAll(0);
            TrackRubberBand(x, y);
        } else if (!bplist::IsSelected(*hit)) {
            SelectAll(0);
            TogglePoint(hit);
        }
        if (GetSelectedCount() == 0) return 0;
        // The snapshot precedes removal so undo restores the points. An action that is not
        // committed is freed on return.
        std::unique_ptr<CTrackEventUndoAction> action = NewAction(kUndoErase);
        if (!action) return 0;
        const int removed = RemovePoints(true, true);
        if (removed == 0) {  // only locked points were selected
            UpdateHeader();
            return 0;
        }
        Commit(std::move(action));
        UpdateHeader();
        return 1;
    }
    default: return 0;
    }
}

// Records each selected point's offset from the press, the hit point's index and the selection's
// pixel extremes, then follows the pointer with outline feedback until the drag ends. Returns 0 if
// the drag never starts, -1 when it is cancelled or changes nothing, -2 for a drop outside the
// song or a move that is not applied, and 1 when applied.
int CCtrlBPTool::TrackMove(int x, int y, tagBreakPoint* point)
{
    QPoint pointer(x, y);
    int result = 0;
    if (!BeginDrag(pointer, result)) return 0;
    DragRecord record;
    record.hit = point;
    record.press = QPoint(x, y);
    int maxY = INT_MIN, minY = INT_MAX, firstX = 0, lastX = 0;
    for (const tagBreakPoint& p : *m_list) {
        if (!bplist::IsSelected(p)) continue;
        const QPoint at = BreakPointToPoint(p);
        if (&p == point) record.hitIndex = record.count;
        record.offsets.push_back(at - record.press);
        if (record.count == 0) firstX = at.x();
        lastX = at.x();
        minY = std::min(minY, at.y());
        maxY = std::max(maxY, at.y());
        ++record.count;
    }
    if (record.count == 0 || record.hitIndex < 0) {
        EndDrag();
        return -1;
    }
    const QRect graph = GraphRect();
    QPoint moved = record.press;  // the press point after limiting
    bool inSong = true;
    auto track = [&] {
        int dx = pointer.x() - record.press.x();
        int dy = pointer.y() - record.press.y();
        const int zero = ClockToX(0);
        // dx cannot take the earliest selected point left of clock 0, and dy keeps the highest and
        // lowest inside the graph; e.g. firstX 40 with ClockToX(0) at 10 limits dx to -30 or more.
        dx = std::max(dx, zero - firstX);
        dy = std::clamp(dy, graph.top() - minY, Bottom(graph) - 1 - maxY);
        moved = record.press + QPoint(dx, dy);
        // Only the first and last selected x are checked, since every other selected point lies
        // between them in clock order.
        inSong = IsXInSong(firstX + dx) && IsXInSong(lastX + dx);
        SetDragCursor(inSong ? 1012 : 1085);
        Feedback f;
        f.colour = QColor(128, 128, 128);
        f.clip = PaneRect().adjusted(0, -3, 0, 3);
        QPoint previous;
        for (size_t i = 0; i < record.offsets.size(); ++i) {
            const QPoint at = moved + record.offsets[i];
            f.rects.emplace_back(at.x() - 3, at.y() - 3, 7, 7);
            if (i > 0) {
                // Each outline step runs horizontally at the previous height, then vertically,
                // like the curve in Draw.
                f.lines.emplace_back(previous, QPoint(at.x(), previous.y()));
                f.lines.emplace_back(QPoint(at.x(), previous.y()), at);
            }
            previous = at;
        }
        ShowFeedback(f);
        const QPoint hitAt = moved + record.offsets[static_cast<size_t>(record.hitIndex)];
        const tagBreakPoint shown = PointToBreakPoint(hitAt.x(), hitAt.y());
        ShowReadout(shown.clock, shown.value);
        if (Context()->valueSpin) Context()->valueSpin->SetPos(shown.value);
    };
    track();
    while (PumpDrag(pointer, result)) track();
    ClearFeedback();
    EndDrag();
    if (result != kDragEnded) return -1;
    // The mode is read at release, so Ctrl held then copies instead of moving.
    record.mode = CtrlDown() ? kCopy : kMove;
    if (!inSong) {
        Beep();
        return -2;
    }
    const QPoint hitAt = moved + record.offsets[static_cast<size_t>(record.hitIndex)];
    int32_t clockDelta = 0;
    // Deltas come from where the hit point lands. An axis the pointer did not move keeps delta 0,
    // so pixel-to-clock rounding cannot shift it.
    if (moved.x() != record.press.x()) {
        clockDelta = std::max(0, XToClock(hitAt.x())) - static_cast<int32_t>(point->clock);
    }
    int valueDelta = 0;
    if (moved.y() != record.press.y()) valueDelta = YToValue(hitAt.y()) - point->value;
    if (clockDelta == 0 && valueDelta == 0) return -1;
    // Narrows the deltas so no selected point goes below clock 0 or leaves the value range; e.g.
    // in a 0..127 range a selected value of 120 turns a valueDelta of +20 into +7.
    for (const tagBreakPoint& p : *m_list) {
        if (!bplist::IsSelected(p)) continue;
        if (clockDelta < 0 && int64_t{p.clock} + clockDelta < 0) clockDelta = -static_cast<int32_t>(p.clock);
        if (p.value + valueDelta > Maximum()) valueDelta = Maximum() - p.value;
        if (p.value + valueDelta < Minimum()) valueDelta = Minimum() - p.value;
    }
    return ApplyMove(record, clockDelta, valueDelta) > 0 ? 1 : -2;
}

int CCtrlBPTool::ApplyMove(const DragRecord& record, int32_t clockDelta, int valueDelta)
{
    if (record.count == 0 || record.mode == kNoDrop || !m_list) return 0;
    std::unique_ptr<CTrackEventUndoAction> action = NewAction(kUndoMove);
    if (!action) return 0;
    // The moved copies in clock order (every copy moves by the same delta); locked points stay
    // where they are and are not copied.
    std::vector<tagBreakPoint> copies;
    copies.reserve(static_cast<size_t>(record.count));
    for (const tagBreakPoint& p : *m_list) {
        if (!bplist::IsSelected(p) || bplist::IsFixed(p)) continue;
        const int64_t clock = std::max<int64_t>(0, int64_t{p.clock} + clockDelta);
        copies.push_back({static_cast<uint32_t>(clock), static_cast<int16_t>(p.value + valueDelta), p.flags});
    }
    // Move removes the unfixed selected originals. Copy keeps them but deselects them, so only the
    // inserted copies carry the selected flag. A copy landing on an occupied clock overwrites that
    // point's value and the point keeps its own flags.
    if (record.mode == kMove) {
        bplist::RemovePoints(*m_list, true);
    } else {
        bplist::SelectAll(*m_list, false);
    }
    bplist::InsertSorted(*m_list, copies);
    InvalidateGraph();
    Commit(std::move(action));
    return 1;
}

int CCtrlBPTool::AddPoint(int x, int y)
{
    std::unique_ptr<CTrackEventUndoAction> action = NewAction(kUndoPencil);
    if (!action) return 0;
    // end() as start walks from the head; a point already at that clock takes the new value.
    InsertPoint(PointToBreakPoint(x, y), m_list->end());
    Commit(std::move(action));
    return 1;
}

// Samples the stroke every strokeResolution clocks across its span clipped to the song, writing a
// point only where the value changes. The first sample is always written, and the last clock is
// sampled separately when the step grid misses it; e.g. span 0..100 with step 30 samples 0, 30,
// 60, 90, then 100. Pixels with negative height become INT_MIN and are skipped.
std::vector<tagBreakPoint> CCtrlBPTool::StrokeToPoints(const CStrokeBuffer& stroke) const
{
    std::vector<tagBreakPoint> points;
    const CTimeRuler* ruler = Context()->ruler;
    const int64_t step = std::max(1, Context()->strokeResolution);
    const int64_t songTop = ruler->GetSongTopClock();
    const int64_t songLast = int64_t{ruler->GetSongEndClock()} - 1;
    const int64_t first = std::max<int64_t>(ruler->ScreenToClock(stroke.GetMinPosition()), songTop);
    const int64_t last = std::min<int64_t>(ruler->ScreenToClock(stroke.GetMaxPosition()), songLast);
    if (first > last) return points;
    const int bottom = Bottom(GraphRect());
    auto valueAt = [&](int px) {
        const int h = stroke.GetValue(px);
        // Heights are measured up from the graph bottom, hence the y of bottom - h.
        return h < 0 ? INT_MIN : YToValue(bottom - h);
    };
    auto pixelOf = [&](int64_t clock) { return ruler->ClockToScreen(static_cast<int32_t>(clock)); };
    int lastWritten = valueAt(std::max(pixelOf(first), stroke.GetMinPosition()));
    // No stroke height at the first clock leaves the stroke with no points.
    if (lastWritten == INT_MIN) return points;
    points.push_back({static_cast<uint32_t>(first), static_cast<int16_t>(lastWritten), 0});
    int64_t clock = first + step;
    for (; clock <= last; clock += step) {
        const int v = valueAt(pixelOf(clock));
        if (v == INT_MIN || v == lastWritten) continue;
        points.push_back({static_cast<uint32_t>(clock), static_cast<int16_t>(v), 0});
        lastWritten = v;
    }
    if (clock - step != last && last != first) {
        const int v = valueAt(pixelOf(last));
        if (v != INT_MIN && v != lastWritten) points.push_back({static_cast<uint32_t>(last), static_cast<int16_t>(v), 0});
    }
    return points;
}

// Samples the line like StrokeToPoints with values clamped to the tool range, writing the first
// sample whatever its value; a span of one clock gives one point.
std::vector<tagBreakPoint> CCtrlBPTool::LineToPoints(const CCurveGenerator& line, uint32_t left, uint32_t right) const
{
    std::vector<tagBreakPoint> points;
    const CTimeRuler* ruler = Context()->ruler;
    const uint32_t step = static_cast<uint32_t>(std::max(1, Context()->strokeResolution));
    const uint32_t first = std::max(left, ruler->GetSongTopClock());
    const uint32_t songEnd = ruler->GetSongEndClock();
    // A song end of 0 would wrap below zero, so it maps to 0.
    const uint32_t last = std::min(right, songEnd == 0 ? 0u : songEnd - 1);
    auto clampValue = [&](int v) { return static_cast<int16_t>(std::clamp(v, Minimum(), Maximum())); };
    if (first == last) {
        points.push_back({first, clampValue(line.Evaluate(static_cast<int>(first))), 0});
        return points;
    }
    if (first > last) return points;
    // The first point is always written, whatever its value.
    bool written = false;
    int lastWritten = 0;
    // A 64-bit counter keeps clock += step from wrapping before the loop test.
    uint64_t clock = first;
    for (; clock <= last; clock += step) {
        const int v = clampValue(line.Evaluate(static_cast<int>(clock)));
        if (written && v == lastWritten) continue;
        points.push_back({static_cast<uint32_t>(clock), static_cast<int16_t>(v), 0});
        lastWritten = v;
        written = true;
    }
    if (clock - step != last) {
        const int v = clampValue(line.Evaluate(static_cast<int>(last)));
        if (v != lastWritten) points.push_back({last, static_cast<int16_t>(v), 0});
    }
    return points;
}

int CCtrlBPTool::DrawStroke(int x, int y)
{
    CStrokeBuffer stroke;
    stroke.Create(2);
    if (!TrackStroke(x, y, stroke)) return 0;
    std::unique_ptr<CTrackEventUndoAction> action = NewAction(kUndoPencil);
    if (!action) return 0;
    const CTimeRuler* ruler = Context()->ruler;
    const QRect graph = GraphRect();
    const int left = ruler->WindowX(stroke.GetMinPosition());
    const int right = ruler->WindowX(stroke.GetMaxPosition());
    // The pencil press cleared the selection, so this selects and then removes only the unfixed
    // points whose handles meet the stroke's horizontal span before the new points go in.
    if (SelectMeeting(QRect(left, graph.top(), right - left + 1, graph.height())) > 0) {
        bplist::RemovePoints(*m_list, true);
    }
    InsertPoints(StrokeToPoints(stroke));
    Commit(std::move(action));
    return 1;
}

int CCtrlBPTool::DrawLine(int x, int y)
{
    QPoint start, end;
    if (!TrackLine(x, y, &start, &end)) return 0;
    std::unique_ptr<CTrackEventUndoAction> action = NewAction(kUndoPencil);
    if (!action) return 0;
    const QRect graph = GraphRect();
    // As in DrawStroke, points under the line's horizontal span are replaced, and the undo
    // snapshot above already holds them.
    if (SelectMeeting(QRect(start.x(), graph.top(), end.x() - start.x() + 1, graph.height())) > 0) {
        bplist::RemovePoints(*m_list, true);
    }
    const tagBreakPoint a = PointToBreakPoint(start.x(), start.y());
    const tagBreakPoint b = PointToBreakPoint(end.x(), end.y());
    CCurveGenerator line;
    line.SetKind(CCurveGenerator::kLinear);
    line.SetStart(static_cast<int>(a.clock), a.value);
    line.SetEnd(static_cast<int>(b.clock), b.value);
    InsertPoints(LineToPoints(line, a.clock, b.clock));
    Commit(std::move(action));
    return 1;
}
