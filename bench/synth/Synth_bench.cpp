// Costs of one synthesis step at the engine's sizes (256-sample hop, 2048-point transform):
// the packed real inverse FFT by each back end (FFTW, the radix-2 transform, KissFFT), the
// sinusoid and residual kernels, the whole RenderStep for voiced frames with harmonics up to
// 22,050 Hz at several pitches, and the sample-rate converter per step.
#include "engine/db/SynthParams.h"
#include "engine/synth/FrameSynthesizer.h"
#include "engine/synth/InverseFft.h"
#include "engine/synth/RandSource.h"
#include "engine/synth/Resampler.h"
#include "engine/synth/SynthesisSetting.h"

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace cx;

namespace {

constexpr int32_t kFftSize = 2048;
constexpr double kRate = 44100.0;

std::vector<float> RandomSpectrum(int32_t size)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<float> bin(-1.0f, 1.0f);
    std::vector<float> packed(static_cast<size_t>(size));
    for (float& v : packed)
        v = bin(random);
    return packed;
}

// The packed layout through KissFFT's inverse real transform (which, like FFTW's, sums the
// whole Hermitian spectrum: halve on the way in).
class KissInverse {
public:
    explicit KissInverse(int32_t size)
        : size_(size), cfg_(kiss_fftr_alloc(size, 1, nullptr, nullptr)), in_(static_cast<size_t>(size / 2 + 1)),
          out_(static_cast<size_t>(size))
    {
    }
    ~KissInverse() { kiss_fftr_free(cfg_); }
    const float* Run(const float* packed)
    {
        const int32_t n = size_ / 2;
        in_[0] = {0.5f * packed[0], 0.0f};
        in_[static_cast<size_t>(n)] = {0.5f * packed[1], 0.0f};
        for (int32_t k = 1; k < n; ++k)
            in_[static_cast<size_t>(k)] = {0.5f * packed[2 * k], 0.5f * packed[2 * k + 1]};
        kiss_fftri(cfg_, in_.data(), out_.data());
        return out_.data();
    }

private:
    int32_t size_;
    kiss_fftr_cfg cfg_;
    std::vector<kiss_fft_cpx> in_;
    std::vector<float> out_;
};

// Largest difference from the radix-2 transform, relative to its full scale.
double DifferenceFromHandWritten(const float* y, const std::vector<float>& packed)
{
    std::vector<float> data = packed;
    CInverseFft reference(static_cast<int32_t>(packed.size()), CInverseFft::Backend::HandWritten);
    const float* r = reference.Run(data.data());
    double scale = 0.0, worst = 0.0;
    for (size_t i = 0; i < packed.size(); ++i) {
        scale = std::max(scale, std::abs(static_cast<double>(r[i])));
        worst = std::max(worst, std::abs(static_cast<double>(y[i]) - r[i]));
    }
    return worst / scale;
}

void BM_InverseFft(benchmark::State& state, CInverseFft::Backend backend)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    const std::vector<float> packed = RandomSpectrum(size);
    std::vector<float> data = packed;
    CInverseFft fft(size, backend);
    state.counters["difference"] = DifferenceFromHandWritten(fft.Run(data.data()), packed);
    for (auto _ : state) {
        std::copy(packed.begin(), packed.end(), data.begin());
        benchmark::DoNotOptimize(fft.Run(data.data()));
    }
}
BENCHMARK_CAPTURE(BM_InverseFft, Fftw, CInverseFft::Backend::Fftw)->Arg(kFftSize)->Arg(8192);
BENCHMARK_CAPTURE(BM_InverseFft, HandWritten, CInverseFft::Backend::HandWritten)->Arg(kFftSize)->Arg(8192);

void BM_InverseFft_Kiss(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    const std::vector<float> packed = RandomSpectrum(size);
    std::vector<float> data = packed;
    KissInverse fft(size);
    state.counters["difference"] = DifferenceFromHandWritten(fft.Run(data.data()), packed);
    for (auto _ : state) {
        std::copy(packed.begin(), packed.end(), data.begin());
        benchmark::DoNotOptimize(fft.Run(data.data()));
    }
}
BENCHMARK(BM_InverseFft_Kiss)->Arg(kFftSize)->Arg(8192);

struct Engine {
    explicit Engine(CInverseFft::Backend backend = CInverseFft::Backend::Fftw) : random(9)
    {
        ApplySynthesisSetting(params, kRate, 256);
        synth = std::make_unique<CFrameSynthesizer>(&params, nullptr, random, backend);
    }
    CRandSource random;
    CSynthParams params;
    std::unique_ptr<CFrameSynthesizer> synth;
};

// A voiced frame as the engine hands it over: harmonics of f0 up to half the rate falling
// 0.3 dB each, and optionally a residual of 257 levels.
void MakeFrame(CSmsFrame& frame, double f0, bool residual)
{
    const int32_t count = static_cast<int32_t>(22050.0 / f0);
    frame.AllocSinusoids(count, FRM_AMPLITUDES | FRM_FREQUENCIES, 1);
    for (int32_t i = 0; i < count; ++i) {
        frame.frequencies[static_cast<size_t>(i)] = static_cast<float>((i + 1) * f0);
        frame.amplitudes[static_cast<size_t>(i)] = -30.0f - 0.3f * i;
    }
    frame.pitch = static_cast<float>(f0);
    if (residual) {
        CSmsAllocRequest rq;
        rq.contentMask = FRM_RESIDUAL_MAGNITUDES;
        rq.residualCount = 257;
        frame.Allocate(rq, 1);
        for (size_t i = 0; i < 257; ++i)
            frame.residualMagnitudes[i] = -70.0f - 0.05f * i;
    }
}

void BM_RenderStep(benchmark::State& state)
{
    const double f0 = static_cast<double>(state.range(0));
    Engine engine;
    CSmsFrame frame;
    MakeFrame(frame, f0, state.range(1) != 0);
    int64_t step = 0;
    for (auto _ : state) {
        // Each step's frame arrives without phases, as composition makes it.
        frame.Free(FRM_PHASES, 1);
        frame.time = static_cast<double>(step++) * 256 / kRate;
        engine.synth->RenderStep(frame, nullptr, 22050.0f, 0, 0, nullptr);
        benchmark::DoNotOptimize(engine.synth->output());
    }
    state.counters["sinusoids"] = frame.sinusoidCount;
}
BENCHMARK(BM_RenderStep)->ArgsProduct({{82, 110, 220, 440, 880}, {0, 1}});

// The kernels alone: the spectrum of one step (sinusoids, and residual when asked).
void BM_Kernels(benchmark::State& state)
{
    const double f0 = static_cast<double>(state.range(0));
    const bool residual = state.range(1) != 0;
    Engine engine;
    CSmsFrame frame, previous;
    MakeFrame(frame, f0, residual);
    CFrameSynthesizer& synth = *engine.synth;
    for (auto _ : state) {
        if (residual)
            synth.AddResidualToSpectrum(frame, synth.spectrum(), 44100, 22050, 1024, 0, 0.0f);
        synth.AddSinusoidsToSpectrum(frame, synth.spectrum(), 44100, previous, 1024, 256, 50.0f);
        benchmark::DoNotOptimize(synth.spectrum());
    }
}
BENCHMARK(BM_Kernels)->ArgsProduct({{82, 110, 220, 440, 880}, {0, 1}});

void BM_ResamplerStep(benchmark::State& state)
{
    CResampler resampler;
    resampler.Init(44100.0f, static_cast<float>(state.range(0)));
    std::vector<int16_t> in(256), out(1000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    for (auto _ : state) {
        resampler.Push(in.data(), 256);
        int32_t count = static_cast<int32_t>(out.size());
        resampler.Pull(out.data(), count);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResamplerStep)->Arg(48000)->Arg(96000);

}  // namespace
