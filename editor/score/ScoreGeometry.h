// Small geometry helpers of the score's drawing: rectangle edges as the window code counts them
// (one past the last pixel, where Qt's right() and bottom() are the last pixel itself) and
// scaled integer positions. Header only; any thread.
#pragma once

#include <QRect>
#include <cstdint>

inline int Right(const QRect& r)
{
    return r.x() + r.width();
}

inline int Bottom(const QRect& r)
{
    return r.y() + r.height();
}

// a * b / c rounded half away from zero (c > 0); 0 for c == 0.
inline int MulDiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0) return 0;
    const int64_t p = a * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}
