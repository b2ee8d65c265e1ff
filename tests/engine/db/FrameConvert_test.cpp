/*
 * Checks how CSmsFrame turns its stored content into absolute form, evaluates its resonance model,
 * sets residual levels, builds spectral envelopes, warps residuals and blends high bands. Frames
 * are set up through AllocSinusoids, Allocate, AllocSetPoints or AllocResonances, and then their
 * public arrays and fields are written directly. Conv calls Convert with a mask that picks which
 * content to convert. The tests use 1 for model amplitudes, 2 for amplitude level, 4 for
 * frequencies from pitch, 8 for the residual envelope, 0x10 for residual level and 0x20 for
 * samples. After each conversion the test checks contentFlags, because each conversion clears the
 * flag of the relative form it used.
 */
#include "engine/db/ResidualWarpState.h"
#include "engine/db/SmsFrame.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

namespace cx {
namespace {

// The engine's call: warp reference and upper frequency 22050, no shift, keep.
int Conv(CSmsFrame& f, uint32_t mask, float snap = 0.0f, int32_t bins = 256, float shift = 0.0f)
{
    // Only the mask, the bin count, the snap amount and the frequency shift vary between tests.
    // The other arguments are always the same.
    return f.Convert(mask, bins, snap, 0, 22050.0f, 22050.0f, shift, 0, 0, 0, 1);
}

void Frequencies(CSmsFrame& f, std::vector<float> values)
{
    // The vector is assigned after allocation, so it must hold one value per allocated sinusoid.
    // If allocation fails, ASSERT_EQ returns from this helper only, and the calling test goes on.
    ASSERT_EQ(f.AllocSinusoids(int32_t(values.size()), FRM_FREQUENCIES, 1), 0);
    f.frequencies = values;
}

TEST(FrameConvert, FrequenciesFromPitchMultiples)
{
    struct Case {
        float snap;
        std::vector<float> expected;
    } cases[] = {{0.0f, {448.8f, 880.0f, 0.0f}}, {1.0f, {440.0f, 880.0f, 0.0f}}};
    for (const Case& c : cases) {
        CSmsFrame f;
        Frequencies(f, {1.02f, 2.0f, 0.0f});
        f.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
        f.pitch = 0.0f;
        ASSERT_EQ(Conv(f, 4, c.snap), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(f.frequencies[i], c.expected[i], 1e-3) << i;
        EXPECT_FALSE(f.contentFlags & FRM_PITCH);
        EXPECT_EQ(f.pitch, 0.0f);
    }
    // An unvoiced pitch leaves the multiples untouched and keeps the pitch flag set.
    CSmsFrame unvoiced;
    Frequencies(unvoiced, {1.0f, 2.0f});
    unvoiced.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
    unvoiced.pitch = kUnvoicedPitch;
    ASSERT_EQ(Conv(unvoiced, 4), 0);
    EXPECT_EQ(unvoiced.frequencies[1], 2.0f);
    EXPECT_TRUE(unvoiced.contentFlags & FRM_PITCH);
}

TEST(FrameConvert, LevelsBecomeAbsolute)
{
    CSmsFrame f;
    ASSERT_EQ(f.AllocSinusoids(2, FRM_AMPLITUDES, 1), 0);
    // The relative amplitude 20 plus the level -30 gives -10 dB. A kNoAmplitude entry stays as it
    // is.
    f.amplitudes = {20.0f, kNoAmplitude};
    f.contentFlags |= FRM_AMPLITUDE_LEVEL | FRM_RESIDUAL_LEVEL;
    f.amplitudeLevel = -30.0f;
    CSmsAllocRequest rq;
    rq.contentMask = FRM_RESIDUAL_MAGNITUDES;
    rq.residualCount = 2;
    ASSERT_EQ(f.Allocate(rq, 1), 0);
    f.residualMagnitudes = {-5.0f, 0.0f};
    f.residualLevel = -40.0f;
    ASSERT_EQ(Conv(f, 2), 0);
    EXPECT_EQ(f.amplitudes[0], -10.0f);
    EXPECT_EQ(f.amplitudes[1], kNoAmplitude);
    EXPECT_FALSE(f.contentFlags & FRM_AMPLITUDE_LEVEL);
    EXPECT_TRUE(f.contentFlags & FRM_RESIDUAL_LEVEL);  // not asked for
    // The residual value -5 plus the residual level -40 gives -45.
    ASSERT_EQ(Conv(f, 0x10), 0);
    EXPECT_EQ(f.residualMagnitudes[0], -45.0f);
    EXPECT_FALSE(f.contentFlags & FRM_RESIDUAL_LEVEL);

    // Samples by their scale, truncated toward zero.
    CSmsFrame s;
    rq = {};
    rq.contentMask = FRM_SAMPLES;
    rq.sampleCount = 3;
    ASSERT_EQ(s.Allocate(rq, 1), 0);
    // With a scale of 1.55, 10 becomes 15.5 and is truncated to 15. 30000 becomes 46500, which is
    // too large for 16 bits and is held at 32767.
    s.samples = {10, -10, 30000};
    s.contentFlags |= FRM_SAMPLE_SCALE;
    s.sampleScale = 1.55f;
    ASSERT_EQ(Conv(s, 0x20), 0);
    EXPECT_EQ(s.samples[0], 15);
    EXPECT_EQ(s.samples[1], -15);
    EXPECT_EQ(s.samples[2], 32767);  // kept in range
}

TEST(FrameConvert, ResidualMagnitudesFromTheEnvelope)
{
    struct Case {
        int32_t samples;
        int32_t bins;
    } cases[] = {{257, 256}, {129, 256}, {5, 0}};
    for (const Case& c : cases) {
        CSmsFrame f;
        CSmsAllocRequest rq;
        rq.contentMask = FRM_RESIDUAL_ENVELOPE;
        ASSERT_EQ(f.Allocate(rq, 1), 0);
        std::vector<float> values(size_t(c.samples));
        for (int i = 0; i < c.samples; ++i)
            values[size_t(i)] = -float(i);
        f.residualEnvelope->SetValues(values.data(), c.samples);
        ASSERT_EQ(Conv(f, 8, 0.0f, c.bins), 0);
        SCOPED_TRACE(c.samples);
        ASSERT_EQ(f.residualCount, c.bins + 1);
        ASSERT_TRUE(f.contentFlags & FRM_RESIDUAL_MAGNITUDES);
        EXPECT_FALSE(f.contentFlags & FRM_RESIDUAL_ENVELOPE);
        // Bin 0 reads sample 0, whose value is 0 in every case.
        EXPECT_EQ(f.residualMagnitudes[0], 0.0f);
        if (c.bins > 0) {
            const double scale = double(c.samples - 1) / c.bins;
            EXPECT_NEAR(f.residualMagnitudes[100], -100 * scale, 1e-4);
            EXPECT_NEAR(f.residualMagnitudes[256], -(c.samples - 1), 1e-4);
        }
    }
}

// A frame with absolute frequencies and a set-0 model.
void ModelFrame(CSmsFrame& f, std::vector<float> frequencies)
{
    Frequencies(f, frequencies);
    ASSERT_EQ(f.AllocSetPoints(0, 0, 1), 0);
    // Set 0 has no resonances and a slope depth of 0, so the model level at any frequency is the
    // gain, -12 dB.
    f.resonanceSets[0].gain = -12.0f;
    f.resonanceSets[0].slopeDepth = 0.0f;
}

TEST(FrameConvert, AmplitudesFromTheModel)
{
    CSmsFrame f;
    ModelFrame(f, {0.0f, 100.0f, 500.0f, 22150.0f, 30000.0f});
    ASSERT_EQ(Conv(f, 1, 0.0f, 256, 100.0f), 0);
    ASSERT_TRUE(f.Has(FRM_AMPLITUDES | FRM_PHASES));
    EXPECT_EQ(f.amplitudes[0], kNoAmplitude);  // no frequency
    EXPECT_EQ(f.amplitudes[1], kNoAmplitude);  // at or below the shift
    EXPECT_FLOAT_EQ(f.amplitudes[2], -12.0f);  // the flat excitation
    EXPECT_EQ(f.amplitudes[3], kNoAmplitude);  // at or above the upper frequency
    EXPECT_EQ(f.amplitudes[4], kNoAmplitude);
}

TEST(FrameModel, ResonanceCutoff)
{
    struct Case {
        std::vector<double> frequencies;
        float cutoff;
    } cases[] = {{{14000, 16000}, 15000}, {{14000, 17000}, 15500}, {{15000}, 15000},
                 {{1000, 2000, 14500, 16500, 17000}, 15500}, {{}, 15000}};
    for (const Case& c : cases) {
        CSmsFrame f;
        if (!c.frequencies.empty()) {
            ASSERT_EQ(f.AllocResonances(1, int32_t(c.frequencies.size()), 1), 0);
            for (size_t i = 0; i < c.frequencies.size(); ++i)
                f.resonanceSets[1].resonances[i]->SetFrequency(c.frequencies[i]);
        }
        float cutoff = 0;
        f.ResonanceCutoff(&cutoff, 1);
        EXPECT_EQ(cutoff, c.cutoff);
    }
}

TEST(FrameModel, EvaluateModelSumsTheParts)
{
    CSmsFrame f;
    ASSERT_EQ(f.AllocResonances(0, 2, 1), 0);
    f.resonanceSets[0].resonances[0]->Set(1000, 0, 200);
    f.resonanceSets[0].resonances[1]->Set(3000, -6, 300);
    ASSERT_EQ(f.AllocSetPoints(0, 0, 1), 0);
    f.resonanceSets[0].gain = -10.0f;
    f.resonanceSets[0].slopeDepth = 6.0f;
    f.resonanceSets[0].slope = -0.0002f;
    // Fills the high band with 100 * (k + 1). Above 8000 Hz the model reads this table in place of
    // the resonances.
    for (int k = 0; k < kHighBandSize; ++k)
        f.highBand[k] = 100.0 * (k + 1);

    float level = 0, phase = 0;
    ASSERT_EQ(f.EvaluateModel(1500.0f, 22050.0f, &level, &phase, 0, nullptr), 0);
    double m0, p0, m1, p1;
    f.resonanceSets[0].resonances[0]->Response(1500, &m0, &p0);
    f.resonanceSets[0].resonances[1]->Response(1500, &m1, &p1);
    // The excitation is gain + slopeDepth * (exp(f * slope) - 1). At 1500 Hz this is -10 + 6 *
    // (exp(-0.3) - 1), about -11.56 dB. The summed resonance magnitudes are then added in dB
    // relative to 32768.
    const double excitation = -10.0 + 6.0 * (std::exp(1500 * -0.0002f) - 1);
    EXPECT_NEAR(level, excitation + 20 * std::log10((m0 + m1) / 32768), 1e-4);
    // The expected phase adds a fixed 1.2π to the two resonance phases and is then raised by 2π
    // steps until it is no longer negative.
    double expectedPhase = 1.2 * std::numbers::pi + p0 + p1;
    while (expectedPhase < 0)
        expectedPhase += 2 * std::numbers::pi;
    EXPECT_NEAR(phase, expectedPhase, 1e-5);

    // Above 8000 Hz the high-band table stands for the resonances: index (int)(f * 511 / 22050).
    struct Case {
        float f;
        int index;
    } cases[] = {{9000.0f, 208}, {22050.0f, 511}, {30000.0f, 511}, {1e9f, 511}, {INFINITY, 511}};
    for (const Case& c : cases) {
        ASSERT_EQ(f.EvaluateModel(c.f, 22050.0f, &level, &phase, 0, nullptr), 0);
        const double e = -10.0 + 6.0 * (std::exp(double(c.f) * double(-0.0002f)) - 1);
        EXPECT_NEAR(level, e + 20 * std::log10(100.0 * (c.index + 1) / 32768), 1e-3) << c.f;
    }
    // Nothing held: 0 dB, phase 0.
    CSmsFrame empty;
    // A frame that holds no model returns level 0 and phase 0.
    ASSERT_EQ(empty.EvaluateModel(440.0f, 22050.0f, &level, &phase, 1, nullptr), 0);
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(phase, 0.0f);
}

// The peak-to-peak level computed the direct way, for comparison.
double ReferencePeakLevel(const CSmsFrame& f, double f0)
{
    // Uses about half the harmonics below 22050 Hz, and half a period at 44100 Hz with at least 4
    // samples. For example, f0 = 220 Hz gives n = 100 halved to 50, and p = 200 halved to 100.
    int n = int(22050 / f0);
    if (n > 3)
        n /= 2;
    int p = int(44100 / f0);
    p = p > 4 ? p / 2 : 4;
    float cutoff;
    // The cutoff is found once and passed to every harmonic's evaluation, just as PeakWaveLevel is
    // expected to do.
    f.ResonanceCutoff(&cutoff, 0);
    std::vector<double> amp(size_t(n) + 1), ph(size_t(n) + 1);
    for (int h = 1; h <= n; ++h) {
        float d, q;
        f.EvaluateModel(float(h * f0), 22050.0f, &d, &q, 0, &cutoff);
        // Each harmonic's dB level is made linear for the sum of cosines. The swing between the
        // highest and lowest sums is then turned back into dB.
        amp[size_t(h)] = LevelLinear(d);
        ph[size_t(h)] = q;
    }
    double hi = -1e6, lo = 1e6;
    for (int t = 0; t < p; ++t) {
        double x = 0;
        for (int h = 1; h <= n; ++h)
            x += amp[size_t(h)] * std::cos(2 * std::numbers::pi * h * f0 * t / 44100 + ph[size_t(h)]);
        hi = std::max(hi, x);
        lo = std::min(lo, x);
    }
    return LevelDb(hi - lo);
}

TEST(FrameModel, PeakWaveLevelMatchesTheDirectSum)
{
    CSmsFrame f;
    ASSERT_EQ(f.AllocResonances(0, 4, 1), 0);
    const double centres[] = {700, 1200, 2600, 3400};
    for (int i = 0; i < 4; ++i)
        f.resonanceSets[0].resonances[i]->Set(centres[i], -3.0 * i, 120 + 40 * i);
    ASSERT_EQ(f.AllocSetPoints(0, 0, 1), 0);
    f.resonanceSets[0].gain = -6.0f;
    f.resonanceSets[0].slopeDepth = 10.0f;
    f.resonanceSets[0].slope = -0.0003f;
    f.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
    // Both upward and downward pitches are tried, so the harmonic and sample counts change from
    // case to case.
    for (float cents : {-1200.0f, -2400.0f, 500.0f, 3000.0f}) {
        f.pitch = cents;
        float level = 0;
        ASSERT_EQ(f.PeakWaveLevel(&level, 0), 0);
        EXPECT_NEAR(level, ReferencePeakLevel(f, f.PitchHz()), 1e-4) << cents;
    }
    // Unvoiced, or nothing to synthesise: 0.
    float level = 1;
    f.pitch = kUnvoicedPitch;
    f.PeakWaveLevel(&level, 0);
    EXPECT_EQ(level, 0.0f);
    f.pitch = 0.0f;
    f.PeakWaveLevel(&level, 1);
    EXPECT_EQ(level, 0.0f);
}

TEST(FrameModel, MeanAndAdjustResidualLevel)
{
    CSmsFrame f;
    float level = 0;
    // A null source, or a frame without a residual envelope, returns 1. With a null source the
    // level is -200.
    EXPECT_EQ(f.MeanEnvelopeLevel(nullptr, &level), 1);
    EXPECT_EQ(level, -200.0f);
    EXPECT_EQ(f.MeanEnvelopeLevel(&f, &level), 1);
    CSmsAllocRequest rq;
    rq.contentMask = FRM_RESIDUAL_ENVELOPE | FRM_RESIDUAL_PHASES | FRM_RESONANCES_0 | FRM_EXCITATION_0;
    rq.residualCount = 3;
    rq.resonanceCount[0] = 1;
    ASSERT_EQ(f.Allocate(rq, 1), 0);
    const float values[] = {-10.0f, -20.0f, -30.0f};
    f.residualEnvelope->SetValues(values, 3);
    EXPECT_EQ(f.MeanEnvelopeLevel(&f, &level), 0);
    // The mean level of the three values -10, -20 and -30 is expected to be -26.
    EXPECT_FLOAT_EQ(level, -26.0f);

    // With zero set the model is untouched and the residual level is the gain plus 10.
    f.resonanceSets[0].gain = -8.0f;
    f.resonanceSets[0].slopeDepth = 3.0f;
    ASSERT_EQ(f.AdjustResidualLevel(0.5f, nullptr, 0, 0, 1, 22050.0f), 0);
    EXPECT_EQ(f.resonanceSets[0].gain, -8.0f);
    EXPECT_EQ(f.resonanceSets[0].slopeDepth, 3.0f);
    EXPECT_FLOAT_EQ(f.residualLevel, 2.0f);
    // Without the needed groups only the 10 dB are added.
    CSmsFrame bare;
    bare.residualLevel = 1.0f;
    // A bare frame has no model groups, so the call only adds 10 dB: 1 becomes 11.
    bare.AdjustResidualLevel(0.5f, nullptr, 0, 0, 0, 22050.0f);
    EXPECT_EQ(bare.residualLevel, 11.0f);
}

TEST(FrameModel, BuildSpectralEnvelopeMakesContentRelative)
{
    CSmsFrame f;
    CSmsAllocRequest rq;
    rq.contentMask = FRM_SAMPLES | FRM_AMPLITUDES | FRM_FREQUENCIES;
    rq.sampleCount = 4;
    rq.sinusoidCount = 2;
    ASSERT_EQ(f.Allocate(rq, 1), 0);
    f.samples = {-4, 4, 2, -2};
    const uint32_t before = f.contentFlags;
    // Only the sample-scale flag is added. A scale of 3 matches the mean absolute sample, (4 + 4 +
    // 2 + 2) / 4.
    ASSERT_EQ(f.BuildSpectralEnvelope(0x20, 22050.0f, 1), 0);
    EXPECT_EQ(f.contentFlags, before | FRM_SAMPLE_SCALE);
    EXPECT_EQ(f.sampleScale, 3.0f);

    // A voiced frame: the level, the envelope and relative frequencies.
    f.amplitudes = {0.0f, 0.0f};
    f.frequencies = {220.0f, 440.0f};
    f.contentFlags |= FRM_PITCH | FRM_PITCH_IN_CENTS;
    f.pitch = -1200.0f;
    // Two 0 dB sinusoids at 220 and 440 Hz, with a pitch of -1200 cents, which is 220 Hz. The
    // level is taken from the area under the envelope. The envelope is then stored relative to
    // that level, so at 220 Hz it reads minus the level. The frequencies become multiples of the
    // pitch, so 440 Hz becomes 2.
    ASSERT_EQ(f.BuildSpectralEnvelope(0x2 | 0x1 | 0x4, 22050.0f, 1), 0);
    // area = 32768 * (220 / 2 + 220 + (22050 - 440) / 2) over 22050
    const double area = 32768.0 * (110.0 + 220.0 + (22050.0 - 440.0) / 2.0) / 22050.0;
    EXPECT_NEAR(f.amplitudeLevel, 20 * std::log10(area / 32768), 1e-4);
    EXPECT_FALSE(f.contentFlags & FRM_AMPLITUDES);
    ASSERT_TRUE(f.contentFlags & FRM_SPECTRAL_ENVELOPE);
    EXPECT_EQ(f.spectralEnvelope->pointCount(), 4);
    EXPECT_NEAR(f.spectralEnvelope->ValueAt(220.0 / 22050), -f.amplitudeLevel, 1e-4);
    EXPECT_NEAR(f.frequencies[1], 2.0f, 1e-5);
    EXPECT_TRUE(f.Has(FRM_PITCH | FRM_PITCH_COMPANION));
}

TEST(FrameWarp, CentsWarpMap)
{
    CSmsFrame f;
    CResidualWarpState state;
    // For a warp of +1200 cents the map's second point lies at twice its time. Its third point is
    // back on the diagonal, and warpBandEnd is that point's time. Above that point the map is the
    // identity, so 0.5 maps to 0.5.
    ASSERT_EQ(f.SetCentsWarpEnvelope(1200.0f, state), 0);
    const CEnvelope& map = state.warpMap;
    ASSERT_EQ(map.pointCount(), 4);
    EXPECT_NEAR(map.Point(1).time, 0.05669, 1e-5);
    EXPECT_NEAR(map.Point(1).value, 0.11338, 1e-5);
    EXPECT_NEAR(map.Point(2).time, 0.10204, 1e-5);
    EXPECT_NEAR(map.Point(2).value, 0.10204, 1e-5);
    EXPECT_NEAR(f.warpBandEnd, 0.10204, 1e-5);
    EXPECT_NEAR(map.ValueAt(0.5), 0.5, 1e-7);
}

// A voiced frame whose residual envelope has peaks, with residual phases.
void WarpFrame(CSmsFrame& f, int32_t bins)
{
    // The residual envelope ripples by 10 dB around -40 dB, which produces repeated peaks for the
    // warp to move. The phases cycle through 0 to 5.
    CSmsAllocRequest rq;
    rq.contentMask = FRM_RESIDUAL_ENVELOPE | FRM_RESIDUAL_PHASES | FRM_PITCH;
    rq.residualCount = bins;
    ASSERT_EQ(f.Allocate(rq, 1), 0);
    f.contentFlags |= FRM_PITCH_IN_CENTS;
    f.pitch = 0.0f;
    f.residualLevel = -20.0f;
    std::vector<float> env(static_cast<size_t>(bins));
    for (int32_t i = 0; i < bins; ++i)
        env[size_t(i)] = float(-40.0 + 10.0 * std::sin(i * 0.7));
    f.residualEnvelope->SetValues(env.data(), bins);
    for (int32_t i = 0; i < bins; ++i)
        f.residualPhases[size_t(i)] = float(i % 6);
}

TEST(FrameWarp, WarpStaysInsideItsArrays)
{
    // Narrow envelopes (no smoothing window), single-bin phase arrays, strong warps up and down.
    struct Case {
        int32_t bins;
        float cents;
        int gain;
    } cases[] = {{257, 1200, 1}, {257, -1200, 1}, {100, 700, 1}, {177, 300, 1},
                 {1, 1200, 1},   {3, 1200, 0},    {513, 2400, 1}, {257, -4800, 0},
                 {257, -1e6f, 1}, {257, 1e6f, 1},  {257, NAN, 1},  {257, INFINITY, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bins << " " << c.cents);
        CSmsFrame f;
        WarpFrame(f, c.bins);
        CResidualWarpState state;
        state.gainFlag = c.gain;
        ASSERT_EQ(f.SetCentsWarpEnvelope(c.cents, state), 0);
        ASSERT_EQ(f.SetCentsWarpEnvelope(c.cents, state), 0);  // the phases advance again
        for (int32_t i = 0; i < f.residualCount; ++i)
            ASSERT_TRUE(std::isfinite(f.residualPhases[size_t(i)])) << i;
        for (int32_t i = 0; i < f.residualEnvelope->Count(); ++i)
            ASSERT_TRUE(std::isfinite(f.residualEnvelope->Sample(i))) << i;
        for (int32_t i = 0; i < state.phaseArray.Count(); ++i) {
            ASSERT_GE(state.phaseArray.Sample(i), 0.0f);
            ASSERT_LT(state.phaseArray.Sample(i), float(2 * std::numbers::pi) + 1e-6f);
        }
        for (int32_t k = 0; k < state.peakCount; ++k)
            ASSERT_TRUE(std::isfinite(state.peakGains[k]));
    }
}

TEST(FrameWarp, NoSampleRateNoWarp)
{
    CSmsFrame f;
    WarpFrame(f, 257);
    CResidualWarpState state;
    state.gainFlag = 1;
    // With a sample rate of 0 the warp band ends at 0, and the phases must still stay finite.
    state.sampleRate = 0.0f;
    ASSERT_EQ(f.SetCentsWarpEnvelope(1200.0f, state), 0);
    EXPECT_EQ(f.warpBandEnd, 0.0);
    for (int32_t i = 0; i < f.residualCount; ++i)
        ASSERT_TRUE(std::isfinite(f.residualPhases[size_t(i)])) << i;
}

TEST(FrameWarp, NoWarpLeavesTheResidualInPlace)
{
    // 0 cents: the map is the identity, peaks move nowhere and keep their levels.
    CSmsFrame f;
    WarpFrame(f, 257);
    std::vector<float> before(257);
    for (int i = 0; i < 257; ++i)
        before[size_t(i)] = f.residualEnvelope->Sample(i);
    CResidualWarpState state;
    state.gainFlag = 1;
    ASSERT_EQ(f.SetCentsWarpEnvelope(0.0f, state), 0);
    // At 0 cents every peak except the first and the last is expected to have a gain of 1.
    EXPECT_GT(state.peakCount, 2);
    for (int32_t k = 1; k + 1 < state.peakCount; ++k)
        EXPECT_NEAR(state.peakGains[k], 1.0f, 1e-4);
    for (int i = 0; i < 257; ++i)
        EXPECT_NEAR(f.residualEnvelope->Sample(i), before[size_t(i)], 1e-3) << i;
    // Unvoiced: the phase array is cleared.
    f.pitch = kUnvoicedPitch;
    // With an unvoiced pitch, warping the peaks sets every entry of the phase array to 0.
    ASSERT_EQ(f.WarpResidualPeaks(state), 0);
    for (int32_t i = 0; i < state.phaseArray.Count(); ++i)
        EXPECT_EQ(state.phaseArray.Sample(i), 0.0f);
}

TEST(FrameHighBand, BlendsAndCopies)
{
    CSmsFrame a, b, d;
    // 32768 stands for 0 dB and ten times that for 20 dB. An even blend in dB gives 10 dB, or
    // 32768 * 10^0.5, and blends the gains -10 and -20 into -15.
    a.highBand.fill(32768.0);        // 0 dB
    b.highBand.fill(32768.0 * 10.0); // 20 dB
    a.resonanceSets[1].gain = -10.0f;
    b.resonanceSets[1].gain = -20.0f;
    ASSERT_EQ(d.BlendLinearInDb(a, 0.5, b, 0.5), 0);
    EXPECT_NEAR(d.highBand[7], 32768.0 * std::pow(10.0, 0.5), 1e-6);
    EXPECT_FLOAT_EQ(d.resonanceSets[1].gain, -15.0f);
    // ToDb converts the high band to dB, so a and b then hold 0 and 20. BlendDb with weights 0.25
    // and 0.75 gives 15 dB, which the destination stores as 32768 * 10^(15/20).
    a.ToDb();
    EXPECT_EQ(a.highBand[0], 0.0);
    b.ToDb();
    ASSERT_EQ(d.BlendDb(a, 0.25, b, 0.75), 0);
    EXPECT_NEAR(d.highBand[511], 32768.0 * std::pow(10.0, 15.0 / 20), 1e-6);
    CSmsFrame e;
    e.highBand.fill(1.0);
    ASSERT_EQ(e.CopyEnvelopeFrom(d), 0);  // no resonances: only the excitation follows
    EXPECT_EQ(e.highBand[3], 1.0);
    EXPECT_EQ(e.resonanceSets[1].gain, d.resonanceSets[1].gain);
    // With one resonance allocated, CopyEnvelopeFrom now copies the high band as well as the gain.
    ASSERT_EQ(e.AllocResonances(0, 1, 1), 0);
    ASSERT_EQ(e.CopyEnvelopeFrom(d), 0);
    EXPECT_EQ(e.highBand[3], d.highBand[3]);

    // EnsureExtraBlock sets the extra-block flag and gives a block of zero values.
    ASSERT_EQ(e.EnsureExtraBlock(1), 0);
    ASSERT_TRUE(e.contentFlags & FRM_EXTRA_BLOCK);
    EXPECT_EQ(e.extraBlock->value[135], 0.0f);
    e.SetMarks(0.25);
    EXPECT_EQ(e.warpExponent, 0.25);
}

}  // namespace
}  // namespace cx
