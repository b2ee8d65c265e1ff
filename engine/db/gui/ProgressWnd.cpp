/*
 * Builds the read-progress window on the GUI thread and the handle the loader posts its messages
 * to. MakeWindowThread, once installed as the progress factory, queues the creation of a
 * CDlgReadDBProgressThread on the application object and hands the loader a ProgressThreadHandle
 * at once. Both sides share one CReadDbProgressLink: the window sets its pointer when constructed
 * and clears it when destroyed, so a message arriving while no window is registered is dropped.
 * The window takes the hand-over, shows the dialog, forwards progress and finish to it, and after
 * a finish freezes the bar, releases the hand-over and ends itself after a linger.
 */
#include "engine/db/gui/ProgressWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace cx {

// Shared by the loader's handle and the window; its pointer is read and written only inside calls
// that run on the GUI thread, so it needs no lock.
struct CReadDbProgressLink {
    CDlgReadDBProgressThread* thread = nullptr;  // GUI thread only
};

namespace {

constexpr int kBarPhases = 20;   // the blocks start over every 20 ticks (2 s)
// At most five blocks are drawn; fewer when clipping at the bar's edge cuts the row short.
constexpr int kBarBlocks = 5;
const QColor kBarBackground(192, 192, 192);
const QColor kBarBlock(0, 0, 255);

// A QPointer becomes null when the window object is deleted, so the current-window query cannot
// return a deleted object; each new window's constructor overwrites it, so the latest window wins.
QPointer<CDlgReadDBProgressThread>& Current()
{
    static QPointer<CDlgReadDBProgressThread> current;
    return current;
}

// The loader's handle: every message becomes a call on the GUI thread (direct when the loader
// runs there), dropped once the window is gone.
class ProgressThreadHandle : public CReadDbProgressThread {
public:
    explicit ProgressThreadHandle(std::shared_ptr<CReadDbProgressLink> link) : m_link(std::move(link)) {}

    void PostThreadMessage(uint32_t message) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no GUI thread to run on, so the message is
        // dropped.
        if (app == nullptr) {
            return;
        }
        // The lambda holds its own copy of the shared link, so the link stays alive for a queued
        // call even if the handle is destroyed first.
        QMetaObject::invokeMethod(
            app,
            [link = m_link, message] {
                if (link->thread != nullptr) {
                    link->thread->Dispatch(message);
                }
            },
            Qt::AutoConnection);
    }

private:
    std::shared_ptr<CReadDbProgressLink> m_link;
};

std::unique_ptr<CReadDbProgressThread> MakeWindowThread(std::shared_ptr<CReadDbHandover> handover)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // A core application without widgets, or one shutting down, gets no window; the loader then
    // goes on without progress display.
    if (app == nullptr || QCoreApplication::closingDown()) {
        return nullptr;
    }
    auto link = std::make_shared<CReadDbProgressLink>();
    QMetaObject::invokeMethod(
        app,
        [link, handover] {
            // The parent is whichever window is active when the queued call runs, possibly none.
            // On a failed start, ExitInstance runs before the delete so the hand-over is abandoned
            // and the window count stays balanced.
            auto* thread = new CDlgReadDBProgressThread(QApplication::activeWindow(), handover, link);
            if (!thread->InitInstance()) {
                thread->ExitInstance();
                delete thread;
            }
        },
        Qt::AutoConnection);
    // Returned before the window exists; messages delivered while the link's pointer is still null
    // are dropped.
    return std::make_unique<ProgressThreadHandle>(std::move(link));
}

}  // namespace

// ---- the bar ----

CReadDbProgressBar::CReadDbProgressBar(CReadDBProgressDlg* dialog) : QFrame(dialog), m_dialog(dialog)
{
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setLineWidth(1);
    QPalette frame = palette();
    // A black WindowText colour makes the frame's outline black.
    frame.setColor(QPalette::WindowText, Qt::black);
    setPalette(frame);
}

void CReadDbProgressBar::paintEvent(QPaintEvent* event)
{
    // The frame is drawn first; the fill then covers only the contents rectangle, so the border
    // stays visible.
    QFrame::paintEvent(event);
    const QRect client = contentsRect();
    QPainter painter(this);
    painter.fillRect(client, kBarBackground);
    for (const auto& [left, right] : CReadDBProgressDlg::BarBlocks(m_dialog->Tick(), client.width())) {
        painter.fillRect(QRect(client.left() + left, client.top(), right - left, client.height()), kBarBlock);
    }
}

// ---- the dialog ----

std::vector<std::pair<int, int>> CReadDBProgressDlg::BarBlocks(int tick, int width)
{
    std::vector<std::pair<int, int>> blocks;
    // Tick 0 is the reset state set by init, progress and freeze, and it draws a plain grey bar.
    if (tick == 0 || width <= 0) {
        return blocks;
    }
    // Block k spans [k*unit - W/8 + phase*unit, that + unit - 2), clipped to the bar; the first
    // block that vanishes in the clipping ends the row.
    const int phase = (tick % kBarPhases + kBarPhases) % kBarPhases;
    // A width under 20 gives unit 0, so right is left minus 2 and the loop returns no blocks.
    const int unit = width / kBarPhases;
    for (int k = 0; k < kBarBlocks; ++k) {
        const int left = k * unit - width / 8 + phase * unit;
        const int right = left + unit - 2;
        const int clippedLeft = std::max(left, 0);
        const int clippedRight = std::min(right, width);
        if (clippedRight <= clippedLeft) {
            break;
        }
        blocks.emplace_back(clippedLeft, clippedRight);
    }
    return blocks;
}

QString CReadDBProgressDlg::CaptionFor(const std::string& counter)
{
    char caption[kReadDbTextBytes + 32];
    // The buffer leaves 32 bytes beyond the text for the format; snprintf cuts any longer result.
    std::snprintf(caption, sizeof caption, kCaptionFormat, counter.c_str());
    return QString::fromUtf8(caption);
}

CReadDBProgressDlg::CReadDBProgressDlg(QWidget* parentWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_parentWindow(parentWindow)
{
    setObjectName(QStringLiteral("CReadDBProgressDlg"));
    setModal(false);
    setWindowTitle(QString::fromUtf8(kCaption));
    QFont dialogFont(QStringLiteral("DejaVu Sans"));
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    // Sizes and positions are given in dialog units, so the layout scales with the dialog's font.
    setFixedSize(DialogUnits(187, 79));

    m_label = new QLabel(QStringLiteral("Now reading"), this);
    // Each control's object name is its numeric id as text.
    m_label->setObjectName(QString::number(kIdLabel));
    m_label->setGeometry(DialogRect(8, 8, 40, 17));
    m_database = new QLabel(this);
    m_database->setObjectName(QString::number(kIdDatabase));
    m_database->setGeometry(DialogRect(55, 8, 127, 17));
    m_bar = new CReadDbProgressBar(this);
    m_bar->setObjectName(QString::number(kIdBar));
    m_bar->setGeometry(DialogRect(10, 31, 170, 12));
    m_counter = new QLabel(this);
    m_counter->setObjectName(QString::number(kIdCounter));
    m_counter->setGeometry(DialogRect(10, 56, 41, 17));
    for (QLabel* label : {m_label, m_database, m_counter}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerPeriodMs);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CReadDBProgressDlg::~CReadDBProgressDlg()
{
    // Stopped before the child timer is destroyed with the dialog.
    StopTimer();
}

QSize CReadDBProgressDlg::DialogUnits(int x, int y) const
{
    // Dialog base units of the dialog's font: average letter width and line height.
    const QFontMetrics metrics(font());
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average letter width rounded half up. Example: an alphabet 312 px wide gives 312/26 = 12,
    // (12+1)/2 = 6 px; 187 units then give 187*6/4 = 280 px.
    const int baseX = std::max(1, (letters / 26 + 1) / 2);
    const int baseY = std::max(1, metrics.height());
    // x counts quarters of the base width, y eighths of the base height.
    return QSize(x * baseX / 4, y * baseY / 8);
}

QRect CReadDBProgressDlg::DialogRect(int x, int y, int w, int h) const
{
    const QSize origin = DialogUnits(x, y);
    const QSize size = DialogUnits(w, h);
    return QRect(origin.width(), origin.height(), size.width(), size.height());
}

QLabel* CReadDBProgressDlg::Label(int id) const
{
    switch (id) {
    case kIdLabel:
        return m_label;
    case kIdDatabase:
        return m_database;
    case kIdCounter:
        return m_counter;
    default:
        return nullptr;
    }
}

void CReadDBProgressDlg::OnInitDialog()
{
    QRect over;
    // A visible parent is centred over; otherwise the primary screen's free area; with neither the
    // position stays as it is.
    if (m_parentWindow != nullptr && m_parentWindow->isVisible()) {
        over = m_parentWindow->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    }
    if (over.isValid()) {
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
    if (!m_timer->isActive()) {
        m_timer->start();
    }
    m_tick = 0;
}

void CReadDBProgressDlg::OnTimer()
{
    // The tick grows without wrapping; BarBlocks reduces it modulo the phase count.
    ++m_tick;
    m_bar->update();
}

void CReadDBProgressDlg::OnProgress()
{
    m_database->setText(QString::fromUtf8(ReadDbDatabaseText()));
    const std::string counter = ReadDbCounterText();
    m_counter->setText(QString::fromUtf8(counter));
    setWindowTitle(CaptionFor(counter));
    // Tick 0 leaves the bar grey until the next timer tick.
    m_tick = 0;
    // Painted at once: a loader on the GUI thread lets no event through until it is done.
    repaint();
}

void CReadDBProgressDlg::Freeze()
{
    StopTimer();
    m_tick = 0;
    repaint();
}

void CReadDBProgressDlg::StopTimer()
{
    if (m_timer != nullptr) {
        m_timer->stop();
    }
}

bool CReadDBProgressDlg::TimerRunning() const
{
    return m_timer != nullptr && m_timer->isActive();
}

void CReadDBProgressDlg::closeEvent(QCloseEvent* event)
{
    // Only after AllowClosing is a close accepted.
    if (m_closingAllowed) {
        StopTimer();
        event->accept();
        return;
    }
    // Closing during the load only hides the window; it ends with its thread.
    StopTimer();
    hide();
    event->ignore();
}

void CReadDBProgressDlg::reject()
{
    // Escape ends in reject; it does nothing until closing is allowed.
    if (m_closingAllowed) {
        QDialog::reject();
    }
}

// ---- the window's thread ----

CDlgReadDBProgressThread::CDlgReadDBProgressThread(QWidget* parentWindow, std::shared_ptr<CReadDbHandover> handover,
                                                   std::shared_ptr<CReadDbProgressLink> link)
    : m_parentWindow(parentWindow), m_handover(std::move(handover)), m_link(std::move(link))
{
    if (m_link != nullptr) {
        m_link->thread = this;
    }
    Current() = this;
}

CDlgReadDBProgressThread::~CDlgReadDBProgressThread()
{
    // A deletion that skipped ExitInstance still closes the dialog, abandons the hand-over and
    // balances the window count.
    if (!m_ended) {
        ExitInstance();
    }
    if (m_link != nullptr) {
        m_link->thread = nullptr;
    }
}

bool CDlgReadDBProgressThread::InitInstance()
{
    ReadDbWindowOpened();
    // Counted before any check, so ExitInstance on every failing path pairs it with
    // ReadDbWindowClosed.
    m_counted = true;
    if (m_handover == nullptr) {
        return false;
    }
    m_handover->Take();
    // Success is read from the hand-over's state after Take, not from Take itself.
    if (m_handover->Current() != CReadDbHandover::State::Taken) {
        return false;  // the loader stopped waiting for the window
    }
    // Owned by this object, not by Qt parenting; ExitInstance deletes it.
    m_dialog = new CReadDBProgressDlg(m_parentWindow);
    m_dialog->OnInitDialog();
    m_dialog->show();
    return true;
}

void CDlgReadDBProgressThread::ExitInstance()
{
    // Set first so Dispatch ignores later messages and the destructor does not run this again.
    m_ended = true;
    if (m_dialog != nullptr) {
        // Without AllowClosing, closeEvent would only hide the dialog.
        m_dialog->AllowClosing();
        m_dialog->close();
        delete m_dialog;
        m_dialog = nullptr;
    }
    if (m_handover != nullptr) {
        m_handover->Abandon();  // a loader still waiting stops now
    }
    if (m_counted) {
        m_counted = false;
        ReadDbWindowClosed();
    }
}

void CDlgReadDBProgressThread::OnProgress()
{
    if (m_dialog != nullptr) {
        m_dialog->OnProgress();
    }
}

void CDlgReadDBProgressThread::OnFinish()
{
    // Freeze and Release happen on every finish message; only the ending is scheduled once.
    if (m_dialog != nullptr) {
        m_dialog->Freeze();
    }
    if (m_handover != nullptr) {
        m_handover->Release();
    }
    if (m_finishing) {
        return;  // the loader may ask more than once
    }
    m_finishing = true;
    // The timer is bound to this object, so it is cancelled if the object is deleted first; in
    // host mode the window ends at once.
    QTimer::singleShot(ReadDbHostMode() ? 0 : kLingerMs, this, [this] { End(); });
}

void CDlgReadDBProgressThread::End()
{
    ExitInstance();
    // deleteLater rather than delete, because End runs inside a callback of this very object.
    deleteLater();
}

void CDlgReadDBProgressThread::Dispatch(uint32_t message)
{
    if (m_ended) {
        return;
    }
    if (message == kReadDbFinish) {
        OnFinish();
    } else if (message == kReadDbProgress) {
        OnProgress();
    }
}

void InstallReadDbProgressWindow()
{
    // Replaces any factory installed before.
    SetReadDbProgressFactory(MakeWindowThread);
}

CDlgReadDBProgressThread* CurrentReadDbProgressThread()
{
    return Current().data();
}

}  // namespace cx
