// Colours as the editor stores and exchanges them: 32-bit values with red in the low byte, green
// in the next and blue in the third. Pure functions, any thread.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

constexpr COLORREF RGB(int red, int green, int blue)
{
    return static_cast<COLORREF>(red & 0xFF) | static_cast<COLORREF>(green & 0xFF) << 8 |
           static_cast<COLORREF>(blue & 0xFF) << 16;
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>(c >> 8 & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>(c >> 16 & 0xFF); }
