// The editor's flat copies: CPexEventBuffer holds copied notes, dynamics and singer events as
// 12-byte entries {delta, kind, id} whose id names a record the buffer owns; CPexControllerBuffer
// holds copied break points {delta, id, value} and owns nothing. The records are the editor's
// own types, derived from CPexRecord and owning what they refer to. One thread at a time;
// failures are 0 results.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "seqlib/model/StreamBuffer.h"

// Base of the records a CPexEventBuffer owns; deleted through the virtual destructor.
struct TRUX_API CPexRecord {
    virtual ~CPexRecord() = default;
};

class TRUX_API CPexEventBuffer : public CStreamBuffer {
public:
    CPexEventBuffer() = default;
    ~CPexEventBuffer();

    int Create();
    // Takes the record over; its id goes into the entry given to AddEvent / InsertEvent.
    // 0 when no id is left.
    uint32_t RegisterRecord(std::unique_ptr<CPexRecord> record);
    CPexRecord* GetRecord(uint32_t id) const;

    int ReadEvent(tagPexEventEntry* entry) const { return ReadEntry(entry); }
    int WriteEvent(const tagPexEventEntry* entry) { return WriteEntry(entry); }
    int AddEvent(const tagPexEventEntry* entry) { return AddEntry(entry); }
    int InsertEvent(const tagPexEventEntry* entry) { return InsertEntry(entry, 1); }
    // Frees the current entry's record and removes the entry.
    int RemoveEvent();
    void RemoveAll();
    uint32_t SeekNext();  // the next entry's kind, 242 at the end
    uint32_t SeekPrev();  // the previous entry's kind, 241 at the beginning

private:
    std::unordered_map<uint32_t, std::unique_ptr<CPexRecord>> m_records;
    uint32_t m_nextId = 1;
};

class TRUX_API CPexControllerBuffer : public CStreamBuffer {
public:
    int Create();
    int ReadEvent(tagPexControllerEntry* entry) const { return ReadEntry(entry); }
    int WriteEvent(const tagPexControllerEntry* entry) { return WriteEntry(entry); }
    int AddEvent(const tagPexControllerEntry* entry) { return AddEntry(entry); }
    int InsertEvent(const tagPexControllerEntry* entry) { return InsertEntry(entry, 1); }
    int RemoveEvent() { return RemoveEntry(); }
    void RemoveAll() { Empty(); }
    uint32_t SeekNext();  // the next entry's id word, 242 at the end
    uint32_t SeekPrev();  // the previous entry's id word, 241 at the beginning
};
