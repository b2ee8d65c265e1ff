// The clocks: a 32-bit millisecond tick count (monotonic, wrapping after about 49.7 days), a
// sleep in milliseconds and the current time in seconds since 1970 (UTC).
//
// Tests replace all three through SetClockForTest so that long waits (a three-minute time-out,
// a four-minute lock age) run in milliseconds: ManualClock is a ready-made virtual clock whose
// Sleep advances the tick count at once. Any thread may call any function; the installed
// functions are called from whichever thread asks, and must be thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace cx {

uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);
int64_t UnixTimeNow();

struct ClockHooks {
    std::function<uint32_t()> tickCount;           // empty: the real monotonic clock
    std::function<void(uint32_t)> sleep;           // empty: a real sleep
    std::function<int64_t()> unixTime;             // empty: the real time of day
};

// Installs hooks (an empty member keeps the real one); returns the hooks that were installed.
ClockHooks SetClockForTest(ClockHooks hooks);

// A virtual clock for tests: Sleep advances both clocks by the time asked and returns at once.
// Install it for a scope: `cx::ManualClock clock; auto restore = clock.Install();`.
class ManualClock {
public:
    explicit ManualClock(uint32_t startTick = 0, int64_t startUnixTime = 1'700'000'000)
        : m_tickMs(startTick), m_unixMs(startUnixTime * 1000) {}

    uint32_t Tick() const { return static_cast<uint32_t>(m_tickMs.load()); }
    int64_t UnixTime() const { return m_unixMs.load() / 1000; }
    void Advance(uint32_t milliseconds)
    {
        m_tickMs += milliseconds;
        m_unixMs += milliseconds;
    }

    // Installs the clock; the returned guard puts the previous hooks back.
    class Installed {
    public:
        explicit Installed(ClockHooks previous) : m_previous(std::move(previous)) {}
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        ~Installed() { SetClockForTest(std::move(m_previous)); }

    private:
        ClockHooks m_previous;
    };
    [[nodiscard]] Installed Install();

private:
    std::atomic<uint64_t> m_tickMs;
    std::atomic<int64_t> m_unixMs;
};

}  // namespace cx
