// The event records of one track, under 32-bit ids that the track's stream entries carry. An
// id holds a slot number and a reuse count, so a stale id (of a freed record) resolves to
// nothing rather than to another record, until its slot has been reused 256 times or the table
// is cleared (a track that empties its events starts its ids afresh). Ids are
// never 0 and never the end mark's word. Records keep their address while they live. Owns the
// records; one thread at a time; Add returns 0 when memory or ids run out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "seqlib/model/EventRecords.h"
#include "seqlib/model/TruxApi.h"

class TRUX_API CEventRecordTable {
public:
    uint32_t Add(const tagChartSeqEvent& record);
    tagChartSeqEvent* Find(uint32_t id);
    const tagChartSeqEvent* Find(uint32_t id) const;
    void Free(uint32_t id);
    void Clear();
    size_t GetCount() const { return m_live; }

private:
    struct Slot {
        tagChartSeqEvent record;
        uint8_t reuse = 0;
        bool used = false;
    };
    static constexpr uint32_t kPageSize = 1024;
    static constexpr uint32_t kMaxSlots = 0xFFFFF0;  // ids stay clear of 0xFFFFFFFE
    Slot* SlotOf(uint32_t id) const;

    std::vector<std::unique_ptr<Slot[]>> m_pages;
    uint32_t m_slots = 0;  // slots handed out so far
    std::vector<uint32_t> m_free;
    size_t m_live = 0;
};
