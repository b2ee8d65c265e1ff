/*
 * Serves the device's end of a port. Create checks the channel descriptions, takes the signature's
 * named lock, replaces a stale socket file, then binds, listens and makes a wake pipe. The
 * constructor starts Run, which polls the pipe, the listening socket and the panel's socket: it
 * accepts and greets panels, fills the inbox and drops a panel that went. Send, Read and
 * BytesAvailable share m_panelFd and m_inbox with Run under m_mutex. The destructor stops and
 * joins Run before closing anything, and releases the lock last.
 */
#include "outside/rewire/DeviceComPort.h"

#include "outside/rewire/ComPacket.h"
#include "outside/rewire/ComSocket.h"
#include "platform/NamedMutex.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace rewire {

namespace {

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // sun_path must also hold the terminating zero, so the path must be shorter than it.
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int32_t DeviceComPort::Create(const char signature[4], std::span<const RWComChannelDesc> channels,
                              std::unique_ptr<DeviceComPort>& out)
{
    // Every channel description must carry its own struct size and a largest message from 1 to 1
    // << 20 bytes.
    if (signature == nullptr || channels.empty() || channels.size() > RW_MAX_COM_CHANNELS) {
        return RW_BAD_PARAMETER;
    }
    std::vector<uint32_t> maxMessage;
    for (const auto& channel : channels) {
        if (channel.size != sizeof(RWComChannelDesc) || channel.maxMessageSize == 0 ||
            channel.maxMessageSize > (1u << 20)) {
            return RW_BAD_PARAMETER;
        }
        maxMessage.push_back(channel.maxMessageSize);
    }
    const std::filesystem::path path = ComPortPath(signature);
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        return RW_SYSTEM_ERROR;
    }
    // A live port holds the signature's lock for its whole life (the kernel drops it when its
    // process dies), so asking never disturbs a live port's panel.
    auto lock = std::make_unique<cx::NamedMutex>("ReWire-Port-" + path.filename().string(), true);
    if (!lock->IsOwner()) {
        // Not owning the lock while Result() is 0 is taken as another live port holding the
        // signature.
        return lock->Result() == 0 ? RW_PORT_IN_USE : RW_SYSTEM_ERROR;
    }
    ::unlink(path.c_str());  // stale: its device ended without removing it
    // Non-blocking, so Accept's loop ends when no connection is waiting.
    const int listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) {
        return RW_SYSTEM_ERROR;
    }
    int wake[2];
    // Mode 0600 keeps other users from connecting; Accept also checks the peer. The pipe is
    // non-blocking so that Wake never blocks and draining it ends.
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd, 4) != 0 ||
        ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // errno comes from whichever call failed. Only a taken address reads as RW_PORT_IN_USE.
        const int32_t result = errno == EADDRINUSE ? RW_PORT_IN_USE : RW_SYSTEM_ERROR;
        ::close(listenFd);
        ::unlink(path.c_str());
        return result;
    }
    out.reset(new DeviceComPort(std::move(maxMessage), path, listenFd, wake[0], wake[1]));
    out->m_lock = std::move(lock);
    return RW_OK;
}

DeviceComPort::DeviceComPort(std::vector<uint32_t> maxMessage, std::filesystem::path path, int listenFd,
                             int wakeRead, int wakeWrite)
    : m_maxMessage(std::move(maxMessage)),
      m_path(std::move(path)),
      m_listenFd(listenFd),
      m_wakeRead(wakeRead),
      m_wakeWrite(wakeWrite),
      m_inbox(m_maxMessage.size())
{
    // Started last, once every member the thread reads is set. m_lock is filled in afterwards by
    // Create, and Run never touches it.
    m_thread = std::thread([this] { Run(); });
}

DeviceComPort::~DeviceComPort()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    Wake();
    // Joined before the descriptors are closed, because Run polls them.
    m_thread.join();
    if (m_panelFd >= 0) {
        ::close(m_panelFd);
    }
    ::close(m_listenFd);
    ::unlink(m_path.c_str());
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
    m_lock.reset();  // only once the socket file is gone
}

void DeviceComPort::Wake()
{
    const char byte = 1;
    // A full pipe just loses the byte: a byte already pending wakes poll all the same.
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &byte, 1);
}

void DeviceComPort::DropPanel()
{
    ::close(m_panelFd);
    m_panelFd = -1;
    // The gone panel's unread messages are discarded, so a next panel never reads them.
    m_inbox.Clear();
}

void DeviceComPort::Accept()
{
    for (;;) {
        // Loops until accept4 fails, which takes every pending connection in one go.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        std::lock_guard lock(m_mutex);
        // One panel at a time, and only one of this user: a second one is hung up at once.
        if (m_panelFd >= 0 || !PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        const auto greeting = EncodeGreeting(m_maxMessage);
        // Sent without blocking: a panel whose socket cannot take the whole greeting at once is
        // hung up.
        if (::send(fd, greeting.data(), greeting.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
            static_cast<ssize_t>(greeting.size())) {
            ::close(fd);
            continue;
        }
        // Set only after a full greeting, so Send never writes to a panel that was not greeted.
        m_panelFd = fd;
    }
}

void DeviceComPort::Run()
{
    for (;;) {
        // With no panel fds[2] holds -1, which poll ignores.
        pollfd fds[3] = {{m_wakeRead, POLLIN, 0}, {m_listenFd, POLLIN, 0}, {-1, 0, 0}};
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
            // While the inbox is full the panel's packets wait in the socket: the panel is slowed
            // down instead of the inbox growing.
            fds[2] = {m_panelFd, short(POLLRDHUP | (m_inbox.HasRoom() ? POLLIN : 0)), 0};
        }
        // No timeout: only the wake pipe, a new connection or the panel's socket ends the wait.
        // Wake is used for stopping and for freed inbox room.
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            char drain[64];
            // Empties the pipe so that poll does not wake again for bytes already handled.
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents != 0) {
            Accept();
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            std::lock_guard lock(m_mutex);
            if (m_panelFd == fds[2].fd) {
                const bool closed = ReceivePackets(m_panelFd, m_inbox, m_maxMessage, m_dropped) == ReceiveStatus::Closed;
                // With a full inbox POLLIN is not requested and ReceivePackets reads nothing, so a
                // hangup drops the panel at once. With room, the hangup is left to ReceivePackets,
                // which first takes the packets still queued and only then reports Closed.
                const bool hungUp = (fds[2].revents & (POLLHUP | POLLERR)) != 0 && !m_inbox.HasRoom();
                if (closed || hungUp) {
                    DropPanel();
                }
            }
        }
    }
}

bool DeviceComPort::IsConnected()
{
    std::lock_guard lock(m_mutex);
    return m_panelFd >= 0;
}

int32_t DeviceComPort::DoesMessageFit(uint32_t channel, uint32_t size) const
{
    if (channel >= m_maxMessage.size()) {
        return RW_BAD_PARAMETER;
    }
    return size <= m_maxMessage[channel] ? RW_OK : RW_TOO_BIG;
}

int32_t DeviceComPort::Send(uint32_t channel, uint32_t size, const void* data)
{
    if (const int32_t fits = DoesMessageFit(channel, size); fits != RW_OK) {
        return fits;
    }
    // A zero size may come with null data.
    if (size > 0 && data == nullptr) {
        return RW_BAD_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    if (m_panelFd < 0) {
        return RW_NOT_CONNECTED;
    }
    return SendPacket(m_panelFd, channel, data, size);
}

int32_t DeviceComPort::Read(uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer)
{
    if (channel >= m_maxMessage.size()) {
        return RW_BAD_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    // Freeing room from a full inbox wakes Run so it polls with POLLIN again. Otherwise it would
    // sleep with POLLIN off until some other event.
    const bool wasFull = !m_inbox.HasRoom();
    const int32_t result = m_inbox.Pop(channel, bufferSize, size, buffer);
    if (wasFull && m_inbox.HasRoom()) {
        Wake();
    }
    return result;
}

int32_t DeviceComPort::BytesAvailable(uint32_t channel, uint32_t* bytes)
{
    if (channel >= m_maxMessage.size() || bytes == nullptr) {
        return RW_BAD_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    *bytes = m_inbox.FrontSize(channel);
    return RW_OK;
}

uint32_t DeviceComPort::Dropped()
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

}  // namespace rewire
