// CInverseFft: the inverse transform of a packed real spectrum of fftSize floats
// (slot 0 = bin 0, slot 1 = bin n, slots 2k, 2k+1 = bin k, n = fftSize / 2) into
//   y[j] = X0/2 + (-1)^j Xn/2 + sum_{k=1}^{n-1} (Re Xk cos(2 pi j k / N) - Im Xk sin(2 pi j k / N))
// with no 1/N scaling. Two back ends give the same samples: FFTW (the default; its plan for a
// size is made once per process and shared) and a radix-2 transform over the shared tables.
// One object per synthesizer, used by its thread; the shared plans are made under a lock.
// Sizes are powers of two from 4 to 2^17; a size outside that is a programming error
// (std::invalid_argument).
#pragma once

#include <cstdint>
#include <memory>

namespace cx {

// In-place radix-2 complex FFT of n interleaved (re, im) values with exp(sign * 2 pi i jk / n),
// unscaled, over the shared tables. n is a power of two up to 2^18.
void ComplexFft(float* data, int32_t n, int sign);

class CInverseFft {
public:
    enum class Backend { Fftw, HandWritten };

    explicit CInverseFft(int32_t fftSize, Backend backend = Backend::Fftw);
    ~CInverseFft();
    CInverseFft(const CInverseFft&) = delete;
    CInverseFft& operator=(const CInverseFft&) = delete;

    int32_t size() const { return size_; }
    Backend backend() const { return backend_; }

    // Transforms the packed spectrum (which may be overwritten) and returns y[0 .. size - 1]:
    // either the same array or the object's own output buffer, valid until the next Run.
    const float* Run(float* packed);

private:
    void RunHandWritten(float* packed);
    const float* RunFftw(const float* packed);

    int32_t size_;
    Backend backend_;
    struct FftwState;
    std::unique_ptr<FftwState> fftw_;
};

}  // namespace cx
