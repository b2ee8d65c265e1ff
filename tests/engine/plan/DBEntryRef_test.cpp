// Expression entry references and the segment records and queues built on them.
#include "engine/plan/DBEntryRef.h"
#include "engine/plan/SegmentRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace cx {
namespace {

TEST(DBEntryRef, TheLastSetterDecidesTheTypeCode)
{
    // SetKind maps kind 4 to code 6, 5 to 8, 6 to 7, and kinds 0 and 7 to 0. A sub-kind set after
    // the kind replaces that code: 5 then 1 gives 9, and 4 then 0 gives 0. A kind set after the
    // sub-kind brings back the kind's code.
    struct Case {
        int32_t kind, subKind;
        bool subKindLast;
        int32_t typeCode;
    };
    const Case cases[] = {
        {4, -1, false, 6}, {5, -1, false, 8}, {6, -1, false, 7}, {0, -1, false, 0}, {7, -1, false, 0},
        {5, 1, false, 8},  // kind after sub-kind
        {5, 1, true, 9},   // sub-kind after kind
        {4, 0, true, 0},
    };
    for (const Case& c : cases) {
        CDBEntryRef ref;
        if (c.subKindLast) {
            ref.SetKind(c.kind);
            ref.SetSubKind(c.subKind);
        } else {
            ref.SetSubKind(c.subKind);
            ref.SetKind(c.kind);
        }
        EXPECT_EQ(ref.typeCode, c.typeCode) << c.kind << "/" << c.subKind << (c.subKindLast ? " sub last" : "");
    }
}

TEST(DBEntryRef, ResetKeepsTheKindOnly)
{
    // Reset keeps the kind and its code (8 for kind 5) but drops the sub-kind and its code 9.
    // Times return to 0, key1 to kNoKey, bank select to -1 and item number to 0, and the style
    // name is released.
    CDBEntryRef ref;
    ref.SetKind(5);
    ref.SetSubKind(1);
    ref.start = 1.0;
    ref.length = 2.0;
    ref.key1 = 100.0f;
    ref.bankSelect = 3;
    ref.itemNumber = 4;
    ref.SetStyleName("soft");
    ref.Reset(4);
    EXPECT_EQ(ref.kind, 5);
    EXPECT_EQ(ref.typeCode, 8);
    EXPECT_EQ(ref.subKind, -1);
    EXPECT_EQ(ref.start, 0.0);
    EXPECT_EQ(ref.length, 0.0);
    EXPECT_EQ(ref.key1, CDBEntryRef::kNoKey);
    EXPECT_EQ(ref.bankSelect, -1);
    EXPECT_EQ(ref.itemNumber, 0);
    EXPECT_FALSE(ref.StyleName());
}

TEST(DBEntryRef, StyleNamesAreCutToTheGivenSize)
{
    // maxSize counts the terminating byte, so at most maxSize - 1 characters are kept: 4 keeps
    // "nor", 6 keeps "norma", 1 keeps an empty but present name, and -1 sets no limit. Every case
    // first stores "previous", which shows that empty or null text clears an earlier name.
    struct Case {
        const char* text;
        int32_t maxSize;
        bool stored;
        const char* name;
    };
    const Case cases[] = {
        {"normal", -1, true, "normal"}, {"normal", 4, true, "nor"}, {"normal", 6, true, "norma"},
        {"normal", 7, true, "normal"},  {"normal", 1, true, ""},    {"", -1, false, ""},
        {nullptr, 4, false, ""},
    };
    for (const Case& c : cases) {
        CDBEntryRef ref;
        ref.SetStyleName("previous");
        EXPECT_EQ(ref.SetStyleName(c.text, c.maxSize), 0);
        ASSERT_EQ(bool(ref.StyleName()), c.stored) << (c.text ? c.text : "(null)") << " " << c.maxSize;
        if (c.stored) {
            EXPECT_EQ(*ref.StyleName(), c.name);
        }
    }
}

TEST(DBEntryRef, GetStyleNameWritesOnlyWithinTheBuffer)
{
    // GetStyleName writes at most maxSize bytes including the terminator, -1 writes the whole
    // 7-byte name and 0 writes nothing. The '#' fill shows that bytes past that count stay
    // untouched, and reading leaves the stored name unchanged.
    struct Case {
        int32_t maxSize;
        const char* expected;
        size_t written;  // bytes the call may touch
    };
    const Case cases[] = {
        {-1, "normal", 7}, {4, "nor", 4}, {7, "normal", 7}, {2, "n", 2}, {1, "", 1}, {0, "", 0},
    };
    for (const Case& c : cases) {
        CDBEntryRef ref;
        ref.SetStyleName("normal");
        std::array<char, 16> buffer;
        buffer.fill('#');
        ASSERT_EQ(ref.GetStyleName(buffer.data(), c.maxSize), 0);
        if (c.written > 0) {
            EXPECT_STREQ(buffer.data(), c.expected) << c.maxSize;
        }
        for (size_t i = c.written; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written with maximum " << c.maxSize;
        EXPECT_EQ(*ref.StyleName(), "normal");
    }
    // With no name stored, a one-byte buffer receives only the terminator, and a null buffer
    // returns 1.
    CDBEntryRef none;
    char small[2] = {'#', '#'};
    EXPECT_EQ(none.GetStyleName(small, 1), 0);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], '#');
    EXPECT_EQ(none.GetStyleName(nullptr, 4), 1);
}

// A record as the note transition plan builds one.
void Fill(CSegmentRecord& r, int32_t kind, int32_t subKind)
{
    // The sub-kind is set after the kind, so when one is given it decides the type code.
    r.SetKind(kind);
    if (subKind >= 0)
        r.SetSubKind(subKind);
    r.start = 1.5;
    r.length = 0.25;
    r.key1 = -500.0f;
    r.key2 = 200.0f;
    r.bankSelect = 0;
    r.programChange = 0;
    r.itemNumber = 2;
    r.SetStyleName("soft");
    r.words = {1, 2, 3};
    r.flag = 1;
    r.timesA = {1.75, 1.5, 1.75, 0.0, 0.0};
    r.single = 0.5;
    r.timesB = {0.1, 0.2, 0.3, 0.4, 0.5};
    r.curve1 = std::make_unique<CBreakpointCurve>();
    r.curve1->Insert(1.5, 1.0f);
    r.curve1->Insert(1.75, 2.0f);
}

TEST(SegmentRecord, CopyKeepsTheTypeCodeOfEveryKind)
{
    // Kind 0 with sub-kind 1 gives 9 just as kind 5 does, and kind 7 with sub-kind 0 gives 0.
    struct Case {
        int32_t kind, subKind, typeCode;
    };
    // Attack, release and note-to-note records keep 6, 8 and 7 through the queue's copies.
    const Case cases[] = {{4, -1, 6}, {5, -1, 8}, {6, -1, 7}, {0, 1, 9}, {7, 0, 0}, {8, -1, 0}};
    for (const Case& c : cases) {
        CSegmentRecord source;
        Fill(source, c.kind, c.subKind);
        ASSERT_EQ(source.typeCode, c.typeCode);
        CSegmentRecord target;
        // The target starts with a curve2 that the source lacks. After CopyTo it is null, so the
        // copy replaces the target's curves rather than merging them.
        target.curve2 = std::make_unique<CBreakpointCurve>();
        ASSERT_EQ(source.CopyTo(&target), 0);
        EXPECT_EQ(target.typeCode, c.typeCode) << "kind " << c.kind;
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.subKind, source.subKind);
        EXPECT_EQ(target.start, 1.5);
        EXPECT_EQ(target.length, 0.25);
        EXPECT_EQ(target.key1, -500.0f);
        EXPECT_EQ(target.key2, 200.0f);
        EXPECT_EQ(target.itemNumber, 2);
        EXPECT_EQ(*target.StyleName(), "soft");
        EXPECT_EQ(target.words, source.words);
        EXPECT_EQ(target.flag, 1);
        EXPECT_EQ(target.timesA, source.timesA);
        EXPECT_EQ(target.single, 0.5);
        EXPECT_EQ(target.timesB, source.timesB);
        ASSERT_NE(target.curve1, nullptr);
        // curve1 is copied into a separate curve with the same points. Linear reading halfway
        // between (1.5, 1.0) and (1.75, 2.0) gives 1.5 at 1.625.
        EXPECT_NE(target.curve1.get(), source.curve1.get());
        EXPECT_EQ(target.curve1->Count(), 2);
        EXPECT_EQ(target.curve1->ValueAt(1.625), 1.5);
        EXPECT_EQ(target.curve2, nullptr);
    }
    CSegmentRecord r;
    // Copying into a null target returns 1.
    EXPECT_EQ(r.CopyTo(nullptr), 1);
}

TEST(SegmentRecord, ResetClearsTheRecordButTheKind)
{
    CSegmentRecord r;
    Fill(r, 6, -1);
    // Reset(0) empties the arrays, the curve and the style name, while kind 6 and its code 7
    // survive.
    r.Reset(0);
    EXPECT_EQ(r.kind, 6);
    EXPECT_EQ(r.typeCode, 7);
    EXPECT_EQ(r.length, 0.0);
    EXPECT_EQ(r.words, (std::array<int32_t, 3>{}));
    EXPECT_EQ(r.timesA, (std::array<double, 5>{}));
    EXPECT_EQ(r.curve1, nullptr);
    EXPECT_FALSE(r.StyleName());
}

TEST(SegmentRecordQueue, AddNewAppendsAndKeepsEarlierRecords)
{
    // A queue built with 0 refuses AddNew with 1 and stays empty. One built with 1 appends a
    // record on each call.
    CSegmentRecordQueue disabled(0);
    EXPECT_EQ(disabled.AddNew(), 1);
    EXPECT_EQ(disabled.Count(), 0);

    CSegmentRecordQueue queue(1);
    const int32_t kinds[] = {4, 6, 5};
    for (int32_t kind : kinds) {
        ASSERT_EQ(queue.AddNew(), 0);
        CSegmentRecord source;
        Fill(source, kind, -1);
        // Each new record is filled through Current, the record just added. Records already in the
        // queue keep their type codes 6, 7 and 8.
        ASSERT_EQ(source.CopyTo(queue.Current()), 0);
    }
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.CurrentIndex(), 2);
    EXPECT_EQ(queue.At(0)->typeCode, 6);
    EXPECT_EQ(queue.At(1)->typeCode, 7);
    EXPECT_EQ(queue.At(2)->typeCode, 8);
    // At returns nullptr for an index past the last record or below 0.
    EXPECT_EQ(queue.At(3), nullptr);
    EXPECT_EQ(queue.At(-1), nullptr);
}

}  // namespace
}  // namespace cx
