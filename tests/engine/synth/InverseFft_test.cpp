/*
 * Checks the inverse real transform and the complex transform against direct double-precision
 * sums, and checks which sizes the constructor refuses. The packed input holds N floats: bin 0 in
 * slot 0, the half-rate bin in slot 1, then the real and imaginary parts of bins 1 to N/2 - 1.
 * Both back ends must give the same result.
 */
#include "engine/synth/InverseFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace cx;

namespace {

// y[j] = X0/2 + (-1)^j Xn/2 + sum_k (Re Xk cos(2 pi jk/N) - Im Xk sin(2 pi jk/N)), in double.
std::vector<double> NaiveInverse(const std::vector<float>& packed)
{
    const size_t size = packed.size();
    const size_t n = size / 2;
    std::vector<double> y(size);
    for (size_t j = 0; j < size; ++j) {
        // Bin 0 and the half-rate bin are real. The half-rate term is cos(pi j), which alternates
        // sign: +Xn/2 for even j and -Xn/2 for odd j.
        double sum = packed[0] / 2.0 + ((j % 2) ? -1.0 : 1.0) * packed[1] / 2.0;
        for (size_t k = 1; k < n; ++k) {
            // Taking j k modulo the size keeps the angle below 2 pi, so large products do not lose
            // precision. For example, size 8 with j = 5 and k = 3 gives 15 % 8 = 7.
            const double angle = 2.0 * std::numbers::pi * static_cast<double>((j * k) % size) / size;
            sum += packed[2 * k] * std::cos(angle) - packed[2 * k + 1] * std::sin(angle);
        }
        y[j] = sum;
    }
    return y;
}

}  // namespace

// Random packed spectra scaled to a full scale of about 1: every back end gives the samples of
// the formula within 1e-5 of full scale.
TEST(InverseFft, MatchesNaiveTransformOnRandomSpectra)
{
    std::mt19937 random(2211);
    for (int32_t size : {4, 8, 64, 512, 2048}) {
        std::uniform_real_distribution<float> bin(-1.0f / size, 1.0f / size);
        for (int round = 0; round < 3; ++round) {
            std::vector<float> packed(static_cast<size_t>(size));
            for (float& v : packed)
                v = bin(random);
            const std::vector<double> expected = NaiveInverse(packed);
            // The tolerance is relative to the largest expected sample, so every size is judged on
            // the same scale.
            double fullScale = 0.0;
            for (double v : expected)
                fullScale = std::max(fullScale, std::abs(v));
            for (auto backend : {CInverseFft::Backend::Fftw, CInverseFft::Backend::HandWritten}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " backend " << int(backend));
                CInverseFft fft(size, backend);
                ASSERT_EQ(fft.backend(), backend);
                // Each back end runs on a fresh copy, so both see the same packed input.
                std::vector<float> data = packed;
                const float* y = fft.Run(data.data());
                for (int32_t j = 0; j < size; ++j)
                    ASSERT_NEAR(y[j], expected[static_cast<size_t>(j)], 1e-5 * fullScale) << j;
            }
        }
    }
}

TEST(InverseFft, ComplexTransformOfBothSigns)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const int32_t n = 128;
    std::vector<float> data(2 * n);
    for (float& v : data)
        v = value(random);
    for (int sign : {+1, -1}) {
        std::vector<float> out = data;
        ComplexFft(out.data(), n, sign);
        for (int32_t m = 0; m < n; ++m) {
            std::complex<double> sum = 0.0;
            for (int32_t k = 0; k < n; ++k)
                sum += std::complex<double>(data[2 * k], data[2 * k + 1]) *
                       std::polar(1.0, sign * 2.0 * std::numbers::pi * ((m * k) % n) / n);
            ASSERT_NEAR(out[2 * m], sum.real(), 1e-4) << sign << " " << m;
            ASSERT_NEAR(out[2 * m + 1], sum.imag(), 1e-4) << sign << " " << m;
        }
    }
}

TEST(InverseFft, RefusesSizesThatAreNotPowersOfTwo)
{
    // 2 and 1 << 18 are powers of two, yet they must still throw. So the accepted sizes are
    // bounded from below and above as well.
    for (int32_t size : {0, 2, 100, 1 << 18})
        EXPECT_THROW(CInverseFft fft(size), std::invalid_argument) << size;
}
