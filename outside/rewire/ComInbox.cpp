/*
 * Keeps one FIFO queue of byte vectors per channel and a byte count that HasRoom compares with the
 * capacity. Push adds to the count; Pop and Clear take back exactly what Push added, so the count
 * always matches the queued messages.
 */
#include "outside/rewire/ComInbox.h"

#include "outside/rewire/ReWire.h"

#include <cstring>

namespace rewire {

ComInbox::ComInbox(size_t channels, size_t capacityBytes) : m_queues(channels), m_capacity(capacityBytes) {}

void ComInbox::Push(uint32_t channel, std::span<const uint8_t> message)
{
    // at() throws for a channel beyond those given to the constructor. Push does not check
    // HasRoom, so the count can pass the capacity by the last message pushed: with 9 of 10 bytes
    // used, a 5-byte message makes it 15.
    m_queues.at(channel).emplace_back(message.begin(), message.end());
    m_bytes += message.size() + 1;  // an empty message still takes room
}

bool ComInbox::HasMessage(uint32_t channel) const
{
    return channel < m_queues.size() && !m_queues[channel].empty();
}

uint32_t ComInbox::FrontSize(uint32_t channel) const
{
    return HasMessage(channel) ? uint32_t(m_queues[channel].front().size()) : 0;
}

int32_t ComInbox::Pop(uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer)
{
    if (!HasMessage(channel)) {
        if (size != nullptr) {
            *size = 0;
        }
        return RW_NO_MESSAGE;
    }
    auto& queue = m_queues[channel];
    const auto& message = queue.front();
    if (size != nullptr) {
        *size = uint32_t(message.size());
    }
    // *size is set before this check, so a caller with too small a buffer learns the size it
    // needs, and the message stays queued.
    if (message.size() > bufferSize || (buffer == nullptr && !message.empty())) {
        return RW_BUFFER_TOO_SMALL;
    }
    if (!message.empty()) {
        std::memcpy(buffer, message.data(), message.size());
    }
    m_bytes -= message.size() + 1;
    queue.pop_front();
    return RW_OK;
}

void ComInbox::Clear()
{
    for (auto& queue : m_queues) {
        queue.clear();
    }
    m_bytes = 0;
}

}  // namespace rewire
