/*
 * Shows the splash as a cross-fade from the first picture to the second, driven by the timer and
 * the clock the dialog was given. The first show runs OnInitDialog, which prepares both pictures
 * and a working copy and starts the timer. Each tick then blends every row into the working
 * picture, which paintEvent draws. Once the blend reaches 256 and the hold time has passed, the
 * dialog accepts; a left click stops the timer and rejects at any time.
 */
#include "editor/app/SplashDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>

#include "editor/app/AppPictures.h"
#include "platform/Clock.h"

CSplashDlg::CSplashDlg(QWidget* parent, std::function<uint32_t()> clock)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_clock(clock ? std::move(clock) : std::function<uint32_t()>(&cx::GetTickCount))
{
}

CSplashDlg::~CSplashDlg() = default;

void CSplashDlg::SetBitmaps(const QImage& first, const QImage& second)
{
    m_first = first;
    m_second = second;
}

bool CSplashDlg::OnInitDialog()
{
    if (m_first.isNull()) m_first = AppBitmap(IDB_SPLASH_FIRST);
    if (m_second.isNull()) m_second = AppBitmap(IDB_SPLASH_SECOND);
    // Both pictures become 32-bit RGB so that each scan line can be read as one uint32_t per pixel
    // in Blend.
    m_first = m_first.convertToFormat(QImage::Format_RGB32);
    // The second picture is read at the first one's size.
    m_second = m_second.convertToFormat(QImage::Format_RGB32)
                   .copy(QRect(QPoint(0, 0), m_first.size()));
    // The working picture starts as a copy of the first, so a paint before the first tick already
    // shows it.
    m_work = m_first.copy();
    setFixedSize(m_first.size());
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    raise();
    activateWindow();
    m_step = 0;
    m_endTick = 0;
    // The start tick is taken only now, so time spent before the dialog appears does not count
    // toward the fade.
    m_startTick = m_clock();
    // OnTimer ignores ticks until this flag is set, and showEvent runs the setup only while it is
    // clear.
    m_ready = true;
    m_timer.start(kTimerPeriod, this);
    return true;
}

void CSplashDlg::Blend(const uint32_t* first, const uint32_t* second, uint32_t* out, size_t count, int step)
{
    uint32_t lastFirst = 0, lastSecond = 0, lastOut = 0;
    bool haveLast = false;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = first[i];
        const uint32_t b = second[i];
        if (a == b) {
            out[i] = a;
            continue;
        }
        // The cache is updated only by pixels that differ, so a run of identical pairs is computed
        // once.
        if (haveLast && a == lastFirst && b == lastSecond) {  // a run of equal pixels
            out[i] = lastOut;
            continue;
        }
        // The alpha byte is always set to opaque, and only the three colour bytes are mixed.
        uint32_t mixed = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = static_cast<int>(a >> shift & 0xFF);
            const int cb = static_cast<int>(b >> shift & 0xFF);
            // For example, ca 200, cb 100 and step 128 give (-100*128)>>8 = -50, so c is 150; at
            // step 256 the result is exactly cb.
            const int c = ca + ((cb - ca) * step >> 8);  // arithmetic shift of the signed difference
            mixed |= static_cast<uint32_t>(c & 0xFF) << shift;
        }
        out[i] = mixed;
        lastFirst = a;
        lastSecond = b;
        lastOut = mixed;
        haveLast = true;
    }
}

void CSplashDlg::OnTimer()
{
    if (!m_ready) return;
    const uint32_t now = m_clock();
    if (m_step < 256) {
        // Unsigned subtraction keeps the elapsed time correct even if the 32-bit tick count wraps
        // around.
        const uint32_t elapsed = now - m_startTick;
        // The product is taken in 64 bits so that a long elapsed time times 256 cannot overflow;
        // for example, 2100 ms gives 2100*256/4200 = 128, and the result is capped at 256.
        m_step = static_cast<int>(std::min<uint64_t>(uint64_t{elapsed} * 256 / kBlendTime, 256));
        const size_t width = static_cast<size_t>(m_first.width());
        for (int y = 0; y < m_first.height(); ++y) {
            Blend(reinterpret_cast<const uint32_t*>(m_first.constScanLine(y)),
                  reinterpret_cast<const uint32_t*>(m_second.constScanLine(y)),
                  reinterpret_cast<uint32_t*>(m_work.scanLine(y)), width, m_step);
        }
        update();
        // The hold time is counted from the tick on which step 256 was drawn, which is the second
        // picture itself.
        if (m_step >= 256) m_endTick = now;
        return;
    }
    if (now - m_endTick > kHoldTime) {
        m_timer.stop();
        accept();
    }
}

void CSplashDlg::showEvent(QShowEvent* event)
{
    if (!m_ready) OnInitDialog();
    QDialog::showEvent(event);
}

void CSplashDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_work);
}

void CSplashDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_timer.stop();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CSplashDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId()) {
        OnTimer();
        return;
    }
    QDialog::timerEvent(event);
}
