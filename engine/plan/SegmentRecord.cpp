/*
 * Implements reset and deep copy of segment records, the queue's append and bounds-checked lookup,
 * and the record set that queues a note's records. QueueRecords picks the roles in play order and
 * copies each record with a positive length into a freshly appended queue slot. The queue is
 * created only on the first such record, so a note with none leaves it null.
 */
#include "engine/plan/SegmentRecord.h"

#include <iterator>
#include <vector>

namespace cx {

void CSegmentRecord::Reset(int32_t expectedKind)
{
    CDBEntryRef::Reset(expectedKind);
    words = {};
    flag = 0;
    timesA = {};
    single = 0.0;
    timesB = {};
    curve1.reset();
    curve2.reset();
}

namespace {

// A null source gives null, so copying drops the target's curve when the source has none.
// Otherwise a new curve is filled through CopyTo.
std::unique_ptr<CBreakpointCurve> CopyCurve(const std::unique_ptr<CBreakpointCurve>& source)
{
    if (source == nullptr)
        return nullptr;
    auto copy = std::make_unique<CBreakpointCurve>();
    source->CopyTo(*copy);
    return copy;
}

}  // namespace

int CSegmentRecord::CopyTo(CSegmentRecord* target) const
{
    if (target == nullptr)
        return 1;
    // Copying onto itself would change nothing, so it returns 0 at once.
    if (target == this)
        return 0;
    // The whole reference, type code included: a queued attack, release or note-to-note record
    // keeps the code that says which expression entry it plays.
    CopyRefTo(*target);
    target->words = words;
    target->flag = flag;
    target->timesA = timesA;
    target->single = single;
    target->timesB = timesB;
    // Assigning replaces, and so frees, any curve the target held before.
    target->curve1 = CopyCurve(curve1);
    target->curve2 = CopyCurve(curve2);
    return 0;
}

int CSegmentRecordQueue::AddNew()
{
    if (m_enable == 0)
        return 1;
    // The old count is the index of the record pushed next. Example: with two records, current
    // becomes 2.
    m_current = Count();
    m_records.push_back(std::make_unique<CSegmentRecord>());
    return 0;
}

CSegmentRecord* CSegmentRecordQueue::At(int32_t index) const
{
    // Out of range gives null, so Current() before the first AddNew is null.
    return index >= 0 && index < Count() ? m_records[size_t(index)].get() : nullptr;
}

}  // namespace cx

namespace cx {

CSegmentRecordSet::CSegmentRecordSet()
{
    // Each record takes its kind from kKinds by role index, so the enum order and kKinds must stay
    // aligned.
    for (size_t i = 0; i < m_records.size(); ++i)
        m_records[i].SetKind(kKinds[i]);
}

void CSegmentRecordSet::ResetAll()
{
    for (size_t i = 0; i < m_records.size(); ++i)
        m_records[i].Reset(kKinds[i]);
}

}  // namespace cx

namespace cx {

int CSegmentRecordSet::QueueRecords(bool afterSilence, bool silenceFollows,
                                    std::unique_ptr<CSegmentRecordQueue>& queue, int32_t enable) const
{
    // Example: after silence with no silence following, the order is lead gap then attack. A
    // legato note into silence queues previous tail, note-to-note, body and release.
    const Role onset[] = {afterSilence ? kLeadGap : kPreviousTail, afterSilence ? kAttack : kNoteToNote};
    const Role ending[] = {kBody, kRelease};
    std::vector<Role> order(std::begin(onset), std::end(onset));
    if (silenceFollows)
        order.insert(order.end(), std::begin(ending), std::end(ending));
    for (Role role : order) {
        const CSegmentRecord& record = m_records[size_t(role)];
        // The negated test also skips a NaN length.
        if (!(record.length > 0.0))
            continue;
        if (queue == nullptr)
            queue = std::make_unique<CSegmentRecordQueue>(enable);
        if (queue->AddNew() != 0 || record.CopyTo(queue->Current()) != 0)
            return 1;
    }
    return 0;
}

}  // namespace cx
