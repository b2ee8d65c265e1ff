// CThreadControl: the state of a small worker thread that polls something at an interval, and
// the thread itself. The voice database manager runs its change watch on one (DBWatchThreadProc
// reads the "update edit" stamp every interval); other libraries run their own routine on it.
//
// The object owns its thread: the constructor starts it and waits until it runs; the destructor
// asks it to stop, wakes it from its sleep and joins it, so the thread never outlives the
// object. The flags and the watch value are read and written under the object's lock, from any
// thread. A thread that does not start within 1000 ms is reported with "qpl thread timeout!!"
// and then waited for without limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "voicedb/common/CritSect.h"

// The key and values (below HKEY_LOCAL_MACHINE) through which the processes that use the voice
// databases coordinate: the edit lock and the change stamp, both seconds since 1970 (REG_DWORD).
inline constexpr const char* kDBManagerKey = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";
inline constexpr const char* kUnderEditValue = "under edit";
inline constexpr const char* kUpdateEditValue = "update edit";

class CThreadControl : public CCritSect {
public:
    using Routine = std::function<void(CThreadControl&)>;

    // Runs DBWatchThreadProc with the given poll interval.
    explicit CThreadControl(uint32_t pollInterval);
    // Runs routine, which polls until IsStopRequested (SleepInterval wakes at a stop).
    CThreadControl(uint32_t pollInterval, Routine routine);
    ~CThreadControl() override;
    CThreadControl(const CThreadControl&) = delete;
    CThreadControl& operator=(const CThreadControl&) = delete;

    uint8_t IsStarted();
    void SetStarted(uint8_t started);
    uint8_t IsStopRequested();
    void SetStop(uint8_t stop);
    uint32_t GetWatchValue();
    void SetWatchValue(uint32_t value);
    uint32_t GetPollInterval() const { return m_pollInterval; }

    // 0 once started (stopped) is reached; 1000 when timeout (ms, 0 = no limit) passed first.
    int WaitUntilStarted(uint32_t timeout);
    int WaitUntilStopped(uint32_t timeout);

    // For the routine: sleeps one poll interval, or less when a stop is asked for. True when a
    // stop was asked for.
    bool SleepInterval();

private:
    void Start(Routine routine);
    int WaitWhile(bool stopFlag, uint8_t value, uint32_t timeout);
    // A field read under the object's lock.
    template <class T>
    T ReadLocked(const T& field);
    // A flag written under the lock, then everyone waiting for a flag woken.
    void SetFlagAndWake(uint8_t& flag, uint8_t value);

    std::mutex m_wakeMutex;  // pairs with m_wake; the flags themselves are under the CCritSect
    std::condition_variable m_wake;
    uint8_t m_started = 0;
    uint8_t m_stop = 0;
    uint32_t m_watchValue = 0;
    const uint32_t m_pollInterval;
    std::thread m_thread;
};

// The change watch: stores the "update edit" stamp (0 when missing) in the watch value every
// poll interval until a stop is asked for.
void DBWatchThreadProc(CThreadControl& control);

// "update edit" as stored now; 0 when missing or unreadable.
uint32_t ReadUpdateStamp();
