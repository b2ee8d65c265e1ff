// The writer's model frames read back by the engine's frame reader: 8-bit sinusoids (with the
// none code), levels, resonance codes at their limits, the excitation and the residual envelope.
#include "tests/tools/mksinger/SingerFixture.h"

#include "engine/db/SmsFrame.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/SmsTrack.h"

namespace cxtest {
namespace {

// Writes the frame as the only frame of a track file and reads it back.
std::unique_ptr<cx::CSmsTrackFile> RoundTrip(const std::filesystem::path& path, const cx::ddbw::FrameDesc& frame)
{
    cx::ddbw::TrackFileDesc desc;
    cx::ddbw::TrackDesc track;
    cx::ddbw::RegionDesc region;
    region.length = 0.1;
    region.frames.push_back(frame);
    track.regions.push_back(region);
    desc.groups.push_back({1, {track}});
    EXPECT_TRUE(cx::ddbw::WriteFile(path, cx::ddbw::BuildTrackFile(desc)));
    auto file = std::make_unique<cx::CSmsTrackFile>();
    EXPECT_EQ(cx::LoadSmsTrackFile(*file, path, 0, nullptr), 0);
    return file;
}

TEST_F(SingerTest, ModelFramesReadBackAsWritten)
{
    cx::ddbw::FrameDesc f;
    f.time = 0.0;
    f.pitchCents = -500.0f;
    f.sinusoidBytes = true;
    f.amplitudeLevel = -12.0f;
    f.frequencies = {1.0f, 2.0f, 3.0f};
    f.amplitudes = {0.0f, -40.0f, 10000.0f};  // the last: no sinusoid
    // Codes at their ends: a gain above the code range, a bandwidth above 1500 Hz.
    f.resonances = {{500.0, -6.0, 80.0}, {1500.0, 30.0, 3000.0}, {7000.0, -99.0, 20.0}};
    f.excitation = cx::ddbw::FrameDesc::Excitation{-30.0f, 20.0f, -0.00025f, {{130.0, -8.0, 1200.0}}};
    f.residualEnvelope = {-120.0f, -60.0f, 0.0f, -30.0f};
    f.residualLevel = 3.0f;
    auto file = RoundTrip(Root() / "frame.sms", f);
    ASSERT_EQ(file->GroupCount(), 1);
    const cx::CSmsRegion* region = file->GroupAt(0)->TrackAt(0)->RegionAt(0);
    ASSERT_TRUE(region);
    ASSERT_EQ(region->FrameCount(), 1);
    const cx::CSmsFrame& r = *region->FrameAt(0);

    EXPECT_EQ(r.pitch, -500.0f);
    ASSERT_EQ(r.sinusoidCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.frequencies[size_t(i)], i + 1.0, 0.004);  // 8-bit steps of 1/127.5
    EXPECT_NEAR(r.amplitudes[0], 0.0f, 0.4f);                  // 200/254 dB steps
    EXPECT_NEAR(r.amplitudes[1], -40.0f, 0.4f);
    EXPECT_EQ(r.amplitudes[2], cx::kNoAmplitude);
    EXPECT_EQ(r.amplitudeLevel, -12.0f);
    EXPECT_EQ(r.residualLevel, 3.0f);

    const auto& set = r.resonanceSets[0];
    ASSERT_EQ(set.resonanceCount, 3);
    EXPECT_NEAR(set.resonances[0]->Frequency(), 500.0, 0.2);
    EXPECT_NEAR(set.resonances[0]->Gain(), -6.0, 0.001);
    EXPECT_NEAR(set.resonances[0]->Bandwidth(), 80.0, 0.02);
    EXPECT_EQ(set.resonances[1]->Gain(), 20.0);  // the highest gain a code holds
    EXPECT_EQ(set.resonances[1]->Bandwidth(), 1500.0);
    EXPECT_NEAR(set.resonances[2]->Gain(), -99.0, 0.001);
    EXPECT_EQ(set.gain, -30.0f);
    EXPECT_EQ(set.slopeDepth, 20.0f);
    EXPECT_EQ(set.slope, -0.00025f);
    ASSERT_EQ(set.excitationResonanceCount, 1);
    EXPECT_EQ(set.excitationResonance->Frequency(), 130.0);  // stored in full precision
    EXPECT_EQ(set.excitationResonance->Gain(), -8.0);
    EXPECT_EQ(set.excitationResonance->Bandwidth(), 1200.0);

    ASSERT_TRUE(r.residualEnvelope);
    ASSERT_EQ(r.residualEnvelope->sampleCount(), 4);
    const float expected[] = {-120.0f, -60.0f, 0.0f, -30.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r.residualEnvelope->GetValueAtIndex(i), expected[i], 0.25f);  // 120/255 dB steps
}

}  // namespace
}  // namespace cxtest
