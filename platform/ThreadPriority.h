// Thread priorities as requests: a thread asks for one of the Windows-style levels (idle -15,
// lowest -2, below normal -1, normal 0, above normal 1, highest 2, time-critical 15) and gets
// what Linux allows. A level above normal takes the round-robin real-time policy (time-critical
// above highest above above-normal), at the highest real-time priority the process's limits
// grant when it may not have the one asked for; without any real-time policy it lowers the
// thread's nice value as far as the limits allow. A level below normal raises the nice value,
// which is always allowed. The first request the system refuses is reported once, through the
// report function (standard error for the process's instance); later refusals are silent.
// Each call changes the calling thread only; any thread may call.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace cx {

inline constexpr int kThreadPriorityIdle = -15;
inline constexpr int kThreadPriorityLowest = -2;
inline constexpr int kThreadPriorityBelowNormal = -1;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityAboveNormal = 1;
inline constexpr int kThreadPriorityHighest = 2;
inline constexpr int kThreadPriorityTimeCritical = 15;

class ThreadPriorities {
public:
    // The calling thread's scheduling; the setters return 0 or an errno value.
    struct Scheduler {
        std::function<int(int priority)> setRealtime;  // round-robin at that priority
        std::function<int(int nice)> setNice;
        std::function<int()> getNice;
        std::function<int()> realtimeLimit;  // the highest real-time priority the limits grant, 0 none
        std::function<int()> niceLimit;      // the lowest nice value the limits grant
    };

    ThreadPriorities(Scheduler scheduler, std::function<void(const std::string&)> report);
    virtual ~ThreadPriorities() = default;
    ThreadPriorities(const ThreadPriorities&) = delete;
    ThreadPriorities& operator=(const ThreadPriorities&) = delete;

    // The system's scheduler, reporting to standard error.
    static ThreadPriorities& Process();
    static Scheduler SystemScheduler();

    // Applies the level to the calling thread as far as the system allows; true when it was
    // applied as asked (normal always is: the thread keeps what it was started with).
    virtual bool SetCurrentThreadPriority(int level);

    // The real-time priority and the nice step that stand for a level.
    static int RealtimePriorityOf(int level);
    static int NiceStepOf(int level);

private:
    bool Raise(int level);
    bool Lower(int level);
    void ReportRefusal(int level, int error);

    Scheduler m_scheduler;
    std::function<void(const std::string&)> m_report;
    std::atomic<bool> m_reported{false};
};

}  // namespace cx
