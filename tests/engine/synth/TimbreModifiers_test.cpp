/*
 * Tests how timbre bytes map to factors and bytes, how ComputeTimbreModifiers merges voice bytes,
 * score bytes and the dynamic setting into offsets and factors, how CombinedLevel adds two levels,
 * and how CFrameComposer::FrameDifference subtracts two timbre frames. Every source is neutral at
 * 64, so each test moves one byte away from 64 and reads the matching modifier.
 */
#include "engine/synth/FrameComposer.h"
#include "engine/synth/TimbreModifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace cx;

TEST(TimbreMapping, FactorBrightnessAndClearnessBytes)
{
    // Byte 64 maps to factor 1, byte 0 to a quarter and byte 127 to about 3.907; inputs outside
    // 0..127 are clamped and take the value of the nearer end.
    const struct {
        int v;
        double factor;
        int brightness, clearness;
    } cases[] = {
        {0, 0.25, 127, 127},
        {64, 1.0, 70, 64},
        {127, 3.90698, 45, 50},
        {32, 1.0 / 1.75, 98, 95},
        {-5, 0.25, 127, 127},  // out of range: clamped
        {200, 3.90698, 45, 50},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(TimbreFactor(c.v), c.factor, 1e-5) << c.v;
        EXPECT_EQ(BrightnessByte(c.v), c.brightness) << c.v;
        EXPECT_EQ(ClearnessByte(c.v), c.clearness) << c.v;
    }
}

TEST(TimbreModifiers, AllNeutralBytesLeaveOnlyTheBrightnessLift)
{
    const TimbreModifiers m = ComputeTimbreModifiers(NeutralTimbreBytes(), NeutralTimbreBytes(), NeutralDynamicSetting());
    EXPECT_EQ(m.harmonicsOffset, 0.0);
    EXPECT_EQ(m.noiseOffset, 0.0);
    EXPECT_EQ(m.clearnessOffset, 0.0);
    EXPECT_EQ(m.gender, 0.0);
    // Each of the three sources passes its byte through BrightnessByte and TimbreFactor, and the
    // three factors are multiplied.
    EXPECT_NEAR(m.brightnessFactor, 1.0812, 1e-4);  // F(B(64)) = F(70) = 1.02637, cubed
    for (int r = 0; r < kModifiedResonances; ++r) {
        EXPECT_EQ(m.frequencyFactor[size_t(r)], 1.0) << r;
        EXPECT_EQ(m.bandwidthFactor[size_t(r)], 1.0) << r;
        EXPECT_EQ(m.gainOffset[size_t(r)], 0.0) << r;
    }
}

TEST(TimbreModifiers, EachSourceMovesItsParameter)
{
    TimbreBytes voice = NeutralTimbreBytes(), score = NeutralTimbreBytes();
    DynamicSetting dynamic = NeutralDynamicSetting();
    dynamic[kDynBrightness] = 0;
    // The dynamic value 0 becomes brightness byte 127, factor 3.90698, times the two neutral
    // factors of 1.02637.
    EXPECT_NEAR(ComputeTimbreModifiers(voice, score, dynamic).brightnessFactor, 3.90698 * 1.02637 * 1.02637, 1e-3);

    dynamic = NeutralDynamicSetting();
    voice[kHarmonicsByte] = 80;   // +16
    score[kNoiseByte] = 60;       // -4
    dynamic[kDynGender] = 128;    // clamped to 127: +63
    voice[kResonanceFrequencyByte + 1] = 127;  // resonance 2
    score[kResonanceBandwidthByte + 3] = 0;    // resonance 4
    dynamic[kDynResonance1Frequency + 2] = 70;  // resonance 1 amplitude +6
    const TimbreModifiers m = ComputeTimbreModifiers(voice, score, dynamic);
    // Offsets are a quarter of the byte's distance from 64: +16 gives 4 and -4 gives -1.
    EXPECT_EQ(m.harmonicsOffset, 4.0);
    EXPECT_EQ(m.noiseOffset, -1.0);
    EXPECT_NEAR(m.gender, 63 * 0.00390625, 1e-12);
    // The resonance byte at offset 1 drives index 1, and byte 127 gives TimbreFactor(127).
    EXPECT_NEAR(m.frequencyFactor[1], 3.90698, 1e-5);
    EXPECT_NEAR(m.bandwidthFactor[3], 0.25, 1e-12);
    // The dynamic entry two past kDynResonance1Frequency sets resonance 1's gain offset directly:
    // 70 - 64 = 6 dB, not quartered.
    EXPECT_EQ(m.gainOffset[0], 6.0);
    // Resonances whose bytes stayed at 64 keep a factor of 1.
    EXPECT_EQ(m.frequencyFactor[0], 1.0);
}

// Negative clearness sums are quartered, positive ones kept.
TEST(TimbreModifiers, ClearnessSums)
{
    const struct {
        int voiceByte;
        double offset;
    } cases[] = {{100, -2.0}, {55, 8.0}, {64, 0.0}, {127, -3.5}};
    for (const auto& c : cases) {
        TimbreBytes voice = NeutralTimbreBytes();
        voice[kClearnessByte] = c.voiceByte;
        EXPECT_EQ(ComputeTimbreModifiers(voice, NeutralTimbreBytes(), NeutralDynamicSetting()).clearnessOffset, c.offset)
            << c.voiceByte;
    }
}

TEST(CombinedLevel, AddsPowersOfTwoLevels)
{
    // The levels add as amplitudes: 10^(-6/20) is about 0.5012, twice that is 1.0024, and 20 log10
    // of that is 0.0206 dB.
    EXPECT_NEAR(CombinedLevel(-6.0, -6.0), 0.0206, 1e-4);
    EXPECT_NEAR(CombinedLevel(0.0, -200.0), 0.0, 1e-6);
    const double inf = std::numeric_limits<double>::infinity();
    // Two silent levels give the floor of -100 rather than minus infinity.
    EXPECT_EQ(CombinedLevel(-inf, -inf), -100.0);
}

// A frame with set-0 excitation and two resonances.
void Timbre(CSmsFrame& f, float pitch, float slope, float depth, float f1, float f2)
{
    // Set 0 gets one excitation point and two resonances, and the pitch flag is set, so
    // FrameDifference has every field to subtract.
    f.AllocSetPoints(0, 1, 1);
    f.AllocResonances(0, 2, 1);
    f.contentFlags |= FRM_PITCH;
    f.pitch = pitch;
    f.resonanceSets[0].slope = slope;
    f.resonanceSets[0].slopeDepth = depth;
    f.resonanceSets[0].gain = -10.0f;
    f.resonanceSets[0].excitationResonance->Set(200.0, -3.0, 100.0);
    f.resonanceSets[0].resonances[0]->Set(f1, -6.0, 100.0);
    f.resonanceSets[0].resonances[1]->Set(f2, -12.0, 150.0);
}

TEST(FrameDifference, SubtractsAndNeverDividesByANullSlope)
{
    CSmsFrame a, b, out;
    Timbre(a, 100.0f, -0.002f, 12.0f, 800.0, 1300.0);
    Timbre(b, -200.0f, -0.001f, 10.0f, 700.0, 1200.0);
    // The result is a minus b where a difference makes sense: pitch 100 - (-200) = 300 and
    // frequency 800 - 700 = 100. The slope is the ratio -0.002 / -0.001 = 2, and the gain comes
    // out as kAbsentValue even though both inputs have -10.
    ASSERT_EQ(CFrameComposer::FrameDifference(out, &a, &b), 0);
    const CSmsResonanceSet& s = out.resonanceSets[0];
    EXPECT_TRUE(out.contentFlags & FRM_PITCH);
    EXPECT_EQ(out.pitch, 300.0f);
    EXPECT_NEAR(s.slope, 2.0f, 1e-6);
    EXPECT_EQ(s.slopeDepth, 2.0f);
    EXPECT_EQ(s.gain, kAbsentValue);
    ASSERT_EQ(s.resonanceCount, 2);
    EXPECT_DOUBLE_EQ(s.resonances[0]->Frequency(), 100.0);
    EXPECT_DOUBLE_EQ(s.resonances[1]->Gain(), 0.0);
    ASSERT_EQ(s.excitationResonanceCount, 1);
    EXPECT_DOUBLE_EQ(s.excitationResonance->Frequency(), 0.0);

    // A zero or absent slope in b makes the slope ratio absent, while the depth stays finite.
    for (float bad : {0.0f, kAbsentValue}) {
        b.resonanceSets[0].slope = bad;
        ASSERT_EQ(CFrameComposer::FrameDifference(out, &a, &b), 0);
        EXPECT_EQ(out.resonanceSets[0].slope, kAbsentValue) << bad;
        EXPECT_TRUE(std::isfinite(out.resonanceSets[0].slopeDepth));
    }
    // A null frame on either side makes FrameDifference return 1.
    EXPECT_EQ(CFrameComposer::FrameDifference(out, &a, nullptr), 1);
    EXPECT_EQ(CFrameComposer::FrameDifference(out, nullptr, &b), 1);
}

}  // namespace
