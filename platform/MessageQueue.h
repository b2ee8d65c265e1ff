// Posted messages: a PostTarget is anything a library posts a message to (a window of the
// program, a worker thread's queue); the caller hands the target in. ThreadMessageQueue is the
// queue of a worker thread: any thread posts, the owning thread takes messages in posting order
// with Get (blocking, with a time-out) or Peek. A queue never refuses a post while it lives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Event.h"

namespace cx {

struct ThreadMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class PostTarget {
public:
    virtual ~PostTarget() = default;
    // Delivers the message later, on the target's own thread; false when it cannot be queued.
    virtual bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

class ThreadMessageQueue : public PostTarget {
public:
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Takes the oldest message, waiting up to timeoutMs for one; false on time-out.
    bool Get(ThreadMessage& out, uint32_t timeoutMs = kInfinite);
    // Looks at the oldest message without waiting; remove takes it off the queue.
    bool Peek(ThreadMessage& out, bool remove = true);
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<ThreadMessage> m_messages;
};

}  // namespace cx
