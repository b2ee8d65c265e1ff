// The score window's one-shot transport timers by id (the seeks after a wait-end period, the
// retried close request): IScoreTimerSource starts, restarts and kills them and calls the
// action once when a timer is due. CQtScoreTimerSource runs them on QTimer in the program;
// CManualScoreTimerSource is driven by Advance, so tests decide when time passes. A started id
// replaces the timer of the same id. GUI thread only; nothing here fails.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;

class IScoreTimerSource {
public:
    using Action = std::function<void(int id)>;
    virtual ~IScoreTimerSource() = default;
    // Fires action(id) once, periodMs from now (0: at the next turn of the event loop).
    virtual void Start(int id, int periodMs, Action action) = 0;
    virtual void Kill(int id) = 0;
    virtual bool IsRunning(int id) const = 0;
};

class CQtScoreTimerSource final : public IScoreTimerSource {
public:
    CQtScoreTimerSource();
    ~CQtScoreTimerSource() override;
    void Start(int id, int periodMs, Action action) override;
    void Kill(int id) override;
    bool IsRunning(int id) const override;

private:
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};

class CManualScoreTimerSource final : public IScoreTimerSource {
public:
    void Start(int id, int periodMs, Action action) override
    {
        m_timers[id] = {m_now + (periodMs > 0 ? periodMs : 0), std::move(action)};
        m_started.push_back({id, periodMs});
    }
    void Kill(int id) override { m_timers.erase(id); }
    bool IsRunning(int id) const override { return m_timers.count(id) != 0; }

    // Lets ms pass: every timer due by then fires once, earliest first (ties by id).
    void Advance(int ms)
    {
        const int64_t until = m_now + (ms > 0 ? ms : 0);
        for (;;) {
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.due <= until && (due == m_timers.end() || it->second.due < due->second.due)) due = it;
            }
            if (due == m_timers.end()) break;
            m_now = due->second.due;
            const int id = due->first;
            Action action = std::move(due->second.action);
            m_timers.erase(due);
            if (action) action(id);
        }
        m_now = until;
    }
    // (id, period) of every Start so far.
    const std::vector<std::pair<int, int>>& Started() const { return m_started; }
    int64_t Now() const { return m_now; }

private:
    struct Timer {
        int64_t due = 0;
        Action action;
    };
    std::map<int, Timer> m_timers;
    std::vector<std::pair<int, int>> m_started;
    int64_t m_now = 0;
};
