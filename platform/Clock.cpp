/*
 * Each clock function copies the installed hooks under the lock and then calls the hook with the
 * lock released, or falls back to the steady clock, a real sleep or the system clock when that
 * member is empty. SetClockForTest swaps the shared pointer, so a caller already holding the old
 * hooks finishes with them while later callers see the new ones.
 */
#include "platform/Clock.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace cx {

namespace {
std::mutex g_mutex;

// Never destroyed: background threads keep asking the clock while the process exits.
std::shared_ptr<const ClockHooks>& InstalledHooks()
{
    static auto& hooks = *new std::shared_ptr<const ClockHooks>;
    return hooks;
}

// Only the copy of the pointer happens under the lock, so a hook may itself sleep or call
// SetClockForTest without deadlock.
std::shared_ptr<const ClockHooks> Hooks()
{
    std::lock_guard lock(g_mutex);
    return InstalledHooks();
}
}  // namespace

uint32_t GetTickCount()
{
    if (auto hooks = Hooks(); hooks && hooks->tickCount) {
        return hooks->tickCount();
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Truncating to 32 bits gives the wrapping tick count: 4,294,967,296 ms wraps to 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

void Sleep(uint32_t milliseconds)
{
    if (auto hooks = Hooks(); hooks && hooks->sleep) {
        hooks->sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t UnixTimeNow()
{
    if (auto hooks = Hooks(); hooks && hooks->unixTime) {
        return hooks->unixTime();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ClockHooks SetClockForTest(ClockHooks hooks)
{
    auto next = std::make_shared<const ClockHooks>(std::move(hooks));
    std::lock_guard lock(g_mutex);
    std::shared_ptr<const ClockHooks>& installed = InstalledHooks();
    // With nothing installed yet, the previous hooks are all empty, and restoring them brings back
    // the real clocks.
    ClockHooks previous = installed ? *installed : ClockHooks{};
    installed = std::move(next);
    return previous;
}

ManualClock::Installed ManualClock::Install()
{
    return Installed(SetClockForTest(ClockHooks{
        [this] { return Tick(); },
        [this](uint32_t ms) {
            Advance(ms);
            // The yield lets other threads run, so a loop that sleeps while it waits on another
            // thread still lets that thread progress.
            std::this_thread::yield();
        },
        [this] { return UnixTime(); },
    }));
}

}  // namespace cx
