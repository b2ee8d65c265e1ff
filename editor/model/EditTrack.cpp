/*
 * Builds and maintains a track's edit items over its sequence's event stream and carries out the
 * edits that act on them. BuildItems walks the stream and makes an item for each note, icon and
 * singer record it can resolve, in stream order; MIDI messages get none. Flag operations mark
 * items, note parts and breakpoints. RemoveFlaggedEvents walks items and stream together to delete
 * marked entries, and UpdateItemAttributes then recomputes the overlap and join marks. An edit
 * runs as BeginEdit, the change, then CommitEdit, which refreshes length and start language and
 * hands the undo action on; WriteAllItems and LoadEventsFromBuffer flatten the whole track and
 * rebuild it.
 */
#include "editor/model/EditTrack.h"

#include <algorithm>

#include "seqlib/icons/IconSinger.h"

namespace {
constexpr uint8_t kColors[16][3] = {
    {181, 162, 123}, {179, 181, 123}, {157, 181, 123}, {135, 181, 123}, {123, 181, 133}, {123, 181, 154},
    {123, 181, 176}, {123, 164, 181}, {123, 142, 181}, {125, 123, 181}, {169, 123, 181}, {181, 123, 171},
    {181, 123, 149}, {181, 123, 127}, {181, 140, 123}, {181, 126, 123},
};

bool Matches(const CEditItem* item, uint32_t mask)
{
    return item && (item->GetType() & mask) != 0;
}
}  // namespace

uint32_t TrackColor(int index)
{
    // Any index maps onto the sixteen entries by its low four bits, so 17 picks entry 1. The three
    // bytes are packed with the first in the lowest byte.
    const uint8_t* c = kColors[index & 15];
    return c[0] | (uint32_t{c[1]} << 8) | (uint32_t{c[2]} << 16);
}

CEditTrack::~CEditTrack()
{
    // Actions refer to the items' track: the history goes first.
    m_undo.reset();
    m_items.RemoveAll();
}

int CEditTrack::Attach(CSequenceObject* sequence, std::unique_ptr<CUndoManager> undo)
{
    // The sequence is stored even when building fails. The undo manager is kept only on success;
    // otherwise it is destroyed with the argument.
    m_sequence = sequence;
    if (!sequence || !BuildItems()) {
        return 0;
    }
    m_undo = std::move(undo);
    return 1;
}

void CEditTrack::SetColorIndex(int index)
{
    m_colorIndex = index;
    // Needs an attached sequence, because m_sequence is used without a check.
    m_sequence->SetColor(TrackColor(index));
}

int CEditTrack::ClearUndo()
{
    if (m_undo) {
        m_undo->RemoveAll();
    }
    return 1;
}

tagChartSeqEvent* CEditTrack::RecordOf(const CCsqEvent& view) const
{
    return m_sequence->QueryEventID(view.GetEventID());
}

int CEditTrack::BuildItems()
{
    // Old items are dropped first, so a view that fails to attach leaves the track with no items.
    RemoveAllItems();
    CCsqEvent view;
    if (!view.Attach(m_sequence)) {
        return 0;
    }
    view.SeekToBegin();
    for (uint32_t status = view.GetNext(); status != kStatusAfterLast; status = view.GetNext()) {
        tagChartSeqEvent* record = RecordOf(view);
        const uint32_t clock = view.GetPosition();
        std::unique_ptr<CEditItem> item;
        // Statuses other than the three item kinds, MIDI included, make no item, and records a
        // Create function refuses are skipped. The item list can therefore hold fewer entries than
        // the stream.
        switch (status) {
        case kEventNote: item = CreateNoteItem(clock, record); break;
        case kEventIcon: item = CreateIconItem(clock, record); break;
        case kEventSinger: item = CreateSingerItem(clock, record); break;
        default: break;
        }
        if (item) {
            m_items.AddTail(std::move(item));
        }
    }
    // The length is measured from the stream before the attributes are set.
    UpdateLength();
    // Overlapping and joined icons are marked as an edit marks them: a song opened from a file
    // shows and refuses to edit them as the song did before it was saved.
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    return 1;
}

// ---- items from records

std::unique_ptr<CEditNoteItem> CEditTrack::CreateNoteItem(uint32_t clock, tagChartSeqEvent* record)
{
    // A null record, or one of another kind, gives no item.
    if (!record || record->header.kind != kEventNote) {
        return nullptr;
    }
    auto item = std::make_unique<CEditNoteItem>(clock, record);
    const tagCsqEventAnote& note = record->note;
    // Each part is made only when its handle resolves to an object of the sequence, so any part
    // can be absent. The item's icon getters also check the record's handle.
    if (CLyricObject* lyric = m_sequence->LookupLyricObject(note.lyricHandle)) {
        const uint32_t length = note.length;  // records are packed: no reference into them
        item->SetLyricPart(std::make_unique<CEditLyric>(lyric, length));
    }
    if (CIconObject* head = m_sequence->LookupIconObject(note.noteHeadHandle)) {
        item->SetHeadPart(std::make_unique<CEditIcon>(head));
    }
    if (CIconObject* tail = m_sequence->LookupIconObject(note.noteTailHandle)) {
        item->SetTailPart(std::make_unique<CEditIcon>(tail));
    }
    if (CIconObject* vibrato = m_sequence->LookupIconObject(note.vibratoHandle)) {
        item->SetVibratoPart(std::make_unique<CEditVibratoIcon>(vibrato, static_cast<uint32_t>(note.vibratoDelay)));
    }
    return item;
}

std::unique_ptr<CEditIconItem> CEditTrack::CreateIconItem(uint32_t clock, tagChartSeqEvent* record)
{
    // An icon needs a nonzero handle that resolves; otherwise it gets no item and stays out of the
    // list.
    if (!record || record->header.kind != kEventIcon || record->icon.iconHandle == 0) {
        return nullptr;
    }
    CIconObject* icon = m_sequence->LookupIconObject(record->icon.iconHandle);
    return icon ? std::make_unique<CEditIconItem>(clock, record, icon) : nullptr;
}

std::unique_ptr<CEditSingerItem> CEditTrack::CreateSingerItem(uint32_t clock, tagChartSeqEvent* record)
{
    if (!record || record->header.kind != kEventSinger || record->singer.iconHandle == 0) {
        return nullptr;
    }
    CIconObject* icon = m_sequence->LookupIconObject(record->singer.iconHandle);
    if (!icon) {
        return nullptr;
    }
    record->singer.value = 100;
    return std::make_unique<CEditSingerItem>(clock, record, icon);
}

POSITION CEditTrack::InsertItemSorted(std::unique_ptr<CEditItem> item)
{
    if (!item) {
        return nullptr;
    }
    // After every item at or before its clock: search from the end, where edits mostly land.
    POSITION after = m_items.GetTailPosition();
    // Example: items at 0, 480, 480, 960 and a new one at 480. The walk stops at the second 480,
    // and the new item goes before 960, after every existing item with its clock. When every item
    // is later, after becomes null and the item goes to the head.
    while (after && after->GetClock() > item->GetClock()) {
        after = CEditItemList::Prev(after);
    }
    return m_items.InsertBefore(after ? CEditItemList::Next(after) : m_items.GetHeadPosition(), std::move(item));
}

int CEditTrack::MergeItemList(std::vector<std::unique_ptr<CEditItem>>& items)
{
    // Every entry is checked before any is moved, so a null entry leaves both the list and the
    // vector unchanged.
    for (const auto& item : items) {
        if (!item) {
            return 0;
        }
    }
    // The new items are in time order: one forward walk places them all.
    POSITION pos = m_items.GetHeadPosition();
    for (auto& item : items) {
        // pos stays on the first existing item past the last insert, so new items with the same
        // clock keep their vector order. The walk never goes back, so an out-of-order item is
        // placed too late.
        while (pos && pos->GetClock() <= item->GetClock()) {
            pos = CEditItemList::Next(pos);
        }
        m_items.InsertBefore(pos, std::move(item));
    }
    // The vector now holds only moved-from pointers, so it is emptied.
    items.clear();
    return 1;
}

int CEditTrack::IsEventOfItem(const CCsqEvent& view, const CEditItem* item, int checkClock) const
{
    // Matching is by record identity, through the record the view's event ID resolves to;
    // checkClock also requires the same clock.
    if (!item || RecordOf(view) != item->GetRecord()) {
        return 0;
    }
    return !checkClock || view.GetPosition() == item->GetClock();
}

int CEditTrack::SeekEventToItem(CCsqEvent& view, POSITION pos) const
{
    // The search continues from wherever the view stands and never rewinds; it gives 0 when the
    // stream runs out.
    while (view.GetNext() != kStatusAfterLast) {
        if (IsEventOfItem(view, pos, 1)) {
            return 1;
        }
    }
    return 0;
}

// ---- the item list

POSITION CEditTrack::GetFirstItemPosition(uint32_t mask) const
{
    POSITION pos = m_items.GetHeadPosition();
    // The first item whose type shares a bit with mask; null when none does.
    while (pos && !Matches(pos, mask)) {
        pos = CEditItemList::Next(pos);
    }
    return pos;
}

POSITION CEditTrack::GetLastItemPosition(uint32_t mask) const
{
    POSITION pos = m_items.GetTailPosition();
    while (pos && !Matches(pos, mask)) {
        pos = CEditItemList::Prev(pos);
    }
    return pos;
}

CEditItem* CEditTrack::GetNextItem(POSITION& pos, uint32_t mask) const
{
    // Returns the item at pos and moves pos to the next item of the mask, or to null at the end. A
    // null pos returns null and stays null. The returned item is not checked against the mask, so
    // pos should start on a matching item, as GetFirstItemPosition gives.
    CEditItem* item = pos;
    do {
        pos = CEditItemList::Next(pos);
    } while (pos && !Matches(pos, mask));
    return item;
}

CEditItem* CEditTrack::GetPrevItem(POSITION& pos, uint32_t mask) const
{
    CEditItem* item = pos;
    do {
        pos = CEditItemList::Prev(pos);
    } while (pos && !Matches(pos, mask));
    return item;
}

CEditItem* CEditTrack::GetItemOfType(POSITION pos, uint32_t mask) const
{
    return Matches(pos, mask) ? pos : nullptr;
}

POSITION CEditTrack::FindItemWithFlags(uint32_t flags, uint32_t mask) const
{
    // Returns the first item of the mask that holds every bit of flags, or else the last item of
    // the mask. A null result therefore means the mask matches no item at all; with flags 0 the
    // first item of the mask matches.
    POSITION last = nullptr;
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        if (!Matches(pos, mask)) {
            continue;
        }
        if (pos->GetFlags(flags) == flags) {
            return pos;
        }
        last = pos;
    }
    return last;
}

CEditNoteItem* CEditTrack::GetNextNote(POSITION& pos) const
{
    return static_cast<CEditNoteItem*>(GetNextItem(pos, kItemNote));
}

CEditNoteItem* CEditTrack::GetPrevNote(POSITION& pos) const
{
    return static_cast<CEditNoteItem*>(GetPrevItem(pos, kItemNote));
}

CEditIconItem* CEditTrack::GetNextIcon(POSITION& pos) const
{
    return static_cast<CEditIconItem*>(GetNextItem(pos, kItemIcon));
}

CEditSingerItem* CEditTrack::GetNextSinger(POSITION& pos) const
{
    return static_cast<CEditSingerItem*>(GetNextItem(pos, kItemSinger));
}

CEditSingerItem* CEditTrack::GetPrevSinger(POSITION& pos) const
{
    return static_cast<CEditSingerItem*>(GetPrevItem(pos, kItemSinger));
}

CEditSingerItem* CEditTrack::FindSingerAt(uint32_t clock) const
{
    CEditSingerItem* found = nullptr;
    // Singers are in time order. The walk keeps the latest one at or before clock and stops at the
    // first later one or at an exact hit. Example: singers at 0, 960 and 1920 with clock 1500 give
    // the one at 960; a clock before the first singer gives null.
    for (POSITION pos = GetFirstSingerPosition(); pos;) {
        CEditSingerItem* singer = GetNextSinger(pos);
        if (singer->GetClock() > clock) {
            break;
        }
        found = singer;
        if (singer->GetClock() == clock) {
            break;
        }
    }
    return found;
}

int CEditTrack::GetLanguageAt(uint32_t clock) const
{
    const CEditSingerItem* singer = FindSingerAt(clock);
    const auto* icon = singer ? dynamic_cast<const CIconSinger*>(singer->GetIconObject()) : nullptr;
    // When no singer is in effect, or its icon is not a CIconSinger, the track's initial language
    // applies.
    return icon ? icon->GetLanguageCode() : GetInitialLanguage();
}

void CEditTrack::FollowStartSinger()
{
    int language = -1;
    // Among singers at clock 0, the last one with a singer icon decides, and the walk stops at the
    // first later singer. Only the codes 0 and 1 are written; any other result, including -1 when
    // none is found, leaves the initial language as it was.
    for (POSITION pos = GetFirstSingerPosition(); pos;) {
        const CEditSingerItem* singer = GetNextSinger(pos);
        if (singer->GetClock() != 0) break;
        const auto* icon = dynamic_cast<const CIconSinger*>(singer->GetIconObject());
        if (icon) language = icon->GetLanguageCode();
    }
    if (language == 0 || language == 1) m_sequence->SetInitialLanguage(language);
}

// ---- flags

int CEditTrack::ModifyItemFlags(uint32_t required, uint32_t set, uint32_t clear, uint32_t mask)
{
    int changed = 0;
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        if (!Matches(pos, mask)) {
            continue;
        }
        // required 0 selects every item of the mask. The count includes each part word changed.
        if (pos->GetFlags(required) == required) {
            pos->ModifyFlags(set, clear);
            ++changed;
        }
        // A note's parts go by their own words, so that an icon selected on a note that is not
        // selected itself can be cut alone.
        if (pos->GetType() == kItemNote) {
            changed += static_cast<CEditNoteItem*>(pos)->ModifyPartFlags(required, set, clear);
        }
    }
    return changed;
}

int CEditTrack::ModifyFlagsInRange(uint32_t start, uint32_t length, uint32_t set, uint32_t clear, int whollyInside)
{
    // The range is half-open, from start up to start+length. Summing in 64 bits keeps the end from
    // wrapping: start 0xFFFFFF00 with length 0x200 would wrap to 0x100 in 32 bits.
    const uint64_t end = uint64_t{start} + length;
    // The list is sorted, so the walk ends at the first item at or past the end.
    for (POSITION pos = m_items.GetHeadPosition(); pos && pos->GetClock() < end; pos = CEditItemList::Next(pos)) {
        if (pos->GetClock() < start) {
            continue;
        }
        const uint64_t itemEnd = uint64_t{pos->GetClock()} + pos->GetLength();
        // With whollyInside, an item that reaches past the end is skipped if it is a note, or an
        // icon whose object's articulation is not 1. Singers have length 0, so like icons without
        // an object they always count by their clock.
        if (whollyInside && itemEnd > end) {
            if (pos->GetType() == kItemNote) {
                continue;
            }
            const CEditIconItem* icon = pos->GetType() == kItemIcon ? static_cast<CEditIconItem*>(pos) : nullptr;
            if (icon && icon->GetIconObject() && icon->GetIconObject()->GetArticulation() != 1) {
                continue;  // a crescendo or decrescendo must fit; a mark counts by its clock
            }
        }
        pos->ModifyFlags(set, clear);
        if (pos->GetType() == kItemNote) {
            // Parts are changed with required 0, so every part of a note in range changes with it.
            static_cast<CEditNoteItem*>(pos)->ModifyPartFlags(0, set, clear);
        }
    }
    ForEachList([&](CBreakPointList& list, int) {
        for (tagBreakPoint& p : list) {
            if (p.clock >= start && p.clock < end) {
                p.flags = static_cast<uint16_t>((p.flags & ~clear) | (set & clear));
            }
        }
    });
    return 1;
}

int CEditTrack::SelectAll(int select)
{
    // Selection is cleared everywhere and set again only when select is nonzero. This covers
    // items, note parts and the points of every breakpoint list.
    const uint32_t set = select ? kFlagSelected : 0;
    ModifyItemFlags(0, set, kFlagSelected, kItemAll);
    ForEachList([&](CBreakPointList& list, int) {
        for (tagBreakPoint& p : list) {
            p.flags = static_cast<uint16_t>((p.flags & ~kFlagSelected) | set);
        }
    });
    return 1;
}

int CEditTrack::RemoveFlaggedEvents(uint32_t flags)
{
    CCsqEvent view;
    if (!view.Attach(m_sequence)) {
        return 0;
    }
    view.SeekToBegin();
    // Items and stream are walked in step: each item must be the next non-MIDI event, at its
    // clock. A mismatch returns 0 at once, after any earlier removals have already been made.
    for (POSITION pos = m_items.GetHeadPosition(); pos;) {
        uint32_t status = view.GetNext();
        while (status == kEventMidi) {
            status = view.GetNext();  // MIDI messages have no items
        }
        if (!IsEventOfItem(view, pos, 1)) {
            return 0;
        }
        // Taken before the removal, because Remove unlinks the item and the returned owner
        // destroys it at the end of the statement.
        POSITION next = CEditItemList::Next(pos);
        if (pos->GetFlags(flags) == flags) {
            if (!view.Remove(1)) {
                return 0;
            }
            m_items.Remove(pos);
        }
        pos = next;
    }
    // Removals can open gaps or end overlaps, so both kinds' attributes are recomputed.
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    ForEachList([&](CBreakPointList& list, int) {
        // A point is removed when it holds every bit of flags.
        list.remove_if([&](const tagBreakPoint& p) { return (p.flags & flags) == flags; });
    });
    return 1;
}

int CEditTrack::UpdateItemAttributes(uint32_t mask)
{
    // Works on one kind at a time, so a mask of both kinds, such as kItemAll, changes nothing.
    if (mask != kItemNote && mask != kItemIcon) {
        return 1;  // singers have no attributes
    }
    auto validate = [&](CEditItem* item) {
        if (item->GetType() == kItemNote) {
            ValidateNoteItem(static_cast<CEditNoteItem*>(item));
        } else {
            ValidateIconItem(static_cast<CEditIconItem*>(item));
        }
    };
    POSITION pos = GetFirstItemPosition(mask);
    if (!pos) {
        return 1;
    }
    // The first item's attribute word is cleared. end holds the furthest end reached by the
    // current run of items, in 64 bits so that clock plus length cannot wrap.
    CEditItem* previous = GetNextItem(pos, mask);
    previous->ModifyAttribute(0, 0xFFFF);
    uint64_t end = uint64_t{previous->GetClock()} + previous->GetLength();
    while (pos) {
        // Example: notes at 0–480, 240–720 and 720–960. The second starts before end 480, so the
        // first gets Overlap and JoinedNext, the second Overlap and JoinedPrev, and end becomes
        // 720. The third starts at 720, equal to end, so the second gets JoinedNext and the third
        // JoinedPrev. A later start clears the item's word.
        CEditItem* item = GetNextItem(pos, mask);
        const uint64_t clock = item->GetClock();
        const uint64_t itemEnd = clock + item->GetLength();
        if (clock < end) {
            previous->ModifyAttribute(kAttrOverlap | kAttrJoinedNext, 0);
            // Whatever the item was joined to before is recomputed from here on.
            item->ModifyAttribute(kAttrOverlap | kAttrJoinedPrev, 0xFFFF);
            end = std::max(end, itemEnd);
        } else if (clock == end) {
            previous->ModifyAttribute(kAttrJoinedNext, 0);
            item->ModifyAttribute(kAttrJoinedPrev, 0xFFFF);
            end = itemEnd;
        } else {
            item->ModifyAttribute(0, 0xFFFF);
            end = itemEnd;
        }
        // Each item is validated only after its successor has added its marks to it; the last item
        // is validated after the loop.
        validate(previous);
        previous = item;
    }
    validate(previous);
    return 1;
}

int CEditTrack::ValidateNoteItem(CEditNoteItem* item)
{
    if (!item) {
        return 0;
    }
    // An overlap marks every part and every lyric and phoneme word invalid; index -1 reaches all
    // elements. Without an overlap the mark is first cleared from all of them.
    const bool overlap = item->GetAttribute() & kAttrOverlap;
    const uint32_t set = overlap ? kFlagInvalid : 0;
    for (CEditIcon* part : {item->GetNoteHeadIcon(), item->GetNoteTailIcon(), static_cast<CEditIcon*>(item->GetVibratoIcon())}) {
        if (part) {
            part->ModifyFlags(set, kFlagInvalid);
        }
    }
    item->ModifyLyricFlags(-1, set, kFlagInvalid);
    item->ModifyPhonemeFlags(-1, set, kFlagInvalid);
    if (overlap) {
        return 0;
    }
    CEditIcon* tail = item->GetNoteTailIcon();
    if ((item->GetAttribute() & kAttrJoinedNext) && tail && tail->GetIconObject() &&
        tail->GetIconObject()->GetStatus() == 3) {
        tail->ModifyFlags(kFlagInvalid, 0);  // a release cannot end a note joined to the next
        return 0;
    }
    return 1;
}

int CEditTrack::ValidateIconItem(CEditIconItem* item)
{
    if (!item) {
        return 0;
    }
    if (item->GetAttribute() & kAttrOverlap) {
        item->ModifyFlags(kFlagInvalid, 0);
        return 0;
    }
    item->ModifyFlags(0, kFlagInvalid);
    return 1;
}

// ---- edit protocol

std::unique_ptr<CTrackEventUndoAction> CEditTrack::BeginEdit(int subOperation, int withUndo)
{
    // Null both when no undo is wanted and when saving the events fails; CommitEdit then commits
    // without a history entry.
    if (!withUndo) {
        return nullptr;
    }
    auto action = CreateUndoAction(subOperation);
    // The events are saved into the action here, so this must run before the change for undo to
    // restore the earlier state.
    if (!SaveEventsToUndoAction(action.get())) {
        return nullptr;
    }
    return action;
}

std::unique_ptr<CTrackEventUndoAction> CEditTrack::CreateUndoAction(int subOperation)
{
    return std::make_unique<CTrackEventUndoAction>(this, subOperation);
}

int CEditTrack::CommitEdit(std::unique_ptr<CTrackEventUndoAction> action)
{
    // Runs for every edit, with or without an action: the length, the start language and the
    // modified mark are refreshed before the action is handed on.
    UpdateLength();
    FollowStartSinger();
    SetModified(1);
    if (!action) {
        return 1;
    }
    // An action with no undo manager returns 0, and the action is destroyed with the argument.
    if (!m_undo) {
        return 0;
    }
    return m_undo->AddAction(std::move(action));
}

uint32_t CEditTrack::UpdateLength()
{
    CCsqEvent view;
    // The length is the larger of the stream's measured length and each breakpoint list's last
    // point clock. A view that cannot attach counts as 0.
    uint32_t length = view.Attach(m_sequence) ? view.MeasureSequenceLength() : 0;
    auto extend = [&](const CBreakPointList* list) {
        if (list && !list->empty()) {
            const uint32_t last = list->back().clock;
            length = std::max(length, last);
        }
    };
    // List 19 counts only in dynamics mode 1 and is skipped in the loop, so it is never counted
    // twice.
    if (GetDynamicsMode() == 1) {
        extend(GetBreakPointList(19, 0));
    }
    for (int id = 1; id <= kLists; ++id) {
        if (id != 19) {
            extend(GetBreakPointList(id, 0));
        }
    }
    m_sequence->SetLength(length);
    return length;
}

// ---- flat copies

std::vector<CEditTrack::MidiAt> CEditTrack::CollectMidiMessages() const
{
    std::vector<MidiAt> midi;
    CCsqEvent view;
    if (!view.Attach(m_sequence)) {
        return midi;
    }
    view.SeekToBegin();
    // rank counts the non-MIDI events before a message at the same clock. Example: at clock 480
    // the stream holds a note, a MIDI message and an icon, and the message gets rank 1.
    uint32_t rankClock = 0;
    uint32_t rank = 0;
    for (uint32_t status = view.GetNext(); status != kStatusAfterLast; status = view.GetNext()) {
        const uint32_t clock = view.GetPosition();
        if (clock != rankClock) {
            rankClock = clock;
            rank = 0;
        }
        if (status == kEventMidi) {
            midi.push_back({clock, rank, RecordOf(view)});
        } else {
            ++rank;
        }
    }
    return midi;
}

int CEditTrack::WriteAllItems(CPexEventBuffer* buffer) const
{
    if (!buffer) {
        return 0;
    }
    buffer->RemoveAll();
    uint32_t previous = 0;
    // Each entry carries the distance from the previous entry written, so records must go in with
    // nondecreasing clocks. A record the buffer refuses, with id 0, fails the write.
    auto add = [&](std::unique_ptr<CPexRecord> record, uint32_t kind, uint32_t clock) {
        const uint32_t id = buffer->RegisterRecord(std::move(record));
        const tagPexEventEntry entry{clock - previous, kind, id};
        if (id == 0 || !buffer->AddEvent(&entry)) {
            return false;
        }
        previous = clock;
        return true;
    };
    // MIDI messages have no items: they go between the items as they stand in the stream.
    const std::vector<MidiAt> midi = CollectMidiMessages();
    size_t nextMidi = 0;
    // Writes every pending message that stood before the item: one with an earlier clock, or the
    // same clock with a rank no higher than the item's. In the example above, the note (rank 0)
    // goes first, then the message (rank 1), then the icon (rank 1).
    auto addMidiBefore = [&](uint32_t clock, uint32_t rank) {
        for (; nextMidi < midi.size(); ++nextMidi) {
            const MidiAt& m = midi[nextMidi];
            if (m.clock > clock || (m.clock == clock && m.rank > rank)) {
                break;
            }
            auto d = std::make_unique<tagPexMidiEvent>();
            d->record = m.record ? *m.record : tagChartSeqEvent{};
            // A message without a record produces no entry and fails the write.
            if (!m.record || !add(std::move(d), kEventMidi, m.clock)) {
                return false;
            }
        }
        return true;
    };
    uint32_t rankClock = 0;
    uint32_t rank = 0;
    // Item ranks are counted as in CollectMidiMessages. They line up only while the items match
    // the stream's non-MIDI events one to one.
    for (POSITION pos = m_items.GetHeadPosition(); pos; pos = CEditItemList::Next(pos)) {
        if (pos->GetClock() != rankClock) {
            rankClock = pos->GetClock();
            rank = 0;
        }
        if (!addMidiBefore(pos->GetClock(), rank++)) {
            return 0;
        }
        std::unique_ptr<CPexRecord> record;
        uint32_t kind = 0;
        switch (pos->GetType()) {
        case kItemNote: {
            auto d = std::make_unique<tagPexNoteEvent>();
            // A full description, tail icon included: selectedOnly 0, withTail 1.
            static_cast<const CEditNoteItem*>(pos)->DescribeParameter(d.get(), 0, 1);
            record = std::move(d);
            kind = kEventNote;
            break;
        }
        case kItemIcon: {
            auto d = std::make_unique<tagPexDynamicsEvent>();
            static_cast<const CEditIconItem*>(pos)->DescribeParameter(d.get());
            record = std::move(d);
            kind = kEventIcon;
            break;
        }
        default: {
            auto d = std::make_unique<tagPexSingerEvent>();
            static_cast<const CEditSingerItem*>(pos)->DescribeParameter(d.get());
            record = std::move(d);
            kind = kEventSinger;
            break;
        }
        }
        if (!add(std::move(record), kind, pos->GetClock())) {
            return 0;
        }
    }
    // Flushes the messages that follow the last item.
    return addMidiBefore(kMaxClock, 0xFFFFFFFF) ? 1 : 0;
}

template <typename Item>
uint32_t CEditTrack::AttachNewIcon(Item* item)
{
    // Takes the object ConstructParameter made; with none, the handle is 0.
    std::unique_ptr<CIconObject> icon = item->TakeNewIcon();
    if (!icon) {
        return 0;
    }
    const uint32_t handle = m_sequence->AttachIconObject(icon.get());
    if (handle == 0) {
        // The unattached object is destroyed when icon goes out of scope, so the item's icon
        // pointer is cleared first.
        item->SetIconObject(nullptr);
        return 0;
    }
    icon.release();  // the track's icon map owns it now
    return handle;
}

int CEditTrack::AttachNewObjects(CEditNoteItem* item)
{
    // Objects are attached in the order lyric, head, tail, vibrato. The first failure returns 0
    // and leaves the earlier handles in the record for DiscardItem to detach. Objects still
    // unattached are destroyed with made.
    CEditNoteItem::NewObjects made = item->TakeNewObjects();
    tagCsqEventAnote* note = item->GetNoteRecord();
    // Records are packed: handles are stored by value, never through a reference.
    auto attach = [&](std::unique_ptr<CIconObject>& icon) -> uint32_t {
        const uint32_t handle = icon ? m_sequence->AttachIconObject(icon.get()) : 0;
        if (handle) {
            icon.release();
        }
        return handle;
    };
    if (made.lyric) {
        note->lyricHandle = m_sequence->AttachLyricObject(made.lyric.get());
        if (note->lyricHandle == 0) {
            item->SetLyricPart(nullptr);  // its view must not outlive the object
            return 0;
        }
        made.lyric.release();
    }
    if (made.head) {
        note->noteHeadHandle = attach(made.head);
        if (note->noteHeadHandle == 0) {
            item->SetHeadPart(nullptr);
            return 0;
        }
    }
    if (made.tail) {
        note->noteTailHandle = attach(made.tail);
        if (note->noteTailHandle == 0) {
            item->SetTailPart(nullptr);
            return 0;
        }
    }
    if (made.vibrato) {
        note->vibratoHandle = attach(made.vibrato);
        if (note->vibratoHandle == 0) {
            item->SetVibratoPart(nullptr);
            return 0;
        }
    }
    return 1;
}

std::unique_ptr<CEditItem> CEditTrack::MakeItem(uint32_t kind, const CPexRecord* description, uint32_t clock,
                                                uint32_t& id)
{
    tagChartSeqEvent fresh{};
    switch (kind) {
    case kEventNote: fresh = CCsqBuilder::CreateNoteEvent(); break;
    case kEventIcon: fresh = CCsqBuilder::CreateIconEvent(); break;
    case kEventSinger: fresh = CCsqBuilder::CreateSingerEvent(); break;
    default: return nullptr;
    }
    CEventRecordTable& records = m_sequence->GetEventRecords();
    // A record is allocated only when there is a description. id reports it, so the caller can
    // append it to the stream or DiscardItem can free it.
    id = description ? records.Add(fresh) : 0;
    tagChartSeqEvent* record = id ? m_sequence->QueryEventID(id) : nullptr;
    if (!record) {
        return nullptr;
    }
    std::unique_ptr<CEditItem> item;
    int ok = 0;
    if (kind == kEventNote) {
        auto note = std::make_unique<CEditNoteItem>(clock, record);
        ok = note->ConstructParameter(static_cast<const tagPexNoteEvent*>(description)) && AttachNewObjects(note.get());
        item = std::move(note);
    } else if (kind == kEventIcon) {
        auto icon = std::make_unique<CEditIconItem>(clock, record, nullptr);
        // The handle is stored only after ConstructParameter succeeds. A failed attach stores 0,
        // which fails the item.
        ok = icon->ConstructParameter(static_cast<const tagPexDynamicsEvent*>(description)) &&
             (record->icon.iconHandle = AttachNewIcon(icon.get())) != 0;
        item = std::move(icon);
    } else {
        auto singer = std::make_unique<CEditSingerItem>(clock, record, nullptr);
        ok = singer->ConstructParameter(static_cast<const tagPexSingerEvent*>(description)) &&
             (record->singer.iconHandle = AttachNewIcon(singer.get())) != 0;
        item = std::move(singer);
    }
    if (!ok) {
        // DiscardItem detaches whatever handles reached the record, then frees the record.
        DiscardItem(std::move(item), id);
        return nullptr;
    }
    return item;
}

void CEditTrack::DiscardItem(std::unique_ptr<CEditItem> item, uint32_t id)
{
    // When no record exists for id, as with id 0, the item is only destroyed with the argument.
    if (tagChartSeqEvent* record = m_sequence->QueryEventID(id)) {
        // The objects attached for it go with it; the item's views go first.
        const tagChartSeqEvent handles = *record;
        item.reset();
        switch (handles.header.kind) {
        case kEventNote:
            for (uint32_t h : {handles.note.noteHeadHandle, handles.note.noteTailHandle, handles.note.vibratoHandle}) {
                if (h) {
                    m_sequence->DetachIconObject(h, 1);
                }
            }
            if (handles.note.lyricHandle) {
                m_sequence->DetachLyricObject(handles.note.lyricHandle, 1);
            }
            break;
        case kEventIcon:
            if (handles.icon.iconHandle) {
                m_sequence->DetachIconObject(handles.icon.iconHandle, 1);
            }
            break;
        case kEventSinger:
            if (handles.singer.iconHandle) {
                m_sequence->DetachIconObject(handles.singer.iconHandle, 1);
            }
            break;
        default: break;
        }
        // The record is freed last, after every object it named has been detached.
        m_sequence->GetEventRecords().Free(id);
    }
}

int CEditTrack::LoadEventsFromBuffer(CPexEventBuffer* buffer)
{
    CStreamBuffer* stream = m_sequence->GetEventBuffer();
    // Fails with nothing changed when either buffer is missing. Otherwise the items and the
    // stream's events are dropped before the rebuild.
    if (!buffer || !stream) {
        return 0;
    }
    RemoveAllItems();
    m_sequence->RemoveAllEvent();
    CEventRecordTable& records = m_sequence->GetEventRecords();

    // One ordered pass: the buffer is in time order, so every record is appended.
    uint32_t appended = 0;  // clock of the last record appended
    auto append = [&](uint32_t clock, uint32_t id) {
        const tagEventEntry entry{clock - appended, id};
        if (!stream->AddEntry(&entry)) {
            // The record just added is freed, since no stream entry refers to it.
            records.Free(id);
            return false;
        }
        appended = clock;
        return true;
    };
    buffer->SeekToBegin();
    uint32_t clock = 0;  // the entry's clock
    for (uint32_t kind = buffer->SeekNext(); kind != kStatusAfterLast; kind = buffer->SeekNext()) {
        tagPexEventEntry entry{};
        buffer->ReadEvent(&entry);
        // Buffer deltas are summed into absolute clocks, and append writes new deltas from the
        // last record appended. Example: buffer deltas 0, 480, 240, where the entry at 480 is of a
        // kind that makes no record. The clocks are 0, 480 and 720, and the entry at 720 is
        // written with delta 720.
        clock += entry.delta;
        CPexRecord* description = buffer->GetRecord(entry.id);
        if (!description) {
            return 0;
        }
        if (kind == kEventMidi) {
            const uint32_t id = records.Add(static_cast<tagPexMidiEvent*>(description)->record);
            if (id == 0 || !append(clock, id)) {
                return 0;
            }
            continue;
        }
        uint32_t id = 0;
        std::unique_ptr<CEditItem> item = MakeItem(kind, description, clock, id);
        if (!item) {
            // Only the three item kinds abort on failure; entries of other kinds are skipped.
            if (kind == kEventNote || kind == kEventIcon || kind == kEventSinger) {
                return 0;
            }
            continue;
        }
        if (!append(clock, id)) {
            return 0;
        }
        m_items.AddTail(std::move(item));
    }
    // Items were appended in buffer order, so the list follows the stream. Overlap and join marks
    // are recomputed once everything is in.
    UpdateItemAttributes(kItemNote);
    UpdateItemAttributes(kItemIcon);
    return 1;
}
