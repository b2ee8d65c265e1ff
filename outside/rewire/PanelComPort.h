// The panel's end of a com port: connects to the socket of a device's port, takes the device's
// greeting (its channels and their largest messages), then sends and reads packets. Reading is
// done on demand by the caller's thread; nothing runs in the background. Every member may be
// called from any thread (one lock per object). A device that goes is seen at the next call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/rewire/ComInbox.h"

namespace rewire {

class PanelComPort {
public:
    // RW_OK with the port in out; RW_NOT_CONNECTED when no device serves the signature or the
    // device hung up on us (another panel is connected); RW_SYSTEM_ERROR.
    static int32_t Connect(const char signature[4], uint32_t timeoutMs, std::unique_ptr<PanelComPort>& out);
    ~PanelComPort();
    PanelComPort(const PanelComPort&) = delete;
    PanelComPort& operator=(const PanelComPort&) = delete;

    bool IsConnected();
    int32_t Send(uint32_t channel, uint32_t size, const void* data);
    int32_t Read(uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer);
    int32_t BytesAvailable(uint32_t channel, uint32_t* bytes);
    int32_t Wait(uint32_t channel, uint32_t timeoutMs);
    uint32_t Dropped();

private:
    PanelComPort(int fd, std::vector<uint32_t> maxMessage);
    void Pump();  // under m_mutex

    std::mutex m_mutex;
    int m_fd;
    bool m_connected = true;
    const std::vector<uint32_t> m_maxMessage;
    uint32_t m_dropped = 0;
    ComInbox m_inbox;
};

}  // namespace rewire
