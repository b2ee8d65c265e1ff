// CCritSect: a re-entrant lock with a usable flag, used as a member and as a base class by the
// voice database code. Lock and Unlock do nothing and return 0 on an object whose flag is 0:
// a static object before its construction (zero-initialised storage) or any object after its
// destruction. The thread that holds the lock may take it again and must release it as often.
#pragma once

#include <cstdint>
#include <mutex>

class CCritSect {
public:
    CCritSect();
    virtual ~CCritSect();
    CCritSect(const CCritSect&) = delete;
    CCritSect& operator=(const CCritSect&) = delete;

    // Both return the usable flag: nonzero when the lock was taken (or released).
    int Lock();
    int Unlock();

private:
    std::recursive_mutex m_section;
    int32_t m_usable;
};
