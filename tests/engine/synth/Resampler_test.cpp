#include "engine/synth/Resampler.h"

#include "engine/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace cx;
using namespace cx::test;

namespace {

// Pushes `steps` 256-sample steps of x (silence past its end), pulling after each with the
// given capacity; returns everything delivered.
std::vector<int16_t> Stream(CResampler& r, const std::vector<int16_t>& x, int steps, int32_t capacity,
                            std::vector<int32_t>* counts = nullptr)
{
    std::vector<int16_t> out, buffer(static_cast<size_t>(capacity));
    for (int s = 0; s < steps; ++s) {
        int16_t step[256] = {};
        for (size_t i = 0; i < 256; ++i)
            if (s * 256 + i < x.size())
                step[i] = x[s * 256 + i];
        EXPECT_TRUE(r.Push(step, 256));
        int32_t count = capacity;
        EXPECT_TRUE(r.Pull(buffer.data(), count));
        if (counts)
            counts->push_back(count);
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
    }
    return out;
}

std::vector<int16_t> FlushAll(CResampler& r, int32_t capacity, int* calls = nullptr)
{
    std::vector<int16_t> out, buffer(static_cast<size_t>(capacity));
    for (int call = 1;; ++call) {
        int32_t count = capacity;
        EXPECT_TRUE(r.Flush(buffer.data(), count));
        if (count == 0) {
            if (calls)
                *calls = call;
            return out;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
    }
}

}  // namespace

TEST(Resampler, EqualRatesAreNotSetUp)
{
    CResampler r;
    int16_t samples[4] = {};
    int32_t count = 4;
    EXPECT_FALSE(r.Push(samples, 4));  // never set up
    r.Init(44100.0f, 44100.0f);
    EXPECT_FALSE(r.IsSetUp());
    EXPECT_FALSE(r.Push(samples, 4));
    EXPECT_FALSE(r.Pull(samples, count));
    EXPECT_FALSE(r.Flush(samples, count));
}

// A 441-sample input block becomes 480 or 960 output samples; a pull delivers at most its
// capacity and keeps the rest for the next.
TEST(Resampler, DeliveriesPerPush)
{
    const struct {
        float rate;
        int32_t capacity;
        std::vector<int32_t> counts;
    } cases[] = {
        {48000.0f, 1000, {0, 480, 0, 480, 0, 480}},
        {48000.0f, 441, {0, 441, 39, 441, 39, 441}},
        {96000.0f, 2000, {0, 960, 0, 960, 0, 960}},
        {96000.0f, 558, {0, 558, 402, 558, 402, 558}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " capacity " << c.capacity);
        CResampler r;
        r.Init(44100.0f, c.rate);
        ASSERT_TRUE(r.IsSetUp());
        std::vector<int32_t> counts;
        Stream(r, {}, 6, c.capacity, &counts);
        EXPECT_EQ(counts, c.counts);
    }
}

// The flush hands over the whole converted stream, what lies in the filters included, over as
// many calls as the capacity needs; the call that finds nothing left finishes the converter.
TEST(Resampler, FlushDeliversTheWholeTail)
{
    const struct {
        float rate;
        int32_t capacity;
        int steps;
    } cases[] = {
        {48000.0f, 441, 7},   // 1792 samples: 28 left over after whole blocks
        {48000.0f, 441, 0},   // nothing pushed: only the filters' delay... of silence
        {96000.0f, 558, 11},  // 2816 samples
        {96000.0f, 558, 441},  // exactly 256 whole blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " steps " << c.steps);
        CResampler r;
        r.Init(44100.0f, c.rate);
        const std::vector<int16_t> streamed = Stream(r, {}, c.steps, c.capacity);
        int calls = 0;
        const std::vector<int16_t> tail = FlushAll(r, c.capacity, &calls);
        const int64_t pushed = int64_t{c.steps} * 256;
        EXPECT_EQ(static_cast<int64_t>(streamed.size() + tail.size()),
                  pushed * r.outputBlock() / r.inputBlock() + r.Latency());
        EXPECT_GE(calls, 2);
        EXPECT_TRUE(r.IsFinished());
        int16_t buffer[600];
        int32_t count = 600;
        EXPECT_FALSE(r.Pull(buffer, count));
        EXPECT_FALSE(r.Flush(buffer, count));
        r.Init(44100.0f, c.rate);  // the next static setting makes it usable again
        EXPECT_TRUE(r.Push(buffer, 256));
    }
}

// The last sound before the end comes out of the flush: a click in the last pushed sample
// appears in the tail at the converter's delay.
TEST(Resampler, LastInputSampleReachesTheOutput)
{
    for (float rate : {48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        CResampler r;
        r.Init(44100.0f, rate);
        std::vector<int16_t> x(5 * 256, 0);
        x.back() = 20000;
        std::vector<int16_t> out = Stream(r, x, 5, 2000);
        const std::vector<int16_t> tail = FlushAll(r, 2000);
        out.insert(out.end(), tail.begin(), tail.end());
        size_t peak = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs(out[i]) > std::abs(out[peak]))
                peak = i;
        EXPECT_GT(out[peak], 10000);
        const double expected = (x.size() - 1 + 14) * rate / 44100.0 + 5;
        EXPECT_NEAR(static_cast<double>(peak), expected, 1.5);
        EXPECT_GE(out.size(), peak + 5);
    }
}

// Tones up to 18 kHz pass within 1.5 dB at both rates (the kernel's cut-off belongs below the
// input's Nyquist frequency, not below a tenth of the output rate).
TEST(Resampler, FrequencyResponse)
{
    for (float rate : {48000.0f, 96000.0f}) {
        for (double hz : {100.0, 1000.0, 5000.0, 9600.0, 12000.0, 16000.0, 18000.0}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz out, tone " << hz);
            CResampler r;
            r.Init(44100.0f, rate);
            std::vector<int16_t> x(60 * 256);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = static_cast<int16_t>(10000.0 * std::sin(2 * std::numbers::pi * hz * i / 44100.0));
            const std::vector<int16_t> out = Stream(r, x, 60, 2000);
            std::vector<double> steady(out.begin() + 2000, out.begin() + 2000 + 8192);
            EXPECT_NEAR(Db(std::abs(ToneAt(steady, hz, rate)) / 10000.0), 0.0, 1.5);
        }
    }
}

TEST(Resampler, KernelCutOffSitsBelowTheInputNyquistFrequency)
{
    for (float rate : {48000.0f, 96000.0f}) {
        CResampler r;
        r.Init(44100.0f, rate);
        // The first stage runs on input samples: its -6 dB point in Hz at 44.1 kHz.
        auto gain = [&](double hz) {
            std::complex<double> sum = 0.0;
            for (int32_t k = 0; k < CResampler::kKernelTaps; ++k)
                sum += static_cast<double>(r.Kernel(0)[k]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * k / 44100.0);
            return std::abs(sum);
        };
        double cutoff = 0.0;
        for (double hz = 0.0; hz < 22050.0; hz += 10.0)
            if (gain(hz) >= 0.5)
                cutoff = hz;
        EXPECT_GT(cutoff, 19000.0) << rate;
        EXPECT_LT(cutoff, 22050.0) << rate;
        EXPECT_NEAR(gain(0.0), 1.0, 0.02) << rate;
    }
}

TEST(Resampler, SampleConversionAndOverrun)
{
    const struct {
        float y;
        int16_t sample;
    } cases[] = {{40000.0f, 32767}, {-40000.0f, -32768}, {12.9f, 12}, {-12.9f, -12}, {32767.0f, 32767}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CResampler::ToSample(c.y), c.sample) << c.y;

    CResampler r;
    r.Init(44100.0f, 48000.0f);
    std::vector<int16_t> big(CResampler::kInputRing, 1);
    EXPECT_TRUE(r.Push(big.data(), CResampler::kInputRing - 10));
    EXPECT_FALSE(r.Push(big.data(), 11));  // refused whole
    EXPECT_TRUE(r.Push(big.data(), 10));
}
