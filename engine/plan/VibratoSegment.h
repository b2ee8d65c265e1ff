// CVibratoSegment: a note's vibrato plan. It divides the note into the time before its vibrato,
// the vibrato body and the time after it (by the note event's delay and body words), checks that
// the vibrato item has an entry in the expression database, and re-derives the same three parts
// of the previous note so that a vibrato running on across a legato boundary can be continued.
// The parts always lie within their note. Borrows the note syllable and the unit list of the
// note's phonetic timeline. One thread. Plan answers 1 when every part was derived, else 0.
#pragma once

#include "engine/plan/DBEntryRef.h"

#include <cstdint>

namespace cx {

class CNoteSyllable;
class CPhoneticUnitList;

class CVibratoSegment {
public:
    static constexpr uint8_t kNoPhoneme = 255;

    CVibratoSegment(CNoteSyllable* syllable, const CPhoneticUnitList* units);
    virtual ~CVibratoSegment() = default;

    int Plan();
    // Seconds of the member's vibrato sample: 0 when the item has no entry (the member then
    // loses its item, ids and style), -1 for a failure.
    double FetchLength(CDBEntryRef* member, uint8_t phoneme);

    uint32_t continues = 0;
    int32_t item = 0;
    int32_t bodyWord = 0;
    int32_t delayWord = 0;
    uint32_t previousContinues = 0;
    int32_t previousItem = 0;
    int32_t previousBodyWord = 0;
    int32_t previousDelayWord = 0;

    CDBEntryRef previousBefore;
    CDBEntryRef previousBody;
    CDBEntryRef previousAfter;
    CDBEntryRef gap;
    CDBEntryRef before;
    CDBEntryRef body;
    CDBEntryRef after;

private:
    int Load();
    int PlanPrevious();
    int PlanOwn();

    CNoteSyllable* m_syllable;
    const CPhoneticUnitList* m_units;
};

// A word's share of a length: 64 is exactly half, any other word w gives length x w / 127.
double WordShare(double length, int32_t word);

}  // namespace cx
