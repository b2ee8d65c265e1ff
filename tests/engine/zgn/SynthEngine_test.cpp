// The synthesis instance configured with the synthetic singer: its static setting, start and
// stop, silent steps without notes, and the post-processing parts on frames of their own.
#include "engine/plan/StepMessageArray.h"
#include "engine/synth/JitterTables.h"
#include "engine/db/EnvelopeTable.h"
#include "engine/db/Resonance.h"
#include "engine/plan/DBEntryRef.h"
#include "engine/plan/SegmentList.h"
#include "engine/synth/SynthEngine.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cx::test {
namespace {

class SynthEngineTest : public PlayerTest {
protected:
    CStepMessageArray messages;
    ZgnOutputBuffer out;
};

TEST_F(SynthEngineTest, ConfiguredFromTheSingerItStartsStepsSilenceAndStops)
{
    CSynthEngine engine(7);
    EXPECT_EQ(engine.Start(), -1) << "not configured";
    CStaticSetting setting;
    ASSERT_EQ(engine.SetStaticSetting(setting), 0);
    EXPECT_DOUBLE_EQ(engine.FramePeriod(), 256.0 / 44100.0);
    EXPECT_FLOAT_EQ(static_cast<float>(engine.Params().GetValue(147, 0.0)), 44100.0f);
    EXPECT_EQ(engine.SilencePhoneme(), Japanese()->Dictionary()->IndexOfName("SILENCE"));

    EXPECT_EQ(engine.Step(&messages, out), -4) << "not running";
    ASSERT_EQ(engine.Start(), 0);
    for (int step = 0; step < 50; ++step) {
        out.ready = 0;
        ASSERT_GE(engine.Step(&messages, out), 0) << step;
        ASSERT_EQ(out.ready, 1u);
        ASSERT_EQ(out.bytes, 512u);
        ASSERT_TRUE(std::all_of(out.samples.begin(), out.samples.begin() + 256, [](int16_t s) { return s == 0; }))
            << step;
    }
    EXPECT_NEAR(engine.RunningTime(), 50 * 256.0 / 44100.0, 1e-9);
    EXPECT_EQ(engine.Stop(), 0);
    EXPECT_EQ(engine.Step(&messages, out), -4) << "stopped";
    // A second run starts from time 0 again; the databases stay loaded.
    ASSERT_EQ(engine.SetStaticSetting(setting), 0);
    ASSERT_EQ(engine.Start(), 0);
    EXPECT_EQ(engine.RunningTime(), 0.0);
    EXPECT_EQ(engine.Stop(), 0);
}

TEST_F(SynthEngineTest, SamplingRateIsClampedIntoTheBank)
{
    struct Case {
        double rate;
        float stored;
    } const cases[] = {{8000.0, 10000.0f}, {22050.0, 22050.0f}, {48000.0, 44100.0f}};
    for (const Case& c : cases) {
        CSynthEngine engine(7);
        CStaticSetting setting;
        setting.samplingRate = c.rate;
        ASSERT_EQ(engine.SetStaticSetting(setting), 0);
        EXPECT_FLOAT_EQ(static_cast<float>(engine.Params().GetValue(147, 0.0)), c.stored) << c.rate;
    }
}

TEST_F(SynthEngineTest, NoHarmonicGridWithoutAPitch)
{
    CSmsFrame frame;
    frame.contentFlags = FRM_PITCH;
    frame.pitch = kUnvoicedPitch;
    EXPECT_FALSE(CSynthEngine::HarmonicGrid(frame, 22050.0f));
    EXPECT_EQ(frame.sinusoidCount, 0);

    // Sinusoids a unit brought (normalised to a level the voiced frame drops) give way to the
    // grid, whose amplitudes the model fills.
    frame.AllocSinusoids(3, FRM_AMPLITUDES | FRM_FREQUENCIES, 1);
    frame.amplitudes = {0.0f, -3.0f, -6.0f};
    frame.pitch = 0.0f;  // 440 Hz: 50 harmonics below 22,050 Hz
    ASSERT_TRUE(CSynthEngine::HarmonicGrid(frame, 22050.0f));
    EXPECT_FALSE(frame.Has(FRM_AMPLITUDES));
    ASSERT_EQ(frame.sinusoidCount, 50);
    EXPECT_EQ(frame.frequencies[0], 1.0f);
    EXPECT_EQ(frame.frequencies[49], 50.0f);
}

TEST_F(SynthEngineTest, RollOffTakesOneDecibelPer351HzAbove8kHz)
{
    CSmsFrame frame;
    frame.AllocSinusoids(3, FRM_AMPLITUDES | FRM_FREQUENCIES, 1);
    frame.contentFlags |= FRM_AMPLITUDES | FRM_FREQUENCIES;
    frame.sinusoidCount = 3;
    frame.frequencies = {4000.0f, 9000.0f, 11512.5f};
    frame.amplitudes = {-10.0f, -10.0f, -10.0f};
    CSynthEngine::RollOff(frame);
    EXPECT_FLOAT_EQ(frame.amplitudes[0], -10.0f);
    EXPECT_NEAR(frame.amplitudes[1], -12.847f, 1e-3);
    EXPECT_NEAR(frame.amplitudes[2], -20.0f, 1e-3);
}

TEST_F(SynthEngineTest, JitterTableIsASmoothWanderAndTheRandomDrawsMoveOn)
{
    const auto& jitter = JitterTable();
    double mean = 0.0;
    double power = 0.0;
    double largestStep = 0.0;
    for (int i = 0; i < kJitterTableSize; ++i) {
        const double v = jitter[size_t(i)];
        mean += v / kJitterTableSize;
        power += v * v / kJitterTableSize;
        largestStep = std::max(largestStep, std::fabs(v - jitter[size_t((i + 1) % kJitterTableSize)]));
    }
    EXPECT_NEAR(*std::min_element(jitter.begin(), jitter.end()), -20.405, 1e-9);
    EXPECT_NEAR(*std::max_element(jitter.begin(), jitter.end()), 18.061, 1e-9);
    EXPECT_NEAR(mean, 0.0, 0.5);
    EXPECT_NEAR(std::sqrt(power), 7.9, 0.4);
    EXPECT_LT(largestStep, 6.0) << "a step of the pitch, not a wander (the table wraps too)";

    const auto& draws = RandomTable();
    EXPECT_TRUE(std::all_of(draws.begin(), draws.end(), [](float v) { return v > 0.0f && v < 1.0f; }));
    CSynthEngine engine(7);
    EXPECT_EQ(engine.JitterPhase(), 288) << "the first draw at time 0";
    // Drawn again in the same frame: the next entry, never the same one.
    EXPECT_EQ(engine.DrawRandom(), draws[1]);
    EXPECT_EQ(engine.DrawRandom(), draws[2]);
}

// Continuous everywhere: no pitch step where a fade meets the full jitter.
TEST_F(SynthEngineTest, JitterGivesWayToVibratoAndFadesAtExpressionEnds)
{
    CExpressionSegment expression(CDBEntryRef{}, 1.0);
    expression.start = 1.0;
    expression.length = 1.0;
    struct Case {
        double vibratoTime;
        const CEntrySegment* expression;
        double t;
        double weight;
    } const cases[] = {
        {0.0, nullptr, 0.5, 1.0},        {0.05, nullptr, 0.5, 0.5},      {0.1, nullptr, 0.5, 0.0},
        {0.3, nullptr, 0.5, 0.0},        {0.0, &expression, 0.5, 1.0},   {0.0, &expression, 1.0, 0.0},
        {0.0, &expression, 1.1, 0.5},    {0.0, &expression, 1.5, 1.0},   {0.0, &expression, 1.9, 0.5},
        {0.0, &expression, 2.0, 0.0},    {0.0, &expression, 2.1, 1.0},   {0.05, &expression, 1.1, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CSynthEngine::JitterWeight(c.vibratoTime, c.expression, c.t), c.weight, 1e-9)
            << c.vibratoTime << " " << c.t;
}

TEST_F(SynthEngineTest, LevelValueShapesTheExcitation)
{
    struct Case {
        float slope;
        float level;
        bool voiced;
        float slopeAfter;
        float gainAfter;
    } const cases[] = {
        {1.5f, 0.6f, false, 0.0f, 0.0f},         // a slope above 1 marks the frame unvoiced
        {1.5f, 0.2f, false, 0.0f, -1.0f},        // ... which still sings softer below 0.3
        {-0.001f, 0.6f, true, -0.001f, 0.0f},    // as stored
        {-0.001f, 0.0f, true, -0.002f, -3.0f},   // softest: twice as steep, 3 dB down
        {-0.001f, -0.5f, true, -0.002f, -3.0f},  // below 0 counts as 0
        {-0.001f, 0.9f, true, -0.0005f, 0.0f},   // louder: brighter
        {0.0f, 0.2f, true, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        CSmsResonanceSet set;
        set.slope = c.slope;
        set.gain = 0.0f;
        EXPECT_EQ(CSynthEngine::ShapeExcitation(set, c.level), c.voiced) << c.slope << " " << c.level;
        EXPECT_NEAR(set.slope, c.slopeAfter, 1e-7) << c.slope << " " << c.level;
        EXPECT_NEAR(set.gain, c.gainAfter, 1e-5) << c.slope << " " << c.level;
    }
}

// Harmonics 1..n (100 Hz apart) at the given levels (dB) into an empty frame.
void SetHarmonics(CSmsFrame& frame, const std::vector<float>& levels)
{
    const int32_t n = int32_t(levels.size());
    frame.AllocSinusoids(n, FRM_AMPLITUDES | FRM_FREQUENCIES, 1);
    frame.contentFlags |= FRM_AMPLITUDES | FRM_FREQUENCIES;
    frame.sinusoidCount = n;
    for (int32_t i = 0; i < n; ++i) {
        frame.frequencies[size_t(i)] = 100.0f * float(i + 1);
        frame.amplitudes[size_t(i)] = levels[size_t(i)];
    }
}

TEST_F(SynthEngineTest, ANewUnitStartsFromThePreviousLevelsAndNewHarmonicsFadeIn)
{
    // Harmonic 1 was 12 dB louder, harmonic 2 was 4 dB softer, harmonic 3 was absent (the
    // previous frame had no sinusoid there) and harmonic 4 did not exist before; harmonic 5 is
    // absent now.
    CSmsFrame previous, current, differences;
    SetHarmonics(previous, {-8.0f, -24.0f, kNoAmplitude});
    const std::vector<float> now = {-20.0f, -20.0f, -30.0f, -40.0f, kNoAmplitude};
    SetHarmonics(current, now);
    CSynthEngine::StartLevelDifferences(current, previous, differences);

    // Harmonic 1 is raised by 10 dB in the first frame, then 7, 4.9, ... until the difference
    // falls under 0.25 dB.
    const float raised[] = {10.0f, 7.0f, 4.9f, 3.43f, 2.401f, 1.6807f, 1.17649f, 0.823543f, 0.57648f, 0.403536f,
                            0.282475f, 0.0f};
    // The difference a harmonic carries in frame k, from d in the first.
    const auto carried = [](float d, int k) {
        for (int i = 0; i < k; ++i) {
            d *= 0.7f;
            if (std::fabs(d) < 0.25f)
                d = 0.0f;
        }
        return d;
    };
    for (int k = 0; k < 30; ++k) {
        CSmsFrame frame;
        SetHarmonics(frame, now);
        CSynthEngine::ApplyLevelDifferences(frame, differences);
        EXPECT_NEAR(frame.amplitudes[0], -20.0f + (k < 12 ? raised[k] : 0.0f), 1e-4) << k;
        EXPECT_NEAR(frame.amplitudes[1], -20.0f + carried(-4.0f, k), 1e-4) << k;
        // Without a counterpart a harmonic starts at twice its level in dB and fades in.
        EXPECT_NEAR(frame.amplitudes[2], -30.0f + carried(-30.0f, k), 1e-3) << k;
        EXPECT_NEAR(frame.amplitudes[3], -40.0f + carried(-40.0f, k), 1e-3) << k;
        EXPECT_EQ(frame.amplitudes[4], kNoAmplitude) << "an absent sinusoid stays absent";
    }

    // Without a previous frame every sounding harmonic fades in; a frame without sinusoids takes
    // nothing but lets the differences decay.
    CSynthEngine::StartLevelDifferences(current, CSmsFrame(), differences);
    CSmsFrame silent;
    CSynthEngine::ApplyLevelDifferences(silent, differences);
    CSmsFrame frame;
    SetHarmonics(frame, now);
    CSynthEngine::ApplyLevelDifferences(frame, differences);
    EXPECT_NEAR(frame.amplitudes[0], -20.0f - 20.0f * 0.7f, 1e-4);
    EXPECT_NEAR(frame.amplitudes[3], -40.0f - 40.0f * 0.7f, 1e-4);
}

TEST_F(SynthEngineTest, VoiceModifiersMoveResonancesAndWarpTheEnvelopeWithThem)
{
    const float halfRate = 22050.0f;
    CSmsFrame frame;
    ASSERT_EQ(frame.AllocResonances(0, 2, 1), 0);
    ASSERT_EQ(frame.AllocSetBlock(0, 1), 0);
    frame.resonanceSets[0].resonances[0]->Set(500.0, -10.0, 100.0);
    frame.resonanceSets[0].resonances[1]->Set(1500.0, -20.0, 150.0);
    frame.resonanceSets[0].slope = -0.001f;
    frame.resonanceSets[0].slopeDepth = 20.0f;
    CEnvelopeTable& table = *frame.resonanceSets[0].residualTable;
    ASSERT_EQ(table.Configure(3, 1, 1, -100.0f, 10.0f, 0.0f, CEnvelopeTable::kMaxValues, 1, 0), 0);
    // A ramp over frequency: each value names the frequency it sits at.
    for (int32_t i = 0; i < table.pointCount(); ++i)
        table.SetValue(i, static_cast<float>(-100.0 + 100.0 * table.GridTime(i)));

    TimbreModifiers m;
    m.frequencyFactor[0] = 1.2;
    m.bandwidthFactor[1] = 2.0;
    m.gainOffset[1] = 6.0;
    m.brightnessFactor = 1.5;
    m.clearnessOffset = -4.0;
    CSynthEngine::ApplyVoiceModifiers(frame, m, halfRate);

    const CResonance& first = *frame.resonanceSets[0].resonances[0];
    const CResonance& second = *frame.resonanceSets[0].resonances[1];
    EXPECT_NEAR(first.Frequency(), 600.0, 1e-9);
    EXPECT_NEAR(second.Bandwidth(), 300.0, 1e-9);
    EXPECT_NEAR(second.Gain(), -14.0, 1e-9);
    EXPECT_NEAR(second.Amplitude(), 32768.0 * std::pow(10.0, -14.0 / 20.0), 1e-6);
    EXPECT_NEAR(frame.resonanceSets[0].slope, -0.0015f, 1e-7);
    EXPECT_NEAR(frame.resonanceSets[0].slopeDepth, 16.0f, 1e-5);
    // The envelope's value at the resonance's new place is the one it had at the old place;
    // the second resonance stayed, and so does the value there.
    const auto before = [](double hz) { return -100.0 + 100.0 * hz / 22050.0; };
    EXPECT_NEAR(table.ValueAt(600.0 / halfRate), before(500.0), 0.05);
    EXPECT_NEAR(table.ValueAt(1500.0 / halfRate), before(1500.0), 0.05);
    EXPECT_NEAR(table.ValueAt(0.5), before(halfRate * 0.5), 0.05);
    EXPECT_NEAR(table.ValueAt(0.0), before(0.0), 0.05) << "the low end stays anchored at 0 Hz";

    // A frame without the set-0 model is left alone.
    CSmsFrame bare;
    bare.resonanceSets[0].slope = -0.001f;
    CSynthEngine::ApplyVoiceModifiers(bare, m, halfRate);
    EXPECT_EQ(bare.resonanceSets[0].slope, -0.001f);
}

}  // namespace
}  // namespace cx::test
