// The piano roll's icon drags: a vibrato's start, end and position dragged on its note, a
// note-head or vibrato icon dragged out of the roll onto another note, and the drop target for
// icons from the palette (note icons onto notes, dynamics icons onto rows).
#include <QMimeData>
#include <algorithm>

#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/model/EditorCaption.h"
#include "editor/score/ChartClipboardFormat.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/PianoRollPictures.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace {


}  // namespace

// ---- vibrato drags

int CPianoRoll::DragVibrato(const PianoRollHit& hit, uint32_t zone)
{
    // Only a note whose vibrato icon has an icon object can be dragged; kNoDrag tells PressPart
    // that no drag started, so the press counts as a plain selection.
    CEditNoteItem* note = AsNote(hit.pos);
    if (!m_current || !m_ruler || !note || !note->GetVibratoIcon() || !note->GetVibratoIcon()->GetIconObject()) return kNoDrag;
    CInputScope input(Input(), m_owner ? m_owner->Window() : nullptr);
    QPoint point(hit.x, hit.y);
    const QPoint press = point;
    // When the press never becomes a drag, nothing is edited and the caller falls back to
    // selection.
    if (!BeginDrag(*input, point)) return kNoDrag;

    const uint32_t clock = note->GetClock();
    // A negative delay counts as zero, so the vibrato is taken to start at the note's own start.
    const uint32_t delay = static_cast<uint32_t>(std::max(0, note->GetVibratoDelay()));
    const uint32_t length = note->GetVibratoIcon()->GetIconObject()->GetLength();
    // gridPx is one grid step in pixels at the note, and px30 is 30 clocks in pixels. Both are at
    // least 1, so the rounding below never divides by zero.
    const uint32_t grid = GridStep(clock);
    const int gridPx = std::max(1, PixelsOf(clock, grid));
    const int px30 = std::max(1, PixelsOf(clock, 30));
    // Rectangles as they stand at the press; the view's scrolling moves them by (dx, dy).
    const QRect startNote = ItemRect(note);
    const QRect startVib = VibratoRect(note, LayoutNote(startNote));
    QRect shown = startVib;
    bool ctrl = false;
    const QCursor cursor = RollCursor(zone == kHitVibratoZone ? kCursorDrag : kCursorResize);
    // FollowDrag calls this once with (0, 0) before the first move. After that it passes the
    // scroll accumulated since the press, which is why the press-time rectangles are shifted back
    // by it.
    const bool released = FollowDrag(*input, point, ctrl, [&](int dx, int dy) {
        const QRect n = startNote.translated(-dx, -dy);
        const QRect v = startVib.translated(-dx, -dy);
        const int mouse = point.x();
        if (zone == kHitRightEdge) {
            // An end drag keeps at least the larger of one grid step and 30 clocks, but never more
            // than the vibrato's present width. For example, gridPx 20, px30 5 and width 60 give a
            // minimum of 20.
            const int m = std::min(std::max(gridPx, px30), v.width());
            int w = mouse - v.left();
            // The width rounds to the nearest grid multiple. With gridPx 20 and m 20, a width of
            // 47 becomes (47 + 10) / 20 * 20 = 40.
            w = (w + m / 2) / gridPx * gridPx;
            // The vibrato may not end past the note's right edge. The max keeps the upper bound at
            // or above the lower one, as std::clamp requires.
            w = std::clamp(w, m, std::max(m, Right(n) - v.left()));
            shown = QRect(v.left(), v.top(), w, v.height());
        } else if (zone == kHitLeftEdge) {
            // A start drag keeps a minimum span. It is measured from the right edge back to the
            // grid line at or before that edge's clock. One grid step is added when that distance
            // is within one step, and it is never below 30 clocks.
            const int right = Right(v);
            const uint32_t rightClock = XToClock(right);
            const int rightGrid = ClockToX(rightClock - rightClock % grid);
            int minimum = right - rightGrid;
            if (minimum <= gridPx) minimum += gridPx;
            minimum = std::max(minimum, px30);
            int left = SnapPoint(QPoint(mouse, n.top())).x();
            // The new start stays inside the note and at least the minimum span before the
            // vibrato's right edge.
            left = std::clamp(left, n.left(), std::max(n.left(), right - minimum));
            shown = QRect(left, v.top(), right - left, v.height());
        } else {
            // press.x() - dx is the press point in current coordinates. Subtracting the vibrato's
            // left gives the grab offset, so the vibrato keeps its place under the pointer before
            // snapping.
            int left = SnapPoint(QPoint(mouse - (press.x() - dx - v.left()), n.top())).x();
            // A position drag keeps the whole vibrato inside the note.
            left = std::clamp(left, n.left(), std::max(n.left(), Right(n) - v.width()));
            shown = QRect(left, v.top(), v.width(), v.height());
        }
        // Only the feedback rectangle changes during the drag; the model is edited after release.
        ShowFeedback({shown}, &cursor);
    });
    // A cancelled drag returns 0: the press was handled as a drag, but nothing was edited.
    if (!released) return 0;
    // The last step drew in the current view's coordinates, as the vibrato's rectangle now is.
    const QRect v = VibratoRect(note, LayoutNote(ItemRect(note)));
    const QRect now = shown;
    int ok = 0;
    if (zone == kHitRightEdge) {
        if (now.width() == v.width() && now.left() == v.left()) return 0;
        // The delta is the new right edge's clock minus the current end, clock + delay + length.
        // For example, clock 480, delay 120, length 240 and a new edge at clock 900 give 60.
        const int32_t delta = static_cast<int32_t>(XToClock(Right(now))) - static_cast<int32_t>(clock + delay + length);
        if (delta == 0) return 0;
        ok = m_current->ResizeVibrato(note, delta, 1, 1);
    } else if (zone == kHitLeftEdge) {
        if (now.left() == v.left()) return 0;
        const int32_t delta = static_cast<int32_t>(XToClock(now.left())) - static_cast<int32_t>(clock + delay);
        // Moving the start by the whole length or more is refused, as is a zero change.
        if (delta == 0 || delta >= static_cast<int32_t>(length)) return 0;
        ok = m_current->ResizeVibrato(note, delta, 0, 1);
    } else {
        if (now.left() == v.left()) return 0;
        // A body drag shifts the delay by the difference between the new left clock and the
        // current start.
        const int32_t delta = static_cast<int32_t>(XToClock(now.left())) - static_cast<int32_t>(clock + delay);
        if (delta == 0) return 0;
        ok = m_current->ShiftVibratoDelay(note, delta, 1);
    }
    // The whole roll is repainted as well as the vibrato band. The result is 1 only when the track
    // call reported success.
    Invalidate(LayoutNote(ItemRect(note)).vibratoBand, true);
    InvalidateAll(true);
    return ok ? 1 : 0;
}

// ---- icon drags out of the roll

int CPianoRoll::DragIconOut(const PianoRollHit& hit)
{
    CEditNoteItem* note = AsNote(hit.pos);
    // Only the head part and the vibrato part are dragged out. Any part other than the head takes
    // the vibrato's handle, and a zero handle means there is no icon to drag.
    if (!m_current || !note || !m_owner) return kNoDrag;
    const uint32_t handle = hit.part == kPartHead ? note->GetNoteHeadIconHandle() : note->GetVibratoIconHandle();
    if (!handle) return kNoDrag;
    {
        // The capture only decides whether the press became a drag. It is ended, and the input
        // scope closed, before the drag-and-drop starts.
        CInputScope input(Input(), m_owner->Window());
        QPoint point(hit.x, hit.y);
        if (!BeginDrag(*input, point)) return kNoDrag;
        EndDragCapture(*input, false);
    }
    // The source is recorded so that OnDragEnter and OnDragLeave keep it. OnDrop on this roll then
    // stores the target note beside it.
    m_drag = PianoRollDragState{};
    m_drag.sourcePart = hit.part;
    m_drag.sourcePos = hit.pos;
    // The payload is the icon object's handle, tagged kKindIconObject. DoDragDrop returns once the
    // drop or cancel is done, and its effect decides what the source does.
    const int effect = m_owner->DoDragDrop(chartclip::ToMime({chartclip::kKindIconObject, handle}),
                                           kEffectCopy | kEffectMove | 4);
    return ApplyIconDragOut(effect);
}

int CPianoRoll::ApplyIconDragOut(int effect)
{
    // The state is copied first, because the target recorded by OnDrop is read from it after the
    // reset.
    const PianoRollDragState state = m_drag;
    // The drop recorded its target in the state; it is cleared only now that the source acted.
    m_drag = PianoRollDragState{};
    CEditNoteItem* source = AsNote(state.sourcePos);
    CEditNoteItem* target = AsNote(state.target);
    // A cancelled drag, a drop that recorded no note target (for example one outside this roll),
    // or a drop onto the source note itself changes nothing.
    if (effect == kEffectNone || !m_current || !source || !target || target == source) return 0;
    // Copy keeps the source's icon; any other accepted effect passes 0.
    const int copy = effect == kEffectCopy ? 1 : 0;
    int ok = 0;
    if (state.sourcePart == kPartHead) {
        // An occupied target needs a Yes in the overwrite dialog. On No, the roll is repainted and
        // nothing changes.
        if (target->GetNoteHeadIcon() && !ConfirmOverwrite()) {
            InvalidateAll(true);
            return 0;
        }
        ok = m_current->MoveNoteHeadIcon(target, source, copy, 1);
    } else if (state.sourcePart == kPartVibrato) {
        if (target->GetVibratoIcon() && !ConfirmOverwrite()) {
            InvalidateAll(true);
            return 0;
        }
        const AutoVibratoSettings settings = m_owner ? m_owner->AutomaticVibrato() : AutoVibratoSettings{};
        // lengthRatio holds a denominator in its upper 16 bits and a numerator in its lower 16.
        // For example, 0x00040003 gives 3 / 4 = 0.75. The ratio is capped at 1, and a zero
        // denominator gives 0.
        const uint32_t den = settings.lengthRatio >> 16;
        const double ratio = den ? std::min(1.0, static_cast<double>(settings.lengthRatio & 0xFFFF) / den) : 0.0;
        m_current->SetVibratoLengthRatio(ratio);
        ok = m_current->MoveVibratoIcon(target, source, copy, 1);
    }
    InvalidateAll(true);
    return ok ? 1 : 0;
}

bool CPianoRoll::ConfirmOverwrite() const
{
    // Returns true only when the user answers Yes in the modal box.
    return cx::MessageBox("Icon already attached. Overwrite ?", kEditorCaption, cx::MB_YESNO | cx::MB_ICONEXCLAMATION) ==
           cx::IDYES;
}

// ---- the drop target

int CPianoRoll::DragModeOf(uint32_t iconId, uint32_t* length) const
{
    // Maps an icon id to the drop mode the handlers below switch on: 4 note head, 5 note tail, 6
    // vibrato, and 7 a dynamics item placed on a row. 0 refuses the drag, including dynamics while
    // the track's dynamics mode is not 0.
    if (!m_icons || !m_current) return 0;
    tagArdelIconOverview overview;
    overview.mask = 32;
    // An id without an overview is refused. Otherwise its length is reported for DropRangeValid.
    if (!m_icons->LookupIconOverview(iconId, &overview)) return 0;
    if (length) *length = overview.length;
    switch (CIconObject::StatusFromID(iconId)) {
    case kIconNoteAttack: return 4;
    case kIconNoteTransit:
    case kIconNoteRelease: return 5;
    case kIconVibrato: return 6;
    case kIconDynamics: return m_current->GetDynamicsMode() == 0 ? 7 : 0;
    default: return 0;
    }
}

bool CPianoRoll::DropRangeValid(QPoint point) const
{
    if (!m_ruler) return false;
    // The snapped start clock must lie strictly inside the song. The end adds the icon's length,
    // converted to pixels at the start and back to a clock, and may fall exactly on the song's
    // end.
    const uint32_t start = XToClock(point.x(), true);
    const int x = ClockToX(start);
    const uint32_t end = XToClock(x + PixelsOf(start, m_drag.iconLength));
    return m_ruler->IsClockInSongExclusive(start) && m_ruler->IsClockInSong(end);
}

void CPianoRoll::SetDropTarget(POSITION note)
{
    // At most one note carries kFlagDropTarget. Setting the same note again repaints nothing.
    if (m_drag.target == note) return;
    // The old target loses the flag and is repainted before the new one gains it.
    if (m_drag.target) {
        m_drag.target->ModifyFlags(0, kFlagDropTarget);
        Invalidate(ItemRect(m_drag.target), false);
    }
    m_drag.target = note;
    if (note) {
        note->ModifyFlags(kFlagDropTarget, 0);
        Invalidate(ItemRect(note), false);
    }
}

void CPianoRoll::ShowDropCross(QPoint point)
{
    // Through a target note's left edge and row middle, else through the snapped point; left
    // out inside the note.
    QRect note;
    // With no target, note stays a null QRect, which picks the full-length cross below.
    QPoint at = SnapPoint(point, true);
    if (m_drag.target) {
        note = ItemRect(m_drag.target);
        at = QPoint(note.left(), note.top() + note.height() / 2);
    }
    std::vector<QRect> lines;
    auto add = [&](const QRect& r) {
        // Each line is clipped to the roll, and a line clipped away entirely is dropped.
        const QRect clipped = r & m_roll;
        if (!clipped.isEmpty()) lines.push_back(clipped);
    };
    if (note.isNull()) {
        add(QRect(m_roll.left(), at.y(), m_roll.width(), 1));
        add(QRect(at.x(), m_roll.top(), 1, m_roll.height()));
    } else {
        // Four segments stop at the note's edges, so the cross never covers the target note.
        add(QRect(m_roll.left(), at.y(), note.left() - m_roll.left(), 1));
        add(QRect(Right(note), at.y(), RollRight() - Right(note), 1));
        add(QRect(at.x(), m_roll.top(), 1, note.top() - m_roll.top()));
        add(QRect(at.x(), note.y() + note.height(), 1, RollBottom() - note.y() - note.height()));
    }
    ShowFeedback(lines, nullptr);
}

void CPianoRoll::ClearDropFeedback()
{
    SetDropTarget(nullptr);
    // A repaint happens only when there was feedback to remove.
    if (!m_feedback.empty()) ShowFeedback({}, nullptr);
}

int CPianoRoll::OnDragEnter(const QMimeData* data, int keyState, QPoint point)
{
    // The payload is parsed and the old state kept before ClearDropFeedback and the reset wipe it.
    const std::optional<chartclip::ChartClipData> payload = chartclip::FromMime(data);
    const PianoRollDragState kept = m_drag;
    ClearDropFeedback();
    // A drag out of the roll keeps its source while it passes over the roll again.
    m_drag = PianoRollDragState{};
    m_drag.sourcePart = kept.sourcePart;
    m_drag.sourcePos = kept.sourcePos;
    // A payload that is not chart clip data, or a roll with no current track, refuses the drag.
    if (!payload || !m_current) return kEffectNone;
    uint32_t id = 0;
    // A palette icon carries its id directly. An icon object carries a handle that must resolve on
    // the current sequence.
    if (payload->kind == chartclip::kKindIcon) {
        id = payload->value;
    } else if (payload->kind == chartclip::kKindIconObject) {
        const CIconObject* icon = m_current->GetSequenceObject()->LookupIconObject(payload->value);
        if (!icon) return kEffectNone;
        id = icon->GetIconID();
        // When the drag came out of this roll from a lyric-to-vibrato part, every other selected
        // target is deselected, leaving only the source selected. The targets are collected during
        // the walk and deselected after it.
        if (m_drag.sourcePos && m_drag.sourcePart >= kPartLyric && m_drag.sourcePart <= kPartVibrato) {
            std::vector<Target> others;
            ForEachTarget([&](const Target& t) {
                const bool source = t.part == m_drag.sourcePart && t.pos == m_drag.sourcePos;
                if (!source && IsSelected(t.part, t.element, t.pos)) others.push_back(t);
            });
            for (const Target& t : others) Select(t.part, t.element, t.pos, false);
        }
    } else {
        return kEffectNone;
    }
    uint32_t length = 0;
    const int mode = DragModeOf(id, &length);
    // Any icon DragModeOf does not accept refuses the drag, and OnDragOver then keeps refusing
    // because the mode stays 0.
    if (mode == 0) return kEffectNone;
    m_drag.kind = payload->kind;
    m_drag.mode = mode;
    m_drag.iconId = id;
    m_drag.iconLength = length;
    m_drag.point = point;
    m_drag.hasPoint = true;
    // A dynamics icon needs no note. It is accepted only while its span fits in the song at the
    // pointer.
    if (mode == 7) {
        ShowDropCross(point);
        return DropRangeValid(point) ? kEffectMove : kEffectNone;
    }
    PianoRollHit hit;
    HitTest(point, hit);
    // A note hit becomes the target. Other note-icon drags are still accepted and beep on a drop
    // without a target.
    if ((hit.flags & kHitNote) && hit.part == kPartNote) SetDropTarget(hit.pos);
    ShowDropCross(point);
    (void)keyState;
    return kEffectMove;
}

int CPianoRoll::OnDragOver(const QMimeData* data, int keyState, QPoint point)
{
    (void)data;
    // Mode 0 means OnDragEnter refused this payload.
    if (!m_drag.mode) return kEffectNone;
    // m_drag.point is not updated outside the roll, so OnDragScroll still sees the last inside
    // point.
    if (!m_roll.contains(point)) {
        // Outside the roll the drag counts as having left it.
        ClearDropFeedback();
        return kEffectNone;
    }
    m_drag.point = point;
    m_drag.hasPoint = true;
    if (m_owner) {
        const QPoint snapped = SnapPoint(point);
        // The owner's position and readout follow the snapped pointer during the drag.
        m_owner->ShowPosition(IPianoRollOwner::kSourcePianoRoll, static_cast<int32_t>(XToClock(snapped.x(), true)));
        m_owner->ShowReadout(IPianoRollOwner::kSourcePianoRoll, NoteAtY(snapped.y()));
    }
    if (m_drag.mode == 7) {
        ShowDropCross(point);
        // A dynamics drop is offered as a copy whenever its range is valid.
        return DropRangeValid(point) ? kEffectCopy : kEffectNone;
    }
    PianoRollHit hit;
    HitTest(point, hit);
    // Leaving a note clears the target, so only a drop directly on a note sets one.
    SetDropTarget((hit.flags & kHitNote) && hit.part == kPartNote ? hit.pos : nullptr);
    ShowDropCross(point);
    // Ctrl or a palette icon makes the drop a copy. An icon object without Ctrl is a move, which
    // ApplyIconDragOut treats as taking the icon off its source.
    return (keyState & kCtrl) || m_drag.kind == chartclip::kKindIcon ? kEffectCopy : kEffectMove;
}

int CPianoRoll::OnDragLeave()
{
    ClearDropFeedback();
    const PianoRollDragState kept = m_drag;
    m_drag = PianoRollDragState{};
    // The source of a drag out of the roll is still waiting for its drop.
    m_drag.sourcePart = kept.sourcePart;
    m_drag.sourcePos = kept.sourcePos;
    return kEffectNone;
}

uint32_t CPianoRoll::OnDragScroll(int keyState, QPoint point)
{
    (void)keyState;
    // Scrolling happens only while the pointer is outside the roll and the last recorded drag
    // point was inside it. Horizontal edges take priority over vertical ones.
    if (!m_owner || m_roll.contains(point) || !m_drag.hasPoint || !m_roll.contains(m_drag.point)) return 0;
    const int beforeX = m_ruler ? m_ruler->m_scrollPos : 0;
    const int beforeY = m_scrollY;
    if (point.x() < m_roll.left()) {
        m_owner->ScrollStep(-1, 0);
    } else if (point.x() >= RollRight()) {
        m_owner->ScrollStep(1, 0);
    } else if (point.y() < m_roll.top()) {
        m_owner->ScrollStep(0, -1);
    } else {
        m_owner->ScrollStep(0, 1);
    }
    const bool moved = (m_ruler ? m_ruler->m_scrollPos : 0) != beforeX || m_scrollY != beforeY;
    // The cross is redrawn at the last point, because the content under it moved.
    if (m_drag.mode) ShowDropCross(m_drag.point);
    // kEffectScroll is reported only when a scroll position actually changed. For example, a step
    // that cannot scroll any further reports 0.
    return moved ? kEffectScroll : 0;
}

int CPianoRoll::OnDrop(const QMimeData* data, int effect, QPoint point)
{
    (void)data;
    (void)effect;
    // The target is saved because ClearDropFeedback resets it through SetDropTarget(nullptr).
    const POSITION target = m_drag.target;
    ClearDropFeedback();
    // A drop of a refused payload is cleaned up like a leave.
    if (!m_drag.mode) {
        OnDragLeave();
        return 0;
    }
    // For an icon object, the drop only records the target and returns 0. DragIconOut, once
    // DoDragDrop returns, applies the move or copy through ApplyIconDragOut.
    if (m_drag.kind == chartclip::kKindIconObject) {
        // The drag's source acts on the recorded target once the drag has returned.
        m_drag.target = target;
        return 0;
    }
    m_drag.target = target;
    // A palette icon is applied here, then the state is reset and the roll repainted whatever the
    // outcome.
    const int done = DropIcon(point);
    m_drag = PianoRollDragState{};
    InvalidateAll(true);
    return done;
}

int CPianoRoll::DropIcon(QPoint point)
{
    if (!m_current || !m_icons) return 0;
    const int mode = m_drag.mode;
    if (mode == 7) {
        // A dynamics drop outside the song beeps and inserts nothing.
        if (!DropRangeValid(point)) {
            Beep();
            return 0;
        }
        std::unique_ptr<CIconObject> icon(m_icons->CreateIconObject(m_drag.iconId));
        if (!icon) return 0;
        m_icons->LoadIconParameter(icon.get());
        const QPoint at = SnapPoint(point);
        // The row is clamped to 0..127 before insertion.
        const int row = std::clamp(NoteAtY(at.y()), 0, 127);
        auto action = m_current->BeginEdit(8, 1);
        POSITION pos = m_current->InsertIcon(XToClock(at.x(), true), static_cast<uint32_t>(row), std::move(icon), 0);
        // If the insert fails, the edit action is returned uncommitted.
        if (!pos) return 0;
        m_current->CommitEdit(std::move(action));
        return 1;
    }
    CEditNoteItem* note = AsNote(m_drag.target);
    // Note icons need a target note, and a drop off every note beeps.
    if (!note) {
        Beep();
        return 0;
    }
    // Mode 4 checks the head icon, mode 5 the tail icon, and any other mode the vibrato icon.
    const bool occupied = mode == 4 ? note->GetNoteHeadIcon() != nullptr
                          : mode == 5 ? note->GetNoteTailIcon() != nullptr
                                      : note->GetVibratoIcon() != nullptr;
    if (occupied && !ConfirmOverwrite()) return 0;
    std::unique_ptr<CIconObject> icon(m_icons->CreateIconObject(m_drag.iconId));
    if (!icon) return 0;
    m_icons->LoadIconParameter(icon.get());
    auto action = m_current->BeginEdit(8, 1);
    bool ok = false;
    if (mode == 4) {
        ok = m_current->SetNoteHeadIcon(note, std::move(icon)) != nullptr;
    } else if (mode == 5) {
        ok = m_current->SetNoteTailIcon(note, std::move(icon)) != nullptr;
    } else {
        // A dropped vibrato gets its length and delay from AutoVibratoFit on the note length and
        // the owner's ratio, as the pencil's automatic vibrato does.
        const AutoVibratoSettings settings = m_owner ? m_owner->AutomaticVibrato() : AutoVibratoSettings{};
        uint32_t length = 0;
        uint32_t delay = 0;
        AutoVibratoFit(note->GetLength(), settings.lengthRatio, length, delay);
        ok = m_current->SetVibratoIcon(note, std::move(icon), length, static_cast<int32_t>(delay)) != nullptr;
    }
    if (!ok) return 0;  // the icon and the action are freed here
    m_current->CommitEdit(std::move(action));
    return 1;
}
