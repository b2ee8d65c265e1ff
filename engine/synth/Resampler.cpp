#include "engine/synth/Resampler.h"

#include <algorithm>
#include <cmath>

namespace cx {

namespace {

constexpr float kFilterPi = 3.141592f;
constexpr int32_t kHalfTaps = 12;  // the first stage's centre tap
// The first stage's output at input position x is centred on input sample x - 14 of the block
// (its history of kTaps samples less the centre tap); the second stage adds 5 output samples.
constexpr int32_t kFirstStageDelay = CResampler::kTaps - kHalfTaps;
constexpr int32_t kSecondStageDelay = (CResampler::kSecondTaps - 1) / 2;

double KaiserI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 20; ++k) {
        term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}

}  // namespace

void CResampler::Init(float inRate, float outRate)
{
    setUp_ = false;
    finished_ = false;
    inputWritten_ = inputRead_ = outputWritten_ = outputRead_ = pushed_ = 0;
    phase_ = 0;
    inRate_ = inRate;
    outRate_ = outRate;
    inputBlock_ = static_cast<int32_t>(inRate / 100.0f);
    outputBlock_ = static_cast<int32_t>(outRate / 100.0f);
    kernels_.clear();
    work_.clear();
    secondKernel_.clear();
    delay_.clear();
    if (inputBlock_ == outputBlock_ || inputBlock_ < 1 || outputBlock_ < 1)
        return;
    inputRing_.assign(kInputRing, 0);
    outputRing_.assign(kOutputRing, 0);
    DesignKernels();
    // Output per block: at most ceil(inputBlock * outputBlock / inputBlock) + 1.
    work_.assign(static_cast<size_t>(kTaps + inputBlock_ + outputBlock_ + 2), 0.0f);
    delay_.assign(kSecondTaps, 0.0f);
    setUp_ = true;
}

void CResampler::DesignKernels()
{
    // First stage: a low-pass on input samples centred between the pass-band edge (0.9 of the
    // input's Nyquist frequency) and that Nyquist frequency, Kaiser-windowed for 40 dB. Output
    // positions fall on multiples of 1/outputBlock input samples, so the kernel is tabled at
    // each such fraction f: tap k sits at u = k + f - 12 samples from the centre.
    const double nyquistIn = inRate_ / 2.0;
    const double passEdge = 0.9 * nyquistIn;
    const double centre = kFilterPi * (passEdge + nyquistIn) / 2.0 / nyquistIn;
    const double beta = 0.5842 * std::pow(19.0, 0.4) + 1.49834;
    const double norm = KaiserI0(beta);
    kernels_.assign(static_cast<size_t>(outputBlock_) * kKernelTaps, 0.0f);
    for (int32_t phase = 0; phase < outputBlock_; ++phase) {
        const double f = static_cast<double>(phase) / outputBlock_;
        float* row = kernels_.data() + static_cast<size_t>(phase) * kKernelTaps;
        double sum = 0.0;
        double taps[kKernelTaps];
        for (int32_t k = 0; k < kKernelTaps; ++k) {
            const double u = k + f - kHalfTaps;
            const double r = u / kHalfTaps;
            const double w = std::abs(r) <= 1.0 ? KaiserI0(beta * std::sqrt(1.0 - r * r)) / norm : 0.0;
            const double ideal = u == 0.0 ? centre / kFilterPi : std::sin(u * centre) / (u * kFilterPi);
            taps[k] = w * ideal;
            sum += taps[k];
        }
        // Every fraction passes a constant unchanged, so no phase modulates the level.
        for (int32_t k = 0; k < kKernelTaps; ++k)
            row[k] = static_cast<float>(taps[k] / sum);
    }

    // Second stage: an 11-tap sinc at the input's Nyquist frequency, at the output rate.
    constexpr float kTwoPi = 6.283184f;
    const double cutoff = 2.0 * nyquistIn / outRate_;
    secondKernel_.assign(kSecondTaps, 0.0f);
    for (int32_t k = 0; k < kSecondTaps; ++k) {
        const double t = (k - kSecondStageDelay) * kTwoPi * nyquistIn / outRate_;
        secondKernel_[static_cast<size_t>(k)] = static_cast<float>(k == kSecondStageDelay ? cutoff : std::sin(t) / t * cutoff);
    }
}

int32_t CResampler::Latency() const
{
    // Until the last input sample has passed the first stage's whole kernel and the second
    // stage's delay line.
    const int64_t firstStage = kFirstStageDelay + kHalfTaps;
    return static_cast<int32_t>((firstStage * outputBlock_ + inputBlock_ - 1) / inputBlock_) + 2 * kSecondStageDelay;
}

int16_t CResampler::ToSample(float y)
{
    if (y >= 32767.0f)
        return 32767;
    if (y < -32768.0f)
        return -32768;
    if (std::isnan(y))
        return 0;
    return static_cast<int16_t>(y);
}

bool CResampler::Push(const int16_t* samples, int32_t count)
{
    if (!setUp_ || count < 0 || InputWaiting() + count > kInputRing)
        return false;
    for (int32_t i = 0; i < count; ++i)
        inputRing_[static_cast<size_t>((inputWritten_ + i) % kInputRing)] = samples[i];
    inputWritten_ += count;
    pushed_ += count;
    return true;
}

void CResampler::ConvertBlock(int64_t limit)
{
    float* history = work_.data();
    float* output = work_.data() + kTaps + inputBlock_;
    for (int32_t i = 0; i < inputBlock_; ++i)
        history[kTaps + i] = inputRing_[static_cast<size_t>((inputRead_ + i) % kInputRing)];
    inputRead_ += inputBlock_;

    // First stage. Positions are exact: x = position / outputBlock input samples.
    int32_t produced = 0;
    int64_t position = phase_;
    const int64_t end = int64_t{inputBlock_} * outputBlock_;
    for (; position < end; position += inputBlock_) {
        const int64_t whole = position / outputBlock_;
        const float* tap = Kernel(static_cast<int32_t>(position % outputBlock_));
        const float* x = history + whole + kKernelTaps - 1;
        float sum = 0.0f;
        for (int32_t k = 0; k < kKernelTaps; ++k)
            sum += tap[k] * x[-k];
        output[produced++] = sum;
    }
    phase_ = position - end;
    std::copy(history + inputBlock_, history + inputBlock_ + kTaps, history);

    // Second stage, then into the output ring.
    const int64_t keep = std::min<int64_t>(produced, std::max<int64_t>(limit, 0));
    for (int32_t n = 0; n < produced; ++n) {
        std::copy_backward(delay_.begin(), delay_.end() - 1, delay_.end());
        delay_[0] = output[n];
        float y = 0.0f;
        for (int32_t k = 0; k < kSecondTaps; ++k)
            y += delay_[static_cast<size_t>(k)] * secondKernel_[static_cast<size_t>(k)];
        if (n < keep)
            outputRing_[static_cast<size_t>((outputWritten_ + n) % kOutputRing)] = ToSample(y);
    }
    outputWritten_ += keep;
}

void CResampler::ConvertWaiting()
{
    // The output ring holds what the caller has not taken yet; a block that would overrun it
    // waits in the input ring.
    while (InputWaiting() >= inputBlock_ && Available() + outputBlock_ + 1 <= kOutputRing)
        ConvertBlock(outputBlock_ + 1);
}

void CResampler::Deliver(int16_t* out, int32_t& count)
{
    const int64_t n = std::clamp<int64_t>(Available(), 0, std::max(count, 0));
    for (int64_t i = 0; i < n; ++i)
        out[i] = outputRing_[static_cast<size_t>((outputRead_ + i) % kOutputRing)];
    outputRead_ += n;
    count = static_cast<int32_t>(n);
}

bool CResampler::Pull(int16_t* out, int32_t& count)
{
    if (!setUp_ || finished_)
        return false;
    ConvertWaiting();
    Deliver(out, count);
    return true;
}

bool CResampler::Flush(int16_t* out, int32_t& count)
{
    if (!setUp_ || finished_)
        return false;
    ConvertWaiting();
    // The whole stream: every input sample's output and the filters' delay.
    const int64_t total = pushed_ * outputBlock_ / inputBlock_ + Latency();
    while (outputWritten_ < total && Available() + outputBlock_ + 1 <= kOutputRing) {
        const int64_t missing = inputBlock_ - InputWaiting() % inputBlock_;
        if (InputWaiting() < inputBlock_) {
            for (int64_t i = 0; i < missing; ++i)
                inputRing_[static_cast<size_t>((inputWritten_ + i) % kInputRing)] = 0;
            inputWritten_ += missing;
        }
        ConvertBlock(total - outputWritten_);
    }
    if (Available() == 0) {
        finished_ = true;
        count = 0;
        return true;
    }
    Deliver(out, count);
    return true;
}

}  // namespace cx
