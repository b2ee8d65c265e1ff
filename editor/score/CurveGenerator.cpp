/*
 * Evaluates an integer curve between a start and an end point, and writes it as a point list.
 * SetEnd derives m_coefficient from the span: the slope for linear, and a base for the logarithmic
 * and exponential kinds. For that reason, SetKind and SetStart must come before it. Evaluate
 * computes y at any x from the start point and the coefficient. GetValueAt instead reads 16-bit
 * entries from a stream for the stream kind. WriteToStream samples Evaluate across the span.
 */
#include "editor/score/CurveGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "seqlib/model/File.h"

namespace {

// Conversion toward zero, held inside int for values that have no int form.
int TruncToInt(double v)
{
    // NaN has no integer form and becomes 0.
    if (std::isnan(v)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Truncating and then clamping makes infinities and huge values saturate at the int limits
    // instead of converting out of range.
    return static_cast<int>(std::clamp(std::trunc(v), lo, hi));
}

int ClampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void PutLe32(uint8_t* p, int32_t v)
{
    // Bytes are stored low byte first.
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

}  // namespace

int CCurveGenerator::SetEnd(int x, int y)
{
    m_endX = x;
    m_endY = y;
    const double dx = double(m_endX) - double(m_startX);
    const double dy = double(m_endY) - double(m_startY);
    // A vertical span gets 1, and a flat span gets 0 below. Evaluate handles a vertical span by
    // returning the end y.
    if (dx == 0) {
        m_coefficient = 1.0f;
        return 1;
    }
    if (dy == 0) {
        m_coefficient = 0.0f;
        return 1;
    }
    switch (m_kind) {
    case kLinear:
        m_coefficient = static_cast<float>(dy / dx);
        return 1;
    case kLogarithmic:  // |dx| ^ (1 / dy)
        // For dx = 8 and dy = 3, the coefficient is 8^(1/3) = 2.
        m_coefficient = static_cast<float>(std::exp(std::log(std::fabs(dx)) / dy));
        return 1;
    case kExponential:  // |dy| ^ (1 / dx)
        m_coefficient = static_cast<float>(std::exp(std::log(std::fabs(dy)) / dx));
        return 1;
    // The stream kind leaves the coefficient as it was.
    case kStream:
        return 1;
    default:
        return 0;
    }
}

void CCurveGenerator::GetLeftPoint(Point* p) const
{
    if (!p) return;
    *p = m_startX > m_endX ? Point{m_endX, m_endY} : Point{m_startX, m_startY};
}

void CCurveGenerator::GetRightPoint(Point* p) const
{
    if (!p) return;
    *p = m_startX > m_endX ? Point{m_startX, m_startY} : Point{m_endX, m_endY};
}

int CCurveGenerator::Evaluate(int x) const
{
    if (m_startX == m_endX) {
        return m_endY;
    }
    const int64_t t = int64_t{x} - m_startX;
    switch (m_kind) {
    case kLinear: {
        // A pitch-bend line over a long span overflows 32 bits in t * dy.
        const int64_t dx = int64_t{m_endX} - m_startX;
        // Division truncates toward zero. From (0, 10) to (100, 110), x = 50 gives 10 + 50 * 100 /
        // 100 = 60.
        return ClampToInt(m_startY + t * (int64_t{m_endY} - m_startY) / dx);
    }
    case kLogarithmic: {
        // start y + ln(|t| + 1) / ln(c); a coefficient of 1 (|dx| = 1) has no finite value.
        const double lnC = std::log(double(m_coefficient));
        if (lnC == 0.0 || std::isnan(lnC)) {
            return m_startY;
        }
        // With coefficient 2 and t = 3, ln 4 / ln 2 = 2 is added to the start y.
        return ClampToInt(int64_t{m_startY} + TruncToInt(std::log(std::fabs(double(t)) + 1.0) / lnC));
    }
    case kExponential: {
        if (m_startY == m_endY) {
            return m_startY;
        }
        // With coefficient 2 and t = 3, the rise is 2^3 - 1 = 7. It is added when the curve climbs
        // and subtracted when it falls.
        const int rise = TruncToInt(std::pow(double(m_coefficient), double(t)) - 1.0);
        return ClampToInt(m_startY < m_endY ? int64_t{m_startY} + rise : int64_t{m_startY} - rise);
    }
    default:
        return 0;
    }
}

int CCurveGenerator::GetValueAt(int x, CFile* stream, int offset) const
{
    if (m_kind != kStream) {
        return Evaluate(x);
    }
    if (!stream) {
        return 0;
    }
    const int64_t index = std::max<int64_t>(0, int64_t{offset} + x);
    const int64_t length = stream->GetLength();
    if (length < 2) {
        return 0;
    }
    // A position past the end reads the last whole entry, never bytes that were not there.
    const int64_t at = std::min(index * 2, (length / 2 - 1) * 2);
    uint8_t b[2] = {0, 0};
    if (stream->Seek(at, 0) < 0 || stream->Read(b, 2) != 2) {
        return 0;
    }
    // The entry is read as an unsigned little-endian value from 0 to 65535.
    return b[0] | (b[1] << 8);
}

int CCurveGenerator::WriteToStream(CFile* stream) const
{
    if (!stream) {
        return 0;
    }
    stream->Seek(0, 0);
    auto write = [stream](int32_t x, int32_t y) {
        uint8_t rec[8];
        PutLe32(rec, x);
        PutLe32(rec + 4, y);
        stream->Write(rec, sizeof rec);
    };
    // A line or a vertical span needs only its two ends.
    if (m_kind == kLinear || m_startX == m_endX) {
        write(m_startX, m_startY);
        write(m_endX, m_endY);
        return 2;
    }
    const int step = m_startX < m_endX ? 1 : -1;
    int lastX = m_startX;
    int lastY = Evaluate(m_startX);
    write(lastX, lastY);
    int count = 1;
    // The loop skips both ends: the start is written before it and the end after it.
    for (int x = m_startX + step; x != m_endX; x += step) {
        const int y = Evaluate(x);
        if (y == lastY) {
            continue;
        }
        // For y values 5 5 5 6 6 6 at x = 0 to 5, the points written are (0,5), (2,5), (3,6) and
        // (5,6), and the function returns 4.
        if (x != lastX + step) {  // close the flat run before the change
            write(x - step, lastY);
            ++count;
        }
        write(x, y);
        ++count;
        lastX = x;
        lastY = y;
    }
    // The end point is always written, even when its y equals the last value written.
    write(m_endX, Evaluate(m_endX));
    return count + 1;
}
