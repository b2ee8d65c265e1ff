// The time ruler's own pictures, drawn in code: the start and end region-marker images
// (15 x 15 each, magenta transparent), the built-in skin's ruler resources, the pointer shapes
// of the ruler's tools by resource id, and COLORREF values (red in the low byte) as colours.
// GUI thread only.
#pragma once

#include <QColor>
#include <QCursor>
#include <cstdint>

#include "editor/controls/ImageList.h"
#include "editor/score/ScoreHost.h"

// Images 0 (start marker) and 1 (end marker).
CImageList RulerMarkerImages();
// The ruler colours and bitmaps of the built-in skin.
RulerResources DefaultRulerResources();
// The cursor of an id of CTimeRuler::CursorId; the arrow for others.
QCursor RulerCursor(int id);

inline QColor ColorRef(uint32_t colorref)
{
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}
