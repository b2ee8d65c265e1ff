// The device's end of a com port: a listening SOCK_SEQPACKET socket (mode 0600, in the user's
// runtime folder; a lock of the signature tells a live port from a stale socket file) and a
// thread of its own that accepts one panel at a time (of this user only),
// greets it with the port's channels, takes its packets into the inbox and notices when it goes.
// Every member may be called from any thread; the port's lock is held only for a queue or socket
// operation, never across a wait. The socket file goes with the object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "outside/rewire/ComInbox.h"
#include "outside/rewire/ReWire.h"
#include "platform/NamedMutex.h"

namespace rewire {

class DeviceComPort {
public:
    // RW_OK with the port in out; RW_BAD_PARAMETER for a bad description, RW_PORT_IN_USE when a
    // live port has the signature (a stale socket file is replaced), RW_SYSTEM_ERROR.
    static int32_t Create(const char signature[4], std::span<const RWComChannelDesc> channels,
                          std::unique_ptr<DeviceComPort>& out);
    ~DeviceComPort();
    DeviceComPort(const DeviceComPort&) = delete;
    DeviceComPort& operator=(const DeviceComPort&) = delete;

    bool IsConnected();
    int32_t DoesMessageFit(uint32_t channel, uint32_t size) const;
    int32_t Send(uint32_t channel, uint32_t size, const void* data);
    int32_t Read(uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer);
    int32_t BytesAvailable(uint32_t channel, uint32_t* bytes);
    uint32_t Dropped();

private:
    DeviceComPort(std::vector<uint32_t> maxMessage, std::filesystem::path path, int listenFd, int wakeRead,
                  int wakeWrite);
    void Run();
    void Accept();
    void Wake();
    void DropPanel();  // under m_mutex

    const std::vector<uint32_t> m_maxMessage;
    const std::filesystem::path m_path;
    const int m_listenFd;
    const int m_wakeRead;
    const int m_wakeWrite;
    std::mutex m_mutex;
    int m_panelFd = -1;  // written by the port's thread only, under m_mutex
    bool m_stop = false;
    uint32_t m_dropped = 0;
    ComInbox m_inbox;
    std::thread m_thread;
    std::unique_ptr<cx::NamedMutex> m_lock;  // the signature's, held while the port lives
};

}  // namespace rewire
