#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cx {

namespace {

constexpr int kHighestNice = 19;

// On Linux a nice value belongs to a thread when it is set through the thread's own id.
pid_t ThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

}  // namespace

ThreadPriorities::ThreadPriorities(Scheduler scheduler, std::function<void(const std::string&)> report)
    : m_scheduler(std::move(scheduler)), m_report(std::move(report))
{
}

ThreadPriorities::Scheduler ThreadPriorities::SystemScheduler()
{
    Scheduler s;
    s.setRealtime = [](int priority) {
        sched_param param{};
        param.sched_priority = priority;
        return ::pthread_setschedparam(::pthread_self(), SCHED_RR, &param);
    };
    s.setNice = [](int nice) { return ::setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()), nice) == 0 ? 0 : errno; };
    s.getNice = [] {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()));
        return errno == 0 ? nice : 0;
    };
    s.realtimeLimit = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
        const int highest = ::sched_get_priority_max(SCHED_RR);
        return limit.rlim_cur == RLIM_INFINITY ? highest : static_cast<int>(std::min<rlim_t>(limit.rlim_cur, highest));
    };
    // RLIMIT_NICE grants nice values down to 20 - its value.
    s.niceLimit = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NICE, &limit) != 0) return kHighestNice;
        if (limit.rlim_cur == RLIM_INFINITY) return -20;
        return 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    };
    return s;
}

ThreadPriorities& ThreadPriorities::Process()
{
    // Never destroyed: worker threads may ask while the process exits.
    static ThreadPriorities& priorities = *new ThreadPriorities(
        SystemScheduler(), [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    return priorities;
}

int ThreadPriorities::RealtimePriorityOf(int level)
{
    // Low real-time priorities: above every normal thread, below the system's audio servers.
    return level >= kThreadPriorityTimeCritical ? 3 : level >= kThreadPriorityHighest ? 2 : 1;
}

int ThreadPriorities::NiceStepOf(int level)
{
    // One nice step a level, as the levels lie one apart around normal; levels between the
    // named ones count as the nearer named one towards normal. Time-critical and idle stand
    // far from the others.
    if (level >= kThreadPriorityTimeCritical) return -10;
    if (level >= kThreadPriorityHighest) return -2;
    if (level >= kThreadPriorityAboveNormal) return -1;
    if (level == kThreadPriorityNormal) return 0;
    if (level == kThreadPriorityBelowNormal) return 1;
    if (level > kThreadPriorityIdle) return 2;
    return 2 * kHighestNice;
}

bool ThreadPriorities::SetCurrentThreadPriority(int level)
{
    if (level == kThreadPriorityNormal) return true;
    return level > kThreadPriorityNormal ? Raise(level) : Lower(level);
}

bool ThreadPriorities::Raise(int level)
{
    const int wanted = RealtimePriorityOf(level);
    int error = m_scheduler.setRealtime(wanted);
    if (error == 0) return true;
    const int limit = m_scheduler.realtimeLimit();
    if (limit > 0 && limit < wanted && m_scheduler.setRealtime(limit) == 0) return true;
    // No real-time policy: a lower nice value, as far as the limits go.
    const int current = m_scheduler.getNice();
    const int want = current + NiceStepOf(level);
    const int target = std::max(want, m_scheduler.niceLimit());
    if (target < current) {
        const int niceError = m_scheduler.setNice(target);
        if (niceError == 0 && target == want) return true;
        if (niceError != 0) error = niceError;
    }
    ReportRefusal(level, error);
    return false;
}

bool ThreadPriorities::Lower(int level)
{
    const int current = m_scheduler.getNice();
    const int error = m_scheduler.setNice(std::min(kHighestNice, current + NiceStepOf(level)));
    if (error == 0) return true;
    ReportRefusal(level, error);
    return false;
}

void ThreadPriorities::ReportRefusal(int level, int error)
{
    if (m_reported.exchange(true) || !m_report) return;
    m_report("CANTORIX: the system refused thread priority " + std::to_string(level) + " (" + std::strerror(error) +
             "); threads run at the priorities it allows.");
}

}  // namespace cx
