#include "editor/score/ScoreTimerSource.h"

#include <QTimer>

CQtScoreTimerSource::CQtScoreTimerSource() = default;

CQtScoreTimerSource::~CQtScoreTimerSource() = default;

void CQtScoreTimerSource::Start(int id, int periodMs, Action action)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The action may start or kill timers (this one included): it runs after the timer is gone.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, action = std::move(action)] {
        auto it = m_timers.find(id);
        if (it != m_timers.end()) {
            it->second.release()->deleteLater();
            m_timers.erase(it);
        }
        if (action) action(id);
    });
    timer->start(periodMs > 0 ? periodMs : 0);
    m_timers[id] = std::move(timer);
}

void CQtScoreTimerSource::Kill(int id) { m_timers.erase(id); }

bool CQtScoreTimerSource::IsRunning(int id) const { return m_timers.count(id) != 0; }
