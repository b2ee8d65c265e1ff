// Point fonts by the face names the editor's windows ask for: the Windows faces they name
// ("MS UI Gothic", "Arial", "MS Gothic" in either spelling) become DejaVu Sans, with Noto Sans
// CJK JP as the fallback for Japanese text. Pure functions; GUI thread (fonts need the app).
#pragma once

#include <QFont>
#include <QString>

QString MapFontFace(const QString& face);
// A font of a size in tenths of a point.
QFont PointFont(int tenthsOfPoint, const QString& face);
