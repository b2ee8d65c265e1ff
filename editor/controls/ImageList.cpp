/*
 * Cuts strips into fixed-size pictures, draws them by index, and makes pixels of a key colour
 * transparent.
 */
#include "editor/controls/ImageList.h"

#include <QPainter>

int CImageList::Add(const QImage& strip)
{
    if (m_size.isEmpty() || strip.isNull() || strip.height() < m_size.height()) return -1;
    // The remainder narrower than one picture is dropped: a 70-pixel strip with 16-pixel pictures
    // gives 4.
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

QImage CImageList::CutKeyColour(const QImage& picture, QRgb key)
{
    if (picture.isNull()) return picture;
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Only the RGB parts are compared, so the key matches whatever its alpha; matching
            // pixels become fully transparent.
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
