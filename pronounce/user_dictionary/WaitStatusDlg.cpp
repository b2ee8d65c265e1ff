/*
 * Runs the modal wait dialog for one worker request. The constructor lays out the label, progress
 * bar and Cancel in dialog units, wires a single-shot timer and calls OnInitDialog, which
 * registers the dialog as the worker's wait target. The worker's posts arrive through Post and run
 * as OnMessage on the dialog's thread, while the timer polls the worker every step. OnOK and
 * OnCancel both pass through Stop, which unregisters the target, before done().
 */
#include "pronounce/user_dictionary/WaitStatusDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "platform/MessageBox.h"
#include "pronounce/user_dictionary/DictionaryWorker.h"
#include "voicedb/widgets/DialogUnits.h"

CWaitStatusDlg::CWaitStatusDlg(CDictionaryWorker& worker, QWidget* parent) : QDialog(parent), m_worker(worker)
{
    setObjectName("CWaitStatusDlg");
    setWindowTitle(QStringLiteral("Wait Status"));
    setModal(true);
    resize(DluX(166), DluY(74));
    auto* label = new QLabel(QStringLiteral("Wait Status:"), this);
    label->setGeometry(DluX(14), DluY(8), DluX(46), DluY(8));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1008"));
    m_progress->setGeometry(DluX(13), DluY(24), DluX(139), DluY(13));
    m_progress->setTextVisible(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    m_cancel->setGeometry(DluX(58), DluY(45), DluX(50), DluY(14));
    connect(m_cancel, &QPushButton::clicked, this, &CWaitStatusDlg::OnCancel);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CWaitStatusDlg::OnTimer);
    OnInitDialog();
}

CWaitStatusDlg::~CWaitStatusDlg()
{
    // Clears the target again for a dialog destroyed without passing through Stop, so the worker
    // is not left with it as its target.
    m_worker.SetWaitTarget(nullptr);
}

void CWaitStatusDlg::OnInitDialog()
{
    m_step = kStepMs;
    m_elapsed = 0;
    // The bar's range is the busy limit in milliseconds, and each tick adds one step of 1800 to
    // its value.
    m_progress->setRange(0, static_cast<int>(m_worker.Options().busyLimitMs));
    m_progress->setValue(0);
    m_timer.start(m_step);
    // Registered only once the timer runs; the busy check that follows catches a request finished
    // before this point, queuing OnOK so that it runs inside exec's event loop.
    m_worker.SetWaitTarget(this);
    // Served before the dialog could be told: nothing to wait for.
    if (!m_worker.IsBusy()) QMetaObject::invokeMethod(this, &CWaitStatusDlg::OnOK, Qt::QueuedConnection);
}

bool CWaitStatusDlg::Post(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/)
{
    // Called from the worker's thread: the queued call runs OnMessage on this dialog's thread, and
    // false comes back when it cannot be queued.
    return QMetaObject::invokeMethod(this, [this, message, wParam] { OnMessage(message, wParam); },
                                     Qt::QueuedConnection);
}

void CWaitStatusDlg::OnMessage(uint32_t message, uintptr_t wParam)
{
    if (message == WM_WAIT_CLOSE) {
        OnOK();
    } else if (message == WM_WAIT_CANCEL_STATE) {
        m_cancel->setEnabled(wParam != 0);
    }
}

void CWaitStatusDlg::OnTimer()
{
    // Elapsed grows by whole steps: with a 5000 ms limit, the third tick (5400) cancels a request
    // still busy.
    m_elapsed += m_step;
    if (!m_worker.IsBusy()) {
        OnOK();
    } else if (m_elapsed >= static_cast<int>(m_worker.Options().busyLimitMs)) {
        OnCancel();
    } else {
        m_progress->setValue(m_progress->value() + m_step);
        m_timer.start(m_step);
    }
}

void CWaitStatusDlg::Stop()
{
    m_timer.stop();
    m_step = kStepMs;
    m_elapsed = 0;
    m_worker.SetWaitTarget(nullptr);
}

void CWaitStatusDlg::OnOK()
{
    Stop();
    QDialog::done(QDialog::Accepted);
}

void CWaitStatusDlg::OnCancel()
{
    Stop();
    if (m_worker.IsBusy()) {
        m_worker.Cancel();
        // Repeats WaitFor(10) until it returns true, before showing the message and ending as
        // Rejected.
        while (!m_worker.WaitFor(10)) {
        }
        cx::MessageBox("Updating user dictionay was aborted!!", "Wait Status", cx::MB_OK | cx::MB_ICONEXCLAMATION);
    }
    QDialog::done(QDialog::Rejected);
}

void PresentWaitStatus(CDictionaryWorker& worker, bool /*save*/)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Outside a QApplication's GUI thread no dialog is shown, and the caller goes on at once.
    if (app == nullptr || QThread::currentThread() != app->thread()) return;
    CWaitStatusDlg dlg(worker, QApplication::activeWindow());
    dlg.exec();
}
