// The piano roll's mouse and key editing: the tools' presses, Shift ranges, the rubber band and
// the time band, moving, copying and resizing, note insertion with the automatic vibrato, the
// eraser, double clicks, the right button and Tab. Gestures are modal loops over the owner's
// drag input.
#include <QPainter>
#include <algorithm>

#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/PianoRollPictures.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace {


}  // namespace

// ---- drag plumbing

bool CPianoRoll::BeginDrag(IInputSource& input, QPoint& point)
{
    int result = 0;
    // point is passed on by reference, so the caller sees the position the capture reports.
    return BeginDragCapture(input, point, result, 300, false, 0) != 0;
}

int CPianoRoll::AutoScroll(QPoint point, int& dx, int& dy)
{
    // Scrolling happens only for a pointer outside the roll. Each axis steps -1 or +1 by the side
    // it left through.
    if (!m_owner || m_roll.contains(point)) return 0;
    const int sx = point.x() < m_roll.left() ? -1 : point.x() >= Right(m_roll) ? 1 : 0;
    const int sy = point.y() < m_roll.top() ? -1 : point.y() >= m_roll.y() + m_roll.height() ? 1 : 0;
    if (!sx && !sy) return 0;
    const int beforeX = m_ruler ? m_ruler->m_scrollPos : 0;
    const int beforeY = m_scrollY;
    m_owner->ScrollStep(sx, sy);
    // dx and dy add the real scroll change in pixels. For example, a scroll position going from
    // 100 to 140 adds 40, which the tracking callbacks use to shift press-time positions.
    dx += (m_ruler ? m_ruler->m_scrollPos : 0) - beforeX;
    dy += m_scrollY - beforeY;
    return 1;
}

bool CPianoRoll::FollowDrag(IInputSource& input, QPoint& point, bool& ctrl,
                            const std::function<void(int dx, int dy)>& track)
{
    int result = 0;
    int dx = 0;
    int dy = 0;
    // The first call draws the feedback at once, before any mouse message arrives.
    track(dx, dy);
    while (PumpDragMessage(input, point, result)) {
        // Ctrl changes only update the flag and do not redraw; the next move shows them.
        if (result == kDragCtrlDown || result == kDragCtrlUp) {
            ctrl = result == kDragCtrlDown;
            continue;
        }
        AutoScroll(point, dx, dy);
        track(dx, dy);
    }
    // After the loop the capture, feedback, rubber band and time band are all cleared, whatever
    // ended the drag.
    EndDragCapture(input, false);
    m_feedback.clear();
    m_banding = false;
    if (m_owner) m_owner->ShowTimeBand(nullptr);
    InvalidateAll(false);
    // True only when the loop ended with a release; a cancel gives false.
    return result == kDragEnded;
}

void CPianoRoll::ShowFeedback(const std::vector<QRect>& rects, const QCursor* cursor)
{
    // The previous rectangles are replaced, and empty input just clears them and repaints.
    m_feedback = rects;
    if (!m_owner) return;
    if (cursor) m_owner->SetDragCursor(*cursor);
    // The repaint covers the roll plus one pixel above it, and UpdateNow asks for it at once
    // during the modal loop.
    m_owner->InvalidateRect(m_roll.adjusted(0, -1, 0, 0));
    m_owner->UpdateNow();
}

uint32_t CPianoRoll::GridStep(uint32_t clock) const
{
    if (!m_ruler) return 1;
    const tagMeasureGeometry* g = m_ruler->GetMeasureGeometry(m_ruler->MeasureOfClock(clock));
    // 1 stands in when there is no ruler or measure geometry, or a zero grid, so callers can
    // divide and take remainders by the step.
    return g && g->gridClocks ? g->gridClocks : 1;
}

// ---- presses

int CPianoRoll::OnLButtonDown(int flags, QPoint point)
{
    // The hit is stored in m_hit, where the tool handlers read it.
    HitTest(point, m_hit);
    switch (m_tool) {
    // Ctrl turns the pencil and the eraser into the arrow for this press.
    case kPencil: return (flags & kCtrl) ? PressArrow(flags, point) : PressPencil(flags, point);
    case kEraser: return (flags & kCtrl) ? PressArrow(flags, point) : PressEraser(flags, point);
    default: return PressArrow(flags, point);
    }
}

int CPianoRoll::PressArrow(int flags, QPoint point)
{
    const PianoRollHit hit = m_hit;
    if (!(hit.flags & kHitRoll)) return kResultNone;
    // Notes and icon items come first, then note parts, then empty roll space.
    if (hit.flags & (kHitNote | kHitIconItem)) return PressItem(flags, hit);
    if (hit.flags & kHitPart) return PressPart(flags, hit);
    return PressEmpty(flags, point);
}

int CPianoRoll::PressItem(int flags, const PianoRollHit& hit)
{
    // Element -1 stands for the whole item.
    const Target target{hit.part, -1, hit.pos};
    if (hit.part == kPartIconItem) ClearTimeSelection();
    const bool wasSelected = IsSelected(target.part, target.element, target.pos);
    // An unselected item is selected by Shift range, Ctrl toggle-on, or alone. An already-selected
    // item keeps the whole selection, so a drag moves all of it.
    if (!wasSelected) {
        ClearTimeSelection();
        if (flags & kShift) {
            ExtendSelection(target);
        } else if (flags & kCtrl) {
            Select(target.part, target.element, target.pos, true);
        } else {
            SelectOnly(target.part, target.element, target.pos);
        }
    }
    int done = kNoDrag;
    // A right-edge press resizes, except during a time selection, where it only clears the
    // selection.
    if (hit.flags & kHitRightEdge) {
        if (HasTimeSelection()) {
            ClearTimeSelection();
        } else {
            done = Resize(hit);
        }
    } else if (HasTimeSelection()) {
        done = MoveWithTimeRange(hit);
    } else {
        done = MoveOrCopy(hit, (flags & kCtrl) != 0);
    }
    // kNoDrag means the press was a click, and a positive result means the drag edited.
    if (done != kNoDrag) return done > 0 ? kResultEdited : kResultNone;
    // A click on an already-selected item deselects it with Ctrl, and otherwise narrows the
    // selection to it with redraw suspended.
    if (wasSelected) {
        if (flags & kCtrl) {
            Select(target.part, target.element, target.pos, false);
        } else {
            if (m_owner) m_owner->SetRedraw(false);
            SelectOnly(target.part, target.element, target.pos);
            if (m_owner) m_owner->SetRedraw(true);
        }
    }
    return kResultSelection;
}

int CPianoRoll::PressPart(int flags, const PianoRollHit& hit)
{
    const Target target{hit.part, hit.element, hit.pos};
    ClearTimeSelection();
    const bool wasSelected = IsSelected(target.part, target.element, target.pos);
    // Shift extends a range and Ctrl toggles. A plain press on a selected part keeps the selection
    // as it is.
    if (flags & kShift) {
        ExtendSelection(target);
    } else if (flags & kCtrl) {
        Select(target.part, target.element, target.pos, !wasSelected);
    } else if (!wasSelected) {
        SelectOnly(target.part, target.element, target.pos);
    }
    int done = kNoDrag;
    if (target.part == kPartVibrato && (hit.flags & (kHitLeftEdge | kHitRightEdge | kHitVibratoZone))) {
        // On a vibrato, the left edge wins over the right edge, which wins over the body zone.
        const uint32_t zone = (hit.flags & kHitLeftEdge) ? kHitLeftEdge : (hit.flags & kHitRightEdge) ? kHitRightEdge : kHitVibratoZone;
        done = DragVibrato(hit, zone);
    } else if (target.part == kPartVibrato || target.part == kPartHead) {
        // Other presses on a head or vibrato drag the icon out. Tail, lyric and phoneme parts only
        // select.
        done = DragIconOut(hit);
    }
    if (done != kNoDrag) return done > 0 ? kResultEdited : kResultNone;
    return kResultSelection;
}

int CPianoRoll::PressEmpty(int flags, QPoint point)
{
    ClearTimeSelection();
    // Any existing selection is cleared first.
    const bool had = GetSelectionCounts(nullptr) > 0;
    if (had) SelectAll(false);
    if (flags & kCtrl) {
        const int band = TimeBand(point);
        // With Ctrl, a time band that made a selection reports kResultTimeSelection. Otherwise the
        // result depends only on whether a selection was cleared.
        if (band > 0) return kResultTimeSelection;
        return had ? kResultSelection : kResultNone;
    }
    const int selected = RubberBand(point);
    return (had || selected > 0) ? kResultSelection : kResultNone;
}

int CPianoRoll::PressPencil(int flags, QPoint point)
{
    // While a time selection exists, a pencil press only clears it.
    if (HasTimeSelection()) {
        ClearTimeSelection();
        return kResultNone;
    }
    if (!(m_hit.flags & kHitRoll)) return kResultNone;
    // On an existing item or part, the pencil behaves like the arrow.
    if (m_hit.flags & (kHitNote | kHitIconItem | kHitPart)) return PressArrow(flags, point);
    ClearTimeSelection();
    if (GetSelectionCounts(nullptr) > 0) SelectAll(false);
    // The press must lie strictly inside the song for a note to be inserted.
    if (!m_current || !m_ruler || !m_ruler->IsClockInSongExclusive(XToClock(point.x()))) {
        Beep();
        return kResultNone;
    }
    return InsertNote(point);
}

int CPianoRoll::PressEraser(int flags, QPoint point)
{
    if (!(m_hit.flags & kHitRoll)) return kResultNone;
    (void)flags;
    bool empty = false;
    // A press on an item selects it alone, unless it is already selected. In that case the whole
    // existing selection is deleted.
    if (m_hit.flags & (kHitNote | kHitIconItem | kHitPart)) {
        if (!IsSelected(m_hit.part, m_hit.element, m_hit.pos)) SelectOnly(m_hit.part, m_hit.element, m_hit.pos);
    } else {
        // On empty space, the eraser rubber-bands and then deletes whatever the band caught.
        empty = true;
        ClearTimeSelection();
        if (GetSelectionCounts(nullptr) > 0) SelectAll(false);
        RubberBand(point);
    }
    if (GetSelectionCounts(nullptr) > 0) return DeleteSelection() ? kResultEdited : kResultNone;
    // An empty-space press with nothing caught still reports kResultEdited.
    return empty ? kResultEdited : kResultNone;
}

// ---- selection ranges

void CPianoRoll::ExtendSelection(const Target& pressed)
{
    // kind holds every target of the pressed part, in ForEachTarget's order, which defines the
    // range.
    std::vector<Target> kind;
    ForEachTarget([&](const Target& t) {
        if (t.part == pressed.part) kind.push_back(t);
    });
    auto same = [](const Target& a, const Target& b) { return a.part == b.part && a.element == b.element && a.pos == b.pos; };
    auto indexOf = [&](const Target& t) {
        for (size_t i = 0; i < kind.size(); ++i) {
            if (same(kind[i], t)) return static_cast<int>(i);
        }
        return -1;
    };
    // The anchor is a selected target of the same part. Failing that, it is the first unselected
    // one of that part.
    Target anchor = FindSelected(pressed.part);
    if (!anchor.pos) {
        for (const Target& t : kind) {
            if (!IsSelected(t.part, t.element, t.pos)) {
                anchor = t;
                break;
            }
        }
    }
    // With no anchor, or an anchor that is the pressed target itself, only the pressed target is
    // selected.
    if (!anchor.pos || same(anchor, pressed)) {
        SelectOnly(pressed.part, pressed.element, pressed.pos);
        return;
    }
    int a = indexOf(anchor);
    int b = indexOf(pressed);
    if (a < 0 || b < 0) return;
    // Every selected target of any part is deselected, then the inclusive span is selected. For
    // example, an anchor at index 5 and a press at index 2 select indices 2 to 5.
    if (a > b) std::swap(a, b);
    std::vector<Target> clear;
    ForEachTarget([&](const Target& t) {
        if (IsSelected(t.part, t.element, t.pos)) clear.push_back(t);
    });
    for (const Target& t : clear) ModifyTargetSelection(t, false);
    for (int i = a; i <= b; ++i) ModifyTargetSelection(kind[static_cast<size_t>(i)], true);
    InvalidateAll(false);
}

int CPianoRoll::SelectInRect(const QRect& band)
{
    if (!m_current) return 0;
    // A band starting left of clock 0 is counted from clock 0.
    const uint32_t from = XToClock(std::max(band.left(), m_ruler ? m_ruler->ClockToWindowX(0) : band.left()));
    const uint32_t to = XToClock(band.right());
    int selected = 0;
    std::vector<Target> hits;
    ForEachTarget([&](const Target& t) {
        CEditItem* item = t.pos;
        // An item counts by its clock span, taken as at least one clock. Items outside the span
        // still count if their drawn rectangle meets the band.
        if (item->GetClock() > to || item->GetClock() + std::max<uint32_t>(item->GetLength(), 1) <= from) {
            // Also items drawn wider than their span (10-pixel minimum) may meet the band.
            if (!ItemRect(item).intersects(band)) return;
        }
        uint32_t bit = 0;
        switch (t.part) {
        case kPartLyric: bit = kViewLyrics; break;
        case kPartPhoneme: bit = kViewPhonemes; break;
        case kPartHead:
        case kPartTail: bit = kViewHeadIcons; break;
        case kPartVibrato: bit = kViewVibratos; break;
        case kPartIconItem: bit = kViewDynamics; break;
        default: break;
        }
        // Parts hidden by m_viewMask are skipped. Parts with no view bit, such as notes, always
        // count.
        if (bit && !(m_viewMask & bit)) return;
        // The final test uses the part's own rectangle, so a band over a note need not catch its
        // icons.
        if (TargetRect(t.part, t.element, t.pos).intersects(band)) hits.push_back(t);
    });
    for (const Target& t : hits) {
        ModifyTargetSelection(t, true);
        ++selected;
    }
    return selected;
}

// ---- bands

int CPianoRoll::RubberBand(QPoint point)
{
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    QPoint press = point;
    if (!BeginDrag(*input, point)) return kNoDrag;
    bool ctrl = false;
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int dy) {
        m_banding = true;
        m_timeBand = false;
        // The press is shifted back by the scroll, and the rectangle is normalized, so dragging
        // left or up works.
        m_band = QRect(press - QPoint(dx, dy), point).normalized();
        // With no rectangles given, ShowFeedback only repaints; m_band and m_banding carry the
        // band.
        ShowFeedback({}, nullptr);
    });
    if (!released) return 0;
    if (m_owner) m_owner->SetRedraw(false);
    // The band is clipped to the roll, and the result is the number of targets newly marked.
    const int selected = SelectInRect(m_band & m_roll);
    if (m_owner) m_owner->SetRedraw(true);
    InvalidateAll(false);
    return selected;
}

int CPianoRoll::TimeBand(QPoint point)
{
    // A time band cannot start before the song's top clock.
    if (!m_ruler || XToClock(point.x()) < m_ruler->GetSongTopClock()) return kNoDrag;
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    QPoint press = point;
    if (!BeginDrag(*input, point)) return kNoDrag;
    bool ctrl = false;
    // Only horizontal scroll moves the band, which always spans the roll's full height.
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int) {
        m_banding = true;
        m_timeBand = true;
        const int left = std::min(press.x() - dx, point.x());
        const int right = std::max(press.x() - dx, point.x());
        m_band = QRect(left, m_roll.top(), right - left + 1, m_roll.height());
        if (m_owner) m_owner->ShowTimeBand(&m_band);
        ShowFeedback({}, nullptr);
    });
    if (!released) return 0;
    uint32_t start = XToClock(m_band.left());
    uint32_t end = XToClock(Right(m_band) - 1);
    const uint32_t startGrid = GridStep(start);
    tagSongPosition p{};
    m_ruler->ClockToSongPosition(start, p);
    const uint32_t startBar = m_ruler->SongPositionToClock(p.measure, 0, 0);
    // The start snaps down to the grid counted from its bar's start. For example, with the bar at
    // 1920 and grid 240, clock 2200 has an offset of 280, which gives 1920 + 240 = 2160.
    start = startBar + (start - startBar) / startGrid * startGrid;
    // An end inside the song rounds up to the grid within its bar. For example, with the bar at
    // 1920 and grid 240, clock 2000 gives 2160. An end past the song is left as it is.
    if (end <= m_ruler->GetSongEndClock()) {
        const uint32_t grid = GridStep(end);
        m_ruler->ClockToSongPosition(end, p);
        const uint32_t bar = m_ruler->SongPositionToClock(p.measure, 0, 0);
        const uint32_t offset = end - bar;
        end = bar + (offset + grid - 1) / grid * grid;
    }
    // An empty or reversed range makes no selection.
    if (end <= start || !m_owner) return 0;
    return m_owner->MakeTimeSelection(start, end) ? 1 : 0;
}

// ---- move, copy and resize

int CPianoRoll::MoveOrCopy(const PianoRollHit& hit, bool ctrlAtPress)
{
    if (!m_current || !m_ruler) return kNoDrag;
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    QPoint point(hit.x, hit.y);
    const QPoint press = point;
    if (!BeginDrag(*input, point)) return kNoDrag;
    // Parts of notes that are not selected themselves do not travel.
    ForEachTarget([&](const Target& t) {
        if (t.part != kPartNote && t.part != kPartIconItem && !t.pos->GetFlags(kFlagSelected)) {
            ModifyTargetSelection(t, false);
        }
    });
    // Only selected notes and icon items are shown as moving rectangles.
    std::vector<CEditItem*> dragged;
    POSITION pos = m_current->GetFirstItemPosition(kItemNote | kItemIcon);
    while (CEditItem* item = m_current->GetNextItem(pos, kItemNote | kItemIcon)) {
        if (item->GetFlags(kFlagSelected)) dragged.push_back(item);
    }
    CEditItem* anchorItem = hit.pos;
    QPoint moved = ItemRect(anchorItem).topLeft();
    bool valid = false;
    bool ctrl = ctrlAtPress;
    // Positions are taken afresh at every step (window coordinates of the current scroll).
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int dy) {
        const QRect anchorNow = ItemRect(anchorItem);
        // The anchor's current top-left moves by the pointer's travel since the press, in current
        // coordinates, then snaps. Every dragged rectangle is shifted by the same delta.
        moved = SnapPoint(anchorNow.topLeft() + (point - (press - QPoint(dx, dy))));
        const QPoint delta = moved - anchorNow.topLeft();
        QRect unionRect;
        std::vector<QRect> shown;
        for (CEditItem* item : dragged) {
            shown.push_back(ItemRect(item).translated(delta));
            unionRect |= shown.back();
        }
        // The moved union must start strictly inside the song and may end exactly at its end.
        valid = m_ruler->IsClockInSongExclusive(XToClock(unionRect.left())) &&
                m_ruler->IsClockInSong(XToClock(Right(unionRect)));
        const QCursor cursor = RollCursor(valid ? kCursorDrag : kCursorNoDrop);
        ShowFeedback(shown, &cursor);
    });
    if (!released) return 0;
    if (!valid) {
        Beep();
        return 0;
    }
    // The clock change comes from the snapped anchor position, and the note change from its row.
    const int32_t dClock = static_cast<int32_t>(XToClock(moved.x(), true)) - static_cast<int32_t>(anchorItem->GetClock());
    const int dNote = NoteAtY(moved.y()) - static_cast<int>(anchorItem->GetNoteNumber());
    if (dClock == 0 && dNote == 0) return 0;
    std::vector<POSITION> sources;
    pos = m_current->GetFirstItemPosition(kItemNote | kItemIcon);
    while (pos) {
        // The position is copied before GetNextItem advances pos.
        POSITION here = pos;
        CEditItem* item = m_current->GetNextItem(pos, kItemNote | kItemIcon);
        if (item->GetFlags(kFlagSelected)) {
            item->ModifyFlags(kFlagMove, 0);
            sources.push_back(here);
        }
    }
    int ok = 0;
    // ctrl starts from the press and follows Ctrl changes during the drag. With it, the selection
    // is duplicated, and the originals lose their move and selected flags.
    if (ctrl) {
        ok = m_current->DuplicateSelection(dClock, dNote, 1);
        if (ok) {
            for (POSITION s : sources) s->ModifyFlags(0, kFlagMove | kFlagSelected);
        }
    } else if (dClock != 0) {
        ok = m_current->MoveMarkedItems(dClock, dNote, 1);
    } else {
        ok = m_current->ShiftMarkedNoteNumbers(dNote, 1);
    }
    // The move flag is cleared on every item whatever the outcome.
    m_current->ModifyItemFlags(0, 0, kFlagMove, kItemAll);
    InvalidateAll(true);
    return ok ? 1 : 0;
}

int CPianoRoll::MoveWithTimeRange(const PianoRollHit& hit)
{
    if (!m_current || !m_ruler) return kNoDrag;
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    QPoint point(hit.x, hit.y);
    const QPoint press = point;
    if (!BeginDrag(*input, point)) return kNoDrag;
    const uint32_t rangeStart = m_ruler->GetRangeStart();
    const uint32_t rangeEnd = m_ruler->GetRangeEnd();
    CEditItem* anchorItem = hit.pos;
    QPoint moved = ItemRect(anchorItem).topLeft();
    bool ctrl = false;
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int dy) {
        const QRect anchorNow = ItemRect(anchorItem);
        moved = SnapPoint(anchorNow.topLeft() + (point - (press - QPoint(dx, dy))));
        const int shift = moved.x() - anchorNow.left();
        // The feedback is the time range shifted by the anchor's snapped horizontal travel, and it
        // ignores vertical movement.
        const QRect band(ClockToX(rangeStart) + shift, m_roll.top(), ClockToX(rangeEnd) - ClockToX(rangeStart),
                         m_roll.height());
        ShowFeedback({band}, nullptr);
    });
    if (!released) return 0;
    const int32_t dClock = static_cast<int32_t>(XToClock(moved.x(), true)) - static_cast<int32_t>(anchorItem->GetClock());
    const int dNote = NoteAtY(moved.y()) - static_cast<int>(anchorItem->GetNoteNumber());
    // 64-bit sums let a negative shift before clock 0 be compared rather than wrap around.
    const int64_t newStart = int64_t{rangeStart} + dClock;
    const int64_t newEnd = int64_t{rangeEnd} + dClock;
    // The shifted range must stay within the song, or the move beeps.
    if (newStart < m_ruler->GetSongTopClock() || newEnd > m_ruler->GetSongEndClock()) {
        Beep();
        InvalidateAll(true);
        return 0;
    }
    if (dClock == 0 && dNote == 0) return 0;
    // Items inside the time range are marked to move.
    m_current->ModifyFlagsInRange(rangeStart, rangeEnd - rangeStart, kFlagMove, 0, 0);
    int ok = 0;
    if (dClock != 0) {
        // A time shift moves the marked items together with the breakpoints as one undo step. The
        // ruler's range follows only on success.
        auto action = m_current->BeginEdit(4, 1);
        ok = m_current->MoveMarkedItemsWithBreakPoints(dClock, dNote, action);
        if (ok) {
            m_current->CommitEdit(std::move(action));
            m_ruler->SetTimeRange(static_cast<uint32_t>(newStart), static_cast<uint32_t>(newEnd));
        }
    } else {
        ok = m_current->ShiftMarkedNoteNumbers(dNote, 1);
    }
    m_current->ModifyItemFlags(0, 0, kFlagMove, kItemAll);
    InvalidateAll(true);
    return ok ? 1 : 0;
}

int CPianoRoll::Resize(const PianoRollHit& hit)
{
    if (!m_current || !m_ruler) return kNoDrag;
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    QPoint point(hit.x, hit.y);
    const QPoint press = point;
    if (!BeginDrag(*input, point)) return kNoDrag;
    CEditItem* anchorItem = hit.pos;
    const QRect anchor = ItemRect(anchorItem);
    const uint32_t grid = GridStep(anchorItem->GetClock());
    // gridPx is one grid step in pixels at the anchor. The minimum width m is one step, or the
    // anchor's width if that is narrower.
    const int gridPx = std::max(1, ClockToX(anchorItem->GetClock() + grid) - ClockToX(anchorItem->GetClock()));
    const int m = std::min(gridPx, anchor.width());
    std::vector<QRect> rects;
    POSITION pos = m_current->GetFirstItemPosition(kItemNote | kItemIcon);
    while (CEditItem* item = m_current->GetNextItem(pos, kItemNote | kItemIcon)) {
        // Only selected items whose length is editable are resized, and so shown.
        if (item->GetFlags(kFlagSelected) && CEditTrack::IsLengthEditable(item)) rects.push_back(ItemRect(item));
    }
    int width = anchor.width();
    bool valid = true;
    bool ctrl = false;
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int) {
        const int w = point.x() - (anchor.left() - dx);
        // The width from the anchor's current left to the pointer rounds to the grid and is at
        // least m. For example, gridPx 20, m 20 and width 53 give 60.
        width = std::max(m, (w + m / 2) / gridPx * gridPx);
        valid = m_ruler->IsClockInSong(XToClock(anchor.left() - dx + width));
        std::vector<QRect> shown;
        // Each selected rectangle keeps its left and changes its width by the anchor's pixel
        // change.
        for (const QRect& r : rects) shown.push_back(r.adjusted(-dx, 0, -dx + width - anchor.width(), 0));
        const QCursor cursor = RollCursor(valid ? kCursorResize : kCursorNoResize);
        ShowFeedback(shown, &cursor);
    });
    (void)press;
    if (!released || width == anchor.width()) return 0;
    // scroll is how far the anchor's left moved during the drag, so the new end is measured in the
    // current view.
    const int scroll = anchor.left() - ItemRect(anchorItem).left();
    if (!valid) {
        Beep();
        return 0;
    }
    // The delta is the new end clock minus the anchor's current end.
    int32_t delta = static_cast<int32_t>(XToClock(anchor.left() - scroll + width)) -
                    static_cast<int32_t>(anchorItem->GetClock() + anchorItem->GetLength());
    const int32_t g = static_cast<int32_t>(grid);
    const int32_t magnitude = std::abs(delta);
    // Only a remainder above half a grid rounds to the nearest grid. For example, g 240 and delta
    // -370 give a remainder of 130, so the delta becomes -480. A delta of 250 stays 250.
    if (magnitude % g > g / 2) {
        const int32_t rounded = (magnitude + g / 2) / g * g;
        delta = delta < 0 ? -rounded : rounded;
    }
    // The selected items are marked for ResizeMarkedItems, and the mark is cleared on all items
    // afterwards.
    m_current->ModifyItemFlags(kFlagSelected, kFlagResize, 0, kItemNote | kItemIcon);
    const int ok = m_current->ResizeMarkedItems(delta, grid, 1);
    m_current->ModifyItemFlags(0, 0, kFlagResize, kItemAll);
    InvalidateAll(true);
    return ok ? 1 : 0;
}

// ---- the pencil

int CPianoRoll::InsertNote(QPoint point)
{
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    const QPoint press = point;
    // The snapped press point is the anchor, and its grid sets the free-length rounding.
    const QPoint anchor = SnapPoint(press);
    const uint32_t anchorClock = XToClock(anchor.x(), true);
    const uint32_t grid = GridStep(anchorClock);
    const int gridPx = std::max(1, ClockToX(anchorClock + grid) - ClockToX(anchorClock));
    if (!BeginDrag(*input, point)) return kResultNone;  // a click inserts nothing
    QRect rect;
    bool ctrl = false;
    // A non-zero m_pencilLength gives notes a fixed length, following the pointer. Otherwise the
    // note stretches from the anchor.
    const bool fixed = m_pencilLength != 0;
    const int minWidth = std::min(gridPx, 10);
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int dy) {
        if (fixed) {
            const QPoint at = SnapPoint(point);
            const uint32_t c = XToClock(at.x(), true);
            // A fixed-length preview is at least 10 pixels wide, and one key height minus 2 tall.
            rect = QRect(at.x(), at.y(), std::max(10, ClockToX(c + m_pencilLength) - ClockToX(c)), m_keyHeight - 2);
        } else {
            const int left = anchor.x() - dx;
            const int w = std::max(minWidth, point.x() - left);
            rect = QRect(left, anchor.y() - dy, w, m_keyHeight - 2);
        }
        // The in-song test only picks the cursor; the check at release decides.
        const bool ok = m_ruler && m_ruler->IsClockInSongExclusive(XToClock(rect.left()));
        const QCursor cursor = RollCursor(ok ? kCursorPencil : kCursorForbidden);
        ShowFeedback({rect}, &cursor);
    });
    if (!released || !m_current || !m_ruler) return kResultNone;
    const uint32_t start = XToClock(rect.left(), true);
    uint32_t length = m_pencilLength;
    if (!fixed) {
        // The width in grid steps rounds up and is at least 1. For example, with gridPx 20, 45
        // pixels gives 3 steps, 40 gives 2, and 10 gives 1.
        const int units = rect.width() / gridPx + ((rect.width() % gridPx) || rect.width() < gridPx ? 1 : 0);
        length = static_cast<uint32_t>(std::max(1, units)) * grid;
    }
    // The note must start strictly inside the song and may end exactly at its end.
    if (!m_ruler->IsClockInSongExclusive(start) || !m_ruler->IsClockInSong(start + length)) {
        Beep();
        return kResultNone;
    }
    // The row is clamped to 0..127.
    const int note = std::clamp(NoteAtY(rect.top()), 0, 127);
    // The note and its automatic vibrato are one undo step.
    auto action = m_current->BeginEdit(7, 1);
    POSITION pos = m_current->InsertNote(start, length, static_cast<uint32_t>(note), 72, 0);
    if (!pos) return kResultNone;  // the action is released unused
    // The vibrato's beat is measured in the time signature at the press clock.
    AttachAutoVibrato(pos, XToClock(press.x()));
    m_current->CommitEdit(std::move(action));
    InvalidateAll(true);
    // Edited exactly when a note was inserted, whether or not its vibrato could be attached.
    return kResultEdited;
}

int CPianoRoll::AttachAutoVibrato(POSITION pos, uint32_t pressClock)
{
    // Returns 1 only when a vibrato was attached.
    if (!m_owner || !m_ruler || !pos) return 0;
    const AutoVibratoSettings settings = m_owner->AutomaticVibrato();
    if (!settings.enabled) return 0;
    const tagTimeSignature sig = m_ruler->GetTimeSignature(m_ruler->MeasureOfClock(pressClock));
    // The beat is 1920 shifted right by the denominator, with the shift capped at 10. For example,
    // a denominator of 2 gives 480 clocks.
    const uint32_t beat = 1920u >> std::min<uint32_t>(sig.denominator, 10);
    const uint32_t L = pos->GetLength();
    // Notes shorter than noteLengthBeats beats get no vibrato. For example, 2 beats of 480 clocks
    // need 960 clocks.
    if (L < settings.noteLengthBeats * beat) return 0;
    if (!m_icons) return 0;
    std::unique_ptr<CIconObject> icon(m_icons->CreateIconObject(settings.vibratoType));
    if (!icon) return 0;
    m_icons->LoadIconParameter(icon.get());
    uint32_t length = 0;
    uint32_t delay = 0;
    // The length and delay are fitted the same way as for a vibrato dropped from the palette.
    AutoVibratoFit(L, settings.lengthRatio, length, delay);
    return m_current->SetVibratoIcon(pos, std::move(icon), length, static_cast<int32_t>(delay)) ? 1 : 0;
}

// ---- other input

int CPianoRoll::OnLButtonDblClk(int /*flags*/, QPoint point)
{
    // The eraser ignores double clicks.
    if (m_tool == kEraser) return kResultNone;
    HitTest(point, m_hit);
    if (!(m_hit.flags & (kHitNote | kHitIconItem | kHitPart))) return kResultNone;
    const PianoRollHit hit = m_hit;
    // The hit target becomes the only selection before its editor opens.
    SelectOnly(hit.part, hit.element, hit.pos);
    switch (hit.part) {
    case kPartLyric: return BeginLyricEntry(hit.pos, hit.element) ? kResultEntry : kResultNone;
    case kPartPhoneme: return BeginPhonemeEntry(hit.pos, hit.element) ? kResultEntry : kResultNone;
    // A tail icon's double click edits the note's head icon.
    case kPartHead:
    case kPartTail: return EditNoteIcon(hit.pos) ? kResultEdited : kResultNone;
    case kPartVibrato: return EditVibrato(hit.pos) ? kResultEdited : kResultNone;
    case kPartNote: return EditNotePhonemes(hit.pos) ? kResultEdited : kResultNone;
    case kPartIconItem: return EditIconItem(hit.pos) ? kResultEdited : kResultNone;
    default: return kResultNone;
    }
}

int CPianoRoll::OnRButtonDown(int /*flags*/, QPoint point)
{
    HitTest(point, m_hit);
    // A right click on an unselected head-to-icon-item part selects only it, and one on an
    // already-selected part changes nothing.
    if (m_hit.part >= kPartHead && m_hit.part <= kPartIconItem) {
        if (!IsSelected(m_hit.part, m_hit.element, m_hit.pos)) {
            SelectOnly(m_hit.part, m_hit.element, m_hit.pos);
            return kResultSelection;
        }
        return kResultNone;
    }
    // A right click on a selected note leaves it to the owner to keep or drop the time selection.
    if (m_hit.part == kPartNote && IsSelected(kPartNote, -1, m_hit.pos) && m_owner) {
        m_owner->KeepOrDropTimeSelection(point);
    }
    return kResultNone;
}

int CPianoRoll::OnKeyDown(int key, int flags)
{
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return kResultNone;
    // Shift+Tab also moves backwards.
    const bool back = key == Qt::Key_Backtab || (flags & kShift);
    const Target only = FindSelected();
    // Tab needs exactly one selected lyric or phoneme, or it beeps.
    if (GetSelectionCounts(nullptr) != 1 || (only.part != kPartLyric && only.part != kPartPhoneme)) {
        Beep();
        return kResultNone;
    }
    std::vector<Target> kind;
    ForEachTarget([&](const Target& t) {
        if (t.part == only.part) kind.push_back(t);
    });
    for (size_t i = 0; i < kind.size(); ++i) {
        if (kind[i].pos != only.pos || kind[i].element != only.element) continue;
        // Going back from index 0 maps to size(), so stepping past either end beeps instead of
        // wrapping.
        const size_t next = back ? (i == 0 ? kind.size() : i - 1) : i + 1;
        if (next >= kind.size()) {
            Beep();
            return kResultNone;
        }
        // The entry moves one step, and the key is reported as kResultNone either way.
        MoveEntry(back ? -1 : 1);
        break;
    }
    return kResultNone;
}
