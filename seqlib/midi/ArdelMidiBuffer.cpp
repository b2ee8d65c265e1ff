/*
 * Builds a track's MIDI stream from entries in a CStreamBuffer that point into one shared byte
 * store, m_data. Groups written with WriteGroup wait in m_pending and are merged in lazily: every
 * reader, positioner and inserter calls Settle first, while VisitEntries and the WithWaiting
 * counts see the waiting groups without settling them. CArdelNrpnComposer separately assembles
 * NRPN control-change blocks into a fixed byte array.
 */
#include "seqlib/midi/ArdelMidiBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

// ---- CArdelNrpnComposer -------------------------------------------------------------------

void CArdelNrpnComposer::Message(uint8_t controller, int value)
{
    // Every message is three bytes, so once one is dropped all later ones are dropped too and the
    // block ends on a whole message.
    if (m_size + 3 > m_bytes.size()) {
        m_overflow = true;
        return;
    }
    m_bytes[m_size] = m_block.status;
    m_bytes[m_size + 1] = controller;
    m_bytes[m_size + 2] = static_cast<uint8_t>(value & 0x7F);
    m_size += 3;
}

void CArdelNrpnComposer::WriteStartNPRNEvents(int channel, int group)
{
    // The channel fills the low nibble of a control-change status byte; the next parameter starts
    // at 0 and lsb -1 means none written yet.
    m_block = {static_cast<uint8_t>(0xB0 | (channel & 0x0F)), static_cast<uint8_t>(group & 0x7F), 0, 0, -1};
    WriteNextNPRNEvents(0, 0);
}

void CArdelNrpnComposer::WriteStartNPRNEvents(int channel, int group, uint32_t delay)
{
    WriteStartNPRNEvents(channel, group);
    // The delay is split into two 7-bit halves and written as parameter 1: 300 gives MSB 2 and LSB
    // 44; bits above 14 are lost.
    WriteNextNPRNEvents(static_cast<int>((delay >> 7) & 0x7F), static_cast<int>(delay & 0x7F));
    // After the start block the running state reads as if parameter 0 was the last written.
    m_block.msb = 0;
    m_block.lsb = 0;
}

void CArdelNrpnComposer::WriteNextNPRNEvents(int msb, int lsb)
{
    Message(kCcNrpnMsb, m_block.group);
    Message(kCcNrpnLsb, m_block.next);
    Message(kCcDataMsb, msb);
    // A negative lsb leaves the data LSB message out and is recorded as -1.
    if (lsb >= 0) {
        Message(kCcDataLsb, lsb);
    }
    // The parameter number advances per call; Message keeps only its low 7 bits when sending it.
    m_block.next = static_cast<uint8_t>(m_block.next + 1);
    m_block.msb = static_cast<uint8_t>(msb & 0x7F);
    m_block.lsb = static_cast<int8_t>(lsb >= 0 ? (lsb & 0x7F) : -1);
}

// ---- CArdelMidiBuffer ---------------------------------------------------------------------

CArdelMidiBuffer::~CArdelMidiBuffer() = default;

int CArdelMidiBuffer::Create(int mode, uint32_t presend, int interval)
{
    // The new stream is built aside and swapped in only on success, so a failed Create leaves the
    // old stream and state untouched.
    auto stream = std::make_unique<CStreamBuffer>();
    if (!stream->Create(kEntrySize, kBlockSize, CExtendBuffer::kHeap)) {
        return 0;
    }
    m_stream = std::move(stream);
    m_data.clear();
    m_pending.clear();
    m_mode = mode;
    m_presend = presend;
    // The file-mode spacing between messages is kept to 0..255 ticks.
    m_interval = static_cast<uint32_t>(std::clamp(interval, 0, 255));
    m_loopEndState = 0;
    m_endTick = 0;
    m_endTime = 0;
    return 1;
}

uint32_t CArdelMidiBuffer::AppendData(const uint8_t* data, uint32_t size)
{
    const size_t at = m_data.size();
    // 0xFFFFFFFF is the failure marker, so the end of the new data must stay below it.
    if (at + size >= 0xFFFFFFFFu) {
        return 0xFFFFFFFF;
    }
    try {
        m_data.insert(m_data.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return 0xFFFFFFFF;
    }
    return static_cast<uint32_t>(at);
}

std::vector<uint64_t> CArdelMidiBuffer::PendingOrder() const
{
    // In synthesis mode entries of one tick go in the order of their send times, else in the
    // order of writing. Each key is the tick over the place of writing, so that a plain sort
    // keeps the order of writing within a tick.
    std::vector<uint64_t> order(m_pending.size());
    bool sorted = true;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        // The third entry at tick 5 gets key 5 << 32 | 2, so ticks order the keys and the index
        // breaks ties; the loop also notes whether they already rise.
        order[i] = uint64_t{m_pending[i].tick} << 32 | i;
        sorted = sorted && (i == 0 || order[i - 1] < order[i]);
    }
    if (m_mode == kSynthesisMode) {
        // A stable sort keeps the order of writing among entries with equal tick and time.
        std::stable_sort(order.begin(), order.end(), [this](uint64_t a, uint64_t b) {
            const Pending& x = m_pending[a & 0xFFFFFFFFu];
            const Pending& y = m_pending[b & 0xFFFFFFFFu];
            return x.tick != y.tick ? x.tick < y.tick : x.time < y.time;
        });
    } else if (!sorted) {
        // Keys that already rise are left as they are.
        SortRuns(order);
    }
    return order;
}

void CArdelMidiBuffer::SortRuns(std::vector<uint64_t>& keys)
{
    // A track's groups come as a few long rising runs (the notes, then each curve), so the
    // runs are merged pairwise rather than sorted anew; short runs are plainly sorted.
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < keys.size(); ++i) {
        if (keys[i] < keys[i - 1]) {
            bounds.push_back(i);
        }
    }
    // More than one break per 32 keys counts as short runs: 64 keys with 3 breaks give 4 bounds
    // against 2 and are sorted, while 320 keys with 3 breaks give 4 against 10 and are merged.
    if (bounds.size() > keys.size() / 32) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    bounds.push_back(keys.size());
    std::vector<uint64_t> merged(keys.size());
    while (bounds.size() > 2) {
        std::vector<size_t> next{0};
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const size_t a = bounds[r], m = bounds[r + 1];
            // An odd last run has no partner and is copied through by merging it with an empty
            // range.
            const size_t b = r + 2 < bounds.size() ? bounds[r + 2] : m;
            std::merge(keys.begin() + static_cast<std::ptrdiff_t>(a), keys.begin() + static_cast<std::ptrdiff_t>(m),
                       keys.begin() + static_cast<std::ptrdiff_t>(m), keys.begin() + static_cast<std::ptrdiff_t>(b),
                       merged.begin() + static_cast<std::ptrdiff_t>(a));
            next.push_back(b);
        }
        // Each pass halves the number of runs until bounds is just {0, size}.
        keys.swap(merged);
        bounds.swap(next);
    }
}

template <class Start, class Emit>
void CArdelMidiBuffer::LayOut(Start&& start, Emit&& emit) const
{
    // Entries already in the stream stay ahead of new ones of the same tick. When every
    // waiting group lies past the stream's end the stream stays as it is and they follow it;
    // else the stream is laid out anew from its first entry.
    const std::vector<uint64_t> order = PendingOrder();
    auto pendingAt = [&](size_t k) -> const Pending& { return m_pending[order[k] & 0xFFFFFFFFu]; };
    const uint32_t length = m_stream->GetStreamLength();
    // The stream is kept only when it is empty or the earliest waiting tick lies past its end; a
    // waiting group at exactly the end tick makes it be laid out anew.
    const bool keep = m_stream->GetEntryCount() == 0 || pendingAt(0).tick > length;
    std::vector<Pending> existing;
    if (!keep) {
        m_stream->SeekToBegin();
        tagArdelMidiEntry e{};
        while (m_stream->ReadNextEntry(&e)) {
            // Existing entries take the Pending shape with their absolute tick from GetPosition,
            // so both kinds go through one merge.
            existing.push_back({m_stream->GetPosition(), e.time, e.offset, e.size, e.flags});
        }
    }
    start(keep);
    // Deltas count from the last emitted tick: from the stream's end when appending, from 0 when
    // rebuilding.
    uint32_t tick = keep ? length : 0;
    auto put = [&](const Pending& p) {
        const uint32_t at = std::min(p.tick, kMaxClock);
        // Ticks beyond kMaxClock are pinned to it, and since tick only rises a delta cannot
        // underflow: last tick 100 and an entry at 130 give delta 30.
        emit(tagArdelMidiEntry{at - std::min(at, tick), p.offset, p.size, p.time, p.flags});
        tick = std::max(tick, at);
    };
    const bool byTime = m_mode == kSynthesisMode;
    auto before = [byTime](const Pending& a, const Pending& b) {
        // Existing entries of the same tick go first, except in synthesis mode, where a waiting
        // group with an earlier send time goes ahead of them.
        return a.tick != b.tick ? a.tick < b.tick : byTime && a.time < b.time;
    };
    size_t x = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const Pending& p = pendingAt(k);
        // Both sequences are ordered, so one pass merges them: existing entries not after p are
        // emitted before it.
        for (; x < existing.size() && !before(p, existing[x]); ++x) {
            put(existing[x]);
        }
        put(p);
    }
    for (; x < existing.size(); ++x) {
        put(existing[x]);
    }
}

void CArdelMidiBuffer::Settle() const
{
    if (m_pending.empty() || !m_stream) {
        return;
    }
    std::vector<tagArdelMidiEntry> chunk;
    chunk.reserve(kSettleChunk);
    // Entries are added in chunks of kSettleChunk, which bounds the temporary vector.
    auto flush = [&] {
        m_stream->AddEntries(chunk.data(), static_cast<uint32_t>(chunk.size()));
        chunk.clear();
    };
    auto start = [&](bool keep) {
        // When rebuilding, the stream is emptied only here, after LayOut has read its old entries
        // into memory.
        if (!keep) {
            m_stream->Empty();
        }
    };
    LayOut(start, [&](const tagArdelMidiEntry& e) {
        chunk.push_back(e);
        if (chunk.size() == kSettleChunk) {
            flush();
        }
    });
    flush();
    m_pending.clear();
    // The waiting storage is released, not just emptied.
    m_pending.shrink_to_fit();
}

int CArdelMidiBuffer::VisitEntries(const std::function<void(const tagArdelMidiEntry&)>& visit) const
{
    if (!m_stream) {
        return 0;
    }
    auto stream = [&] {
        m_stream->SeekToBegin();
        tagArdelMidiEntry e{};
        while (m_stream->ReadNextEntry(&e)) {
            visit(e);
        }
    };
    // With nothing waiting the stream is read as it stands; otherwise the merged order is visited
    // without adding the waiting groups to the stream.
    if (m_pending.empty()) {
        stream();
        return 1;
    }
    LayOut(
        [&](bool keep) {
            if (keep) {
                // When the stream is kept, LayOut emits only the waiting groups, so the stream's
                // own entries are visited first here.
                stream();
            }
        },
        visit);
    return 1;
}

uint32_t CArdelMidiBuffer::GetEntryCountWithWaiting() const
{
    // Counts waiting groups as entries without settling; without a stream the count is 0.
    return m_stream ? m_stream->GetEntryCount() + static_cast<uint32_t>(m_pending.size()) : 0;
}

uint32_t CArdelMidiBuffer::GetLengthWithWaiting() const
{
    if (!m_stream) {
        return 0;
    }
    uint32_t length = m_stream->GetStreamLength();
    for (const Pending& p : m_pending) {
        // Waiting ticks are capped at kMaxClock as LayOut caps them.
        length = std::max(length, std::min(p.tick, kMaxClock));
    }
    return length;
}

uint32_t CArdelMidiBuffer::GetStreamLength() const
{
    // Settling first makes the length include the waiting groups.
    Settle();
    return m_stream ? m_stream->GetStreamLength() : 0;
}

int CArdelMidiBuffer::AddEvent(uint32_t delta, const uint8_t* data, uint32_t size, long time)
{
    return AddEvent(delta, data, size, nullptr, 0, time);
}

int CArdelMidiBuffer::AddEvent(uint32_t delta, const uint8_t* head, uint32_t headSize, const uint8_t* body,
                               uint32_t bodySize, long time)
{
    // AppendEventData settles waiting groups first; the delta is then stored as given, outside the
    // waiting order.
    const uint32_t at = AppendEventData(head, headSize, body, bodySize);
    if (at == 0xFFFFFFFF) {
        return 0;
    }
    // Head and body lie back to back in m_data, so one entry covers both sizes.
    tagArdelMidiEntry e{delta, at, headSize + bodySize, static_cast<uint32_t>(time), 0};
    return m_stream->AddEntry(&e);
}

int CArdelMidiBuffer::InsertEntry(uint32_t offset, uint32_t size, long time, int after)
{
    tagArdelMidiEntry e{0, offset, size, static_cast<uint32_t>(time), 0};
    // Inserted entries carry delta 0; after chooses whether the entry goes behind or ahead of the
    // current one.
    return m_stream->InsertEntry(&e, after);
}

int CArdelMidiBuffer::InsertEvent(const uint8_t* data, uint32_t size, long time, int after)
{
    return InsertEvent(data, size, nullptr, 0, time, after);
}

int CArdelMidiBuffer::InsertEvent(const uint8_t* head, uint32_t headSize, const uint8_t* body, uint32_t bodySize,
                                  long time, int after)
{
    const uint32_t at = AppendEventData(head, headSize, body, bodySize);
    if (at == 0xFFFFFFFF) {
        return 0;
    }
    return InsertEntry(at, headSize + bodySize, time, after);
}

uint32_t CArdelMidiBuffer::AppendEventData(const uint8_t* head, uint32_t headSize, const uint8_t* body,
                                           uint32_t bodySize)
{
    Settle();
    if (!m_stream) {
        return 0xFFFFFFFF;
    }
    const uint32_t at = AppendData(head, headSize);
    // A body of size 0 appends nothing and does not count as a failure.
    if (at == 0xFFFFFFFF || AppendData(body, bodySize) == 0xFFFFFFFF) {
        return 0xFFFFFFFF;
    }
    return at;
}

int CArdelMidiBuffer::MoveTo(uint32_t tick)
{
    Settle();
    // Ticks past kMaxClock are refused.
    if (!m_stream || tick > kMaxClock) {
        return 0;
    }
    m_stream->MoveTo(tick);
    // When the stream is not on an entry, the position it reached is kept.
    if (m_stream->GetLocation() != CStreamBuffer::kOnEntry) {
        return 1;
    }
    // Onto the last entry of the tick, so that an insert behind it keeps the order of writing.
    for (;;) {
        if (!m_stream->ReadNextEntry(nullptr)) {
            m_stream->ReadPrevEntry(nullptr);
            return 1;
        }
        // Stops when the next entry lies on a later tick or there is none; stepping back leaves
        // the stream on the tick's last entry.
        if (m_stream->GetPosition() != tick) {
            m_stream->ReadPrevEntry(nullptr);
            return 1;
        }
    }
}

int CArdelMidiBuffer::InsertEventAt(uint32_t tick, const uint8_t* data, uint32_t size, long time, int after)
{
    return MoveTo(tick) ? InsertEvent(data, size, time, after) : 0;
}

int CArdelMidiBuffer::InsertEventExAt(uint32_t tick, uint32_t time, const uint8_t* data, uint32_t size)
{
    Settle();
    if (!m_stream || tick > kMaxClock) {
        return 0;
    }
    const uint32_t at = AppendData(data, size);
    if (at == 0xFFFFFFFF) {
        return 0;
    }
    m_stream->MoveTo(tick);
    if (m_stream->GetLocation() != CStreamBuffer::kOnEntry) {
        // With no entry at this tick the event goes behind the current position.
        return InsertEntry(at, size, time, 1);
    }
    tagArdelMidiEntry e{};
    m_stream->ReadEntry(&e);
    for (;;) {
        // The tick's entries are walked in order and the event goes before the first with a later
        // time, so entries of one tick stay sorted by time and equal times go behind.
        if (e.time > time) {
            return InsertEntry(at, size, time, 0);
        }
        // Past the tick's last entry, the stream steps back onto it and the event goes behind it.
        if (!m_stream->ReadNextEntry(&e) || m_stream->GetPosition() != tick) {
            m_stream->ReadPrevEntry(nullptr);
            return InsertEntry(at, size, time, 1);
        }
    }
}

int CArdelMidiBuffer::ReadNextEntry(tagArdelMidiEntry* entry)
{
    Settle();
    return m_stream ? m_stream->ReadNextEntry(entry) : 0;
}

int CArdelMidiBuffer::ReadPrevEntry(tagArdelMidiEntry* entry)
{
    Settle();
    return m_stream ? m_stream->ReadPrevEntry(entry) : 0;
}

int CArdelMidiBuffer::ReadEntry(tagArdelMidiEntry* entry) const
{
    Settle();
    return m_stream ? m_stream->ReadEntry(entry) : 0;
}

int CArdelMidiBuffer::UpDate(const tagArdelMidiEntry* entry)
{
    Settle();
    return m_stream ? m_stream->WriteEntry(entry) : 0;
}

void CArdelMidiBuffer::SeekToBegin()
{
    Settle();
    if (m_stream) {
        m_stream->SeekToBegin();
    }
}

uint32_t CArdelMidiBuffer::GetPosition() const
{
    Settle();
    return m_stream ? m_stream->GetPosition() : 0;
}

uint32_t CArdelMidiBuffer::GetEntryCount() const
{
    Settle();
    return m_stream ? m_stream->GetEntryCount() : 0;
}

uint32_t CArdelMidiBuffer::ReadEvent(uint32_t offset, uint8_t* dest, uint32_t size)
{
    if (!dest || offset >= m_data.size()) {
        return 0;
    }
    // Copies at most what m_data holds from offset: 10 bytes asked at offset 95 of 100 give 5.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, m_data.size() - offset));
    std::memcpy(dest, m_data.data() + offset, n);
    return n;
}

uint32_t CArdelMidiBuffer::GetDelay(const tagArdelMidiMessageHead* head)
{
    // The delay is a 14-bit value in two 7-bit bytes, bytes[20] high and bytes[23] low: 2 and 44
    // give 300.
    return head ? uint32_t{head->bytes[20]} * 128 + head->bytes[23] : 0;
}

int CArdelMidiBuffer::SetDelay(tagArdelMidiMessageHead* head, int ms)
{
    // Milliseconds above 16383 lose their high bits.
    head->bytes[23] = static_cast<uint8_t>(ms & 0x7F);
    head->bytes[20] = static_cast<uint8_t>((ms >> 7) & 0x7F);
    return 1;
}

uint32_t CArdelMidiBuffer::GetNoteDuration(const tagArdelNoteMidiMessage* note)
{
    // The note's duration uses the same 7-bit pair layout at bytes 50 and 53.
    return note ? uint32_t{note->bytes[50]} * 128 + note->bytes[53] : 0;
}

uint32_t CArdelMidiBuffer::SeekToTimePosition(uint32_t ms)
{
    Settle();
    if (!m_stream) {
        return 0;
    }
    m_stream->SeekToBegin();
    uint32_t found = 0;
    bool any = false;
    tagArdelMidiEntry e{};
    while (m_stream->ReadNextEntry(&e)) {
        tagArdelMidiMessageHead head{};
        // The delay counts only when the whole head could be read; shorter events use their time
        // alone.
        const uint32_t n = ReadEvent(e.offset, head.bytes, std::min<uint32_t>(e.size, sizeof head));
        const uint32_t effect = e.time + (n == sizeof head ? GetDelay(&head) : 0);
        // At the first entry whose effective time passes ms the stream steps back, so it rests on
        // the last entry read that was not after ms.
        if (effect > ms) {
            m_stream->ReadPrevEntry(nullptr);
            break;
        }
        found = effect;
        any = true;
        if (effect == ms) {
            break;
        }
    }
    // When even the first entry lies past ms, the stream is rewound and 0 returned.
    if (!any) {
        m_stream->SeekToBegin();
        return 0;
    }
    // Reading past the last entry leaves the stream at its end; stepping back puts it on that
    // entry.
    if (m_stream->GetLocation() == CStreamBuffer::kOnEnd) {
        m_stream->ReadPrevEntry(nullptr);
    }
    return found;
}

int CArdelMidiBuffer::SetLoopEndState(uint32_t ms)
{
    SeekToTimePosition(ms);
    // The state becomes 1 only when ms falls inside a note, start <= ms < start + duration: a note
    // at 1000 lasting 200 sets it for 1100 but not for 1200.
    m_loopEndState = 0;
    if (!m_stream) {
        return 1;
    }
    tagArdelMidiEntry e{};
    int ok = m_stream->ReadEntry(&e);
    // When the stream is not on an entry, reading starts from the next one.
    if (!ok) {
        ok = m_stream->ReadNextEntry(&e);
    }
    for (; ok; ok = m_stream->ReadNextEntry(&e)) {
        tagArdelNoteMidiMessage note{};
        // Only complete note groups are checked; other events are skipped.
        if (e.size < sizeof note || ReadEvent(e.offset, note.bytes, sizeof note) != sizeof note ||
            note.bytes[2] != kArdelGroupNote) {
            continue;
        }
        tagArdelMidiMessageHead head{};
        std::memcpy(head.bytes, note.bytes, sizeof head);
        const uint64_t start = uint64_t{e.time} + GetDelay(&head);
        // The first note starting after ms ends the search with state 0.
        if (ms < start) {
            return 1;
        }
        if (ms < start + GetNoteDuration(&note)) {
            m_loopEndState = 1;
            return 1;
        }
    }
    return 1;
}

int CArdelMidiBuffer::CreateChaseTable(std::vector<void*>& table, uint32_t /*delay*/)
{
    table.clear();
    return 0;
}

int CArdelMidiBuffer::WriteGroup(const tagArdelMidiRealtimeInfo& info, uint32_t moment, uint32_t delay,
                                 const uint8_t* bytes, uint32_t size)
{
    if (!m_stream || !bytes || size == 0) {
        return 0;
    }
    // The send moment is moved earlier by the delay, floored at 0, and mapped to a tick through
    // info's map and index.
    const uint32_t sent = moment - std::min(moment, delay);
    const uint32_t tick = CArdelMidiClock::SearchTickPosition(sent, info.map, info.index);
    const uint32_t at = AppendData(bytes, size);
    if (at == 0xFFFFFFFF || tick > kMaxClock) {
        return 0;
    }
    try {
        if (m_mode == kSynthesisMode) {
            // Synthesis mode keeps the whole group as one waiting entry with its send time for
            // ordering.
            m_pending.push_back({tick, sent, at, size, 0});
            return 1;
        }
        // File mode: one entry per message, spaced by the interval.
        for (uint32_t k = 0; k + 3 <= size; k += 3) {
            // Tick 1000, interval 10 and nine bytes give messages at 1000, 1010 and 1020; trailing
            // bytes short of three are not entered.
            const uint64_t t = uint64_t{tick} + uint64_t{k / 3} * m_interval;
            m_pending.push_back({static_cast<uint32_t>(std::min<uint64_t>(t, kMaxClock)), 0, at + k, 3, 0});
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void CArdelMidiBuffer::RaiseEnd(uint32_t tick, uint32_t time)
{
    // The end only ever rises; smaller values are ignored.
    m_endTick = std::max(m_endTick, tick);
    m_endTime = std::max(m_endTime, time);
}
