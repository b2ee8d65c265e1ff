#include "support/VoiceAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

namespace cx::test {

namespace {

std::vector<double> Hann(size_t n)
{
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
    return w;
}

// c[lag] = sum_j head[j] x[j + lag] for lag in [0, x.size()), through FFTW. The plans and
// buffers of the last size are kept (under a lock) for the next call.
std::vector<double> CrossCorrelation(const std::vector<double>& head, const std::vector<double>& x)
{
    struct Plans {
        size_t size = 0;
        float* a = nullptr;
        float* b = nullptr;
        fftwf_complex* fa = nullptr;
        fftwf_complex* fb = nullptr;
        fftwf_plan pa = nullptr, pb = nullptr, back = nullptr;
        void Make(size_t n)
        {
            size = n;
            a = fftwf_alloc_real(n);
            b = fftwf_alloc_real(n);
            fa = fftwf_alloc_complex(n / 2 + 1);
            fb = fftwf_alloc_complex(n / 2 + 1);
            pa = fftwf_plan_dft_r2c_1d(int(n), a, fa, FFTW_ESTIMATE);
            pb = fftwf_plan_dft_r2c_1d(int(n), b, fb, FFTW_ESTIMATE);
            back = fftwf_plan_dft_c2r_1d(int(n), fb, b, FFTW_ESTIMATE);
        }
        void Free()
        {
            if (size == 0)
                return;
            for (fftwf_plan p : {pa, pb, back})
                fftwf_destroy_plan(p);
            for (void* p : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(fa), static_cast<void*>(fb)})
                fftwf_free(p);
            size = 0;
        }
        ~Plans() { Free(); }
    };
    static std::mutex lock;
    static Plans plans;
    std::lock_guard guard(lock);
    size_t size = 1;
    while (size < 2 * x.size())
        size *= 2;
    if (plans.size != size) {
        plans.Free();
        plans.Make(size);
    }
    std::fill_n(plans.a, size, 0.0f);
    std::fill_n(plans.b, size, 0.0f);
    std::transform(head.begin(), head.end(), plans.a, [](double v) { return float(v); });
    std::transform(x.begin(), x.end(), plans.b, [](double v) { return float(v); });
    fftwf_execute(plans.pa);
    fftwf_execute(plans.pb);
    // conj(A) B is the spectrum of the correlation.
    for (size_t k = 0; k < size / 2 + 1; ++k) {
        const float* fa = plans.fa[k];
        float* fb = plans.fb[k];
        const float re = fa[0] * fb[0] + fa[1] * fb[1];
        const float im = fa[0] * fb[1] - fa[1] * fb[0];
        fb[0] = re;
        fb[1] = im;
    }
    fftwf_execute(plans.back);
    std::vector<double> c(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        c[i] = plans.b[i] / double(size);
    return c;
}

// Low-pass (windowed sinc, cut-off 0.9 of the new Nyquist frequency) and keep every 4th sample.
std::vector<double> Decimate4(std::span<const int16_t> x)
{
    constexpr int kTaps = 63;
    constexpr double kCut = 0.9 / 8.0;  // cycles per input sample
    static const std::vector<double> h = [] {
        std::vector<double> c(kTaps);
        const std::vector<double> w = Hann(kTaps);
        double sum = 0.0;
        for (int i = 0; i < kTaps; ++i) {
            const double t = i - (kTaps - 1) / 2.0;
            c[size_t(i)] = (t == 0.0 ? 2.0 * kCut : std::sin(2.0 * std::numbers::pi * kCut * t) / (std::numbers::pi * t)) *
                           w[size_t(i)];
            sum += c[size_t(i)];
        }
        for (double& v : c)
            v /= sum;
        return c;
    }();
    std::vector<double> y;
    for (size_t i = kTaps; i < x.size(); i += 4) {
        double acc = 0.0;
        for (int k = 0; k < kTaps; ++k)
            acc += h[size_t(k)] * x[i - size_t(k)];
        y.push_back(acc);
    }
    return y;
}

// Prediction coefficients a[0..order] (a[0] = 1) from the autocorrelation, by Levinson-Durbin.
std::vector<double> Levinson(const std::vector<double>& r, int order)
{
    std::vector<double> a(size_t(order) + 1, 0.0), previous;
    a[0] = 1.0;
    double error = r[0] * (1.0 + 1e-9);  // a little white noise keeps the recursion stable
    for (int i = 1; i <= order; ++i) {
        double acc = r[size_t(i)];
        for (int j = 1; j < i; ++j)
            acc += a[size_t(j)] * r[size_t(i - j)];
        const double k = -acc / error;
        previous = a;
        for (int j = 1; j < i; ++j)
            a[size_t(j)] = previous[size_t(j)] + k * previous[size_t(i - j)];
        a[size_t(i)] = k;
        error *= 1.0 - k * k;
        if (error <= 0.0)
            break;
    }
    return a;
}

}  // namespace

std::vector<double> DifferenceCurve(std::span<const int16_t> samples, size_t centre, size_t longest, size_t window)
{
    // The difference function of the first half of the stretch against the stretch shifted by
    // each lag, normalised by its running mean (cumulative mean normalised difference): 0 at an
    // exact period, about 1 for noise.
    if (centre < window / 2 || centre + window / 2 > samples.size())
        return {};
    const size_t w = window / 2;
    longest = std::min(longest, w - 1);
    std::vector<double> x(window);
    for (size_t i = 0; i < window; ++i)
        x[i] = samples[centre - window / 2 + i];
    // r(lag) = sum_{j<w} x[j] x[j + lag] through the spectra of the head and the whole stretch.
    const std::vector<double> r = CrossCorrelation(std::vector<double>(x.begin(), x.begin() + long(w)), x);
    std::vector<double> energy(window + 1, 0.0);  // prefix sums of x^2
    for (size_t i = 0; i < window; ++i)
        energy[i + 1] = energy[i] + x[i] * x[i];
    if (energy[w] <= 0.0)
        return {};
    std::vector<double> d(longest + 2, 1.0);
    double running = 0.0;
    for (size_t lag = 1; lag <= longest + 1; ++lag) {
        const double diff = energy[w] + (energy[lag + w] - energy[lag]) - 2.0 * r[lag];
        running += diff;
        d[lag] = running > 0.0 ? diff * double(lag) / running : 1.0;
    }
    return d;
}

double RefineDip(const std::vector<double>& d, size_t lag)
{
    if (lag == 0 || lag + 1 >= d.size())
        return double(lag);
    const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator > 0.0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
    return double(lag) + shift;
}

Period PeriodAt(std::span<const int16_t> samples, double rate, size_t centre, double lowest, double highest,
                size_t window)
{
    const size_t longest = std::min(window / 2 - 1, size_t(rate / lowest));
    const size_t shortest = std::max<size_t>(2, size_t(rate / highest));
    if (shortest >= longest)
        return {};
    const std::vector<double> d = DifferenceCurve(samples, centre, longest, window);
    if (d.size() <= longest)
        return {};
    size_t best = shortest;
    for (size_t lag = shortest; lag <= longest; ++lag)
        if (d[lag] < d[best])
            best = lag;
    return {RefineDip(d, best), d[best]};
}

double PitchAt(std::span<const int16_t> samples, double rate, size_t centre, double lowest, double highest)
{
    constexpr double kClearPeriod = 0.15;
    const Period p = PeriodAt(samples, rate, centre, lowest, highest);
    return p.lag > 0.0 && p.difference < kClearPeriod ? rate / p.lag : 0.0;
}

namespace {

// The linear-prediction model A(z) of the 40 ms centred on `centre`, decimated to a quarter of
// the rate; empty when the stretch runs off the signal or is silent.
struct Prediction {
    std::vector<double> a;
    double rate = 0.0;  // of the decimated signal
};

Prediction PredictionAt(std::span<const int16_t> samples, double rate, size_t centre)
{
    const size_t half = size_t(rate * 0.020);
    if (centre < half + 64 || centre + half > samples.size())
        return {};
    const std::vector<double> y = Decimate4(samples.subspan(centre - half - 64, 2 * half + 64));
    // Pre-emphasis flattens the source's tilt; the window keeps the edges out.
    std::vector<double> x(y.size());
    for (size_t i = 1; i < y.size(); ++i)
        x[i] = y[i] - 0.9 * y[i - 1];
    const std::vector<double> w = Hann(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= w[i];
    constexpr int kOrder = 12;
    std::vector<double> r(kOrder + 1, 0.0);
    for (int lag = 0; lag <= kOrder; ++lag)
        for (size_t i = size_t(lag); i < x.size(); ++i)
            r[size_t(lag)] += x[i] * x[i - size_t(lag)];
    if (r[0] <= 0.0)
        return {};
    return {Levinson(r, kOrder), rate / 4.0};
}

// The frequencies above 150 Hz (5 Hz grid, below the decimated Nyquist frequency) where
// `value(A(e^jw), dA/dw)` has a local maximum.
template <typename Value>
std::vector<double> ModelPeaks(const Prediction& p, Value value)
{
    constexpr double kStep = 5.0;
    std::vector<double> curve;
    for (double f = 0.0; f < p.rate / 2.0; f += kStep) {
        std::complex<double> A, dA;
        for (size_t k = 0; k < p.a.size(); ++k) {
            const std::complex<double> term = p.a[k] * std::polar(1.0, -2.0 * std::numbers::pi * f / p.rate * double(k));
            A += term;
            dA += std::complex<double>(0.0, -double(k)) * term;
        }
        curve.push_back(value(A, dA));
    }
    std::vector<double> peaks;
    for (size_t i = 1; i + 1 < curve.size(); ++i)
        if (curve[i] > curve[i - 1] && curve[i] >= curve[i + 1] && double(i) * kStep > 150.0)
            peaks.push_back(double(i) * kStep);
    return peaks;
}

}  // namespace

std::vector<double> FormantsAt(std::span<const int16_t> samples, double rate, size_t centre)
{
    const Prediction p = PredictionAt(samples, rate, centre);
    if (p.a.empty())
        return {};
    // The envelope 1 / |A(e^jw)|.
    return ModelPeaks(p, [](std::complex<double> A, std::complex<double>) { return -10.0 * std::log10(std::norm(A)); });
}

std::vector<double> ResonancesAt(std::span<const int16_t> samples, double rate, size_t centre)
{
    const Prediction p = PredictionAt(samples, rate, centre);
    if (p.a.empty())
        return {};
    // The group delay of 1 / A: d arg A / dw = Im(A' / A) peaks at each pole's angle, however
    // wide the pole and however close its neighbour.
    return ModelPeaks(p, [](std::complex<double> A, std::complex<double> dA) { return (dA / A).imag(); });
}

std::vector<double> FrameLevels(std::span<const int16_t> samples, size_t frame)
{
    std::vector<double> levels;
    for (size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = std::sqrt(sum / double(frame)) / 32768.0;
        levels.push_back(rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0);
    }
    return levels;
}

double Cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

double KeyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

}  // namespace cx::test
