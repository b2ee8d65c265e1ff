// The pitch of a stretch of sung audio, for tests that check what a voice sings.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace cxtest {

// f0 (Hz) of the stretch by its normalised autocorrelation: the lag of its strongest peak
// between `lowest` and `highest` Hz (give less than an octave: a voice repeats at every multiple
// of its period, and a vowel whose energy lies on its second harmonic nearly repeats at half its
// period), refined by a parabola through its neighbours; 0 when nothing repeats clearly.
template <class Sample>
double AutocorrelationPitch(const Sample* x, size_t n, double rate, double lowest, double highest)
{
    const size_t shortest = static_cast<size_t>(rate / highest), longest = static_cast<size_t>(rate / lowest) + 1;
    if (shortest < 2 || n < 2 * longest) return 0.0;
    std::vector<double> r(longest + 2, 0.0);
    for (size_t lag = shortest - 1; lag <= longest + 1; ++lag) {
        double sum = 0.0, e0 = 0.0, e1 = 0.0;
        for (size_t i = 0; i + lag < n; ++i) {
            sum += double(x[i]) * x[i + lag];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + lag]) * x[i + lag];
        }
        r[lag] = e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0.0;
    }
    size_t best = shortest;
    for (size_t lag = shortest; lag <= longest; ++lag) {
        if (r[lag] > r[best]) best = lag;
    }
    if (r[best] < 0.5) return 0.0;
    const double a = r[best - 1], b = r[best], c = r[best + 1];
    const double shift = (a - 2 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    return rate / (double(best) + shift);
}

}  // namespace cxtest
