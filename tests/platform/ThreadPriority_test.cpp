// Thread priorities: what each level asks of the scheduler, the fall-backs when the system
// refuses (a lower real-time priority within the limits, then a nice value), the one report of
// the first refusal, and the order the levels really give threads on this machine.
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cx;

// A scheduler that grants what its fields allow and records every change.
struct FakeSystem {
    bool realtime = true;  // any real-time priority up to the limit
    int realtimeLimit = 0;
    int niceLimit = -20;
    int nice = 0;
    std::vector<std::string> calls;
    std::vector<std::string> reports;

    ThreadPriorities Make()
    {
        ThreadPriorities::Scheduler s;
        s.setRealtime = [this](int p) {
            const bool granted = realtime || (realtimeLimit > 0 && p <= realtimeLimit);
            calls.push_back("rt " + std::to_string(p) + (granted ? "" : " refused"));
            return granted ? 0 : EPERM;
        };
        s.setNice = [this](int n) {
            const bool granted = n >= nice || n >= niceLimit;
            calls.push_back("nice " + std::to_string(n) + (granted ? "" : " refused"));
            if (granted) nice = n;
            return granted ? 0 : EACCES;
        };
        s.getNice = [this] { return nice; };
        s.realtimeLimit = [this] { return realtimeLimit; };
        s.niceLimit = [this] { return niceLimit; };
        return ThreadPriorities(std::move(s), [this](const std::string& text) { reports.push_back(text); });
    }
};

TEST(ThreadPriority, EachLevelAsksTheSchedulerInOrder)
{
    struct Case {
        const char* system;
        bool realtime;
        int realtimeLimit, niceLimit;
        int level;
        bool applied;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Real-time where the process may have it: time-critical above highest above above-normal.
        {"real-time", true, 0, 0, kThreadPriorityTimeCritical, true, {"rt 3"}},
        {"real-time", true, 0, 0, kThreadPriorityHighest, true, {"rt 2"}},
        {"real-time", true, 0, 0, kThreadPriorityAboveNormal, true, {"rt 1"}},
        {"real-time", true, 0, 0, kThreadPriorityNormal, true, {}},
        // Lower levels only raise the nice value.
        {"real-time", true, 0, 0, kThreadPriorityBelowNormal, true, {"nice 1"}},
        {"real-time", true, 0, 0, kThreadPriorityLowest, true, {"nice 2"}},
        {"real-time", true, 0, 0, kThreadPriorityIdle, true, {"nice 19"}},
        // Real-time up to a limit: the highest the limit grants.
        {"limit 2", false, 2, 0, kThreadPriorityTimeCritical, true, {"rt 3 refused", "rt 2"}},
        // No real-time: a nice value as far as the limits go.
        {"nice", false, 0, -20, kThreadPriorityTimeCritical, true, {"rt 3 refused", "nice -10"}},
        {"nice", false, 0, -20, kThreadPriorityAboveNormal, true, {"rt 1 refused", "nice -1"}},
        {"nice", false, 0, -20, kThreadPriorityHighest, true, {"rt 2 refused", "nice -2"}},
        {"nice -3", false, 0, -3, kThreadPriorityTimeCritical, false, {"rt 3 refused", "nice -3"}},
        {"nothing", false, 0, 0, kThreadPriorityHighest, false, {"rt 2 refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + std::to_string(c.level));
        FakeSystem system;
        system.realtime = c.realtime;
        system.realtimeLimit = c.realtimeLimit;
        system.niceLimit = c.niceLimit;
        ThreadPriorities priorities = system.Make();
        EXPECT_EQ(priorities.SetCurrentThreadPriority(c.level), c.applied);
        EXPECT_EQ(system.calls, c.calls);
        EXPECT_EQ(system.reports.size(), c.applied ? 0u : 1u);
    }
}

TEST(ThreadPriority, OnlyTheFirstRefusalIsReported)
{
    FakeSystem system;
    system.realtime = false;
    system.niceLimit = 0;
    ThreadPriorities priorities = system.Make();
    EXPECT_FALSE(priorities.SetCurrentThreadPriority(kThreadPriorityTimeCritical));
    EXPECT_FALSE(priorities.SetCurrentThreadPriority(kThreadPriorityHighest));
    EXPECT_TRUE(priorities.SetCurrentThreadPriority(kThreadPriorityLowest));
    ASSERT_EQ(system.reports.size(), 1u);
    EXPECT_EQ(system.reports[0],
              "CANTORIX: the system refused thread priority 15 (Operation not permitted); threads run at the "
              "priorities it allows.");
}

// The scheduling a thread has, as one number: real-time above every nice value.
int Rank()
{
    int policy = 0;
    sched_param param{};
    ::pthread_getschedparam(::pthread_self(), &policy, &param);
    if (policy == SCHED_RR || policy == SCHED_FIFO) return 1000 + param.sched_priority;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    return -nice;
}

TEST(ThreadPriority, ThreadsGetTheOrderTheLevelsAsk)
{
    std::vector<std::string> reports;
    ThreadPriorities priorities(ThreadPriorities::SystemScheduler(),
                                [&](const std::string& text) { reports.push_back(text); });
    const int levels[] = {kThreadPriorityTimeCritical, kThreadPriorityHighest, kThreadPriorityNormal,
                          kThreadPriorityBelowNormal, kThreadPriorityLowest};
    std::vector<int> ranks(std::size(levels));
    std::vector<char> applied(std::size(levels));
    for (size_t i = 0; i < std::size(levels); ++i) {
        // Each level on a thread of its own, which ends at once.
        std::thread([&, i] {
            applied[i] = priorities.SetCurrentThreadPriority(levels[i]);
            ranks[i] = Rank();
        }).join();
    }
    if (!applied[0] || !applied[1]) {
        GTEST_SKIP() << "this process may not raise thread priorities: " << (reports.empty() ? "" : reports[0]);
    }
    EXPECT_TRUE(reports.empty());
    for (size_t i = 1; i < std::size(levels); ++i) EXPECT_GE(ranks[i - 1], ranks[i]) << "level " << levels[i];
    EXPECT_GT(ranks[0], ranks[2]);
    EXPECT_GT(ranks[2], ranks[3]);
    EXPECT_GT(ranks[3], ranks[4]);
}

}  // namespace
