/*
 * Keeps records in 1024-slot pages that never move, so a record's address holds while more pages
 * are added, and freed slot numbers go on a stack that Add takes from first. An id puts the slot's
 * reuse count in its top byte and the slot number plus one in its low 24 bits. Find and Free
 * accept an id only while its slot is in use and the count still matches.
 */
#include "seqlib/model/EventRecordTable.h"

#include <new>

uint32_t CEventRecordTable::Add(const tagChartSeqEvent& record)
{
    uint32_t slot;
    try {
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else {
            if (m_slots >= kMaxSlots) {
                return 0;
            }
            if (m_slots % kPageSize == 0) {
                m_pages.emplace_back(new Slot[kPageSize]);
            }
            slot = m_slots++;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    Slot& s = m_pages[slot / kPageSize][slot % kPageSize];
    s.record = record;
    s.used = true;
    ++m_live;
    // Slot 5 with reuse count 2 gives 0x02000006. The +1 keeps ids nonzero, and kMaxSlots caps the
    // low bits at 0xFFFFF0, so no id reaches kEndMarkWord.
    return uint32_t{s.reuse} << 24 | (slot + 1);
}

CEventRecordTable::Slot* CEventRecordTable::SlotOf(uint32_t id) const
{
    uint32_t number = id & 0xFFFFFF;
    if (number == 0 || number > m_slots) {
        return nullptr;
    }
    uint32_t slot = number - 1;
    Slot& s = m_pages[slot / kPageSize][slot % kPageSize];
    if (!s.used || s.reuse != (id >> 24)) {
        return nullptr;
    }
    return &s;
}

tagChartSeqEvent* CEventRecordTable::Find(uint32_t id)
{
    Slot* s = SlotOf(id);
    return s ? &s->record : nullptr;
}

const tagChartSeqEvent* CEventRecordTable::Find(uint32_t id) const
{
    Slot* s = SlotOf(id);
    return s ? &s->record : nullptr;
}

void CEventRecordTable::Free(uint32_t id)
{
    Slot* s = SlotOf(id);
    if (!s) {
        return;
    }
    s->used = false;
    // Raising the count makes every id issued so far for this slot resolve to nothing; the uint8_t
    // wraps after 256 frees.
    ++s->reuse;
    --m_live;
    try {
        m_free.push_back((id & 0xFFFFFF) - 1);
    } catch (const std::bad_alloc&) {
        // The slot is simply not reused.
    }
}

void CEventRecordTable::Clear()
{
    m_pages.clear();
    m_free.clear();
    m_slots = 0;
    m_live = 0;
}
