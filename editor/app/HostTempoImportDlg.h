// "Import ReWire Host Tempo": reads the tempo map of the ReWire host. Once on screen it takes the
// front panel's events for itself, asks the host for its song position, has the device step the
// host through the song from the scan start by the scan interval (tempo scan on), records each
// reported tempo change in the playback manager's host tempo list, and when the scan reached its
// end hands the records to the score window. A host that starts playing, a time-out (5 s for the
// first answer, 60 s for each step) or Cancel ends it without importing; the device is always
// told to stop scanning and the panel goes back to the score window with the cursor position.
//
// Positions are device ticks (15,360 per quarter note). The panel's events come from the
// library's thread through Post and are taken one by one on the GUI thread by the wait callback,
// which the playback manager polls. The time-outs run on the platform's clock (tests install a
// virtual one). Borrows the playback manager. GUI thread only, apart from Post.
#pragma once

#include <QDialog>
#include <cstdint>

#include "platform/MessageQueue.h"

class CPlaybackManager;
class QProgressBar;
class QPushButton;

class CImportHostTempoDlg : public QDialog, public cx::PostTarget {
    Q_OBJECT

public:
    static constexpr int kImportCommand = 33011;
    static constexpr uint32_t kTimerId = 11035;
    static constexpr uint32_t kFirstAnswerMs = 5000;
    static constexpr uint32_t kStepAnswerMs = 60000;
    enum State { kWaiting = 1, kAnswered = 0, kTimeOut = -1, kCancelled = -2, kHostPlays = -3 };

    explicit CImportHostTempoDlg(QWidget* parent = nullptr);
    ~CImportHostTempoDlg() override;

    void Setup(CPlaybackManager* manager, uint32_t cursor, uint32_t scanStart, uint32_t scanEnd, uint32_t interval);
    // Shows the dialog and runs the import: QDialog::Accepted when the last exchange with the
    // host succeeded, else Rejected.
    int DoModal() { return exec(); }
    // The import itself (exec runs it once shown); the same answer.
    int RunImport();

    // From the library's thread: queued for the wait callback.
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    void OnCancel();
    bool WasImported() const { return m_imported; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override { OnCancel(); }

private:
    static int WaitCallback(uint32_t a, uint32_t b, void* context);
    int OnWait();
    void OnPanelMessage(const cx::ThreadMessage& message);
    void StartTimer(uint32_t ms);
    void StopTimer() { m_timerOn = false; }
    void SendTempoScan(uint32_t on);

    CPlaybackManager* m_manager = nullptr;
    uint32_t m_cursor = 0;
    uint32_t m_scanStart = 0;
    uint32_t m_scanEnd = 0;
    uint32_t m_interval = 15360;
    int m_state = kWaiting;
    uint32_t m_reportedPosition = 0;
    uint32_t m_reportedTempo = 0;
    bool m_timerOn = false;
    uint32_t m_timerStart = 0;
    uint32_t m_timerPeriod = 0;
    bool m_started = false;
    bool m_running = false;
    bool m_imported = false;
    cx::ThreadMessageQueue m_events;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};
