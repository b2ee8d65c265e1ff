/*
 * Tests CCritSect as a recursive lock. The owning thread may Lock again without blocking, and
 * another thread gets in only after the owner has called Unlock once for each Lock. Lock and
 * Unlock return nonzero on success. A second test uses the class as a base and counts increments
 * made under the lock.
 */
#include "voicedb/common/CritSect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <thread>

TEST(CCritSect, TheHolderMayReenterAndOthersWaitUntilItLeavesAsOften)
{
    CCritSect section;
    ASSERT_NE(section.Lock(), 0);
    ASSERT_NE(section.Lock(), 0);  // same thread again: no deadlock

    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Lock();
        entered = true;
        section.Unlock();
    });
    // Waiting 30 ms gives the other thread time to block in Lock; entered still being false shows
    // that it is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);
    ASSERT_NE(section.Unlock(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);  // still held once
    ASSERT_NE(section.Unlock(), 0);
    other.join();
    EXPECT_TRUE(entered);
}

TEST(CCritSect, ServesAsABaseClass)
{
    // Four threads each add 1000 under the lock, so any increment lost to unguarded access would
    // leave the total below 4000.
    struct Guarded : CCritSect {
        int value = 0;
    };
    auto guarded = std::make_unique<Guarded>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                guarded->Lock();
                ++guarded->value;
                guarded->Unlock();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(guarded->value, 4000);
    std::unique_ptr<CCritSect> base = std::move(guarded);  // deleted through the base
}
