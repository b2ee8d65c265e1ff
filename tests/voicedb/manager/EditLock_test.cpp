/*
 * Checks the edit lock and update stamp that managers share as registry values under
 * kDBManagerKey. It tests when a lock counts as held, how RunEditLocked takes the lock, stamps on
 * success and always releases, and how each stamp grows even within one second. It also checks
 * that another manager's or process's watcher sees a new stamp. FixedTime swaps the clock's
 * unix-time hook, so lock ages of exactly 239 and 240 seconds can be set. The ThreadControl tests
 * cover the worker helper's start, stop and wake-up. The last two tests drive a peer process
 * through a line protocol.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ManagerFixture.h"
#include "support/PeerProcess.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"
#include "voicedb/common/ThreadControl.h"

namespace {

using cxtest::ManagerFixture;
using Clock = std::chrono::steady_clock;

// Large enough that kNow minus 10000 stays positive as a uint32_t.
constexpr uint32_t kNow = 1'800'000'000;

// Replaces the time of day (only) for the scope.
class FixedTime {
public:
    // The seconds are atomic so that Set can change them while the hook is being read on another
    // thread.
    explicit FixedTime(uint32_t seconds) : m_seconds(seconds)
    {
        cx::ClockHooks hooks;
        hooks.unixTime = [this] { return static_cast<int64_t>(m_seconds.load()); };
        m_previous = cx::SetClockForTest(hooks);
    }
    // Restores the hooks that were in place before, so later code sees the earlier clock.
    ~FixedTime() { cx::SetClockForTest(m_previous); }
    void Set(uint32_t seconds) { m_seconds = seconds; }

private:
    std::atomic<uint32_t> m_seconds;
    cx::ClockHooks m_previous;
};

// rc receives RegReadValue's result. These tests read 2 as "value missing".
uint32_t ReadValue(const char* name, int32_t* rc)
{
    uint32_t value = 0;
    *rc = RegReadValue(kDBManagerKey, name, &value, 4, cx::REG_DWORD);
    return value;
}

class EditLockTest : public ManagerFixture {};

TEST_F(EditLockTest, ALockIsHeldForFourMinutesAndUpToAMinuteAhead)
{
    FixedTime time(kNow);
    const struct {
        int64_t offset;  // the lock's time relative to now
        bool taken;
    } cases[] = {
        {0, false}, {-1, false}, {-239, false}, {-240, true}, {-10000, true},
        {30, false}, {59, false}, {60, true}, {90, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto lock = static_cast<uint32_t>(kNow + c.offset);
        WriteStamp(kUnderEditValue, lock);
        EXPECT_EQ(Manager().TakeEditLock(), c.taken);
        int32_t rc = 0;
        EXPECT_EQ(ReadValue(kUnderEditValue, &rc), c.taken ? kNow : lock);
        EXPECT_EQ(rc, 0);
    }

    Manager().ReleaseEditLock();
    int32_t rc = 0;
    ReadValue(kUnderEditValue, &rc);
    // ReleaseEditLock deletes the value, so a later read answers 2.
    EXPECT_EQ(rc, 2);  // gone
    EXPECT_TRUE(Manager().TakeEditLock());
    EXPECT_EQ(ReadValue(kUnderEditValue, &rc), kNow);
    EXPECT_FALSE(Manager().TakeEditLock());  // not tied to its holder
}

TEST_F(EditLockTest, EditLockedOperationsStampOnSuccessAndAlwaysRelease)
{
    FixedTime time(kNow);
    // A lock 10 seconds old is held, so RunEditLocked answers -93, does not run the operation and
    // does not touch the value.
    WriteStamp(kUnderEditValue, kNow - 10);
    bool ran = false;
    EXPECT_EQ(Manager().RunEditLocked([&] {
        ran = true;
        return 0;
    }),
              -93);
    EXPECT_FALSE(ran);
    int32_t rc = 0;
    EXPECT_EQ(ReadValue(kUnderEditValue, &rc), kNow - 10);  // left as it was

    time.Set(kNow + 300);
    // At kNow + 300 the old lock is 310 seconds old, so it is taken and holds the current time
    // while the operation runs. Success writes the update stamp and deletes the lock.
    EXPECT_EQ(Manager().RunEditLocked([&] {
        int32_t inside = 0;
        EXPECT_EQ(ReadValue(kUnderEditValue, &inside), kNow + 300);
        return 0;
    }),
              0);
    EXPECT_EQ(ReadValue(kUpdateEditValue, &rc), kNow + 300);
    ReadValue(kUnderEditValue, &rc);
    EXPECT_EQ(rc, 2);

    time.Set(kNow + 400);
    // The operation's own code is passed back. A failure leaves the update stamp alone but still
    // releases the lock.
    EXPECT_EQ(Manager().RunEditLocked([] { return 11; }), 11);
    EXPECT_EQ(ReadValue(kUpdateEditValue, &rc), kNow + 300);  // no stamp for a failure
    ReadValue(kUnderEditValue, &rc);
    EXPECT_EQ(rc, 2);
}

TEST_F(EditLockTest, TheUpdateStampIsReadDirectlyBeforeInitAndWatchedAfter)
{
    // Before Init the stamp is read straight from the registry, and 0 means missing. After Init a
    // watcher keeps it current and notices an outside change within a second.
    EXPECT_EQ(Manager().GetUpdateStamp(), 0u);  // missing
    {
        FixedTime time(kNow);
        Manager().StampUpdate();
    }
    EXPECT_EQ(Manager().GetUpdateStamp(), kNow);
    Manager().Init();
    ASSERT_TRUE(WaitForStamp(Manager(), kNow));

    WriteStamp(kUpdateEditValue, kNow + 5);
    const auto start = Clock::now();
    ASSERT_TRUE(WaitForStamp(Manager(), kNow + 5));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(EditLockTest, EveryStampGrowsEvenWithinOneSecond)
{
    FixedTime time(kNow);
    int32_t rc = 0;
    const struct {
        uint32_t stored;  // 0: none
        uint32_t expected;
    } cases[] = {
        {0, kNow}, {kNow - 100, kNow}, {kNow, kNow + 1}, {kNow + 59, kNow + 60}, {kNow + 60, kNow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        if (c.stored == 0) {
            RegDeleteValueName(kDBManagerKey, kUpdateEditValue);
        } else {
            WriteStamp(kUpdateEditValue, c.stored);
        }
        Manager().StampUpdate();
        EXPECT_EQ(ReadValue(kUpdateEditValue, &rc), c.expected);
    }

    // Two changes in one second: a process that refreshed after the first sees the second.
    RegDeleteValueName(kDBManagerKey, kUpdateEditValue);
    CVoiceDBManager other;
    other.Init();
    Manager().Init();
    ASSERT_EQ(Manager().SetVoiceCell(1, 1, 5, true), 0);
    Manager().StampUpdate();
    ASSERT_TRUE(WaitForStamp(other, kNow));
    other.RefreshVoiceMap();
    int number = 0;
    other.GetVoiceCell(1, 1, &number);
    EXPECT_EQ(number, 5);
    ASSERT_EQ(Manager().SetVoiceCell(1, 1, 6, true), 0);
    Manager().StampUpdate();
    ASSERT_TRUE(WaitForStamp(other, kNow + 1));
    other.RefreshVoiceMap();
    other.GetVoiceCell(1, 1, &number);
    EXPECT_EQ(number, 6);
}

TEST(ThreadControl, StartsPollsAndStopsItsThreadPromptly)
{
    std::atomic<int> polls{0};
    std::atomic<bool> sawStop{false};
    // A 60-second interval: the routine records one poll and then sleeps in SleepInterval. A true
    // result from SleepInterval ends the loop.
    auto control = std::make_unique<CThreadControl>(60000, [&](CThreadControl& self) {
        while (self.IsStopRequested() == 0) {
            self.SetWatchValue(static_cast<uint32_t>(++polls));
            if (self.SleepInterval()) break;
        }
        sawStop = self.IsStopRequested() == 1;
    });
    EXPECT_EQ(control->IsStarted(), 1);
    EXPECT_EQ(control->WaitUntilStarted(0), 0);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (control->GetWatchValue() == 0 && Clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(control->GetWatchValue(), 1u);

    // The destructor wakes the thread from its minute-long sleep and joins it.
    const auto start = Clock::now();
    // A single poll shows the sleep was cut short by the stop, not ended by a second pass through
    // the loop.
    control.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(polls.load(), 1);
}

TEST(ThreadControl, StopGoesToOneAndBackToZeroWhenTheThreadEnds)
{
    std::atomic<bool> release{false};
    CThreadControl control(10, [&](CThreadControl& self) {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        (void)self;
    });
    control.SetStop(1);
    EXPECT_EQ(control.IsStopRequested(), 1);
    EXPECT_EQ(control.WaitUntilStopped(50), 1000);  // the routine does not look at it yet
    release = true;
    // Once the routine returns, the wait succeeds and the stop request falls back to 0.
    EXPECT_EQ(control.WaitUntilStopped(5000), 0);
    EXPECT_EQ(control.IsStopRequested(), 0);
}

class EditLockBetweenProcesses : public ManagerFixture {};

TEST_F(EditLockBetweenProcesses, TheOtherProcessIsRefusedUntilTheLockIsFourMinutesOld)
{
    // The peer holds the lock. This process is refused until FixedTime puts the clock 240 seconds
    // past the peer's stamp, and then takes the lock over.
    cxtest::PeerProcess peer(VOICEDB_PEER_PATH, {});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Ask("init"), "0");
    ASSERT_EQ(peer.Ask("takelock"), "1");
    int32_t rc = 0;
    const uint32_t taken = ReadValue(kUnderEditValue, &rc);
    ASSERT_EQ(rc, 0);

    Manager().Init();
    bool ran = false;
    const auto operation = [&] {
        ran = true;
        return 0;
    };
    EXPECT_EQ(Manager().RunEditLocked(operation), -93);
    {
        FixedTime time(taken + 239);
        EXPECT_EQ(Manager().RunEditLocked(operation), -93);
        EXPECT_FALSE(ran);
        time.Set(taken + 240);
        EXPECT_EQ(Manager().RunEditLocked(operation), 0);
        EXPECT_TRUE(ran);
    }
    // Released by this process: the peer may take it again.
    EXPECT_EQ(peer.Ask("takelock"), "1");
    EXPECT_FALSE(Manager().TakeEditLock());
    EXPECT_EQ(peer.Ask("releaselock"), "ok");
    EXPECT_TRUE(Manager().TakeEditLock());
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(5000), 0);
}

TEST_F(EditLockBetweenProcesses, AStampIsSeenByTheOthersWatcherAndItsMapReRead)
{
    cxtest::PeerProcess peer(VOICEDB_PEER_PATH, {});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Ask("init"), "0");
    Manager().Init();

    ASSERT_EQ(Manager().SetVoiceCell(3, 5, 7, true), 0);
    Manager().StampUpdate();
    int32_t rc = 0;
    const uint32_t stamp = ReadValue(kUpdateEditValue, &rc);
    // The peer reports how many milliseconds its watcher took to see this stamp, or "timeout".
    // After that it reads the cell that this process changed.
    peer.WriteLine("waitstamp " + std::to_string(stamp) + " 5000");
    const std::string waited = peer.ReadLine();
    ASSERT_NE(waited, "timeout");
    ASSERT_FALSE(waited.empty());
    EXPECT_LT(std::stoi(waited), 1000);  // one poll of 100 ms, with room for a loaded machine
    EXPECT_EQ(peer.Ask("getcell 3 5"), "7");

    // And the other way round.
    ASSERT_EQ(peer.Ask("setcell 4 6 9"), "0");
    const uint32_t peerStamp = ReadValue(kUpdateEditValue, &rc);
    ASSERT_TRUE(WaitForStamp(Manager(), peerStamp));
    Manager().RefreshVoiceMap();
    int number = 0;
    Manager().GetVoiceCell(4, 6, &number);
    EXPECT_EQ(number, 9);
    Manager().GetVoiceCell(3, 5, &number);
    EXPECT_EQ(number, 7);
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(5000), 0);
}

}  // namespace
