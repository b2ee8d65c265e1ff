// Polls a condition every millisecond until it holds or the time is up: for tests that wait on
// another thread or process. True when it held.
#pragma once

#include <chrono>
#include <thread>

namespace cxtest {

template <class Test>
bool Eventually(Test test, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!test()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace cxtest
