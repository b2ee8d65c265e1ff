// The frame cache of a region whose frames stay in the file.
#include "engine/db/DbChunks.h"
#include "engine/db/SmsTrack.h"

#include "engine/ddb/DdbFixture.h"

namespace cx {
namespace {

class FrameCacheTest : public test::DdbTest {
protected:
    // A track file with one track holding one region of n frames (frame k has pitch k),
    // read with content mask 0 so that the frames stay in the file.
    CSmsRegion* Load(int n, double period)
    {
        ddbw::ByteWriter w;
        ddbw::TrackDesc t;
        t.framePeriod = period;
        t.regions.push_back(test::Region(n, period));
        ddbw::WriteTrack(w, t);
        path_ = Write("track.bin", w.bytes);
        stream_ = CChunkStream::Open(path_, "rb");
        stream_->contentMask = 0;
        track_ = std::make_unique<CSmsTrack>();
        EXPECT_EQ(track_->Read(*stream_), kChunkOk);
        return track_->RegionAt(0);
    }
    std::filesystem::path path_;
    std::unique_ptr<CChunkStream> stream_;
    std::unique_ptr<CSmsTrack> track_;
};

TEST_F(FrameCacheTest, FramesByIndexAndTheLastOne)
{
    CSmsRegion* region = Load(120, 0.0058);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->FrameCount(), 0);  // nothing read yet
    CSmsFrame* last = region->GetFrame(*stream_, -2, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->pitch, 119.0f);
    EXPECT_EQ(region->Cache()->FrameCount(), 120);
    EXPECT_EQ(region->GetFrame(*stream_, 5, 1)->pitch, 5.0f);
    EXPECT_EQ(region->GetFrame(*stream_, 5, 1), region->GetFrame(*stream_, 5, 1));  // cached
    EXPECT_EQ(region->GetFrame(*stream_, 120, 1), nullptr);
    EXPECT_EQ(region->GetFrame(*stream_, -1, 1), nullptr);
    // Frames made by the cache carry the caller's mask with the cache bits as owner tag.
    EXPECT_EQ(last->ownerTag, 0x70000001u);
}

TEST_F(FrameCacheTest, FramesAroundATime)
{
    CSmsRegion* region = Load(120, 0.0058);
    struct Case {
        double t;
        float a, b, weight;
    } cases[] = {
        {0.0, 0, 0, 0},
        {5e-9, 0, 0, 0},
        {0.0087, 1, 2, 0.5f},
        {0.0058 * 10, 10, 11, 0},
        {0.0058 * 119, 119, 119, 0},  // at the last frame's time
        {100.0, 119, 119, 0},
    };
    for (const Case& c : cases) {
        CSmsFrame* a = nullptr;
        CSmsFrame* b = nullptr;
        float w = -1;
        EXPECT_EQ(region->GetFramesAt(*stream_, c.t, &a, &b, &w, 1), 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(a->pitch, c.a) << c.t;
        EXPECT_FLOAT_EQ(b->pitch, c.b) << c.t;
        EXPECT_NEAR(w, c.weight, 1e-5) << c.t;
    }
}

TEST_F(FrameCacheTest, ASingleFrameStandsForEveryTime)
{
    CSmsRegion* region = Load(1, 0.0058);
    for (double t : {0.0, 0.003, 0.5, 1e9}) {
        CSmsFrame* a = nullptr;
        CSmsFrame* b = nullptr;
        float w = -1;
        region->GetFramesAt(*stream_, t, &a, &b, &w, 1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(w, 0.0f);
    }
}

TEST_F(FrameCacheTest, KeepsTheFirstFramesAndAWindowAroundTheLastRequest)
{
    CSmsRegion* region = Load(700, 0.0058);
    for (int i = 490; i <= 610; ++i)
        region->GetFrame(*stream_, i, 1);
    CFrameCache* cache = region->Cache();
    // Walked forward to 610: 490..499 stay, and 606..610 within the window (606 = 610 - 4).
    EXPECT_TRUE(cache->IsLoaded(499));
    EXPECT_FALSE(cache->IsLoaded(600));
    EXPECT_TRUE(cache->IsLoaded(606));
    region->GetFrame(*stream_, 600, 1);
    region->GetFrame(*stream_, 601, 1);
    EXPECT_FALSE(cache->IsLoaded(596));  // 601 - 5
    EXPECT_FALSE(cache->IsLoaded(606));  // 601 + 5
    EXPECT_TRUE(cache->IsLoaded(600));
    EXPECT_TRUE(cache->IsLoaded(499));   // below the keep threshold: never released
    EXPECT_EQ(cache->LoadedCount(), 10 + 2 + 4);  // 490..499, 600, 601, 607..610

    // A walk reads each frame once and holds at most the window past the threshold.
    CSmsRegion* fresh = Load(700, 0.0058);
    for (int i = 0; i < 700; ++i)
        ASSERT_FLOAT_EQ(fresh->GetFrame(*stream_, i, 1)->pitch, float(i));
    EXPECT_EQ(fresh->Cache()->LoadedCount(), 500 + 5);
}

TEST_F(FrameCacheTest, RegionsWithoutStoredFramesGiveNothing)
{
    ddbw::ByteWriter w;
    ddbw::TrackDesc t;
    ddbw::RegionDesc r;
    r.length = 0.5;
    r.storeFrames = false;
    t.regions.push_back(r);
    ddbw::WriteTrack(w, t);
    auto stream = CChunkStream::Open(Write("empty.bin", w.bytes), "rb");
    CSmsTrack track;
    ASSERT_EQ(track.Read(*stream), kChunkOk);
    CSmsFrame* a = reinterpret_cast<CSmsFrame*>(1);
    CSmsFrame* b = a;
    float weight = 3;
    EXPECT_EQ(track.RegionAt(0)->GetFramesAt(*stream, 0.1, &a, &b, &weight, 1), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(track.RegionAt(0)->GetFrame(*stream, 0, 1), nullptr);
    EXPECT_EQ(track.RegionAt(0)->ReadFrameCount(*stream), -1);
}

}  // namespace
}  // namespace cx
