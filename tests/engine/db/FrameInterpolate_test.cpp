/*
 * Tests of CSmsFrame::Interpolate, which mixes frame a toward frame b by a weight into a
 * destination frame. Small helpers fill frames with sinusoids, pitch and resonances, and Mix calls
 * Interpolate with fixed defaults. Each test then checks sinusoid amplitudes, frequencies and
 * phases, pitch, residuals, samples, resonance sets, residual tables and spectral envelopes
 * against numbers worked out by hand. Fading of content found in only one frame and the discrete
 * choice of samples are switched through the options byte, and the tests compare runs with and
 * without them. Several tests reuse one destination frame across calls, so each call must fully
 * replace what an earlier call left there.
 */
#include "engine/db/SmsFrame.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

namespace cx {
namespace {

// Default options for Mix: fade content missing in one frame and take samples and residual phases
// from one frame rather than mixing them.
constexpr uint8_t kBoth = INTERP_FADE_MISSING | INTERP_DISCRETE_SAMPLES;

// Every content bit is on by default, mode 0 is the plain morph and stretch 1 keeps the sample
// count.
int Mix(const CSmsFrame& a, const CSmsFrame& b, CSmsFrame& d, float w, uint8_t options = kBoth,
        uint32_t mask = 0xFFFFFFFF, int mode = 0, float stretch = 1.0f)
{
    // Interpolate takes the mask before the weight; the two fixed numbers and the trailing 0 are
    // the same in every test.
    return a.Interpolate(b, d, mask, w, options, 44100, 128, stretch, mode, 0);
}

// Allocates as many sinusoids as there are amplitudes, with frequencies and phases flagged only
// when those vectors are given.
void Sinusoids(CSmsFrame& f, std::vector<float> amplitudes, std::vector<float> frequencies = {},
               std::vector<float> phases = {})
{
    const int32_t n = int32_t(amplitudes.size());
    uint32_t mask = FRM_AMPLITUDES;
    if (!frequencies.empty())
        mask |= FRM_FREQUENCIES;
    if (!phases.empty())
        mask |= FRM_PHASES;
    // An ASSERT in a void helper only leaves the helper, so a failed allocation is reported but
    // the calling test goes on.
    ASSERT_EQ(f.AllocSinusoids(n, mask, 1), 0);
    f.amplitudes = amplitudes;
    if (!frequencies.empty())
        f.frequencies = frequencies;
    if (!phases.empty())
        f.phases = phases;
}

// Marks the pitch as present and held in cents, which the mixing reads before it treats the value.
void Pitch(CSmsFrame& f, float cents)
{
    f.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
    f.pitch = cents;
}

TEST(FrameInterpolate, AmplitudesWithAndWithoutFading)
{
    CSmsFrame a, b, d;
    Sinusoids(a, {30.0f, kNoAmplitude, 12.0f});
    Sinusoids(b, {kNoAmplitude, kNoAmplitude, 20.0f});
    struct Case {
        uint8_t options;
        float first;
    } cases[] = {{0, 30.0f}, {INTERP_FADE_MISSING, 20.0f}};
    for (const Case& c : cases) {
        ASSERT_EQ(Mix(a, b, d, 0.25f, c.options), 0);
        EXPECT_FLOAT_EQ(d.amplitudes[0], c.first);
        // A sinusoid missing in both frames stays missing whatever the options.
        EXPECT_EQ(d.amplitudes[1], kNoAmplitude);
        // Present in both: 12 + (20 - 12) * 0.25 = 14.
        EXPECT_FLOAT_EQ(d.amplitudes[2], 14.0f);
    }
    // Weight 0 and 1 give a and b where both have values.
    ASSERT_EQ(Mix(a, b, d, 0.0f), 0);
    EXPECT_EQ(d.amplitudes[2], 12.0f);
    ASSERT_EQ(Mix(a, b, d, 1.0f), 0);
    EXPECT_EQ(d.amplitudes[2], 20.0f);
    // A sinusoid missing in a gets b's amplitude less 40 dB at weight 0.
    Sinusoids(a, {kNoAmplitude});
    Sinusoids(b, {-10.0f});
    ASSERT_EQ(Mix(a, b, d, 0.0f), 0);
    EXPECT_FLOAT_EQ(d.amplitudes[0], -50.0f);
}

// Frame a has 10 sinusoids and b has 14, so the destination takes b's length and sinusoids 10 to
// 13 come only from b.
TEST(FrameInterpolate, LongerFrameFillsTheTail)
{
    CSmsFrame a, b, d;
    Sinusoids(a, std::vector<float>(10, -6.0f), std::vector<float>(10, 1.0f));
    std::vector<float> amps(14, -20.0f);
    amps[13] = kNoAmplitude;
    Sinusoids(b, amps, std::vector<float>(14, 2.0f));
    ASSERT_EQ(Mix(a, b, d, 0.25f), 0);
    ASSERT_EQ(d.sinusoidCount, 14);
    // Index 9 is in both frames and mixes plainly to -9.5.
    EXPECT_FLOAT_EQ(d.amplitudes[9], -6.0f + (-20.0f + 6.0f) * 0.25f);
    EXPECT_FLOAT_EQ(d.amplitudes[10], -20.0f - 30.0f);  // faded by (1 - 0.25) * 40
    EXPECT_EQ(d.amplitudes[13], kNoAmplitude);          // none stays none
    // The tail keeps b's frequency of 2 unchanged.
    EXPECT_EQ(d.frequencies[12], 2.0f);
    ASSERT_EQ(Mix(a, b, d, 0.25f, 0), 0);
    // With options 0 the tail gets b's amplitude without fading.
    EXPECT_EQ(d.amplitudes[10], -20.0f);
    // Reusing a longer destination for a shorter mix leaves the produced count.
    CSmsFrame small;
    Sinusoids(small, {1.0f, 2.0f}, {1.0f, 2.0f});
    // d still holds 14 sinusoids from the mix before, but the result must report only the 2 just
    // produced.
    ASSERT_EQ(Mix(small, small, d, 0.5f), 0);
    EXPECT_EQ(d.sinusoidCount, 2);
}

TEST(FrameInterpolate, SingleSourceNeverReadsPastItsCount)
{
    // a has 3 frequencies; b has 6 amplitudes and no frequencies: the destination holds 6.
    CSmsFrame a, b, d;
    // Frame a gets only frequencies and no amplitudes, so every amplitude in the result comes from
    // b alone.
    ASSERT_EQ(a.AllocSinusoids(3, FRM_FREQUENCIES, 1), 0);
    a.frequencies = {1.0f, 2.0f, 3.0f};
    Sinusoids(b, std::vector<float>(6, -3.0f));
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    ASSERT_EQ(d.sinusoidCount, 6);
    EXPECT_EQ(d.frequencies[2], 3.0f);
    // Entries past a's three frequencies read 0 instead of data beyond a's count.
    EXPECT_EQ(d.frequencies[5], 0.0f);
    // Frame a has no amplitudes, so b's -3 is faded by 40 * (1 - 0.5) = 20 dB.
    EXPECT_FLOAT_EQ(d.amplitudes[5], -3.0f - 20.0f);
}

TEST(FrameInterpolate, PhasesWrapTheShortWay)
{
    CSmsFrame a, b, d;
    Sinusoids(a, {0, 0, 0}, {}, {2.0f, 6.0f, 1.0f});
    Sinusoids(b, {0, 0, 0}, {}, {1.0f, 0.5f, 1.5f});
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    EXPECT_EQ(d.phases[0], 1.0f);  // the smaller, whatever the weight
    // b's 0.5 is raised by 2π to about 6.783, the mix gives about 6.392, and taking 2π off again
    // leaves about 0.108.
    EXPECT_NEAR(d.phases[1], 6.0 + (0.5 + 2 * std::numbers::pi - 6.0) * 0.5 - 2 * std::numbers::pi, 1e-5);
    EXPECT_NEAR(d.phases[1], 0.1084, 1e-4);
    // Phases 1 and 1.5 mix plainly to 1.25.
    EXPECT_FLOAT_EQ(d.phases[2], 1.25f);
    // At weight 0.9 the pair 2 and 1 still gives 1, so the weight plays no part in that case.
    ASSERT_EQ(Mix(a, b, d, 0.9f), 0);
    EXPECT_EQ(d.phases[0], 1.0f);
}

TEST(FrameInterpolate, PitchMixesInCents)
{
    CSmsFrame a, b, u, d;
    Pitch(a, -1200.0f);  // 220 Hz
    Pitch(b, 1200.0f);   // 880 Hz
    Pitch(u, kUnvoicedPitch);
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    // In cents -1200 and 1200 meet at 0.
    EXPECT_NEAR(d.pitch, 0.0f, 1e-3);
    EXPECT_TRUE(d.contentFlags & FRM_PITCH_IN_CENTS);
    // An unvoiced frame on either side leaves the voiced pitch at every weight.
    for (float w : {0.0f, 0.5f, 1.0f}) {
        ASSERT_EQ(Mix(a, u, d, w), 0);
        EXPECT_NEAR(d.pitch, -1200.0f, 1e-3) << w;
        ASSERT_EQ(Mix(u, a, d, w), 0);
        EXPECT_NEAR(d.pitch, -1200.0f, 1e-3) << w;
    }
    ASSERT_EQ(Mix(u, u, d, 0.5f), 0);
    EXPECT_EQ(d.pitch, kUnvoicedPitch);
    // In Hz when a holds Hz.
    CSmsFrame hz;
    hz.contentFlags |= FRM_PITCH;
    hz.pitch = 220.0f;
    // a holds Hz and b cents; the result is in Hz, and 440 lies halfway in cents between 220 and
    // 880 Hz.
    ASSERT_EQ(Mix(hz, b, d, 0.5f), 0);
    EXPECT_NEAR(d.pitch, 440.0f, 1e-3);
    EXPECT_FALSE(d.contentFlags & FRM_PITCH_IN_CENTS);
}

// Only a has residual phases, so they can't be mixed and one frame's phases are taken whole.
TEST(FrameInterpolate, ResidualPhasesAreDiscrete)
{
    CSmsFrame a, b, d;
    CSmsAllocRequest rq;
    rq.contentMask = FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES;
    rq.residualCount = 4;
    ASSERT_EQ(a.Allocate(rq, 1), 0);
    a.residualPhases = {1, 2, 3, 4};
    a.residualMagnitudes = {-10, -10, -10, -10};
    rq.contentMask = FRM_RESIDUAL_MAGNITUDES;
    ASSERT_EQ(b.Allocate(rq, 1), 0);
    b.residualMagnitudes = {-20, -20, -20, -20};
    ASSERT_EQ(Mix(a, b, d, 0.25f), 0);
    EXPECT_TRUE(d.contentFlags & FRM_RESIDUAL_PHASES);
    // At weight 0.25 the phases are a's, while the magnitudes mix: -10 + (-20 + 10) * 0.25 =
    // -12.5.
    EXPECT_EQ(d.residualPhases[3], 4.0f);
    EXPECT_FLOAT_EQ(d.residualMagnitudes[0], -12.5f);
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    // By weight 0.5 the choice has moved to b, which has no phases, so the flag is cleared while
    // the 4 magnitudes remain.
    EXPECT_FALSE(d.contentFlags & FRM_RESIDUAL_PHASES);
    EXPECT_EQ(d.residualCount, 4);
}

TEST(FrameInterpolate, DiscreteSamplesStretch)
{
    CSmsFrame a, b, d;
    CSmsAllocRequest rq;
    rq.contentMask = FRM_SAMPLES;
    rq.sampleCount = 4;
    ASSERT_EQ(a.Allocate(rq, 1), 0);
    a.samples = {0, 100, 200, 300};
    rq.sampleCount = 2;
    ASSERT_EQ(b.Allocate(rq, 1), 0);
    b.samples = {1000, -1000};
    // Stretch 2 halves a's 4 samples to 2 and keeps every second one: 0 and 200.
    ASSERT_EQ(Mix(a, b, d, 0.2f, kBoth, 0xFFFFFFFF, 0, 2.0f), 0);
    ASSERT_EQ(d.sampleCount, 2);
    EXPECT_EQ(d.samples[0], 0);
    EXPECT_EQ(d.samples[1], 200);
    // Stretch 0.5 doubles them to 8: position 0.5 interpolates to 50 and the last position, 3.5,
    // holds a's final 300.
    ASSERT_EQ(Mix(a, b, d, 0.2f, kBoth, 0xFFFFFFFF, 0, 0.5f), 0);
    ASSERT_EQ(d.sampleCount, 8);
    EXPECT_EQ(d.samples[1], 50);
    EXPECT_EQ(d.samples[7], 300);
    // At weight 0.7 the discrete choice takes b's two samples unstretched.
    ASSERT_EQ(Mix(a, b, d, 0.7f, kBoth, 0xFFFFFFFF, 0, 1.0f), 0);
    ASSERT_EQ(d.sampleCount, 2);
    EXPECT_EQ(d.samples[0], 1000);
    // Mixed sample by sample without the discrete option.
    ASSERT_EQ(Mix(a, b, d, 0.5f, 0), 0);
    ASSERT_EQ(d.sampleCount, 4);
    EXPECT_EQ(d.samples[0], 500);
    EXPECT_EQ(d.samples[1], -450);
    EXPECT_EQ(d.samples[3], 150);
}

// Fills resonance set `set` with `count` resonances at whole multiples of f0, all with one gain
// and bandwidth 100.
void Resonances(CSmsFrame& f, int set, int count, double f0, double gain)
{
    ASSERT_EQ(f.AllocResonances(int8_t(set), count, 1), 0);
    for (int i = 0; i < count; ++i)
        f.resonanceSets[set].resonances[i]->Set(f0 * (i + 1), gain, 100.0);
}

TEST(FrameInterpolate, ResonancesMorphAndFade)
{
    CSmsFrame a, b, d;
    Resonances(a, 0, 2, 220.0, -10.0);
    Resonances(b, 0, 3, 880.0, -30.0);
    // a has resonances at 220 and 440 Hz, b has them at 880, 1760 and 2640 Hz; pairs morph in
    // cents, so 220 and 880 give 440.
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    const CSmsResonanceSet& s = d.resonanceSets[0];
    ASSERT_EQ(s.resonanceCount, 3);
    EXPECT_NEAR(s.resonances[0]->Frequency(), 440.0, 1e-3);
    EXPECT_NEAR(s.resonances[0]->Gain(), -20.0, 1e-6);
    EXPECT_NEAR(s.resonances[2]->Frequency(), 2640.0, 1e-9);
    // Only b has the third resonance: it keeps b's frequency and its gain goes from -100 toward
    // b's -30, so at weight 0.5 it is -65.
    EXPECT_NEAR(s.resonances[2]->Gain(), -100.0 + 70.0 * 0.5, 1e-6);

    // The cross-fade mode places paired resonances side by side and stops at the 25 slots.
    CSmsFrame p, q;
    Resonances(p, 1, 20, 5000.0, -6.0);
    Resonances(q, 1, 25, 5100.0, -6.0);
    // Mode 1 is the cross-fade: 20 and 25 resonances would need more than 25 slots, so the count
    // stops at 25.
    ASSERT_EQ(Mix(p, q, d, 0.5f, kBoth, 0xFFFFFFFF, 1), 0);
    const CSmsResonanceSet& x = d.resonanceSets[1];
    EXPECT_EQ(x.resonanceCount, 25);
    // Each side's amplitude is halved at weight 0.5, which lowers its gain by about 6.02 dB.
    EXPECT_NEAR(x.resonances[0]->Gain(), -6.0 + 20 * std::log10(0.5), 1e-6);
    EXPECT_NEAR(x.resonances[0]->Frequency(), 5000.0, 1e-9);
    EXPECT_NEAR(x.resonances[1]->Frequency(), 5100.0, 1e-9);
    // Low first partners are morphed into one.
    Resonances(p, 1, 2, 300.0, -6.0);
    Resonances(q, 1, 2, 600.0, -6.0);
    ASSERT_EQ(Mix(p, q, d, 0.5f, kBoth, 0xFFFFFFFF, 1), 0);
    EXPECT_EQ(d.resonanceSets[1].resonanceCount, 3);
    // 300 and 600 Hz merge to their midpoint in cents, 300 * √2 ≈ 424.3 Hz, and the two later ones
    // stay side by side, so 3 in all.
    EXPECT_NEAR(d.resonanceSets[1].resonances[0]->Frequency(), 300 * std::sqrt(2.0), 1e-3);
}

TEST(FrameInterpolate, ResidualTablesMorphAlongTheResonances)
{
    CSmsFrame a, b, d;
    const float levels[] = {0.0f, -10.0f};
    CSmsFrame* frames[] = {&a, &b};
    for (int n = 0; n < 2; ++n) {
        CSmsFrame& f = *frames[n];
        // Both frames get the same two resonances, so the warp along them leaves positions in
        // place and only the levels differ.
        Resonances(f, 0, 2, 1000.0, -6.0);
        ASSERT_EQ(f.AllocSetBlock(0, 1), 0);
        CEnvelopeTable& t = *f.resonanceSets[0].residualTable;
        // Every table value is the frame's one level, 0 in a and -10 in b.
        t.Configure(3, 1, 1, -100.0f, 10.0f, 0.0f, CEnvelopeTable::kMaxValues, 1, 0);
        for (int i = 0; i < CEnvelopeTable::kMaxValues; ++i)
            t.SetValue(i, levels[n]);
    }
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    const CEnvelopeTable& t = *d.resonanceSets[0].residualTable;
    ASSERT_EQ(t.pointCount(), CEnvelopeTable::kMaxValues);
    // Flat tables mix to the midpoint -5 at every position.
    EXPECT_NEAR(t.ValueAt(0.3), -5.0, 1e-4);
    EXPECT_NEAR(t.ValueAt(0.9), -5.0, 1e-4);
}

TEST(FrameInterpolate, ExcitationLevelsAndTables)
{
    CSmsFrame a, b, d;
    for (CSmsFrame* f : {&a, &b}) {
        // Gives set 0 one resonance slot and a block, with no resonance set, to test the levels on
        // their own.
        ASSERT_EQ(f->AllocSetPoints(0, 1, 1), 0);
        ASSERT_EQ(f->AllocSetBlock(0, 1), 0);
        f->contentFlags |= FRM_AMPLITUDE_LEVEL;
    }
    a.resonanceSets[0].gain = -10.0f;
    b.resonanceSets[0].gain = -20.0f;
    a.amplitudeLevel = 4.0f;
    b.amplitudeLevel = 8.0f;
    ASSERT_EQ(Mix(a, b, d, 0.75f), 0);
    // Gains mix linearly: -10 + (-20 + 10) * 0.75 = -17.5.
    EXPECT_FLOAT_EQ(d.resonanceSets[0].gain, -17.5f);
    // Levels mix the same way: 4 + (8 - 4) * 0.75 = 7.
    EXPECT_FLOAT_EQ(d.amplitudeLevel, 7.0f);
    EXPECT_EQ(d.resonanceSets[0].excitationResonanceCount, 1);
    // Without resonances the residual table stays flat at its default.
    ASSERT_NE(d.resonanceSets[0].residualTable, nullptr);
    EXPECT_EQ(d.resonanceSets[0].residualTable->ValueAt(0.3), 0.0);
    EXPECT_EQ(d.time, 0.0);
}

TEST(FrameInterpolate, SpectralEnvelopesWithTwoPointAnchorsMorphPlainly)
{
    CSmsFrame a, b, d;
    for (CSmsFrame* f : {&a, &b}) {
        CSmsAllocRequest rq;
        rq.contentMask = FRM_SPECTRAL_ENVELOPE | FRM_ANCHORS;
        ASSERT_EQ(f->Allocate(rq, 1), 0);
        // Both anchor envelopes start with only two points, so the spectral envelopes are mixed
        // without warping.
        f->anchorEnvelope->Configure(CEnvelope::kTable, 1, 1, 0, 100, 0, 2, 0, 0);
    }
    a.spectralEnvelope->SetValueAt(123456.0, -10.0f);
    b.spectralEnvelope->SetValueAt(123456.0, -30.0f);
    b.spectralEnvelope->SetValueAt(0.5, -50.0f);
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    // Mixed plainly at each position: (-10 - 30) / 2 = -20 at 0 and (-10 - 50) / 2 = -30 at 0.5.
    EXPECT_NEAR(d.spectralEnvelope->ValueAt(0.0), -20.0, 1e-6);
    EXPECT_NEAR(d.spectralEnvelope->ValueAt(0.5), -30.0, 1e-6);

    // Anchors of three points warp the envelopes and give the destination mixed anchors.
    a.anchorEnvelope->SetValueAt(0.2, 1.0f);
    b.anchorEnvelope->SetValueAt(0.4, 2.0f);
    ASSERT_EQ(Mix(a, b, d, 0.5f), 0);
    ASSERT_TRUE(d.contentFlags & FRM_ANCHORS);
    ASSERT_NE(d.anchorEnvelope, nullptr);
    // The value at position 0 stays -20 with the warp as well.
    EXPECT_NEAR(d.spectralEnvelope->ValueAt(0.0), -20.0, 1e-6);
}

}  // namespace
}  // namespace cx
