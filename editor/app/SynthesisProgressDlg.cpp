/*
 * Runs the rendering job on the dialog's own thread. After the first show, a posted call runs
 * RunJob and then closes the dialog with Accepted or Rejected. RunJob renders the tracks that
 * PendingTracks chooses, one at a time, through the playback manager. It passes this dialog as the
 * context of the static progress callback, which forwards to OnProgress. OnProgress updates the
 * per-track bar, records timing, dispatches pending events and returns 0 once Cancel set m_cancel.
 * m_running makes a window close during the job count as a Cancel.
 */
#include "editor/app/SynthesisProgressDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/app/PlaybackManager.h"

CSynthesisProgressDlg::CSynthesisProgressDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("CANTORIX Synthesis");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("now synthesizing...", this);
    m_counter = new QLabel("00/00", this);
    m_counter->setObjectName("1058");
    m_overall = new QProgressBar(this);
    m_overall->setObjectName("1144");
    m_overall->setTextVisible(false);
    m_track = new QProgressBar(this);
    m_track->setObjectName("1145");
    m_track->setTextVisible(false);
    // A range of 0..1 with value 0 shows an empty bar until the first progress callback sets the
    // track's real range.
    m_track->setRange(0, 1);
    m_track->setValue(0);
    m_cancelButton = new QPushButton("Cancel", this);
    layout->addWidget(text);
    layout->addWidget(m_counter);
    layout->addWidget(m_overall);
    layout->addWidget(m_track);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    connect(m_cancelButton, &QPushButton::clicked, this, &CSynthesisProgressDlg::OnCancel);
    resize(300, 140);
}

CSynthesisProgressDlg::~CSynthesisProgressDlg() = default;

void CSynthesisProgressDlg::SetupForPlay(CPlaybackManager* manager, uint32_t sampleRate, int)
{
    m_manager = manager;
    m_jobKind = 0;
    m_sampleRate = sampleRate;
}

void CSynthesisProgressDlg::SetupForExport(CPlaybackManager* manager, uint32_t trackMask, uint32_t sampleRate, int)
{
    m_manager = manager;
    m_jobKind = 1;
    m_trackMask = trackMask;
    m_sampleRate = sampleRate;
}

void CSynthesisProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The job starts once the dialog is on screen (the posted synthesis command).
    if (!m_started) {
        m_started = true;
        // A zero-delay call lets showEvent return and the dialog paint before the blocking job
        // starts; m_started keeps a second show from starting the job again.
        QTimer::singleShot(0, this, &CSynthesisProgressDlg::OnSynthesisCommand);
    }
}

void CSynthesisProgressDlg::OnSynthesisCommand()
{
    // The job blocks the event loop until its first callback, so the dialog is painted at once.
    repaint();
    done(RunJob() ? QDialog::Accepted : QDialog::Rejected);
}

void CSynthesisProgressDlg::reject()
{
    // Closing while the job runs is a Cancel; the dialog ends when the job stops.
    if (m_running) {
        OnCancel();
        return;
    }
    QDialog::reject();
}

void CSynthesisProgressDlg::OnCancel()
{
    m_cancel = true;
}

std::vector<int> CSynthesisProgressDlg::PendingTracks() const
{
    std::vector<int> list;
    if (m_manager == nullptr) return list;
    for (int i = 0; i < m_manager->GetTrackWaveCount(); ++i) {
        // The check i < 32 keeps the shift within the 32-bit mask. Tracks that are already
        // synthesized are skipped in both kinds of job.
        const bool chosen = m_jobKind == 0 ? m_manager->GetTrackPlayMode(i) == kPlayAfterSynthesis
                                           : i < 32 && (m_trackMask >> i & 1u);
        if (chosen && !m_manager->IsTrackSynthesized(i)) list.push_back(i);
    }
    return list;
}

int CSynthesisProgressDlg::RunJob()
{
    m_result = kNothingToRender;
    if (m_manager == nullptr) return 0;
    const std::vector<int> list = PendingTracks();
    // With nothing pending, the function returns 1 either way. The result is kRendered when some
    // track was chosen but all of them were already rendered, and kNothingToRender when none was
    // chosen.
    if (list.empty()) {
        bool any = false;
        if (m_jobKind == 0) {
            for (int i = 0; i < m_manager->GetTrackWaveCount(); ++i) {
                any = any || m_manager->GetTrackPlayMode(i) == kPlayAfterSynthesis;
            }
        } else {
            any = m_trackMask != 0;
        }
        m_result = any ? kRendered : kNothingToRender;
        return 1;
    }
    m_manager->SetSampleRate(m_sampleRate);
    const int count = static_cast<int>(list.size());
    m_overall->setRange(0, count);
    m_overall->setValue(0);
    m_result = kRendered;
    m_running = true;
    for (int k = 1; k <= count; ++k) {
        const int index = list[size_t(k - 1)];
        // The counter reads, for example, " 3/12" for the third of twelve tracks. The overall bar
        // counts tracks begun, not tracks finished.
        m_counter->setText(QString::asprintf("%2d/%d", k, count));
        m_overall->setValue(k);
        emit trackStarting(k, index);
        const int rendered =
            m_manager->SynthesizeTrack(index, &CSynthesisProgressDlg::ProgressCallback, reinterpret_cast<uintptr_t>(this));
        if (!rendered) {
            m_result = kFailed;
            break;
        }
        m_track->setValue(0);
        // Cancel is checked only after SynthesizeTrack returns, so the current track's waves are
        // invalidated and no later track starts.
        if (m_cancel) {
            // The rendering stopped part-way: it is not the track's wave.
            m_manager->InvalidateTrackWaves(index);
            m_result = kCancelled;
            break;
        }
    }
    m_running = false;
    return m_result == kRendered ? 1 : 0;
}

int CSynthesisProgressDlg::ProgressCallback(uint32_t done, uint32_t total, uintptr_t context)
{
    // The context is the dialog pointer that RunJob passed as an integer.
    return reinterpret_cast<CSynthesisProgressDlg*>(context)->OnProgress(done, total);
}

int CSynthesisProgressDlg::OnProgress(uint32_t done, uint32_t total)
{
    ++m_callbacks;
    const auto now = std::chrono::steady_clock::now();
    // A callback with done at 0 begins a track, so the gap since the previous track's last
    // callback is not counted.
    if (done != 0) {
        m_longestGapMs = std::max(m_longestGapMs, std::chrono::duration<double, std::milli>(now - m_lastCallback).count());
    }
    m_lastCallback = now;
    const uint32_t p = std::min(done, total);
    if (p == 0) {
        // The bar works in thousands of units to stay within int; for example, a total of
        // 2,500,000 gives a range of 0..2500, and a done of 1,234,567 shows 1234.
        m_track->setRange(0, static_cast<int>(total / 1000));
        m_track->setValue(0);
    } else {
        m_track->setValue(std::min(static_cast<int>(p / 1000), m_track->maximum()));
    }
    // Keeps the dialog alive: Cancel, repaints and moves are handled here.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return m_cancel ? 0 : 1;
}
