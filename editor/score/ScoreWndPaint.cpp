// The score window's painting: the frames of the background, then the panes in their order,
// the ruler's cursor line, the time-range selection and the sash's drag frame.
#include <QPaintEvent>
#include <QPainter>

#include "editor/controls/DragFeedback.h"
#include "editor/score/ScoreWnd.h"

namespace {

QColor FromColorref(uint32_t c) { return QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF); }

// A one-pixel frame just outside a rectangle.
void FrameAround(QPainter& painter, const QRect& r, const QColor& colour)
{
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(-1, -1, 0, 0));
}

void Tile(QPainter& painter, const QRect& area, const QImage& picture)
{
    if (picture.isNull() || area.width() <= 0 || area.height() <= 0) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (int y = area.top(); y < area.top() + area.height(); y += picture.height()) {
        painter.drawImage(area.left(), y, picture);
    }
    painter.restore();
}

void Blit(QPainter& painter, const QRect& area, const QImage& picture)
{
    if (picture.isNull() || area.width() <= 0 || area.height() <= 0) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.drawImage(area.topLeft(), picture);
    painter.restore();
}

}  // namespace

void CScoreWnd::EraseBackground(QPainter& painter)
{
    const QColor frame = FromColorref(m_skin.scoreValues[0]);
    FrameAround(painter, m_layout.roll, frame);
    FrameAround(painter, m_layout.tabBar, frame);
    FrameAround(painter, m_layout.vScroll, frame);
    m_ruler.EraseBackground(painter);
    // Areas whose panes draw nothing yet keep the frame colour; the roll its background.
    for (const QRect& r : {m_layout.panel, m_layout.tabBar, m_layout.ctrlHeader, m_layout.ctrlGraph}) {
        if (r.width() > 0 && r.height() > 0) painter.fillRect(r, frame);
    }
    if (m_layout.roll.width() > 0 && m_layout.roll.height() > 0) {
        painter.fillRect(m_layout.roll, FromColorref(m_skin.scoreValues[1]));
    }
}

void CScoreWnd::Paint(QPainter& painter)
{
    Blit(painter, m_layout.corner, m_skin.corner);
    Tile(painter, m_layout.leftStrip, m_skin.leftStrip);
    Blit(painter, m_layout.bottomLeft, m_skin.bottomLeft);
    if (m_layout.ruler.width() > 0) {
        m_ruler.Draw(painter);
        m_ruler.ShowCursor(&painter, true);
    }
    DrawTimeRange(painter);
    if (m_sashFeedback.width() > 0) DrawDragRects(painter, &m_sashFeedback, nullptr, rect());
}

void CScoreWnd::DrawTimeRange(QPainter& painter)
{
    if (!HasTimeRange()) return;
    const int x0 = m_ruler.ClockToWindowX(m_ruler.GetRangeStart());
    const int x1 = m_ruler.ClockToWindowX(m_ruler.GetRangeEnd());
    const QRect span(std::min(x0, x1), 0, std::abs(x1 - x0), height());
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor grey = FromColorref(kRangeColour);
    painter.fillRect(span.intersected(m_layout.roll), grey);
    painter.fillRect(span.intersected(m_layout.ctrlGraph.adjusted(0, 8, 0, -4)), grey);
    painter.restore();
}

void CScoreWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    EraseBackground(painter);
    Paint(painter);
}
