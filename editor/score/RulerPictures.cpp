/*
 * Draws the time ruler's pictures with QPainter at run time rather than loading them. It makes two
 * 15 by 15 flag markers, joined into one strip for an image list, and a triangular cursor head
 * placed in the default resources. It also draws the pencil and eraser pointer shapes. The markers
 * are painted over a mask colour that is then cleared to zero alpha, while the cursor head and
 * pointers start from a transparent fill.
 */
#include "editor/score/RulerPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "editor/score/TimeRuler.h"

namespace {

constexpr QRgb kMask = 0xFFFF00FF;

// A flag on a pole: the start marker's flag points right, the end marker's left.
QImage MarkerImage(bool start, QColor colour)
{
    QImage image(15, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(kMask);
    QPainter p(&image);
    // Antialiasing stays off so every pixel is either the flag colour, the pole colour or exactly
    // kMask; blended edge pixels would not match the exact comparison below and would leave a
    // fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath flag;
    if (start) {
        flag.moveTo(7, 1);
        flag.lineTo(14, 5);
        flag.lineTo(7, 9);
    } else {
        flag.moveTo(8, 1);
        flag.lineTo(1, 5);
        flag.lineTo(8, 9);
    }
    flag.closeSubpath();
    p.drawPath(flag);
    p.fillRect(start ? QRect(7, 1, 1, 14) : QRect(7, 1, 1, 14), colour.darker(130));
    p.end();
    // The mask colour becomes transparent, as the image list draws it.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Zero is fully transparent in premultiplied ARGB, so cleared pixels draw as nothing.
            if (line[x] == kMask) line[x] = 0;
        }
    }
    return image;
}

QImage CursorHead()
{
    QImage image(12, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(243, 142, 0));
    const QPointF head[] = {{0, 0}, {12, 0}, {6, 8}};
    p.drawPolygon(head, 3);
    return image;
}

QCursor DrawnCursor(bool eraser)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    if (eraser) {
        p.setBrush(Qt::white);
        p.translate(10, 22);
        p.rotate(-45);
        p.drawRect(0, -5, 16, 10);
        p.setBrush(QColor(200, 80, 80));
        p.drawRect(0, -5, 5, 10);
        p.end();
        // The hotspot (8, 24) lies near the rotated block's origin at (10, 22), the end where the
        // red part is drawn.
        return QCursor(pix, 8, 24);
    }
    p.setBrush(QColor(240, 200, 60));
    p.translate(2, 30);
    p.rotate(-45);
    p.drawRect(6, -3, 22, 6);
    const QPointF tip[] = {{0, 0}, {6, -3}, {6, 3}};
    p.setBrush(Qt::black);
    p.drawPolygon(tip, 3);
    p.end();
    // The hotspot (2, 30) is where the tip polygon's (0, 0) lands after the translate, so the
    // click point is the pencil's tip.
    return QCursor(pix, 2, 30);
}

}  // namespace

CImageList RulerMarkerImages()
{
    CImageList list(QSize(15, 15));
    // Both markers go into one 30 by 15 strip, the start flag at x 0 and the end flag at x 15, so
    // the list's 15 by 15 image size yields images 0 and 1.
    QImage strip(30, 15, QImage::Format_ARGB32_Premultiplied);
    strip.fill(0);
    QPainter p(&strip);
    p.drawImage(0, 0, MarkerImage(true, QColor(80, 200, 120)));
    p.drawImage(15, 0, MarkerImage(false, QColor(220, 90, 90)));
    p.end();
    list.Add(strip);
    return list;
}

RulerResources DefaultRulerResources()
{
    RulerResources r;
    // Only bitmap slot 1 and the seven colours are filled here; every other member keeps its
    // default value.
    r.bitmaps[1] = CursorHead();
    r.colours = {qRgb(0, 0, 0),     qRgb(65, 65, 65),  qRgb(104, 104, 104), qRgb(104, 104, 104),
                 qRgb(65, 65, 65),  qRgb(243, 142, 0), qRgb(89, 88, 88)};
    return r;
}

QCursor RulerCursor(int id)
{
    switch (id) {
    case CTimeRuler::kCursorMove: return QCursor(Qt::SizeAllCursor);
    case CTimeRuler::kCursorDrag: return QCursor(Qt::DragMoveCursor);
    case CTimeRuler::kCursorNoDrop:
    // The no-drop and forbidden ids share the system forbidden shape.
    case CTimeRuler::kCursorForbidden: return QCursor(Qt::ForbiddenCursor);
    case CTimeRuler::kCursorPencil: return DrawnCursor(false);
    case CTimeRuler::kCursorEraser: return DrawnCursor(true);
    default: return QCursor(Qt::ArrowCursor);
    }
}
