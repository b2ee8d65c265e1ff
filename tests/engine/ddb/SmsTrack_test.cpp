// Spectral track containers: region placement and the time index, groups, layouts, track files.
#include "engine/db/DbChunks.h"
#include "engine/db/SmsTrack.h"

#include "engine/ddb/DdbFixture.h"

namespace cx {
namespace {

using test::DdbTest;

// Builds an empty region with only its length set; the track places regions by length alone, so
// placement checks need no frames.
std::unique_ptr<CSmsRegion> RegionOf(double length)
{
    auto r = std::make_unique<CSmsRegion>();
    r->SetLength(length);
    return r;
}

// Collects each region's start time in index order, so a whole placement can be compared in one
// expectation.
std::vector<double> Starts(const CSmsTrack& t)
{
    std::vector<double> s;
    for (int i = 0; i < t.RegionCount(); ++i)
        s.push_back(t.StartOf(i));
    return s;
}

TEST(SmsTrack, RegionStartsAndTimeIndexSlots)
{
    CSmsTrack track;
    // Index -1 appends, and a result of 0 means the insertion was accepted.
    ASSERT_EQ(track.InsertRegion(RegionOf(0.5), -1), 0);
    ASSERT_EQ(track.InsertRegion(RegionOf(0.3), -1), 0);
    EXPECT_EQ(Starts(track), (std::vector<double>{0.0, 0.5}));
    EXPECT_DOUBLE_EQ(track.Length(), 0.8);
    EXPECT_EQ(track.TimeIndex(), (std::vector<int32_t>{0, 0, 0, 1}));

    // Inserting at index 0 puts the 0.2 s region first and pushes the others back by 0.2: starts
    // become 0.0, 0.2 and 0.5 + 0.2 = 0.7, and the length becomes 0.2 + 0.5 + 0.3 = 1.0.
    ASSERT_EQ(track.InsertRegion(RegionOf(0.2), 0), 0);
    EXPECT_EQ(Starts(track), (std::vector<double>{0.0, 0.2, 0.7}));
    EXPECT_DOUBLE_EQ(track.Length(), 1.0);
    EXPECT_EQ(track.TimeIndex(), (std::vector<int32_t>{0, 1, 1, 2, 2}));
    // 0.6 falls in the middle region, which spans 0.2 to 0.7; a time past the end, such as 99.0,
    // maps to the last region, index 2.
    EXPECT_EQ(track.RegionIndexAt(0.6), 1);
    EXPECT_EQ(track.RegionIndexAt(99.0), 2);
    EXPECT_EQ(track.Ready(), 1);

    // A null region and an index of -2 are both refused with 3, and the count stays at three.
    EXPECT_EQ(track.InsertRegion(nullptr, -1), 3);
    EXPECT_EQ(track.InsertRegion(RegionOf(0.1), -2), 3);
    EXPECT_EQ(track.RegionCount(), 3);

    // Removing the middle region: later starts drop, the index keeps its slots.
    std::unique_ptr<CSmsRegion> taken = track.RemoveRegion(1, false);
    ASSERT_NE(taken, nullptr);
    // With the flag false the removed region is handed back to the caller, here the 0.5 s one that
    // sat at index 1.
    EXPECT_DOUBLE_EQ(taken->Length(), 0.5);
    ASSERT_EQ(Starts(track).size(), 2u);
    // The last region's start falls from 0.7 to 0.2, and the length becomes 0.2 + 0.3 = 0.5.
    EXPECT_NEAR(track.StartOf(1), 0.2, 1e-12);
    EXPECT_NEAR(track.Length(), 0.5, 1e-12);
    EXPECT_EQ(track.TimeIndex(), (std::vector<int32_t>{0, 1, 1, 1, 1}));
    // An index past the end returns null. With the flag true, a region that does exist is not
    // handed back either, so both removals at index 0 return null while the count falls to zero.
    EXPECT_EQ(track.RemoveRegion(5, true), nullptr);
    EXPECT_EQ(track.RemoveRegion(0, true), nullptr);
    EXPECT_EQ(track.RemoveRegion(0, true), nullptr);
    EXPECT_EQ(track.RegionCount(), 0);
    // Once the last region is gone, the time index is emptied and the length is exactly zero.
    EXPECT_TRUE(track.TimeIndex().empty());
    EXPECT_EQ(track.Length(), 0.0);
}

class SmsTrackFileTest : public DdbTest {
protected:
    // Builds a track description from its stored index and its regions.
    static ddbw::TrackDesc Track(uint32_t index, std::vector<ddbw::RegionDesc> regions)
    {
        ddbw::TrackDesc t;
        t.index = index;
        t.regions = std::move(regions);
        return t;
    }
    // Writes the built track file as t.sms and loads it; keepOpen and handle pass straight through
    // to LoadSmsTrackFile.
    int Load(const ddbw::TrackFileDesc& desc, CSmsTrackFile& file, int keepOpen = 0, FILE** handle = nullptr)
    {
        return LoadSmsTrackFile(file, Write("t.sms", ddbw::BuildTrackFile(desc)), keepOpen, handle);
    }
};

TEST_F(SmsTrackFileTest, GroupTypesGiveTheirTrackCounts)
{
    struct Case {
        uint8_t type;
        int stored;  // tracks written
        int read;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 4, 4}, {4, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        ddbw::TrackFileDesc desc;
        desc.blob = false;
        ddbw::TrackFileDesc::Group g;
        g.type = c.type;
        for (int k = 0; k < c.stored; ++k)
            g.tracks.push_back(Track(uint32_t(k), {test::Region(2)}));
        desc.groups.push_back(g);
        CSmsTrackFile file;
        ASSERT_EQ(Load(desc, file), 0) << int(c.type);
        ASSERT_EQ(file.GroupCount(), 1);
        EXPECT_EQ(file.GroupAt(0)->TrackCount(), c.read) << int(c.type);
    }
}

TEST_F(SmsTrackFileTest, FramesGoToTheirRegionsWithOrWithoutTheBlob)
{
    // Two regions of 0.1 s; frames at absolute times, one before the first region (dropped,
    // and freed: the leak checker watches it).
    ddbw::RegionDesc r1, r2;
    r1.length = r2.length = 0.1;
    // All six frames are written into the first region's description, yet loading sorts them by
    // absolute time: 0.0 and 0.05 go to region 0; 0.1, 0.15 and 0.3 go to region 1; -0.05 goes to
    // neither.
    for (double t : {-0.05, 0.0, 0.05, 0.1, 0.15, 0.3})
        r1.frames.push_back(test::Frame(t, float(t * 100)));
    // Both layouts, with and without the blob, must give the same placement.
    for (const bool blob : {true, false}) {
        ddbw::TrackFileDesc desc;
        desc.blob = blob;
        ddbw::TrackFileDesc::Group g;
        g.type = 1;
        g.tracks.push_back(Track(7, {r1, r2}));
        desc.groups.push_back(g);
        CSmsTrackFile file;
        ASSERT_EQ(Load(desc, file), 0);
        CSmsTrack* track = file.GroupAt(0)->TrackAt(0);
        ASSERT_EQ(track->RegionCount(), 2);
        EXPECT_EQ(track->RegionAt(0)->FrameCount(), 2);
        ASSERT_EQ(track->RegionAt(1)->FrameCount(), 3);
        EXPECT_NEAR(track->RegionAt(1)->FrameAt(0)->time, 0.0, 1e-12);   // relative to 0.1
        EXPECT_NEAR(track->RegionAt(1)->FrameAt(2)->time, 0.2, 1e-12);
        // The leading word of a loaded frame equals 7, the index the track was written with.
        EXPECT_EQ(track->RegionAt(1)->FrameAt(2)->leadWord, 7u);
        EXPECT_NEAR(track->Length(), 0.2, 1e-12);  // the last region grew with its frames
        // The frame at 0.3 lies 0.2 after the second region's start, beyond its stored 0.1, so the
        // region's length is stretched to cover it.
        EXPECT_NEAR(track->RegionAt(1)->Length(), 0.2, 1e-12);
    }
}

TEST_F(SmsTrackFileTest, KeptOpenFilesHoldTimesAndPositionsOnly)
{
    ddbw::TrackFileDesc desc;
    ddbw::TrackFileDesc::Group g;
    g.type = 1;
    ddbw::RegionDesc r = test::Region(4);
    r.frames[0].frequencies = {100.0f, 200.0f};
    g.tracks.push_back(Track(0, {r}));
    desc.groups.push_back(g);
    for (const bool blob : {true, false}) {
        desc.blob = blob;
        auto file = std::make_unique<CSmsTrackFile>();
        FILE* handle = nullptr;
        // keepOpen 1 with an out handle: the loader leaves the file open and hands its FILE out.
        ASSERT_EQ(Load(desc, *file, 1, &handle), 0);
        ASSERT_NE(handle, nullptr);
        CSmsRegion* region = file->GroupAt(0)->TrackAt(0)->RegionAt(0);
        ASSERT_EQ(region->FrameCount(), 4);
        EXPECT_EQ(region->fileHandle, handle);
        // The two frequencies written for frame 0 are not loaded, so its sinusoid count stays 0,
        // while its stored offset lies past the start of the file.
        EXPECT_EQ(region->FrameAt(0)->sinusoidCount, 0);
        EXPECT_GT(region->FrameAt(0)->FileOffset(), 0);
        // Frames of test::Region are spaced 256/44100 s apart, so frame 3 sits at 768/44100, about
        // 0.0174 s.
        EXPECT_NEAR(region->FrameAt(3)->time, 3 * 256.0 / 44100.0, 1e-12);
        // The track file, whose regions still hold the handle, is released first; the test closes
        // the handle only afterwards, since the out handle makes closing the caller's job.
        file.reset();
        std::fclose(handle);
    }
    // Without an out handle the track file keeps the file and closes it itself.
    CSmsTrackFile owned;
    EXPECT_EQ(Load(desc, owned, 1, nullptr), 0);
}

TEST_F(SmsTrackFileTest, OldLayoutsAndUnknownTags)
{
    ddbw::TrackFileDesc desc;
    // The FORM tag marks the older container, and the track below is also written in the older
    // layout.
    desc.tag = "FORM";
    ddbw::TrackFileDesc::Group g;
    g.type = 1;
    ddbw::TrackDesc t = Track(0, {test::Region(3)});
    t.olderLayout = true;
    g.tracks.push_back(t);
    desc.groups.push_back(g);
    CSmsTrackFile file;
    const auto path = Write("old.sms", ddbw::BuildTrackFile(desc));
    {
        // The stream lives only in this block, so the file is closed before the later checks.
        auto stream = CChunkStream::Open(path, "rb");
        ASSERT_EQ(file.Read(*stream), kChunkOk);
        // Reading a FORM file marks the stream as old format and records its id as SMS, and the
        // track file reports that same tag.
        EXPECT_EQ(stream->oldFormat, 1u);
        EXPECT_EQ(stream->fileId, ChunkTag("SMS "));
    }
    EXPECT_EQ(file.Tag(), ChunkTag("SMS "));
    ASSERT_EQ(file.GroupCount(), 1);
    const CSmsTrack* track = file.GroupAt(0)->TrackAt(0);
    // A track in the older layout comes back with these stored field values: flags 15, field4 11
    // and field1 22050.
    EXPECT_EQ(track->fieldFlags, 15u);
    EXPECT_EQ(track->field4, 11);
    EXPECT_EQ(track->field1, 22050.0f);
    EXPECT_EQ(track->RegionAt(0)->FrameCount(), 3);

    desc.tag = "WAVE";
    CSmsTrackFile unknown;
    testing::internal::CaptureStderr();
    // An unknown tag is refused as corrupt, and the tag is printed on stderr.
    EXPECT_EQ(Load(desc, unknown), kChunkCorrupt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error! Unknown file format with id WAVE\n");
    // A file that cannot be opened gives 3, and neither failed load leaves a group behind.
    EXPECT_EQ(LoadSmsTrackFile(unknown, Root() / "missing.sms", 0, nullptr), 3);
    EXPECT_EQ(unknown.GroupCount(), 0);
}

TEST_F(SmsTrackFileTest, BadStoredValuesAreRefused)
{
    struct Case {
        const char* what;
        double period;
        double length;
    } cases[] = {
        {"zero period", 0.0, 0.1},
        {"negative period", -0.005, 0.1},
        {"NaN period", std::nan(""), 0.1},
        {"negative length", 0.005, -1.0},
        {"absurd length", 0.005, 1e300},
    };
    // Each case writes one bare track with a single bad value, and the track's own Read must
    // refuse it as corrupt.
    for (const Case& c : cases) {
        ddbw::ByteWriter w;
        ddbw::TrackDesc t;
        t.framePeriod = c.period;
        ddbw::RegionDesc r = test::Region(2);
        r.length = c.length;
        t.regions.push_back(r);
        ddbw::WriteTrack(w, t);
        auto stream = CChunkStream::Open(Write("bad.bin", w.bytes), "rb");
        CSmsTrack track;
        EXPECT_EQ(track.Read(*stream), kChunkCorrupt) << c.what;
    }
    // A stored frame count the region cannot hold is refused before anything is allocated.
    ddbw::ByteWriter w;
    ddbw::TrackDesc t;
    t.regions.push_back(test::Region(1));
    ddbw::WriteTrack(w, t);
    // With one frame, the track ends with that frame's 28-byte chunk, and the 4-byte count sits
    // just before it; the count's low byte reads 1 before the patch.
    const size_t countAt = w.bytes.size() - 4 - 28;  // the count precedes the 28-byte frame chunk
    ASSERT_EQ(w.bytes[countAt], 1);
    w.PatchU32(countAt, 0x7FFFFFFF);
    auto stream = CChunkStream::Open(Write("count.bin", w.bytes), "rb");
    CSmsTrack track;
    EXPECT_EQ(track.Read(*stream), kChunkCorrupt);
}

TEST_F(SmsTrackFileTest, ReadFrameAtTheLastAndBeyond)
{
    ddbw::ByteWriter w;
    ddbw::TrackDesc t;
    t.regions.push_back(test::Region(6));
    ddbw::WriteTrack(w, t);
    auto stream = CChunkStream::Open(Write("r.bin", w.bytes), "rb");
    stream->contentMask = 0;
    CSmsTrack track;
    ASSERT_EQ(track.Read(*stream), kChunkOk);
    CSmsRegion* region = track.RegionAt(0);
    // ReadFrameCount goes back to the stream for the stored count, which is six here.
    EXPECT_EQ(region->ReadFrameCount(*stream), 6);
    CSmsFrame frame;
    // A negative index such as -2 reads the last frame, index 5, whose pitch is 5.
    EXPECT_EQ(region->ReadFrameAt(*stream, -2, frame), 0);
    EXPECT_EQ(frame.pitch, 5.0f);
    CSmsFrame untouched;
    // Index 6 is one past the last frame: the call still returns 0 but leaves the frame untouched,
    // so its content flags stay 0.
    EXPECT_EQ(region->ReadFrameAt(*stream, 6, untouched), 0);
    EXPECT_EQ(untouched.contentFlags, 0u);
}

TEST(SmsTrackGroup, InsertionAndWriteResults)
{
    CSmsTrackGroup group;
    // Index 1 on an empty group is past the end and gives null; -1 appends, and 0 inserts at the
    // front, so the later track becomes index 0.
    EXPECT_EQ(group.AddNewTrack(1), nullptr);
    ASSERT_NE(group.AddNewTrack(-1), nullptr);
    CSmsTrack* first = group.AddNewTrack(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(group.TrackAt(0), first);
    // With two tracks present, index 3 is past the end and the insertion is refused with 6.
    EXPECT_EQ(group.InsertTrack(3, std::make_unique<CSmsTrack>()), 6);
    CChunkStream none;
    // A stream opened on no file cannot take the group's body, so writing reports 1.
    EXPECT_EQ(group.WriteBody(none), 1);
    CSmsTrackFile file;
    // Groups follow the same rules: index 2 on an empty file gives null, -1 appends, and -2 is
    // refused with 1, which leaves one group.
    EXPECT_EQ(file.AddNewGroup(2), nullptr);
    EXPECT_NE(file.AddNewGroup(-1), nullptr);
    EXPECT_EQ(file.InsertGroup(-2, std::make_unique<CSmsTrackGroup>()), 1);
    EXPECT_EQ(file.GroupCount(), 1);
}

}  // namespace
}  // namespace cx
