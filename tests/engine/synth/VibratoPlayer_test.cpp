/*
 * Tests CVibratoPlayer. SetUnit picks the onset and sustain regions of a named vibrato style
 * nearest a key pitch. Render then adds pitch, gain and slope vibrato to one frame at a time and
 * reports when the note is finished. VibratoRegionEntry::Of reads a region's fields from a
 * sample's words. Sing drives Render from a Restart in steps of one frame period and records each
 * frame's pitch and set-0 gain until Render returns 1 or sets the finished flag.
 */
#include "engine/synth/VibratoPlayer.h"

#include "engine/db/DbChunks.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace cx;

// All three vibrato targets at once, so one run checks both pitch and gain.
constexpr int kAllVibrato = kVibPitch | kVibGain | kVibSlope;

class VibratoTest : public cx::test::PlayerFixture<CVibratoPlayer> {
protected:
    int Select(const char* style, float key = -500.0f)
    {
        // The style is looked up on phoneme "a" of the expression database; the key is in cents.
        return player->SetUnit(0, 0, style, Index(Expression(), "a"), key);
    }
    // Renders a note of `length` seconds frame by frame onto frames of pitch 0 and gain -20.
    struct Track {
        std::vector<float> pitch, gain;
        int finishedAt = -1;
    };
    Track Sing(double length, float depth = 1.0f, float gainDepth = 1.0f)
    {
        Track t;
        // Restart must come before each note, since Render is driven by the note's own time from
        // 0.
        player->Restart();
        // The 2000-frame bound only keeps the loop finite if neither stop condition is met.
        for (int k = 0; k < 2000; ++k) {
            const double time = k * double(kFramePeriod);
            CSmsFrame out;
            out.AllocSetPoints(0, 1, 1);
            out.resonanceSets[0].gain = -20.0f;
            out.resonanceSets[0].slope = -0.0002f;
            uint8_t finished = 0;
            // The arguments after the finished flag are the pitch depth, a fixed 1, the gain depth
            // and a null pointer.
            const int rc = player->Render(kAllVibrato, time, out, length, &finished, depth, 1.0f, gainDepth, nullptr);
            // A return of 1 means nothing was rendered, so that frame is not recorded.
            if (rc == 1)
                break;
            t.pitch.push_back(out.pitch);
            t.gain.push_back(out.resonanceSets[0].gain);
            if (finished) {
                t.finishedAt = k;
                break;
            }
        }
        return t;
    }
};

TEST_F(VibratoTest, SelectsTheOnsetAndSustainNearestThePitch)
{
    ASSERT_EQ(Select("normal", -480.0f), 0);
    // A key of -480 cents picks the parts recorded at -500, and these carry a reference gain of
    // -30; no end region is selected.
    EXPECT_EQ(player->referencePitch, -500.0f);  // the parts recorded at -500 cents
    EXPECT_EQ(player->referenceGain, -30.0f);
    EXPECT_EQ(player->regionIndex[CVibratoPlayer::kOnset], 0);
    EXPECT_EQ(player->regionIndex[CVibratoPlayer::kSustain], 1);
    EXPECT_EQ(player->regionIndex[CVibratoPlayer::kEnd], -1);
    ASSERT_NE(player->parts[0].epr, nullptr);
    ASSERT_NE(player->parts[1].epr, nullptr);
    EXPECT_NEAR(player->parts[0].epr->Length(), 0.3, 1e-9);
    EXPECT_NE(player->firstSlope, 0.0f);
    // At the reference pitch nothing is fetched again.
    ASSERT_EQ(Select("normal", -500.0f), 0);
    const CDbEntryChunk* held = player->parts[1].entry;
    ASSERT_EQ(Select("normal", -500.0f), 0);
    // A second selection at the reference pitch keeps the same entry pointer, so nothing is
    // fetched again.
    EXPECT_EQ(player->parts[1].entry, held);
}

TEST_F(VibratoTest, SwingsAtTheUnitsRateAndDepthThenFades)
{
    ASSERT_EQ(Select("normal"), 0);
    const double length = 2.0;
    const Track t = Sing(length);
    // Finished two frames before the note's end.
    ASSERT_GT(t.finishedAt, 0);
    // With a 2 s note the flag should come two frame periods before the end, give or take one
    // frame.
    EXPECT_NEAR(t.finishedAt * double(kFramePeriod), length - 2.0 * kFramePeriod, kFramePeriod);
    // After the onset (0.3 s) and before the fade (1.6 s): about +-50 cents at about 5.5 Hz,
    // and the level's +-0.6 dB.
    const size_t from = size_t(0.35 / kFramePeriod), to = size_t(1.55 / kFramePeriod);
    float lo = 1e9f, hi = -1e9f, gainLo = 1e9f, gainHi = -1e9f;
    int crossings = 0;
    for (size_t k = from; k < to; ++k) {
        lo = std::min(lo, t.pitch[k]);
        hi = std::max(hi, t.pitch[k]);
        gainLo = std::min(gainLo, t.gain[k]);
        gainHi = std::max(gainHi, t.gain[k]);
        // Each vibrato cycle crosses zero twice, so the rate is half the sign changes divided by
        // the window's duration.
        if (k > from && (t.pitch[k - 1] < 0.0f) != (t.pitch[k] < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(hi, 50.0f, 8.0f);
    EXPECT_NEAR(lo, -50.0f, 8.0f);
    EXPECT_NEAR(crossings / 2.0 / ((to - from) * kFramePeriod), 5.5, 0.7);
    EXPECT_NEAR(gainHi, -20.0f + 0.6f, 0.15f);
    EXPECT_NEAR(gainLo, -20.0f - 0.6f, 0.15f);
    // The onset grows from nothing.
    EXPECT_LT(std::fabs(t.pitch[1]), 5.0f);
    // The last fifth fades out.
    float tail = 0.0f;
    // From 1.9 s to the last recorded frame the swing stays under 30 cents.
    for (size_t k = size_t(1.9 / kFramePeriod); k < t.pitch.size(); ++k)
        tail = std::max(tail, std::fabs(t.pitch[k]));
    EXPECT_LT(tail, 30.0f);
    // Depth scales the swing.
    player->SetUnit(0, 0, "normal", Index(Expression(), "a"), -500.0f);
    const Track half = Sing(length, 0.5f);
    // The unit is selected again and the same note rendered; at the same frame, half the depth
    // gives exactly half the pitch offset, so depth scales the swing linearly.
    EXPECT_NEAR(half.pitch[from + 10], t.pitch[from + 10] * 0.5f, 1e-3);
}

// Each vibrato of the synthetic singer swings at its own rate and depth, and every two are
// apart by a tenth in rate or a fifth in depth.
TEST_F(VibratoTest, EachItemSwingsAtItsOwnRateAndDepth)
{
    struct Swing {
        std::string name;
        double rate, depth;
    };
    std::vector<Swing> swings;
    for (const cx::singer::ExpressionItem& item : cx::singer::ExpressionItems()) {
        // Only items of category 5 are measured here.
        if (item.category != 5) continue;
        SCOPED_TRACE(item.name);
        ASSERT_EQ(Select(item.name.c_str()), 0);
        const Track t = Sing(2.0);
        const size_t from = size_t(0.35 / kFramePeriod), to = size_t(1.55 / kFramePeriod);
        ASSERT_GT(t.pitch.size(), to);
        float lo = 1e9f, hi = -1e9f;
        int crossings = 0;
        for (size_t k = from; k < to; ++k) {
            lo = std::min(lo, t.pitch[k]);
            hi = std::max(hi, t.pitch[k]);
            if (k > from && (t.pitch[k - 1] < 0.0f) != (t.pitch[k] < 0.0f)) ++crossings;
        }
        // Depth is taken as half the peak-to-peak swing, matching the ± convention of
        // vibratoDepth.
        const Swing s{item.name, crossings / 2.0 / ((to - from) * kFramePeriod), (hi - lo) / 2.0};
        EXPECT_NEAR(s.rate, item.vibratoRate, 0.7);
        EXPECT_NEAR(s.depth, item.vibratoDepth, 0.15 * item.vibratoDepth);
        swings.push_back(s);
    }
    // Every pair must differ by more than a tenth in rate or more than a fifth in depth, which
    // takes at least four items to be a meaningful check.
    ASSERT_GE(swings.size(), 4u);
    for (size_t a = 0; a < swings.size(); ++a)
        for (size_t b = a + 1; b < swings.size(); ++b) {
            const Swing &x = swings[a], &y = swings[b];
            EXPECT_TRUE(std::fabs(x.rate - y.rate) > 0.1 * std::max(x.rate, y.rate) ||
                        std::fabs(x.depth - y.depth) > 0.2 * std::max(x.depth, y.depth))
                << x.name << " and " << y.name << " swing alike";
        }
}

TEST_F(VibratoTest, ShortNoteIsFinishedAtOnce)
{
    ASSERT_EQ(Select("normal"), 0);
    for (double length : {0.0, double(kFramePeriod), 1.9 * kFramePeriod}) {
        SCOPED_TRACE(length);
        const Track t = Sing(length);
        // Lengths of up to 1.9 frame periods finish on the very first frame, in line with
        // finishing two frames before the end.
        EXPECT_EQ(t.finishedAt, 0);
        // Once finished, it stays finished.
        CSmsFrame out;
        uint8_t finished = 0;
        // At a later time Render still returns 1 and keeps the flag set.
        EXPECT_EQ(player->Render(kAllVibrato, 0.1, out, length, &finished, 1.0f, 1.0f, 1.0f, nullptr), 1);
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(VibratoTest, WithoutASustainPartNothingPlays)
{
    // An unknown style has no sustain part, so SetUnit returns 1.
    EXPECT_EQ(Select("nosuchstyle"), 1);
    player->Restart();
    CSmsFrame out;
    uint8_t finished = 0;
    EXPECT_EQ(player->Render(kAllVibrato, 0.0, out, 2.0, &finished, 1.0f, 1.0f, 1.0f, nullptr), 1);
    EXPECT_EQ(finished, 1);
    // The failed Render sets the finished flag and leaves the frame without content flags.
    EXPECT_EQ(out.contentFlags, 0u);
}

TEST(VibratoRegionEntry, ReadsItsWordsOrFallsBackToThePart)
{
    CVibratoSample sample;
    sample.value = -500.0f;
    sample.words[2] = std::bit_cast<uint32_t>(3.0f);
    sample.words[3] = std::bit_cast<uint32_t>(-30.0f);
    // Words 2 and 3 hold floats as bit patterns: 3.0 becomes trackRegion 3 and -30 the level.
    const VibratoRegionEntry e = VibratoRegionEntry::Of(sample, 1);
    EXPECT_EQ(e.trackRegion, 3);
    EXPECT_EQ(e.pitch, -500.0f);
    EXPECT_EQ(e.level, -30.0f);
    // With this mask those words are not read: trackRegion falls back to the part argument (1) and
    // the level to 0.
    sample.mask = 0x12;  // key byte and value only
    const VibratoRegionEntry bare = VibratoRegionEntry::Of(sample, 1);
    EXPECT_EQ(bare.trackRegion, 1);
    EXPECT_EQ(bare.level, 0.0f);
    sample.mask = CVibratoSample::kAllFields;
    sample.words[2] = std::bit_cast<uint32_t>(std::nanf(""));
    // A NaN in the region word also falls back to the part argument, here 0.
    EXPECT_EQ(VibratoRegionEntry::Of(sample, 0).trackRegion, 0);
}

}  // namespace
