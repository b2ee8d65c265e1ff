// Thread priorities that only record the level each thread asks for, in the order asked.
#pragma once

#include <mutex>
#include <vector>

#include "platform/ThreadPriority.h"

namespace cxtest {

class RecordingPriorities : public cx::ThreadPriorities {
public:
    RecordingPriorities() : cx::ThreadPriorities({}, {}) {}
    bool SetCurrentThreadPriority(int level) override
    {
        std::lock_guard lock(m_mutex);
        m_levels.push_back(level);
        return true;
    }
    std::vector<int> Levels() const
    {
        std::lock_guard lock(m_mutex);
        return m_levels;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_levels;
};

}  // namespace cxtest
