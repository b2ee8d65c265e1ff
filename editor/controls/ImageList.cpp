#include "editor/controls/ImageList.h"

#include <QPainter>

int CImageList::Add(const QImage& strip)
{
    if (m_size.isEmpty() || strip.isNull() || strip.height() < m_size.height()) return -1;
    const int count = strip.width() / m_size.width();
    if (count == 0) return -1;
    const int first = GetImageCount();
    for (int i = 0; i < count; ++i) {
        m_images.push_back(strip.copy(i * m_size.width(), 0, m_size.width(), m_size.height()));
    }
    return first;
}

bool CImageList::Draw(QPainter& painter, int index, const QPoint& at) const
{
    if (index < 0 || index >= GetImageCount()) return false;
    painter.drawImage(at, m_images[static_cast<size_t>(index)]);
    return true;
}
