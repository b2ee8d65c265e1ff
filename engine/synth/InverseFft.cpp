#include "engine/synth/InverseFft.h"

#include "engine/synth/FftTables.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace cx {

void ComplexFft(float* data, int32_t n, int sign)
{
    // Bit-reversal permutation.
    for (int32_t i = 0, j = 0; i < n; ++i) {
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
        int32_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
    }
    const CFftTables& tables = CFftTables::Shared();
    // Butterflies of span m: twiddle exp(sign i pi k / (m/2)) from the table of size m/2.
    for (int32_t half = 1, level = 0; half < n; half <<= 1, ++level) {
        const double* c = tables.Cos(level);
        const double* s = tables.Sin(level);
        for (int32_t k = 0; k < half; ++k) {
            const float wr = static_cast<float>(c[k]);
            const float wi = static_cast<float>(sign * s[k]);
            for (int32_t i = k; i < n; i += 2 * half) {
                float* a = data + 2 * i;
                float* b = data + 2 * (i + half);
                const float tr = wr * b[0] - wi * b[1];
                const float ti = wr * b[1] + wi * b[0];
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

namespace {

// FFTW plans by size, made once per process. The planner is not thread-safe; execution is.
class FftwPlans {
public:
    static fftwf_plan For(int32_t size)
    {
        static FftwPlans plans;
        std::lock_guard lock(plans.mutex_);
        auto it = plans.plans_.find(size);
        if (it != plans.plans_.end())
            return it->second;
        fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
        float* out = fftwf_alloc_real(static_cast<size_t>(size));
        fftwf_plan plan = fftwf_plan_dft_c2r_1d(size, in, out, FFTW_ESTIMATE);
        fftwf_free(in);
        fftwf_free(out);
        plans.plans_.emplace(size, plan);
        return plan;
    }

    ~FftwPlans()
    {
        for (auto& [size, plan] : plans_)
            fftwf_destroy_plan(plan);
        fftwf_cleanup();
    }

private:
    FftwPlans() = default;

    std::mutex mutex_;
    std::map<int32_t, fftwf_plan> plans_;
};

}  // namespace

struct CInverseFft::FftwState {
    fftwf_plan plan = nullptr;
    fftwf_complex* in = nullptr;
    float* out = nullptr;
};

CInverseFft::CInverseFft(int32_t fftSize, Backend backend) : size_(fftSize), backend_(backend)
{
    if (fftSize < 4 || fftSize > (1 << 17) || (fftSize & (fftSize - 1)))
        throw std::invalid_argument("inverse FFT size must be a power of two from 4 to 131072");
    if (backend_ == Backend::Fftw) {
        fftw_ = std::make_unique<FftwState>();
        fftw_->plan = FftwPlans::For(size_);
        fftw_->in = fftwf_alloc_complex(static_cast<size_t>(size_ / 2 + 1));
        fftw_->out = fftwf_alloc_real(static_cast<size_t>(size_));
        // Without a plan the hand-written transform gives the same samples.
        if (!fftw_->plan || !fftw_->in || !fftw_->out)
            backend_ = Backend::HandWritten;
    }
}

CInverseFft::~CInverseFft()
{
    if (fftw_) {
        fftwf_free(fftw_->in);
        fftwf_free(fftw_->out);
    }
}

const float* CInverseFft::Run(float* packed)
{
    if (backend_ == Backend::Fftw)
        return RunFftw(packed);
    RunHandWritten(packed);
    return packed;
}

const float* CInverseFft::RunFftw(const float* packed)
{
    // FFTW sums the whole Hermitian spectrum, twice our y: halve on the way in.
    const int32_t n = size_ / 2;
    fftwf_complex* in = fftw_->in;
    in[0][0] = 0.5f * packed[0];
    in[0][1] = 0.0f;
    in[n][0] = 0.5f * packed[1];
    in[n][1] = 0.0f;
    for (int32_t k = 1; k < n; ++k) {
        in[k][0] = 0.5f * packed[2 * k];
        in[k][1] = 0.5f * packed[2 * k + 1];
    }
    fftwf_execute_dft_c2r(fftw_->plan, in, fftw_->out);
    return fftw_->out;
}

void CInverseFft::RunHandWritten(float* x)
{
    // The even and odd samples of y are the real and imaginary parts of an n-point transform
    // z[m] = y[2m] + i y[2m+1] = sum_k F_k e^(2 pi i m k / n), where with Z the Hermitian
    // extension of X and w = e^(i pi / n):
    //   F_k = (E_k + i O_k) / 2, E_k = Z_k + Z_(k+n), O_k = (Z_k - Z_(k+n)) w^k.
    // Bins k and n - k are untangled together: F_(n-k) = (conj E_k + i conj O_k) / 2.
    const int32_t n = size_ / 2;
    const int level = Log2Of(n);
    const CFftTables& tables = CFftTables::Shared();
    const double* cw = tables.Cos(level);
    const double* sw = tables.Sin(level);

    const float x0 = x[0], xn = x[1];
    x[0] = 0.5f * (x0 + xn);
    x[1] = 0.5f * (x0 - xn);
    for (int32_t k = 1; k <= n / 2; ++k) {
        const int32_t m = n - k;
        const float ar = x[2 * k], ai = x[2 * k + 1];  // X_k
        const float br = x[2 * m], bi = x[2 * m + 1];  // X_(n-k)
        // E = X_k + conj X_(n-k), D = X_k - conj X_(n-k), O = D w^k.
        const float er = ar + br, ei = ai - bi;
        const float dr = ar - br, di = ai + bi;
        const float wr = static_cast<float>(cw[k]), wi = static_cast<float>(sw[k]);
        const float orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        // F_k = (E + i O) / 2; F_(n-k) = (conj E + i conj O) / 2.
        x[2 * k] = 0.5f * (er - oi);
        x[2 * k + 1] = 0.5f * (ei + orr);
        if (m != k) {
            x[2 * m] = 0.5f * (er + oi);
            x[2 * m + 1] = 0.5f * (-ei + orr);
        }
    }
    ComplexFft(x, n, +1);
}

}  // namespace cx
