#include "engine/synth/JitterTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cx {

namespace {

// A fixed 32-bit linear congruential sequence: the tables must not depend on the platform.
class FixedSequence {
public:
    explicit FixedSequence(uint32_t seed) : state_(seed) {}
    // Uniform in (0, 1).
    double Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return ((state_ >> 8) + 0.5) / 16777216.0;
    }

private:
    uint32_t state_;
};

std::array<double, kJitterTableSize> MakeJitter()
{
    constexpr int n = kJitterTableSize;
    constexpr double kDeviation = 7.9;  // cents
    constexpr double kLowest = -20.405;
    constexpr double kHighest = 18.061;
    constexpr int kSmoothing = 6;       // frames each side: a slow wander, never a step
    FixedSequence random(0x6a177e5u);
    std::array<double, n> noise{};
    for (double& v : noise)
        v = random.Next() - 0.5;
    // Circular Hann-weighted moving average, so the table wraps without a jump.
    std::array<double, n> smooth{};
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        double weights = 0.0;
        for (int k = -kSmoothing; k <= kSmoothing; ++k) {
            const double w = 0.5 + 0.5 * std::cos(M_PI * k / (kSmoothing + 1));
            sum += w * noise[static_cast<size_t>((i + k + n) % n)];
            weights += w;
        }
        smooth[static_cast<size_t>(i)] = sum / weights;
    }
    double mean = 0.0;
    for (double v : smooth)
        mean += v;
    mean /= n;
    double power = 0.0;
    for (double v : smooth)
        power += (v - mean) * (v - mean);
    const double scale = kDeviation / std::sqrt(power / n);
    for (double& v : smooth)
        v = (v - mean) * scale;
    // Each side scaled to its bound: the pitch never wanders further than the voice should.
    double lowest = 0.0;
    double highest = 0.0;
    for (double v : smooth) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    for (double& v : smooth)
        v *= v < 0.0 ? kLowest / lowest : kHighest / highest;
    return smooth;
}

std::array<float, kRandomTableSize> MakeRandom()
{
    FixedSequence random(0x5eed1024u);
    std::array<float, kRandomTableSize> table{};
    for (float& v : table)
        v = static_cast<float>(random.Next());
    table[0] = 0.545868f;  // the instance's first jitter phase comes from here: 288
    return table;
}

}  // namespace

const std::array<double, kJitterTableSize>& JitterTable()
{
    static const std::array<double, kJitterTableSize> table = MakeJitter();
    return table;
}

const std::array<float, kRandomTableSize>& RandomTable()
{
    static const std::array<float, kRandomTableSize> table = MakeRandom();
    return table;
}

}  // namespace cx
