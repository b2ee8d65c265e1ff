/*
 * Draws the application's fixed pictures with QPainter and hands them out by id through AppBitmap,
 * which asks the resource table first and draws only when nothing is stored under that id. The
 * About and splash pictures share Background for their vertical gradient and DrawStaff for the
 * staff and notes. Text is drawn last so that it sits above the staff.
 */
#include "editor/app/AppPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"

namespace {

// Five staff lines with a few notes across the picture.
void DrawStaff(QPainter& p, const QRect& area, const QColor& ink)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.2));
    for (int i = 0; i < 5; ++i) {
        // Dividing by 4.0 spreads the five lines over the full height: for a height of 60 they
        // fall at offsets 0, 15, 30, 45 and 60.
        const double y = area.top() + i * area.height() / 4.0;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    p.setBrush(ink);
    // One step is half a line gap, so an even value in heights puts a note head on a line and an
    // odd value puts it in a space; with height 60, step is 7.5 and value 6 puts the head 45 below
    // the top.
    const double step = area.height() / 8.0;
    const int heights[] = {6, 4, 5, 3, 2, 4, 1};
    for (int i = 0; i < 7; ++i) {
        const double x = area.left() + (i + 1) * area.width() / 8.0;
        const double y = area.top() + heights[i] * step;
        p.drawEllipse(QPointF(x, y), step * 1.15, step * 0.85);
        // The stem starts at the head's right edge and rises six steps, which is three line gaps.
        p.drawLine(QPointF(x + step * 1.1, y), QPointF(x + step * 1.1, y - step * 6));
    }
}

QImage Background(QSize size, QColor top, QColor bottom)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(image.rect(), g);
    return image;
}

QImage DrawAbout()
{
    QImage image = Background(QSize(480, 200), QColor(28, 34, 58), QColor(8, 10, 20));
    QPainter p(&image);
    DrawStaff(p, QRect(20, 90, 440, 60), QColor(90, 110, 170));
    p.setPen(QColor(214, 255, 0));
    p.setFont(PointFont(260, QStringLiteral("Arial")));
    p.drawText(QRect(0, 150, 470, 45), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("CANTORIX"));
    return image;
}

QImage DrawSplash(bool second)
{
    QImage image = second ? Background(QSize(480, 300), QColor(250, 246, 228), QColor(214, 205, 160))
                          : Background(QSize(480, 300), QColor(28, 34, 58), QColor(8, 10, 20));
    QPainter p(&image);
    DrawStaff(p, QRect(30, 70, 420, 80), second ? QColor(120, 100, 60) : QColor(70, 90, 150));
    p.setPen(second ? QColor(60, 40, 10) : QColor(214, 255, 0));
    p.setFont(PointFont(360, QStringLiteral("Arial")));
    p.drawText(QRect(0, 170, 480, 70), Qt::AlignCenter, QStringLiteral("CANTORIX"));
    p.setFont(PointFont(110, QStringLiteral("Arial")));
    p.drawText(QRect(0, 240, 480, 30), Qt::AlignCenter, QStringLiteral("Editor"));
    return image;
}

// Three 16 x 16 images on white (the mask colour): Play After Synthesis (a rendered wave), Play
// With Synthesis (a wave with a play arrow), Off (a crossed circle).
QImage DrawPlayModes()
{
    QImage image(48, 16, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath wave;
    wave.moveTo(1, 8);
    for (int x = 1; x <= 14; ++x) wave.lineTo(x, 8 - 5 * std::sin((x - 1) * 0.9));
    p.setPen(QPen(QColor(0, 110, 190), 1.5));
    p.drawPath(wave);
    // Each translate moves the origin one 16-pixel cell to the right; in this cell the wave is
    // raised 3 pixels to leave the lower right free for the arrow, which spans y 9 to 16.
    p.translate(16, 0);
    p.setPen(QPen(QColor(0, 150, 60), 1.5));
    p.drawPath(wave.translated(0, -3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 60, 20));
    p.drawPolygon(QPolygonF({QPointF(8, 9), QPointF(15, 12.5), QPointF(8, 16)}));
    p.translate(16, 0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.drawEllipse(QRectF(2, 2, 12, 12));
    p.drawLine(QPointF(4, 12), QPointF(12, 4));
    return image;
}

}  // namespace

QImage AppBitmap(int id)
{
    QImage image = LoadBitmapResource(id);
    if (!image.isNull()) return image;
    switch (id) {
    case IDB_ABOUT: image = DrawAbout(); break;
    case IDB_SPLASH_FIRST: image = DrawSplash(false); break;
    case IDB_SPLASH_SECOND: image = DrawSplash(true); break;
    case IDB_PLAY_MODES: image = DrawPlayModes(); break;
    default: return image;
    }
    // An unknown id returns the null image above and leaves the table alone; a drawn picture is
    // registered and then read back, so the caller gets what the table holds.
    SetBitmapResource(id, image);
    return LoadBitmapResource(id);
}
