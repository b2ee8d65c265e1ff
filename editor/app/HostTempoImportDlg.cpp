/*
 * Runs the host tempo import as a chain of exchanges: after each request the playback manager
 * polls WaitCallback until OnWait returns something other than kWaiting. Panel events queued by
 * Post are read in OnWait and turned into a state by OnPanelMessage. RunImport then reads the
 * reported position and tempo. m_state is shared by Cancel, the timer and the panel messages, and
 * goes back to kWaiting each time it is handed over.
 */
#include "editor/app/HostTempoImportDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/app/PlaybackManager.h"
#include "editor/app/ReWireScoreLink.h"
#include "platform/Clock.h"

CImportHostTempoDlg::CImportHostTempoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Import ReWire Host Tempo");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("1154");
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    layout->addWidget(new QLabel("Importing Tempo ...", this));
    m_cancel = new QPushButton("Cancel", this);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &CImportHostTempoDlg::OnCancel);
    resize(300, 100);
}

CImportHostTempoDlg::~CImportHostTempoDlg()
{
    // The panel must not post to a dialog that is gone.
    if (m_running && m_manager) m_manager->GetPanel().SetParent(m_manager->GetPanelParent());
}

void CImportHostTempoDlg::Setup(CPlaybackManager* manager, uint32_t cursor, uint32_t scanStart, uint32_t scanEnd,
                                uint32_t interval)
{
    m_manager = manager;
    m_cursor = cursor;
    m_scanStart = scanStart;
    m_scanEnd = scanEnd;
    m_interval = interval;
}

void CImportHostTempoDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // A zero-time timer lets the dialog appear first; done closes it with the import's result,
        // and m_started keeps a second show from starting another run.
        QTimer::singleShot(0, this, [this] { done(RunImport()); });
    }
}

bool CImportHostTempoDlg::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return m_events.Post(message, wParam, lParam);
}

void CImportHostTempoDlg::OnCancel()
{
    // While the import runs, Cancel, Esc and closing only set the state the next wait returns, so
    // RunImport still stops the scan and gives the panel back.
    if (m_running) {
        m_state = kCancelled;
    } else {
        QDialog::reject();
    }
}

void CImportHostTempoDlg::StartTimer(uint32_t ms)
{
    m_timerOn = true;
    m_timerStart = cx::GetTickCount();
    m_timerPeriod = ms;
}

void CImportHostTempoDlg::OnPanelMessage(const cx::ThreadMessage& message)
{
    if (message.message == 11026) {
        // A report is taken only while waiting, so it cannot replace one RunImport has not read; a
        // host that starts playing ends the wait whatever the state.
        if (m_state == kWaiting) {
            m_reportedPosition = static_cast<uint32_t>(message.wParam);
            m_reportedTempo = static_cast<uint32_t>(message.lParam);
            m_state = kAnswered;
        }
    } else if (message.message == 11024) {
        m_state = kHostPlays;
    }
}

int CImportHostTempoDlg::WaitCallback(uint32_t, uint32_t, void* context)
{
    return static_cast<CImportHostTempoDlg*>(context)->OnWait();
}

int CImportHostTempoDlg::OnWait()
{
    if (m_state == kWaiting) {
        // The panel's events one by one, so a report is never overwritten by the next one.
        cx::ThreadMessage message;
        while (m_state == kWaiting && m_events.Peek(message, true)) {
            OnPanelMessage(message);
            cx::Sleep(1);
        }
        // Pumping GUI events here keeps the Cancel button and the progress bar alive during the
        // wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count.
        if (m_state == kWaiting && m_timerOn && cx::GetTickCount() - m_timerStart >= m_timerPeriod) {
            m_state = kTimeOut;
        }
        if (m_state == kWaiting) {
            cx::Sleep(1);
            return kWaiting;
        }
    }
    // A final state is returned once, and the state goes back to kWaiting for the next exchange.
    const int answer = m_state;
    m_state = kWaiting;
    return answer;
}

void CImportHostTempoDlg::SendTempoScan(uint32_t on)
{
    uint32_t words[4] = {108, on, m_interval, m_scanStart};
    uint8_t message[16];
    for (int k = 0; k < 4; ++k) {
        // Four 32-bit words, least significant byte first: an interval of 120 becomes bytes 120,
        // 0, 0, 0.
        for (int b = 0; b < 4; ++b) message[4 * k + b] = uint8_t(words[k] >> (8 * b));
    }
    m_manager->GetPanel().SendPanel2Device(message, sizeof message);
}

int CImportHostTempoDlg::RunImport()
{
    if (m_manager == nullptr) return QDialog::Rejected;
    m_running = true;
    m_state = kWaiting;
    CPanelWrap& panel = m_manager->GetPanel();
    panel.SetParent(this);
    StartTimer(kFirstAnswerMs);
    bool succeeded = m_manager->QueryHostSongPosition(&CImportHostTempoDlg::WaitCallback, this) != 0;
    if (succeeded) {
        StopTimer();
        SendTempoScan(1);
        // Positions are shown in hundreds of ticks to stay inside int; a scan end of 15,360,000
        // ticks gives a bar maximum of 153,600.
        m_progress->setRange(int(m_scanStart / 100), int(m_scanEnd / 100));
        m_progress->setValue(int(m_scanStart / 100));
        m_manager->ClearHostTempos();
        uint32_t position = m_scanStart;
        while (position <= m_scanEnd) {
            m_progress->setValue(int(position / 100));
            StartTimer(kStepAnswerMs);
            // A failed wait stops the loop and the run counts as failed, so nothing is imported.
            if (!m_manager->WaitForHost(0, 0, &CImportHostTempoDlg::WaitCallback, this)) {
                succeeded = false;
                break;
            }
            StopTimer();
            position = m_reportedPosition;
            // A report past the scan end ends the scan; a tempo of 0 means nothing.
            if (position > m_scanEnd) break;
            m_manager->RecordHostTempo(position, m_reportedTempo);
            cx::Sleep(1);
        }
        SendTempoScan(0);
        // A scan that succeeds without any tempo record still returns Accepted but imports
        // nothing.
        if (succeeded && m_manager->GetHostTempoCount() > 0) {
            if (CReWireScoreLink* link = m_manager->GetReWireLink()) link->ImportHostTempos();
            m_imported = true;
        }
    } else {
        SendTempoScan(0);
    }
    StopTimer();
    cx::Sleep(100);
    panel.SetParent(m_manager->GetPanelParent());
    panel.SendPPQPos(static_cast<int32_t>(m_cursor));
    m_running = false;
    return succeeded ? QDialog::Accepted : QDialog::Rejected;
}
