// The synthesis instance configured with the synthetic singer: its static setting, start and
// stop, silent steps without notes, and the post-processing parts on frames of their own.
#include "engine/plan/StepMessageArray.h"
#include "engine/synth/RandSource.h"
#include "engine/synth/SynthEngine.h"
#include "tests/engine/synth/SingerPlayers.h"

#include <algorithm>
#include <cmath>

namespace cx::test {
namespace {

class SynthEngineTest : public PlayerTest {
protected:
    CRandSource random{7};
    CStepMessageArray messages;
    ZgnOutputBuffer out;
};

TEST_F(SynthEngineTest, ConfiguredFromTheSingerItStartsStepsSilenceAndStops)
{
    CSynthEngine engine(&random);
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
        CSynthEngine engine(&random);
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

    frame.pitch = 0.0f;  // 440 Hz: 50 harmonics below 22,050 Hz
    ASSERT_TRUE(CSynthEngine::HarmonicGrid(frame, 22050.0f));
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

}  // namespace
}  // namespace cx::test
