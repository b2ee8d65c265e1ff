// The random source of Randomize: a 32-bit linear congruential generator with uniform,
// normally distributed (polar method) and spread-limited integer draws. The seed is given by
// the caller (TimeSeed for the program, fixed seeds in tests); each generator keeps its own
// pending normal value. Not shared between threads; no failures beyond SetLevel's FALSE.
#pragma once

#include <cstdint>

class CRandomGenerator {
public:
    // Seeds from the current time in seconds.
    static uint32_t TimeSeed();

    explicit CRandomGenerator(uint32_t seed);
    virtual ~CRandomGenerator() = default;

    void SetSeed(uint32_t seed);
    uint32_t Next();
    // [0, 1)
    double Uniform();
    // 0 .. n-1
    int UniformInt(int n);
    // Standard normal.
    double Gaussian();
    // 0..4 selects sigma and the bounds; FALSE (nothing changed) otherwise.
    int SetLevel(int level);
    // A shift in clocks for the level: two tries inside the bounds, then clamped into them.
    int GaussianInt();

    int GetLevel() const { return m_level; }
    double GetSigma() const { return m_sigma; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }

private:
    uint32_t m_state = 0;
    int m_level = 2;
    double m_sigma = 30.0;
    int m_minimum = -60;
    int m_maximum = 60;
    // The polar method makes values in pairs; the second waits here.
    bool m_pending = false;
    double m_x = 0.0;
    double m_y = 0.0;
    double m_factor = 0.0;
};
