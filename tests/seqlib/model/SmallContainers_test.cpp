// The cross-reference map, the editor's flat-copy buffers and the pitch buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/CrossReferenceMap.h"
#include "seqlib/model/PexBuffers.h"
#include "seqlib/model/PitchBuffer.h"

namespace {

TEST(CrossReferenceMap, OrderAndLookups)
{
    CCrossReferenceMap m;
    // Removing from an empty map returns 0.
    EXPECT_EQ(m.RemoveHead(), 0);
    m.AddTail(3, "A");
    m.AddTail(5, "B");
    uint32_t id = 0;
    std::string name;
    // Lookups go both ways, name to id and id to name.
    EXPECT_EQ(m.Lookup("B", &id), 1);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(m.Lookup(3, &name), 1);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(m.Lookup("b", &id), 0);  // names compare exactly
    // FindIndex counts from 0, so 1 is the second element, and 2 is past the end of a two-element
    // list.
    m.GetAt(m.FindIndex(1), &id, &name);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(m.FindIndex(2), nullptr);

    // A second element under id 3: the list keeps both, the map the newest.
    auto second = m.AddTail(3, "C");
    EXPECT_EQ(m.GetCount(), 3);
    EXPECT_EQ(m.Find(3), second);
    m.AddHead(9, "Z");
    // Z sits at index 0, so Y goes second and the order becomes 9, 8, 3, 5, 3.
    m.InsertAfter(m.FindIndex(0), 8, "Y");
    std::vector<uint32_t> order;
    for (auto p = m.GetHeadPosition(); p;) {
        m.GetNext(p, &id, nullptr);
        order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{9, 8, 3, 5, 3}));
    m.RemoveAt(second);
    // Removing the newer 3 clears id 3 from the map even though the older element still carries
    // it, while name "A" still resolves.
    EXPECT_EQ(m.Find(3), nullptr);   // its id went from the map whichever element had it
    EXPECT_NE(m.Find("A"), nullptr);
    // RemoveTail drops 5, which leaves the older 3 as the tail.
    EXPECT_EQ(m.RemoveTail(), 1);
    EXPECT_EQ(m.GetTail(&id, &name), 1);
    EXPECT_EQ(id, 3u);
}

TEST(CrossReferenceMap, RemovingASetElementLeavesNoStaleEntry)
{
    CCrossReferenceMap m;
    auto p = m.AddTail(1, "one");
    // SetAt changes the element's id and name, yet the entries for 1 and "one" still lead to it.
    m.SetAt(p, 2, "two");
    EXPECT_EQ(m.Find(1), p);  // the old entries still point at it
    // RemoveAt clears those old entries as well, so no lookup can reach the removed element.
    m.RemoveAt(p);
    EXPECT_EQ(m.Find(1), nullptr);
    EXPECT_EQ(m.Find("one"), nullptr);
    EXPECT_EQ(m.IsEmpty(), 1);
}

struct Counted : CPexRecord {
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() override { --live; }
};

TEST(PexEventBuffer, OwnsRecordsByEntry)
{
    Counted::live = 0;
    {
        CPexEventBuffer b;
        ASSERT_EQ(b.Create(), 1);
        // The block holds only whole entries, so 2040 is kept of 2048.
        EXPECT_EQ(b.GetBlockSize(), 2040u);
        for (uint32_t i = 0; i < 3; ++i) {
            // The buffer owns each registered record, and the entry refers to it by the returned
            // id.
            uint32_t id = b.RegisterRecord(std::make_unique<Counted>());
            tagPexEventEntry e{10, kEventNote, id};
            ASSERT_EQ(b.AddEvent(&e), 1);
        }
        EXPECT_EQ(Counted::live, 3);
        // Each entry adds 10 ticks, so they sit at 10, 20 and 30; removing the one at 20 deletes
        // its record.
        b.MoveTo(20);
        ASSERT_EQ(b.RemoveEvent(), 1);
        EXPECT_EQ(Counted::live, 2);
        b.SeekToBegin();
        EXPECT_EQ(b.SeekNext(), kEventNote);
        EXPECT_EQ(b.SeekNext(), kEventNote);
        // Past the last entry SeekNext reports kStatusAfterLast, and before the first SeekPrev
        // reports kStatusBeforeFirst.
        EXPECT_EQ(b.SeekNext(), kStatusAfterLast);
        EXPECT_EQ(b.SeekPrev(), kEventNote);
        EXPECT_EQ(b.SeekPrev(), kEventNote);
        EXPECT_EQ(b.SeekPrev(), kStatusBeforeFirst);
    }
    EXPECT_EQ(Counted::live, 0);  // the destructor frees the rest
}

TEST(PexControllerBuffer, EntriesWithoutRecords)
{
    CPexControllerBuffer b;
    ASSERT_EQ(b.Create(), 1);
    // The controller word 0x100 | 19 is 0x113, and SeekNext returns it as the status.
    tagPexControllerEntry e{100, 0x100 | 19, 0x00400000};
    ASSERT_EQ(b.AddEvent(&e), 1);
    b.SeekToBegin();
    EXPECT_EQ(b.SeekNext(), 0x113u);
    tagPexControllerEntry back{};
    ASSERT_EQ(b.ReadEvent(&back), 1);
    EXPECT_EQ(back.value, 0x00400000u);
    b.RemoveAll();
    // RemoveAll brings the stream length back to zero.
    EXPECT_EQ(b.GetStreamLength(), 0u);
}

TEST(PitchBuffer, FramesInsertRemoveAll)
{
    CPitchBuffer b;
    // A size of zero is refused; after Create(64) each frame is 4 bytes.
    EXPECT_EQ(b.Create(0), 0);
    ASSERT_EQ(b.Create(64), 1);
    EXPECT_EQ(b.GetUnitSize(), 4u);
    std::vector<uint32_t> frames(40);
    for (uint32_t i = 0; i < 40; ++i) {
        frames[i] = i;
    }
    EXPECT_EQ(b.AddData(frames.data(), 40), 40u);
    b.MoveTo(10);
    uint32_t marker = 999;
    // Inserting at frame 10 shifts the old frames 10..39 up by one, which makes 41 frames.
    EXPECT_EQ(b.InsertData(&marker), 1);
    EXPECT_EQ(b.GetFrameCount(), 41u);
    b.MoveTo(9);
    uint32_t got[3];
    EXPECT_EQ(b.ReadData(got, 3), 3u);
    EXPECT_EQ(got[0], 9u);
    EXPECT_EQ(got[1], 999u);
    EXPECT_EQ(got[2], 10u);
    // MoveTo stops at the frame count, 41, and reading there, or into nullptr, returns 0.
    EXPECT_EQ(b.MoveTo(1000), 41u);
    EXPECT_EQ(b.ReadData(got), 0);
    EXPECT_EQ(b.ReadData(nullptr), 0);
    b.MoveTo(0);
    // A count past the end removes everything after the cursor, all 41 frames from 0, and marks
    // the buffer modified.
    EXPECT_EQ(b.RemoveData(0xFFFFFFFF), 41u);
    EXPECT_EQ(b.GetFrameCount(), 0u);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetModify(), 1);
}

}  // namespace
