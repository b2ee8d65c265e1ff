// A time-ordered stream of fixed-size entries over a CExtendBuffer: each entry starts with a
// delta clock (ticks after the previous entry) and a second word the owner defines; an end mark
// {0x7FFFFFFF - stream length, 0xFFFFFFFE} closes the stream, so it always stands at clock
// 0x7FFFFFFF. A cursor stands on an entry, between entries, before the first or on the end
// mark. Clocks saturate at 0x7FFFFFFF: time added past that is dropped.
//
// The stream keeps a sparse index of (entry, clock) marks so that moving to a clock does not
// walk the whole stream; change the bytes only through the entry operations (the raw byte
// operations of the base drop the index). The stream never owns what its entries designate.
// One thread at a time; failures are 0 results.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/model/EventRecords.h"
#include "seqlib/model/ExtendBuffer.h"

struct tagClockPosition {
    uint32_t clock;   // clock of the current entry
    uint32_t offset;  // cursor offset past it
};

struct tagLocateMarker {
    uint32_t location;
    uint32_t byteOffset;
    uint32_t clock;
    uint32_t offset;
};

class TRUX_API CStreamBuffer : public CExtendBuffer {
public:
    // Location states of the cursor.
    static constexpr uint32_t kBeforeFirst = 0xFFFFFFFF;
    static constexpr uint32_t kOnEntry = 0;
    static constexpr uint32_t kBetween = 1;
    static constexpr uint32_t kOnEnd = 0xFFFFFFFE;

    CStreamBuffer() = default;

    // 0 for entrySize below 8 or when the blocks cannot be made; blocks keep the largest
    // multiple of the entry size that fits the size asked.
    int Create(uint32_t entrySize, uint32_t blockSize, int allocFlags);

    void SeekToBegin();
    void SeekToEnd();
    // Moves to the first entry at the clock, else between entries, else onto the end mark;
    // returns the clock asked, capped at 0x7FFFFFFF.
    uint32_t MoveTo(uint32_t clock);
    void GetPosition(tagClockPosition* pos) const;
    uint32_t GetPosition() const { return m_clock + m_offset; }
    uint32_t GetLocation() const { return m_location; }
    uint32_t GetStreamLength() const;
    uint32_t GetEntrySize() const { return m_entrySize; }
    uint32_t GetEntryCount() const;
    const tagEventEntryHdr& GetCurrentHeader() const { return m_hdr; }

    void StoreLocation(tagLocateMarker* marker) const;
    void RestoreLocation(const tagLocateMarker* marker, int reread);

    int ReadNextEntry(void* entry);
    int ReadPrevEntry(void* entry);
    int ReadEntry(void* entry) const;
    int WriteEntry(const void* entry);
    int AddEntry(const void* entry);
    // Appends count entries laid out back to back, as count AddEntry calls would; 0 (nothing
    // added) when one of them carries the end mark's word or memory fails.
    int AddEntries(const void* entries, uint32_t count);
    int InsertEntry(const void* entry, int after);
    int RemoveEntry();
    int InsertTime(uint32_t ticks);
    int RemoveTime(uint32_t ticks);
    void Empty();

protected:
    int IsValidLocation() const;
    void OnBytesChanged() override;

private:
    struct Mark {
        uint32_t entry;
        uint32_t clock;
    };
    uint32_t EndMarkOffset() const { return GetSize() - 8; }
    tagEventEntryHdr HeaderAt(uint32_t byteOffset) const;
    // Copies a caller's entry into buf and its header into header; false for a null entry,
    // an uncreated stream or an entry that carries the end mark's word.
    bool TakeEntry(const void* entry, uint8_t* buf, tagEventEntryHdr& header) const;
    void SetDeltaAt(uint32_t byteOffset, uint32_t delta);
    void AddToEndMark(int64_t ticks);  // the end mark's delta changes by ticks
    void SetOnEntry(uint32_t after, uint32_t clock);
    void SetOnEnd(uint32_t offset);
    void SetBefore();
    void SetBetween(uint32_t after, uint32_t clock, uint32_t offset);
    // Index upkeep after the stream changed at entry number `entry`.
    void MarksInserted(uint32_t entry, uint32_t clock);
    void MarksRemoved(uint32_t entry);
    void MarksShifted(uint32_t fromEntry, uint32_t ticks);
    void MarksTruncated(uint32_t fromEntry);

    uint32_t m_entrySize = 0;
    uint32_t m_location = kBeforeFirst;
    tagEventEntryHdr m_hdr{0, 0xFFFFFFFF};
    uint32_t m_after = 0;   // byte offset just after the current entry
    uint32_t m_clock = 0;   // clock of the current entry
    uint32_t m_offset = 0;  // cursor clock past it
    std::vector<Mark> m_marks;   // sorted by entry (and so by clock)
    uint32_t m_marksCover = 0;   // entries below this are covered by marks
};
