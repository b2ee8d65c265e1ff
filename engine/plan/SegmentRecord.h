// CSegmentRecord: one timed part of a note that the planner hands to the synthesis (an
// expression entry reference with its time points and two optional shape curves), and
// CSegmentRecordQueue, the growable queue of records a note hands on. A record owns its curves,
// the queue its records. One thread. Failures are result codes (1 for a missing target or a
// disabled queue).
#pragma once

#include "engine/plan/BreakpointCurve.h"
#include "engine/plan/DBEntryRef.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CSegmentRecord : public CDBEntryRef {
public:
    CSegmentRecord() = default;
    ~CSegmentRecord() override = default;
    CSegmentRecord(const CSegmentRecord&) = delete;
    CSegmentRecord& operator=(const CSegmentRecord&) = delete;

    // The reference's reset (the kind stays), then every own field 0 and both curves deleted.
    void Reset(int32_t expectedKind);
    // Makes target an exact copy (type code included; curves copied deeply). 1 without target.
    int CopyTo(CSegmentRecord* target) const;

    std::array<int32_t, 3> words{};
    uint8_t flag = 0;
    std::array<double, 5> timesA{};
    double single = 0.0;
    std::array<double, 5> timesB{};
    std::unique_ptr<CBreakpointCurve> curve1;
    std::unique_ptr<CBreakpointCurve> curve2;
};

class CSegmentRecordQueue {
public:
    explicit CSegmentRecordQueue(int32_t enable) : m_enable(enable) {}
    virtual ~CSegmentRecordQueue() = default;

    // Appends one empty record and makes it current; 1 when the queue is disabled.
    int AddNew();
    CSegmentRecord* At(int32_t index) const;
    CSegmentRecord* Current() const { return At(m_current); }
    int32_t CurrentIndex() const { return m_current; }
    int32_t Count() const { return static_cast<int32_t>(m_records.size()); }

private:
    int32_t m_enable;
    int32_t m_current = 0;
    std::vector<std::unique_ptr<CSegmentRecord>> m_records;
};

}  // namespace cx

namespace cx {

// The six records a note transition plan fills: lead gap, attack, previous tail, note-to-note,
// body and release, each keeping its kind.
class CSegmentRecordSet {
public:
    enum Role { kLeadGap, kAttack, kPreviousTail, kNoteToNote, kBody, kRelease, kRoleCount };
    static constexpr std::array<int32_t, kRoleCount> kKinds = {0, 4, 8, 6, 7, 5};

    CSegmentRecordSet();
    virtual ~CSegmentRecordSet() = default;

    void ResetAll();
    // Queues copies of the records that have a length: lead gap and attack after silence,
    // previous tail and note-to-note when legato; then body and release when silence follows.
    // The queue is made with the enable word at the first record. 1 when a copy fails, else 0.
    int QueueRecords(bool afterSilence, bool silenceFollows, std::unique_ptr<CSegmentRecordQueue>& queue,
                     int32_t enable) const;
    CSegmentRecord& operator[](Role role) { return m_records[size_t(role)]; }
    const CSegmentRecord& operator[](Role role) const { return m_records[size_t(role)]; }

private:
    std::array<CSegmentRecord, kRoleCount> m_records;
};

}  // namespace cx
