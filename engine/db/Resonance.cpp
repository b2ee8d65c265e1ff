#include "engine/db/Resonance.h"

#include "engine/db/ChunkFactory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace cx {

namespace {

constexpr int kRows = CResonance::kTableRows;
constexpr int kColumns = CResonance::kTableColumns;
constexpr double kColumnStepHz = 5.0;
constexpr double kRowStepHz = 10.0;

using Cell = CResonance::Cell;

// Values are kept to eight decimal places, as the stored tables were.
double RoundTo8(double x)
{
    return std::round(x * 1e8) / 1e8;
}

void BuildRow(Cell* row, int j)
{
    const double bandwidth = CResonance::kMinBandwidth + kRowStepHz * j;
    // Linear phase term of the analysis window, slightly dependent on the bandwidth.
    const double k = 4.0 * std::numbers::pi / 44100.0 - 6.76e-9 * bandwidth;
    for (int i = 0; i < kColumns; ++i) {
        const double df = kColumnStepHz * i;
        const double x = 2.0 * df / bandwidth;
        // Lorentzian peak narrowed by a Gaussian taper:
        //   M = 1 / (1 + (2 df / B)^2) * e^(-2.4324e-7 df^2)
        const double lorentz = 1.0 / (1.0 + x * x);
        const double taper = std::exp(-2.4324e-7 * df * df);
        row[i].magnitude = RoundTo8(lorentz * taper);
        //   phi = -2 atan(2 df / B) + k df
        row[i].phase = RoundTo8(-2.0 * std::atan(x) + k * df);
    }
    row[0].magnitude = 1.00000007;  // the peak as the tables have always held it
    row[0].phase = 0.0;
}

// The tables' storage and which rows are built. The storage is reserved whole but left
// uninitialised, so the pages of rows never built are never touched.
struct TableStore {
    std::mutex lock;
    std::unique_ptr<Cell[]> cells;
    bool built[kRows] = {};

    // Row j, built if it was not (lock held).
    Cell* Row(int j)
    {
        if (!cells)
            cells = std::make_unique_for_overwrite<Cell[]>(size_t(kRows) * kColumns);
        Cell* row = &cells[size_t(j) * kColumns];
        if (!built[j]) {
            BuildRow(row, j);
            built[j] = true;
        }
        return row;
    }
};

TableStore& Store()
{
    static TableStore store;
    return store;
}

const Cell* RowOf(int j)
{
    TableStore& store = Store();
    const std::lock_guard hold(store.lock);
    return store.Row(j);
}

// ln 10 / 20: lin(d) = 32768 * e^(d * this)
constexpr double kDbToNeper = 0.1151292546497;
constexpr double kCentsPerNeper = 1731.2340490668694;  // 1200 / ln 2
constexpr double kUnvoiced = -3.4028235e38;

double CentsFrom440(double hz)
{
    return hz > 0.0 ? std::log(hz * (1.0 / 440.0)) * kCentsPerNeper : kUnvoiced;
}

}  // namespace

const CResonance::Cell* CResonance::BuildRowPair(int j)
{
    TableStore& store = Store();
    const std::lock_guard hold(store.lock);
    store.Row(j + 1);
    const Cell* row = store.Row(j);
    s_rowPairs[j].store(row, std::memory_order_release);
    return row;
}

CResonance::CResonance()
    : CChunk(ChunkTag("RESO"))
{
    Set(1000.0, -20.0, 200.0);
}

int CResonance::ReadBody(CChunkStream&)
{
    return 0;
}

int CResonance::WriteBody(CChunkStream&)
{
    return 0;
}

void CResonance::Set(double frequency, double gain, double bandwidth)
{
    m_frequency = frequency;
    m_gain = gain;
    m_bandwidth = std::clamp(bandwidth, kMinBandwidth, kMaxBandwidth);
    if (std::isnan(bandwidth))
        m_bandwidth = kMinBandwidth;
    m_amplitude = std::exp2(gain * kDbToNeper * std::numbers::log2e) * 32768.0;
    // Row y = min((B - 20) / 10, 147): bandwidth 1500 reads row 147 with fy = 0.
    const double y = std::min((m_bandwidth - kMinBandwidth) * 0.1, double(kRows - 2));
    m_rowIndex = int(y);
    m_fy = y - m_rowIndex;
}

int CResonance::CopyTo(CResonance* destination) const
{
    if (destination)
        destination->Set(m_frequency, m_gain, m_bandwidth);
    return 0;
}

double CResonance::MagnitudeNoCutoff(double f) const
{
    double df = std::fabs(f - m_frequency);
    if (std::isnan(df))
        df = 0.0;
    double fx;
    const Cell* r0 = CellAt(df, fx);
    return Bilinear<&Cell::magnitude>(r0, fx, m_fy) * m_amplitude;
}

int CResonance::Morph(const CResonance* b, CResonance* destination, float factor) const
{
    if (!b || !destination)
        return 0;
    const double w = factor;
    const double ca = CentsFrom440(m_frequency);
    // a's pitch from its frequency rounded to float32; the rounding changes the frequency by a
    // ratio 1 + x with |x| < 2^-24, whose logarithm x - x^2 / 2 is exact to double precision.
    const double rounded = double(float(m_frequency));
    double caFloat;
    if (rounded > 0.0 && m_frequency > 0.0 && std::isfinite(rounded)) {
        const double x = (rounded - m_frequency) / m_frequency;
        caFloat = ca + (x - x * x * 0.5) * kCentsPerNeper;
    } else {
        caFloat = CentsFrom440(rounded);
    }
    const double cb = CentsFrom440(b->m_frequency);
    const float c = float(ca + (cb - caFloat) * w);
    // A mix that stays at the unvoiced mark, or so far below it that it is inaudible, is 0 Hz.
    const double frequency = c == float(kUnvoiced) ? 0.0 : 440.0 * std::exp2(double(c) * 0.00083333335);
    const double gain = m_gain + (b->m_gain - m_gain) * w;
    const double bandwidth = m_bandwidth + (b->m_bandwidth - m_bandwidth) * w;
    destination->Set(frequency, gain, bandwidth);
    return 0;
}

double CResonance::TableMagnitude(int row, int column)
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return 0.0;
    return (row < kRows - 1 ? RowPair(row) : RowOf(row))[column].magnitude;
}

double CResonance::TablePhase(int row, int column)
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return 0.0;
    return (row < kRows - 1 ? RowPair(row) : RowOf(row))[column].phase;
}

bool CResonance::RowBuilt(int row)
{
    TableStore& store = Store();
    const std::lock_guard hold(store.lock);
    return row >= 0 && row < kRows && store.built[row];
}

int CResonance::RowsBuilt()
{
    TableStore& store = Store();
    const std::lock_guard hold(store.lock);
    return int(std::count(std::begin(store.built), std::end(store.built), true));
}


}  // namespace cx
