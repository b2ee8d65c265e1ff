/*
 * Moves a bitmap knob along its host rectangle and maps linearly between the bound integer and the
 * knob's leading edge over the free length, which is the host length minus the knob length. Create
 * loads the knob strip and splits its height into four frames; SetRange must follow before the
 * mapping gives useful values. The mouse handlers, reached through the panel's routing, write new
 * values straight through the bound pointer and redraw with the painter they are given. Drawing
 * first renders the parent's picture under the host rectangle into an off-screen image, so the
 * knob's previous place is painted over.
 */
#include "editor/controls/PnlFader.h"

#include <QPainter>

#include "editor/controls/ResourceTable.h"

namespace {

// Set while a fader draws its parent's picture under itself, so that no fader draws inside it.
bool g_drawingParent = false;

}  // namespace

// A mask id of 0 means no mask, and the knob is then drawn opaque. Each frame is a quarter of the
// bitmap's height. Always returns 1.
int CPnlFader::Create(const QRect& rect, int id, CPnlItem* parent, bool vertical, int knobBitmapId,
                      int maskBitmapId, int* bound)
{
    CPnlItem::Create(rect, id, parent);
    m_vertical = vertical;
    m_knobBitmapId = knobBitmapId;
    m_maskBitmapId = maskBitmapId;
    m_knob = LoadBitmapResource(knobBitmapId);
    m_mask = maskBitmapId != 0 ? LoadBitmapResource(maskBitmapId) : QImage();
    m_knobWidth = m_knob.width();
    m_knobHeight = m_knob.height() / 4;
    m_bound = bound;
    return 1;
}

void CPnlFader::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void CPnlFader::SetValue(int value)
{
    // The value is not clamped to the range, and an unbound fader drops it.
    if (m_bound != nullptr) *m_bound = value;
}

int CPnlFader::GetValue() const
{
    return m_bound != nullptr ? *m_bound : 0;
}

int CPnlFader::HostStart() const
{
    const QRect host = GetHostRect();
    return m_vertical ? host.top() : host.left();
}

int CPnlFader::HostLength() const
{
    const QRect host = GetHostRect();
    return m_vertical ? host.height() : host.width();
}

// The offset is free * (value - min) / (max - min), computed in 64 bits, and a value equal to the
// maximum jumps straight to the far end. With a host of 100, a knob of 20, a range of 0 to 127 and
// a value of 64, that is 80 * 64 / 127 = 40. An equal minimum and maximum avoids the division and
// leaves the offset at 0.
QRect CPnlFader::KnobRect() const
{
    const QRect host = GetHostRect();
    QRect knob(host.topLeft(), QSize(m_knobWidth, m_knobHeight));
    const int value = GetValue();
    const int free = HostLength() - KnobLength();
    int offset = 0;
    if (value == m_maximum) {
        offset = free;
    } else if (m_minimum != m_maximum && value != m_minimum) {
        offset = static_cast<int>(static_cast<long long>(free) * (value - m_minimum) / (m_maximum - m_minimum));
    }
    if (m_vertical) {
        knob.translate(0, offset);
    } else {
        knob.translate(offset, 0);
    }
    return knob;
}

// Inverse of KnobRect's mapping, pinned at both ends. With a host starting at 10 and 100 long, a
// knob of 20 and a range of 0 to 127, p = 50 gives 127 * 40 / 80 = 63.
int CPnlFader::ValueAtKnobPosition(int p) const
{
    const int start = HostStart();
    const int free = HostLength() - KnobLength();
    // A knob that fills the host has nowhere to go: one position, the minimum.
    if (free <= 0) return m_minimum;
    if (p < start) return m_minimum;
    if (p + KnobLength() > start + HostLength()) return m_maximum;
    return m_minimum + static_cast<int>(static_cast<long long>(m_maximum - m_minimum) * (p - start) / free);
}

void CPnlFader::DrawKnob(QPainter& painter, const QRect& knob) const
{
    if (m_knob.isNull()) return;
    // Only frames 0 and 1 are chosen here: frame 1 while the fader is pressed and bound, otherwise
    // frame 0.
    const int frame = (m_state > 0 && m_bound != nullptr) ? 1 : 0;
    const QRect source(0, frame * m_knobHeight, m_knobWidth, m_knobHeight);
    if (m_mask.isNull()) {
        painter.drawImage(knob.topLeft(), m_knob, source);
        return;
    }
    // The mask's white keeps the background and its black clears the knob's place; the knob
    // (black around its shape) is then laid over it.
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(knob.topLeft(), m_mask, source);
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(knob.topLeft(), m_knob, source);
    painter.restore();
}

void CPnlFader::Draw(QPainter& painter)
{
    // The flag is set while a fader has its parent draw the background, so the parent's pass over
    // its children draws no fader into that background.
    if (g_drawingParent) return;
    const QRect host = GetHostRect();
    const QRect knob = KnobRect();
    // Without a parent, or with an empty host, only the knob is drawn, and its previous place is
    // not cleared.
    if (m_parent == nullptr || host.isEmpty()) {
        DrawKnob(painter, knob);
        return;
    }
    // The buffer starts black and takes the parent's whole drawing, clipped to the host rectangle
    // and shifted to the buffer's origin. The knob is drawn over it before a single copy to the
    // painter.
    QImage back(host.size(), QImage::Format_RGB32);
    back.fill(Qt::black);
    {
        QPainter backPainter(&back);
        backPainter.translate(-host.topLeft());
        backPainter.setClipRect(host);
        g_drawingParent = true;
        m_parent->Draw(backPainter);
        g_drawingParent = false;
        DrawKnob(backPainter, knob);
    }
    painter.drawImage(host.topLeft(), back);
}

// A press on the knob arms a possible drag and returns 1. A press elsewhere jumps the knob so that
// its centre lies under the pointer, and returns 0.
int CPnlFader::OnLButtonDown(QPainter* painter, unsigned, int x, int y)
{
    if (m_bound == nullptr) return 0;
    const QRect knob = KnobRect();
    if (knob.contains(x, y)) {
        m_pressPoint = QPoint(x, y);
        m_knobAtPress = knob;
        m_state = 1;
        m_pressedNotMoved = true;
        m_dragging = false;
        if (painter != nullptr) Draw(*painter);
        return 1;
    }
    SetValue(ValueAtKnobPosition(Along(x, y) - KnobLength() / 2));
    if (painter != nullptr) Draw(*painter);
    return 0;
}

void CPnlFader::OnMouseMove(QPainter* painter, unsigned, int x, int y)
{
    if (m_bound == nullptr) return;
    // Movement across the axis alone does not start a drag. Once dragging, the leading edge
    // follows the pointer's distance from the press point, starting from where the knob was at the
    // press, so the grab point inside the knob stays under the pointer.
    if (m_pressedNotMoved && Along(x, y) != Along(m_pressPoint.x(), m_pressPoint.y())) {
        m_pressedNotMoved = false;
        m_dragging = true;
    }
    if (!m_dragging) return;
    const int distance = Along(x, y) - Along(m_pressPoint.x(), m_pressPoint.y());
    const int start = m_vertical ? m_knobAtPress.top() : m_knobAtPress.left();
    SetValue(ValueAtKnobPosition(start + distance));
    if (painter != nullptr) Draw(*painter);
}

void CPnlFader::OnLButtonUp(QPainter* painter, unsigned flags, int x, int y)
{
    if (m_bound == nullptr) return;
    // The release point is applied as a last move before the press state is cleared, and the knob
    // then redraws in frame 0.
    if (m_dragging) OnMouseMove(painter, flags, x, y);
    m_pressedNotMoved = false;
    m_dragging = false;
    m_state = 0;
    if (painter != nullptr) Draw(*painter);
}
