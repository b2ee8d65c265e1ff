/*
 * Builds segments from phonetic units and entry references, and keeps the segment lists in
 * start-time order. Inserts and lookups go through the chain's FindAtOrBefore, with StartOf as the
 * key. Length changes, appends with a reference, and closing removals keep the time line
 * contiguous by shifting the start of every later segment. Shift is static and follows Next()
 * links, so it works on whatever chain the segment is in.
 */
#include "engine/plan/SegmentList.h"

#include "engine/plan/DBEntryRef.h"
#include "engine/plan/PhoneticUnit.h"

#include <cstring>

namespace cx {

namespace {

// FindAt counts a next segment that starts within this margin of the queried time as already
// reached. Without it, rounding in summed starts could leave a query in a false gap between two
// touching segments.
constexpr double kReachTolerance = 1e-8;

double StartOf(const CSegmentNode& s)
{
    return s.start;
}

}  // namespace

// Because the replacing values also zero flags2, setting kProvisional or kCutAway discards every
// flag set before it, while any other value is ORed in.
void CSegmentNode::SetFlags(uint32_t value)
{
    if (value == 0 || value == kProvisional || value == kCutAway) {
        flags = value;
        flags2 = 0;
    } else {
        flags |= value;
    }
}

void CSegmentNode::SetLength(double newLength)
{
    const double delta = newLength - length;
    // Example: a length going from 0.2 to 0.25 gives delta 0.05, and every later start moves 0.05
    // later. Shifting starts from Next(), so this segment's own start stays put. A zero delta
    // skips the walk.
    length = newLength;
    if (delta != 0.0)
        CSegmentTimeList::Shift(Next(), delta);
}

// The length is the unit's total. Articulation is 1 when the two phoneme indices differ and 0 when
// they are the same. Each phoneme index is widened from uint8_t, so kNoPhoneme arrives as 255, not
// -1.
CUnitSegment::CUnitSegment(const CPhoneticUnit& unit, double segmentStart)
    : CSegmentNode(kUnit, segmentStart, unit.total),
      firstPhoneme(unit.firstPhoneme),
      secondPhoneme(unit.secondPhoneme),
      articulation(unit.firstPhoneme != unit.secondPhoneme ? 1 : 0),
      firstPart(unit.first),
      secondPart(unit.second),
      language(unit.language),
      program(unit.program)
{
    // A breakpoint table of real values.
    synthEnvelope.Configure(3, 1, 1, -1000.0f, 1000.0f, 0.0f, 1, 0, 0);
}

CEntrySegment::CEntrySegment(int32_t segmentKind, const CDBEntryRef& ref, int32_t part, double segmentStart)
    : CSegmentNode(segmentKind, segmentStart, ref.length),
      partKind(part),
      itemNumber(ref.itemNumber),
      bankSelect(ref.bankSelect),
      programChange(ref.programChange)
{
    // "normal" is used when the reference gives no style name. Name starts zeroed and at most 31
    // bytes are copied, so the last byte stays 0 and a longer name is cut off.
    const std::string style = ref.StyleName().value_or("normal");
    std::memcpy(name.data(), style.data(), std::min(style.size(), kNameBytes - 1));
}

CExpressionSegment::CExpressionSegment(const CDBEntryRef& ref, double segmentStart)
    : CEntrySegment(kExpression, ref, ref.kind, segmentStart)
{
}

CVibratoPartSegment::CVibratoPartSegment(const CDBEntryRef& ref, double segmentStart)
    : CEntrySegment(kVibrato, ref, ref.subKind, segmentStart)
{
}

CSegmentNode* CSegmentTimeList::Insert(std::unique_ptr<CSegmentNode> segment)
{
    if (segment == nullptr)
        return nullptr;
    // Placing the new segment after the last one that starts at or before its start keeps equal
    // starts in arrival order.
    CSegmentNode* at = m_segments.FindAtOrBefore(segment->start, StartOf);
    return m_segments.InsertAfter(std::move(segment), at, false);
}

CSegmentNode* CSegmentTimeList::FindAtOrBefore(double time)
{
    return m_segments.FindAtOrBefore(time, StartOf);
}

void CSegmentTimeList::Shift(CSegmentNode* first, double delta)
{
    for (CSegmentNode* s = first; s != nullptr; s = s->Next())
        s->start += delta;
}

int CSegmentTimeList::Clear()
{
    m_segments.Clear();
    // Returns 1 only when segments remain after the chain's Clear.
    return m_segments.Count() == 0 ? 0 : 1;
}

CSegmentNode* CSegmentTimeList::StepBack()
{
    CSegmentNode* current = m_segments.GetCurrent();
    // At the head the cursor becomes null, and a null cursor stays null.
    m_segments.SetCurrent(current != nullptr ? current->Previous() : nullptr);
    return m_segments.GetCurrent();
}

CSegmentNode* CSegmentList::FindAt(double time)
{
    CSegmentNode* s = FindAtOrBefore(time);
    if (s == nullptr)
        return nullptr;
    // Example: with segments [0, 0.2) and [0.2, 0.5), a time of 0.2 minus 5e-11 finds the first
    // segment, but the second starts within the tolerance, so the second is returned.
    if (CSegmentNode* n = s->Next(); n != nullptr && time + kReachTolerance >= n->start)
        return n;
    // A segment ending exactly at the time does not cover it. A time past the tail's end, such as
    // 0.6 above, gives null.
    if (s->End() <= time)
        return nullptr;
    return s;
}

CSegmentNode* CSegmentList::Append(std::unique_ptr<CSegmentNode> segment, CSegmentNode* reference)
{
    if (segment == nullptr)
        return nullptr;
    if (reference != nullptr) {
        // Example: with a reference at 1.0 and a new length of 0.3, the new segment starts at 1.0
        // and the reference moves to 1.3. Insert then places the new segment before the reference.
        // In an empty list without a reference, the start is 0.
        segment->start = reference->start;
        Shift(reference, segment->length);
    } else {
        segment->start = Tail() != nullptr ? Tail()->End() : 0.0;
    }
    return Insert(std::move(segment));
}

void CSegmentList::Remove(CSegmentNode* segment, bool close)
{
    if (segment == nullptr)
        return;
    // Next and length are read before Unlink takes the segment out of the chain, so the closing
    // shift starts at its follower.
    CSegmentNode* next = segment->Next();
    const double length = segment->length;
    Unlink(segment);
    if (close)
        Shift(next, -length);
}

void CSegmentList::RemoveUpTo(CSegmentNode* segment)
{
    if (segment == nullptr)
        return;
    while (Head() != nullptr) {
        // Head is compared before it is unlinked, so the given segment is the last one removed. If
        // the segment is not in the list, the loop empties the list.
        const bool last = Head() == segment;
        Unlink(Head());
        if (last)
            break;
    }
}

}  // namespace cx
