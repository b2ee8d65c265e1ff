#include "engine/synth/ArticulationPlayer.h"

#include "engine/db/DbChunks.h"
#include "engine/db/SmsRegion.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <cmath>

namespace {

using namespace cx;

class ArticulationTest : public cx::test::PlayerFixture<CArticulationPlayer> {
protected:
    int Select(const char* first, const char* second, float key, uint32_t mask = 0)
    {
        return player->SetUnit(0, 0, "normal", Index(Japanese(), first), Index(Japanese(), second), key, mask);
    }
    // A render at t over a passage exactly as long as the unit (no warp).
    ArticulationRender At(double t, int mode = 127)
    {
        ArticulationRender r;
        r.t = t;
        r.mode = mode;
        r.length = RegionLength(player->Region(0, 0)) + RegionLength(player->Region(0, 1));
        r.split = RegionLength(player->Region(0, 0));
        r.notePitch = -500.0f;
        return r;
    }
};

// The unit nearer the key plays; a unit that exists alone is kept.
TEST_F(ArticulationTest, KeepsTheNearerUnitOrTheOnlyOne)
{
    const struct {
        float key;
        float kept;  // the kept unit's key (the singer's units: -1200, -500, 200, 700, 1000, 1200 cents)
    } cases[] = {
        {-250.0f, -500.0f},  // 250 cents above unit 1, weight 0.36
        {-80.0f, 200.0f},    // weight 0.6
        {-850.0f, -500.0f},  // weight exactly 0.5: the upper one
        {1500.0f, 1200.0f},  // above the last unit
        {-3000.0f, -1200.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(Select("a", "i", c.key, 0), 0);
        // Another pair in between makes every selection a fresh one.
        ASSERT_EQ(Select("i", "a", c.key, 0), 0);
        ASSERT_EQ(Select("a", "i", c.key, 0), 0);
        ASSERT_NE(player->unit1.entry, nullptr);
        EXPECT_EQ(player->unit1.entry->key, c.kept);
        EXPECT_NE(player->Region(0, 0), nullptr);
        EXPECT_NE(player->Region(0, 1), nullptr);
        EXPECT_NE(player->Region(1, 1), nullptr);
    }
}

TEST_F(ArticulationTest, SameSelectionReadsNothing)
{
    ASSERT_EQ(Select("a", "i", -500.0f), 0);
    const CDbEntryChunk* held = player->unit1.entry;
    const CSmsRegion* region = player->Region(0, 0);
    ASSERT_EQ(Select("a", "i", 150.0f), 0);  // the key alone does not select again
    EXPECT_EQ(player->unit1.entry, held);
    EXPECT_EQ(player->Region(0, 0), region);
    ASSERT_EQ(Select("a", "i", -500.0f, 0x7), 0);  // a mask selects again only for empty regions
    EXPECT_EQ(player->unit1.entry, held);
    ASSERT_EQ(Select("a", "e", -500.0f), 0);
    EXPECT_NE(player->unit1.entry, held);
}

TEST(ArticulationWarp, SplitTimeFallsOnTheUnitsBoundary)
{
    const struct {
        double t, d1, d, length, split, expected;
    } cases[] = {
        {0.25, 0.1, 0.2, 0.2, 0.05, 0.25},        // as long as the unit: no warp
        {0.25, 0.1, 0.2, 0.2 + 5e-9, 0.05, 0.25},  // within the tolerance
        {0.25, 0.1, 0.2, 0.4, 0.2, 0.25},          // twice as long, split in the middle
        {0.25, 0.05, 0.2, 0.4, 0.2, 0.125},        // the first part is a quarter of the unit
        {0.75, 0.05, 0.2, 0.4, 0.2, 0.625},
        {0.5, 0.1, 0.2, 0.4, 0.0, 0.75},   // split at the start: all of it in the second part
        {0.0, 0.1, 0.2, 0.4, 0.0, 0.5},
        {0.5, 0.1, 0.2, 0.4, 0.4, 0.25},   // split at the end
        {1.0, 0.1, 0.2, 0.4, 0.4, 0.5},
        {0.3, 0.1, 0.2, 0.0, 0.0, 0.3},    // a passage without length
    };
    for (const auto& c : cases) {
        const double w = Warp(c.t, c.d1, c.d, c.length, c.split);
        EXPECT_NEAR(w, c.expected, 1e-12) << c.t << " " << c.length << " " << c.split;
    }
}

TEST_F(ArticulationTest, VowelToVowelMovesFromTheFirstTimbreToTheSecond)
{
    ASSERT_EQ(Select("a", "i", -500.0f), 0);
    ASSERT_EQ(player->firstClassFlag, 1);
    ASSERT_EQ(player->secondClassFlag, 1);
    CSmsFrame start, end;
    ASSERT_EQ(player->Render(At(0.0), start), 0);
    const CSmsFrame* first = player->GetRegionFrame(0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(start.pitch, -500.0f);
    EXPECT_TRUE(start.contentFlags & FRM_PITCH);
    // Without timbres the unit's own excitation and resonances are written.
    EXPECT_NEAR(start.resonanceSets[0].gain, first->resonanceSets[0].gain, 1e-4);
    EXPECT_NEAR(start.resonanceSets[0].gain, -30.0, 1.5);
    ASSERT_EQ(start.resonanceSets[0].resonanceCount, 5);
    EXPECT_NEAR(start.resonanceSets[0].resonances[0]->Frequency(), 850.0, 40.0);  // "a"
    ASSERT_EQ(player->Render(At(1.0), end), 0);
    ASSERT_EQ(end.resonanceSets[0].resonanceCount, 5);
    EXPECT_NEAR(end.resonanceSets[0].resonances[0]->Frequency(), 320.0, 40.0);  // "i"
    // The residual comes along, shifted by the offsets.
    EXPECT_TRUE(start.contentFlags & FRM_RESIDUAL_ENVELOPE);
    CSmsFrame offset;
    ArticulationRender r = At(0.5);
    r.startResidual = 2.0f;
    r.endResidual = 6.0f;
    float timbrePitch = -1.0f;
    r.timbrePitch = &timbrePitch;
    CSmsFrame plain;
    ASSERT_EQ(player->Render(At(0.5), plain), 0);
    ASSERT_EQ(player->Render(r, offset), 0);
    EXPECT_NEAR(offset.residualLevel - plain.residualLevel, 4.0, 1e-4);
    EXPECT_EQ(timbrePitch, 0.0f);  // no timbres: pitch 0
}

TEST_F(ArticulationTest, TimbresAreLaidOverTheUnit)
{
    ASSERT_EQ(Select("a", "i", -500.0f), 0);
    // Difference timbres: the slope moves as a ratio to the start's, gains and depths linearly.
    CSmsFrame s, e;
    for (CSmsFrame* f : {&s, &e}) {
        f->AllocSetPoints(0, 1, 1);
        f->resonanceSets[0].gain = kAbsentValue;
        f->resonanceSets[0].slopeDepth = kAbsentValue;
    }
    s.resonanceSets[0].slope = 2.0f;
    e.resonanceSets[0].slope = 4.0f;
    s.resonanceSets[0].gain = 2.0f;
    s.pitch = 10.0f;
    e.pitch = 30.0f;
    const struct {
        bool withEnd;
        float slope, gain, pitch;
    } cases[] = {{true, 1.5f, 2.0f + 1.0f, 20.0f}, {false, 2.0f, 2.0f + 1.0f, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withEnd);
        ArticulationRender r = At(0.5, kArtGain | kArtSlope | kArtResidual);
        r.startTimbre = &s;
        r.endTimbre = c.withEnd ? &e : nullptr;
        r.gainOffset = 1.0f;
        float pitch = 0.0f;
        r.timbrePitch = &pitch;
        CSmsFrame out;
        ASSERT_EQ(player->Render(r, out), 0);
        const CSmsResonanceSet& w = player->work.resonanceSets[0];
        EXPECT_NEAR(out.resonanceSets[0].slope / w.slope, c.slope, 1e-5);
        EXPECT_NEAR(out.resonanceSets[0].gain - w.gain, c.gain, 1e-4);
        EXPECT_NEAR(out.resonanceSets[0].slopeDepth - w.slopeDepth, 0.0, 1e-4);  // absent depths
        EXPECT_EQ(pitch, c.pitch);
    }
}

// Sung below the recorded pitch the high band falls: by 1 / (1 + drop / 240), an octave at most.
TEST_F(ArticulationTest, HighBandFallsBelowTheRecordedPitch)
{
    ASSERT_EQ(Select("a", "i", -500.0f), 0);
    CSmsFrame* a = player->GetRegionFrame(0, 0, 0);
    ASSERT_NE(a, nullptr);
    for (size_t k = 0; k < a->highBand.size(); ++k)
        a->highBand[k] = 1000.0 + double(k);
    const struct {
        float below;
        double divisor;
    } cases[] = {{0.0f, 1.0}, {-100.0f, 1.0}, {240.0f, 2.0}, {1200.0f, 6.0}, {2400.0f, 6.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.below);
        ArticulationRender r = At(0.0, kArtPitch | kArtResonances);
        r.notePitch = a->pitch - c.below;
        CSmsFrame out;
        ASSERT_EQ(player->Render(r, out), 0);
        for (size_t k = 0; k < out.highBand.size(); k += 37)
            EXPECT_NEAR(out.highBand[k], (1000.0 + double(k)) / c.divisor, 1e-9) << k;
    }
}

TEST_F(ArticulationTest, UnvoicedPairGivesOnlyTheResidual)
{
    ASSERT_EQ(Select("SILENCE", "k", -500.0f), 0);
    ASSERT_NE(player->unit1.entry, nullptr);
    EXPECT_EQ(player->firstClassFlag, 0);
    EXPECT_EQ(player->secondClassFlag, 0);
    CSmsFrame out;
    ASSERT_EQ(player->Render(At(0.5, 127), out), 0);
    EXPECT_FALSE(out.contentFlags & (FRM_PITCH | FRM_RESONANCES_0 | FRM_EXCITATION_0));
    EXPECT_TRUE(out.contentFlags & FRM_RESIDUAL_ENVELOPE);
}

TEST_F(ArticulationTest, UnvoicedSideIsSilentVoicedSideSings)
{
    ASSERT_EQ(Select("k", "a", -500.0f), 0);
    EXPECT_EQ(player->firstClassFlag, 0);
    EXPECT_EQ(player->secondClassFlag, 1);
    CSmsFrame consonant, vowel;
    consonant.AllocResonances(0, 2, 1);
    consonant.contentFlags |= FRM_PITCH;
    ASSERT_EQ(player->Render(At(0.1), consonant), 0);
    EXPECT_FALSE(consonant.contentFlags & (FRM_PITCH | FRM_RESONANCES_0));
    ASSERT_EQ(player->Render(At(0.9), vowel), 0);
    EXPECT_TRUE(vowel.contentFlags & FRM_PITCH);
    EXPECT_EQ(vowel.resonanceSets[0].resonanceCount, 5);
}

TEST_F(ArticulationTest, WithoutAUnitNothingIsWritten)
{
    ASSERT_EQ(player->SetUnit(0, 0, "normal", 120, 121, -500.0f, 0), 0);  // outside the dictionary
    CSmsFrame out;
    EXPECT_EQ(player->Render(At(0.5), out), 1);
    EXPECT_EQ(out.contentFlags, 0u);
}

}  // namespace
