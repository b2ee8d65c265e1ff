/*
 * Builds the frame synthesizer's windows. MakeWindow fills a cosine-sum, Kaiser or triangular
 * window and scales it to sum 2. BuildWindow takes a window of length L + 1 and turns its inner
 * samples into their reciprocals. It derives the gain from the reciprocal's middle and a per-kind
 * factor. BuildSynthesisWindow then reshapes a copy of the reciprocal, in place, into the
 * overlap-add window.
 */
#include "engine/synth/SynthWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cx {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// a0 - a1 cos x + a2 cos 2x - a3 cos 3x with x = 2 pi i / (m - 1); coefficients in float.
void CosineWindow(int32_t m, float a0, float a1, float a2, float a3, float* w)
{
    // A length of 1 would divide by m - 1 = 0 below, so the single sample is set to 1;
    // MakeWindow's scaling then makes it 2.
    if (m == 1) {
        w[0] = 1.0f;
        return;
    }
    for (int32_t i = 0; i < m; ++i) {
        const double x = kTwoPi * i / (m - 1);
        w[i] = static_cast<float>(a0 - a1 * std::cos(x) + a2 * std::cos(2 * x) - a3 * std::cos(3 * x));
    }
}

void ScaleToSumTwo(int32_t m, float* w)
{
    double sum = 0.0;
    for (int32_t i = 0; i < m; ++i)
        sum += w[i];
    // An all-zero window is left as it is rather than divided by a zero sum.
    if (sum == 0.0)
        return;
    const double scale = 2.0 / sum;
    for (int32_t i = 0; i < m; ++i)
        w[i] = static_cast<float>(w[i] * scale);
}

}  // namespace

double BesselI0(double x)
{
    // sum over m of ((x/2)^m / m!)^2
    double sum = 1.0;
    // term holds (x/2)^m / m!, built by one division per step, and its square is the series term;
    // at x = 0 every later term is 0, so I0(0) = 1.
    double term = 1.0;
    for (int m = 1; m < 50; ++m) {
        term *= (x / 2.0) / m;
        sum += term * term;
    }
    return sum;
}

void HammingWindow(int32_t m, float* w) { CosineWindow(m, 0.54f, 0.46f, 0.0f, 0.0f, w); }

void KaiserWindow(int32_t m, double beta, float* w)
{
    // Dividing by I0(alpha) makes the middle sample exactly 1, since r = 0 there, before
    // MakeWindow rescales the whole window.
    const double alpha = beta * std::numbers::pi;
    const double norm = BesselI0(alpha);
    const int32_t half = m / 2;
    // The upper half is filled from the middle outward and then mirrored. Even m = 4: half = 2,
    // w[2] = 1 and w[3] uses r = 1/2, so r never reaches 1. Odd m reaches r = 1 at w[m - 1].
    if (m % 2 == 0) {
        for (int32_t k = 0; k < half; ++k) {
            const double r = static_cast<double>(k) / half;
            w[half + k] = static_cast<float>(BesselI0(alpha * std::sqrt(1.0 - r * r)) / norm);
        }
    } else {
        const int32_t h = (m - 1) / 2;
        for (int32_t k = 0; k <= h; ++k) {
            const double r = h > 0 ? static_cast<double>(k) / h : 0.0;
            w[h + k] = static_cast<float>(BesselI0(alpha * std::sqrt(1.0 - r * r)) / norm);
        }
    }
    for (int32_t i = 0; i < half; ++i)
        w[i] = w[m - 1 - i];
}

void BlackmanHarris3Window(int32_t m, float* w) { CosineWindow(m, 0.44959f, 0.49364f, 0.05677f, 0.0f, w); }
void BlackmanHarris3MinWindow(int32_t m, float* w) { CosineWindow(m, 0.42323f, 0.49755f, 0.07922f, 0.0f, w); }
void BlackmanHarris4Window(int32_t m, float* w) { CosineWindow(m, 0.40217f, 0.49703f, 0.09892f, 0.00188f, w); }
void BlackmanHarris4MinWindow(int32_t m, float* w) { CosineWindow(m, 0.35875f, 0.48829f, 0.14128f, 0.01168f, w); }

void TriangularWindow(int32_t m, float* w)
{
    if (m == 1) {
        w[0] = 1.0f;
        return;
    }
    for (int32_t i = 0; i < m; ++i)
        w[i] = static_cast<float>(1.0 - std::abs(1.0 - 2.0 * i / (m - 1)));
}

void MakeWindow(int32_t m, uint8_t kind, float* w)
{
    if (m < 1)
        return;
    static constexpr double kKaiserBeta[] = {1.7, 1.8, 1.9, 2.0, 2.5, 3.0, 3.5};
    switch (kind) {
    case kWindowHamming:
        HammingWindow(m, w);
        break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
        KaiserWindow(m, kKaiserBeta[kind - 1], w);
        break;
    case kWindowBlackmanHarris3Min:
        BlackmanHarris3MinWindow(m, w);
        break;
    case kWindowBlackmanHarris4:
        BlackmanHarris4Window(m, w);
        break;
    case kWindowBlackmanHarris4Min:
        BlackmanHarris4MinWindow(m, w);
        break;
    case kWindowTriangular:
        TriangularWindow(m, w);
        break;
    default:
        BlackmanHarris3Window(m, w);
        break;
    }
    ScaleToSumTwo(m, w);
}

double WindowGainFactor(uint8_t kind)
{
    static constexpr double kGain[] = {
        1.8518435955048, 1.8929491043091, 1.9445765018463, 1.9949405193329, 2.0441184043884,
        2.2745671272278, 2.4840998649597, 2.6774570941925, 2.2242465019226, 2.3627805709839,
        2.4865102767944, 2.7874565124512, 2.0002224445343,
    };
    // Kinds above 12 use kind 8's factor, which matches MakeWindow's default.
    return kGain[kind > kWindowTriangular ? uint8_t{kWindowBlackmanHarris3} : kind];
}

SynthesisWindows BuildWindow(uint8_t kind, int32_t windowLength, float ramp, int32_t blockSize)
{
    const int32_t l = windowLength;
    SynthesisWindows windows;
    std::vector<float>& r = windows.reciprocal;
    r.assign(static_cast<size_t>(l) + 1, 0.0f);
    MakeWindow(l + 1, kind, r.data());
    // Both end samples are forced to 0 and an inner zero stays 0, so no sample divides by zero.
    r[0] = 0.0f;
    for (int32_t i = 1; i < l; ++i)
        r[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] != 0.0f ? 1.0f / r[static_cast<size_t>(i)] : 0.0f;
    r[static_cast<size_t>(l)] = 0.0f;
    windows.gain = static_cast<float>(r[static_cast<size_t>(l / 2)] * WindowGainFactor(kind));
    windows.synthesis = r;
    BuildSynthesisWindow(ramp, ramp, blockSize, windows.gain, windows.synthesis);
    return windows;
}

void BuildSynthesisWindow(float rampLeft, float /*rampRight*/, int32_t blockSize, float gain, std::vector<float>& s)
{
    const int32_t l = static_cast<int32_t>(s.size()) - 1;
    const int32_t n = blockSize;
    const int32_t h = l / 2;
    // A zero gain counts as 1 so the divisions stay finite, and the ramp percent is held to 0 ..
    // 50.
    const float g = gain != 0.0f ? gain : 1.0f;
    const float p = std::clamp(rampLeft, 0.0f, 50.0f);
    // Window factors below 2 would put the ramps outside the window: those samples are skipped.
    auto scale = [&s, l](int32_t i, float factor) {
        if (i >= 0 && i <= l)
            s[static_cast<size_t>(i)] *= factor;
    };
    if (p == 0.0f) {
        for (int32_t i = 0; i < l; ++i)
            s[static_cast<size_t>(i)] /= g;
        return;
    }
    // a is the ramp length, p percent of 2n rounded; o is the flat stretch before the middle; z is
    // where the left ramp starts. With n = 256, p = 25 and l = 2048: a = 128, o = 64, z = 832.
    // Samples below 832 become 0, samples 832 .. 959 rise by k / 128, and 960 .. 1024 keep 1 / g.
    // The right side mirrors this about 1024.
    const int32_t a = static_cast<int32_t>(n * p * 0.02 + 0.5);
    const int32_t o = static_cast<int32_t>((n - a + 1) * 0.5);
    const int32_t z = h - n + o;
    // At p = 50, a rounds to n and o to 0, so the outer part is zeroed only when the window spans
    // more than two blocks.
    const bool zeroOutside = o > 0 || l > 2 * n;
    if (zeroOutside)
        for (int32_t i = 0; i < z; ++i)
            scale(i, 0.0f);
    for (int32_t k = 0; k < a; ++k)
        scale(z + k, static_cast<float>(k) / a / g);
    if (o > 0)
        for (int32_t i = z + a; i < h; ++i)
            scale(i, 1.0f / g);
    scale(h, 1.0f / g);
    if (o >= 1)
        for (int32_t j = z + a; j < h; ++j)
            scale(l - j, 1.0f / g);
    for (int32_t k = 0; k < a; ++k)
        scale(l - (z + k), static_cast<float>(k) / a / g);
    if (zeroOutside)
        for (int32_t k = 0; k < z; ++k)
            scale(l - k, 0.0f);
}

}  // namespace cx
