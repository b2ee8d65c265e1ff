// The wait dialog "CANTORIX" under which the playback manager writes the ReWire device file:
// "Cantorix is sending information of CANTORIX track(s).". Once on screen it runs the write on
// the user-interface thread and ends with 1 when the file was written, 2 when not; between the
// pieces of audio the write calls back, and the dialog then dispatches its pending events, so the
// editor stays alive. Borrows the playback manager. GUI thread only.
#pragma once

#include <QDialog>
#include <chrono>

class CPlaybackManager;

class CSynthesisWaitDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWriteCommand = 33006;
    enum Result { kWritten = 1, kFailed = 2 };

    explicit CSynthesisWaitDlg(QWidget* parent = nullptr);
    void Setup(CPlaybackManager* manager) { m_manager = manager; }
    // Shows the dialog, writes the file, and answers kWritten or kFailed.
    int DoModal() { return exec(); }
    // The write itself (the dialog's command; exec runs it once shown).
    int OnWriteCommand();

    // Pumps so far and the longest time between two of them, and from the start to the first.
    int GetPumpCount() const { return m_pumps; }
    double GetLongestGapMs() const { return m_longestGapMs; }

    // The write's callback: dispatches the waiting events, sleeps 1 ms, answers 1.
    static int Pump(void* context);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override {}  // the write cannot be cut short

private:
    CPlaybackManager* m_manager = nullptr;
    bool m_started = false;
    int m_pumps = 0;
    double m_longestGapMs = 0;
    std::chrono::steady_clock::time_point m_last;
};
