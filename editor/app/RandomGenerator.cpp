/*
 * Every draw comes from one 32-bit linear congruential state. Next advances it, Uniform scales it
 * into [0, 1), and UniformInt and Gaussian build on Uniform. GaussianInt scales a normal draw by
 * the current level's sigma and keeps it within that level's bounds. SetLevel copies sigma and
 * bounds from the five-entry table. SetSeed also drops any pending second normal value, so a
 * generator seeded again repeats the same sequence.
 */
#include "editor/app/RandomGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

struct Level {
    double sigma;
    int minimum;
    int maximum;
};
// Spreads in clocks at 480 per quarter note.
constexpr Level kLevels[5] = {{10.0, -20, 20}, {20.0, -40, 40}, {30.0, -60, 60}, {60.0, -120, 120}, {120.0, -240, 240}};

}  // namespace

uint32_t CRandomGenerator::TimeSeed()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

CRandomGenerator::CRandomGenerator(uint32_t seed) : m_state(seed)
{
    SetLevel(2);
}

void CRandomGenerator::SetSeed(uint32_t seed)
{
    m_state = seed;
    m_pending = false;
}

uint32_t CRandomGenerator::Next()
{
    // Unsigned arithmetic wraps the product modulo 2^32, so the state always stays 32 bits.
    m_state = m_state * 1566083941u + 1u;
    return m_state;
}

double CRandomGenerator::Uniform()
{
    // Dividing by 2^32 maps 0 .. 2^32-1 into [0, 1), so 1.0 is never returned.
    return Next() * (1.0 / 4294967296.0);
}

int CRandomGenerator::UniformInt(int n)
{
    return static_cast<int>(Uniform() * n);
}

double CRandomGenerator::Gaussian()
{
    // The second value of the last pair is served from the stored y and factor without drawing
    // again.
    if (m_pending) {
        m_pending = false;
        return m_factor * m_y;
    }
    m_pending = true;
    double s = 0.0;
    do {
        m_x = 2.0 * Uniform() - 1.0;
        m_y = 2.0 * Uniform() - 1.0;
        s = m_x * m_x + m_y * m_y;
    } while (s > 1.0 || s == 0.0);
    m_factor = std::sqrt(-2.0 * std::log(s) / s);
    return m_factor * m_x;
}

int CRandomGenerator::SetLevel(int level)
{
    // An out-of-range level leaves sigma and the bounds unchanged.
    if (level < 0 || level > 4) return 0;
    m_level = level;
    m_sigma = kLevels[level].sigma;
    m_minimum = kLevels[level].minimum;
    m_maximum = kLevels[level].maximum;
    return 1;
}

int CRandomGenerator::GaussianInt()
{
    int x = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // floor rounds toward minus infinity: at level 2 (sigma 30), 0.5 gives 15 and -0.01 gives
        // -1.
        x = static_cast<int>(std::floor(Gaussian() * m_sigma));
        if (x >= m_minimum && x <= m_maximum) return x;
    }
    // Only the second out-of-range draw is clamped, e.g. 75 at level 2 becomes 60.
    return std::clamp(x, m_minimum, m_maximum);
}
