// The song: its track list and positions, its header and the length over all tracks.
#include <gtest/gtest.h>

#include <vector>

#include "seqlib/model/Sequence.h"

namespace {

// GetNextObject returns the track at pos and moves pos on; the loop ends when pos becomes empty
// after the tail.
std::vector<CSequenceObject*> Order(const CSequence& s)
{
    std::vector<CSequenceObject*> out;
    TrackPosition pos = s.GetHeadObjectPosition();
    while (pos) {
        out.push_back(s.GetNextObject(pos));
    }
    return out;
}

TEST(Sequence, TrackListOperations)
{
    CSequence s;
    // With nullptr the sequence has its own master track, which the length test writes events to.
    ASSERT_EQ(s.Create(nullptr), 1);
    CSequenceObject* a = CSequence::CreateObject();
    CSequenceObject* b = CSequence::CreateObject();
    CSequenceObject* c = CSequence::CreateObject();
    ASSERT_TRUE(a && b && c);
    s.AddObject(a);
    // A last argument of 0 inserts before the anchor track and 1 inserts after it.
    s.InsertObject(a, b, 0);  // before a
    s.InsertObject(a, c, 1);  // after a
    EXPECT_EQ(Order(s), (std::vector<CSequenceObject*>{b, a, c}));
    EXPECT_EQ(s.GetObjectIndex(c), 2);
    EXPECT_EQ(s.GetObjectIndex(nullptr), -1);
    // MoveObject uses the same flag: b goes after c, and then before a.
    s.MoveObject(b, c, 1);
    EXPECT_EQ(Order(s), (std::vector<CSequenceObject*>{a, c, b}));
    s.MoveObject(b, a, 0);
    EXPECT_EQ(Order(s), (std::vector<CSequenceObject*>{b, a, c}));

    TrackPosition pos = s.GetTailObjectPosition();
    // GetPrevObject returns the track at pos and steps pos back, so from the tail it yields c and
    // leaves pos at a.
    EXPECT_EQ(s.GetPrevObject(pos), c);
    EXPECT_EQ(pos, a);

    // Flag 0 takes the track out without deleting it; flag 1 at the next removal deletes b.
    s.RemoveObjectAt(a, 0);  // without destroy: ours again
    EXPECT_EQ(s.FindObject(a), nullptr);
    EXPECT_EQ(s.GetObjectIndex(a), -1);
    EXPECT_EQ(s.GetObjectCount(), 2);
    delete a;
    s.RemoveObjectAt(b, 1);
    EXPECT_EQ(Order(s), (std::vector<CSequenceObject*>{c}));
    s.RemoveAllObject();
    EXPECT_EQ(s.GetHeadObject(), nullptr);
}

TEST(Sequence, LengthOverMasterAndTracks)
{
    CSequence s;
    ASSERT_EQ(s.Create(nullptr), 1);
    CSequenceObject* t = CSequence::CreateObject();
    t->SetLength(1000);
    s.AddObject(t);
    tagMasterEventEntry e{1920, kMasterTempo, 0, 400000, 0};
    s.GetMasterTrack()->AddEvent(&e);
    // With nullptr the length is the longest over the master track and all tracks: 1920 beats
    // 1000, and later 5000 beats 1920.
    EXPECT_EQ(s.GetObjectLength(nullptr), 1920u);  // the master track is longer
    EXPECT_EQ(s.GetObjectLength(t), 1000u);
    t->SetLength(5000);
    EXPECT_EQ(s.GetObjectLength(nullptr), 5000u);
}

TEST(Sequence, HeaderAndFlags)
{
    CMasterTrack shared;
    ASSERT_EQ(shared.Create(), 1);
    {
        CSequence s;
        ASSERT_EQ(s.Create(&shared), 1);  // used, not owned
        EXPECT_EQ(s.GetMasterTrack(), &shared);
        // A new sequence starts at 480 ticks per division and a tempo of 500000.
        EXPECT_EQ(s.GetTimeDivision(), 480u);
        EXPECT_EQ(s.GetInitialTempo(), 500000u);
        // The denominator comes first here: (2, 3) reads back as 3 over 2.
        s.SetInitialTimeSig(uint8_t{2}, uint8_t{3});
        EXPECT_EQ(s.GetInitialTimeSig().numerator, 3);
        EXPECT_EQ(s.GetInitialTimeSig().denominator, 2);
        s.SetName(std::string(400, 'n'));
        // A 400-character name is cut to 259.
        EXPECT_EQ(s.GetName().size(), 259u);

        CSequenceObject* t = CSequence::CreateObject();
        s.AddObject(t);
        // This is 0 while nothing is marked; after the track and the sequence are marked it is 1,
        // and ClearAllModified clears both, the sequence's own flag included.
        EXPECT_EQ(s.IsObjectModified(), 0);
        t->SetModify(1);
        s.SetModify(1);
        EXPECT_EQ(s.IsObjectModified(), 1);
        s.ClearAllModified();
        EXPECT_EQ(s.IsObjectModified(), 0);
        EXPECT_EQ(s.GetModify(), 0);
    }
    // A master track passed to Create still works after the sequence is destroyed.
    EXPECT_EQ(shared.Create(), 1);  // still alive after the sequence went
}

}  // namespace
