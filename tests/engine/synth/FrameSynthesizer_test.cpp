#include "engine/synth/FrameSynthesizer.h"

#include "engine/synth/RandSource.h"
#include "engine/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace cx;
using namespace cx::test;

namespace {

constexpr double kRate = 44100.0;

struct Synth {
    explicit Synth(uint32_t seed = 5, CInverseFft::Backend backend = CInverseFft::Backend::Fftw) : random(seed)
    {
        ConfigureLikeEngine(params);
        synth = std::make_unique<CFrameSynthesizer>(&params, nullptr, random, backend);
    }

    // Renders `steps` steps of frames made by `make` and returns the samples.
    template <typename Make>
    std::vector<double> Render(int steps, Make make)
    {
        std::vector<double> out;
        for (int s = 0; s < steps; ++s) {
            CSmsFrame frame;
            frame.time = s * 256 / kRate;
            make(frame);
            synth->RenderStep(frame, nullptr, 22050.0f, 0, 0, nullptr);
            for (int i = 0; i < synth->blockSize(); ++i)
                out.push_back(synth->output()[i]);
        }
        return out;
    }

    CRandSource random;
    CSynthParams params;
    std::unique_ptr<CFrameSynthesizer> synth;
};

std::vector<double> Slice(const std::vector<double>& x, size_t from, size_t count)
{
    return {x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

}  // namespace

TEST(FrameSynthesizer, CoreSizesFollowTheBank)
{
    const struct {
        float block, factor;
        int32_t n, l, nf, offset;
    } cases[] = {
        {256, 8, 256, 2048, 2048, 0}, {300, 8, 256, 2048, 2048, 0}, {5, 8, 4, 32, 32, 0},
        {128, 2.5f, 128, 320, 256, 32}, {128, 1.0f, 128, 256, 256, 0},  // factors below 2 count as 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << " x " << c.factor);
        CRandSource random(1);
        CSynthParams params;
        params.SetValue(160, c.block, 0.0);
        params.SetValue(159, c.factor, 0.0);
        CFrameSynthesizer synth(&params, nullptr, random);
        EXPECT_EQ(synth.blockSize(), c.n);
        EXPECT_EQ(synth.windowLength(), c.l);
        EXPECT_EQ(synth.fftSize(), c.nf);
        EXPECT_EQ(synth.windowOffset(), c.offset);
        EXPECT_EQ(synth.synthesisWindow().size(), static_cast<size_t>(c.l) + 1);
    }
}

TEST(FrameSynthesizer, PeakTableIsTheNormalisedWindowTransform)
{
    const auto& t = CFrameSynthesizer::PeakTable();
    const struct {
        int p;
        double value;
    } cases[] = {{2048, 1.0}, {1536, 0.6805436}, {2560, 0.6805436}, {1024, 0.1969059}, {512, 0.01627875},
                 {3584, 0.01627875}, {0, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(t[static_cast<size_t>(c.p)], c.value, 1e-7) << c.p;
}

TEST(FrameSynthesizer, ClipTable)
{
    const struct {
        float v;
        int16_t sample;
    } cases[] = {{40000.0f, 32765}, {-40000.0f, -32765}, {0.5f, 1}, {-0.5f, -1}, {0.49f, 0},
                 {32765.4f, 32765}, {-1.5f, -2}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CFrameSynthesizer::ClipSample(c.v), c.sample) << c.v;
}

TEST(FrameSynthesizer, CentsToHz)
{
    EXPECT_NEAR(CentsToHz(0.0f), 440.0, 1e-9);
    EXPECT_NEAR(CentsToHz(1200.0f), 880.0, 1e-4);
    EXPECT_NEAR(CentsToHz(-2400.0f), 110.0, 1e-4);
    EXPECT_EQ(CentsToHz(kUnvoicedPitch), 0.0);
}

// A steady sinusoid comes out at its frequency and at a quarter of its level's linear value
// (the step's spectrum scaling), with the overlap-added steps joining seamlessly.
TEST(FrameSynthesizer, SinusoidFrequencyAndLevel)
{
    const struct {
        float hz, db;
    } cases[] = {{440.0f, -20.0f}, {1000.7f, -6.0f}, {82.4f, -30.0f}, {7031.3f, -12.0f}, {15000.0f, -40.0f}};
    for (auto backend : {CInverseFft::Backend::Fftw, CInverseFft::Backend::HandWritten}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.hz << " Hz " << c.db << " dB backend " << int(backend));
            Synth s(11, backend);
            const std::vector<double> out =
                s.Render(40, [&](CSmsFrame& f) { SetSinusoids(f, {c.hz}, {c.db}, 0.0f); });
            // Past the first steps' fade-in.
            const std::vector<double> steady = Slice(out, 8 * 256, 32 * 256);
            const double expected = 0.25 * 32768.0 * std::pow(10.0, c.db / 20.0);
            EXPECT_NEAR(Db(std::abs(ToneAt(steady, c.hz, kRate)) / expected), 0.0, 0.1);
            // The strongest tone near the frequency lies within 1 cent of it.
            double best = 0.0, bestCents = 100.0;
            for (double cents = -10.0; cents <= 10.0; cents += 0.1) {
                const double level = std::abs(ToneAt(steady, c.hz * std::exp2(cents / 1200.0), kRate));
                if (level > best) {
                    best = level;
                    bestCents = cents;
                }
            }
            EXPECT_LE(std::abs(bestCents), 1.0);
            // Steady level block by block: no seams between steps.
            for (size_t b = 0; b + 2048 <= steady.size(); b += 1024)
                EXPECT_NEAR(Db(std::abs(ToneAt(Slice(steady, b, 2048), c.hz, kRate)) / expected), 0.0, 0.1) << b;
        }
    }
}

TEST(FrameSynthesizer, SinusoidsThatAreNotDrawn)
{
    Synth s;
    std::vector<float> spectrum(s.synth->fftSize() + 2, 0.0f);
    CSmsFrame previous;
    // 0 Hz, exactly half the rate, beyond it, and an absent amplitude draw nothing.
    CSmsFrame frame;
    SetSinusoids(frame, {0.0f, 22050.0f, 30000.0f, 1000.0f}, {-10.0f, -10.0f, -10.0f, kNoAmplitude}, 0.0f);
    s.synth->AddSinusoidsToSpectrum(frame, spectrum.data(), 44100, previous, 1024, 256, 50.0f);
    for (float v : spectrum)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(previous.sinusoidCount, 4);

    // A frame without frequencies draws nothing and loses its sinusoid content.
    CSmsFrame noFrequencies;
    noFrequencies.AllocSinusoids(3, FRM_AMPLITUDES | FRM_PHASES, 1);
    s.synth->AddSinusoidsToSpectrum(noFrequencies, spectrum.data(), 44100, previous, 1024, 256, 50.0f);
    EXPECT_EQ(noFrequencies.sinusoidCount, 0);
    EXPECT_EQ(noFrequencies.contentFlags & FRM_SINUSOID_GROUP, 0u);
}

// A peak next to bin 0 spills onto negative bins, which fold back conjugated: the inverse
// transform of the folded spectrum is still a real cosine at the frequency.
TEST(FrameSynthesizer, PeakNearBinZeroFoldsBack)
{
    Synth s;
    const int32_t n = 1024;
    std::vector<float> spectrum(2 * n + 2, 0.0f);
    CSmsFrame previous;
    CSmsFrame frame;
    const float hz = 1.5f * 44100.0f / (2 * n);  // bin position 1.5
    SetSinusoids(frame, {hz}, {-6.0f}, 0.0f);
    frame.AllocSinusoids(1, FRM_PHASES, 1);
    frame.phases[0] = 0.3f;
    s.synth->AddSinusoidsToSpectrum(frame, spectrum.data(), 44100, previous, n, 256, 50.0f);
    CInverseFft fft(2 * n);
    const float* y = fft.Run(spectrum.data());
    // At time 0 the peak's window is at its maximum: y[0] = A cos(phase) / W-normalisation.
    const double a = 32768.0 * std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(y[0] / (a * std::cos(0.3) / 0.35875), 1.0, 1e-3);
    // The folded spectrum stays the transform of a real, even-windowed cosine: y[j] and
    // y[N - j] mirror each other's phase.
    for (int j = 1; j < 200; ++j) {
        const double window = 0.35875 + 0.48829 * std::cos(2 * std::numbers::pi * j / (2 * n)) +
                              0.14128 * std::cos(4 * std::numbers::pi * j / (2 * n)) +
                              0.01168 * std::cos(6 * std::numbers::pi * j / (2 * n));
        const double expected = a * window / 0.35875 * std::cos(2 * std::numbers::pi * hz * j / 44100.0 + 0.3);
        ASSERT_NEAR(y[j], expected, 2e-3 * a) << j;
    }
}

// Residual points span 0 .. half the rate: a step at 11 kHz stays at 11 kHz.
TEST(FrameSynthesizer, ResidualKeepsItsFrequencies)
{
    Synth s;
    std::vector<float> levels(257);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = i <= 128 ? -20.0f : -100.0f;  // point 128 = 11025 Hz
    const std::vector<double> out = s.Render(24, [&](CSmsFrame& f) {
        SetResidual(f, levels);
        f.pitch = kUnvoicedPitch;
    });
    const std::vector<double> steady = Slice(out, 8 * 256, 16 * 256);
    auto band = [&](double lo, double hi) {
        double power = 0.0;
        int count = 0;
        for (double f = lo; f <= hi; f += 97.0, ++count)
            power += std::norm(ToneAt(steady, f, kRate));
        return 10.0 * std::log10(power / count);
    };
    EXPECT_GT(band(2000, 10000) - band(12500, 20000), 40.0);
    EXPECT_LT(std::abs(band(2000, 5000) - band(7000, 10000)), 3.0);
}

// Steps of exactly 2 and 4 points per bin take every second or fourth point and leave the
// bins past the last point silent instead of reading beyond it.
TEST(FrameSynthesizer, WholeResidualStepsStayWithinThePoints)
{
    const struct {
        int32_t rate, halfRate, stride;
    } cases[] = {{44100, 22050, 1}, {44100, 11025, 2}, {44000, 5500, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stride);
        Synth s;
        const int32_t n = 1024;
        CSmsFrame frame;
        std::vector<float> levels(1025);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = -10.0f - 0.05f * i;
        SetResidual(frame, levels);
        std::vector<float> spectrum(2 * n + 2, 0.0f);
        s.synth->AddResidualToSpectrum(frame, spectrum.data(), c.rate, c.halfRate, n, 0, 0.0f);
        for (int32_t k = 1; k < n; ++k) {
            const double magnitude = std::hypot(spectrum[2 * k], spectrum[2 * k + 1]);
            const int32_t point = k * c.stride;
            const double db = point < 1025 ? levels[static_cast<size_t>(point)] : -100.0;
            ASSERT_NEAR(Db(magnitude / 32768.0), db, 1e-3) << k;
        }
    }
}

// Each frame's residual gets phases of its own, so that a held noise sounds like breath: its
// autocorrelation at the step length stands no higher than at the lags around it.
TEST(FrameSynthesizer, ResidualNoiseDoesNotRepeatWithTheStep)
{
    Synth s;
    const int32_t n = 1024;
    std::vector<float> spectrum(2 * n + 2, 0.0f);
    CSmsFrame frame;
    SetResidual(frame, std::vector<float>(257, -30.0f));
    std::vector<float> previous;
    for (int32_t step = 1; step <= 3; ++step) {
        s.synth->AddResidualToSpectrum(frame, spectrum.data(), 44100, 22050, n, 0, 0.0f);
        const std::vector<float> drawn(s.synth->residualPhases(), s.synth->residualPhases() + n + 1);
        EXPECT_EQ(drawn[0], 0.0f);
        for (int32_t k = 1; k <= n; ++k)
            ASSERT_LE(std::abs(drawn[static_cast<size_t>(k)]), std::numbers::pi) << k;
        if (!previous.empty()) {
            // Neither kept nor moved along the bins.
            int same = 0, moved = 0;
            for (int32_t k = 1; k < n; ++k) {
                same += drawn[static_cast<size_t>(k)] == previous[static_cast<size_t>(k)];
                moved += drawn[static_cast<size_t>(k)] == previous[static_cast<size_t>(k) + 1];
            }
            EXPECT_LT(same, 10);
            EXPECT_LT(moved, 10);
        }
        previous = drawn;
        EXPECT_EQ(s.synth->residualFrameCounter(), step);
    }

    // A second of steady noise, rendered.
    const std::vector<double> out = s.Render(200, [](CSmsFrame& f) {
        SetResidual(f, std::vector<float>(257, -30.0f));
        f.pitch = kUnvoicedPitch;
    });
    const std::vector<double> x = Slice(out, 4096, out.size() - 8192);
    auto correlation = [&](size_t lag) {
        double sum = 0.0, e0 = 0.0, e1 = 0.0;
        for (size_t i = 0; i + lag < x.size(); ++i) {
            sum += x[i] * x[i + lag];
            e0 += x[i] * x[i];
            e1 += x[i + lag] * x[i + lag];
        }
        return sum / std::sqrt(e0 * e1);
    };
    std::vector<double> around;
    for (size_t lag = 200; lag <= 300; ++lag)
        around.push_back(correlation(lag));
    std::nth_element(around.begin(), around.begin() + 50, around.end());
    EXPECT_LT(correlation(256) - around[50], 0.3);
}

// A constant voiced pitch of 441 Hz keeps its pulse grid: a frame that keeps its phases has
// harmonic i's phase moved at each step by 2 pi 441 (i + 1) times the step's distance from the
// grid's last pulse, the same modulo 2 pi as 2 pi 441 (i + 1) t, and kept within [0, 2 pi).
TEST(FrameSynthesizer, HarmonicPhasesFollowThePulseGrid)
{
    Synth s;
    const float f0 = 441.0f;
    CSmsFrame frame;
    std::vector<float> hz, db;
    for (int i = 1; i <= 10; ++i) {
        hz.push_back(f0 * i);
        db.push_back(-20.0f);
    }
    SetSinusoids(frame, hz, db, f0);
    // The first step starts the grid and gives the harmonics their phases.
    s.synth->RenderStep(frame, nullptr, 22050.0f, 0, 0, nullptr);
    ASSERT_TRUE(frame.Has(FRM_PHASES));
    EXPECT_EQ(s.synth->pulse(0).pulseStart, 0.0);
    for (int step = 1; step < 8; ++step) {
        const std::vector<float> before = frame.phases;
        s.synth->RenderStep(frame, nullptr, 22050.0f, 0, 0, nullptr);
        const double t = step * 256 / kRate;
        for (size_t i = 0; i < hz.size(); ++i) {
            const double got = frame.phases[i];
            EXPECT_GE(got, 0.0);
            EXPECT_LT(got, 2 * std::numbers::pi);
            const double moved = got - before[i] - 2 * std::numbers::pi * f0 * (i + 1) * t;
            EXPECT_NEAR(std::remainder(moved, 2 * std::numbers::pi), 0.0, 1e-3) << "step " << step << " harmonic " << i + 1;
        }
        // The grid's pulses stay on multiples of the period.
        const double pulses = s.synth->pulse(0).pulseStart * f0;
        EXPECT_NEAR(pulses, std::round(pulses), 1e-6);
    }
}

TEST(FrameSynthesizer, UnvoicedFrameResetsThePulsesAndRendersItsResidualOnly)
{
    Synth s;
    s.Render(3, [](CSmsFrame& f) { SetSinusoids(f, {220.0f, 440.0f, 660.0f}, {-20.0f, -20.0f, -20.0f}, 220.0f); });
    EXPECT_GE(s.synth->pulse(0).pulseStart, 0.0);
    const std::vector<double> out = s.Render(1, [](CSmsFrame& f) {
        SetResidual(f, std::vector<float>(257, -60.0f));
        f.pitch = kUnvoicedPitch;
    });
    for (int layer = 0; layer < CFrameSynthesizer::kLayers; ++layer) {
        EXPECT_EQ(s.synth->pulse(layer).pulseStart, -1.0);
        EXPECT_EQ(s.synth->pulse(layer).nextPulse, -1.0);
    }
    // A silent next step keeps only the overlap of the last frame.
    s.Render(2, [](CSmsFrame&) {});
    const std::vector<double> silence = s.Render(1, [](CSmsFrame&) {});
    for (double v : silence)
        EXPECT_EQ(v, 0.0);
}

TEST(FrameSynthesizer, PhaseCurvesComeFromTheRandomSource)
{
    CSynthParams params;
    ConfigureLikeEngine(params);
    CRandSource shared(3), again(3);
    CFrameSynthesizer a(&params, nullptr, shared), b(&params, nullptr, shared), c(&params, nullptr, again);
    int differing = 0;
    for (int i = 0; i < 80; ++i) {
        const double x = i * 0.0125;
        differing += a.phaseCurve().ValueAt(x) != b.phaseCurve().ValueAt(x);
        EXPECT_EQ(a.phaseCurve().ValueAt(x), c.phaseCurve().ValueAt(x));
        EXPECT_LE(std::abs(a.phaseCurve().ValueAt(x)), std::numbers::pi / 4 + 1e-6);
    }
    EXPECT_GT(differing, 70);
}

TEST(FrameSynthesizer, EngineSettingRateIsClamped)
{
    const struct {
        double rate, stored;
    } cases[] = {{8000.0, 10000.0}, {48000.0, 44100.0}, {22050.0, 22050.0}};
    for (const auto& c : cases) {
        CSynthParams params;
        ApplySynthesisSetting(params, c.rate, 256);
        EXPECT_EQ(params.GetValue(147, 0.0), c.stored) << c.rate;
        EXPECT_EQ(params.GetValue(0, 0.3), 3.0);
        EXPECT_EQ(params.GetValue(160, 0.0), 256.0);
    }
}

// Stored residual phases make the residual independent of the random source; drawn phases
// depend on it.
TEST(FrameSynthesizer, StoredResidualPhasesReplaceRandomOnes)
{
    auto spectrumWith = [](uint32_t seed, bool stored) {
        Synth s(seed);
        CSmsFrame frame;
        CSmsAllocRequest rq;
        rq.contentMask = FRM_RESIDUAL_MAGNITUDES | (stored ? FRM_RESIDUAL_PHASES : 0u);
        rq.residualCount = 257;
        frame.Allocate(rq, 1);
        for (size_t i = 0; i < 257; ++i) {
            frame.residualMagnitudes[i] = -40.0f;
            if (stored)
                frame.residualPhases[i] = 0.01f * static_cast<float>(i);
        }
        std::vector<float> spectrum(2050, 0.0f);
        s.synth->AddResidualToSpectrum(frame, spectrum.data(), 44100, 22050, 1024, 0, 0.0f);
        return spectrum;
    };
    EXPECT_EQ(spectrumWith(1, true), spectrumWith(2, true));
    EXPECT_NE(spectrumWith(1, false), spectrumWith(2, false));
    // The stored phase of a bin is read at its point: bin 8 lies on point 2.
    const std::vector<float> s = spectrumWith(1, true);
    EXPECT_NEAR(std::atan2(s[17], s[16]), 0.02, 1e-5);
}

// Drawn through the window shape, a residual becomes the plain residual times the window in
// time, like a sinusoid's peak.
TEST(FrameSynthesizer, ResidualThroughTheWindowShape)
{
    auto timeSignal = [](bool shaped) {
        Synth s(4);
        CSmsFrame frame;
        CSmsAllocRequest rq;
        rq.contentMask = FRM_RESIDUAL_MAGNITUDES | FRM_RESIDUAL_PHASES;
        rq.residualCount = 257;
        frame.Allocate(rq, 1);
        for (size_t i = 0; i < 257; ++i) {
            frame.residualMagnitudes[i] = i > 20 && i < 230 ? -30.0f : -100.0f;
            frame.residualPhases[i] = 0.7f * static_cast<float>(i % 9);
        }
        if (shaped)
            frame.contentFlags |= FRM_RESIDUAL_STORED_FORM;
        std::vector<float> spectrum(2050, 0.0f);
        s.synth->AddResidualToSpectrum(frame, spectrum.data(), 44100, 22050, 1024, 0, 0.0f);
        CInverseFft fft(2048);
        const float* y = fft.Run(spectrum.data());
        return std::vector<double>(y, y + 2048);
    };
    const std::vector<double> plain = timeSignal(false), shaped = timeSignal(true);
    double peak = 0.0;
    for (double v : plain)
        peak = std::max(peak, std::abs(v));
    for (int j = -300; j <= 300; ++j) {
        const size_t i = static_cast<size_t>((j + 2048) % 2048);
        const double x = 2 * std::numbers::pi * j / 2048;
        const double window =
            (0.35875 + 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) + 0.01168 * std::cos(3 * x)) / 0.35875;
        ASSERT_NEAR(shaped[i], plain[i] * window, 0.01 * peak) << j;
    }
}

// Values no analysis gives (from a damaged database frame) render within the sample range,
// and the synthesizer is silent again once such frames have passed.
TEST(FrameSynthesizer, DamagedFramesStayWithinRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<float> hz, db;
        float pitch;
        float residualDb;
    } cases[] = {
        {"amplitudes not a number", {220, 440, 660}, {nan, nan, nan}, 220.0f, -200.0f},
        {"huge pitch", {220, 440, 660}, {-10, -10, -10}, 1e30f, -200.0f},
        {"infinite frequencies", {inf, -inf, nan}, {-10, -10, -10}, 0.0f, -200.0f},
        {"levels beyond any scale", {220, 440, 660}, {1e6f, 1e6f, -1e6f}, 220.0f, 1e6f},
        {"residual not a number", {}, {}, kUnvoicedPitch, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Synth s;
        const std::vector<double> out = s.Render(3, [&](CSmsFrame& f) {
            SetSinusoids(f, c.hz, c.db, c.pitch);
            SetResidual(f, std::vector<float>(257, c.residualDb));
        });
        for (double v : out)
            ASSERT_LE(std::abs(v), 32765.0);
        const std::vector<double> after = s.Render(4, [](CSmsFrame&) {});
        for (size_t i = 2 * 256; i < after.size(); ++i)
            ASSERT_EQ(after[i], 0.0) << i;
    }
}
