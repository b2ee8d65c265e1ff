// An event that threads wait on: manual-reset (stays signalled until Reset) or auto-reset (one
// waiter takes the signal and it clears). Wait times out after a number of milliseconds of real
// time, or never with kInfinite. Any thread may call any member; it cannot fail.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace cx {

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

enum class WaitResult { Signalled, Timeout };

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false)
        : m_manualReset(manualReset), m_set(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    WaitResult Wait(uint32_t timeoutMs = kInfinite);

private:
    const bool m_manualReset;
    bool m_set;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
};

}  // namespace cx
