#include "engine/synth/FrameComposer.h"

#include "tests/engine/synth/ComposerSinger.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace cx;
using cx::test::ChainUnit;
using cx::test::UnitChain;
using cx::test::PlannedUnit;
using cx::test::ValuesAt;

float PeakOf(const CSmsFrame& f)
{
    float level = 0.0f;
    f.PeakWaveLevel(&level, 0);
    return level;
}

// The power of the harmonics the frame's excitation and resonances give at its pitch (dB).
double HarmonicLevel(const CSmsFrame& f)
{
    const double f0 = f.PitchHz();
    if (!(f0 > 0.0))
        return -100.0;
    float cutoff = 0.0f;
    f.ResonanceCutoff(&cutoff, 0);
    double power = 0.0;
    for (int h = 1; h * f0 < 22050.0; ++h) {
        float db = 0.0f, phase = 0.0f;
        f.EvaluateModel(float(h * f0), 22050.0f, &db, &phase, 0, &cutoff);
        power += std::pow(10.0, db / 10.0);
    }
    return power > 0.0 ? 10.0 * std::log10(power) : -100.0;
}

class FrameComposerTest : public cx::test::ComposerTest {
protected:
    UnitChain Chain(const std::vector<PlannedUnit>& planned)
    {
        UnitChain chain(Japanese(), 0, planned);
        EXPECT_TRUE(chain.valid);
        return chain;
    }

    // Level a copy of the articulation player's "EpR" frame would have at the pitch with its
    // gain raised by offset, the pair (first, second) set up at the key.
    float CarriedLevel(const char* first, const char* second, bool lastFrame, float pitch, float offset)
    {
        articulation->SetUnit(0, 0, "normal", Index(Japanese(), first), Index(Japanese(), second), -500.0f, 0);
        const CSmsFrame* p = articulation->GetRegionFrame(0, lastFrame ? 1 : 0, lastFrame ? -2 : 0);
        EXPECT_NE(p, nullptr);
        if (!p)
            return 0.0f;
        CSmsFrame q;
        p->CopyTo(q, kAllContent, 1);
        q.pitch = pitch;
        q.resonanceSets[0].gain += offset;
        return PeakOf(q);
    }
    // The level of a unit's end (start) frame with its residual, as the spreading measures it.
    double EndLevelWithResidual(ChainUnit& u, bool end)
    {
        const UnitFacts f = u.facts;
        articulation->SetUnit(0, 0, "normal", f.firstPhoneme, f.secondPhoneme, -500.0f, 0);
        const CSmsFrame& e = end ? *u.composition.endFrame : *u.composition.startFrame;
        float b = -200.0f;
        e.MeanEnvelopeLevel(articulation->GetRegionFrame(1, end ? 1 : 0, end ? -2 : 0), &b);
        return CombinedLevel(PeakOf(e), b);
    }
};

// The forward walk keeps the last nasal unit it meets before an unvoiced one, or answers the
// first vowel unit at once; backward it tests first phonemes.
TEST_F(FrameComposerTest, VowelSearchWalksVoicedUnitsAndFallsBackOnTheLastNasal)
{
    const struct {
        std::vector<PlannedUnit> chain;  // the walk starts at unit 0
        bool forward;
        int found;  // index in the chain, -1 for none
        int distance;
    } cases[] = {
        {{{"g", "a"}, {"a", "n"}, {"n", "g"}, {"g", "k"}}, true, 1, 1},
        {{{"g", "a"}, {"a", "n"}, {"n", "g"}, {"g", "m"}, {"m", "k"}}, true, 3, 3},
        {{{"g", "a"}, {"n", "g"}, {"g", "a"}, {"a", "n"}}, true, 2, 2},
        {{{"g", "a"}, {"k", "a"}, {"a", "a"}}, true, -1, 0},  // stops at once
        {{{"g", "a"}, {"g", "na"}, {"a", "a"}}, true, 1, 1},  // a syllable is tested on its vowel part
        {{{"a", "a"}}, true, -1, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        UnitChain chain = Chain(c.chain);
        int distance = -5;
        CComposedUnit* found = composer->NextVowelUnit(chain[0], distance);
        EXPECT_EQ(found, c.found < 0 ? nullptr : &chain[size_t(c.found)]) << i;
        EXPECT_EQ(distance, c.distance) << i;
    }
    UnitChain back = Chain({{"k", "m"}, {"m", "g"}, {"g", "a"}, {"a", "g"}, {"g", "g"}});
    int distance = 0;
    EXPECT_EQ(composer->PreviousVowelUnit(back[4], distance), &back[3]);
    EXPECT_EQ(distance, 1);
    EXPECT_EQ(composer->PreviousVowelUnit(back[2], distance), &back[1]);  // the nasal "m" before the stop at "k"
    EXPECT_EQ(distance, 1);
}

TEST_F(FrameComposerTest, TailFlagOfAOneSecondUnitAndItsRampRestart)
{
    UnitChain chain = Chain({{"SILENCE", "a", 0.1}, {"a", "a", 1.0}, {"i", "i", 0.5}});
    ChainUnit& u = chain[1];
    const double start = u.facts.start;
    const struct {
        double tau;
        bool tail;
        float rampStart, rampLength;
    } frames[] = {
        {0.0, false, 0.1f, 1.0f},  {0.5, false, 0.1f, 1.0f},  {0.8, false, 0.1f, 1.0f},
        {0.81, true, 0.91f, 0.19f}, {0.9, true, 0.91f, 0.19f},
    };
    for (const auto& f : frames) {
        Compose(ValuesAt(u, start + f.tau), start + f.tau);
        EXPECT_EQ(composer->tail, f.tail) << f.tau;
        EXPECT_NEAR(composer->rampStart, f.rampStart, 1e-6) << f.tau;
        EXPECT_NEAR(composer->rampLength, f.rampLength, 1e-6) << f.tau;
        EXPECT_FALSE(composer->rampRestartPending && f.tail) << f.tau;
        EXPECT_TRUE(std::isfinite(frame.resonanceSets[0].gain)) << f.tau;
    }
    // While the tail was clear the unit ended on its own start.
    EXPECT_TRUE(frame.contentFlags & FRM_PITCH);
}

TEST_F(FrameComposerTest, WithoutTheTailTheUnitEndsAsItStarts)
{
    // The next unit is a passage whose first flag is clear: never a tail.
    UnitChain chain = Chain({{"a", "a", 1.0}, {"a", "i", 0.2}});
    ChainUnit& u = chain[0];
    for (double t : {0.0, 0.5, 0.95}) {
        Compose(ValuesAt(u, t), t);
        EXPECT_FALSE(composer->tail) << t;
    }
    const UnitComposition& c = u.composition;
    ASSERT_TRUE(c.startFrame && c.endFrame);
    EXPECT_EQ(c.endFrame->resonanceSets[0].gain, c.startFrame->resonanceSets[0].gain);
    EXPECT_EQ(composer->unitEndLevel, composer->unitStartLevel);
    EXPECT_EQ(c.endResidual, c.startResidual);
    EXPECT_NE(composer->lastStationarySlope, kNoSlope);

    // With the first flag set on the passage the tail is there from the first frame.
    UnitChain flagged(Japanese(), 0, {{"o", "o", 1.0}, {"o", "i", 0.2, 1}}, 5.0);
    Compose(ValuesAt(flagged[0], 5.0), 5.0);
    EXPECT_TRUE(composer->tail);
    ASSERT_TRUE(flagged[0].composition.endFrame);
    ASSERT_TRUE(flagged[1].composition.startFrame);  // the end continues into the passage's start
}

// A passage that joins while the vowel is held (its first flag set late) restarts the ramp
// toward its start, which continues the vowel's slope.
TEST_F(FrameComposerTest, APassageJoiningDuringTheUnitRestartsTheRamp)
{
    UnitChain chain = Chain({{"a", "a", 1.0}, {"a", "i", 0.2}});
    ChainUnit& u = chain[0];
    Compose(ValuesAt(u, 0.1), 0.1);
    EXPECT_FALSE(composer->tail);
    EXPECT_TRUE(composer->rampRestartPending);
    EXPECT_FALSE(chain[1].composition.startFrame);

    chain[1].facts.firstFlag = 1;
    Compose(ValuesAt(u, 0.5), 0.5);
    EXPECT_TRUE(composer->tail);
    EXPECT_FALSE(composer->rampRestartPending);
    EXPECT_NEAR(composer->rampStart, 0.5f, 1e-6);
    EXPECT_NEAR(composer->rampLength, 0.5f, 1e-6);
    const UnitComposition& c = u.composition;
    ASSERT_TRUE(c.startFrame && c.endFrame);
    ASSERT_TRUE(chain[1].composition.startFrame);
    EXPECT_EQ(c.endFrame->resonanceSets[0].slope, c.startFrame->resonanceSets[0].slope);
    EXPECT_EQ(composer->lastStationarySlope, c.startFrame->resonanceSets[0].slope);
    // The passage's start took the vowel's slope, so its difference carries none.
    EXPECT_EQ(chain[1].composition.startDifference->resonanceSets[0].slope, kAbsentValue);
    EXPECT_TRUE(std::isfinite(composer->unitEndLevel));
}

TEST_F(FrameComposerTest, ConsonantRunOutOfReachFollowsTheDynamics)
{
    const struct {
        const char *first, *second;
        float startLevel, endLevel;
    } cases[] = {{"g", "z", 1.0f, 1.0f}, {"s", "z", 0.0f, 1.0f}, {"g", "s", 1.0f, 0.0f}};
    for (const auto& c : cases) {
        UnitChain chain = Chain({{c.first, c.second, 0.1}});
        composer->ForgetEvents();
        Compose(ValuesAt(chain[0], 0.0, -500.0f, 0.6f), 0.0);
        const UnitComposition& u = chain[0].composition;
        EXPECT_NEAR(u.startLevel, c.startLevel, 1e-6) << c.first << c.second;
        EXPECT_NEAR(u.endLevel, c.endLevel, 1e-6) << c.first << c.second;
        EXPECT_NEAR(u.startResidual, 0.5f, 1e-6) << c.first << c.second;
        EXPECT_NEAR(u.endResidual, 0.5f, 1e-6) << c.first << c.second;
    }
}

// A passage into a nasal before a vowel takes its end level from the vowel passage's start.
TEST_F(FrameComposerTest, LevelsSpreadFromTheNextVowel)
{
    UnitChain chain = Chain({{"g", "n", 0.1}, {"n", "a", 0.1}, {"a", "a", 0.5}});
    Compose(ValuesAt(chain[0], 0.0), 0.0);
    ChainUnit& u = chain[0];
    ChainUnit& v = chain[1];
    ASSERT_TRUE(v.composition.endFrame);  // the vowel passage's own end
    ASSERT_TRUE(u.composition.endFrame);
    ASSERT_TRUE(u.composition.endDifference);
    const float running = CarriedLevel("n", "a", false, -500.0f, v.composition.endLevel);
    EXPECT_NEAR(EndLevelWithResidual(u, true), running, 0.1);
    EXPECT_EQ(u.composition.endDifference->resonanceSets[0].gain, u.composition.endLevel);
    EXPECT_NEAR(u.composition.endResidual, u.composition.endLevel * 0.5f, 1e-6);
    // A unit's frames are made once.
    const CSmsFrame* made = u.composition.endFrame.get();
    Compose(ValuesAt(u, 0.05), 0.05);
    EXPECT_EQ(u.composition.endFrame.get(), made);
}

// A held nasal found by the search gives the run its own timbre's level; a nasal whose record
// the planner cannot give leaves the passage without an end frame.
TEST_F(FrameComposerTest, AHeldNasalGivesTheRunItsOwnLevel)
{
    UnitChain chain = Chain({{"g", "n", 0.1}, {"n", "n", 0.3}, {"n", "k", 0.1}});
    Compose(ValuesAt(chain[0], 0.0), 0.0);
    ASSERT_TRUE(chain[0].composition.endFrame);
    CSmsFrame nasal;
    ASSERT_EQ(timbre->GetFrame(0, 0, Index(Japanese(), "n"), -500.0f, 0.6f, 0.5f, nasal), 0);
    EXPECT_NEAR(EndLevelWithResidual(chain[0], true), nasal.resonanceSets[0].gain, 0.1);

    UnitChain refused = Chain({{"g", "n", 0.1}, {"n", "n", 0.3}, {"n", "k", 0.1}});
    services.refused.insert(&refused[1]);
    composer->ForgetEvents();
    Compose(ValuesAt(refused[0], 0.0), 0.0);
    EXPECT_FALSE(refused[0].composition.endFrame);
}

// With the vowel behind nearer, the passage's start continues from that vowel's passage.
TEST_F(FrameComposerTest, LevelsSpreadBackFromThePreviousVowel)
{
    UnitChain chain = Chain({{"a", "a", 0.3}, {"a", "g", 0.1}, {"g", "n", 0.1}, {"n", "k", 0.1}});
    ChainUnit& u = chain[2];
    ChainUnit& v = chain[1];
    Compose(ValuesAt(u, u.facts.start), u.facts.start);
    ASSERT_TRUE(v.composition.startFrame);
    ASSERT_TRUE(u.composition.startFrame);
    const float running = CarriedLevel("a", "g", true, -500.0f, v.composition.startLevel);
    EXPECT_NEAR(EndLevelWithResidual(u, false), running, 0.1);
    EXPECT_NEAR(u.composition.startResidual, u.composition.startLevel * 0.5f, 1e-6);
}

TEST_F(FrameComposerTest, AZeroLengthRampEndsAtItsEndLevel)
{
    UnitChain chain = Chain({{"a", "a", 0.0}});
    Compose(ValuesAt(chain[0], 0.0), 0.0);
    EXPECT_EQ(composer->rampLength, 0.0f);
    EXPECT_TRUE(std::isfinite(frame.resonanceSets[0].gain));
    EXPECT_TRUE(std::isfinite(frame.pitch));
}

// A held unvoiced phoneme gets no frames; its ramp keeps the levels as they stand.
TEST_F(FrameComposerTest, AHeldUnvoicedPhonemeGetsNoFrames)
{
    UnitChain chain = Chain({{"a", "a", 0.3}, {"a", "s", 0.1}, {"s", "s", 0.3}, {"s", "a", 0.1}});
    for (double t = 0.0; t < chain.End(); t += kFramePeriod)
        Compose(ValuesAt(*chain.At(t), t), t);
    const float start = composer->unitStartLevel, end = composer->unitEndLevel;
    ChainUnit& held = chain[2];
    EXPECT_FALSE(held.composition.startFrame);
    EXPECT_FALSE(held.composition.endFrame);
    composer->ForgetEvents();
    Compose(ValuesAt(held, held.facts.start), held.facts.start);
    EXPECT_EQ(composer->unitStartLevel, start);
    EXPECT_EQ(composer->unitEndLevel, end);
    EXPECT_FALSE(held.composition.startFrame);
}

// An expression begins once per segment; a release that goes back in time begins again.
TEST_F(FrameComposerTest, ExpressionsBeginOncePerSegment)
{
    UnitChain chain = Chain({{"a", "a", 1.0}});
    ComposeParams r = ValuesAt(chain[0], 0.1);
    r.expressionKind = kExpressionAttack;
    r.expression.identity = 7;
    Compose(r, 0.1);
    EXPECT_EQ(attack->style, "normal");
    attack->style = "marked";
    Compose(r, 0.2);
    EXPECT_EQ(attack->style, "marked");  // not begun again
    r.expression.identity = 8;
    Compose(r, 0.3);
    EXPECT_EQ(attack->style, "normal");

    r.expressionKind = kExpressionRelease;
    r.expression.identity = 9;
    const struct {
        float progress;
        uint8_t reread;
    } steps[] = {{0.5f, 1}, {0.6f, 0}, {0.4f, 1}};
    for (const auto& s : steps) {
        release->rereadMarks = 0;
        r.expressionProgress = s.progress;
        Compose(r, 0.5);
        EXPECT_EQ(release->rereadMarks, s.reread) << s.progress;
    }
}

TEST_F(FrameComposerTest, VoiceTimbreIsReadOncePerVoiceAndStart)
{
    services.voiceBytes = std::make_unique<TimbreBytes>(NeutralTimbreBytes());
    (*services.voiceBytes)[kHarmonicsByte] = 72;
    UnitChain chain = Chain({{"a", "a", 1.0}});
    for (double t : {0.0, 0.1, 0.2})
        Compose(ValuesAt(chain[0], t), t);
    EXPECT_EQ(services.reads.size(), 1u);
    EXPECT_EQ(composer->modifiers.harmonicsOffset, 2.0);
    composer->Start();
    Compose(ValuesAt(chain[0], 0.3), 0.3);
    EXPECT_EQ(services.reads.size(), 2u);
}

// The phrase "sa-i-ta" on one pitch: the held vowels stay on the pitch with the singer's
// formants, and the level runs on
// across every unit boundary and through the held vowels (the recorded passages themselves
// may rise faster, out of a consonant).
TEST_F(FrameComposerTest, APhraseStaysOnPitchAndItsLevelRunsOnFromUnitToUnit)
{
    // Each held vowel ends into the passage that follows it (the planner's first flag).
    UnitChain chain = Chain({{"SILENCE", "s", 0.08},
                             {"s", "a", 0.12},
                             {"a", "a", 0.3},
                             {"a", "i", 0.1, 1},
                             {"i", "i", 0.3},
                             {"i", "t", 0.08, 1},
                             {"t", "a", 0.1},
                             {"a", "a", 0.3},
                             {"a", "SILENCE", 0.1, 1}});
    const float pitch = -500.0f;
    double previous = 0.0;
    const ChainUnit* previousUnit = nullptr;
    bool previousVoiced = false;
    int heldFrames = 0, boundaries = 0;
    for (double t = 0.0; t < chain.End(); t += kFramePeriod) {
        ChainUnit* u = chain.At(t);
        Compose(ValuesAt(*u, t, pitch), t);
        const bool held = u->facts.firstPhoneme == u->facts.secondPhoneme;
        const bool voiced = (frame.contentFlags & FRM_PITCH) && frame.resonanceSets[0].resonanceCount > 0;
        const double level = voiced ? HarmonicLevel(frame) : -100.0;
        if (held) {
            ASSERT_TRUE(voiced) << t;
            EXPECT_NEAR(frame.pitch, pitch, 20.0) << t;
            // The singer's first two formants of the vowel, within 15 %.
            const bool a = u->facts.firstPhoneme == Index(Japanese(), "a");
            const double f1 = a ? 850.0 : 320.0, f2 = a ? 1400.0 : 2800.0;
            const CSmsResonanceSet& set = frame.resonanceSets[0];
            ASSERT_GE(set.resonanceCount, 2);
            EXPECT_NEAR(set.resonances[0]->Frequency(), f1, 0.15 * f1) << t;
            EXPECT_NEAR(set.resonances[1]->Frequency(), f2, 0.15 * f2) << t;
            ++heldFrames;
        }
        if (voiced && previousVoiced && (held || u != previousUnit)) {
            EXPECT_LE(std::fabs(level - previous), 6.0) << t << " unit " << u->facts.identity;
            boundaries += u != previousUnit;
        }
        previous = level;
        previousVoiced = voiced;
        previousUnit = u;
    }
    EXPECT_GT(heldFrames, 150);
    EXPECT_GE(boundaries, 4);
}

// The planner's units come and go, and the object of a new unit may stand where one that went
// stood: the composition tells units apart by their identity, so a held vowel, a passage out of
// it and a passage whose object takes the first passage's place sing as with objects of their own.
TEST_F(FrameComposerTest, AUnitInThePlaceOfOneThatWentIsANewUnit)
{
    struct Excitation {
        float gain, slope, depth;
        bool operator==(const Excitation&) const = default;
    };
    const std::vector<PlannedUnit> planned{{"a", "a", 0.3}, {"a", "i", 0.1}, {"i", "a", 0.1}};
    std::vector<Excitation> sung[2];
    for (const bool inPlace : {false, true}) {
        composer->ForgetEvents();
        composer->Start();
        UnitChain chain = Chain(planned);
        // The passage out of the vowel has gone when the next one starts.
        chain[2].previous = nullptr;
        chain[1].next = nullptr;
        bool moved = false;
        for (double t = 0.0; t < chain.End(); t += kFramePeriod) {
            ChainUnit* u = chain.At(t);
            if (inPlace && u == &chain[2]) {
                if (!moved) {
                    chain[1].facts = chain[2].facts;
                    chain[1].composition = {};
                    chain[1].previous = nullptr;
                    moved = true;
                }
                u = &chain[1];
            }
            Compose(ValuesAt(*u, t), t);
            const CSmsResonanceSet& set = frame.resonanceSets[0];
            sung[inPlace].push_back({set.gain, set.slope, set.slopeDepth});
        }
        ASSERT_EQ(moved, inPlace);
    }
    ASSERT_EQ(sung[0].size(), sung[1].size());
    const auto [own, inPlace] = std::mismatch(sung[0].begin(), sung[0].end(), sung[1].begin());
    EXPECT_TRUE(own == sung[0].end()) << "from frame " << (own - sung[0].begin()) << ": slope " << own->slope
                                      << " against " << inPlace->slope << ", depth " << own->depth << " against "
                                      << inPlace->depth;
}

}  // namespace
