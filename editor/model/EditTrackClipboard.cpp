// CEditTrack: copying, cutting, pasting and duplicating through flat event buffers.
#include "editor/model/EditTrack.h"
#include "editor/model/StreamCursor.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace {
// Inserts the description at its clock after what the buffer holds there; false when it
// cannot be kept.
bool InsertDescription(CPexEventBuffer& buffer, std::unique_ptr<CPexRecord> record, uint32_t kind, uint32_t clock)
{
    // A record id of 0 means the record was not taken, and nothing is inserted.
    const uint32_t id = buffer.RegisterRecord(std::move(record));
    if (id == 0) {
        return false;
    }
    MoveAfterClock(buffer, clock);
    // The delta is 0, so the place comes from where MoveAfterClock left the buffer.
    const tagPexEventEntry entry{0, kind, id};
    return buffer.InsertEvent(&entry) != 0;
}

// The item's description inserted at its clock; args go to its DescribeParameter.
template <typename Description, typename Item, typename... Args>
bool CopyDescription(CPexEventBuffer& buffer, const Item* item, uint32_t kind, Args... args)
{
    auto d = std::make_unique<Description>();
    // If DescribeParameter fails, nothing is registered or inserted and the copy fails.
    return item->DescribeParameter(d.get(), args...) && InsertDescription(buffer, std::move(d), kind, item->GetClock());
}

// f(kind, record id, clock) for the buffer's entries in order while it answers true; false
// when f stopped the walk.
template <typename F>
bool ForEachEntry(CPexEventBuffer& buffer, F&& f)
{
    // Clocks are rebuilt from the deltas, so f always sees absolute clocks.
    buffer.SeekToBegin();
    uint32_t clock = 0;
    for (uint32_t kind = buffer.SeekNext(); kind != kStatusAfterLast; kind = buffer.SeekNext()) {
        tagPexEventEntry entry{};
        buffer.ReadEvent(&entry);
        clock += entry.delta;
        if (!f(kind, entry.id, clock)) {
            return false;
        }
    }
    return true;
}

// The clock of the buffer's first entry of a kind in kinds (0: any), and whether there is one.
bool FirstClockOf(CPexEventBuffer& buffer, std::initializer_list<uint32_t> kinds, uint32_t& clock)
{
    // The lambda stops the walk at the first match, so a stopped walk means one was found. A kind
    // of 0 matches any entry, and clock is left as it was when nothing matches.
    return !ForEachEntry(buffer, [&](uint32_t kind, uint32_t, uint32_t at) {
        for (uint32_t k : kinds) {
            if (k == 0 || k == kind) {
                clock = at;
                return false;
            }
        }
        return true;
    });
}
}  // namespace

// The buffer is appended to, not cleared. Selected items other than notes and icons count as
// copied, notes are described with argument 1, and a failure returns 0 with the earlier
// descriptions left in the buffer.
int CEditTrack::CopySelection(CPexEventBuffer* buffer) const
{
    if (!buffer) {
        return 0;
    }
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        if (!pos->GetFlags(kFlagSelected)) {
            continue;
        }
        const bool copied =
            pos->GetType() == kItemNote
                ? CopyDescription<tagPexNoteEvent>(*buffer, static_cast<const CEditNoteItem*>(pos), kEventNote, 1)
            : pos->GetType() == kItemIcon
                ? CopyDescription<tagPexDynamicsEvent>(*buffer, static_cast<const CEditIconItem*>(pos), kEventIcon)
                : true;
        if (!copied) {
            return 0;
        }
    }
    return 1;
}

int CEditTrack::CopySelectedSingers(CPexEventBuffer* buffer) const
{
    if (!buffer) {
        return 0;
    }
    for (POSITION pos = GetFirstSingerPosition(); pos;) {
        // GetNextSinger advances pos, so the continue below still moves forward.
        const CEditSingerItem* singer = GetNextSinger(pos);
        if (!singer->GetFlags(kFlagSelected)) {
            continue;
        }
        if (!CopyDescription<tagPexSingerEvent>(*buffer, singer, kEventSinger)) {
            return 0;
        }
    }
    return 1;
}

// The buffer is cleared first, and only the first note with a selected head or vibrato icon is
// copied, with argument 0. If there is no such note, the buffer stays empty and the result is 1.
int CEditTrack::CopySelectedNoteIcon(CPexEventBuffer* buffer) const
{
    if (!buffer) {
        return 0;
    }
    buffer->RemoveAll();
    for (POSITION pos = GetFirstNotePosition(); pos;) {
        const CEditNoteItem* note = GetNextNote(pos);
        if (!note->GetNoteHeadIconFlags(kFlagSelected) && !note->GetVibratoIconFlags(kFlagSelected)) {
            continue;
        }
        return CopyDescription<tagPexNoteEvent>(*buffer, note, kEventNote, 0) ? 1 : 0;
    }
    return 1;
}

int CEditTrack::CutSelection(CPexEventBuffer* buffer, int withUndo)
{
    if (!CopySelection(buffer)) {
        return 0;
    }
    // Items are flagged only after the copy succeeded, so a failed copy leaves the track as it
    // was.
    ModifyItemFlags(kFlagSelected, kFlagDelete, kFlagDelete, kItemNote | kItemIcon);
    return DeleteMarkedEvents(withUndo);
}

int CEditTrack::CutSelectedNoteIcon(CPexEventBuffer* buffer)
{
    if (!CopySelectedNoteIcon(buffer)) {
        return 0;
    }
    ModifyItemFlags(kFlagSelected, kFlagDelete, kFlagDelete, kItemNote);
    // Unlike CutSelection, the deletion here always asks for undo.
    return DeleteMarkedEvents(1);
}

int CEditTrack::PasteNotesAndIcons(CPexEventBuffer* buffer, int64_t offset, int noteShift)
{
    // The buffer is in time order: items are made in order, their records go into the stream
    // in one forward pass and the items are merged into the list in one pass.
    std::vector<std::unique_ptr<CEditItem>> made;
    std::vector<uint32_t> ids;
    auto discardAll = [&] {
        for (size_t i = 0; i < made.size(); ++i) {
            DiscardItem(std::move(made[i]), ids[i]);
        }
        return 0;
    };
    // Every item is made before the stream changes. A bad record or a clock outside 0 to kMaxClock
    // discards all items made so far with their ids, while a buffer with no notes or icons gives
    // 1.
    const bool madeAll = ForEachEntry(*buffer, [&](uint32_t kind, uint32_t recordId, uint32_t position) {
        if (kind != kEventNote && kind != kEventIcon) {
            return true;
        }
        // The offset can be negative; for example, offset -480 with an entry at 240 gives -240,
        // and that fails the whole paste.
        const int64_t clock = offset + position;
        uint32_t id = 0;
        std::unique_ptr<CEditItem> item = clock < 0 || clock > kMaxClock
                                              ? nullptr
                                              : MakeItem(kind, buffer->GetRecord(recordId), static_cast<uint32_t>(clock), id);
        if (!item) {
            return false;
        }
        if (noteShift != 0) {
            // Shifted note numbers are clamped rather than rejected.
            item->SetNoteNumber(static_cast<uint32_t>(ClampMidiValue(static_cast<int>(item->GetNoteNumber()) + noteShift)));
        }
        made.push_back(std::move(item));
        ids.push_back(id);
        return true;
    });
    if (!madeAll) {
        return discardAll();
    }
    for (size_t i = 0; i < made.size(); ++i) {
        // If insert i fails, the items 0 to i-1 already have their entries in the stream, so they
        // are merged to keep list and stream matching; items from i on are discarded.
        if (!InsertEntryAt(made[i]->GetClock(), ids[i], true)) {
            // What went into the stream stays there, with its item.
            std::vector<std::unique_ptr<CEditItem>> placed(std::make_move_iterator(made.begin()),
                                                           std::make_move_iterator(made.begin() + static_cast<ptrdiff_t>(i)));
            MergeItemList(placed);
            for (size_t k = i; k < made.size(); ++k) {
                DiscardItem(std::move(made[k]), ids[k]);
            }
            return 0;
        }
    }
    if (!made.empty()) {
        m_sequence->SetModify(1);
    }
    MergeItemList(made);
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    return 1;
}

int CEditTrack::PasteEvents(uint32_t clock, int noteShift, CPexEventBuffer* buffer, int withUndo)
{
    uint32_t first = 0;
    if (!buffer || !FirstClockOf(*buffer, {kEventNote, kEventIcon}, first)) {
        return 0;  // nothing to paste: no action is begun
    }
    auto action = BeginEdit(3, withUndo);
    // The offset puts the earliest note or icon exactly at clock; for example, first 960 and clock
    // 1920 give offset 960.
    if (!PasteNotesAndIcons(buffer, int64_t{clock} - first, noteShift)) {
        return 0;
    }
    // The edit is committed only when undo is on and BeginEdit gave an action; otherwise the
    // result is 1.
    if (m_undo && action) {
        return CommitEdit(std::move(action));
    }
    return 1;
}

int CEditTrack::PasteNoteIcon(POSITION pos, CPexEventBuffer* buffer)
{
    CEditNoteItem* note = NoteAt(pos);
    if (!note || !buffer) {
        return 0;
    }
    const tagPexNoteEvent* found = nullptr;
    // The walk stops at the first note description with a selected head or vibrato icon. If both
    // are selected, the head icon is used below.
    ForEachEntry(*buffer, [&](uint32_t kind, uint32_t recordId, uint32_t) {
        const auto* d = kind == kEventNote ? static_cast<const tagPexNoteEvent*>(buffer->GetRecord(recordId)) : nullptr;
        if (d && ((d->headIcon && (d->headIcon->flags & kFlagSelected)) ||
                  (d->vibratoIcon && (d->vibratoIcon->flags & kFlagSelected)))) {
            found = d;
        }
        return found == nullptr;
    });
    if (!found) {
        return 1;
    }
    const bool head = found->headIcon && (found->headIcon->flags & kFlagSelected);
    const tagPexIcon& icon = head ? *found->headIcon : *found->vibratoIcon;
    if (!icon.icon) {
        return 0;
    }
    // A missing part is created from the copied icon's object, a vibrato taking the copied length
    // and the note's own delay; the copied parameters are then applied to the part.
    CEditIcon* part = head ? note->GetNoteHeadIcon() : note->GetVibratoIcon();
    if (!part) {
        std::unique_ptr<CIconObject> object(theQPL.CreateIconObject(icon.icon.get()));
        part = !object ? nullptr
               : head  ? SetNoteHeadIcon(pos, std::move(object))
                       : SetVibratoIcon(pos, std::move(object), icon.icon->GetLength(), note->GetVibratoDelay());
        if (!part) {
            return 0;
        }
    }
    if (!part->ConstructParameter(&icon)) {
        return 0;
    }
    if (head) {
        ValidateNoteItem(note);
        return 1;
    }
    return ApplyVibratoLengthRatio(note);
}

int CEditTrack::PasteSingers(uint32_t clock, CPexEventBuffer* buffer, int withUndo)
{
    uint32_t first = 0;
    if (!buffer || !FirstClockOf(*buffer, {kEventSinger}, first)) {
        return 0;
    }
    auto action = BeginEdit(3, withUndo);
    const int64_t offset = int64_t{clock} - first;
    // Each singer replaces any singer already at its target clock and is inserted on its own. An
    // out-of-range clock stops the walk and keeps the singers already pasted.
    const bool pasted = ForEachEntry(*buffer, [&](uint32_t kind, uint32_t recordId, uint32_t position) {
        if (kind != kEventSinger) {
            return true;
        }
        const int64_t at = offset + position;
        if (at < 0 || at > kMaxClock) {
            return false;
        }
        const uint32_t c = static_cast<uint32_t>(at);
        RemoveSingerAt(c);
        uint32_t id = 0;
        std::unique_ptr<CEditItem> item = MakeItem(kEventSinger, buffer->GetRecord(recordId), c, id);
        if (!item) {
            return false;
        }
        if (!InsertEntryAt(c, id, false)) {
            DiscardItem(std::move(item), id);
            return false;
        }
        m_sequence->SetModify(1);
        // Before the items at its clock, as its event goes before the events there.
        POSITION before = m_items.GetHeadPosition();
        // The scan is linear from the head and stops at the first item at or after c.
        while (before && before->GetClock() < c) {
            before = CEditItemList::Next(before);
        }
        m_items.InsertBefore(before, std::move(item));
        return true;
    });
    if (!pasted) {
        return 0;
    }
    if (m_undo && action) {
        return CommitEdit(std::move(action));
    }
    return 1;
}

int CEditTrack::PasteSingersFromBuffer(uint32_t clock, uint32_t bufferClock, CPexEventBuffer* buffer, int withUndo)
{
    uint32_t first = 0;
    if (!FirstClockOf(*buffer, {kEventSinger}, first)) {
        return 1;
    }
    // With a nonzero bufferClock, the buffer keeps its position relative to bufferClock; for
    // example, clock 1000, bufferClock 500 and the first singer at 700 give 1200, and PasteSingers
    // then places that singer at 1200. With 0, the first singer goes to clock. If there are no
    // singers, the result is 1.
    const int64_t at = bufferClock != 0 ? int64_t{clock} + first - bufferClock : clock;
    return at >= 0 && at <= kMaxClock ? PasteSingers(static_cast<uint32_t>(at), buffer, withUndo) : 0;
}

int CEditTrack::InsertEventsFromBuffer(uint32_t clock, uint32_t bufferClock, CPexEventBuffer* buffer, int withUndo)
{
    uint32_t first = 0;
    if (!buffer) {
        return 0;
    }
    // With bufferClock 0, an empty buffer returns before any action is begun; with a nonzero
    // bufferClock the paste goes ahead anyway.
    if (bufferClock == 0 && !FirstClockOf(*buffer, {0}, first)) {
        return 1;  // an empty buffer
    }
    auto action = BeginEdit(3, withUndo);
    // With a nonzero bufferClock, buffer clocks count from bufferClock; otherwise they count from
    // the first entry of any kind.
    const int64_t offset = int64_t{clock} - (bufferClock != 0 ? bufferClock : first);
    if (!PasteNotesAndIcons(buffer, offset, 0)) {
        return 0;
    }
    if (m_undo && action) {
        // The commit result is not used; the overall result comes from the singer paste, which
        // begins its own action.
        CommitEdit(std::move(action));
    }
    return PasteSingersFromBuffer(clock, bufferClock, buffer, withUndo) ? 1 : 0;
}

int CEditTrack::DuplicateSelection(int32_t timeOffset, int noteShift, int withUndo)
{
    // The copy holds notes and icons only, so its first one sets where the duplicate goes.
    POSITION first = FindItemWithFlags(kFlagSelected, kItemNote | kItemIcon);
    if (!first) {
        return 0;
    }
    // The buffer is local to this call and freed on return; it must be created before
    // CopySelection can fill it.
    CPexEventBuffer buffer;
    if (!buffer.Create() || !CopySelection(&buffer)) {
        return 0;
    }
    return PasteEvents(CalcMoveTarget(first, timeOffset), noteShift, &buffer, withUndo);
}
