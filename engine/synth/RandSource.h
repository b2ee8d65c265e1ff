// CRandSource: a synthesis instance's own source of random numbers 0..32767 (the phase curve,
// new sinusoids' phases, residual phases). Each instance owns one and seeds it at every start,
// so a song renders the same samples however many instances run and on whatever threads.
// Used by the thread that drives its instance. Nothing fails.
#pragma once

#include <cstdint>

namespace cx {

class CRandSource {
public:
    static constexpr int kMax = 32767;
    static constexpr uint32_t kSeed = 1;

    explicit CRandSource(uint32_t seed = kSeed) : state_(seed) {}
    CRandSource(const CRandSource&) = delete;
    CRandSource& operator=(const CRandSource&) = delete;

    // The sequence starts over from the seed.
    void Seed(uint32_t seed) { state_ = seed; }
    // 0..32767.
    int Next();
    // (r - 16383.5) / 16383.5: uniform in (-1, 1), symmetric about 0.
    double Centered() { return (Next() - 16383.5) * 6.103701895199438e-05; }

private:
    uint32_t state_;
};

}  // namespace cx
