// CRandSource: the synthesis's source of random numbers 0..32767 (phase curves, new
// sinusoids' phases, residual phases). One source is shared by every instance of a process
// (Process()); tests make their own with a fixed seed. Any thread may draw: the state is
// advanced atomically, so instances on different threads never race. Nothing fails.
#pragma once

#include <atomic>
#include <cstdint>

namespace cx {

class CRandSource {
public:
    static constexpr int kMax = 32767;

    explicit CRandSource(uint32_t seed = 1) : state_(seed) {}
    CRandSource(const CRandSource&) = delete;
    CRandSource& operator=(const CRandSource&) = delete;

    // 0..32767.
    int Next();
    // (r - 16383.5) / 16383.5: uniform in (-1, 1), symmetric about 0.
    double Centered() { return (Next() - 16383.5) * 6.103701895199438e-05; }

    // The process-wide source, seeded once.
    static CRandSource& Process();

private:
    std::atomic<uint32_t> state_;
};

}  // namespace cx
