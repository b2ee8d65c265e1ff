/*
 * Draws and hands out the piano roll's glyph strips and picks its pointer shapes. RollGlyphs maps
 * an id to a cell size. It takes the strip from the resource table, or draws it in code and stores
 * it there when the table has none, then cuts it into cells of that size. Each strip lays its
 * cells side by side, three per glyph, inked in kInk order (normal, selected, invalid), so a
 * glyph's state picks its cell. RollCursor maps the roll's own cursor ids to standard pointer
 * shapes and passes any other id to RulerCursor.
 */
#include "editor/score/PianoRollPictures.h"

#include <QPainter>
#include <QPainterPath>

#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/RulerPictures.h"

namespace {

// Ink of the three states: normal, selected, invalid.
const QColor kInk[3] = {QColor(0x34, 0x27, 0x08), QColor(0x34, 0x27, 0x08), QColor(0xC2, 0xC2, 0xC2)};

QImage NewStrip(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A zero fill in the premultiplied format is fully transparent, so pixels outside a glyph's
    // shape show whatever is painted under it.
    image.fill(0);
    return image;
}

QImage HeadStrip()
{
    // Three 18-pixel cells side by side: the glyph of state s spans x = 18·s to 18·s+17, so the
    // selected wedge lies at x 18..35.
    QImage strip = NewStrip(18 * 3, 12);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 3; ++s) {
        const int x = s * 18;
        p.setPen(Qt::NoPen);
        p.setBrush(kInk[s]);
        // An attack wedge: rising from the left to a peak, then a short hold.
        const QPointF wedge[] = {{x + 2.0, 10.0}, {x + 9.0, 2.0}, {x + 11.0, 2.0}, {x + 16.0, 10.0}};
        p.drawPolygon(wedge, 4);
    }
    return strip;
}

// Each 10-pixel cell holds one period of a wave: two cubic arcs around the middle line y = 6, the
// first up to about y = 1 and the second down to about y = 11.
QImage VibratoStrip()
{
    QImage strip = NewStrip(10 * 3, 12);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 3; ++s) {
        const double x = s * 10;
        QPainterPath wave;
        wave.moveTo(x + 0.5, 6);
        wave.cubicTo(x + 2, 1, x + 3, 1, x + 5, 6);
        wave.cubicTo(x + 7, 11, x + 8, 11, x + 9.5, 6);
        p.setPen(QPen(kInk[s], 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    }
    return strip;
}

QImage DynamicsStrip()
{
    static const char* const kMarks[8] = {"fff", "ff", "f", "mf", "mp", "p", "pp", "ppp"};
    // Twenty-four cells of 18 pixels: eight marks, three states each.
    QImage strip = NewStrip(18 * 24, 12);
    QPainter p(&strip);
    QFont font = PointFont(70, QStringLiteral("Arial"));
    font.setItalic(true);
    font.setBold(true);
    p.setFont(font);
    for (int level = 0; level < 8; ++level) {
        for (int s = 0; s < 3; ++s) {
            // Cell index is s + 3·level, so the states of one mark sit together; "f" (level 2)
            // selected (s = 1) is cell 7, at x = 126.
            const QRect cell((s + 3 * level) * 18, 0, 18, 12);
            p.setPen(kInk[s]);
            p.drawText(cell, Qt::AlignCenter, QString::fromLatin1(kMarks[level]));
        }
    }
    return strip;
}

}  // namespace

CImageList RollGlyphs(int id)
{
    QSize size;
    switch (id) {
    case CPianoRoll::kHeadGlyphs: size = QSize(18, 12); break;
    case CPianoRoll::kVibratoGlyphs: size = QSize(10, 12); break;
    case CPianoRoll::kDynamicsGlyphs: size = QSize(18, 12); break;
    default: return CImageList();
    }
    // The stored picture wins; the code-drawn strip is made only when the table has none, and
    // storing it makes later calls for the same id skip the drawing.
    QImage strip = LoadBitmapResource(id);
    if (strip.isNull()) {
        strip = id == CPianoRoll::kHeadGlyphs ? HeadStrip() : id == CPianoRoll::kVibratoGlyphs ? VibratoStrip()
                                                                                               : DynamicsStrip();
        SetBitmapResource(id, strip);
    }
    // The list splits the strip into cells of the size chosen above, so the strip's width must be
    // a multiple of that cell width.
    CImageList list(size);
    list.Add(strip);
    return list;
}

QCursor RollCursor(int id)
{
    switch (id) {
    case CPianoRoll::kCursorResize: return QCursor(Qt::SizeHorCursor);
    case CPianoRoll::kCursorVibratoShift: return QCursor(Qt::SplitHCursor);
    case CPianoRoll::kCursorNoResize: return QCursor(Qt::ForbiddenCursor);
    // Any id that is not one of the roll's three drag shapes is resolved by the ruler's cursor
    // table.
    default: return RulerCursor(id);
    }
}
