/*
 * Tests window generation: each kind from 0 to 13 at several lengths sums to 2 and is symmetric,
 * kind 200 gives the same window as kind 8, the triangular window and BesselI0 hit known values,
 * and BuildWindow's synthesis window, times the analysis window and its gain, overlap-adds to 1 at
 * a hop of one block.
 */
#include "engine/synth/SynthWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace cx;

TEST(SynthWindow, EveryKindSumsToTwoAndIsSymmetric)
{
    // Kind 13 is included, so the loop also covers one kind past 12.
    for (int kind = 0; kind <= 13; ++kind) {
        // The lengths span the smallest odd one, an even one and a large odd one, so both middle
        // cases of the symmetry check are exercised.
        for (int32_t m : {3, 8, 64, 2049}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " length " << m);
            std::vector<float> w(static_cast<size_t>(m));
            MakeWindow(m, static_cast<uint8_t>(kind), w.data());
            // The sum starts from 0.0, so it is taken in double; the 1e-4 tolerance covers float
            // rounding over up to 2049 samples.
            EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 2.0, 1e-4);
            // Only the first half is compared with its mirror; for odd m the middle sample pairs
            // with itself and is skipped.
            for (int32_t i = 0; i < m / 2; ++i) {
                ASSERT_NEAR(w[static_cast<size_t>(i)], w[static_cast<size_t>(m - 1 - i)], 1e-6) << i;
            }
            if (m % 2 == 1) {  // odd windows peak in the middle
                // Exact equality holds because max_element returns one of the stored samples.
                EXPECT_EQ(*std::max_element(w.begin(), w.end()), w[static_cast<size_t>(m / 2)]);
            }
        }
    }
}

TEST(SynthWindow, KindsAboveTwelveAreThreeTermBlackmanHarris)
{
    std::vector<float> a(65), b(65);
    MakeWindow(65, 8, a.data());
    MakeWindow(65, 200, b.data());
    EXPECT_EQ(a, b);
}

TEST(SynthWindow, TriangularPeakAndBessel)
{
    std::vector<float> w(101);
    MakeWindow(101, kWindowTriangular, w.data());
    // With zero ends and straight sides, 101 points sum to peak × 50, so a sum of 2 needs a peak
    // of 0.04.
    EXPECT_NEAR(w[50], 4.0 / 100.0, 1e-7);
    EXPECT_EQ(w[0], 0.0f);
    const struct {
        double x, i0;
    } cases[] = {{0.0, 1.0}, {1.0, 1.2660658777520082}, {5.0, 27.239871823604442}, {10.0, 2815.716628466254}};
    for (const auto& c : cases)
        EXPECT_NEAR(BesselI0(c.x), c.i0, c.i0 * 1e-12) << c.x;
}

// Overlap-added at a hop of one block, the synthesis window times the analysis window times
// the gain sums to 1: each step's contribution fades out exactly as the next fades in.
TEST(SynthWindow, SynthesisWindowOverlapAddsToOne)
{
    const int32_t block = 256;
    for (uint8_t kind : {0, 3, 8, 10, 11, 12}) {
        for (int32_t factor : {4, 8}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " factor " << factor);
            const int32_t l = block * factor;
            SynthesisWindows windows = BuildWindow(kind, l, 50.0f, block);
            std::vector<float> analysis(static_cast<size_t>(l) + 1);
            // The analysis window gets l + 1 points so it lines up index by index with the
            // synthesis window.
            MakeWindow(l + 1, kind, analysis.data());
            std::vector<double> shape(static_cast<size_t>(l) + 1);
            for (size_t i = 0; i <= static_cast<size_t>(l); ++i)
                shape[i] = windows.synthesis[i] * analysis[i] * windows.gain;
            // Zero outside the two blocks around the middle.
            for (int32_t i = 0; i <= l; ++i) {
                // For example, with l = 1024 and a block of 256, only indices 256..768 may be
                // non-zero.
                if (i < l / 2 - block || i > l / 2 + block) {
                    ASSERT_EQ(windows.synthesis[static_cast<size_t>(i)], 0.0f) << i;
                }
            }
            // Each point of the rising block is paired with the point one block later in the
            // falling block, as in overlap-add at a hop of one block.
            for (int32_t i = l / 2 - block; i < l / 2; ++i)
                ASSERT_NEAR(shape[static_cast<size_t>(i)] + shape[static_cast<size_t>(i + block)], 1.0, 1e-5) << i;
            // A centre of exactly 1 also forces the shape to be 0 where the span begins, since
            // those two points pair up.
            EXPECT_NEAR(shape[static_cast<size_t>(l / 2)], 1.0, 1e-6);
        }
    }
}

TEST(SynthWindow, EngineWindowIsZeroOutsideItsSpan)
{
    SynthesisWindows windows = BuildWindow(kWindowBlackmanHarris4Min, 2048, 50.0f, 256);
    ASSERT_EQ(windows.synthesis.size(), 2049u);
    for (int32_t i = 0; i <= 2048; ++i) {
        // 769..1279 is 1024 ± 255: the points a full block from the middle are already zero,
        // leaving 511 non-zero points.
        const bool inside = i >= 769 && i <= 1279;
        EXPECT_EQ(windows.synthesis[static_cast<size_t>(i)] != 0.0f, inside) << i;
    }
    EXPECT_EQ(windows.reciprocal[0], 0.0f);
    EXPECT_EQ(windows.reciprocal[2048], 0.0f);
    // The gain is bound to the middle reciprocal by a fixed ratio, checked to 1e-3.
    EXPECT_NEAR(windows.gain, windows.reciprocal[1024] * 2.7874565124512, 1e-3);
}
