// CResampler: converts one engine slot's 44,100 Hz sample stream to its output rate (48,000 or
// 96,000 Hz) block by block: 441 input samples become 480 or 960 output samples through a
// 25-tap Kaiser-windowed interpolation kernel (cut-off 0.95 of the input's Nyquist frequency,
// whatever the output rate), tabled at every fractional position an output sample can take,
// and an 11-tap smoothing stage. Steps push their samples and pull
// what is ready; at the end, flushes deliver the rest of the stream, including what is still
// inside the two filters. All memory is owned by the object and made by Init; nothing is
// allocated per step. One converter is driven by one thread at a time. Operations answer false
// when the converter is not set up (equal rates, or no Init) or has been finished by a flush
// that found nothing left; a push that would overrun the input ring is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cx {

class CResampler {
public:
    static constexpr int32_t kInputRing = 441 * 256;
    static constexpr int32_t kOutputRing = 245760;
    static constexpr int32_t kTaps = 26;        // input history kept between blocks
    static constexpr int32_t kKernelTaps = 25;
    static constexpr int32_t kSecondTaps = 11;

    CResampler() = default;
    virtual ~CResampler() = default;

    // (Re)sets the converter from inRate to outRate (Hz); equal rates leave it not set up.
    void Init(float inRate, float outRate);
    bool Push(const int16_t* samples, int32_t count);
    // Converts every whole block waiting, then copies min(ready, capacity) samples into out;
    // `count` is the capacity on entry and the samples delivered on return.
    bool Pull(int16_t* out, int32_t& count);
    // The end of the stream: pads the input with silence until every input sample has passed
    // both filters, then delivers like Pull. Call again while it delivers samples; a flush that
    // finds nothing left delivers 0 and finishes the converter.
    bool Flush(int16_t* out, int32_t& count);

    bool IsSetUp() const { return setUp_; }
    bool IsFinished() const { return finished_; }
    int32_t inputBlock() const { return inputBlock_; }
    int32_t outputBlock() const { return outputBlock_; }
    // Converted samples not yet delivered.
    int64_t Available() const { return outputWritten_ - outputRead_; }
    // The first stage's taps for an output at fraction phase / outputBlock of an input sample.
    const float* Kernel(int32_t phase) const { return kernels_.data() + static_cast<size_t>(phase) * kKernelTaps; }
    const std::vector<float>& secondKernel() const { return secondKernel_; }
    // Output samples by which the converter lags its input.
    int32_t Latency() const;

    // One output value as a 16-bit sample: clamped, truncated toward zero.
    static int16_t ToSample(float y);

private:
    void DesignKernels();
    int64_t InputWaiting() const { return inputWritten_ - inputRead_; }
    // Converts one block of input; at most `limit` of its output samples are kept.
    void ConvertBlock(int64_t limit);
    void ConvertWaiting();
    void Deliver(int16_t* out, int32_t& count);

    bool setUp_ = false;
    bool finished_ = false;
    float inRate_ = 44100.0f;
    float outRate_ = 44100.0f;
    int32_t inputBlock_ = 0;
    int32_t outputBlock_ = 0;
    // Stream positions (total samples); the ring index is the position modulo the ring size.
    int64_t inputWritten_ = 0;
    int64_t inputRead_ = 0;
    int64_t outputWritten_ = 0;
    int64_t outputRead_ = 0;
    int64_t pushed_ = 0;  // input samples the caller pushed (the padding of a flush excluded)
    // Fractional input position of the next block's first output, in 1/outputBlock steps.
    int64_t phase_ = 0;
    std::vector<float> kernels_;  // outputBlock rows of kKernelTaps
    std::vector<float> work_;  // history (kTaps), the block's input, its output
    std::vector<float> secondKernel_;
    std::vector<float> delay_;
    std::vector<int16_t> inputRing_;
    std::vector<int16_t> outputRing_;
};

}  // namespace cx
