/*
 * Both buffers use 12-byte entries whose second word is the one reported by SeekNext and SeekPrev.
 * The event buffer maps ids to records it owns; an id is handed out by RegisterRecord before its
 * entry is added.
 */
#include "seqlib/model/PexBuffers.h"

namespace {

constexpr uint32_t kPexEntrySize = 12;
constexpr uint32_t kPexBlockSize = 2048;

template <typename Entry>
uint32_t NextWord(CStreamBuffer& s)
{
    Entry e;
    return s.ReadNextEntry(&e) ? e.word : kStatusAfterLast;
}

template <typename Entry>
uint32_t PrevWord(CStreamBuffer& s)
{
    Entry e;
    return s.ReadPrevEntry(&e) ? e.word : kStatusBeforeFirst;
}

struct Header12 {
    uint32_t delta;
    uint32_t word;
    uint32_t third;
};
static_assert(sizeof(Header12) == kPexEntrySize);

}  // namespace

// Frees every owned record when the buffer goes away.
CPexEventBuffer::~CPexEventBuffer()
{
    RemoveAll();
}

int CPexEventBuffer::Create()
{
    return CStreamBuffer::Create(kPexEntrySize, kPexBlockSize, CExtendBuffer::kHeap);
}

// Ids start at 1, so 0 can signal failure. Numbering stops before reaching kEndMarkWord.
uint32_t CPexEventBuffer::RegisterRecord(std::unique_ptr<CPexRecord> record)
{
    if (!record || m_nextId == kEndMarkWord) {
        return 0;
    }
    uint32_t id = m_nextId++;
    m_records[id] = std::move(record);
    return id;
}

CPexRecord* CPexEventBuffer::GetRecord(uint32_t id) const
{
    auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : it->second.get();
}

int CPexEventBuffer::RemoveEvent()
{
    tagPexEventEntry e;
    // Only an entry under the cursor is removed, and its record is erased before the entry.
    if (GetLocation() != kOnEntry || !ReadEntry(&e)) {
        return 0;
    }
    m_records.erase(e.id);
    return RemoveEntry();
}

void CPexEventBuffer::RemoveAll()
{
    m_records.clear();
    // Ids restart at 1. Empty is called only when the stream was created, that is, when it has an
    // entry size.
    m_nextId = 1;
    if (GetEntrySize()) {
        Empty();
    }
}

uint32_t CPexEventBuffer::SeekNext()
{
    return NextWord<Header12>(*this);
}

uint32_t CPexEventBuffer::SeekPrev()
{
    return PrevWord<Header12>(*this);
}

int CPexControllerBuffer::Create()
{
    return CStreamBuffer::Create(kPexEntrySize, kPexBlockSize, CExtendBuffer::kHeap);
}

uint32_t CPexControllerBuffer::SeekNext()
{
    return NextWord<Header12>(*this);
}

uint32_t CPexControllerBuffer::SeekPrev()
{
    return PrevWord<Header12>(*this);
}
