/*
 * Hands messages from any thread to one consumer: Post appends under the mutex and wakes one
 * waiter, Get sleeps on the condition variable until the deque holds a message or the time-out
 * passes, and Peek never waits.
 */
#include "platform/MessageQueue.h"

#include <chrono>

namespace cx {

bool ThreadMessageQueue::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({message, wParam, lParam});
    }
    m_posted.notify_one();
    return true;
}

bool ThreadMessageQueue::Get(ThreadMessage& out, uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return !m_messages.empty(); };
    if (timeoutMs == kInfinite) {
        // The predicate form rechecks the deque, so a spurious wakeup never returns an empty
        // message.
        m_posted.wait(lock, ready);
    } else if (!m_posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    out = m_messages.front();
    m_messages.pop_front();
    return true;
}

bool ThreadMessageQueue::Peek(ThreadMessage& out, bool remove)
{
    std::lock_guard lock(m_mutex);
    if (m_messages.empty()) {
        return false;
    }
    out = m_messages.front();
    if (remove) {
        m_messages.pop_front();
    }
    return true;
}

size_t ThreadMessageQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

}  // namespace cx
