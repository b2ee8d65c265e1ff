// CEditTrack: moving marked items in time and pitch, length changes, note-number shifts.
#include <algorithm>

#include "editor/model/EditTrack.h"

// Works in 64 bits so that a negative offset cannot wrap the unsigned clock. The sum is clamped to
// 0..kMaxClock, and a null position counts as clock 0. Example: an item at 100 moved by -300 gives
// -200, so it lands at 0.
uint32_t CEditTrack::CalcMoveTarget(POSITION pos, int32_t offset) const
{
    const int64_t clock = (pos ? int64_t{pos->GetClock()} : 0) + offset;
    return clock < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(clock, kMaxClock));
}

// Any note gives 1. An icon item gives 1 only when its icon object's articulation is 2 or 3. Null,
// singers and every other kind give 0.
int CEditTrack::IsLengthEditable(const CEditItem* item)
{
    if (!item) {
        return 0;
    }
    if (item->GetType() == kItemNote) {
        return 1;
    }
    const CIconObject* icon =
        item->GetType() == kItemIcon ? static_cast<const CEditIconItem*>(item)->GetIconObject() : nullptr;
    return icon && (icon->GetArticulation() == 2 || icon->GetArticulation() == 3) ? 1 : 0;
}

int CEditTrack::MoveMarked(int32_t timeOffset, int noteShift, bool keepFirstSinger)
{
    // An item is marked when all the kFlagMove bits are set. With keepFirstSinger, a singer at
    // clock 0 is left out even when marked, so it neither moves nor blocks the move.
    auto marked = [&](const CEditItem* item) {
        return item->GetFlags(kFlagMove) == kFlagMove &&
               !(keepFirstSinger && item->GetType() == kItemSinger && item->GetClock() == 0);
    };
    POSITION first = m_items.GetHeadPosition();
    while (first && !marked(first)) {
        first = CEditItemList::Next(first);
    }
    if (!first) {
        return 1;  // nothing marked: nothing moves
    }
    const uint32_t firstClock = first->GetClock();
    // Every marked item keeps its distance from the first marked one and lands at base plus that
    // distance. Example: with the first marked item at 480 and an offset of -120, base is 360, and
    // a marked item at 960 lands at 840.
    const uint32_t base = CalcMoveTarget(first, timeOffset);
    // Where each marked item lands; a singer may not land on clock 0, where the track's first
    // singer stands.
    for (POSITION pos = first; pos; pos = CEditItemList::Next(pos)) {
        // Checked before anything changes, so a refused move leaves the track as it was.
        if (marked(pos) && pos->GetType() == kItemSinger &&
            (pos->GetClock() == 0 || base + (pos->GetClock() - firstClock) == 0)) {
            return 0;
        }
    }
    // The walk below pairs each non-MIDI event with the next item in list order, which holds only
    // while the list and the stream agree.
    if (!ItemsMatchStream()) {
        return 0;
    }

    // Out: the marked events leave the stream in one walk (their records, and the objects the
    // records name, stay with the track) and their items leave the list.
    struct Moving {
        std::unique_ptr<CEditItem> item;
        uint32_t id;
        uint32_t distance;  // from the first marked item
    };
    std::vector<Moving> moving;
    CCsqEvent view;
    if (!view.Attach(m_sequence) || !SeekEventAtClock(view, first)) {
        return 0;
    }
    POSITION pos = first;
    // MIDI events have no items, so they are stepped over without advancing the item position.
    for (uint32_t status = view.GetStatus(); pos && status != kStatusAfterLast;) {
        if (status == kEventMidi) {
            status = view.GetNext();
            continue;
        }
        // Taken before m_items.Remove takes the item out of the list.
        POSITION next = CEditItemList::Next(pos);
        if (marked(pos)) {
            const uint32_t id = view.GetEventID();
            if (!view.RemoveEntry()) {
                return 0;
            }
            const uint32_t distance = pos->GetClock() - firstClock;
            moving.push_back({m_items.Remove(pos), id, distance});
        }
        pos = next;
        status = view.GetNext();
    }

    // Back in: in time order, each after the events at its new clock.
    std::vector<std::unique_ptr<CEditItem>> items;
    items.reserve(moving.size());
    for (Moving& m : moving) {
        CEditItem* item = m.item.get();
        if (noteShift != 0) {
            item->SetNoteNumber(static_cast<uint32_t>(ClampMidiValue(static_cast<int>(item->GetNoteNumber()) + noteShift)));
        }
        // Clamped to kMaxClock, so items pushed past the end gather at the last clock instead of
        // wrapping.
        const uint32_t clock = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{base} + m.distance, kMaxClock));
        item->SetClock(clock);
        // Inserted after the events already at that clock, so a moved item follows the ones it
        // lands on.
        if (!InsertEntryAt(clock, m.id, true)) {
            return 0;
        }
        items.push_back(std::move(m.item));
    }
    MergeItemList(items);
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    return 1;
}

int CEditTrack::MoveMarkedItems(int32_t timeOffset, int noteShift, int withUndo)
{
    // Reports 0 and opens no edit when nothing is marked, whereas MoveMarked reports success in
    // that case.
    if (!FindItemWithFlags(kFlagMove, kItemAll)) {
        return 0;
    }
    auto action = BeginEdit(4, withUndo);
    // keepFirstSinger is false here, so a marked singer at clock 0 makes the whole move fail.
    if (!MoveMarked(timeOffset, noteShift, false)) {
        return 0;
    }
    return CommitEdit(std::move(action));
}

int CEditTrack::ResizeMarkedItems(int32_t delta, uint32_t grid, int withUndo)
{
    if (grid < 1) {
        return 0;
    }
    auto action = BeginEdit(6, withUndo);
    const int64_t step = grid;
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        if (pos->GetFlags(kFlagResize) != kFlagResize || !IsLengthEditable(pos)) {
            continue;
        }
        int64_t length = int64_t{pos->GetLength()} + delta;
        // The nearest multiple of the grid, halves upward; at least one step.
        length = length > step ? step * ((length + step / 2) / step) : step;
        pos->SetLength(static_cast<uint32_t>(std::min<int64_t>(length, kMaxClock)));
        // A changed note length may no longer hold its vibrato, so the vibrato is fitted to the
        // new length.
        if (CEditNoteItem* note = NoteAt(pos); note && note->GetVibratoIcon()) {
            ClampVibratoToNote(note);
        }
    }
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    return CommitEdit(std::move(action));
}

int CEditTrack::ShiftMarkedNoteNumbers(int delta, int withUndo)
{
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        // Every marked item must have a record. This is checked before the edit opens, so the
        // shift does not stop halfway.
        if (pos->GetFlags(kFlagMove) == kFlagMove && !pos->GetRecord()) {
            return 0;
        }
    }
    auto action = BeginEdit(4, withUndo);
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        if (pos->GetFlags(kFlagMove) == kFlagMove && pos->GetType() != kItemSinger) {
            pos->SetNoteNumber(static_cast<uint32_t>(ClampMidiValue(static_cast<int>(pos->GetNoteNumber()) + delta)));
        }
    }
    return CommitEdit(std::move(action));
}

int CEditTrack::MoveMarkedItemsWithBreakPoints(int32_t timeOffset, int noteShift,
                                               std::unique_ptr<CTrackEventUndoAction>& action)
{
    // keepFirstSinger is true here, so a singer at clock 0 stays put instead of failing the move.
    // On failure the caller's undo action is dropped.
    if (!FindItemWithFlags(kFlagMove, kItemAll) || !MoveMarked(timeOffset, noteShift, true)) {
        action.reset();
        return 0;
    }
    ForEachList([&](CBreakPointList& list, int id) {
        if (action) {
            AddBreakPointsToUndoAction(action.get(), &list, id);
        }
        // The selected points, moved, go back in their order: onto a point of the same clock
        // (which takes the value and keeps its flags), else before the first later point.
        CBreakPointList moved;
        for (auto it = list.begin(); it != list.end();) {
            auto next = std::next(it);
            // Selected points leave in list order and all move by the same offset, so the moved
            // list stays in order and the merge below only has to go forward.
            if (it->flags & kFlagSelected) {
                it->clock = static_cast<uint32_t>(static_cast<int32_t>(it->clock) + timeOffset);
                moved.splice(moved.end(), list, it);
            }
            it = next;
        }
        auto at = list.begin();
        while (!moved.empty()) {
            const int32_t clock = static_cast<int32_t>(moved.front().clock);
            while (at != list.end() && static_cast<int32_t>(at->clock) < clock) {
                ++at;
            }
            // Example: with points at 0, 480 and 960 and only 480 selected, an offset of 480
            // brings that point onto 960. The point at 960 takes the moved value, and the moved
            // point is dropped.
            if (at != list.end() && static_cast<int32_t>(at->clock) == clock) {
                at->value = moved.front().value;
                moved.pop_front();
            } else {
                list.splice(at, moved, moved.begin());
            }
        }
    });
    return 1;
}
