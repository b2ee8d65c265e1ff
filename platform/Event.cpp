/*
 * Set marks the event under the lock, then wakes every waiter for manual reset or one waiter for
 * auto reset. Wait sleeps until the flag is set and, for auto reset, clears it while still holding
 * the lock, so only one waiter takes each signal.
 */
#include "platform/Event.h"

#include <chrono>

namespace cx {

void Event::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    if (m_manualReset) {
        m_changed.notify_all();
    } else {
        m_changed.notify_one();
    }
}

void Event::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

WaitResult Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (timeoutMs == kInfinite) {
        m_changed.wait(lock, [this] { return m_set; });
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; })) {
        return WaitResult::Timeout;
    }
    if (!m_manualReset) {
        m_set = false;
    }
    return WaitResult::Signalled;
}

}  // namespace cx
