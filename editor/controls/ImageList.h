// A list of equally sized pictures cut from strips (a bitmap of several pictures side by side),
// drawn by index with their transparency. Owners keep the list; GUI thread only.
#pragma once

#include <QImage>
#include <QSize>
#include <vector>

class QPainter;
class QPoint;

class CImageList {
public:
    CImageList() = default;
    explicit CImageList(QSize imageSize) : m_size(imageSize) {}

    // The picture with every pixel of the key colour made transparent (the lists' mask colour).
    static QImage CutKeyColour(const QImage& picture, QRgb key = 0xFF00FF);

    QSize ImageSize() const { return m_size; }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // Appends the pictures of a strip (as many as its width holds); returns the index of the first,
    // -1 when the strip holds none.
    int Add(const QImage& strip);
    // Draws picture index at a point; false (nothing drawn) for a bad index.
    bool Draw(QPainter& painter, int index, const QPoint& at) const;
    const QImage& Image(int index) const { return m_images.at(static_cast<size_t>(index)); }

private:
    QSize m_size;
    std::vector<QImage> m_images;
};
