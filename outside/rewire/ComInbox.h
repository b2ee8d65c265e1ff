// The messages a com port endpoint received and its owner has not read yet, one queue per
// channel, bounded in bytes: the receiving side stops taking packets from the socket while the
// inbox is full (the peer then waits), so a flooding peer cannot grow it without limit.
// Not locked: its owner (DeviceComPort, PanelComPort) guards it.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace rewire {

class ComInbox {
public:
    explicit ComInbox(size_t channels, size_t capacityBytes = 1 << 20);

    bool HasRoom() const { return m_bytes < m_capacity; }
    void Push(uint32_t channel, std::span<const uint8_t> message);
    // Size of the next message of the channel; 0 when none (an empty message also reads 0:
    // HasMessage tells them apart).
    uint32_t FrontSize(uint32_t channel) const;
    bool HasMessage(uint32_t channel) const;
    // RW_OK, RW_NO_MESSAGE or RW_BUFFER_TOO_SMALL (the message then stays); *size as in ReWire.h.
    int32_t Pop(uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer);
    void Clear();

private:
    std::vector<std::deque<std::vector<uint8_t>>> m_queues;
    size_t m_bytes = 0;
    size_t m_capacity;
};

}  // namespace rewire
