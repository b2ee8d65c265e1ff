/*
 * Maps the listed Windows faces to DejaVu Sans and builds point-sized fonts over that face with a
 * Japanese fallback family.
 */
#include "editor/controls/PointFont.h"

#include <QStringList>

QString MapFontFace(const QString& face)
{
    static const QStringList windowsFaces = {
        QStringLiteral("MS UI Gothic"), QStringLiteral("Arial"), QStringLiteral("MS Gothic"),
        QString::fromUtf8("ＭＳ ゴシック"), QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("MS Sans Serif"),
    };
    // Matching ignores case, and an empty face maps too.
    if (face.isEmpty() || windowsFaces.contains(face, Qt::CaseInsensitive)) return QStringLiteral("DejaVu Sans");
    return face;
}

QFont PointFont(int tenthsOfPoint, const QString& face)
{
    QFont font(MapFontFace(face));
    font.setFamilies({MapFontFace(face), QStringLiteral("Noto Sans CJK JP")});
    // Example: 95 tenths gives 9.5 pt; zero or less gives 9 pt.
    font.setPointSizeF(tenthsOfPoint > 0 ? tenthsOfPoint / 10.0 : 9.0);
    return font;
}
