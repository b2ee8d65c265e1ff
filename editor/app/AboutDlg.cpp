/*
 * Shows a bitmap dialog with up to four lines of text drawn over it, each line's text, position
 * and colour looked up by number in m_strings and parsed when the dialog initialises. The OK
 * button appears only when its position is not negative; otherwise a left or right click anywhere
 * closes the dialog. paintEvent draws the base class's picture first and the text on top, skipping
 * lines whose text is empty.
 */
#include "editor/app/AboutDlg.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include "editor/app/AppPictures.h"
#include "editor/controls/PointFont.h"

#ifndef CANTORIX_VERSION
#define CANTORIX_VERSION ""
#endif

namespace {

// Whole numbers separated by commas and blanks; fewer than count numbers gives nothing.
bool ReadNumbers(const QString& text, int* out, int count)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // Parts beyond count are ignored, so "1,2,3" read as a position gives (1, 2).
    if (parts.size() < count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

QPoint ReadPosition(const QString& text, QPoint fallback)
{
    int v[2];
    return ReadNumbers(text, v, 2) ? QPoint(v[0], v[1]) : fallback;
}

QColor ReadColour(const QString& text)
{
    int v[3];
    // Each part keeps only its low 8 bits, so 256 becomes 0 and -1 becomes 255; text that does not
    // parse gives white.
    return ReadNumbers(text, v, 3) ? QColor(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF) : QColor(Qt::white);
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CBitmapDialog(parent)
{
    m_bitmapId = IDB_ABOUT;
    m_caption = QStringLiteral("About CANTORIX Editor");
    // Numbers map to text, position and colour strings; 10022 is empty, so the web-address line is
    // skipped when painting.
    m_strings = {
        {10004, QStringLiteral("-1,-1")},
        {10005, QStringLiteral("320,10")},           {10006, QStringLiteral("255, 255, 255")},
        {10015, QStringLiteral("230,10")},           {10016, QStringLiteral("255, 255, 255")},
        {10017, QStringLiteral("230,30")},           {10018, QStringLiteral("255, 255, 255")},
        {10009, QStringLiteral("330,30")},           {10010, QStringLiteral("255, 255, 0")},
        {10020, QStringLiteral("CANTORIX Editor")},  {10021, QStringLiteral("<CANTORIX SITE>")},
        {10022, QString()},  // the deployment's web address
        {10030, QStringLiteral("Arial")},            {10031, QStringLiteral("80")},
    };
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString CAboutDlg::VersionText()
{
    return QStringLiteral("Version ") + QStringLiteral(CANTORIX_VERSION);
}

QString CAboutDlg::String(int id) const
{
    const auto found = m_strings.find(id);
    return found == m_strings.end() ? QString() : found->second;
}

bool CAboutDlg::OnInitDialog()
{
    AppBitmap(IDB_ABOUT);  // our picture, unless the deployment put its own in the table
    CBitmapDialog::OnInitDialog();
    if (const QScreen* screen = this->screen()) {
        // Centred in the available area of the screen the dialog is on.
        move(screen->availableGeometry().center() - rect().center());
    }
    const QPoint okAt = ReadPosition(String(10004), QPoint(-1, -1));
    // The default "-1,-1", or any negative coordinate, hides OK and leaves closing to a mouse
    // click.
    if (okAt.x() < 0 || okAt.y() < 0) {
        m_ok->hide();
    } else {
        m_ok->resize(m_ok->sizeHint());
        m_ok->move(okAt);
        m_ok->show();
    }
    m_items[kVersion] = {VersionText(), ReadPosition(String(10005), {}), ReadColour(String(10006))};
    m_items[kTitle] = {String(10020), ReadPosition(String(10015), {}), ReadColour(String(10016))};
    m_items[kSiteLabel] = {String(10021), ReadPosition(String(10017), {}), ReadColour(String(10018))};
    m_items[kWebAddress] = {String(10022), ReadPosition(String(10009), {}), ReadColour(String(10010))};
    m_fontFace = String(10030);
    bool ok = false;
    m_fontSize = String(10031).toInt(&ok);
    // A size that does not parse or is not positive falls back to 80.
    if (!ok || m_fontSize <= 0) m_fontSize = 80;
    return true;
}

void CAboutDlg::paintEvent(QPaintEvent* event)
{
    CBitmapDialog::paintEvent(event);
    QPainter painter(this);
    painter.setFont(PointFont(m_fontSize, m_fontFace));
    const QFontMetrics metrics(painter.font());
    for (const TextItem& item : m_items) {
        if (item.text.isEmpty()) continue;
        painter.setPen(item.colour);
        // Positions are each line's top-left corner; drawText takes a baseline, so the font's
        // ascent is added.
        painter.drawText(item.position + QPoint(0, metrics.ascent()), item.text);
    }
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    // A click closes the dialog only while OK is hidden; with OK shown, the base class gets the
    // event.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && m_ok->isHidden()) {
        accept();
        return;
    }
    CBitmapDialog::mousePressEvent(event);
}
