// The planned score's segment lists: three time-ordered chains (phonetic units, expressions such
// as attacks, transitions, releases and gaps, and vibrato parts). CSegmentNode is the base of the
// three segment kinds; CSegmentTimeList keeps segments in start-time order with a search cursor
// for neighbouring queries; CSegmentList adds the builder's time queries (FindAt, Append,
// Remove, RemoveUpTo). A list owns its segments. One thread (the engine instance's). Nothing
// fails; queries answer null where no segment fits.
#pragma once

#include "engine/db/Envelope.h"
#include "engine/plan/LinkedChain.h"

#include <array>
#include <cstdint>
#include <memory>

namespace cx {

class CDBEntryRef;
class CPhoneticUnit;

class CSegmentNode : public ChainLinks<CSegmentNode> {
public:
    static constexpr int32_t kUnit = 1;
    static constexpr int32_t kExpression = 2;
    static constexpr int32_t kVibrato = 3;

    // Segment flags of the score builder.
    static constexpr uint32_t kProvisional = 1;
    static constexpr uint32_t kCutAway = 128;

    CSegmentNode(int32_t segmentKind, double segmentStart, double segmentLength)
        : kind(segmentKind), start(segmentStart), length(segmentLength)
    {
    }
    virtual ~CSegmentNode() = default;

    // 0 clears both flag words; 1 or 128 set the flag word to exactly that value (and clear the
    // second); any other value is added to the flag word.
    void SetFlags(uint32_t value);
    // Stores the length; every later segment of the list moves by the change.
    void SetLength(double newLength);
    double End() const { return start + length; }

    uint8_t fixed = 0;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t id = -1;
    int32_t kind;
    double start;
    double length;
};

// A phonetic unit on the time line.
class CUnitSegment : public CSegmentNode {
public:
    CUnitSegment(const CPhoneticUnit& unit, double segmentStart);

    int32_t firstPhoneme = -1;
    int32_t secondPhoneme = -1;
    // Working state of the frame synthesis, which this side never sets.
    std::array<float, 2> synthLevels{100000.0f, 100000.0f};
    std::array<int32_t, 11> synthWords{};
    CEnvelope synthEnvelope;
    int32_t articulation = 0;
    double firstPart = 0.0;
    double secondPart = 0.0;
    uint8_t language = 0;
    uint8_t program = 0;
};

// An expression or vibrato part made from an entry reference: its part kind, style name and ids.
class CEntrySegment : public CSegmentNode {
public:
    static constexpr size_t kNameBytes = 32;

    CEntrySegment(int32_t segmentKind, const CDBEntryRef& ref, int32_t part, double segmentStart);
    const char* Name() const { return name.data(); }

    int32_t partKind;
    std::array<char, kNameBytes> name{};
    int32_t itemNumber = 0;
    int32_t bankSelect = -1;
    int32_t programChange = -1;
};

// Part kinds: 0 gap, 4 note attack, 5 note release, 6 note-to-note transition.
class CExpressionSegment : public CEntrySegment {
public:
    CExpressionSegment(const CDBEntryRef& ref, double segmentStart);
};

// Part kinds: 0 gap, 1 vibrato body, 2 after-part, 3 before-part.
class CVibratoPartSegment : public CEntrySegment {
public:
    CVibratoPartSegment(const CDBEntryRef& ref, double segmentStart);
};

class CSegmentTimeList {
public:
    CSegmentTimeList() = default;
    virtual ~CSegmentTimeList() = default;
    CSegmentTimeList(const CSegmentTimeList&) = delete;
    CSegmentTimeList& operator=(const CSegmentTimeList&) = delete;

    // Into start-time order, after the segments that start at the same time.
    CSegmentNode* Insert(std::unique_ptr<CSegmentNode> segment);
    CSegmentNode* FindAtOrBefore(double time);
    // The segment and every later one move by delta.
    static void Shift(CSegmentNode* first, double delta);
    void Unlink(CSegmentNode* segment) { m_segments.Remove(segment); }
    // Removes every segment; 0.
    int Clear();

    CSegmentNode* SeekHead() { return m_segments.SeekFirst(); }
    CSegmentNode* SeekTail() { return m_segments.SeekLast(); }
    CSegmentNode* StepBack();
    CSegmentNode* GetCurrent() const { return m_segments.GetCurrent(); }
    CSegmentNode* Head() const { return m_segments.First(); }
    CSegmentNode* Tail() const { return m_segments.Last(); }
    int32_t Count() const { return m_segments.Count(); }

private:
    LinkedChain<CSegmentNode> m_segments;
};

class CSegmentList : public CSegmentTimeList {
public:
    // The segment that covers the time (a segment starting less than 1e-8 s later counts), or
    // null in a gap or after the end.
    CSegmentNode* FindAt(double time);
    // With a reference segment: s takes its start and lands before it, the reference and every
    // later segment moving by s's length. Without: s starts at the tail's end.
    CSegmentNode* Append(std::unique_ptr<CSegmentNode> segment, CSegmentNode* reference = nullptr);
    // Unlinks the segment; with close, every later segment moves back by its length.
    void Remove(CSegmentNode* segment, bool close);
    // Removes the segment and every segment before it.
    void RemoveUpTo(CSegmentNode* segment);
};

}  // namespace cx
