// CFftTables: sine and cosine tables for every power of two up to 2^17, built once per process
// on first use and shared read-only by every synthesizer (any thread may read them). Table k
// holds sin(pi i / 2^k) and cos(pi i / 2^k) for i = 0 .. 2^k. Nothing fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cx {

class CFftTables {
public:
    static constexpr int kLevels = 18;

    static const CFftTables& Shared();

    int32_t Size(int k) const { return int32_t{1} << k; }
    const double* Sin(int k) const { return sin_[static_cast<size_t>(k)].data(); }
    const double* Cos(int k) const { return cos_[static_cast<size_t>(k)].data(); }

private:
    CFftTables();

    std::array<std::vector<double>, kLevels> sin_;
    std::array<std::vector<double>, kLevels> cos_;
};

// log2 of a power of two.
int Log2Of(int32_t powerOfTwo);

}  // namespace cx
