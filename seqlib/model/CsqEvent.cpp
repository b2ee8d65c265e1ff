/*
 * Implements cursor views over a track's event stream: CCsqEvent moves a CStreamBuffer cursor and,
 * after each move, ReadCurrent or SeekKind resolves the entry's id through the track into a
 * private copy of the record (m_copy) and a status that is the record kind or a before-first /
 * after-last marker. The typed views reuse that cursor but skip to their own kind, edit fields of
 * m_copy and commit them through WriteCopy, which writes back only when the stored record still
 * has the same kind, subKind and size. Insertion adds the record to the track's record table
 * before linking an entry to it and frees it again if linking fails; removal unlinks first and
 * frees after. Attach or OpenBuffer must come first, since without a stream most methods do
 * nothing and return 0. CCsqBuilder appends entries by delta, tracks the furthest end clock seen
 * and stores it as the track length in CloseBuffer.
 */
#include "seqlib/model/CsqEvent.h"

#include <algorithm>
#include <cstring>

#include "seqlib/icons/IconObject.h"
#include "seqlib/model/SequenceObject.h"

namespace {

bool IsWholeRecord(const tagChartSeqEvent* record, uint32_t kind)
{
    // Whole means the header size equals the kind's full record size less the header, as every
    // record built by MakeRecord has; a truncated or padded record fails.
    return record && record->header.kind == kind &&
           record->header.size == EventRecordSize(kind) - sizeof(tagEventHeader);
}

bool IsTrackRecord(const tagChartSeqEvent* record)
{
    if (!record) {
        return false;
    }
    uint32_t kind = record->header.kind;
    // These four kinds are the only ones the base Insert accepts.
    return (kind == kEventNote || kind == kEventIcon || kind == kEventSinger || kind == kEventMidi) &&
           IsWholeRecord(record, kind);
}

tagChartSeqEvent MakeRecord(uint16_t kind, uint16_t subKind)
{
    // Zero-filled so every handle and field not set later is 0.
    tagChartSeqEvent r{};
    r.header = {kind, subKind, EventRecordSize(kind) - static_cast<uint32_t>(sizeof(tagEventHeader))};
    return r;
}

// Summed in 64 bits so the addition cannot wrap, e.g. clock kMaxClock - 10 plus length 100 gives
// kMaxClock.
uint32_t AddClock(uint32_t clock, uint32_t length)
{
    // An end past the last clock stays at the last clock.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{clock} + length, kMaxClock));
}

}  // namespace

// ---- CCsqEvent --------------------------------------------------------------------------

CCsqEvent& CCsqEvent::operator=(const CCsqEvent& other)
{
    if (this != &other) {
        // Only an unattached view takes the other's track; an attached view keeps its own track
        // and stream but still takes the other's status, entry and copy.
        if (!m_track && other.m_track) {
            Attach(other.m_track);
        }
        m_status = other.m_status;
        m_entry = other.m_entry;
        m_copy = other.m_copy;
    }
    return *this;
}

int CCsqEvent::Attach(CSequenceObject* track)
{
    // A second Attach is refused, and the track must already have an event buffer.
    if (m_track || !track || !track->GetEventBuffer()) {
        return 0;
    }
    m_track = track;
    m_stream = track->GetEventBuffer();
    // Leaves the new view before the first event with an empty copy.
    SeekToBegin();
    return 1;
}

void CCsqEvent::Modified()
{
    m_track->SetModify(1);
}

void CCsqEvent::InvalidateEvent()
{
    // Clearing m_copy makes the typed Get...EventParam accessors return null, since they test the
    // copy's kind.
    m_status = 0;
    m_entry = {0, 0};
    m_copy = {};
}

uint32_t CCsqEvent::ParseEvent(uint32_t id)
{
    // An unknown id, or no track, gives status 0 with an empty copy.
    const tagChartSeqEvent* record = m_track ? m_track->QueryEventID(id) : nullptr;
    m_copy = {};
    if (!record) {
        return 0;
    }
    // Only the size for the record's own kind is copied; the rest of m_copy stays zero from the
    // reset above.
    std::memcpy(&m_copy, record, EventRecordSize(record->header.kind));
    return record->header.kind;
}

uint32_t CCsqEvent::ReadCurrent()
{
    if (!m_stream) {
        return m_status = 0;
    }
    // The stream location decides the status: an entry gives its record kind, the two ends give
    // their markers, any other location gives 0.
    switch (m_stream->GetLocation()) {
    case CStreamBuffer::kOnEntry:
        m_stream->ReadEntry(&m_entry);
        m_status = ParseEvent(m_entry.id);
        break;
    case CStreamBuffer::kBeforeFirst:
        InvalidateEvent();
        m_status = kStatusBeforeFirst;
        break;
    case CStreamBuffer::kOnEnd:
        InvalidateEvent();
        m_status = kStatusAfterLast;
        break;
    default:
        InvalidateEvent();
        break;
    }
    return m_status;
}

void CCsqEvent::SeekToBegin()
{
    if (m_stream) {
        m_stream->SeekToBegin();
    }
    // Status and copy are reset even without a stream, matching a fresh view.
    InvalidateEvent();
    m_status = kStatusBeforeFirst;
}

void CCsqEvent::SeekToEnd()
{
    if (m_stream) {
        m_stream->SeekToEnd();
    }
    InvalidateEvent();
    m_status = kStatusAfterLast;
}

uint32_t CCsqEvent::MoveTo(uint32_t clock)
{
    if (!m_stream) {
        return 0;
    }
    // Returns the stream's own result for the move, then refreshes status and copy to the entry
    // now under the cursor.
    uint32_t result = m_stream->MoveTo(clock);
    ReadCurrent();
    return result;
}

int CCsqEvent::MoveToFront()
{
    if (!m_stream) {
        return 0;
    }
    switch (m_stream->GetLocation()) {
    case CStreamBuffer::kOnEntry:
        // Step back while the previous entry stands at the same clock.
        while (m_stream->GetCurrentHeader().delta == 0 && m_stream->GetIndex() > m_stream->GetEntrySize()) {
            // Null: only the cursor moves; ReadCurrent below loads the record once at the end.
            m_stream->ReadPrevEntry(nullptr);
        }
        break;
    case CStreamBuffer::kBeforeFirst:
        // From before the first entry the cursor steps onto it; if there is none, or it is not at
        // clock 0, the cursor goes back before the first.
        if (!m_stream->ReadNextEntry(nullptr) || m_stream->GetPosition() != 0) {
            m_stream->SeekToBegin();
        }
        break;
    default:
        // At the end or any other location nothing moves and 0 is returned.
        return 0;
    }
    ReadCurrent();
    return 1;
}

int CCsqEvent::MoveToRear()
{
    if (!m_stream) {
        return 0;
    }
    uint32_t location = m_stream->GetLocation();
    if (location == CStreamBuffer::kBeforeFirst) {
        // Same test as MoveToFront: with no entry at clock 0 the view goes back before the first
        // and still reports 1; otherwise the cursor now sits on the first entry and the loop below
        // runs from there.
        if (!m_stream->ReadNextEntry(nullptr) || m_stream->GetPosition() != 0) {
            m_stream->SeekToBegin();
            ReadCurrent();
            return 1;
        }
    } else if (location != CStreamBuffer::kOnEntry) {
        return 0;
    }
    // Step forward while the next entry stands at the same clock.
    for (;;) {
        tagLocateMarker here;
        // Saved before each read so the read that overshoots can be undone.
        m_stream->StoreLocation(&here);
        tagEventEntry next;
        if (!m_stream->ReadNextEntry(&next) || next.delta != 0) {
            // The cursor ends on the last entry with delta 0 after the start, e.g. with following
            // deltas 0, 0, 5 it ends two entries ahead.
            m_stream->RestoreLocation(&here, 1);
            break;
        }
    }
    ReadCurrent();
    return 1;
}

uint32_t CCsqEvent::GetPosition(tagClockPosition* pos) const
{
    if (!m_stream) {
        return 0;
    }
    m_stream->GetPosition(pos);
    return m_stream->GetPosition();
}

uint32_t CCsqEvent::GetLocation() const
{
    // Without a stream the view reports before-first, as a fresh view does.
    return m_stream ? m_stream->GetLocation() : CStreamBuffer::kBeforeFirst;
}

uint32_t CCsqEvent::GetNext()
{
    // A failed step, or no stream, leaves the view after the last event with an empty copy.
    if (!m_stream || !m_stream->ReadNextEntry(&m_entry)) {
        InvalidateEvent();
        return m_status = kStatusAfterLast;
    }
    return m_status = ParseEvent(m_entry.id);
}

uint32_t CCsqEvent::GetPrev()
{
    if (!m_stream || !m_stream->ReadPrevEntry(&m_entry)) {
        InvalidateEvent();
        return m_status = kStatusBeforeFirst;
    }
    return m_status = ParseEvent(m_entry.id);
}

uint32_t CCsqEvent::SeekKind(uint32_t kind, bool forward)
{
    if (!m_stream) {
        return 0;
    }
    for (;;) {
        tagEventEntry e;
        // Entries of other kinds are skipped without touching m_entry or m_copy.
        int ok = forward ? m_stream->ReadNextEntry(&e) : m_stream->ReadPrevEntry(&e);
        if (!ok) {
            InvalidateEvent();
            return m_status = forward ? kStatusAfterLast : kStatusBeforeFirst;
        }
        // m_stream is set only together with m_track, so the track is present here.
        const tagChartSeqEvent* record = m_track->QueryEventID(e.id);
        // An entry whose id no longer resolves is skipped like one of another kind.
        if (record && record->header.kind == kind) {
            m_entry = e;
            std::memcpy(&m_copy, record, EventRecordSize(kind));
            return m_status = kind;
        }
    }
}

int CCsqEvent::InsertRecord(const tagChartSeqEvent& record, int after)
{
    if (!m_stream) {
        return 0;
    }
    // The table keeps its own copy of the record; id 0 means it was not stored.
    uint32_t id = m_track->GetEventRecords().Add(record);
    if (id == 0) {
        return 0;
    }
    // Delta 0 places the entry at the cursor's clock.
    tagEventEntry entry{0, id};
    if (!m_stream->InsertEntry(&entry, after)) {
        // The table insert is undone so no record is left without an entry.
        m_track->GetEventRecords().Free(id);
        return 0;
    }
    // Reloads status and copy for the entry now current.
    ReadCurrent();
    Modified();
    return 1;
}

int CCsqEvent::Insert(const tagChartSeqEvent* record, int after)
{
    if (!IsTrackRecord(record)) {
        return 0;
    }
    return InsertRecord(*record, after);
}

int CCsqEvent::RemoveCurrent(int detach, const tagChartSeqEvent& handles)
{
    if (!m_stream || m_stream->GetLocation() != CStreamBuffer::kOnEntry) {
        return 0;
    }
    // Only nonzero handles are detached; MIDI and other kinds carry no objects here.
    if (detach) {
        switch (handles.header.kind) {
        case kEventNote:
            // A note can refer to three icon objects and a lyric object, each detached on its own.
            for (uint32_t h : {handles.note.noteHeadHandle, handles.note.noteTailHandle, handles.note.vibratoHandle}) {
                if (h) {
                    m_track->DetachIconObject(h, 1);
                }
            }
            if (handles.note.lyricHandle) {
                m_track->DetachLyricObject(handles.note.lyricHandle, 1);
            }
            break;
        case kEventIcon:
            if (handles.icon.iconHandle) {
                m_track->DetachIconObject(handles.icon.iconHandle, 1);
            }
            break;
        case kEventSinger:
            if (handles.singer.iconHandle) {
                m_track->DetachIconObject(handles.singer.iconHandle, 1);
            }
            break;
        default:
            break;
        }
    }
    // The id is taken before the entry goes; the record is freed only after RemoveEntry succeeds,
    // so a failed removal keeps both.
    const uint32_t id = m_entry.id;
    if (!m_stream->RemoveEntry()) {
        return 0;
    }
    m_track->GetEventRecords().Free(id);
    Modified();
    ReadCurrent();
    return 1;
}

int CCsqEvent::Remove(int detach)
{
    // The check uses the status from the last read; the base Remove takes no MIDI events.
    if (m_status != kEventNote && m_status != kEventIcon && m_status != kEventSinger) {
        return 0;
    }
    const tagChartSeqEvent* record = m_track->QueryEventID(m_entry.id);
    if (!record) {
        return 0;
    }
    // A value copy, so the handles are still readable while RemoveCurrent frees the stored record.
    const tagChartSeqEvent handles = *record;
    return RemoveCurrent(detach, handles);
}

int CCsqEvent::RemoveEntry()
{
    // Unlike RemoveCurrent, nothing is detached and the record is not freed from the table.
    if (!m_stream || !m_stream->RemoveEntry()) {
        return 0;
    }
    Modified();
    ReadCurrent();
    return 1;
}

tagCsqEventAnote* CCsqEvent::GetAnoteEventParam()
{
    // Each accessor points into the copy, valid until the next move; edits through it reach the
    // track only when a typed Write stores the copy.
    return m_copy.header.kind == kEventNote ? &m_copy.note : nullptr;
}

tagCsqEventAicon* CCsqEvent::GetAiconEventParam()
{
    return m_copy.header.kind == kEventIcon ? &m_copy.icon : nullptr;
}

tagCsqEventSinger* CCsqEvent::GetSingerEventParam()
{
    return m_copy.header.kind == kEventSinger ? &m_copy.singer : nullptr;
}

tagCsqEventMidi* CCsqEvent::GetMidiEventParam()
{
    return m_copy.header.kind == kEventMidi ? &m_copy.midi : nullptr;
}

int CCsqEvent::IsValidEvent(uint32_t kind, uint32_t subKind) const
{
    // subKind 0 matches any subKind of the kind.
    return m_copy.header.kind == kind && (subKind == 0 || m_copy.header.subKind == subKind) ? 1 : 0;
}

uint32_t CCsqEvent::GetSequenceLength() const
{
    return m_track ? m_track->GetLength() : 0;
}

void CCsqEvent::SetSequenceLength(uint32_t length)
{
    if (m_track) {
        m_track->SetLength(length);
    }
}

uint32_t CCsqEvent::CalcTotalClock() const
{
    return m_stream ? m_stream->GetStreamLength() : 0;
}

int CCsqEvent::VerifyEventHeader(const tagEventHeader& header) const
{
    const tagChartSeqEvent* record = m_track ? m_track->QueryEventID(m_entry.id) : nullptr;
    // Compares the stored record's header byte for byte, so kind, subKind and size must all match.
    return record && std::memcmp(&record->header, &header, sizeof header) == 0 ? 1 : 0;
}

CIconObject* CCsqEvent::IconOf(uint32_t handle) const
{
    // Handle 0 stands for no object and never reaches the track.
    return handle && m_track ? m_track->LookupIconObject(handle) : nullptr;
}

uint32_t CCsqEvent::MeasureSequenceLength()
{
    if (!m_stream) {
        return 0;
    }
    // The walk starts from the beginning; the saved location is restored at the end so the
    // caller's cursor does not move, though status and copy are not reloaded.
    tagLocateMarker here;
    m_stream->StoreLocation(&here);
    m_stream->SeekToBegin();
    uint32_t length = 0;
    tagEventEntry e;
    while (m_stream->ReadNextEntry(&e)) {
        const uint32_t clock = m_stream->GetPosition();
        // An event without a length, or whose record or icon object is missing, ends at its own
        // clock.
        uint32_t end = clock;
        if (const tagChartSeqEvent* r = m_track->QueryEventID(e.id)) {
            switch (r->header.kind) {
            // e.g. a note at clock 480 with length 240 ends at 720; the result is the largest end
            // over all events.
            case kEventNote: end = AddClock(clock, r->note.length); break;
            case kEventIcon:
                if (CIconObject* icon = IconOf(r->icon.iconHandle)) {
                    end = AddClock(clock, icon->GetLength());
                }
                break;
            case kEventSinger:
                if (CIconObject* icon = IconOf(r->singer.iconHandle)) {
                    end = AddClock(clock, icon->GetLength());
                }
                break;
            default: break;
            }
        }
        length = std::max(length, end);
    }
    m_stream->RestoreLocation(&here, 1);
    return length;
}

int CCsqEvent::InsertTime(uint32_t clock, uint32_t ticks)
{
    // A clock equal to the stream length is accepted.
    if (!m_stream || clock > m_stream->GetStreamLength()) {
        return 0;
    }
    m_stream->MoveTo(clock);
    // Modified is set only when the stream reports success and ticks is nonzero; the 1 returned
    // below reflects only the range check.
    if (m_stream->InsertTime(ticks) && ticks) {
        Modified();
    }
    // The view's own MoveTo reloads status and copy for the entry at clock.
    MoveTo(clock);
    return 1;
}

int CCsqEvent::RemoveTime(uint32_t clock, uint32_t ticks)
{
    if (!m_stream) {
        return 0;
    }
    const uint32_t length = m_stream->GetStreamLength();
    // Unlike InsertTime, a clock at the stream length is refused, since no time lies after it.
    if (clock >= length) {
        return 0;
    }
    m_stream->MoveTo(clock);
    // Clamped to the time left, e.g. length 1000, clock 900 and ticks 500 remove 100.
    m_stream->RemoveTime(std::min(ticks, length - clock));
    if (ticks) {
        Modified();
    }
    MoveTo(clock);
    return 1;
}

void CCsqEvent::StoreLocation(tagLocateMarker* marker) const
{
    if (m_stream) {
        m_stream->StoreLocation(marker);
    }
}

void CCsqEvent::RestoreLocation(const tagLocateMarker* marker, int reread)
{
    if (!m_stream) {
        return;
    }
    // The stream is always restored with 1; reread only decides whether status and copy are
    // reloaded.
    m_stream->RestoreLocation(marker, 1);
    if (reread) {
        ReadCurrent();
    }
}

int CCsqEvent::WriteCopy(uint32_t kind)
{
    // Both status and copy must be of the kind, so a view that moved off the event or was
    // invalidated writes nothing.
    if (m_status != kind || m_copy.header.kind != kind) {
        return 0;
    }
    tagChartSeqEvent* record = m_track->QueryEventID(m_entry.id);
    // The stored record must still match in kind, subKind and size, so the copy never overwrites a
    // record of another shape.
    if (!record || record->header.kind != kind || record->header.subKind != m_copy.header.subKind ||
        record->header.size != m_copy.header.size) {
        return 0;
    }
    std::memcpy(record, &m_copy, EventRecordSize(kind));
    Modified();
    return 1;
}

void CCsqEvent::ReplaceIcon(uint32_t& field, uint32_t handle, int detach)
{
    // Only a nonzero old handle that differs from the new one is detached; setting the same handle
    // again keeps its object.
    if (detach && field && field != handle) {
        m_track->DetachIconObject(field, 1);
    }
    field = handle;
}

// ---- CCsqEventAnote ---------------------------------------------------------------------

int CCsqEventAnote::Insert(const tagChartSeqEvent* record, int after)
{
    return IsWholeRecord(record, kEventNote) ? InsertRecord(*record, after) : 0;
}

int CCsqEventAnote::Insert(uint32_t length, uint32_t noteNumber, uint32_t dynamics, int after)
{
    // GetChannel reads 0 from this subKind; noteNumber and dynamics are cut to 16 bits.
    tagChartSeqEvent r = MakeRecord(kEventNote, 0x90);
    r.note.length = length;
    r.note.noteNumber = static_cast<uint16_t>(noteNumber);
    r.note.dynamics = static_cast<uint16_t>(dynamics);
    return InsertRecord(r, after);
}

int CCsqEventAnote::Remove(int detach)
{
    if (m_status != kEventNote) {
        return 0;
    }
    // The copy's handles are used, so a handle changed by a setter but not yet written is the one
    // detached.
    const tagChartSeqEvent handles = m_copy;
    return RemoveCurrent(detach, handles);
}

int CCsqEventAnote::Write()
{
    return WriteCopy(kEventNote);
}

int CCsqEventAnote::SetLyricHandle(uint32_t handle, int detach)
{
    uint32_t& field = m_copy.note.lyricHandle;
    // Same rule as ReplaceIcon, but a lyric object is detached.
    if (detach && field && field != handle) {
        m_track->DetachLyricObject(field, 1);
    }
    field = handle;
    return 1;
}

int CCsqEventAnote::SetNoteHeadIconHandle(uint32_t handle, int detach)
{
    ReplaceIcon(m_copy.note.noteHeadHandle, handle, detach);
    return 1;
}

int CCsqEventAnote::SetNoteTailIconHandle(uint32_t handle, int detach)
{
    ReplaceIcon(m_copy.note.noteTailHandle, handle, detach);
    return 1;
}

int CCsqEventAnote::SetVibratoIconHandle(uint32_t handle, int detach)
{
    ReplaceIcon(m_copy.note.vibratoHandle, handle, detach);
    return 1;
}

uint32_t CCsqEventAnote::GetNoteHeadIconLength() const
{
    CIconObject* icon = IconOf(m_copy.note.noteHeadHandle);
    return icon ? icon->GetLength() : 0;
}

uint32_t CCsqEventAnote::GetNoteTailIconLength() const
{
    CIconObject* icon = IconOf(m_copy.note.noteTailHandle);
    return icon ? icon->GetLength() : 0;
}

int CCsqEventAnote::SetNoteHeadIconLength(uint32_t length)
{
    CIconObject* icon = IconOf(m_copy.note.noteHeadHandle);
    if (!icon) {
        return 0;
    }
    icon->SetLength(length);
    return 1;
}

int CCsqEventAnote::SetNoteTailIconLength(uint32_t length)
{
    CIconObject* icon = IconOf(m_copy.note.noteTailHandle);
    if (!icon) {
        return 0;
    }
    icon->SetLength(length);
    return 1;
}

int CCsqEventAnote::IsValidIconHandle(uint32_t handle) const
{
    CIconObject* icon = IconOf(handle);
    // A missing object, or one whose status falls outside IsValidIcon's range, gives 0.
    return icon && IsValidIcon(icon->GetStatus()) ? 1 : 0;
}

// ---- CCsqEventAicon ---------------------------------------------------------------------

int CCsqEventAicon::Insert(const tagChartSeqEvent* record, int after)
{
    return IsWholeRecord(record, kEventIcon) ? InsertRecord(*record, after) : 0;
}

int CCsqEventAicon::Insert(uint32_t handle, uint32_t length, int after)
{
    tagChartSeqEvent r = MakeRecord(kEventIcon, 0);
    r.icon.iconHandle = handle;
    // The length goes to the icon object itself; a handle without an object still gets a record.
    if (CIconObject* icon = IconOf(handle)) {
        icon->SetLength(length);
    }
    return InsertRecord(r, after);
}

int CCsqEventAicon::Remove(int detach)
{
    if (m_status != kEventIcon) {
        return 0;
    }
    const tagChartSeqEvent handles = m_copy;
    return RemoveCurrent(detach, handles);
}

int CCsqEventAicon::Write()
{
    return WriteCopy(kEventIcon);
}

int CCsqEventAicon::SetIconHandle(uint32_t handle, int detach)
{
    ReplaceIcon(m_copy.icon.iconHandle, handle, detach);
    return 1;
}

uint32_t CCsqEventAicon::GetIconLength() const
{
    CIconObject* icon = IconOf(m_copy.icon.iconHandle);
    return icon ? icon->GetLength() : 0;
}

int CCsqEventAicon::SetIconLength(uint32_t length)
{
    CIconObject* icon = IconOf(m_copy.icon.iconHandle);
    if (!icon) {
        return 0;
    }
    icon->SetLength(length);
    return 1;
}

// ---- CCsqEventSinger --------------------------------------------------------------------

int CCsqEventSinger::Insert(const tagChartSeqEvent* record, int after)
{
    return IsWholeRecord(record, kEventSinger) ? InsertRecord(*record, after) : 0;
}

int CCsqEventSinger::Insert(uint32_t handle, uint32_t value, int after)
{
    tagChartSeqEvent r = MakeRecord(kEventSinger, 0);
    // value is cut to 16 bits.
    r.singer.value = static_cast<uint16_t>(value);
    r.singer.iconHandle = handle;
    return InsertRecord(r, after);
}

int CCsqEventSinger::Remove(int detach)
{
    if (m_status != kEventSinger) {
        return 0;
    }
    const tagChartSeqEvent handles = m_copy;
    return RemoveCurrent(detach, handles);
}

int CCsqEventSinger::Write()
{
    return WriteCopy(kEventSinger);
}

int CCsqEventSinger::SetIconHandle(uint32_t handle, int detach)
{
    ReplaceIcon(m_copy.singer.iconHandle, handle, detach);
    return 1;
}

// ---- CCsqEventMidi ----------------------------------------------------------------------

int CCsqEventMidi::Insert(const tagChartSeqEvent* record, int after)
{
    return IsWholeRecord(record, kEventMidi) ? InsertRecord(*record, after) : 0;
}

int CCsqEventMidi::Insert(int after)
{
    if (m_status != kEventMidi) {
        return 0;
    }
    // The copy, including any unwritten edits, is inserted rather than the stored record.
    const tagChartSeqEvent record = m_copy;
    return InsertRecord(record, after);
}

int CCsqEventMidi::Remove()
{
    if (m_status != kEventMidi) {
        return 0;
    }
    const tagChartSeqEvent none{};
    // Without detach the zeroed handles record is never read.
    return RemoveCurrent(0, none);
}

int CCsqEventMidi::Write()
{
    return WriteCopy(kEventMidi);
}

int CCsqEventMidi::GetMidiMessage(tagMidiChannelMessage* message) const
{
    // The status byte comes from the record's subKind, the two data bytes from the MIDI fields.
    if (m_status != kEventMidi || !message) {
        return 0;
    }
    *message = {static_cast<uint8_t>(m_copy.header.subKind), m_copy.midi.data1, m_copy.midi.data2};
    return 1;
}

int CCsqEventMidi::SetMidiMessage(const tagMidiChannelMessage* message)
{
    if (!message || m_copy.header.kind != kEventMidi ||
        (message->status != 0 && message->status != m_copy.header.subKind)) {
        return 0;
    }
    // A message without a status keeps the record's own.
    m_copy.midi.data1 = message->data1;
    m_copy.midi.data2 = message->data2;
    return 1;
}

// ---- CCsqBuilder ------------------------------------------------------------------------

int CCsqBuilder::OpenBuffer(CSequenceObject* track)
{
    // Attach refuses a view that is still attached, so a builder must be closed before opening
    // another track.
    if (!Attach(track)) {
        return 0;
    }
    // Resets the furthest end clock seen.
    m_length = 0;
    return 1;
}

tagChartSeqEvent CCsqBuilder::CreateNoteEvent()
{
    return MakeRecord(kEventNote, 0);
}

tagChartSeqEvent CCsqBuilder::CreateIconEvent()
{
    return MakeRecord(kEventIcon, 0);
}

tagChartSeqEvent CCsqBuilder::CreateSingerEvent()
{
    return MakeRecord(kEventSinger, 0);
}

int CCsqBuilder::SetEvent(uint32_t delta, const tagChartSeqEvent* record)
{
    if (!m_stream) {
        return 0;
    }
    // A null record passes and adds an entry with id 0.
    if (record && !IsWholeRecord(record, kEventNote) && !IsWholeRecord(record, kEventIcon) &&
        !IsWholeRecord(record, kEventSinger)) {
        return 0;
    }
    uint32_t id = 0;
    if (record) {
        id = m_track->GetEventRecords().Add(*record);
        if (id == 0) {
            return 0;
        }
    }
    tagEventEntry entry{delta, id};
    if (!m_stream->AddEntry(&entry)) {
        m_track->GetEventRecords().Free(id);
        return 0;
    }
    // Clock of the entry just appended.
    const uint32_t clock = m_stream->GetPosition();
    if (!record || record->header.kind == kEventSinger) {
        // A bare time step or singer change sets the length to its clock outright, even when an
        // earlier note ends later.
        m_length = clock;
    } else if (record->header.kind == kEventNote) {
        m_length = std::max(m_length, AddClock(clock, record->note.length));
    } else if (CIconObject* icon = IconOf(record->icon.iconHandle); icon && icon->IsContinuance()) {
        m_length = std::max(m_length, AddClock(clock, icon->GetLength()));
    }
    return 1;
}

uint32_t CCsqBuilder::RegisterIconObject(CIconObject* icon)
{
    return m_track ? m_track->AttachIconObject(icon) : 0;
}

int CCsqBuilder::CloseBuffer()
{
    if (!m_track) {
        return 0;
    }
    // Stores the furthest end seen; the view is then detached, so Attach or OpenBuffer can run
    // again.
    m_track->SetLength(m_length);
    m_track = nullptr;
    m_stream = nullptr;
    InvalidateEvent();
    return 1;
}
