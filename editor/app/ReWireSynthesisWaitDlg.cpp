/*
 * Runs the playback manager's device-file write once the modal wait dialog is first shown, then
 * closes the dialog with the write's result. The write's callback keeps the event loop turning
 * while it runs and records the gaps between its own calls.
 */
#include "editor/app/ReWireSynthesisWaitDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/app/PlaybackManager.h"
#include "platform/Clock.h"

CSynthesisWaitDlg::CSynthesisWaitDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("CANTORIX");
    setModal(true);
    // Not topmost: the device's own sending dialog may stand above it.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Cantorix is sending information of CANTORIX track(s).", this));
    resize(320, 60);
}

void CSynthesisWaitDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // The zero-delay timer starts the write only after the show event has returned. m_started
        // keeps a later show from starting a second write.
        QTimer::singleShot(0, this, [this] { done(OnWriteCommand()); });
    }
}

int CSynthesisWaitDlg::OnWriteCommand()
{
    repaint();
    m_last = std::chrono::steady_clock::now();
    // A missing manager counts as a failed write and gives kFailed (2).
    const int written = m_manager != nullptr && m_manager->WriteDeviceFile(&CSynthesisWaitDlg::Pump, this);
    return written ? kWritten : kFailed;
}

int CSynthesisWaitDlg::Pump(void* context)
{
    auto* dialog = static_cast<CSynthesisWaitDlg*>(context);
    const auto now = std::chrono::steady_clock::now();
    dialog->m_longestGapMs =
        std::max(dialog->m_longestGapMs, std::chrono::duration<double, std::milli>(now - dialog->m_last).count());
    ++dialog->m_pumps;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    cx::Sleep(1);
    // m_last is reset after the event dispatch and the sleep. The next gap therefore measures only
    // the time the write spends between two pumps.
    dialog->m_last = std::chrono::steady_clock::now();
    return 1;
}
