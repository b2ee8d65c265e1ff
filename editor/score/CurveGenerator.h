// Turns two end points into a curve of integer values: linear, logarithmic, exponential, or a
// copy of a stream of 16-bit values. The caller sets the kind, the start and then the end point
// (the end computes the shape constant), and evaluates single x positions or writes the curve
// as a thinned list of {x, y} points into a stream. A value object that owns nothing; any
// single thread. A kind outside 1..4 is refused by SetEnd and evaluates to 0.
#pragma once

#include <cstdint>

class CFile;

class CCurveGenerator {
public:
    enum Kind { kLinear = 1, kLogarithmic = 2, kExponential = 3, kStream = 4 };

    struct Point {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const Point&) const = default;
    };

    CCurveGenerator() = default;
    virtual ~CCurveGenerator() = default;

    int SetKind(int kind)
    {
        m_kind = kind;
        return 1;
    }
    void SetStart(int x, int y)
    {
        m_startX = x;
        m_startY = y;
    }
    void SetStart(const Point& p) { SetStart(p.x, p.y); }
    // Stores the end point and computes the shape constant: 1, or 0 for an unknown kind.
    int SetEnd(int x, int y);
    int SetEnd(const Point& p) { return SetEnd(p.x, p.y); }

    void GetLeftPoint(Point* p) const;
    void GetRightPoint(Point* p) const;
    int GetKind() const { return m_kind; }
    float GetCoefficient() const { return m_coefficient; }

    int Evaluate(int x) const;
    // Kind 4: the 16-bit value at entry max(0, offset + x) of the stream (a read past its end
    // gives the last entry, an empty stream 0); other kinds: Evaluate(x).
    int GetValueAt(int x, CFile* stream, int offset) const;
    // Writes the curve from start to end as little-endian {x, y} pairs from the stream's
    // beginning: each change of value, a flat run closed by a point at its last x, and the end
    // point; returns the number of points written.
    int WriteToStream(CFile* stream) const;

private:
    int m_kind = 0;
    int32_t m_startX = 0;
    int32_t m_startY = 0;
    int32_t m_endX = 0;
    int32_t m_endY = 0;
    float m_coefficient = 0.0f;
};
