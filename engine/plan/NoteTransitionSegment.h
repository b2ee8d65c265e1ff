// CNoteTransitionSegment: a note's transition plan. It decides the expression units around the
// note's pitch (an attack after silence or a note-to-note transition from a legato previous
// note; a release before silence or a transition into the next note), reads their lengths from
// the expression database, places them on the time line around the note's phonetic units,
// shortens them when the note is too short, and queues the segment records the synthesis plays.
// Borrows the note syllable and the phonetic timeline; owns its record queue. One thread.
// Plan and BuildRecords answer 1 for success, 0 for failure.
#pragma once

#include "engine/plan/DBEntryRef.h"
#include "engine/plan/SegmentRecord.h"

#include <cstdint>
#include <memory>

namespace cx {

class CNoteSyllable;
class CPhoneticTimeline;

class CNoteTransitionSegment {
public:
    CNoteTransitionSegment(CNoteSyllable* syllable, CPhoneticTimeline* timeline);
    virtual ~CNoteTransitionSegment() = default;

    int Plan();
    int BuildRecords();
    // Seconds of the member's expression entry: 0 when the item has none (the member loses its
    // item number), -1 for a failure.
    double FetchLength(CDBEntryRef* member, uint8_t phoneme);
    int LoadLengths();

    CSegmentRecordQueue* Queue() const { return m_queue.get(); }
    CSegmentRecordSet& Records() { return m_records; }

    double previousOffset = 0.0;
    CDBEntryRef leadGap;
    CDBEntryRef attack;
    CDBEntryRef body;
    CDBEntryRef release;
    CDBEntryRef incoming;
    CDBEntryRef outgoing;
    CDBEntryRef previousTail;

private:
    void PlaceAfterSilence();
    bool PlaceLegato();
    bool Squeeze();
    // Adds a body shorter than a step to x or y; false when neither can take it.
    bool Absorb(CDBEntryRef& x, CDBEntryRef& y);
    bool FitIncoming();
    double ScanLength() const;
    // The release or the outgoing transition, whichever the note ends with.
    CDBEntryRef& Ending();

    CSegmentRecordSet m_records;
    std::unique_ptr<CSegmentRecordQueue> m_queue;
    CNoteSyllable* m_syllable;
    CPhoneticTimeline* m_timeline;
};

// The length multiplier m[v], and the attack and release pitch offsets a[v] and r[v] in cents.
double LengthMultiplier(int v);
double AttackOffset(int v);
double ReleaseOffset(int v);

}  // namespace cx
