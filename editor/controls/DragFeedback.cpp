/*
 * Draws drag feedback by XOR-ing rectangles into a painter, so drawing a shape a second time
 * erases it. DrawDragRects inverts plain rectangles clipped to the clip area. DrawDragBand inverts
 * vertical bands through the clip area plus matching strips on the ruler.
 */
#include "editor/controls/DragFeedback.h"

#include <QPainter>

namespace {

// Inverts an area the way a pattern-invert blit does: destination XOR brush colour.
void Invert(QPainter& painter, const QRect& area, const QColor& colour)
{
    if (area.isEmpty()) return;
    painter.save();
    // XOR with the same colour twice gives back the original pixels; save and restore keep the
    // caller's composition mode.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(area, colour);
    painter.restore();
}

void InvertBands(const QRect& ruler, QPainter& painter, const QRect& rect, const QRect& clip, const QColor& colour)
{
    // Edges are inclusive and the band is built from corner points. For example, rect x 100..140
    // with clip x 120..300 gives a band from 120 to 140.
    const int left = std::max(rect.left(), clip.left());
    const int right = std::min(rect.right(), clip.right());
    if (left > right) return;
    Invert(painter, QRect(QPoint(left, clip.top()), QPoint(right, clip.bottom())), colour);
    // The ruler strip is limited horizontally by the same extent, but vertically it depends only
    // on the ruler rectangle.
    const QRect rulerBand(QPoint(left, ruler.top() + 8), QPoint(right, ruler.bottom() - 4));
    Invert(painter, rulerBand, colour);
}

}  // namespace

void DrawDragRects(QPainter& painter, const QRect* newRect, const QRect* oldRect, const QRect& clip)
{
    const QColor grey(144, 144, 144);
    if (oldRect != nullptr) Invert(painter, oldRect->intersected(clip), grey);
    if (newRect != nullptr) Invert(painter, newRect->intersected(clip), grey);
}

void DrawDragBand(const QRect& ownerRulerRect, QPainter& painter, const QRect& newRect, const QRect* oldRect,
                  const QRect& clip)
{
    const QColor dark(32, 32, 32);
    // The old bands are inverted before the new ones; passing the same rectangle as both leaves
    // the picture unchanged.
    if (oldRect != nullptr) InvertBands(ownerRulerRect, painter, *oldRect, clip, dark);
    InvertBands(ownerRulerRect, painter, newRect, clip, dark);
}
