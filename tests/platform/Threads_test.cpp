/*
 * Checks the threading and timing primitives one by one: events of both reset kinds, a message
 * queue fed from another thread, a named mutex probed from forked children, the millisecond tick
 * clock, and a manual clock that replaces real time while its install guard lives. The named-mutex
 * test depends on its order: the holder is dropped before the second object waits, and the last
 * child probe runs only after Release.
 */
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cx;

TEST(Event, AutoResetWakesOneWaiterManualResetStaysSet)
{
    // As the two events here show, the first argument picks manual reset and the second the
    // starting state; this one starts unset.
    Event autoEvent(false, false);
    EXPECT_EQ(autoEvent.Wait(20), WaitResult::Timeout);
    autoEvent.Set();
    EXPECT_EQ(autoEvent.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(autoEvent.Wait(0), WaitResult::Timeout);  // the signal was taken

    Event manual(true, true);
    EXPECT_EQ(manual.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(manual.Wait(0), WaitResult::Signalled);
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    auto start = std::chrono::steady_clock::now();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        manual.Set();
    });
    // The setter fires after 30 ms, so returning well under the 5 s limit shows that Set wakes the
    // waiter rather than the wait timing out.
    EXPECT_EQ(manual.Wait(5000), WaitResult::Signalled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    setter.join();

    Event never;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(never.Wait(50), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(ThreadMessageQueue, DeliversInPostingOrderAcrossThreads)
{
    ThreadMessageQueue queue;
    ThreadMessage m;
    EXPECT_FALSE(queue.Peek(m));
    EXPECT_FALSE(queue.Get(m, 10));

    PostTarget& target = queue;
    std::thread poster([&] {
        for (uint32_t i = 0; i < 100; ++i) {
            // Ids cycle through 13 values, wParam carries the index and lParam its negative, so
            // order, every field and the sign are all checked.
            target.Post(11024 + (i % 13), i, -static_cast<intptr_t>(i));
        }
    });
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(queue.Get(m, 5000));
        EXPECT_EQ(m.message, 11024 + (i % 13));
        EXPECT_EQ(m.wParam, i);
        EXPECT_EQ(m.lParam, -static_cast<intptr_t>(i));
    }
    poster.join();

    queue.Post(1224, 1, 2);
    // With false, Peek leaves the message queued, so the size stays 1; the plain Peek then removes
    // it.
    ASSERT_TRUE(queue.Peek(m, false));
    EXPECT_EQ(queue.Size(), 1u);
    ASSERT_TRUE(queue.Peek(m));
    EXPECT_EQ(m.message, 1224u);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(NamedMutex, GuardsASingleInstanceAcrossProcesses)
{
    std::string name = "cxtest-single-" + std::to_string(::getpid());
    auto first = std::make_unique<NamedMutex>(name);
    ASSERT_EQ(first->Result(), 0);
    EXPECT_FALSE(first->AlreadyExists());
    EXPECT_TRUE(first->IsOwner());

    NamedMutex sameProcess(name);
    EXPECT_TRUE(sameProcess.AlreadyExists());
    EXPECT_FALSE(sameProcess.IsOwner());

    // The child reports through its exit status: 1 when the name is held, 0 when not, -1 if it did
    // not exit normally.
    auto childSees = [&] {
        pid_t pid = ::fork();
        if (pid == 0) {
            NamedMutex m(name);
            ::_exit(m.AlreadyExists() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childSees(), 1);
    first.reset();
    // Dropping the first holder lets the second object take the mutex; once it is released a child
    // sees it free, so AlreadyExists reflects a held lock, not a leftover name.
    EXPECT_EQ(sameProcess.Wait(1000), WaitResult::Signalled);
    sameProcess.Release();
    EXPECT_EQ(childSees(), 0);
    ::unlink(NamedMutex::LockFileFor(name).c_str());
}

TEST(Clock, TickCountIsMonotonicMilliseconds)
{
    uint32_t before = GetTickCount();
    Sleep(30);
    uint32_t elapsed = GetTickCount() - before;  // wrap-safe difference
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
    int64_t now = UnixTimeNow();
    EXPECT_GT(now, 1'600'000'000);
}

TEST(Clock, AManualClockRunsLongWaitsAtOnceAndWraps)
{
    // Ticks start 256 ms below 2^32 and Unix time at 1,000,000; each Sleep(10) adds 10 ms at once,
    // so the loop stops after 18001 polls at 180010 ms, past the wrap and 180 s on.
    ManualClock clock(0xFFFFFF00u, 1'000'000);
    {
        auto installed = clock.Install();
        auto realStart = std::chrono::steady_clock::now();
        uint32_t start = GetTickCount();
        // A three-minute polling loop, as a worker waits for a busy file.
        int polls = 0;
        while (GetTickCount() - start <= 180000) {
            Sleep(10);
            ++polls;
        }
        EXPECT_EQ(polls, 18001);
        EXPECT_LT(GetTickCount(), start);  // wrapped past 2^32
        EXPECT_EQ(UnixTimeNow(), 1'000'000 + 180);
        EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(10));
    }
    EXPECT_GT(UnixTimeNow(), 1'600'000'000);  // real clock back
}
