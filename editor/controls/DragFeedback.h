// Drag feedback drawn by inversion: each call inverts the areas it is given with a grey brush,
// so drawing the same rectangle twice removes it. Callers erase the old rectangle as they draw
// the new one (or draw and remove one alone). Paints on a raster painter (a widget's back
// image); GUI thread only.
#pragma once

#include <QRect>

class QPainter;

// Inverts each given rectangle, clipped to the clip rectangle, with RGB(144, 144, 144).
void DrawDragRects(QPainter& painter, const QRect* newRect, const QRect* oldRect, const QRect& clip);
// Inverts with RGB(32, 32, 32) a band over the clip rectangle's full height spanning each
// rectangle's horizontal extent (limited to the clip's left and right), and a second band of
// that extent on the owner's ruler rectangle from its top + 8 to its bottom - 4.
void DrawDragBand(const QRect& ownerRulerRect, QPainter& painter, const QRect& newRect, const QRect* oldRect,
                  const QRect& clip);
