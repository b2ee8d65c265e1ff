// The synthesis progress dialog "CANTORIX Synthesis": renders, one after the other, the tracks
// that need a rendered wave before playing (the pending "Play After Synthesis" tracks) or before
// a wave export (the tracks of a mask), with a counter, an overall and a per-track progress bar
// and Cancel. The job runs on the user-interface thread once the dialog is on screen; the
// rendering's progress callback keeps the dialog alive by dispatching its pending events, and
// answers "stop" once Cancel was pressed. Borrows the playback manager. UI thread only.
#pragma once

#include <QDialog>
#include <chrono>
#include <cstdint>
#include <vector>

class CPlaybackManager;
class QLabel;
class QProgressBar;
class QPushButton;

class CSynthesisProgressDlg : public QDialog {
    Q_OBJECT

public:
    enum Result { kRendered = 0, kNothingToRender = 1, kFailed = -1, kCancelled = 2 };
    static constexpr int kSynthesisCommand = 33003;

    explicit CSynthesisProgressDlg(QWidget* parent = nullptr);
    ~CSynthesisProgressDlg() override;

    // Job 0: the pending "Play After Synthesis" tracks. The sample width is not used.
    void SetupForPlay(CPlaybackManager* manager, uint32_t sampleRate, int sampleBits = 16);
    // Job 1: the tracks of the mask (bit i = track i).
    void SetupForExport(CPlaybackManager* manager, uint32_t trackMask, uint32_t sampleRate, int sampleBits = 16);

    // Runs the job now (exec runs it once the dialog is shown); TRUE exactly when the result is
    // 0. The result stays readable after exec.
    int RunJob();
    int GetResult() const { return m_result; }
    // The tracks the job renders, in order.
    std::vector<int> PendingTracks() const;

    // Cancel: the job stops after the rendering step in progress.
    void OnCancel();
    bool IsCancelled() const { return m_cancel; }

    QLabel* Counter() const { return m_counter; }
    QProgressBar* OverallBar() const { return m_overall; }
    QProgressBar* TrackBar() const { return m_track; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    // Progress callbacks so far (all tracks), and the longest time between two of them in one
    // track's rendering (the dialog is unresponsive that long).
    int GetCallbackCount() const { return m_callbacks; }
    double GetLongestGapMs() const { return m_longestGapMs; }

signals:
    // A track's rendering begins (k is 1-based in the list, index the track).
    void trackStarting(int k, int index);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    static int ProgressCallback(uint32_t done, uint32_t total, uintptr_t context);
    int OnProgress(uint32_t done, uint32_t total);
    void OnSynthesisCommand();

    CPlaybackManager* m_manager = nullptr;
    int m_jobKind = 0;
    uint32_t m_trackMask = 0;
    uint32_t m_sampleRate = 44100;
    int m_result = kNothingToRender;
    bool m_cancel = false;
    bool m_running = false;
    bool m_started = false;
    int m_callbacks = 0;
    double m_longestGapMs = 0;
    std::chrono::steady_clock::time_point m_lastCallback;
    QLabel* m_counter = nullptr;
    QProgressBar* m_overall = nullptr;
    QProgressBar* m_track = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
