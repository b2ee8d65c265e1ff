/*
 * Tests the stationary player, which plays a held voice unit at a requested pitch. Past the unit's
 * length it loops the unit forward and then backward. It also ramps the residual level at the
 * segment's ends, moves the timbre between two frames, and caches selected units in slots. The
 * free helpers DynamicsToGain, LoopTime and MirrorPhase are checked first on plain numbers. The
 * fixture then gives each test its own player: Select picks a unit by phoneme name, and At builds
 * the StationaryRender that Render consumes.
 */
#include "engine/synth/StationaryPlayer.h"

#include "engine/db/DbChunks.h"
#include "engine/db/SmsRegion.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <cmath>
#include <numbers>

namespace {

using namespace cx;

class StationaryTest : public cx::test::PlayerFixture<CStationaryPlayer> {
protected:
    int Select(const char* phoneme, int bank = 0, float key = -500.0f)
    {
        CVoiceDbFile* db = bank == 0 ? Japanese() : English();
        // Bank 0 is looked up in the Japanese dictionary and any other bank in the English one;
        // the key defaults to -500.
        return player->SetUnit(bank, 0, "normal", Index(db, phoneme), key);
    }
    // A render at segment time tau of a long segment that starts at 0.
    StationaryRender At(double tau, int mode = kStaPitch | kStaResidual | kStaSinusoids)
    {
        StationaryRender r;
        // The pitch of -300 differs from the unit's key of -500, so the rendered pitch can be told
        // apart from the unit's own.
        r.pitch = -300.0f;
        r.mode = mode;
        r.time = tau;
        r.duration = 10.0;
        return r;
    }
};

TEST(DynamicsToGain, IsElevenTimesLessSeven)
{
    const struct {
        float x;
        double db;
    } cases[] = {{0.0f, -7.0}, {1.0f, 4.0}, {0.5f, -1.5}, {0.6f, -0.4}};
    for (const auto& c : cases)
        EXPECT_NEAR(DynamicsToGain(c.x), c.db, 1e-6) << c.x;
}

TEST(StationaryLoop, PlaysForwardThenBackward)
{
    const double d = 0.4;
    const struct {
        double tau, u;
        bool backward;
    } cases[] = {
        {0.0, 0.0, false}, {0.1, 0.1, false}, {0.6, 0.2, true},  // 1.5 d plays 0.5 d backward
        {0.8, 0.0, false}, {0.9, 0.1, false}, {1.5, 0.1, true}, {-0.2, 0.0, false},
    };
    for (const auto& c : cases) {
        bool backward = false;
        EXPECT_NEAR(LoopTime(c.tau, d, backward), c.u, 1e-9) << c.tau;
        EXPECT_EQ(backward, c.backward) << c.tau;
    }
    bool backward = true;
    EXPECT_EQ(LoopTime(1.0, 0.0, backward), 0.0);  // a region without length
    EXPECT_FALSE(backward);
    // Residual phases played backward turn round, wrapped into -pi..pi.
    EXPECT_FLOAT_EQ(MirrorPhase(1.0f), -1.0f);
    // The inputs ±4 lie outside -pi..pi and check the wrap, while 1.0 checks the turn alone.
    EXPECT_NEAR(MirrorPhase(4.0f), 4.0 - 2.0 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(MirrorPhase(-4.0f), -4.0 + 2.0 * std::numbers::pi, 1e-6);
}

TEST_F(StationaryTest, PlaysTheUnitAtThePitchWithItsResidual)
{
    ASSERT_EQ(Select("a"), 0);
    const CStationaryPlayer::CacheSlot* slot = player->Current();
    ASSERT_NE(slot, nullptr);
    CSmsFrame out;
    ASSERT_EQ(player->Render(At(0.05), out), 0);
    EXPECT_EQ(out.pitch, -300.0f);
    EXPECT_TRUE(out.contentFlags & FRM_PITCH);
    EXPECT_GT(out.sinusoidCount, 3);  // the harmonics of the unit
    EXPECT_TRUE(out.contentFlags & FRM_RESIDUAL_ENVELOPE);
    // 1.5 d plays the frame of 0.5 d (backward).
    const double d = slot->unit.epr->Length();
    CSmsFrame forward, backward;
    // LoopTime maps 1.5 d onto 0.5 d played backward, so both renders must give identical sinusoid
    // amplitudes and residual level.
    ASSERT_EQ(player->Render(At(0.5 * d), forward), 0);
    ASSERT_EQ(player->Render(At(1.5 * d), backward), 0);
    ASSERT_EQ(forward.sinusoidCount, backward.sinusoidCount);
    for (int i = 0; i < forward.sinusoidCount; ++i)
        EXPECT_EQ(forward.amplitudes[size_t(i)], backward.amplitudes[size_t(i)]) << i;
    EXPECT_EQ(forward.residualLevel, backward.residualLevel);
    // The pitch accumulator gains the sung pitch against the unit's first frame.
    float accumulator = 0.0f;
    StationaryRender r = At(0.05);
    r.pitchAccumulator = &accumulator;
    CSmsFrame again;
    ASSERT_EQ(player->Render(r, again), 0);
    const CSmsFrame* first = RegionFrame(slot->unit, slot->unit.epr.get(), 0, 0x20415453);
    ASSERT_NE(first, nullptr);
    // The accumulator receives the rendered pitch minus the unit's first-frame pitch.
    EXPECT_NEAR(accumulator, -300.0f - first->pitch, 1e-3);
    EXPECT_NEAR(first->pitch, -500.0f, 30.0f);  // the unit sung at the key asked for
}

TEST_F(StationaryTest, ResidualRampsAtTheSegmentsEnds)
{
    ASSERT_EQ(Select("a"), 0);
    // Each ramp lasts 0.02, hence the factor 50. The start ramp leads from startResidual to the
    // gain at startKey (G0) and the end ramp from the gain at endKey (G1) to endResidual, with the
    // middle held at M.
    const double G0 = DynamicsToGain(0.4f), G1 = DynamicsToGain(0.7f), M = DynamicsToGain(0.5f);
    const float S = -10.0f, E = 3.0f;
    const float none = kAbsentValue;
    const struct {
        double duration, tau;
        float start, end;
        double offset;
    } cases[] = {
        {0.03, 0.01, S, none, S + (G0 - S) * 50.0 * 0.01},
        {0.03, 0.025, S, none, M},
        {0.03, 0.015, S, E, S + (E - S) * 0.015 / 0.03},  // too short for two ramps: linear
        {0.2, 0.01, S, E, S + (G0 - S) * 50.0 * 0.01},
        {0.2, 0.1, S, E, M},
        {0.2, 0.19, S, E, G1 + (E - G1) * 50.0 * (0.19 - 0.2 + 0.02)},
        {0.2, 0.1, none, E, M},
        {0.01, 0.005, S, none, S + (G1 - S) * 0.5},
        {0.01, 0.005, none, E, G0 + (E - G0) * 0.5},
        {0.2, 0.1, none, none, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << " at " << c.tau);
        StationaryRender r = At(c.tau);
        r.duration = c.duration;
        r.startKey = 0.4f;
        r.middleKey = 0.5f;
        r.endKey = 0.7f;
        r.startResidual = c.start;
        r.endResidual = c.end;
        CSmsFrame plain, ramped;
        StationaryRender p = r;
        // Rendering the same segment with both ends absent leaves only the ramp's contribution in
        // the difference.
        p.startResidual = p.endResidual = none;
        ASSERT_EQ(player->Render(p, plain), 0);
        ASSERT_EQ(player->Render(r, ramped), 0);
        EXPECT_NEAR(ramped.residualLevel - plain.residualLevel, c.offset, 2e-4);
    }
}

TEST_F(StationaryTest, ShapedTimbreMovesLate)
{
    ASSERT_EQ(Select("a"), 0);
    CSmsFrame s, e;
    for (CSmsFrame* f : {&s, &e})
        f->AllocSetPoints(0, 1, 1);
    s.resonanceSets[0].gain = 0.0f;
    e.resonanceSets[0].gain = 10.0f;
    const struct {
        bool shaping;
        double w, expected;
    } cases[] = {
        {true, 0.8 - 1e-9, 0.3}, {true, 0.8, 0.3}, {true, 1.0, 1.0}, {true, 0.4, 0.15},
        {true, 0.9, 0.65},       {false, 0.4, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shaping << " " << c.w);
        StationaryRender r = At(1.0, kStaPitch);
        r.shaping = c.shaping;
        r.startTimbre = &s;
        r.endTimbre = &e;
        r.transitionStart = 0.0;
        r.transitionLength = 1.0 / c.w;  // time 1.0 lies at w of the transition
        CSmsFrame out;
        ASSERT_EQ(player->Render(r, out), 0);
        // The gain runs from 0 to 10, so the rendered gain is ten times the shaped weight.
        EXPECT_NEAR(out.resonanceSets[0].gain, 10.0 * c.expected, 1e-4);
    }
}

TEST_F(StationaryTest, CacheKeepsNinetyNineUnitsAndTurnsTheLastSlot)
{
    // Every phoneme of both voices: more than a hundred units.
    std::vector<std::pair<int, int>> asked;  // bank, phoneme
    for (int bank : {0, 1}) {
        CVoiceDbFile* db = bank == 0 ? Japanese() : English();
        // At most 128 phonemes per bank; the two banks together must give more than 101 units.
        for (int p = 0; p < db->Dictionary()->Count() && p < 128; ++p)
            asked.emplace_back(bank, p);
    }
    ASSERT_GT(asked.size(), 101u);
    std::vector<const CDbEntryChunk*> first99;
    for (size_t i = 0; i < asked.size(); ++i) {
        ASSERT_EQ(player->SetUnit(asked[i].first, 0, "normal", asked[i].second, -500.0f), 0);
        ASSERT_NE(player->Current(), nullptr) << i;
        // The first 99 units take positions 0 to 98; every later unit takes position 99, each
        // replacing the one before it.
        EXPECT_EQ(player->cachePosition, int(std::min<size_t>(i, 99)));
        if (i < 99)
            first99.push_back(player->Current()->unit.entry);
    }
    EXPECT_EQ(player->filledSlots, 99);
    // The first 99 are still there: selecting them again reads nothing.
    for (size_t i = 0; i < 99; i += 7) {
        ASSERT_EQ(player->SetUnit(asked[i].first, 0, "normal", asked[i].second, -500.0f), 0);
        EXPECT_EQ(player->cachePosition, int(i));
        // A cached unit keeps its entry pointer, so selecting it again reads nothing new.
        EXPECT_EQ(player->Current()->unit.entry, first99[i]);
    }
    // The 100th was replaced in slot 99 by the later ones, and comes back there.
    ASSERT_EQ(player->SetUnit(asked[99].first, 0, "normal", asked[99].second, -500.0f), 0);
    EXPECT_EQ(player->cachePosition, 99);
    // Slot 99 now holds unit 99 again, which is recognised by its key, the phoneme index.
    EXPECT_EQ(player->Current()->key, asked[99].second);
}

TEST_F(StationaryTest, AnotherVoicePlaysItsOwnUnit)
{
    // Phoneme index 0 is "a" in the Japanese voice and another phoneme in the English one.
    ASSERT_EQ(player->SetUnit(0, 0, "normal", 0, -500.0f), 0);
    const CStationaryPlayer::CacheSlot* japanese = player->Current();
    ASSERT_NE(japanese, nullptr);
    ASSERT_EQ(player->SetUnit(1, 0, "normal", 0, -500.0f), 0);
    const CStationaryPlayer::CacheSlot* english = player->Current();
    ASSERT_NE(english, nullptr);
    // The same phoneme index in another bank gets a slot of its own that remembers its voice, and
    // going back to bank 0 finds the first slot again.
    EXPECT_NE(english, japanese);
    EXPECT_EQ(english->voice, English());
    ASSERT_EQ(player->SetUnit(0, 0, "normal", 0, -500.0f), 0);
    EXPECT_EQ(player->Current(), japanese);
}

TEST_F(StationaryTest, PhonemeWithoutUnitPlaysNothingOfThePrevious)
{
    ASSERT_EQ(Select("a"), 0);
    ASSERT_NE(player->Current(), nullptr);
    for (const char* style : {"nosuchstyle", "normal"}) {
        SCOPED_TRACE(style);
        // Two ways to have no unit: an unknown style with the phoneme "i", and the phoneme index
        // 120 with the normal style.
        const int phoneme = std::string(style) == "normal" ? 120 : Index(Japanese(), "i");  // 120: no such phoneme
        ASSERT_EQ(player->SetUnit(0, 0, style, phoneme, -500.0f), 0);
        EXPECT_EQ(player->Current(), nullptr);
        CSmsFrame out;
        // Without a unit, Render returns 1 and leaves out the previous unit's residual and
        // sinusoids.
        EXPECT_EQ(player->Render(At(0.1), out), 1);
        EXPECT_FALSE(out.contentFlags & FRM_RESIDUAL_ENVELOPE);
        EXPECT_EQ(out.sinusoidCount, 0);
    }
}

TEST_F(StationaryTest, WithoutAUnitTheTimbreTableFollowsTheTransition)
{
    ASSERT_EQ(player->SetUnit(0, 0, "nosuchstyle", 0, -500.0f), 0);
    CSmsFrame s, e;
    for (CSmsFrame* f : {&s, &e}) {
        f->AllocResonances(0, 2, 1);
        f->AllocSetPoints(0, 1, 1);
    }
    s.highBand.fill(-20.0);  // levels held in dB
    e.highBand.fill(-40.0);
    StationaryRender r = At(0.25, kStaTimbreTable);
    r.startTimbre = &s;
    r.endTimbre = &e;
    r.transitionLength = 1.0;
    CSmsFrame out;
    EXPECT_EQ(player->Render(r, out), 1);
    // A quarter of the way from -20 dB to -40 dB gives -25 dB, which is written as a linear level
    // on a 32768 scale.
    EXPECT_NEAR(out.highBand[0], 32768.0 * std::pow(10.0, -25.0 / 20.0), 1e-6);
}

TEST_F(StationaryTest, SilenceWritesNothing)
{
    // Each voice has its own name for silence: "SILENCE" in the Japanese voice and "Sil" in the
    // English one. Both render with result 0 and set no content flags.
    ASSERT_EQ(Select("SILENCE"), 0);
    CSmsFrame out;
    EXPECT_EQ(player->Render(At(0.1), out), 0);
    EXPECT_EQ(out.contentFlags, 0u);
    ASSERT_EQ(Select("Sil", 1), 0);
    EXPECT_EQ(player->Render(At(0.1), out), 0);
    EXPECT_EQ(out.contentFlags, 0u);
}

}  // namespace
