// Per-frame operations of the synthesis on frames of the engine's size: 100 sinusoids, 257
// residual bins and 25 resonances per set.
#include "engine/db/SmsFrame.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace cx;

namespace {

constexpr int kSinusoids = 100;
constexpr int kBins = 257;

// Allocates a frame with every content the benchmarks read and fills it with fixed values. detune
// moves the pitch, frequencies, phases, envelope and resonances, so two frames filled with
// different detunes differ.
void Fill(CSmsFrame& f, float detune)
{
    CSmsAllocRequest rq;
    rq.contentMask = FRM_AMPLITUDES | FRM_FREQUENCIES | FRM_PHASES | FRM_RESIDUAL_MAGNITUDES |
                     FRM_RESIDUAL_PHASES | FRM_RESIDUAL_ENVELOPE | FRM_PITCH | FRM_AMPLITUDE_LEVEL |
                     FRM_RESIDUAL_LEVEL | FRM_RESONANCES_0 | FRM_EXCITATION_0 | FRM_RESIDUAL_TABLE_0 |
                     FRM_RESONANCES_1 | FRM_EXCITATION_1;
    rq.sinusoidCount = kSinusoids;
    rq.residualCount = kBins;
    // The two resonance sets hold 25 resonances and one excitation each.
    rq.resonanceCount[0] = rq.resonanceCount[1] = 25;
    rq.excitationCount[0] = rq.excitationCount[1] = 1;
    f.Allocate(rq, 1);
    // The pitch is in cents: a detune of 0 gives -900, and 1 gives -800.
    f.contentFlags |= FRM_PITCH_IN_CENTS;
    f.pitch = -900.0f + detune * 100.0f;
    for (int i = 0; i < kSinusoids; ++i) {
        f.frequencies[i] = float(i + 1) + detune * 0.01f;
        // Amplitudes fall by 0.5 per partial, reaching -49.5 at the hundredth.
        f.amplitudes[i] = -float(i) * 0.5f;
        // fmod keeps each phase below 6.28.
        f.phases[i] = std::fmod(i * 0.37f + detune, 6.28f);
    }
    std::vector<float> env(kBins);
    for (int i = 0; i < kBins; ++i) {
        f.residualMagnitudes[i] = -40.0f - i * 0.1f;
        f.residualPhases[i] = std::fmod(i * 0.11f, 6.28f);
        // The envelope swings 8 above and below -40.
        env[i] = -40.0f + 8.0f * std::sin(i * 0.3f + detune);
    }
    f.residualEnvelope->SetValues(env.data(), kBins);
    for (int s = 0; s < 2; ++s) {
        CSmsResonanceSet& set = f.resonanceSets[s];
        for (int i = 0; i < 25; ++i)
            set.resonances[i]->Set(300.0 + 600.0 * i + detune * 30, -6.0 - i, 80.0 + 20.0 * i);
        set.excitationResonance->Set(150.0, -3.0, 200.0);
        set.gain = -10.0f;
        set.slopeDepth = 20.0f;
        set.slope = -0.0004f;
    }
    for (int k = 0; k < kHighBandSize; ++k)
        f.highBand[k] = 300.0 + k;
    // The resonance tables are built at first use, before any timing.
    benchmark::DoNotOptimize(f.resonanceSets[0].resonances[0]->Magnitude(500.0));
}

void BM_Interpolate(benchmark::State& state)
{
    // d only receives the result; a is interpolated toward b.
    CSmsFrame a, b, d;
    Fill(a, 0.0f);
    Fill(b, 1.0f);
    for (auto _ : state) {
        // Interpolates every content bit at position 0.37 between a and b.
        a.Interpolate(b, d, 0xFFFFFFFF, 0.37f, INTERP_FADE_MISSING | INTERP_DISCRETE_SAMPLES, 44100, 128, 1.0f, 0, 0);
        benchmark::DoNotOptimize(d.amplitudes.data());
    }
}
BENCHMARK(BM_Interpolate);

// Convert with the engine's masks 63 and 24: frequencies to Hz, amplitudes from the model,
// residual magnitudes from the envelope. The frame is put back (flags, frequencies) each time.
void BM_Convert(benchmark::State& state)
{
    CSmsFrame f;
    Fill(f, 0.0f);
    // Dropping the amplitudes and their level leaves Convert to produce them.
    f.Free(FRM_AMPLITUDES | FRM_AMPLITUDE_LEVEL, 1);
    // Frequencies and flags are restored each pass. Without this, a later pass would convert
    // frequencies that are already in Hz.
    const std::vector<float> relative = f.frequencies;
    const uint32_t flags = f.contentFlags;
    for (auto _ : state) {
        std::copy(relative.begin(), relative.end(), f.frequencies.begin());
        f.contentFlags = flags;
        f.Convert(63, 256, 0.0f, 0, 22050.0f, 22050.0f, 0.0f, 0, 0, 0, 1);
        f.Convert(24, 256, 0.0f, 0, 22050.0f, 22050.0f, 0.0f, 0, 0, 0, 1);
        benchmark::DoNotOptimize(f.amplitudes.data());
    }
}
BENCHMARK(BM_Convert);

// One model evaluation, over the harmonics of 220 Hz in turn.
void BM_EvaluateModel(benchmark::State& state)
{
    CSmsFrame f;
    Fill(f, 0.0f);
    float cutoff = 0.0f;
    // The cutoff is computed once, before timing, and each evaluation is given it.
    f.ResonanceCutoff(&cutoff, 0);
    int h = 0;
    for (auto _ : state) {
        float level, phase;
        // Harmonics 1..100 of 220 Hz reach 22,000 Hz, just under the 22,050 given to the call.
        f.EvaluateModel(220.0f * float(h % 100 + 1), 22050.0f, &level, &phase, 0, &cutoff);
        benchmark::DoNotOptimize(level);
        benchmark::DoNotOptimize(phase);
        ++h;
    }
}
BENCHMARK(BM_EvaluateModel);

void BM_PeakWaveLevel(benchmark::State& state)
{
    CSmsFrame f;
    Fill(f, 0.0f);
    // Sets the pitch in cents from 440 Hz: 220 gives -1,200 and 110 gives -2,400.
    f.pitch = float(1200.0 * std::log2(double(state.range(0)) / 440.0));
    for (auto _ : state) {
        float level;
        f.PeakWaveLevel(&level, 0);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_PeakWaveLevel)->Arg(220)->Arg(110);

}  // namespace
