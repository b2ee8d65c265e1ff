// A track's handles for attached objects, its break-point lists, its parameter record and the
// ids of its event records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "seqlib/icons/IconObject.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// Counts live objects so tests see which the track deleted.
struct CountedIcon : CIconObject {
    // Shared by every CountedIcon; SetUp sets it back to zero so each test counts only its own
    // objects.
    static inline int live = 0;
    CountedIcon() { ++live; }
    ~CountedIcon() override { --live; }
};

class TrackTest : public ::testing::Test {
protected:
    // Each test gets a fresh track, and Create must return 1 before any object is attached.
    void SetUp() override
    {
        CountedIcon::live = 0;
        ASSERT_EQ(track.Create(), 1);
    }
    CSequenceObject track;
};

TEST_F(TrackTest, HandlesAreReusedLowestFirst)
{
    // A free track hands out handles from 1 upward.
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 1u);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 2u);
    // A second argument of 1 makes the track delete the object, so only one icon is still alive.
    EXPECT_EQ(track.DetachIconObject(1, 1), 1);
    EXPECT_EQ(CountedIcon::live, 1);
    // Handle 1 is free again and lowest, so it comes back before 3; 2 is still taken, so the next
    // attach gets 3.
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 1u);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 3u);
    // Icon and lyric handles are separate spaces.
    EXPECT_EQ(track.AttachLyricObject(new CLyricObject), 1u);
    // Detaching a handle that was never given out returns 0 and deletes nothing.
    EXPECT_EQ(track.DetachIconObject(9, 1), 0);
    EXPECT_EQ(track.LookupIconObject(9), nullptr);
    EXPECT_EQ(track.LookupIconObject(0), nullptr);
    // 0x10001 is 65537, above the handle range, so it must not be cut to 16 bits and find handle
    // 1.
    EXPECT_EQ(track.LookupIconObject(0x10001), nullptr);  // not handle 1 seen through 16 bits
}

TEST_F(TrackTest, SetAtMovesTheNextHandle)
{
    // After an object is placed at 7, the next attach continues at 8 even though 1 is free.
    EXPECT_EQ(track.SetIconObjectAt(7, new CountedIcon), 1);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 8u);
    auto extra = std::make_unique<CountedIcon>();
    // Each refused placement returns 0 and stores nothing, so the unique_ptr still deletes the
    // object; 0 and 65536 fall outside 1..65535.
    EXPECT_EQ(track.SetIconObjectAt(7, extra.get()), 0);  // taken: the caller keeps it
    EXPECT_EQ(track.SetIconObjectAt(0, extra.get()), 0);
    EXPECT_EQ(track.SetIconObjectAt(65536, extra.get()), 0);
}

TEST_F(TrackTest, HandlesWrapAfter65535)
{
    // Placing at 65533 makes the next attaches 65534 and 65535, and then the search wraps to 1.
    ASSERT_EQ(track.SetIconObjectAt(65533, new CountedIcon), 1);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 65534u);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 65535u);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 1u);
}

TEST_F(TrackTest, SearchPastTheTopFindsFreeHandlesBelow)
{
    for (uint32_t h = 65001; h <= 65535; ++h) {
        // This fills 65001..65535; placing 65000 last makes the search start above it, find the
        // top taken, and wrap to 1.
        ASSERT_EQ(track.SetIconObjectAt(h, new CountedIcon), 1);
    }
    ASSERT_EQ(track.SetIconObjectAt(65000, new CountedIcon), 1);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 1u);
}

TEST_F(TrackTest, FullMapRefusesUntilAHandleIsFreed)
{
    for (uint32_t h = 1; h <= 65535; ++h) {
        // This takes all 65535 handles, so the next attach finds no free slot.
        ASSERT_EQ(track.AttachIconObject(new CountedIcon), h);
    }
    auto extra = std::make_unique<CountedIcon>();
    EXPECT_EQ(track.AttachIconObject(extra.get()), 0u);  // nothing stored: still ours
    // Freeing 40000 leaves it the only free handle, so the next attach must find it however far
    // the search goes.
    ASSERT_EQ(track.DetachIconObject(40000, 1), 1);
    EXPECT_EQ(track.AttachIconObject(extra.release()), 40000u);
    // RemoveAllEvent deletes every stored object, which brings the count to zero, and the next
    // attach starts again at 1.
    track.RemoveAllEvent();
    EXPECT_EQ(CountedIcon::live, 0);
    EXPECT_EQ(track.AttachIconObject(new CountedIcon), 1u);
}

TEST_F(TrackTest, ReleaseHandsObjectsBack)
{
    auto icon = std::make_unique<CountedIcon>();
    ASSERT_EQ(track.AttachIconObject(icon.get()), 1u);
    // ReleaseObject lets go of attached objects without deleting them and leaves no event buffer,
    // so Create must run again before the next attach.
    EXPECT_EQ(track.ReleaseObject(), 1);
    EXPECT_EQ(CountedIcon::live, 1);  // still ours, deleted by the unique_ptr
    EXPECT_EQ(track.GetEventBuffer(), nullptr);
    CountedIcon* raw = icon.get();
    ASSERT_EQ(track.Create(), 1);
    EXPECT_EQ(track.AttachIconObject(icon.release()), 1u);
    // A second argument of 0 hands the object back to the caller, who deletes it through raw.
    EXPECT_EQ(track.DetachIconObject(1, 0), 1);  // without destroy: ours again
    delete raw;
    EXPECT_EQ(CountedIcon::live, 0);
}

TEST_F(TrackTest, BreakPointLists)
{
    struct Case {
        int id;
        bool present;
    };
    // Ids 19 to 22 exist right after Create; 5 exists only after voice-control list 4 is created,
    // and 0, 18 and 23 never exist here.
    const Case cases[] = {{0, false}, {23, false}, {5, false}, {19, true},
                          {20, true},  {21, true},  {22, true}, {18, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(track.GetBreakPointList(c.id) != nullptr, c.present) << c.id;
    }
    EXPECT_NE(track.CreateVoiceControlBreakPointList(4), nullptr);
    // Creating the same voice-control list twice returns nullptr the second time, and index 18 is
    // refused.
    EXPECT_EQ(track.CreateVoiceControlBreakPointList(4), nullptr);  // exists already
    EXPECT_EQ(track.CreateVoiceControlBreakPointList(18), nullptr);
    // Voice-control list 4 is reached as id 5.
    EXPECT_EQ(track.GetBreakPointList(5), track.GetVoiceControlBreakPointList(4));
    EXPECT_EQ(track.GetBreakPointList(19), track.GetDynamicsBreakPointList());
    EXPECT_EQ(track.GetBreakPointList(21), track.GetPitchBendBreakPointList());
    track.GetBreakPointList(5)->push_back({10, 64, 0});
    track.GetDynamicsBreakPointList()->push_back({0, 1, 0x8000});
    // RemoveAllController empties every list but keeps each one, so the pointers stay valid.
    track.RemoveAllController();
    EXPECT_TRUE(track.GetBreakPointList(5)->empty());  // emptied, still there
    EXPECT_TRUE(track.GetDynamicsBreakPointList()->empty());
}

TEST_F(TrackTest, ParameterRecordRoundTripCutsNamesWhole)
{
    // 130 two-byte characters: 260 bytes, one more than the field holds with its terminator.
    std::string name;
    // 130 characters of two bytes each make 260 bytes.
    for (int i = 0; i < 130; ++i) {
        name += "\xC3\xA9";
    }
    track.SetName(name);
    track.SetColor(0x123456);
    track.SetPlayMode(0);
    tagSequenceObject p{};
    ASSERT_EQ(track.GetParameter(&p), 1);
    // The field keeps 259 bytes, but cutting there would split a character, so the name ends after
    // 129 whole characters, 258 bytes.
    EXPECT_EQ(std::strlen(p.name), 258u);
    EXPECT_EQ(p.color, 0x123456u);
    EXPECT_EQ(p.playMode, 0u);

    CSequenceObject other;
    ASSERT_EQ(other.SetParameter(&p), 1);
    EXPECT_EQ(other.GetName(), name.substr(0, 258));
    EXPECT_EQ(other.GetColor(), 0x123456u);
    // A field without a terminator does not run past its end.
    std::memset(p.name, 'x', sizeof p.name);
    // An unterminated field is read no further than sizeof p.name, which gives 260 bytes.
    ASSERT_EQ(other.SetParameter(&p), 1);
    EXPECT_EQ(other.GetName().size(), 260u);
}

TEST_F(TrackTest, UnknownAndFreedIdsResolveToNothing)
{
    tagChartSeqEvent r{};
    r.header = {kEventNote, 0, 32};
    // Add returns a nonzero id for the stored record.
    uint32_t id = track.GetEventRecords().Add(r);
    ASSERT_NE(id, 0u);
    EXPECT_NE(track.QueryEventID(id), nullptr);
    // Zero, the two highest values, the next id and an id with one bit flipped all resolve to
    // nothing.
    for (uint32_t bad : {0u, 0xFFFFFFFEu, 0xFFFFFFFFu, id + 1, id ^ 0x01000000u}) {
        EXPECT_EQ(track.QueryEventID(bad), nullptr) << bad;
    }
    track.GetEventRecords().Free(id);
    EXPECT_EQ(track.QueryEventID(id), nullptr);
    // Freeing the record and adding another reuses the slot under a different id, so the old id
    // stays dead.
    uint32_t again = track.GetEventRecords().Add(r);  // the slot comes back under a new id
    EXPECT_NE(again, id);
    EXPECT_EQ(track.QueryEventID(id), nullptr);
    EXPECT_NE(track.QueryEventID(again), nullptr);
}

}  // namespace
