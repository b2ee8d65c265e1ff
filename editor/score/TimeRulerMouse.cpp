// Pointer gestures of the time ruler: presses by tool, region markers and region drags,
// rubber bands, dragging tempos and time signatures, Pencil insertion and double-click edits
// through the dialogs, and erasing. Each drag is a modal loop over the owner's input.
#include <QGuiApplication>
#include <algorithm>

#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/model/UndoAction.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/TimeRuler.h"
#include "editor/score/TimeRulerOwner.h"
#include "platform/MessageBox.h"

namespace {

// Marks a press that never became a drag, apart from 0 (cancelled or unchanged) and positive
// results (a change was made).
constexpr int kNoDrag = -2;

// Ctrl at the release: held down during the drag (the loop's Ctrl steps), or down now.
bool CtrlAtRelease(bool heldDuringDrag)
{
    // The modifiers are queried only when a QGuiApplication exists; otherwise only the Ctrl state
    // tracked during the drag counts. Callers use the result as the copy flag.
    return heldDuringDrag || (QGuiApplication::instance() != nullptr &&
                              QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
}

}  // namespace

// ---- dispatch

int CTimeRuler::OnLButtonDown(int flags, int x, int y)
{
    // Always a fresh hit: an edit or a scroll since the last test at this point moves the items.
    const uint32_t hit = HitTest(x, y);
    // A measure-lane hit is handled before the tempo and signature lanes are checked.
    if (hit & kHitMeasureLane) {
        return PressMeasureLane(flags, x, y);
    }
    const bool tempo = (hit & kHitTempoLane) != 0;
    if (!tempo && !(hit & kHitSignatureLane)) {
        return 0;
    }
    const bool onText = (hit & (kHitTempoText | kHitSignatureText)) != 0;
    switch (m_tool) {
    case kPencil:
        // The Pencil inserts on an empty part of a lane; on an item's label it acts like the
        // selecting tool.
        if (!onText) return tempo ? PencilTempo(x) : PencilSignature(x);
        return PressItemLane(flags, x, y, tempo);
    case kEraser: return EraseInLane(x, y, tempo);
    default: return PressItemLane(flags, x, y, tempo);
    }
}

int CTimeRuler::OnLButtonDblClk(int flags, int x, int y)
{
    (void)flags;
    // Relies on m_hit describing the item found by this HitTest; a dialog opens only when a label
    // was hit.
    const uint32_t hit = HitTest(x, y);
    if ((hit & kHitTempoLane) && (hit & kHitTempoText)) {
        return EditTempoDialog(m_hit.index);
    }
    if ((hit & kHitSignatureLane) && (hit & kHitSignatureText)) {
        return EditSignatureDialog(m_hit.index);
    }
    return 0;
}

// ---- helpers of the loops

int CTimeRuler::AutoScroll(int windowX)
{
    // Scrolls one step when the pointer is left of the ruler or at or past its right edge, and
    // returns the resulting change of m_scrollPos.
    const QRect rect = GetRect();
    const int before = m_scrollPos;
    if (m_owner && windowX < rect.left()) {
        m_owner->ScrollStep(-1);
    } else if (m_owner && windowX >= Right(rect)) {
        m_owner->ScrollStep(1);
    }
    return m_scrollPos - before;
}

void CTimeRuler::UpdateFeedback()
{
    Invalidate();
    if (m_owner) m_owner->UpdateNow();
}

void CTimeRuler::ShowDragFeedback(bool dropAllowed)
{
    if (m_owner) m_owner->SetDragCursor(RulerCursor(dropAllowed ? kCursorDrag : kCursorNoDrop));
    UpdateFeedback();
}

// track runs once before the first message, so feedback shows at the press point. Ctrl down and up
// messages only update *ctrl and skip tracking. Every other message autoscrolls, tracks and
// reports the position. Afterwards the capture is released and the feedback is cleared. The result
// is true only for kDragEnded.
bool CTimeRuler::FollowDrag(IInputSource& input, QPoint& point, bool* ctrl, const std::function<void()>& track)
{
    int result = 0;
    track();
    while (PumpDragMessage(input, point, result)) {
        if (result == kDragCtrlDown || result == kDragCtrlUp) {
            if (ctrl) *ctrl = result == kDragCtrlDown;
            continue;
        }
        AutoScroll(point.x());
        track();
        ReportPosition(point.x(), point.y());
    }
    EndDragCapture(input, false);
    m_feedback = DragFeedback{};
    UpdateFeedback();
    return result == kDragEnded;
}

// ---- the measure lane

int CTimeRuler::PressMeasureLane(int flags, int x, int y)
{
    (void)flags;
    // A press on the measure lane clears both item selections first.
    DeselectAll();
    if (m_hit.flags & (kHitStartMarker | kHitEndMarker)) {
        return DragMarker((m_hit.flags & kHitStartMarker) != 0, x, y) ? kRegionChanged : 0;
    }
    // Positive means a region was set. kNoDrag means a click without a drag or a press past the
    // song end, and the cursor moves to the point. 0 means cancelled.
    const int region = DragRegion(x, y);
    if (region > 0) {
        return kRegionChanged;
    }
    if (region == kNoDrag) {
        return MoveCursorToPoint(x) ? kCursorMoved : 0;
    }
    return 0;
}

int CTimeRuler::DragMarker(bool start, int x, int y)
{
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    QPoint point(x, y);
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) {
        return 0;
    }
    int32_t snapped = 0;
    const bool released = FollowDrag(*input, point, nullptr, [&] {
        snapped = SnapScreenPosition(ContentX(point.x()));
        m_feedback = DragFeedback{};
        m_feedback.kind = DragFeedback::kMarkers;
        (start ? m_feedback.startMarkerX : m_feedback.endMarkerX) = WindowX(snapped);
        ShowDragFeedback(PointClock(snapped) <= m_songEnd);
    });
    if (!released) {
        return 0;
    }
    const uint32_t clock = PointClock(snapped);
    if (clock > m_songEnd) {
        Beep();
        return 0;
    }
    // The marker's old position is repainted before it moves.
    InvalidateMarker(start ? m_startClock : m_endClock);
    if (start) {
        SetStartMarker(clock);
    } else {
        SetEndMarker(clock);
    }
    Invalidate();
    return 1;
}

int CTimeRuler::DragRegion(int x, int y)
{
    const int32_t startX = SnapScreenPosition(ContentX(x));
    // A press beyond the song end is not a region drag; the caller then moves the cursor instead.
    if (PointClock(ContentX(x)) > m_songEnd) {
        return kNoDrag;
    }
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    QPoint point(x, y);
    int result = 0;
    // The screen width of 120 clocks at the current zoom, never less than 1.
    const int threshold = std::max(1, m_grid.ClockToScreen(120));
    if (!BeginDragCapture(*input, point, result, 600, false, threshold)) {
        return kNoDrag;
    }
    int32_t endX = 0;
    const bool released = FollowDrag(*input, point, nullptr, [&] {
        endX = SnapScreenPosition(ContentX(point.x()));
        m_feedback = DragFeedback{};
        m_feedback.kind = DragFeedback::kMarkers;
        m_feedback.startMarkerX = WindowX(startX);
        m_feedback.endMarkerX = WindowX(endX);
        ShowDragFeedback(PointClock(endX) <= m_songEnd);
    });
    if (!released) {
        return 0;
    }
    uint32_t a = PointClock(startX);
    uint32_t b = PointClock(endX);
    if (a > m_songEnd || b > m_songEnd) {
        Beep();
        return 0;
    }
    // A leftward drag is swapped into order; a drag that ends where it began shows only the start
    // marker.
    if (b < a) std::swap(a, b);
    InvalidateMarker(m_startClock);
    InvalidateMarker(m_endClock);
    SetRegion(a, b);
    ShowStartMarker(true);
    ShowEndMarker(a != b);
    Invalidate();
    return 1;
}

// ---- the tempo and time-signature lanes

bool CTimeRuler::PressOffText(int x, int y, bool tempo)
{
    SelectWhereAll(!tempo, false);
    if (m_hit.flags & (tempo ? kHitTempoText : kHitSignatureText)) {
        return false;
    }
    SelectWhereAll(tempo, false);
    RubberBand(x, y, tempo);
    return true;
}

// An unselected item is handled first: Shift selects from the first selected index (or 0) to it,
// Ctrl adds it, and a plain click makes it the only one. A drag follows. Only when no drag
// happened does a click on an already-selected item deselect: Ctrl drops that item, and a plain
// click keeps it alone. This lets a group be dragged by any of its members.
int CTimeRuler::PressItemLane(int flags, int x, int y, bool tempo)
{
    if (PressOffText(x, y, tempo)) {
        return 0;
    }
    const int index = m_hit.index;
    auto isSelected = [&](int i) { return tempo ? IsTempoSelected(i) : IsSignatureSelected(i); };
    auto setSelected = [&](int i, bool on) { tempo ? SetTempoSelected(i, on) : SetSignatureSelected(i, on); };
    const int count = tempo ? static_cast<int>(m_timeMap.size()) : static_cast<int>(m_grid.GetTimeSignatureMap().size());
    const bool wasSelected = isSelected(index);
    if (!wasSelected) {
        if (flags & kShift) {
            int first = 0;
            // Example: items 0..5 with 2 selected, then Shift on 4, selects 2..4.
            for (int i = 0; i < count; ++i) {
                if (isSelected(i)) {
                    first = i;
                    break;
                }
            }
            tempo ? SelectTempoRange(first, index) : SelectSignatureRange(first, index);
        } else if (flags & kCtrl) {
            setSelected(index, true);
        } else {
            for (int i = 0; i < count; ++i) setSelected(i, i == index);
        }
    }
    const int dragged = tempo ? DragTempos(index, x, y) : DragSignatures(index, x, y);
    if (dragged > 0) {
        return tempo ? kTemposChanged : kSignaturesChanged;
    }
    if (dragged == kNoDrag && wasSelected) {
        if (flags & kCtrl) {
            setSelected(index, false);
        } else {
            for (int i = 0; i < count; ++i) {
                if (i != index) setSelected(i, false);
            }
        }
    }
    return 0;
}

void CTimeRuler::SelectWhereAll(bool tempo, bool select)
{
    if (!m_master) return;
    const uint32_t kind = tempo ? kMasterTempo : kMasterTimeSignature;
    MasterEventList events = ReadMasterEvents(*m_master);
    bool changed = false;
    for (MasterEvent& e : events) {
        if (e.Is(kind) && e.Selected() != select) {
            e.Select(select);
            changed = true;
            if (m_owner) m_owner->InvalidateRect(ItemSelectionRect(e.clock, tempo ? m_tempoLane : m_signatureLane, tempo));
        }
    }
    if (changed) WriteMasterEvents(*m_master, std::move(events));
}

// Items whose clock lies in the half-open range [from, to) of the band are selected.
bool CTimeRuler::RubberBand(int x, int y, bool tempo)
{
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    QPoint point(x, y);
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) {
        return false;
    }
    m_rubberBand = true;
    const QRect lane = tempo ? m_tempoLane : m_signatureLane;
    int anchor = x;  // window x of the band's start; moves with the view
    int scroll = m_scrollPos;
    const bool released = FollowDrag(*input, point, nullptr, [&] {
        // Keeps the band's start on the same content while autoscroll moves the view. Example:
        // anchor 200, and a scroll 30 further shifts it to 170.
        anchor -= m_scrollPos - scroll;
        scroll = m_scrollPos;
        m_feedback = DragFeedback{};
        m_feedback.kind = DragFeedback::kBand;
        m_feedback.lane = lane;
        const int l = std::min(anchor, point.x());
        const int r = std::max(anchor, point.x());
        m_feedback.band = QRect(l, lane.top(), r - l + 1, lane.height());
        UpdateFeedback();
    });
    m_rubberBand = false;
    if (!released) {
        return false;
    }
    const int64_t from = std::max(0, m_grid.ScreenToClock(ContentX(std::min(anchor, point.x()))));
    const int64_t to = std::max(0, m_grid.ScreenToClock(ContentX(std::max(anchor, point.x()))));
    int first = -1;
    int last = -1;
    const int count = tempo ? static_cast<int>(m_timeMap.size()) : static_cast<int>(m_grid.GetTimeSignatureMap().size());
    for (int i = 0; i < count; ++i) {
        const int64_t clock = tempo ? m_timeMap[i].startClock : SignatureClock(i);
        if (clock >= from && clock < to) {
            if (first < 0) first = i;
            last = i;
        }
    }
    // Redraw is held off so the selection repaints as one.
    if (m_owner) m_owner->SetRedraw(false);
    if (first >= 0) {
        tempo ? SelectTempoRange(first, last) : SelectSignatureRange(first, last);
    }
    if (m_owner) m_owner->SetRedraw(true);
    UpdateFeedback();
    return first >= 0;
}

int CTimeRuler::DragTempos(int index, int x, int y)
{
    if (index < 0 || static_cast<size_t>(index) >= m_timeMap.size()) return 0;
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    QPoint point(x, y);
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) {
        return kNoDrag;
    }
    // The selected tempos in time order, as content x offsets from the pressed one.
    std::vector<int32_t> offsets;
    bool pressedAmong = false;
    const int32_t pressedX = ClockToScreen(static_cast<int32_t>(m_timeMap[index].startClock));
    for (int i = 0; i < static_cast<int>(m_timeMap.size()); ++i) {
        if (!IsTempoSelected(i)) continue;
        pressedAmong = pressedAmong || i == index;
        offsets.push_back(ClockToScreen(static_cast<int32_t>(m_timeMap[i].startClock)) - pressedX);
    }
    if (!pressedAmong) {
        EndDragCapture(*input, false);
        return 0;
    }
    // grab keeps the pointer's distance from the pressed item's line throughout the drag.
    const int32_t grab = ContentX(x) - pressedX;
    const int32_t endX = ClockToScreen(static_cast<int32_t>(m_songEnd));
    int32_t newX = pressedX;
    bool ctrl = false;
    const bool released = FollowDrag(*input, point, &ctrl, [&] {
        // The earliest selected tempo stops at clock 0.
        newX = std::max(SnapScreenPosition(ContentX(point.x()) - grab), -offsets.front());
        m_feedback = DragFeedback{};
        m_feedback.kind = DragFeedback::kTempoLines;
        m_feedback.lane = m_tempoLane;
        for (int32_t off : offsets) m_feedback.lines.push_back(WindowX(newX + off));
        // Dropping is allowed only while the latest moved line stays before the song end.
        ShowDragFeedback(newX + offsets.back() < endX);
    });
    if (!released) {
        return 0;
    }
    if (newX + offsets.back() >= endX) {
        Beep();
        return 0;
    }
    return ApplyTempoDrag(index, newX, CtrlAtRelease(ctrl));
}

// diff is the clock change of the pressed item, limited so the earliest selected tempo stops at 0.
// The selected tempos are collected with their values before any deletion. Example: selection at
// 960 and 1920 with diff -480 gives inserts at 480 and 1440.
int CTimeRuler::ApplyTempoDrag(int index, int32_t newX, bool copy)
{
    const uint32_t oldClock = m_timeMap[index].startClock;
    int64_t diff = int64_t{std::max(0, m_grid.ScreenToClock(newX))} - oldClock;
    if (diff == 0 || !m_master) {
        return 0;
    }
    struct Moved {
        uint32_t clock;
        uint32_t tempo;
    };
    std::vector<Moved> moved;
    int64_t earliest = -1;
    for (const MasterEvent& e : ReadMasterEvents(*m_master)) {
        if (e.Is(kMasterTempo) && e.Selected()) {
            if (earliest < 0) earliest = e.clock;
            moved.push_back({e.clock, e.entry.value});
        }
    }
    // Moving several tempos before clock 0 would pile them onto one clock, where each insertion
    // removes the one before: the move stops where the earliest reaches 0.
    diff = std::max(diff, -std::max<int64_t>(0, earliest));
    if (diff == 0 || moved.empty()) {
        return 0;
    }
    auto action = NewUndoAction(kUndoTempo);
    // Without copy, the first time-map entry is deselected before the delete, so it is neither
    // deleted nor counted. The other selected tempos are removed, then each collected tempo is
    // inserted at its new clock and selected.
    if (!copy) {
        SetTempoSelected(0, false);
        DeleteSelectedTempos();
    }
    SelectWhereAll(true, false);
    for (const Moved& m : moved) {
        InsertTempo(static_cast<uint32_t>(std::max<int64_t>(0, m.clock + diff)), m.tempo, true);
    }
    RebuildTimeMap();
    CommitUndoAction(std::move(action));
    InvalidateTempoLane();
    return 1;
}

// Works in whole measures. measures follows map order, so front() is the earliest and back() the
// latest. The limit is the song's measure count.
int CTimeRuler::DragSignatures(int index, int x, int y)
{
    if (index < 0 || static_cast<size_t>(index) >= m_grid.GetTimeSignatureMap().size()) return 0;
    CInputScope input(m_owner ? m_owner->DragInput() : nullptr, m_owner ? m_owner->Window() : nullptr);
    QPoint point(x, y);
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) {
        return kNoDrag;
    }
    const auto& map = m_grid.GetTimeSignatureMap();
    std::vector<int> measures;  // absolute measures of the selected signatures
    bool pressedAmong = false;
    for (int i = 0; i < static_cast<int>(map.size()); ++i) {
        if (!IsSignatureSelected(i)) continue;
        pressedAmong = pressedAmong || i == index;
        measures.push_back(map[i].measure);
    }
    if (!pressedAmong) {
        EndDragCapture(*input, false);
        return 0;
    }
    const int pressedMeasure = map[index].measure;
    // The pointer's measure offset from the pressed signature, kept while dragging.
    const int grabMeasures = m_grid.PointInMeasure(std::max(0, ContentX(x))) - pressedMeasure;
    const int limit = m_preMeasures + kSongMeasures;
    int moveBy = 0;
    bool ctrl = false;
    const bool released = FollowDrag(*input, point, &ctrl, [&] {
        const int target = m_grid.PointInMeasure(std::max(0, ContentX(point.x()))) - grabMeasures;
        // The earliest selected signature does not go before measure 0.
        moveBy = std::max(target - pressedMeasure, -measures.front());
        m_feedback = DragFeedback{};
        m_feedback.kind = DragFeedback::kSignatureLines;
        m_feedback.lane = m_signatureLane;
        for (int m : measures) m_feedback.lines.push_back(WindowX(m_grid.SongPositionToScreen(m + moveBy, 0, 0)));
        ShowDragFeedback(measures.back() + moveBy < limit);
    });
    if (!released) {
        return 0;
    }
    if (measures.back() + moveBy >= limit) {
        Beep();
        return 0;
    }
    return ApplySignatureDrag(moveBy, CtrlAtRelease(ctrl));
}

// Entry 0 always stays where it was. With copy, all originals stay too. The moved entries are
// merged into the result and then reselected by measure after the rebuild. Example: entries at 0,
// 4 and 8, with 4 and 8 moved by +2 without copy, give 0, 6 and 10.
int CTimeRuler::ApplySignatureDrag(int moveBy, bool copy)
{
    if (moveBy == 0) {
        return 0;
    }
    const std::vector<tagTimeSignatureMap> old = m_grid.GetTimeSignatureMap();
    std::vector<bool> selected(old.size());
    for (size_t i = 0; i < old.size(); ++i) selected[i] = IsSignatureSelected(static_cast<int>(i));
    auto action = NewUndoAction(kUndoSignature);
    std::vector<tagTimeSignatureMap> map;
    std::vector<tagTimeSignatureMap> moving;
    for (size_t i = 0; i < old.size(); ++i) {
        if (!selected[i] || copy || i == 0) map.push_back(old[i]);
        if (selected[i]) {
            moving.push_back({static_cast<uint16_t>(std::clamp(int(old[i].measure) + moveBy, 0, 0xFFFF)), old[i].timeSignature});
        }
    }
    for (const tagTimeSignatureMap& m : moving) {
        MergeSignatureEntry(map, m);
    }
    SetTimeSignatureMap(map);
    const auto& now = m_grid.GetTimeSignatureMap();
    for (size_t k = 0; k < now.size(); ++k) {
        for (const tagTimeSignatureMap& m : moving) {
            if (now[k].measure == m.measure) SetSignatureSelected(static_cast<int>(k), true);
        }
    }
    CommitUndoAction(std::move(action));
    Invalidate();
    return 1;
}

// ---- Pencil, double-click and Eraser

bool CTimeRuler::PencilMayInsert(int x)
{
    // Beeps past the song end; otherwise deselects and allows insertion only when dialogs exist.
    if (PointClock(ContentX(x)) >= m_songEnd) {
        Beep();
        return false;
    }
    DeselectAll();
    return m_dialogs != nullptr;
}

QWidget* CTimeRuler::DialogParent() const
{
    return m_owner ? m_owner->Window() : nullptr;
}

int CTimeRuler::PencilTempo(int x)
{
    if (!PencilMayInsert(x)) return 0;
    GlobalTempoFields f;
    f.gridManager = &m_grid;
    f.clock = PointClock(ContentX(x));
    f.tempo = CMasterTrack::kDefaultTempo;
    // The dialog starts with the tempo of the last time-map entry starting at or before the clock,
    // or the default.
    for (const tagSequenceTimeMap& e : m_timeMap) {
        if (e.startClock <= f.clock) f.tempo = e.tempo;
    }
    f.preMeasures = m_preMeasures;
    if (m_dialogs->GlobalTempo(DialogParent(), f) != cx::IDOK) {
        return 0;
    }
    // A zero tempo or a clock at or past the song end from the dialog is rejected.
    if (f.clock >= m_songEnd || f.tempo == 0) {
        Beep();
        return 0;
    }
    auto action = NewUndoAction(kUndoTempo);
    if (!action) {
        return 0;
    }
    InsertTempo(f.clock, f.tempo, true);
    RebuildTimeMap();
    CommitUndoAction(std::move(action));
    if (m_owner) m_owner->InvalidateRect(ItemSelectionRect(f.clock, m_tempoLane, true));
    return kTemposChanged;
}

int CTimeRuler::PencilSignature(int x)
{
    if (!PencilMayInsert(x)) return 0;
    const int measure = m_grid.PointInMeasure(std::max(0, ContentX(x)));
    BeatChangeFields f;
    f.startMeasure = measure;
    f.endMeasure = measure;
    f.toFlag = 0;
    const tagTimeSignature sig = m_grid.GetTimeSignature(measure);
    f.numerator = sig.numerator;
    f.exponent = sig.denominator;
    f.preMeasures = m_preMeasures;
    if (m_dialogs->BeatChange(DialogParent(), f) != cx::IDOK) {
        return 0;
    }
    // A zero numerator or a denominator field above 5 is rejected.
    if (f.numerator == 0 || f.exponent > 5 || f.startMeasure < 0) {
        Beep();
        return 0;
    }
    // Without the dialog's to-flag, -1 makes the new signature run until the next change.
    SetTimeSignature({f.numerator, f.exponent}, f.startMeasure, f.toFlag ? f.endMeasure : -1);
    Invalidate();
    return kSignaturesChanged;
}

int CTimeRuler::EditTempoDialog(int index)
{
    if (!m_dialogs || index < 0 || static_cast<size_t>(index) >= m_timeMap.size()) return 0;
    const uint32_t oldClock = m_timeMap[index].startClock;
    GlobalTempoFields f;
    f.gridManager = &m_grid;
    f.clock = oldClock;
    f.tempo = m_timeMap[index].tempo;
    f.preMeasures = m_preMeasures;
    // The first tempo's position cannot be edited, and a changed clock for it is rejected below.
    f.positionEditable = index != 0;
    if (m_dialogs->GlobalTempo(DialogParent(), f) != cx::IDOK) {
        return 0;
    }
    if (f.clock >= m_songEnd || f.tempo == 0 || (index == 0 && f.clock != oldClock)) {
        Beep();
        return 0;
    }
    auto action = NewUndoAction(kUndoTempo);
    // An unchanged clock edits the value in place. Otherwise every selected tempo is deleted and
    // the edited one is inserted at its new clock.
    if (f.clock == oldClock) {
        SetTempoValue(oldClock, f.tempo);
    } else {
        DeleteSelectedTempos();
        InsertTempo(f.clock, f.tempo, true);
    }
    RebuildTimeMap();
    CommitUndoAction(std::move(action));
    InvalidateTempoLane();
    if (m_owner) m_owner->RefreshTempoDisplay();
    return kTemposChanged;
}

int CTimeRuler::EditSignatureDialog(int index)
{
    const auto& map = m_grid.GetTimeSignatureMap();
    if (!m_dialogs || index < 0 || static_cast<size_t>(index) >= map.size()) return 0;
    BeatChangeFields f;
    f.startMeasure = map[index].measure;
    f.endMeasure = map[index].measure;
    f.toFlag = 0;
    f.numerator = map[index].timeSignature.numerator;
    f.exponent = map[index].timeSignature.denominator;
    f.preMeasures = m_preMeasures;
    // Measure 0 stays fixed; a dialog result moving it is rejected below.
    f.measureEditable = map[index].measure != 0;
    const int oldMeasure = map[index].measure;
    if (m_dialogs->BeatChange(DialogParent(), f) != cx::IDOK) {
        return 0;
    }
    if (f.numerator == 0 || f.exponent > 5 || f.startMeasure < 0 || (oldMeasure == 0 && f.startMeasure != 0)) {
        Beep();
        return 0;
    }
    SetTimeSignature({f.numerator, f.exponent}, f.startMeasure, f.toFlag ? f.endMeasure : -1);
    Invalidate();
    return kSignaturesChanged;
}

// Erasing an unselected item makes it the only selection in its lane, then the whole selection is
// deleted as one undo step.
int CTimeRuler::EraseInLane(int x, int y, bool tempo)
{
    if (PressOffText(x, y, tempo)) {
        return 0;
    }
    const int index = m_hit.index;
    if (!(tempo ? IsTempoSelected(index) : IsSignatureSelected(index))) {
        SelectWhereAll(tempo, false);
        tempo ? SetTempoSelected(index, true) : SetSignatureSelected(index, true);
    }
    return DeleteSelection() > 0 ? kItemsDeleted : 0;
}
