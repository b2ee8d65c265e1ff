/*
 * Draws and toggles a flag the owner binds. Create keeps the pointer and the frame strip. SetCheck
 * and clicks write through that pointer and redraw at once when given a painter. Draw picks its
 * strip frame from Frame().
 */
#include "editor/controls/PnlToggle.h"

#include <QPainter>

#include "editor/controls/ResourceTable.h"

int CPnlToggle::Create(const QRect& rect, int id, CPnlItem* parent, int bitmapId, int* bound)
{
    CPnlItem::Create(rect, id, parent);
    m_strip = LoadBitmapResource(bitmapId);
    m_bound = bound;
    return 1;
}

int CPnlToggle::SetCheck(int value, QPainter* painter)
{
    if (m_bound == nullptr) return 0;
    *m_bound = value;
    if (painter != nullptr) Draw(*painter);
    return 1;
}

int CPnlToggle::GetCheck() const
{
    return m_bound != nullptr ? *m_bound : 0;
}

int CPnlToggle::Frame() const
{
    if (m_bound == nullptr) return 0;
    const bool pressed = m_state > 0;
    // Example: a set flag while m_state is above zero gives frame 3, and a clear flag at rest
    // gives frame 0.
    if (*m_bound != 0) return pressed ? 3 : 2;
    return pressed ? 1 : 0;
}

void CPnlToggle::Draw(QPainter& painter)
{
    if (m_strip.isNull()) return;
    // The strip holds six equal frames, so a 66-pixel strip gives 11-pixel frames, with frame 2
    // starting at row 22; the source is cut to the host size.
    const int frameHeight = m_strip.height() / 6;
    const QRect host = GetHostRect();
    const QRect source(0, Frame() * frameHeight, std::min(m_strip.width(), host.width()),
                       std::min(frameHeight, host.height()));
    painter.drawImage(host.topLeft(), m_strip, source);
}

int CPnlToggle::OnLButtonDown(QPainter* painter, unsigned, int, int)
{
    if (m_bound == nullptr) return 0;
    *m_bound = *m_bound == 1 ? 0 : 1;
    if (painter != nullptr) Draw(*painter);
    return 1;
}
