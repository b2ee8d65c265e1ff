// CSmsFrame: the frequency warp of the residual (warp map, phase advance, peak regions).
#include "engine/db/ResidualWarpState.h"
#include "engine/db/SmsFrame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

namespace cx {

namespace {

double EvenFraction(double i, int32_t n)
{
    return n > 1 ? i / double(n - 1) : 0.0;
}

// Sample-array reading of a plain buffer: linear between samples, the last sample up to
// n - 0.5, the default (0) beyond.
double BufferAt(const std::vector<double>& s, double t)
{
    const int32_t n = int32_t(s.size());
    if (n < 1)
        return 0.0;
    if (!(t > 0.0))
        return s[0];
    if (t < n - 1) {
        const int32_t i = int32_t(t);
        const int32_t j = std::min(i + 1, n - 1);
        return s[size_t(i)] + (t - i) * (s[size_t(j)] - s[size_t(i)]);
    }
    return t >= n - 0.5 ? 0.0 : s[size_t(n - 1)];
}

int32_t ClampIndex(int64_t i, int32_t n)
{
    return int32_t(std::clamp<int64_t>(i, 0, std::max(n - 1, 0)));
}

// Smoothed spectrum: every w-th bin sums the bins of a window that widens with frequency
// (125 Hz at 0 Hz, 2000 Hz at the top) and leans below the bin at low frequencies.
std::vector<double> Smooth(const std::vector<double>& x, int32_t w, double half)
{
    const int32_t n = int32_t(x.size());
    std::vector<double> out(size_t(n / w), 0.0);
    for (int32_t i = 0; i / w < int32_t(out.size()); i += w) {
        const double f = EvenFraction(i, n) * half;
        const double width = std::floor((125.0 + 1875.0 * std::exp2(EvenFraction(i, n))) / half * (n - 1) + 0.5);
        const double r = std::min(f / 1000.0, 1.0);
        const int32_t from = int32_t(std::max(0.0, i - width * r / 2.0));
        const int32_t to = int32_t(std::min(double(n - 1), i + width * (1.0 - r / 2.0)));
        double sum = 0.0;
        for (int32_t k = from; k <= to; ++k)
            sum += x[size_t(k)];
        out[size_t(i / w)] = sum;
    }
    return out;
}

void StoreSamples(CEnvelope& e, const std::vector<double>& values)
{
    e.Configure(CEnvelope::kSampleArray, 1, 1, -FLT_MAX, FLT_MAX, 0.0f, int32_t(values.size()), 0, 0);
    for (size_t i = 0; i < values.size(); ++i)
        e.SetValueAtIndex(int32_t(i), float(values[i]));
}

}  // namespace

int CSmsFrame::SetCentsWarpEnvelope(float cents, CResidualWarpState& state)
{
    const double half = state.sampleRate / 2.0;
    CEnvelope& map = state.warpMap;
    map.Configure(CEnvelope::kTable, 1, 1, -FLT_MAX, FLT_MAX, 0.0f, 1, 0, 0);
    map.SetValueAt(0.0, 0.0f);
    map.SetValueAt(1.0, 1.0f);
    const double r = std::exp2(cents / 1200.0);
    if (half > 0.0 && std::isfinite(r) && r > 0.0) {
        // Below 2500 / r Hz frequencies are scaled by r; back to the identity 1000 Hz above.
        const double T = 2500.0 / half / r;
        const double B = 1000.0 / half;
        map.SetValueAt(T, float(2500.0 / half));
        map.SetValueAt(T + B, float(T + B));
        warpBandEnd = T + B;
    } else {
        warpBandEnd = 0.0;  // no sample rate or no usable ratio: no warp
    }
    return WarpResidualPeaks(state);
}

int CSmsFrame::WarpResidualPeaks(CResidualWarpState& state)
{
    const double rate = state.sampleRate;
    const double half = rate / 2.0;
    CEnvelope& phaseArray = state.phaseArray;
    const CEnvelope& map = state.warpMap;
    const int32_t n = (residualEnvelope && (contentFlags & FRM_RESIDUAL_ENVELOPE)) ? residualEnvelope->Count() : 0;

    // 1. Unvoiced: the residual phases stop advancing.
    if (!(PitchHz() > 0.0)) {
        for (int32_t i = 0; i < phaseArray.Count(); ++i)
            phaseArray.SetValueAtIndex(i, 0.0f);
        return FRM_OK;
    }
    // 2.
    if (residualCount != phaseArray.Count())
        phaseArray.Configure(CEnvelope::kSampleArray, 1, 1, -10.0f, 10.0f, 0.0f, n, 0, 0);
    // 3.
    if (!Has(FRM_RESIDUAL_ENVELOPE | FRM_RESIDUAL_PHASES) || !residualEnvelope || !residualEnvelope->IsSampleArray())
        return FRM_OK;
    const double x = std::isfinite(warpBandEnd) ? n * warpBandEnd : 0.0;
    const int32_t k1 = int32_t(std::clamp(x, 0.0, double(n)));
    int32_t limit = int32_t(std::clamp(x + 100.0, 0.0, double(INT32_MAX / 2)));
    if (n <= 0)
        return FRM_OK;

    // 4. Phase advance of each bin by the frequency shift the warp gives it over one step.
    const int32_t m = phaseArray.Count();
    for (int32_t i = 0; i < std::min(m, limit); ++i) {
        const double t = EvenFraction(i, m);
        const double fi = t * half;
        const double j = std::floor(map.ValueAt(t) * (m - 1) + 0.5);
        double phase = phaseArray.Sample(i) + (EvenFraction(j, m) * half - fi) * state.stepTime * kTwoPi;
        phase -= std::floor(phase / kTwoPi) * kTwoPi;
        phaseArray.SetValueAtIndex(i, float(phase));
    }

    // 5. Peaks of the residual envelope.
    std::vector<double> S(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        S[size_t(i)] = residualEnvelope->Sample(i);
    std::vector<int32_t> peaks{0};
    for (int32_t k = 2; k <= n - 3 && int32_t(peaks.size()) < CResidualWarpState::kMaxPeaks - 1; ++k)
        if (S[size_t(k)] > S[size_t(k - 1)] && S[size_t(k)] > S[size_t(k + 1)])
            peaks.push_back(k);
    for (int32_t p : peaks) {
        if (p > limit) {
            limit = p;
            break;
        }
    }
    peaks.push_back(n);
    state.peakCount = int32_t(peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
        state.peakPositions[i] = float(peaks[i]);
        state.peakGains[i] = 1.0f;
    }
    if (peaks.size() <= 2) {
        for (int32_t i = 0; i < std::min(residualCount, k1); ++i)
            residualPhases[size_t(i)] += float(phaseArray.ValueAt(i));
        return FRM_OK;
    }

    // 6.
    residualEnvelope->CopyTo(state.residualEnvelope);
    const double L = residualLevel;

    // 7. Level gains of the peaks: the warped spectrum's smoothed level against the original's.
    std::vector<double> lin = S;
    for (int32_t i = 0; i < std::min(n, limit); ++i)
        lin[size_t(i)] = LevelLinear(S[size_t(i)] + L);
    // Bins per 125 Hz; none (no smoothing, no gains) for narrow envelopes or no sample rate.
    const int32_t w = half > 0.0 ? int32_t(std::min((n - 1) * 125.0 / half, double(n))) : 0;
    if (state.gainFlag && w >= 1) {
        std::vector<double> D = Smooth(lin, w, half);
        std::vector<double> F(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            F[size_t(k)] = BufferAt(lin, map.ValueAt(EvenFraction(k, n)) * (n - 1));
        std::vector<double> E = Smooth(F, w, half);
        for (size_t k = 0; k < peaks.size(); ++k) {
            const int32_t p = peaks[k];
            if (p >= limit)
                break;
            const double at = EvenFraction(p, n);
            double g = LevelDb(BufferAt(E, at * (double(E.size()) - 1))) - LevelDb(BufferAt(D, at * (double(D.size()) - 1)));
            const double fp = at * half;
            if (fp < 500.0)
                g *= std::exp2(fp * 0.002);
            state.peakGains[k] = float(std::pow(10.0, g * 0.05));
        }
        StoreSamples(state.smoothedSpectrum, D);
        StoreSamples(state.smoothedWarpedSpectrum, E);
        StoreSamples(state.warpedSpectrum, F);
    }

    // 8. The state frame keeps this frame's phases; the copy C becomes linear below the limit;
    // the bins below k1 are cleared to receive the moved regions.
    CopyTo(*state.frame, FRM_RESIDUAL_PHASES, 1);
    const CEnvelope& copy = state.residualEnvelope;
    const int32_t cm = copy.Count();
    std::vector<double> C(size_t(std::max(cm, 0)));
    for (int32_t i = 0; i < cm; ++i)
        C[size_t(i)] = i < limit ? LevelLinear(copy.Sample(i) + L) : copy.Sample(i);
    for (int32_t i = 0; i < k1; ++i)
        S[size_t(i)] = 0.0;

    // 9. Each region between two peaks moves to where the map sends its peaks; a blend zone
    // around the middle joins neighbouring regions. Reads at displaced bins stay inside.
    const CSmsFrame& sf = *state.frame;
    const int32_t sfCount = (sf.contentFlags & FRM_RESIDUAL_PHASES) ? sf.residualCount : 0;
    auto C_at = [&](int64_t i) { return cm > 0 ? C[size_t(ClampIndex(i, cm))] : 0.0; };
    auto statePhase = [&](int64_t i) {
        return sfCount > 0 ? double(sf.residualPhases[size_t(ClampIndex(i, sfCount))]) : 0.0;
    };
    auto arrayPhase = [&](int64_t i) { return m > 0 ? double(phaseArray.Sample(ClampIndex(i, m))) : 0.0; };
    // Target bin of a source position; a map that leaves 0..1 far behind still gives a number
    // the walk can compare (and nothing is read there).
    auto target = [&](double p) {
        const double j = std::floor(map.ValueAt(EvenFraction(p, cm)) * (cm - 1) + 0.5);
        return int64_t(std::isnan(j) ? 0.0 : std::clamp(j, -1e9, 1e9));
    };
    for (size_t k = 0; k + 1 < peaks.size() && peaks[k] < limit && cm > 0; ++k) {
        const double pk = peaks[k], pk1 = peaks[k + 1];
        const int64_t s0 = int64_t(std::max(0.0, pk));
        const int64_t s1 = int64_t(std::min(double(cm - 1), pk1));
        const int64_t j0 = target(pk), j1 = target(pk1);
        const int64_t d0 = s0 - j0, d1 = s1 - j1;
        const int64_t mid = int64_t((j0 + j1 + 1) / 2.0);
        const int64_t lo = int64_t(std::max({double(j0 + 1), 0.1 * j0 + 0.9 * mid + 0.5, double(-d1)}));
        const int64_t hi = int64_t(std::min({double(j1 - 1), 0.1 * j1 + 0.9 * mid + 0.5, double(n - d0 - 1)}));
        const double g0 = state.peakGains[k], g1 = state.peakGains[k + 1];
        const int64_t end = std::min<int64_t>({n - 1, j1, k1, residualCount});
        for (int64_t o = std::max<int64_t>(j0, 0); o < end; ++o) {
            const double ph0 = statePhase(o + d0) + arrayPhase(s0);
            const double ph1 = statePhase(o + d1) + arrayPhase(s1);
            double& sample = S[size_t(o)];
            float& phase = residualPhases[size_t(o)];
            if (o < lo || o + d1 < 0 || (o <= hi && o + d0 < n && hi == lo)) {
                sample += g0 * C_at(o + d0);
                phase = float(ph0);
            } else if (o > hi || o + d0 >= n) {
                sample += g1 * C_at(o + d1);
                phase = float(ph1);
            } else {
                const double t = double(o - lo) / double(hi - lo);
                const double za = g0 * C_at(lo + d0), zb = g1 * C_at(hi + d1);
                sample = za + (zb - za) * t;
                phase = float(ph0 + (ph1 - ph0) * t);
            }
        }
        if (j1 > n - 1)
            break;
    }

    // 10. The moved bins back to dB.
    for (int32_t i = 0; i < k1; ++i)
        residualEnvelope->SetValueAtIndex(i, float(LevelDb(S[size_t(i)]) - L));
    return FRM_OK;
}

}  // namespace cx
