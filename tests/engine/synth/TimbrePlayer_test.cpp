/*
 * Tests CTimbrePlayer on the synthetic singer. GetFrame writes a phoneme's resonance model at the
 * requested pitch, keeps the model it read until the pitch changes, and sets the excitation gain,
 * slope and depth from a per-bank table of rows keyed by dynamics. Past the rows it falls back to
 * curves. The tests also cover lookup at the row edges, the built-in row counts of banks 0 and 1,
 * syllables that borrow their vowel's timbre, and phonemes without timbre that fail without
 * reading a model.
 */
#include "engine/synth/TimbrePlayer.h"

#include "engine/synth/ExcitationTables.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <cmath>

namespace {

using cx::CSmsFrame;
using cx::CTimbrePlayer;

class TimbrePlayerTest : public cx::test::PlayerFixture<CTimbrePlayer> {
protected:
    // Bank 0 reads the Japanese database and every other bank the English one; the phoneme is
    // given by name and the other two arguments stay fixed.
    int Get(int bank, const char* phoneme, float pitch, float dynamics, CSmsFrame& out)
    {
        cx::CVoiceDbFile* db = bank == 0 ? Japanese() : English();
        return player->GetFrame(bank, 0, Index(db, phoneme), pitch, dynamics, 0.5f, out);
    }
};

TEST_F(TimbrePlayerTest, WritesTheVowelsTimbreAtThePitch)
{
    CSmsFrame out;
    ASSERT_EQ(Get(0, "a", -700.0f, 0.5f, out), 0);
    // The pitch goes out as given, in cents, as the FRM_PITCH_IN_CENTS flag shows.
    EXPECT_EQ(out.pitch, -700.0f);
    EXPECT_TRUE(out.Has(cx::FRM_PITCH | cx::FRM_PITCH_IN_CENTS | cx::FRM_RESONANCES_0 | cx::FRM_EXCITATION_0));
    ASSERT_EQ(out.resonanceSets[0].resonanceCount, 5);
    // The first formant of "a" is the synthetic singer's 850 Hz.
    EXPECT_NEAR(out.resonanceSets[0].resonances[0]->Frequency(), 850.0, 40.0);
    // An unchanged call keeps the model; a new pitch reads it again.
    ASSERT_EQ(Get(0, "a", -700.0f, 0.5f, out), 0);
    // modelReads counts model reads. A pitch change of only 0.001 cents forces a new read, so the
    // cached pitch is compared exactly.
    EXPECT_EQ(player->modelReads, 1);
    ASSERT_EQ(Get(0, "a", -700.0f + 0.001f, 0.5f, out), 0);
    EXPECT_EQ(player->modelReads, 2);
}

// gain = peak gain of the row at key 1 + 12 - 50 e^(-3 d), at most 4 dB; slope and slope depth
// follow the row's change from key 0.5.
TEST_F(TimbrePlayerTest, ExcitationFollowsTheBankTable)
{
    const struct {
        int bank;
        const char* phoneme;
        float dynamics;
        double gain;
    } cases[] = {
        {0, "a", 0.5f, -0.19731759 + 12.0 - 50.0 * std::exp(-1.5)},  // about 0.646 dB
        {0, "a", 1.0f, 4.0},                                         // 9.31, capped
        {0, "o", 0.5f, -3.4503708 + 12.0 - 50.0 * std::exp(-1.5)},
        {0, "m", 0.3f, -8.0 + 12.0 - 50.0 * std::exp(-0.9)},  // a nasal takes the row of "n"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phoneme);
        CSmsFrame out;
        ASSERT_EQ(Get(c.bank, c.phoneme, -500.0f, c.dynamics, out), 0);
        EXPECT_NEAR(out.resonanceSets[0].gain, c.gain, 1e-4);
        // Slope and depth match the model only at dynamics 0.5, because the row's change is
        // measured from key 0.5.
        if (c.dynamics == 0.5f) {
            EXPECT_FLOAT_EQ(out.resonanceSets[0].slope, player->model.resonanceSets[0].slope);
            EXPECT_FLOAT_EQ(out.resonanceSets[0].slopeDepth, player->model.resonanceSets[0].slopeDepth);
        }
    }
    // This pins the rounded figure quoted in the first case's comment.
    EXPECT_NEAR(-0.19731759 + 12.0 - 50.0 * std::exp(-1.5), 0.646, 1e-3);
}

TEST_F(TimbrePlayerTest, OutsideTheTableTheCurvesServe)
{
    // Dynamics above 1 lie beyond every row; the curves hold their last values.
    CSmsFrame vowel, nasal;
    ASSERT_EQ(Get(0, "a", -500.0f, 1.5f, vowel), 0);
    // Above the rows the gain curve holds -2 dB, the slope curve a factor of 0.445161 on the
    // model's slope, and the depth curve an offset of -6 on the model's depth.
    EXPECT_NEAR(vowel.resonanceSets[0].gain, -2.0, 1e-5);
    EXPECT_NEAR(vowel.resonanceSets[0].slope, 0.445161 * player->model.resonanceSets[0].slope, 1e-9);
    EXPECT_NEAR(vowel.resonanceSets[0].slopeDepth, -6.0 + player->model.resonanceSets[0].slopeDepth, 1e-4);
    // A nasal sounds 6 dB below the curve.
    ASSERT_EQ(Get(0, "n", -500.0f, 1.5f, nasal), 0);
    // -2 from the curve, less 6 dB for the nasal.
    EXPECT_NEAR(nasal.resonanceSets[0].gain, -8.0, 1e-5);
    // The curves themselves, between their points.
    EXPECT_NEAR(player->gainCurve.ValueAt(0.1), (-17.3 - 9.5) / 2.0, 1e-5);
    EXPECT_NEAR(player->slopeCurve.ValueAt(0.5), (1.219355 + 1.0) / 2.0, 1e-5);
    EXPECT_NEAR(player->depthCurve.ValueAt(0.9), (1.2 - 6.0) / 2.0, 1e-5);
}

TEST_F(TimbrePlayerTest, LookupCoversEachRowFromItsFirstToItsLastKey)
{
    CSmsFrame out;
    // The excitation table exists only after a first frame, so LookupExcitation cannot be called
    // before it.
    ASSERT_EQ(Get(0, "a", -500.0f, 0.5f, out), 0);  // builds the table
    const int a = Index(Japanese(), "a");
    const struct {
        float key;
        int result;
        float peak;
    } cases[] = {
        {1.0f, 0, -0.19731759f},                          // the last point exactly
        {0.2f, 0, (-13.756445f + -10.050568f) / 2.0f},    // between 0.1 and 0.3
        {0.0f, 0, -16.071167f},
        {1.1f, 1, 0.0f},   // beyond the last point
        {-0.1f, 1, 0.0f},  // before the first
    };
    for (const auto& c : cases) {
        CTimbrePlayer::ExcitationValues v;
        ASSERT_EQ(player->LookupExcitation(0, 0, a, c.key, v), c.result) << c.key;
        if (c.result == 0) {
            EXPECT_NEAR(v.peakGain, c.peak, 1e-5) << c.key;
        }
    }
    // A phoneme without a row, and a bank without a table.
    CTimbrePlayer::ExcitationValues v;
    EXPECT_EQ(player->LookupExcitation(0, 0, Index(Japanese(), "k"), 0.5f, v), 1);
    // Bank 2 has no table and fails, but the rows built for bank 0 stay.
    EXPECT_EQ(player->BuildExcitationTable(2), 1);
    EXPECT_FALSE(player->rows.empty());
}

TEST_F(TimbrePlayerTest, BankOneRowsGrowFromTheirStartValues)
{
    CSmsFrame out;
    ASSERT_EQ(Get(1, "@", -500.0f, 0.5f, out), 0);
    CTimbrePlayer::ExcitationValues v0, v1;
    const int schwa = Index(English(), "@");
    ASSERT_GE(schwa, 0);
    ASSERT_EQ(player->LookupExcitation(1, 0, schwa, 0.0f, v0), 0);
    ASSERT_EQ(player->LookupExcitation(1, 0, schwa, 1.0f, v1), 0);
    // Across keys 0 to 1 the bank 1 schwa row rises 10 dB in gain and 10 in depth, and its slope
    // goes from -0.000227 to -0.000167; at key 1 the peak gain equals the gain.
    EXPECT_NEAR(v0.gain, -12.94, 1e-5);
    EXPECT_NEAR(v0.slope, -0.000227, 1e-9);
    EXPECT_NEAR(v0.slopeDepth, 65.06, 1e-4);
    EXPECT_NEAR(v1.gain, -2.94, 1e-5);
    EXPECT_NEAR(v1.peakGain, -2.94, 1e-5);
    EXPECT_NEAR(v1.slope, -0.000167, 1e-9);
    EXPECT_NEAR(v1.slopeDepth, 75.06, 1e-4);
    EXPECT_EQ(cx::BuiltInExcitationRows(1).size(), 55u);
    EXPECT_EQ(cx::BuiltInExcitationRows(0).size(), 6u);
}

TEST_F(TimbrePlayerTest, SyllableSoundsWithItsVowel)
{
    CSmsFrame syllable, vowel;
    ASSERT_EQ(Get(0, "ma", -500.0f, 0.5f, syllable), 0);
    ASSERT_EQ(Get(0, "a", -500.0f, 0.5f, vowel), 0);
    // "ma" takes the same resonance frequencies and excitation gain as "a".
    ASSERT_EQ(syllable.resonanceSets[0].resonanceCount, vowel.resonanceSets[0].resonanceCount);
    for (int i = 0; i < vowel.resonanceSets[0].resonanceCount; ++i)
        EXPECT_EQ(syllable.resonanceSets[0].resonances[size_t(i)]->Frequency(),
                  vowel.resonanceSets[0].resonances[size_t(i)]->Frequency());
    EXPECT_EQ(syllable.resonanceSets[0].gain, vowel.resonanceSets[0].gain);
}

TEST_F(TimbrePlayerTest, PhonemeWithoutTimbreFailsEveryTime)
{
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        CSmsFrame out;
        // Resonances are allocated first, so the test can see that a failure clears the set-0
        // resonance flag.
        out.AllocResonances(0, 3, 1);
        EXPECT_EQ(Get(0, "k", -500.0f, 0.4f, out), 1);
        // Even on failure the set-0 gain is overwritten; -5.9 is the value it gets at dynamics
        // 0.4.
        EXPECT_NEAR(out.resonanceSets[0].gain, -5.9, 1e-5);
        EXPECT_FALSE(out.contentFlags & cx::FRM_RESONANCES_0);
    }
    // The phoneme is rejected twice without a model read, so a failure is not cached as a success.
    EXPECT_EQ(player->modelReads, 0);
}

}  // namespace
