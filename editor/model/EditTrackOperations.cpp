// CEditTrack: insertion, a note's icons, deletion of what is marked, and the helpers the
// edits share for placing records and items.
#include <algorithm>

#include "editor/model/EditTrack.h"
#include "editor/model/StreamCursor.h"
#include "seqlib/icons/ArdelDBManager.h"

// ---- shared helpers

CEditNoteItem* CEditTrack::NoteAt(POSITION pos) const
{
    // A POSITION points at the item itself. This returns the note for a note position, and null
    // for null or any other kind.
    return pos && pos->GetType() == kItemNote ? static_cast<CEditNoteItem*>(pos) : nullptr;
}

// Walks the whole stream from its start and pairs every non-MIDI event with the next item in list
// order. It gives false for any of three cases: an event that does not belong to its item, an
// event left without an item, or an item left without an event. An empty stream with an empty list
// gives true.
bool CEditTrack::ItemsMatchStream() const
{
    CCsqEvent view;
    if (!view.Attach(m_sequence)) {
        return false;
    }
    view.SeekToBegin();
    POSITION pos = m_items.GetHeadPosition();
    for (uint32_t status = view.GetNext(); status != kStatusAfterLast; status = view.GetNext()) {
        if (status == kEventMidi) {
            continue;
        }
        if (!pos || !IsEventOfItem(view, pos, 1)) {
            return false;
        }
        pos = CEditItemList::Next(pos);
    }
    return pos == nullptr;
}

int CEditTrack::InsertEntryAt(uint32_t clock, uint32_t id, bool afterEvents)
{
    CStreamBuffer* stream = m_sequence->GetEventBuffer();
    if (!stream) {
        return 0;
    }
    const tagEventEntry entry{0, id};
    // With afterEvents, the entry goes behind the events already at the clock. Otherwise the
    // cursor MoveTo leaves decides the call: the second InsertEntry argument is 0 when the cursor
    // sits on an entry, and 1 when it does not.
    if (afterEvents) {
        MoveAfterClock(*stream, clock);
        return stream->InsertEntry(&entry, 1);
    }
    stream->MoveTo(clock);  // on the first event there, or where one would go
    return stream->InsertEntry(&entry, stream->GetLocation() == CStreamBuffer::kOnEntry ? 0 : 1);
}

uint32_t CEditTrack::InsertRecordAt(uint32_t clock, const tagChartSeqEvent& record)
{
    CEventRecordTable& records = m_sequence->GetEventRecords();
    // An id of 0 means the table could not take the record.
    const uint32_t id = records.Add(record);
    if (id == 0) {
        return 0;
    }
    if (!InsertEntryAt(clock, id, true)) {
        // The record is freed when its entry cannot go in, so the table keeps no record that the
        // stream does not name. The sequence is marked modified only on success.
        records.Free(id);
        return 0;
    }
    m_sequence->SetModify(1);
    return id;
}

// ---- insertion

uint32_t CEditTrack::CreateDefaultLyric(uint32_t clock)
{
    const int language = GetLanguageAt(clock);
    // The unique_ptr keeps the lyric until AttachLyricObject returns a handle. A failed element or
    // a failed attach therefore deletes the lyric and returns 0.
    auto lyric = std::make_unique<CLyricObject>();
    CLyricElement* element = lyric->AddNewElement();
    if (!element) {
        return 0;
    }
    const std::string text = CLyricObject::GetDefaultLyric(language);
    std::string phonemes;
    CLyricObject::LyricToPhoneme(phonemes, text, language);
    element->SetLyricString(text);
    element->SetPhonemeString(phonemes, language);
    element->SetDeltaRate(1.0f);
    const uint32_t handle = m_sequence->AttachLyricObject(lyric.get());
    if (handle) {
        lyric.release();  // the track's lyric map owns it now
    }
    return handle;
}

POSITION CEditTrack::InsertNote(uint32_t clock, uint32_t length, uint32_t noteNumber, uint32_t dynamics, int withUndo)
{
    auto action = BeginEdit(7, withUndo);
    tagChartSeqEvent record = CCsqBuilder::CreateNoteEvent();
    record.note.length = length;
    record.note.noteNumber = static_cast<uint16_t>(noteNumber);
    record.note.dynamics = static_cast<uint16_t>(dynamics);
    // The lyric is made first because the record needs its handle. If the record cannot be placed,
    // the lyric is detached again with flag 1.
    record.note.lyricHandle = CreateDefaultLyric(clock);
    if (record.note.lyricHandle == 0) {
        return nullptr;
    }
    const uint32_t id = InsertRecordAt(clock, record);
    if (id == 0) {
        m_sequence->DetachLyricObject(record.note.lyricHandle, 1);
        return nullptr;
    }
    // The item is built from the event id that QueryEventID returns for the record id, and it
    // joins the list in clock order.
    POSITION pos = InsertItemSorted(CreateNoteItem(clock, m_sequence->QueryEventID(id)));
    UpdateItemAttributes(kItemNote);
    CommitEdit(std::move(action));
    return pos;
}

POSITION CEditTrack::InsertIcon(uint32_t clock, uint32_t position, std::unique_ptr<CIconObject> icon, int withUndo)
{
    if (!icon) {
        return nullptr;
    }
    auto action = BeginEdit(7, withUndo);
    tagChartSeqEvent record = CCsqBuilder::CreateIconEvent();
    // Only the low 16 bits of position are kept.
    record.icon.word = position & 0xFFFF;
    // The sequence takes the icon only after attaching it: release follows a nonzero handle, and
    // on a zero handle the unique_ptr deletes the icon.
    record.icon.iconHandle = m_sequence->AttachIconObject(icon.get());
    if (record.icon.iconHandle == 0) {
        return nullptr;
    }
    icon.release();
    const uint32_t id = InsertRecordAt(clock, record);
    if (id == 0) {
        m_sequence->DetachIconObject(record.icon.iconHandle, 1);
        return nullptr;
    }
    POSITION pos = InsertItemSorted(CreateIconItem(clock, m_sequence->QueryEventID(id)));
    UpdateItemAttributes(kItemIcon);
    CommitEdit(std::move(action));
    return pos;
}

POSITION CEditTrack::InsertSinger(uint32_t clock, std::unique_ptr<CIconObject> singer, int withUndo)
{
    if (!singer) {
        return nullptr;
    }
    auto action = BeginEdit(7, withUndo);
    tagChartSeqEvent record = CCsqBuilder::CreateSingerEvent();
    record.singer.value = 0;
    record.singer.iconHandle = m_sequence->AttachIconObject(singer.get());
    if (record.singer.iconHandle == 0) {
        return nullptr;
    }
    singer.release();
    // Any singer already at the clock is removed first, so the clock keeps one singer. This step
    // comes after the attach, so its failure detaches the new icon.
    if (!RemoveSingersAt(clock)) {
        m_sequence->DetachIconObject(record.singer.iconHandle, 1);
        return nullptr;
    }
    const uint32_t id = InsertRecordAt(clock, record);
    if (id == 0) {
        m_sequence->DetachIconObject(record.singer.iconHandle, 1);
        return nullptr;
    }
    POSITION pos = InsertItemSorted(CreateSingerItem(clock, m_sequence->QueryEventID(id)));
    CommitEdit(std::move(action));
    return pos;
}

// ---- note icons

uint32_t CEditTrack::PlaceIcon(uint32_t handle, std::unique_ptr<CIconObject>& icon)
{
    // An icon already there makes room at its handle for the new one.
    if (handle && m_sequence->LookupIconObject(handle)) {
        // The object already at the handle is detached with flag 1, and the new object is set at
        // the same handle, so the note's handle value is unchanged.
        m_sequence->DetachIconObject(handle, 1);
        if (!m_sequence->SetIconObjectAt(handle, icon.get())) {
            return 0;
        }
    } else {
        // With no handle, or a handle with no object behind it, a new handle is taken.
        handle = m_sequence->AttachIconObject(icon.get());
        if (handle == 0) {
            return 0;
        }
    }
    // Ownership is released only on success. On 0, the caller's unique_ptr, passed by reference,
    // still holds the icon and deletes it.
    icon.release();
    return handle;
}

CEditIcon* CEditTrack::SetNoteIcon(POSITION pos, std::unique_ptr<CIconObject> icon, bool tail)
{
    CEditNoteItem* note = NoteAt(pos);
    if (!note || !icon || !note->GetNoteRecord()) {
        return nullptr;
    }
    // The raw pointer is kept because PlaceIcon releases icon, and the new view is built on the
    // object.
    CIconObject* object = icon.get();
    tail ? note->SetTailPart(nullptr) : note->SetHeadPart(nullptr);  // the view goes before its object
    const uint32_t handle = PlaceIcon(tail ? note->GetNoteTailIconHandle() : note->GetNoteHeadIconHandle(), icon);
    // The handle is stored even when it is 0, so a failed placement leaves the note with neither
    // that icon's handle nor its view.
    tail ? note->SetNoteTailIconHandle(handle) : note->SetNoteHeadIconHandle(handle);
    if (handle == 0) {
        return nullptr;
    }
    auto part = std::make_unique<CEditIcon>(object);
    tail ? note->SetTailPart(std::move(part)) : note->SetHeadPart(std::move(part));
    ValidateNoteItem(note);
    return tail ? note->GetNoteTailIcon() : note->GetNoteHeadIcon();
}

CEditIcon* CEditTrack::SetNoteHeadIcon(POSITION pos, std::unique_ptr<CIconObject> icon)
{
    return SetNoteIcon(pos, std::move(icon), false);
}

CEditIcon* CEditTrack::SetNoteTailIcon(POSITION pos, std::unique_ptr<CIconObject> icon)
{
    return SetNoteIcon(pos, std::move(icon), true);
}

CEditVibratoIcon* CEditTrack::SetVibratoIcon(POSITION pos, std::unique_ptr<CIconObject> icon, uint32_t length,
                                             int32_t delay)
{
    CEditNoteItem* note = NoteAt(pos);
    if (!note || !icon || !note->GetNoteRecord()) {
        return nullptr;
    }
    CIconObject* object = icon.get();
    note->SetVibratoPart(nullptr);
    const uint32_t handle = PlaceIcon(note->GetVibratoIconHandle(), icon);
    note->SetVibratoIconHandle(handle);
    if (handle == 0) {
        return nullptr;
    }
    // The delay goes both to the new view, as an unsigned value, and to the note. The vibrato
    // length goes on the icon object. Neither value is checked against the note length here.
    note->SetVibratoPart(std::make_unique<CEditVibratoIcon>(object, static_cast<uint32_t>(delay)));
    note->SetVibratoDelay(delay);
    object->SetLength(length);
    ValidateNoteItem(note);
    return note->GetVibratoIcon();
}

std::unique_ptr<CIconObject> CEditTrack::DetachNoteHeadIcon(POSITION pos)
{
    CEditNoteItem* note = NoteAt(pos);
    CEditIcon* part = note ? note->GetNoteHeadIcon() : nullptr;
    if (!part) {
        return nullptr;
    }
    // The object leaves the part for the caller. Its handle is detached with flag 0, where the
    // deletions pass 1, and the handle and view are cleared so the note no longer names the
    // object.
    std::unique_ptr<CIconObject> icon(part->GetIconObject());
    m_sequence->DetachIconObject(note->GetNoteHeadIconHandle(), 0);
    note->SetNoteHeadIconHandle(0);
    note->SetHeadPart(nullptr);
    return icon;
}

std::unique_ptr<CIconObject> CEditTrack::DetachVibratoIcon(POSITION pos)
{
    CEditNoteItem* note = NoteAt(pos);
    CEditVibratoIcon* part = note ? note->GetVibratoIcon() : nullptr;
    if (!part) {
        return nullptr;
    }
    std::unique_ptr<CIconObject> icon(part->GetIconObject());
    m_sequence->DetachIconObject(note->GetVibratoIconHandle(), 0);
    note->SetVibratoDelay(0);  // a note without vibrato has no delay
    note->SetVibratoIconHandle(0);
    note->SetVibratoPart(nullptr);
    return icon;
}

namespace {
// A copy made by the database manager (in the class of its kind), or the icon taken away.
std::unique_ptr<CIconObject> CopyForTarget(const CIconObject* source)
{
    // A null source gives null, which the move functions treat as failure.
    return std::unique_ptr<CIconObject>(source ? theQPL.CreateIconObject(source) : nullptr);
}
}  // namespace

int CEditTrack::MoveNoteHeadIcon(POSITION target, POSITION source, int copy, int withUndo)
{
    CEditNoteItem* to = NoteAt(target);
    CEditNoteItem* from = NoteAt(source);
    if (!to || !from || !from->GetNoteHeadIcon()) {
        return 0;
    }
    // A copy opens edit kind 5 and takes a new object made by theQPL. A move opens kind 4 and
    // detaches the source note's own icon.
    auto action = BeginEdit(copy ? 5 : 4, withUndo);
    std::unique_ptr<CIconObject> icon =
        copy ? CopyForTarget(from->GetNoteHeadIcon()->GetIconObject()) : DetachNoteHeadIcon(source);
    if (!icon || !SetNoteHeadIcon(target, std::move(icon))) {
        return 0;
    }
    return CommitEdit(std::move(action));
}

int CEditTrack::MoveVibratoIcon(POSITION target, POSITION source, int copy, int withUndo)
{
    CEditNoteItem* to = NoteAt(target);
    CEditNoteItem* from = NoteAt(source);
    if (!to || !from || !from->GetVibratoIcon()) {
        return 0;
    }
    auto action = BeginEdit(copy ? 5 : 4, withUndo);
    std::unique_ptr<CIconObject> icon =
        copy ? CopyForTarget(from->GetVibratoIcon()->GetIconObject()) : DetachVibratoIcon(source);
    const uint32_t noteLength = to->GetLength();
    // The vibrato takes m_vibratoRatio of the target note's length, truncated, and ends with the
    // note, so the delay is whatever remains. Example: a 960-tick note with ratio 0.5 gives length
    // 480 and delay 480. A result of 0, or one past the note, makes the vibrato the whole note
    // with delay 0.
    uint32_t length = static_cast<uint32_t>(noteLength * m_vibratoRatio);
    if (length == 0 || length > noteLength) {
        length = noteLength;
    }
    if (!icon || !SetVibratoIcon(target, std::move(icon), length, static_cast<int32_t>(noteLength - length))) {
        return 0;
    }
    return CommitEdit(std::move(action));
}

int CEditTrack::ShiftVibratoDelay(POSITION pos, int32_t delta, int withUndo)
{
    CEditNoteItem* note = NoteAt(pos);
    if (!note || !note->GetVibratoIcon()) {
        return 0;
    }
    auto action = BeginEdit(9, withUndo);
    // A delay that would leave the note is reset to 0, not held at the edge. Example: length 480,
    // delay 400 and delta 100 give 500, so the delay becomes 0. ClampVibratoToNote then fits the
    // vibrato after it.
    int64_t delay = int64_t{note->GetVibratoDelay()} + delta;
    if (delay < 0 || delay >= note->GetLength()) {
        delay = 0;
    }
    note->SetVibratoDelay(static_cast<int32_t>(delay));
    ClampVibratoToNote(note);
    return CommitEdit(std::move(action));
}

int CEditTrack::ResizeVibrato(POSITION pos, int32_t delta, int atEnd, int withUndo)
{
    CEditNoteItem* note = NoteAt(pos);
    CEditVibratoIcon* part = note ? note->GetVibratoIcon() : nullptr;
    if (!part || !part->GetIconObject()) {
        return 0;
    }
    auto action = BeginEdit(9, withUndo);
    const int64_t length = note->GetLength();
    int64_t delay = note->GetVibratoDelay();
    int64_t vibrato = part->GetIconObject()->GetLength();
    // At the end, the length changes by delta, capped at what remains after the delay and kept at
    // least 1. At the start, the delay moves within 0..length-1 and the vibrato changes by the
    // opposite amount, so the vibrato's end stays put unless the delay was clamped.
    if (atEnd) {
        vibrato = std::max<int64_t>(std::min(vibrato + delta, length - delay), 1);
    } else {
        delay = std::clamp<int64_t>(delay + delta, 0, std::max<int64_t>(length - 1, 0));
        note->SetVibratoDelay(static_cast<int32_t>(delay));
        vibrato -= delta;  // the delta asked for, whatever the limit did
    }
    // Example: note 960, delay 480, vibrato 480 and delta -600 at the start. The delay clamps to 0
    // and the vibrato becomes 1080, which ClampVibratoToNote then cuts to 960.
    part->GetIconObject()->SetLength(static_cast<uint32_t>(std::max<int64_t>(vibrato, 0)));
    ClampVibratoToNote(note);
    return CommitEdit(std::move(action));
}

int CEditTrack::ClampVibratoToNote(CEditNoteItem* item)
{
    CEditVibratoIcon* part = item ? item->GetVibratoIcon() : nullptr;
    if (!part || !part->GetIconObject()) {
        return 0;
    }
    const int64_t length = item->GetLength();
    int64_t delay = item->GetVibratoDelay();
    int64_t vibrato = part->GetIconObject()->GetLength();
    // A delay outside the note moves to its nearest end: a negative delay becomes 0, and one too
    // large becomes the last tick. Example: length 480 and delay 600 give 479, which leaves room
    // for a vibrato of 1.
    if (delay < 0 || delay >= length) {
        delay = delay < 0 ? 0 : std::max<int64_t>(length - 1, 0);
        item->SetVibratoDelay(static_cast<int32_t>(delay));
    }
    // A vibrato of zero or less, or one running past the note, fills the rest of the note after
    // the delay.
    if (vibrato <= 0 || delay + vibrato > length) {
        vibrato = length - delay;
    }
    part->GetIconObject()->SetLength(static_cast<uint32_t>(std::max<int64_t>(vibrato, 0)));
    return 1;
}

int CEditTrack::ApplyVibratoLengthRatio(CEditNoteItem* item)
{
    CEditVibratoIcon* part = item ? item->GetVibratoIcon() : nullptr;
    if (!part || !part->GetIconObject()) {
        return 0;
    }
    const uint32_t length = item->GetLength();
    // As in MoveVibratoIcon, the vibrato takes m_vibratoRatio of the note and ends with it. A zero
    // result becomes the whole note, and a vibrato longer than the note gets delay 0.
    uint32_t vibrato = static_cast<uint32_t>(length * m_vibratoRatio);
    if (vibrato == 0) {
        vibrato = length;
    }
    part->GetIconObject()->SetLength(vibrato);
    item->SetVibratoDelay(vibrato > length ? 0 : static_cast<int32_t>(length - vibrato));
    ValidateNoteItem(item);
    return 1;
}

// ---- deletion

int CEditTrack::DeleteMarkedEvents(int withUndo)
{
    // The deletion walks pair events with items, so a list out of step with the stream is refused
    // before the edit opens.
    if (!ItemsMatchStream()) {
        return 0;
    }
    auto action = BeginEdit(1, withUndo);
    if (!DeleteMarkedNotes() || !DeleteMarkedIcons()) {
        return 0;
    }
    return CommitEdit(std::move(action));
}

int CEditTrack::DeleteMarkedSingers(int withUndo)
{
    if (!ItemsMatchStream()) {
        return 0;
    }
    auto action = BeginEdit(1, withUndo);
    if (!RemoveMarkedSingerEvents()) {
        return 0;
    }
    return CommitEdit(std::move(action));
}

namespace {
// Walks the events of one kind and the items of that kind in step, calling f(view, item) for
// each; 0 at the first disagreement.
template <typename View, typename F>
int WalkInStep(CEditTrack& track, uint32_t type, F&& f)
{
    View view;
    if (!view.Attach(track.GetSequenceObject())) {
        return 0;
    }
    view.SeekToBegin();
    for (POSITION pos = track.GetFirstItemPosition(type); pos;) {
        POSITION item = pos;
        // The next position is taken before f runs, so f can remove the item from the list without
        // breaking the walk.
        track.GetNextItem(pos, type);
        // Each item needs its own event next in the view. If the stream ends first, or the next
        // event belongs to another item, the walk stops with 0.
        if (view.GetNext() == kStatusAfterLast || !track.IsEventOfItem(view, item, 1)) {
            return 0;
        }
        if (!f(view, item)) {
            return 0;
        }
    }
    return 1;
}
}  // namespace

int CEditTrack::DeleteMarkedNotes()
{
    const int ok = WalkInStep<CCsqEventAnote>(*this, kItemNote, [&](CCsqEventAnote& view, POSITION item) {
        // A marked note is removed whole, both item and event. An unmarked note loses only the
        // parts marked inside it.
        if (item->GetFlags(kFlagDelete)) {
            m_items.Remove(item);  // its views go before their objects
            return view.Remove(1);
        }
        return DeleteMarkedNoteParts(static_cast<CEditNoteItem*>(item));
    });
    // Attributes are recomputed even when the walk stopped early, because some items may already
    // be gone.
    UpdateItemAttributes(kItemNote);
    return ok;
}

int CEditTrack::DeleteMarkedNoteParts(CEditNoteItem* item)
{
    if (!item) {
        return 0;
    }
    if (CEditLyric* lyric = item->GetLyric()) {
        // Runs from the last element down, so removing element i never shifts an index still to be
        // visited. Each element's language is taken at its own clock, which is the note's clock
        // plus the element's offset.
        for (int i = lyric->GetElementCount() - 1; i >= 0; --i) {
            const int language = GetLanguageAt(item->GetClock() + lyric->GetElementOffset(i));
            if (lyric->GetLyricFlags(i, kFlagDelete)) {
                // A lyric mark removes the element, while a phoneme mark only empties its
                // phonemes.
                lyric->RemoveElement(i, language, 1);
            } else if (lyric->GetPhonemeFlags(i, kFlagDelete)) {
                lyric->SetElementPhoneme(i, "", language);
            }
        }
        // Every element's marks go: a mark left behind would reset that element's phonemes
        // again at the next deletion on the track.
        lyric->ModifyLyricFlags(-1, 0, kFlagDelete);
        lyric->ModifyPhonemeFlags(-1, 0, kFlagDelete);
    }
    if (CEditIcon* head = item->GetNoteHeadIcon(); head && head->GetFlags(kFlagDelete)) {
        // Each marked icon part is removed the same way: the handle is saved, the view is cleared
        // before its object is detached with flag 1, and the note's handle is set to 0.
        const uint32_t handle = item->GetNoteHeadIconHandle();
        item->SetHeadPart(nullptr);
        item->SetNoteHeadIconHandle(0);
        m_sequence->DetachIconObject(handle, 1);
    }
    if (CEditIcon* tail = item->GetNoteTailIcon(); tail && tail->GetFlags(kFlagDelete)) {
        const uint32_t handle = item->GetNoteTailIconHandle();
        item->SetTailPart(nullptr);
        item->SetNoteTailIconHandle(0);
        m_sequence->DetachIconObject(handle, 1);
    }
    if (CEditVibratoIcon* vibrato = item->GetVibratoIcon(); vibrato && vibrato->GetFlags(kFlagDelete)) {
        const uint32_t handle = item->GetVibratoIconHandle();
        item->SetVibratoDelay(0);
        item->SetVibratoPart(nullptr);
        item->SetVibratoIconHandle(0);
        m_sequence->DetachIconObject(handle, 1);
    }
    return 1;
}

int CEditTrack::DeleteMarkedIcons()
{
    const int ok = WalkInStep<CCsqEventAicon>(*this, kItemIcon, [&](CCsqEventAicon& view, POSITION item) {
        if (!item->GetFlags(kFlagDelete)) {
            return 1;
        }
        m_items.Remove(item);
        return view.Remove(1);
    });
    UpdateItemAttributes(kItemIcon);
    return ok;
}

int CEditTrack::RemoveMarkedSingerEvents()
{
    return WalkInStep<CCsqEventSinger>(*this, kItemSinger, [&](CCsqEventSinger& view, POSITION item) {
        if (item->GetClock() == 0 || !item->GetFlags(kFlagDelete)) {
            return 1;  // the track keeps its singer at clock 0
        }
        m_items.Remove(item);
        return view.Remove(1);
    });
}

int CEditTrack::SeekEventAtClock(CCsqEvent& view, const CEditItem* item) const
{
    const uint32_t clock = item->GetClock();
    // MoveTo must land on an entry. From there, only events at exactly this clock are tried, and
    // the first one that IsEventOfItem matches leaves the view on it. The result is 0 when none of
    // them matches.
    view.MoveTo(clock);
    if (view.GetLocation() != CStreamBuffer::kOnEntry) {
        return 0;
    }
    while (view.GetPosition() == clock) {
        if (IsEventOfItem(view, item, 1)) {
            return 1;
        }
        if (view.GetNext() == kStatusAfterLast) {
            break;
        }
    }
    return 0;
}

int CEditTrack::RemoveSingersAt(uint32_t clock)
{
    CCsqEvent view;
    if (!view.Attach(m_sequence)) {
        return 0;
    }
    // Singers before the clock are passed over, and those exactly at it lose both item and event.
    // The walk ends at the first later singer, and having no singer at the clock gives 1.
    for (POSITION pos = GetFirstSingerPosition(); pos && pos->GetClock() <= clock;) {
        POSITION item = pos;
        GetNextSinger(pos);
        if (item->GetClock() < clock) {
            continue;
        }
        if (!SeekEventAtClock(view, item)) {
            return 0;
        }
        m_items.Remove(item);
        if (!view.Remove(1)) {
            return 0;
        }
    }
    return 1;
}

int CEditTrack::RemoveSingerAt(uint32_t clock)
{
    CEditSingerItem* singer = FindSingerAt(clock);
    CCsqEvent view;
    // The singer FindSingerAt returns is refused unless it stands exactly at the clock. Its event
    // must also be found before anything is removed.
    if (!singer || singer->GetClock() != clock || !view.Attach(m_sequence) || !SeekEventAtClock(view, singer)) {
        return 0;
    }
    m_items.Remove(singer);
    return view.Remove(1);
}
