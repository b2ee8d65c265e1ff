/*
 * Keeps fixed-size entries in one growable byte buffer, each led by an 8-byte header of its delta
 * in ticks from the entry before and a word. The entries are closed by an end-mark header whose
 * delta is the room left up to kMaxClock, so the stream length is kMaxClock minus that delta. A
 * cursor in one of four states (before the first entry, on an entry, between entries, past the
 * end) holds the byte offset just after the entry it refers to, that entry's clock and header, and
 * a tick offset; each Set* call also seeks the buffer there. MoveTo reaches clocks by summing
 * deltas, helped by a sparse index of marks it extends while scanning, and the Marks* helpers
 * shift or drop marks after edits.
 */
#include "seqlib/model/StreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// One index mark per this many entries at most (fewer after insertions, until a gap doubles).
constexpr uint32_t kMarkSpacing = 32;
// Entries are copied through a buffer on the stack.
constexpr uint32_t kMaxEntrySize = 256;

}  // namespace

int CStreamBuffer::Create(uint32_t entrySize, uint32_t blockSize, int allocFlags)
{
    if (entrySize < sizeof(tagEventEntryHdr) || entrySize > kMaxEntrySize) {
        return 0;
    }
    // Example: 2048 with 12-byte entries keeps 2040; a block smaller than one entry fails.
    uint32_t keep = blockSize / entrySize * entrySize;
    if (keep == 0 || !CExtendBuffer::Create(keep, allocFlags)) {
        return 0;
    }
    m_entrySize = entrySize;
    // A fresh stream is only the end mark with all kMaxClock ticks as room, so its length is 0.
    const tagEventEntryHdr end{kMaxClock, kEndMarkWord};
    if (WriteAt(0, &end, sizeof end) != sizeof end) {
        RemoveAll();
        return 0;
    }
    m_marks.clear();
    m_marksCover = 0;
    SetBefore();
    return 1;
}

bool CStreamBuffer::TakeEntry(const void* entry, uint8_t* buf, tagEventEntryHdr& header) const
{
    if (!entry || m_entrySize == 0) {
        return false;
    }
    std::memcpy(buf, entry, m_entrySize);
    std::memcpy(&header, buf, sizeof header);
    // No entry may pass for the end mark.
    return header.word != kEndMarkWord;
}

tagEventEntryHdr CStreamBuffer::HeaderAt(uint32_t byteOffset) const
{
    // A short read past the data leaves this default, so a forward walk sees an end mark there.
    tagEventEntryHdr h{0, kEndMarkWord};
    ReadAt(byteOffset, &h, sizeof h);
    return h;
}

void CStreamBuffer::SetDeltaAt(uint32_t byteOffset, uint32_t delta)
{
    OverwriteAt(byteOffset, &delta, sizeof delta);
}

void CStreamBuffer::AddToEndMark(int64_t ticks)
{
    uint32_t at = EndMarkOffset();
    // Negative ticks mean time was added to the stream and its room shrinks; the clamp keeps the
    // stored delta within 0..kMaxClock.
    int64_t delta = int64_t{HeaderAt(at).delta} + ticks;
    SetDeltaAt(at, static_cast<uint32_t>(std::clamp<int64_t>(delta, 0, kMaxClock)));
}

uint32_t CStreamBuffer::GetStreamLength() const
{
    if (GetSize() < sizeof(tagEventEntryHdr)) {
        return 0;
    }
    return kMaxClock - HeaderAt(EndMarkOffset()).delta;
}

uint32_t CStreamBuffer::GetEntryCount() const
{
    if (m_entrySize == 0 || GetSize() < sizeof(tagEventEntryHdr)) {
        return 0;
    }
    return EndMarkOffset() / m_entrySize;
}

void CStreamBuffer::SetBefore()
{
    m_location = kBeforeFirst;
    m_hdr = {0, 0xFFFFFFFF};
    m_after = 0;
    m_clock = 0;
    m_offset = 0;
    SeekTo(0);
}

void CStreamBuffer::SetOnEntry(uint32_t after, uint32_t clock)
{
    m_location = kOnEntry;
    // after lies just past the entry, so it must be at least one entry size; the header is read
    // from the buffer.
    m_hdr = HeaderAt(after - m_entrySize);
    m_after = after;
    m_clock = clock;
    m_offset = 0;
    SeekTo(after);
}

void CStreamBuffer::SetOnEnd(uint32_t offset)
{
    m_location = kOnEnd;
    m_hdr = HeaderAt(EndMarkOffset());
    m_after = GetSize();
    m_clock = kMaxClock - m_hdr.delta;
    m_offset = offset;
    SeekTo(m_after);
}

void CStreamBuffer::SetBetween(uint32_t after, uint32_t clock, uint32_t offset)
{
    m_location = kBetween;
    m_hdr = after ? HeaderAt(after - m_entrySize) : tagEventEntryHdr{0, 0xFFFFFFFF};
    m_after = after;
    m_clock = clock;
    m_offset = offset;
    SeekTo(after);
}

void CStreamBuffer::SeekToBegin()
{
    SetBefore();
}

void CStreamBuffer::SeekToEnd()
{
    SetOnEnd(0);
}

void CStreamBuffer::GetPosition(tagClockPosition* pos) const
{
    if (pos) {
        pos->clock = m_clock;
        pos->offset = m_offset;
    }
}

uint32_t CStreamBuffer::MoveTo(uint32_t clock)
{
    // Beyond the last entry the excess becomes the offset past the end: length 1920 and clock 2000
    // give 80.
    const uint32_t target = std::min(clock, kMaxClock);
    const uint32_t length = GetStreamLength();
    if (target > length) {
        SetOnEnd(target - length);
        return target;
    }
    // Start from the last known entry before the target: an index mark, or the cursor when
    // it is nearer. `last` counts entries (1-based: 0 stands before the first).
    uint32_t last = 0;
    uint32_t clockAt = 0;
    // Only marks with a clock strictly below the target are used, so entries sharing the target
    // clock are not skipped and the cursor lands on the first of them.
    auto it = std::lower_bound(m_marks.begin(), m_marks.end(), target,
                               [](const Mark& m, uint32_t t) { return m.clock < t; });
    if (it != m_marks.begin()) {
        --it;
        last = it->entry + 1;
        clockAt = it->clock;
    }
    // The cursor helps only when it stands before the target; m_after / m_entrySize counts entries
    // up to the one whose clock m_clock holds.
    if ((m_location == kOnEntry || m_location == kBetween) && m_after > 0 && m_clock < target) {
        uint32_t here = m_after / m_entrySize;
        if (here > last) {
            last = here;
            clockAt = m_clock;
        }
    }
    for (;;) {
        tagEventEntryHdr h = HeaderAt(last * m_entrySize);
        if (h.word == kEndMarkWord) {
            // Only an empty stream gets here (the last entry stands at the stream length).
            SetBefore();
            return target;
        }
        // Example: deltas 0, 480, 0 give clocks 0, 480, 480; MoveTo(480) stops on the second
        // entry, and MoveTo(240) stands after the first with offset 240.
        uint32_t next = clockAt + h.delta;
        if (next >= target) {
            if (next == target) {
                SetOnEntry((last + 1) * m_entrySize, target);
            } else if (last == 0) {
                if (target == 0) {
                    SetBefore();
                } else {
                    SetBetween(0, 0, target);
                }
            } else {
                SetBetween(last * m_entrySize, clockAt, target - clockAt);
            }
            return target;
        }
        // Entry number `last` (0-based) lies before the target: step over it.
        if (last == m_marksCover) {
            uint32_t gap = m_marks.empty() ? last + 1 : last - m_marks.back().entry;
            // One mark per 32 entries: the first at entry 31, the next at 63.
            if (gap >= kMarkSpacing) {
                m_marks.push_back({last, next});
            }
            ++m_marksCover;
        }
        ++last;
        clockAt = next;
    }
}

void CStreamBuffer::StoreLocation(tagLocateMarker* marker) const
{
    if (marker) {
        *marker = {m_location, m_after, m_clock, m_offset};
    }
}

void CStreamBuffer::RestoreLocation(const tagLocateMarker* marker, int /*reread*/)
{
    // The header copy is always read again: a stale copy would corrupt later deltas.
    if (!marker || marker->byteOffset > GetSize() || (m_entrySize && marker->location != kOnEnd &&
                                                      marker->byteOffset % m_entrySize != 0)) {
        // A marker that no longer fits the data, past its size or off an entry boundary, falls
        // back to before the first entry; its clock and offset are used as stored.
        SetBefore();
        return;
    }
    switch (marker->location) {
    case kOnEntry:
        // On an entry needs an offset inside the entries: above 0 and not past the end mark.
        if (marker->byteOffset == 0 || marker->byteOffset > EndMarkOffset()) {
            SetBefore();
            return;
        }
        SetOnEntry(marker->byteOffset, marker->clock);
        break;
    case kBetween:
        if (marker->byteOffset > EndMarkOffset()) {
            SetBefore();
            return;
        }
        SetBetween(marker->byteOffset, marker->clock, marker->offset);
        break;
    case kOnEnd: SetOnEnd(marker->offset); break;
    default: SetBefore(); break;
    }
}

int CStreamBuffer::ReadNextEntry(void* entry)
{
    if (m_location == kOnEnd || m_entrySize == 0) {
        return 0;
    }
    // One read serves the header and the entry (only the end mark's 8 bytes are left at the
    // end, and they say so).
    const uint32_t at = m_after;
    uint8_t buf[kMaxEntrySize];
    tagEventEntryHdr h{0, kEndMarkWord};
    if (ReadAt(at, buf, m_entrySize) >= sizeof h) {
        std::memcpy(&h, buf, sizeof h);
    }
    if (h.word == kEndMarkWord) {
        SetOnEnd(0);
        return 0;
    }
    m_location = kOnEntry;
    m_hdr = h;
    // From between or before the first, m_clock is the clock of the entry before, so adding the
    // delta gives this entry's clock.
    m_clock += h.delta;
    m_offset = 0;
    m_after = at + m_entrySize;
    SeekTo(m_after);
    if (entry) {
        std::memcpy(entry, buf, m_entrySize);
    }
    return 1;
}

int CStreamBuffer::ReadPrevEntry(void* entry)
{
    switch (m_location) {
    case kOnEntry: {
        // The previous entry stands at this clock minus this delta; from the first entry there is
        // none and the result is 0.
        uint32_t clock = m_clock - m_hdr.delta;
        uint32_t after = m_after - m_entrySize;
        if (after == 0) {
            SetBefore();
            return 0;
        }
        SetOnEntry(after, clock);
        break;
    }
    case kBetween:
        if (m_after == 0) {
            SetBefore();
            return 0;
        }
        SetOnEntry(m_after, m_clock);
        break;
    case kOnEnd: {
        uint32_t count = GetEntryCount();
        if (count == 0) {
            SetBefore();
            return 0;
        }
        SetOnEntry(count * m_entrySize, GetStreamLength());
        break;
    }
    default:
        m_offset = 0;
        return 0;
    }
    if (entry) {
        ReadAt(m_after - m_entrySize, entry, m_entrySize);
    }
    return 1;
}

int CStreamBuffer::ReadEntry(void* entry) const
{
    if (m_location == kOnEntry || (m_location == kBetween && m_after > 0)) {
        if (entry) {
            ReadAt(m_after - m_entrySize, entry, m_entrySize);
        }
        return 1;
    }
    return 0;
}

int CStreamBuffer::WriteEntry(const void* entry)
{
    uint8_t buf[kMaxEntrySize];
    tagEventEntryHdr h;
    if (m_location != kOnEntry || !TakeEntry(entry, buf, h)) {
        return 0;
    }
    // The stored delta overwrites the caller's, so only word and payload change and the entry
    // keeps its clock.
    std::memcpy(buf, &m_hdr.delta, sizeof m_hdr.delta);
    OverwriteAt(m_after - m_entrySize, buf, m_entrySize);
    m_hdr.word = h.word;
    return 1;
}

int CStreamBuffer::AddEntry(const void* entry)
{
    uint8_t buf[kMaxEntrySize];
    tagEventEntryHdr h;
    if (!TakeEntry(entry, buf, h)) {
        return 0;
    }
    const uint32_t length = GetStreamLength();
    // Time past the last possible clock is dropped.
    h.delta = std::min(h.delta, kMaxClock - length);
    std::memcpy(buf, &h.delta, sizeof h.delta);
    const uint32_t at = EndMarkOffset();
    if (InsertAt(at, buf, m_entrySize) != m_entrySize) {
        return 0;
    }
    // The new delta comes out of the end mark's room, so the length becomes the new entry's clock.
    AddToEndMark(-int64_t{h.delta});
    SetOnEntry(at + m_entrySize, length + h.delta);
    return 1;
}

int CStreamBuffer::AddEntries(const void* entries, uint32_t count)
{
    if (!entries || m_entrySize == 0 || uint64_t{count} * m_entrySize > 0x7FFFFFFF) {
        return 0;
    }
    if (count == 0) {
        return 1;
    }
    // The entries are copied so their deltas can be clamped without touching the caller's data; an
    // end-mark word anywhere fails the call before anything is inserted.
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(static_cast<const uint8_t*>(entries),
                     static_cast<const uint8_t*>(entries) + size_t{count} * m_entrySize);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const uint32_t start = GetStreamLength();
    uint32_t length = start;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = bytes.data() + size_t{i} * m_entrySize;
        tagEventEntryHdr h;
        std::memcpy(&h, e, sizeof h);
        if (h.word == kEndMarkWord) {
            return 0;
        }
        h.delta = std::min(h.delta, kMaxClock - length);  // time past the last clock is dropped
        length += h.delta;
        std::memcpy(e, &h.delta, sizeof h.delta);
    }
    const uint32_t at = EndMarkOffset();
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    const uint32_t inserted = InsertAt(at, bytes.data(), n);
    if (inserted != n) {
        // A short insert is removed again and the call fails.
        RemoveAt(at, inserted);
        return 0;
    }
    AddToEndMark(-int64_t{length - start});
    SetOnEntry(at + n, length);
    return 1;
}

int CStreamBuffer::InsertEntry(const void* entry, int after)
{
    uint8_t buf[kMaxEntrySize];
    tagEventEntryHdr h;
    if (!TakeEntry(entry, buf, h)) {
        return 0;
    }
    uint32_t at = 0;        // byte offset of the new entry
    uint32_t clock = 0;     // its clock
    uint32_t delta = 0;     // its delta
    int64_t nextDrop = 0;   // what the following entry's delta loses
    switch (m_location) {
    // With after, the new entry follows the current one at its clock with delta 0; without it, the
    // new entry takes the current one's place and delta, and the current one follows with delta 0.
    case kOnEntry:
        clock = m_clock;
        if (after) {
            at = m_after;
        } else {
            at = m_after - m_entrySize;
            delta = m_hdr.delta;
            nextDrop = m_hdr.delta;  // the current entry now follows at the same clock
        }
        break;
    case kBetween:
        // Example: the cursor at 720 between entries at 480 and 960 gives the new entry delta 240
        // and leaves the next one 240.
        at = m_after;
        delta = m_offset;
        nextDrop = m_offset;
        clock = m_clock + m_offset;
        break;
    case kOnEnd:
        // Past the end the following header is the end mark, whose room shrinks by the offset.
        at = EndMarkOffset();
        delta = m_offset;
        nextDrop = m_offset;
        clock = m_clock + m_offset;
        break;
    default:
        break;
    }
    std::memcpy(buf, &delta, sizeof delta);
    if (InsertAt(at, buf, m_entrySize) != m_entrySize) {
        return 0;
    }
    if (nextDrop) {
        uint32_t following = at + m_entrySize;
        SetDeltaAt(following, HeaderAt(following).delta - static_cast<uint32_t>(nextDrop));
    }
    MarksInserted(at / m_entrySize, clock);
    SetOnEntry(at + m_entrySize, clock);
    return 1;
}

int CStreamBuffer::RemoveEntry()
{
    if (m_location != kOnEntry) {
        return 0;
    }
    const uint32_t at = m_after - m_entrySize;
    const uint32_t removed = m_hdr.delta;
    if (RemoveAt(at, m_entrySize) != m_entrySize) {
        return 0;
    }
    // Later entries keep their clocks.
    SetDeltaAt(at, HeaderAt(at).delta + removed);
    MarksRemoved(at / m_entrySize);
    const uint32_t clock = m_clock;
    // The cursor keeps the removed entry's clock: on the previous entry if that shares it, else
    // between it and the next.
    if (at == 0) {
        if (clock == 0) {
            SetBefore();
        } else {
            SetBetween(0, 0, clock);
        }
    } else if (removed == 0) {
        SetOnEntry(at, clock);  // the previous entry stands at the same clock
    } else {
        SetBetween(at, clock - removed, removed);
    }
    return 1;
}

int CStreamBuffer::InsertTime(uint32_t ticks)
{
    // The time goes before the next entry, so the cursor steps onto it first; past the end nothing
    // follows and the call fails.
    if (m_location == kBetween || m_location == kBeforeFirst) {
        if (!ReadNextEntry(nullptr)) {
            return 0;
        }
    }
    if (m_location != kOnEntry) {
        return 0;
    }
    // Time that would push the stream past the last possible clock is dropped.
    ticks = std::min(ticks, kMaxClock - GetStreamLength());
    const uint32_t at = m_after - m_entrySize;
    // Example: on an entry at 960 with delta 480, 120 ticks make the delta 600 and move this and
    // every later entry 120 later.
    m_hdr.delta += ticks;
    SetDeltaAt(at, m_hdr.delta);
    m_clock += ticks;
    AddToEndMark(-int64_t{ticks});
    MarksShifted(at / m_entrySize, ticks);
    return 1;
}

int CStreamBuffer::RemoveTime(uint32_t ticks)
{
    if (m_location == kOnEnd || m_entrySize == 0) {
        return ticks == 0 ? 1 : 0;
    }
    uint32_t at = m_after;
    // Between entries the time before the cursor is not removed: the next entry may only come
    // back to the cursor's clock.
    uint32_t keep = m_location == kBetween ? m_offset : 0;
    uint32_t rest = ticks;
    uint32_t removed = 0;
    const uint32_t first = at / m_entrySize;
    // Ticks come from the deltas of the entries after the cursor in turn: deltas 100 and 200 with
    // 250 ticks become 0 and 50.
    while (rest > 0) {
        tagEventEntryHdr h = HeaderAt(at);
        if (h.word == kEndMarkWord) {
            break;
        }
        // With offset 60 and a next delta of 100, at most 40 come off that first delta.
        uint32_t take = std::min(rest, h.delta - std::min(keep, h.delta));
        SetDeltaAt(at, h.delta - take);
        rest -= take;
        removed += take;
        keep = 0;
        at += m_entrySize;
    }
    // When the entries run out first, the ticks taken stay removed and the result is 0; the room
    // grows by exactly what was taken.
    AddToEndMark(removed);
    // Mark clocks from the first touched entry on are now wrong, so those marks are dropped.
    MarksTruncated(first);
    SeekTo(m_after);
    return rest == 0 ? 1 : 0;
}

void CStreamBuffer::Empty()
{
    RemoveAt(0, GetSize());
    const tagEventEntryHdr end{kMaxClock, kEndMarkWord};
    WriteAt(0, &end, sizeof end);
    m_marks.clear();
    m_marksCover = 0;
    SetBefore();
}

int CStreamBuffer::IsValidLocation() const
{
    if (GetIndex() != m_after) {
        return 0;
    }
    switch (m_location) {
    case kBeforeFirst: return m_after == 0 && m_hdr.delta == 0 && m_hdr.word == 0xFFFFFFFF;
    case kOnEntry: return m_offset == 0 && m_after > 0;
    case kBetween: return m_offset != 0;
    case kOnEnd: return m_hdr.word == kEndMarkWord && m_after == GetSize();
    default: return 0;
    }
}

void CStreamBuffer::OnBytesChanged()
{
    // Marks come back only when a later MoveTo scan starts from the first entry.
    m_marks.clear();
    m_marksCover = 0;
}

void CStreamBuffer::MarksInserted(uint32_t entry, uint32_t clock)
{
    auto it = std::lower_bound(m_marks.begin(), m_marks.end(), entry,
                               [](const Mark& m, uint32_t e) { return m.entry < e; });
    // The new entry takes this index, so marks from it on move up one and keep their clocks.
    for (auto j = it; j != m_marks.end(); ++j) {
        ++j->entry;
    }
    if (entry >= m_marksCover) {
        return;
    }
    ++m_marksCover;
    // Keep the gaps short where many entries go into one place.
    uint32_t before = it == m_marks.begin() ? 0 : (it - 1)->entry;
    uint32_t after = it == m_marks.end() ? m_marksCover : it->entry;
    // Example: marks at 31 and 95 (gap 64); an insert at 50 moves the second to 96, the gap
    // reaches 65, and a mark for the new entry is added at 50.
    if (after - before > 2 * kMarkSpacing) {
        m_marks.insert(it, Mark{entry, clock});
    }
}

void CStreamBuffer::MarksRemoved(uint32_t entry)
{
    auto it = std::lower_bound(m_marks.begin(), m_marks.end(), entry,
                               [](const Mark& m, uint32_t e) { return m.entry < e; });
    // The removed entry's mark goes; later marks move down one and keep their clocks, as
    // RemoveEntry keeps later clocks.
    if (it != m_marks.end() && it->entry == entry) {
        it = m_marks.erase(it);
    }
    for (auto j = it; j != m_marks.end(); ++j) {
        --j->entry;
    }
    if (entry < m_marksCover) {
        --m_marksCover;
    }
}

void CStreamBuffer::MarksShifted(uint32_t fromEntry, uint32_t ticks)
{
    for (Mark& m : m_marks) {
        if (m.entry >= fromEntry) {
            m.clock += ticks;
        }
    }
}

void CStreamBuffer::MarksTruncated(uint32_t fromEntry)
{
    auto it = std::lower_bound(m_marks.begin(), m_marks.end(), fromEntry,
                               [](const Mark& m, uint32_t e) { return m.entry < e; });
    // Marks from fromEntry on are dropped and coverage cut back there, so later scans rebuild them
    // with the new clocks.
    m_marks.erase(it, m_marks.end());
    m_marksCover = std::min(m_marksCover, fromEntry);
}
