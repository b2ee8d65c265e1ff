/*
 * Measures sung samples with FFTW and hand-written filters. PitchAt windows a stretch,
 * autocorrelates it through a zero-padded FFT and takes the first lag near the highest normalised
 * peak. FormantsAt decimates by four, windows 40 ms, fits a 12th-order predictor by
 * Levinson-Durbin and reads the peaks of its envelope. The only shared state is the FFTW plan lock
 * and the decimation filter, which is built once.
 */
#include "tests/tools/cxsing/VoiceAnalysis.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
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

// Autocorrelation r[0..n) of x through the power spectrum (zero-padded to avoid wrap-around).
std::vector<double> Autocorrelation(const std::vector<double>& x)
{
    const size_t n = x.size();
    size_t size = 1;
    // This finds the smallest power of two of at least 2n (2048 gives 4096), so the circular
    // correlation equals the linear one for every lag below n.
    while (size < 2 * n)
        size *= 2;
    std::vector<float> buffer(size, 0.0f);
    std::vector<fftwf_complex> spectrum(size / 2 + 1);
    // FFTW's planner and plan destruction are not thread-safe, while execution is, so only
    // planning and destruction are serialised by this lock.
    static std::mutex planLock;
    fftwf_plan forward, backward;
    {
        std::lock_guard lock(planLock);
        forward = fftwf_plan_dft_r2c_1d(int(size), buffer.data(), spectrum.data(), FFTW_ESTIMATE);
        backward = fftwf_plan_dft_c2r_1d(int(size), spectrum.data(), buffer.data(), FFTW_ESTIMATE);
    }
    std::transform(x.begin(), x.end(), buffer.begin(), [](double v) { return float(v); });
    fftwf_execute(forward);
    // Squared magnitudes make the inverse transform the autocorrelation. FFTW's inverse is
    // unnormalised, hence the division by size below.
    for (fftwf_complex& c : spectrum) {
        c[0] = c[0] * c[0] + c[1] * c[1];
        c[1] = 0.0f;
    }
    fftwf_execute(backward);
    std::vector<double> r(n);
    for (size_t i = 0; i < n; ++i)
        r[i] = buffer[i] / double(size);
    std::lock_guard lock(planLock);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    return r;
}

// Low-pass (windowed sinc, cut-off 0.9 of the new Nyquist frequency) and keep every 4th sample.
std::vector<double> Decimate4(std::span<const int16_t> x)
{
    constexpr int kTaps = 63;
    // After decimating by four, the new Nyquist frequency lies at 1/8 cycle per input sample. At
    // 44100 Hz the cut-off is about 4961 Hz.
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
    // Starting at kTaps keeps every x[i - k] inside the span. Each output is delayed by 31 input
    // samples relative to x[i].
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
        // Each step shrinks the error by 1 - k*k. If it reaches zero or below, the loop stops and
        // the higher coefficients stay 0.
        error *= 1.0 - k * k;
        if (error <= 0.0)
            break;
    }
    return a;
}

}  // namespace

double PitchAt(std::span<const int16_t> samples, double rate, size_t centre, size_t window)
{
    if (centre < window / 2 || centre + window / 2 > samples.size())
        return 0.0;
    const std::vector<double> w = Hann(window);
    std::vector<double> x(window);
    for (size_t i = 0; i < window; ++i)
        x[i] = samples[centre - window / 2 + i] * w[i];
    const std::vector<double> r = Autocorrelation(x);
    const std::vector<double> rw = Autocorrelation(w);
    if (r[0] <= 0.0)
        return 0.0;
    // Normalised by the window's own autocorrelation, so that longer lags are not penalised.
    const size_t lowest = size_t(rate / 1000.0), highest = std::min(window / 2, size_t(rate / 60.0));
    auto normalised = [&](size_t lag) { return r[lag] / r[0] * rw[0] / rw[lag]; };
    // At 44100 Hz the lags searched run from 44 to 735 samples, that is from 1000 Hz down to 60
    // Hz. n holds one lag more so the last lag can be compared with its right neighbour.
    std::vector<double> n(highest + 2, 0.0);
    for (size_t lag = lowest; lag <= highest + 1; ++lag)
        n[lag] = normalised(lag);
    double top = 0.0;
    for (size_t lag = lowest + 1; lag <= highest; ++lag)
        top = std::max(top, n[lag]);
    // The period and its multiples all come near the top; a strong harmonic's period alone
    // stays clearly below it. The shortest lag near the top is the period.
    size_t best = 0;
    // A 175 Hz voice at 44100 Hz peaks near lag 252. Its multiple at 504 is taken only if that
    // first peak falls under 0.98 of the top.
    for (size_t lag = lowest + 1; lag <= highest && top > 0.5; ++lag)
        if (n[lag] > n[lag - 1] && n[lag] >= n[lag + 1] && n[lag] > 0.98 * top) {
            best = lag;
            break;
        }
    if (best == 0)
        return 0.0;
    // Parabolic interpolation of the peak.
    const double a = n[best - 1], b = n[best], c = n[best + 1];
    const double denominator = a - 2.0 * b + c;
    // With b as the peak, the parabola's vertex moves the lag by at most half a sample. A zero
    // denominator keeps the integer lag.
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return rate / (double(best) + shift);
}

std::vector<double> FormantsAt(std::span<const int16_t> samples, double rate, size_t centre)
{
    // The window takes 882 samples either side at 44100 Hz, plus 64 earlier ones that the 63-tap
    // decimation filter consumes before its first output.
    const size_t half = size_t(rate * 0.020);
    if (centre < half + 64 || centre + half > samples.size())
        return {};
    const std::vector<double> y = Decimate4(samples.subspan(centre - half - 64, 2 * half + 64));
    const double low = rate / 4.0;
    // Pre-emphasis flattens the source's tilt; the window keeps the edges out.
    std::vector<double> x(y.size());
    for (size_t i = 1; i < y.size(); ++i)
        x[i] = y[i] - 0.9 * y[i - 1];
    const std::vector<double> w = Hann(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= w[i];
    // Twelve coefficients allow six resonance pairs below 5512 Hz at 44100 Hz. Only 13 lags are
    // needed, so they are summed directly.
    constexpr int kOrder = 12;
    std::vector<double> r(kOrder + 1, 0.0);
    for (int lag = 0; lag <= kOrder; ++lag)
        for (size_t i = size_t(lag); i < x.size(); ++i)
            r[size_t(lag)] += x[i] * x[i - size_t(lag)];
    if (r[0] <= 0.0)
        return {};
    const std::vector<double> a = Levinson(r, kOrder);
    // The envelope 1 / |A(e^jw)| on a 5 Hz grid; its local maxima above 150 Hz are the formants.
    std::vector<double> envelope;
    const double step = 5.0;
    for (double f = 0.0; f < low / 2.0; f += step) {
        double re = 0.0, im = 0.0;
        for (size_t k = 0; k < a.size(); ++k) {
            const double phase = -2.0 * std::numbers::pi * f / low * double(k);
            re += a[k] * std::cos(phase);
            im += a[k] * std::sin(phase);
        }
        envelope.push_back(-10.0 * std::log10(re * re + im * im));
    }
    std::vector<double> formants;
    // The envelope is scanned upward, so the list comes out ascending. A plateau counts once, at
    // its first point.
    for (size_t i = 1; i + 1 < envelope.size(); ++i)
        if (envelope[i] > envelope[i - 1] && envelope[i] >= envelope[i + 1] && double(i) * step > 150.0)
            formants.push_back(double(i) * step);
    return formants;
}

std::vector<double> FrameLevels(std::span<const int16_t> samples, size_t frame)
{
    std::vector<double> levels;
    // A trailing partial frame is dropped: 1000 samples in frames of 256 give three levels.
    for (size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = std::sqrt(sum / double(frame)) / 32768.0;
        // 0 dB is full scale. An RMS at or below 1e-6 is reported as the -120 dB floor instead of
        // taking a log of near zero.
        levels.push_back(rms > 1e-6 ? 20.0 * std::log10(rms) : -120.0);
    }
    return levels;
}

double Cents(double a, double b)
{
    // For example, Cents(880, 440) is 1200.
    return 1200.0 * std::log2(a / b);
}

double KeyFrequency(int key)
{
    // For example, key 60 gives about 261.63 Hz.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

}  // namespace cx::test
