/*
 * Tests of CResonance and its shared precomputed response tables. A table row is a bandwidth in 10
 * Hz steps from 20 Hz and a column is a distance from the centre in 5 Hz steps. The tests check
 * the stored entries against known values and the closed-form rules, check that rows are built
 * only when first evaluated, also with many threads at once, and check how a resonance reads the
 * tables: its limits, cutoff, interpolation, phase, morphing and handling of bad numbers. The
 * table tests call the static table readers directly, while the resonance tests go through
 * Magnitude and Response on instances.
 */
#include "engine/db/Resonance.h"

#include "engine/db/ChunkFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace cx {
namespace {

// One expected table value at a bandwidth and a distance from the centre, both in Hz.
struct TableEntry {
    double bandwidth;
    double distance;
    double magnitude;
    double phase;
};

// Entries the stored tables are known to hold.
constexpr TableEntry kTelling[] = {
    {20, 5, 0.79999519, -0.92587114},   {20, 10, 0.49998787, -1.56794816},
    {20, 500, 0.00037625, -2.95918982}, {20, 3000, 0.00000125, -2.28048189},
    {200, 200, 0.19806358, -2.15757776}, {1500, 500, 0.6514617, -1.03860204},
    {1500, 3000, 0.00659078, -1.82758212},
};

// Bandwidth 20 Hz is row 0 and each row adds 10 Hz, so 1500 Hz is row 148.
int Row(double bandwidth) { return int(std::lround((bandwidth - 20) / 10)); }
// Each column adds 5 Hz, so 3000 Hz is column 600 and 8000 Hz column 1600.
int Column(double distance) { return int(std::lround(distance / 5)); }

TEST(ResonanceTables, HoldTheTellingEntries)
{
    for (const TableEntry& e : kTelling) {
        SCOPED_TRACE(testing::Message() << "B " << e.bandwidth << " df " << e.distance);
        EXPECT_NEAR(CResonance::TableMagnitude(Row(e.bandwidth), Column(e.distance)), e.magnitude, 3e-6);
        EXPECT_NEAR(CResonance::TablePhase(Row(e.bandwidth), Column(e.distance)), e.phase, 4e-4);
    }
    // The far end: magnitude 0, phase within the looser far tolerance.
    EXPECT_EQ(CResonance::TableMagnitude(Row(1500), Column(8000)), 0.0);
    EXPECT_NEAR(CResonance::TablePhase(Row(1500), Column(8000)), -0.76415965, 0.01);
}

TEST(ResonanceTables, PeakColumnAndShapeInEveryRow)
{
    for (int j = 0; j < CResonance::kTableRows; ++j) {
        const double bandwidth = 20.0 + 10.0 * j;
        // Column 0 is the centre: the same peak value and phase 0 in every row.
        EXPECT_EQ(CResonance::TableMagnitude(j, 0), 1.00000007);
        EXPECT_EQ(CResonance::TablePhase(j, 0), 0.0);
        EXPECT_EQ(CResonance::TableMagnitude(j, 1600), 0.0) << "row " << j;
        // The magnitude falls monotonically from the peak.
        for (int i = 1; i < CResonance::kTableColumns; ++i)
            ASSERT_LE(CResonance::TableMagnitude(j, i), CResonance::TableMagnitude(j, i - 1)) << j << "," << i;
        // Within 3e-6 of the rule everywhere and the phase within 4e-4 up to 3000 Hz.
        for (int i = 1; i < CResonance::kTableColumns; i += 7) {
            const double df = 5.0 * i;
            const double x = 2 * df / bandwidth;
            const double rule = 1 / (1 + x * x) * std::exp(-2.4324e-7 * df * df);
            ASSERT_NEAR(CResonance::TableMagnitude(j, i), rule, 3e-6);
            if (df <= 3000) {
                const double k = 4 * std::numbers::pi / 44100 - 6.76e-9 * bandwidth;
                ASSERT_NEAR(CResonance::TablePhase(j, i), -2 * std::atan(x) + k * df, 4e-4);
            }
        }
    }
    // Outside the table reads nothing.
    EXPECT_EQ(CResonance::TableMagnitude(-1, 0), 0.0);
    // Column 1601 is one past the last column.
    EXPECT_EQ(CResonance::TablePhase(0, 1601), 0.0);
}

// The value the rules give at bandwidth row j and distance column i (magnitude, phase).
std::pair<double, double> Rule(int j, int i)
{
    const double bandwidth = 20.0 + 10.0 * j, df = 5.0 * i;
    const double x = 2 * df / bandwidth;
    const double k = 4 * std::numbers::pi / 44100 - 6.76e-9 * bandwidth;
    return {1 / (1 + x * x) * std::exp(-2.4324e-7 * df * df), -2 * std::atan(x) + k * df};
}

TEST(ResonanceTables, RowsAreBuiltWhenFirstEvaluated)
{
    // Setting a resonance (as reading a database does) builds nothing.
    const int before = CResonance::RowsBuilt();
    CResonance r;
    // (1234 - 20) / 10 = 121.4 gives the row and its fraction.
    r.Set(1000, 0, 1234);  // row 121, 0.4 of the way to row 122
    EXPECT_EQ(CResonance::RowsBuilt(), before);

    // The first evaluation builds its row and the next, and reads them as the rules say.
    const double m = r.Magnitude(1050) / 32768;
    EXPECT_TRUE(CResonance::RowBuilt(121));
    EXPECT_TRUE(CResonance::RowBuilt(122));
    // Other tests may already have built rows, so at most two new ones may appear here.
    EXPECT_LE(CResonance::RowsBuilt(), before + 2);
    const double a = Rule(121, 10).first, b = Rule(122, 10).first;
    // Rows 121 and 122 blend by the fraction 0.4.
    EXPECT_NEAR(m, a + (b - a) * 0.4, 3e-6);
    EXPECT_FALSE(CResonance::RowBuilt(-1));
    EXPECT_FALSE(CResonance::RowBuilt(CResonance::kTableRows));
}

TEST(ResonanceTables, FirstEvaluationsOnManyThreadsAgree)
{
    // Threads race to build every row; each reads what one thread alone reads afterwards.
    constexpr int kThreads = 6;
    auto sweep = [] {
        std::vector<double> out;
        CResonance r;
        // 7 Hz steps from 20 to 1497 Hz; each evaluation builds its row and the next, which
        // together must cover the whole table.
        for (double bandwidth = 20; bandwidth <= 1500; bandwidth += 7) {
            r.Set(3000, -6, bandwidth);
            // One frequency below the centre and three above it within the 3000 Hz cutoff.
            for (double f : {2500.0, 3001.0, 3333.3, 5900.0}) {
                double m = 0, ph = 0;
                r.Response(f, &m, &ph);
                out.push_back(m);
                out.push_back(ph);
            }
        }
        return out;
    };
    std::vector<std::vector<double>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[size_t(t)] = sweep(); });
    for (std::thread& t : threads)
        t.join();
    const std::vector<double> alone = sweep();
    for (const auto& result : results)
        EXPECT_EQ(result, alone);
    EXPECT_EQ(CResonance::RowsBuilt(), CResonance::kTableRows);
}

TEST(Resonance, DefaultsAndSetLimits)
{
    CResonance r;
    EXPECT_EQ(r.Tag(), ChunkTag("RESO"));
    EXPECT_EQ(r.Frequency(), 1000.0);
    EXPECT_EQ(r.Gain(), -20.0);
    EXPECT_EQ(r.Bandwidth(), 200.0);
    // Gain -20 dB gives 32768 * 10^(-20 / 20) = 3276.8.
    EXPECT_NEAR(r.Amplitude(), 3276.8, 1e-9);
    // At its centre the magnitude is the amplitude times the column-0 value.
    EXPECT_NEAR(r.Magnitude(1000.0), 3276.8 * 1.00000007, 1e-9);

    r.Set(500, 0, 5);
    // Bandwidths below 20 Hz are raised to 20.
    EXPECT_EQ(r.Bandwidth(), 20.0);
    EXPECT_NEAR(r.Amplitude(), 32768.0, 1e-9);
    r.SetBandwidth(2000);
    // Bandwidths above 1500 Hz are lowered to 1500.
    EXPECT_EQ(r.Bandwidth(), 1500.0);
    r.SetGain(6);
    // Gain 6 dB gives 32768 * 10^(6 / 20).
    EXPECT_NEAR(r.Amplitude(), 32768 * std::pow(10.0, 0.3), 1e-8);
    EXPECT_EQ(r.Frequency(), 500.0);
    r.SetFrequency(700);
    EXPECT_EQ(r.Frequency(), 700.0);
    // Each setter leaves the other values as they were.
    EXPECT_EQ(r.Gain(), 6.0);
}

TEST(Resonance, CutoffAndReadPositions)
{
    CResonance r;
    r.Set(4000, 0, 20);
    // The cutoff is inclusive: 7000 Hz is exactly 3000 Hz above 4000 Hz.
    EXPECT_GT(r.Magnitude(7000.0), 0.0);  // exactly 3000 Hz away is evaluated
    EXPECT_EQ(r.Magnitude(7000.5), 0.0);
    // 999.5 Hz is 3000.5 Hz below the centre, so the cutoff applies on both sides.
    EXPECT_EQ(r.Magnitude(999.5), 0.0);
    EXPECT_GT(r.MagnitudeNoCutoff(7000.5), 0.0);
    // The telling entry, through the reader.
    EXPECT_NEAR(r.Magnitude(4005.0), 32768 * 0.79999519, 32768 * 3e-6);
    // Halfway between two columns: linear interpolation.
    const double mid = r.Magnitude(4002.5) / 32768;
    EXPECT_NEAR(mid, (CResonance::TableMagnitude(0, 0) + CResonance::TableMagnitude(0, 1)) / 2, 1e-12);
    // Far beyond the table reads the 7995 Hz column; bandwidth 1500 reads row 147.
    r.Set(0, 0, 1500);
    EXPECT_NEAR(r.MagnitudeNoCutoff(20000.0) / 32768, CResonance::TableMagnitude(147, 1599), 1e-15);
    // Between two rows.
    r.Set(0, 0, 25);
    // Bandwidth 25 lies halfway between rows 0 and 1, and 5 Hz away is column 1.
    EXPECT_NEAR(r.Magnitude(5.0) / 32768,
                (CResonance::TableMagnitude(0, 1) + CResonance::TableMagnitude(1, 1)) / 2, 1e-12);
}

TEST(Resonance, ResponsePhaseOnlyAboveTheCentre)
{
    CResonance r;
    r.Set(2000, -6, 200);
    double m = -1, ph = -1;
    // Below the centre only the magnitude is given and the phase is 0.
    r.Response(1900, &m, &ph);
    EXPECT_EQ(ph, 0.0);
    EXPECT_DOUBLE_EQ(m, r.Magnitude(1900));
    r.Response(2100, &m, &ph);
    EXPECT_LT(ph, 0.0);
    // (200 - 20) / 10 = 18 is the row and 100 Hz above the centre is column 20.
    EXPECT_NEAR(ph, CResonance::TablePhase(18, 20), 1e-12);
    EXPECT_DOUBLE_EQ(m, r.Magnitude(2100));
    // 3000.5 Hz above the centre is past the cutoff, so both values are 0.
    r.Response(5000.5, &m, &ph);
    EXPECT_EQ(m, 0.0);
    EXPECT_EQ(ph, 0.0);
}

TEST(Resonance, MorphInCentsAndNullArguments)
{
    struct Case {
        double fa, fb;
        float w;
        double expected;
    } cases[] = {{220, 880, 0.5f, 440}, {0, 880, 0.5f, 0}, {880, 0, 0.5f, 0}, {0, 0, 0.3f, 0},
                 {440, 880, 0.0f, 440}, {440, 880, 1.0f, 880}};
    for (const Case& c : cases) {
        CResonance a, b, d;
        a.Set(c.fa, -10, 100);
        b.Set(c.fb, -30, 300);
        EXPECT_EQ(a.Morph(&b, &d, c.w), 0);
        EXPECT_NEAR(d.Frequency(), c.expected, 1e-3) << c.fa << " " << c.fb << " " << c.w;
        // Gain and bandwidth morph linearly: -10 to -30 dB and 100 to 300 Hz.
        EXPECT_NEAR(d.Gain(), -10 - 20 * c.w, 1e-6);
        EXPECT_NEAR(d.Bandwidth(), 100 + 200 * c.w, 1e-4);
    }
    // Factor 0 copies a, bandwidth limited.
    CResonance a, b, d;
    a.Set(1234, -3, 5);
    b.Set(3000, -40, 900);
    a.Morph(&b, &d, 0.0f);
    EXPECT_NEAR(d.Frequency(), 1234, 1e-3);
    EXPECT_EQ(d.Gain(), -3);
    // a's bandwidth 5 was already raised to 20 by Set, so factor 0 copies 20.
    EXPECT_EQ(d.Bandwidth(), 20);
    CResonance untouched;
    // Null arguments return 0 and leave the destination at its defaults.
    EXPECT_EQ(a.Morph(nullptr, &untouched, 0.5f), 0);
    EXPECT_EQ(a.Morph(&b, nullptr, 0.5f), 0);
    EXPECT_EQ(a.CopyTo(nullptr), 0);
    EXPECT_EQ(untouched.Frequency(), 1000.0);
    a.CopyTo(&untouched);
    EXPECT_EQ(untouched.Frequency(), 1234.0);
    EXPECT_EQ(untouched.Bandwidth(), 20.0);
}

TEST(Resonance, BadNumbersNeverReadOutsideTheTables)
{
    CResonance r;
    // NaN input is pushed to the lowest bandwidth, 20 Hz, so the tables are never read at a NaN
    // position.
    r.Set(NAN, NAN, NAN);
    EXPECT_EQ(r.Bandwidth(), 20.0);
    EXPECT_EQ(r.Magnitude(100), 0.0);
    double m = 1, ph = 1;
    r.Response(100, &m, &ph);
    EXPECT_EQ(m, 0.0);
    r.Set(1000, 0, INFINITY);
    EXPECT_EQ(r.Bandwidth(), 1500.0);
    // A NaN result would fail this comparison, so it checks that an infinite frequency still gives
    // a number.
    EXPECT_GT(r.MagnitudeNoCutoff(INFINITY), -1.0);
}

TEST(Resonance, FactoryMakesResonances)
{
    // The "RESO" tag must make a CResonance with the default 1000 Hz.
    auto chunk = ChunkFactory::Instance().Create(ChunkTag("RESO"));
    ASSERT_NE(chunk, nullptr);
    auto* r = dynamic_cast<CResonance*>(chunk.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Frequency(), 1000.0);
}

}  // namespace
}  // namespace cx
