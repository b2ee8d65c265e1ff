// CWaitStatusDlg: "Wait Status", shown while the file worker serves a request that takes long:
// a bar that advances every 1.8 seconds up to the worker's busy limit, and Cancel. It closes
// when the worker posts 1025, when its timer finds the worker idle, or by Cancel (or the limit),
// which cancels the request in hand. The worker reaches it only through posted messages (1025
// close, 1026 enable or disable Cancel), delivered on the GUI thread. A widget of the GUI thread.
#pragma once

#include <QDialog>
#include <QTimer>

#include "platform/MessageQueue.h"

class CDictionaryWorker;
class QProgressBar;
class QPushButton;

class CWaitStatusDlg : public QDialog, public cx::PostTarget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 1800;

    CWaitStatusDlg(CDictionaryWorker& worker, QWidget* parent);
    ~CWaitStatusDlg() override;

    // From the worker's thread: delivered to OnMessage on the GUI thread.
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    void OnInitDialog();
    void OnTimer();
    void OnMessage(uint32_t message, uintptr_t wParam);
    void OnOK();
    void OnCancel();

    int Elapsed() const { return m_elapsed; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* CancelButton() const { return m_cancel; }

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    void Stop();

    CDictionaryWorker& m_worker;
    QTimer m_timer;
    int m_step = kStepMs;
    int m_elapsed = 0;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Runs the wait dialog modally while the worker serves the request in hand, when this thread is
// the GUI thread of a QApplication; otherwise returns at once (the requester then just waits).
void PresentWaitStatus(CDictionaryWorker& worker, bool save);
