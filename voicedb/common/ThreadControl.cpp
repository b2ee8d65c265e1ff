/*
 * Runs the poll thread and keeps its flags. The constructor's Start launches the thread, which
 * clears stop, sets started and runs its routine, while the constructor waits for started. Every
 * flag write goes through SetFlagAndWake, which holds m_wakeMutex while it writes, so a waiter in
 * WaitWhile or SleepInterval cannot miss the notify between its check and its wait. The lock order
 * is always m_wakeMutex first, then the object's lock. The destructor sets stop, which ends
 * SleepInterval early, and then joins.
 */
#include "voicedb/common/ThreadControl.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "voicedb/common/RegistryRoutines.h"

CThreadControl::CThreadControl(uint32_t pollInterval) : m_pollInterval(pollInterval)
{
    Start(DBWatchThreadProc);
}

CThreadControl::CThreadControl(uint32_t pollInterval, Routine routine) : m_pollInterval(pollInterval)
{
    Start(std::move(routine));
}

void CThreadControl::Start(Routine routine)
{
    try {
        m_thread = std::thread([this, routine = std::move(routine)] {
            // stop is cleared before started is set: once the creator sees the thread run, a
            // stop it asks for is never lost.
            SetStop(0);
            SetStarted(1);
            routine(*this);
            SetStop(0);  // the last act: tells the waiting destructor that the thread has ended
        });
    } catch (const std::system_error&) {
        // A thread that cannot be created leaves m_thread unjoinable: there is no wait and no
        // message, and the destructor then returns at once.
        return;
    }
    // Nonzero means 1000 ms passed without started being set; after the message, the second call
    // (timeout 0) waits without limit.
    if (WaitUntilStarted(1000) != 0) {
        cx::MessageBox("qpl thread timeout!!", "QPL", cx::MB_OK);
        WaitUntilStarted(0);
    }
}

CThreadControl::~CThreadControl()
{
    if (!m_thread.joinable()) return;
    // The thread is woken from its sleep and always joined: nothing it uses may go before it.
    SetStop(1);
    m_thread.join();
}

template <class T>
T CThreadControl::ReadLocked(const T& field)
{
    Lock();
    const T value = field;
    Unlock();
    return value;
}

void CThreadControl::SetFlagAndWake(uint8_t& flag, uint8_t value)
{
    {
        std::lock_guard wake(m_wakeMutex);
        Lock();
        flag = value;
        Unlock();
    }
    m_wake.notify_all();
}

uint8_t CThreadControl::IsStarted()
{
    return ReadLocked(m_started);
}

void CThreadControl::SetStarted(uint8_t started)
{
    SetFlagAndWake(m_started, started);
}

uint8_t CThreadControl::IsStopRequested()
{
    return ReadLocked(m_stop);
}

void CThreadControl::SetStop(uint8_t stop)
{
    SetFlagAndWake(m_stop, stop);
}

uint32_t CThreadControl::GetWatchValue()
{
    return ReadLocked(m_watchValue);
}

void CThreadControl::SetWatchValue(uint32_t value)
{
    Lock();
    m_watchValue = value;
    Unlock();
}

int CThreadControl::WaitWhile(bool stopFlag, uint8_t value, uint32_t timeout)
{
    const uint32_t start = cx::GetTickCount();
    std::unique_lock wake(m_wakeMutex);
    for (;;) {
        const uint8_t current = stopFlag ? IsStopRequested() : IsStarted();
        if (current != value) return 0;
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter. The
        // 10 ms wait bounds each pass even when no notify comes.
        if (timeout != 0 && cx::GetTickCount() - start > timeout) return 1000;
        m_wake.wait_for(wake, std::chrono::milliseconds(10));
    }
}

int CThreadControl::WaitUntilStarted(uint32_t timeout)
{
    return WaitWhile(false, 0, timeout);
}

int CThreadControl::WaitUntilStopped(uint32_t timeout)
{
    return WaitWhile(true, 1, timeout);
}

bool CThreadControl::SleepInterval()
{
    std::unique_lock wake(m_wakeMutex);
    // The predicate form returns the predicate's last value, so true means a stop was seen, either
    // on a wake or when the interval ran out.
    return m_wake.wait_for(wake, std::chrono::milliseconds(m_pollInterval), [this] { return IsStopRequested() != 0; });
}

uint32_t ReadUpdateStamp()
{
    uint8_t bytes[4] = {};
    if (RegReadValue(kDBManagerKey, kUpdateEditValue, bytes, sizeof bytes, cx::REG_DWORD) != 0) return 0;
    // The bytes are put together low byte first: {0x10, 0x27, 0, 0} gives 10000.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void DBWatchThreadProc(CThreadControl& control)
{
    while (control.IsStopRequested() == 0) {
        control.SetWatchValue(ReadUpdateStamp());
        if (control.SleepInterval()) break;
    }
}
