// CNoticeQueue: notices the audio thread has for the editor, handed to the idle side, which
// sends them. The audio thread must not wait on a com port whose reader is slow, so it only
// puts a notice into this fixed ring (one producer, one consumer, no lock, no allocation); a
// notice that finds the ring full is dropped and counted.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct tagQueuedNotice {
    uint32_t id = 0;
    uint32_t count = 0;  // payload words
    uint32_t words[3] = {};
};

class CNoticeQueue {
public:
    static constexpr uint32_t kSize = 256;

    // Producer (the audio thread).
    bool Push(const tagQueuedNotice& notice)
    {
        const uint32_t write = m_write.load(std::memory_order_relaxed);
        if (write - m_read.load(std::memory_order_acquire) >= kSize) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        m_ring[write % kSize] = notice;
        m_write.store(write + 1, std::memory_order_release);
        return true;
    }
    // Consumer (the idle side).
    bool Pop(tagQueuedNotice& notice)
    {
        if (!Front(notice)) {
            return false;
        }
        DropFront();
        return true;
    }
    // The oldest notice, left in the ring (a send that was refused tries it again later).
    bool Front(tagQueuedNotice& notice) const
    {
        const uint32_t read = m_read.load(std::memory_order_relaxed);
        if (read == m_write.load(std::memory_order_acquire)) {
            return false;
        }
        notice = m_ring[read % kSize];
        return true;
    }
    // After Front: the notice is done with.
    void DropFront() { m_read.store(m_read.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    uint32_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    std::array<tagQueuedNotice, kSize> m_ring {};
    std::atomic<uint32_t> m_write {0};
    std::atomic<uint32_t> m_read {0};
    std::atomic<uint32_t> m_dropped {0};
};
