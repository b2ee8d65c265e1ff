// Segment lists: time order, the covering segment at a time, appends before a reference,
// removal with and without closing the gap, and lengths that move the later segments.
#include "engine/plan/DBEntryRef.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/SegmentList.h"

#include <gtest/gtest.h>

#include <vector>

namespace cx {
namespace {

// Builds an expression segment whose length comes from the reference. Insert uses the given start;
// Append places the segment itself, so the second Gap(0.5) below, made with start 0, lands at 1.0.
std::unique_ptr<CSegmentNode> Gap(double length, double start = 0.0)
{
    CDBEntryRef ref;
    ref.SetKind(0);
    ref.length = length;
    return std::make_unique<CExpressionSegment>(ref, start);
}

// Walks from Head through Next and records each segment's start and length, so one comparison
// checks order and positions at once.
std::vector<std::pair<double, double>> Layout(const CSegmentTimeList& list)
{
    std::vector<std::pair<double, double>> layout;
    for (const CSegmentNode* s = list.Head(); s != nullptr; s = s->Next())
        layout.emplace_back(s->start, s->length);
    return layout;
}

TEST(SegmentList, InsertKeepsStartOrderWithTiesAfter)
{
    CSegmentList list;
    CSegmentNode* b = list.Insert(Gap(1.0, 2.0));
    CSegmentNode* a = list.Insert(Gap(1.0, 1.0));
    CSegmentNode* c = list.Insert(Gap(0.5, 2.0));  // the same start as b: after it
    CSegmentNode* d = list.Insert(Gap(0.5, 0.0));
    EXPECT_EQ(list.Head(), d);
    EXPECT_EQ(d->Next(), a);
    EXPECT_EQ(a->Next(), b);
    EXPECT_EQ(b->Next(), c);
    EXPECT_EQ(list.Tail(), c);
    EXPECT_EQ(list.Count(), 4);
    // SeekTail makes the tail the current node and returns it; StepBack moves the current node
    // back to b, which GetCurrent then reports.
    EXPECT_EQ(list.SeekTail(), c);
    EXPECT_EQ(list.StepBack(), b);
    EXPECT_EQ(list.GetCurrent(), b);
}

TEST(SegmentList, FindAtCoversSegmentsAndLeavesGaps)
{
    CSegmentList list;
    list.Insert(Gap(1.0, 0.0));
    list.Insert(Gap(1.0, 2.0));  // a gap from 1 s to 2 s
    struct Case {
        double time;
        double start;  // of the segment found; -1 none
    };
    // The first segment covers [0, 1): 1.0 finds nothing, and 3.0 misses the second one. Just
    // below a start a small tolerance applies: 2.0 - 1e-9 already finds the segment at 2.0, while
    // 2.0 - 2e-8 still falls in the gap.
    const Case cases[] = {
        {0.0, 0.0}, {0.5, 0.0}, {1.0, -1.0}, {1.5, -1.0}, {2.0 - 1e-9, 2.0}, {2.0 - 2e-8, -1.0},
        {2.5, 2.0}, {3.0, -1.0}, {-0.5, -1.0}, {0.999, 0.0},
    };
    for (const Case& c : cases) {
        const CSegmentNode* s = list.FindAt(c.time);
        if (c.start < 0.0) {
            EXPECT_EQ(s, nullptr) << c.time;
        } else {
            ASSERT_NE(s, nullptr) << c.time;
            EXPECT_EQ(s->start, c.start) << c.time;
        }
    }
}

TEST(SegmentList, AppendBeforeAReferenceMovesItAndEverythingAfter)
{
    CSegmentList list;
    EXPECT_EQ(list.Append(Gap(1.0))->start, 0.0);
    CSegmentNode* second = list.Append(Gap(0.5));
    list.Append(Gap(0.25));
    EXPECT_EQ(Layout(list), (std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, 0.5}, {1.5, 0.25}}));
    // The new segment takes second's old start 1.0 and pushes second to 1.2 and the last one from
    // 1.5 to 1.7.
    CSegmentNode* inserted = list.Append(Gap(0.2), second);
    EXPECT_EQ(inserted->Next(), second);
    EXPECT_EQ(Layout(list),
              (std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, 0.2}, {1.2, 0.5}, {1.7, 0.25}}));

    // Shortening second from 0.5 to 0.3 pulls the last segment back from 1.7 to 1.5.
    second->SetLength(0.3);
    EXPECT_EQ(Layout(list),
              (std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, 0.2}, {1.2, 0.3}, {1.5, 0.25}}));

    // Closing the gap moves each later segment back by the removed 0.2.
    list.Remove(inserted, true);
    EXPECT_EQ(Layout(list), (std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, 0.3}, {1.3, 0.25}}));
    // Without closing the gap the others keep their starts, so the list now begins at 1.0.
    list.Remove(list.Head(), false);
    EXPECT_EQ(Layout(list), (std::vector<std::pair<double, double>>{{1.0, 0.3}, {1.3, 0.25}}));
    list.Append(Gap(0.1));
    // Append put the new segment at the tail's end, 1.3 + 0.25 = 1.55; RemoveUpTo drops the head
    // and the node given, and the survivor keeps its start.
    list.RemoveUpTo(list.Head()->Next());
    EXPECT_EQ(Layout(list), (std::vector<std::pair<double, double>>{{1.55, 0.1}}));
    EXPECT_EQ(list.Clear(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.FindAt(1.6), nullptr);
}

TEST(SegmentList, FlagsAndSegmentsMadeFromUnitsAndReferences)
{
    CSegmentNode node(CSegmentNode::kExpression, 0.0, 1.0);
    struct Step {
        uint32_t value, flags;
    };
    const Step steps[] = {{2, 2}, {4, 6}, {1, 1}, {16, 17}, {128, 128}, {0, 0}};
    // The expected values trace SetFlags: 4 after 2 gives 6 and 16 after 1 gives 17, while 1, 128
    // and 0 replace what was there. flags2 reads 0 at the end.
    node.flags2 = 5;
    for (const Step& s : steps) {
        node.SetFlags(s.value);
        EXPECT_EQ(node.flags, s.flags) << s.value;
    }
    EXPECT_EQ(node.flags2, 0u);

    CPhoneticUnit unit;
    unit.firstPhoneme = 3;
    unit.secondPhoneme = 7;
    unit.total = 0.2;
    unit.first = 0.05;
    unit.second = 0.15;
    unit.language = 1;
    unit.program = 2;
    // articulation is 1 when the two phonemes differ (3 and 7) and 0 when they match.
    CUnitSegment articulation(unit, 1.0);
    EXPECT_EQ(articulation.kind, CSegmentNode::kUnit);
    EXPECT_EQ(articulation.length, 0.2);
    EXPECT_EQ(articulation.articulation, 1);
    EXPECT_EQ(articulation.firstPart, 0.05);
    EXPECT_EQ(articulation.language, 1);
    EXPECT_EQ(articulation.id, -1);
    unit.secondPhoneme = 3;
    EXPECT_EQ(CUnitSegment(unit, 0.0).articulation, 0);

    CDBEntryRef ref;
    ref.SetSubKind(1);
    ref.length = 0.4;
    ref.itemNumber = 2;
    ref.bankSelect = 0;
    ref.programChange = 0;
    CVibratoPartSegment body(ref, 0.0);
    EXPECT_EQ(body.partKind, 1);
    EXPECT_STREQ(body.Name(), "normal");
    EXPECT_EQ(body.itemNumber, 2);
    // Name keeps only the first 31 characters; the expected string is exactly those 31.
    ref.SetStyleName("a style name longer than thirty-one characters");
    CExpressionSegment named(ref, 0.0);
    EXPECT_EQ(std::string(named.Name()), std::string("a style name longer than thirty").substr(0, 31));
}

}  // namespace
}  // namespace cx
