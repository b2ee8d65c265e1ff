// CResonance: one resonance peak of the timbre model (centre frequency, gain, bandwidth) and
// its response, read from two constant 149 x 1601 tables (magnitude and phase over bandwidth
// and distance from the centre) shared by every resonance. The tables are built row by row at
// the first evaluation that needs a row (a database load builds none; a song touches the few
// bandwidths its voice uses), under a lock; a built row is published through an atomic pointer
// and only read after that, so any thread may evaluate. A resonance belongs to one frame and is
// changed only by that frame's thread. Nothing fails: bandwidths are limited to [20, 1500] Hz
// and null arguments make a call do nothing.
#pragma once

#include "engine/db/Chunk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace cx {

class CResonance : public CChunk {
public:
    static constexpr int kTableRows = 149;      // bandwidth 20 + 10 j Hz, j = 0..148
    static constexpr int kTableColumns = 1601;  // distance 5 i Hz, i = 0..1600
    static constexpr double kMinBandwidth = 20.0;
    static constexpr double kMaxBandwidth = 1500.0;
    static constexpr double kCutoffDistance = 3000.0;  // Hz; farther bins contribute nothing

    CResonance();

    // Body hooks: a resonance takes its values from its owner, never from a "RESO" body.
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    void Set(double frequency, double gain, double bandwidth);
    void SetFrequency(double hz) { Set(hz, m_gain, m_bandwidth); }
    void SetGain(double db) { Set(m_frequency, db, m_bandwidth); }
    void SetBandwidth(double hz) { Set(m_frequency, m_gain, hz); }

    int CopyTo(CResonance* destination) const;

    // Amplitude at f Hz (linear, 32768 = 0 dB); 0.0 farther than 3000 Hz from the centre.
    // (Inline: the model evaluates these for every resonance of every sinusoid.)
    double Magnitude(double f) const
    {
        const double df = std::fabs(f - m_frequency);
        if (!(df <= kCutoffDistance))
            return 0.0;
        double fx;
        const Cell* r0 = CellAt(df, fx);
        return Bilinear<&Cell::magnitude>(r0, fx, m_fy) * m_amplitude;
    }
    double MagnitudeNoCutoff(double f) const;
    // Magnitude and phase at once; the phase is 0 below the centre frequency.
    void Response(double f, double* magnitude, double* phase) const
    {
        double m = 0.0;
        double ph = 0.0;
        const double df = std::fabs(f - m_frequency);
        if (df <= kCutoffDistance) {
            double fx;
            const Cell* r0 = CellAt(df, fx);
            m = Bilinear<&Cell::magnitude>(r0, fx, m_fy) * m_amplitude;
            if (f >= m_frequency)
                ph = Bilinear<&Cell::phase>(r0, fx, m_fy);
        }
        if (magnitude)
            *magnitude = m;
        if (phase)
            *phase = ph;
    }

    // The phase of Response alone.
    double Phase(double f) const
    {
        const double df = std::fabs(f - m_frequency);
        if (!(df <= kCutoffDistance) || !(f >= m_frequency))
            return 0.0;
        double fx;
        const Cell* r0 = CellAt(df, fx);
        return Bilinear<&Cell::phase>(r0, fx, m_fy);
    }

    // Mixes this resonance (a) with b: frequency in cents, gain and bandwidth linearly.
    int Morph(const CResonance* b, CResonance* destination, float factor) const;

    double Frequency() const { return m_frequency; }
    double Gain() const { return m_gain; }
    double Amplitude() const { return m_amplitude; }
    double Bandwidth() const { return m_bandwidth; }

    // The shared tables, row j (bandwidth 20 + 10 j Hz), column i (distance 5 i Hz).
    static double TableMagnitude(int row, int column);
    static double TablePhase(int row, int column);
    // Whether row j is built yet, and how many are (for tests and benchmarks).
    static bool RowBuilt(int row);
    static int RowsBuilt();

    // One cell of both tables: a read touches the same cache lines for both.
    struct Cell {
        double magnitude;
        double phase;
    };

private:
    // Cell of column x = min(df / 5, 1599) in the row chosen by the bandwidth.
    const Cell* CellAt(double df, double& fx) const
    {
        const double x = std::min(df * 0.2, double(kTableColumns - 2));
        const int i = int(x);
        fx = x - i;
        return RowPair(m_rowIndex) + i;
    }
    // Row j of the tables with row j + 1 behind it, both built.
    static const Cell* RowPair(int j)
    {
        const Cell* row = s_rowPairs[j].load(std::memory_order_acquire);
        return row ? row : BuildRowPair(j);
    }
    static const Cell* BuildRowPair(int j);
    // a = T[j][i] + (T[j][i+1] - T[j][i]) fx, b likewise in row j+1, value = a + (b - a) fy.
    template <double Cell::*Field>
    static double Bilinear(const Cell* r0, double fx, double fy)
    {
        const Cell* r1 = r0 + kTableColumns;
        const double a = r0[0].*Field + (r0[1].*Field - r0[0].*Field) * fx;
        const double b = r1[0].*Field + (r1[1].*Field - r1[0].*Field) * fx;
        return a + (b - a) * fy;
    }

    // Row j of the tables once rows j and j + 1 are built, else null.
    static inline std::atomic<const Cell*> s_rowPairs[kTableRows - 1] = {};

    int m_rowIndex = 0;          // row chosen by the bandwidth
    double m_fy = 0.0;           // position between that row and the next
    double m_frequency = 1000.0;
    double m_gain = -20.0;
    double m_amplitude = 3276.8;
    double m_bandwidth = 200.0;
};

}  // namespace cx
