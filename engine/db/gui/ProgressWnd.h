// The database-reading progress window: while the first database load of the process runs, a
// small always-on-top dialog names the database being opened, counts the databases ("3/12") and
// animates a bar. It lives on the GUI thread; the loader, on its own thread, reaches it only
// through the posted messages and the hand-over of ReadDbProgress.h (a loader on the GUI thread
// reaches it by direct calls). CDlgReadDBProgressThread owns the dialog and deletes itself when
// the window's life ends; InstallReadDbProgressWindow offers the window to every loader of the
// process, and it is made only when a QApplication exists. All members run on the GUI thread.
// Failures: a dialog that cannot be made, or a loader that gave up waiting, ends the window at
// once and the load goes on without it.
#pragma once

#include "engine/db/ReadDbProgress.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QTimer;

namespace cx {

class CReadDBProgressDlg;

// The animated bar (control 1057): a sunken black frame whose inside is painted by the dialog's
// tick.
class CReadDbProgressBar : public QFrame {
public:
    explicit CReadDbProgressBar(CReadDBProgressDlg* dialog);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CReadDBProgressDlg* m_dialog;
};

class CReadDBProgressDlg : public QDialog {
public:
    static constexpr int kTemplateId = 132;
    static constexpr int kIdLabel = 65535;      // "Now reading"
    static constexpr int kIdDatabase = 1055;
    static constexpr int kIdCounter = 1056;
    static constexpr int kIdBar = 1057;
    static constexpr int kTimerPeriodMs = 100;
    static constexpr const char* kCaption = "Initializing CANTORIX";
    static constexpr const char* kCaptionFormat = "Initializing CANTORIX  %s";

    // The bar's blocks at a tick for a client width: [left, right) pixel spans, left to right.
    static std::vector<std::pair<int, int>> BarBlocks(int tick, int width);
    // The caption for a counter text.
    static QString CaptionFor(const std::string& counter);

    explicit CReadDBProgressDlg(QWidget* parentWindow);
    ~CReadDBProgressDlg() override;

    // Centres over the parent window (else the screen), keeps the dialog on top, starts the
    // animation timer and restarts the tick.
    void OnInitDialog();
    void OnTimer();
    // Shows the shared texts: the database (1055), the counter (1056) and the caption; the bar
    // is plain grey until the next tick.
    void OnProgress();
    // Freezes the bar (timer stopped, tick 0).
    void Freeze();
    void StopTimer();
    void AllowClosing() { m_closingAllowed = true; }

    QLabel* Label(int id) const;
    CReadDbProgressBar* Bar() const { return m_bar; }
    int Tick() const { return m_tick; }
    bool TimerRunning() const;
    // Pixels of a size given in dialog units (from the dialog's font).
    QSize DialogUnits(int x, int y) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QRect DialogRect(int x, int y, int w, int h) const;

    QWidget* m_parentWindow;
    QLabel* m_label = nullptr;
    QLabel* m_database = nullptr;
    QLabel* m_counter = nullptr;
    CReadDbProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    int m_tick = 0;
    bool m_closingAllowed = false;
};

struct CReadDbProgressLink;

// The window's "thread": the GUI-thread object that answers the loader's messages.
class CDlgReadDBProgressThread : public QObject {
public:
    // Lingering of the finished window, unless in plug-in host mode.
    static constexpr int kLingerMs = 2000;

    CDlgReadDBProgressThread(QWidget* parentWindow, std::shared_ptr<CReadDbHandover> handover,
                             std::shared_ptr<CReadDbProgressLink> link);
    ~CDlgReadDBProgressThread() override;

    // Takes the hand-over and shows the dialog; false (the window ends) without a hand-over,
    // when the loader gave up already, or when the dialog cannot be made.
    bool InitInstance();
    // Closes the dialog and gives the hand-over up; the object is deleted afterwards.
    void ExitInstance();
    void OnFinish();
    void OnProgress();
    void Dispatch(uint32_t message);

    CReadDBProgressDlg* Dialog() const { return m_dialog; }

private:
    void End();

    QPointer<QWidget> m_parentWindow;
    std::shared_ptr<CReadDbHandover> m_handover;
    std::shared_ptr<CReadDbProgressLink> m_link;
    CReadDBProgressDlg* m_dialog = nullptr;
    bool m_counted = false;
    bool m_finishing = false;
    bool m_ended = false;
};

// Offers the window to the database loaders of the process (replacing any other offer).
void InstallReadDbProgressWindow();
// The window of the load in progress or lingering, if any (GUI thread).
CDlgReadDBProgressThread* CurrentReadDbProgressThread();

}  // namespace cx
