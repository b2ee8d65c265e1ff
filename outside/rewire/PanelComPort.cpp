/*
 * Serves the panel's end of a port, with no thread of its own. Connect checks that the peer is
 * this user and waits, within the timeout, for the device's greeting, which supplies the channel
 * limits. IsConnected, Read, BytesAvailable and Wait each first call Pump under m_mutex, which
 * moves waiting packets into the inbox. m_connected turns false once the peer's end is read or a
 * send finds the peer gone, and never turns back. Wait polls the socket without the lock between
 * pumps.
 */
#include "outside/rewire/PanelComPort.h"

#include "outside/rewire/ComPacket.h"
#include "outside/rewire/ComSocket.h"
#include "outside/rewire/ReWire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rewire {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, which poll treats as no wait.
    return left > 0 ? int(left) : 0;
}

}  // namespace

int32_t PanelComPort::Connect(const char signature[4], uint32_t timeoutMs, std::unique_ptr<PanelComPort>& out)
{
    if (signature == nullptr) {
        return RW_BAD_PARAMETER;
    }
    const std::string path = ComPortPath(signature).string();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return RW_SYSTEM_ERROR;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A blocking socket: reads use MSG_DONTWAIT or come after a poll, and sends go through
    // SendPacket's MSG_DONTWAIT.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return RW_SYSTEM_ERROR;
    }
    // The greeting proves that the device took us as its panel; a refused panel reads the end.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint32_t> maxMessage;
    bool greeted = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsSameUser(fd)) {
        // Sized to the largest valid greeting; recv cuts a longer packet, and DecodeGreeting then
        // rejects it.
        uint8_t greeting[8 + 4 * RW_MAX_COM_CHANNELS];
        for (;;) {
            pollfd readable {fd, POLLIN, 0};
            // A timeout or a failed poll leaves the panel not greeted.
            if (::poll(&readable, 1, RemainingMs(deadline)) <= 0) {
                break;
            }
            const ssize_t got = ::recv(fd, greeting, sizeof greeting, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // 0 bytes is the device hanging up, as it does with a second panel, so the panel was
            // refused.
            greeted = got > 0 && DecodeGreeting({greeting, size_t(got)}, RW_MAX_COM_CHANNELS, maxMessage);
            break;
        }
    }
    if (!greeted) {
        ::close(fd);
        return RW_NOT_CONNECTED;
    }
    out.reset(new PanelComPort(fd, std::move(maxMessage)));
    return RW_OK;
}

PanelComPort::PanelComPort(int fd, std::vector<uint32_t> maxMessage)
    : m_fd(fd), m_maxMessage(std::move(maxMessage)), m_inbox(m_maxMessage.size())
{
}

PanelComPort::~PanelComPort()
{
    ::close(m_fd);
}

void PanelComPort::Pump()
{
    // The caller holds m_mutex. Once the end has been seen, the socket is not read again.
    if (m_connected && ReceivePackets(m_fd, m_inbox, m_maxMessage, m_dropped) == ReceiveStatus::Closed) {
        m_connected = false;  // what arrived before the end stays readable
    }
}

bool PanelComPort::IsConnected()
{
    std::lock_guard lock(m_mutex);
    Pump();
    return m_connected;
}

int32_t PanelComPort::Send(uint32_t channel, uint32_t size, const void* data)
{
    if (channel >= m_maxMessage.size()) {
        return RW_BAD_PARAMETER;
    }
    if (size > m_maxMessage[channel]) {
        return RW_TOO_BIG;
    }
    if (size > 0 && data == nullptr) {
        return RW_BAD_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    if (!m_connected) {
        return RW_NOT_CONNECTED;
    }
    const int32_t result = SendPacket(m_fd, channel, data, size);
    // Only a gone peer ends the connection; RW_BUSY leaves it open.
    if (result == RW_NOT_CONNECTED) {
        m_connected = false;
    }
    return result;
}

int32_t PanelComPort::Read(uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer)
{
    if (channel >= m_maxMessage.size()) {
        return RW_BAD_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    Pump();
    return m_inbox.Pop(channel, bufferSize, size, buffer);
}

int32_t PanelComPort::BytesAvailable(uint32_t channel, uint32_t* bytes)
{
    if (channel >= m_maxMessage.size() || bytes == nullptr) {
        return RW_BAD_PARAMETER;
    }
    std::lock_guard lock(m_mutex);
    Pump();
    *bytes = m_inbox.FrontSize(channel);
    return RW_OK;
}

int32_t PanelComPort::Wait(uint32_t channel, uint32_t timeoutMs)
{
    if (channel >= m_maxMessage.size()) {
        return RW_BAD_PARAMETER;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            Pump();
            // A queued message wins over the end, so messages that arrived before the end are
            // still reported as RW_OK.
            if (m_inbox.HasMessage(channel)) {
                return RW_OK;
            }
            if (!m_connected) {
                return RW_NOT_CONNECTED;
            }
        }
        // Example: with timeoutMs 50 and nothing queued, poll waits up to 50 ms, then the loop
        // pumps again. Once the deadline has passed, the result is RW_NO_MESSAGE.
        const int left = RemainingMs(deadline);
        if (left == 0) {
            return RW_NO_MESSAGE;
        }
        // POLLRDHUP lets the peer's end wake the wait too. The result is ignored because the next
        // pump decides.
        pollfd readable {m_fd, POLLIN | POLLRDHUP, 0};
        ::poll(&readable, 1, left);
    }
}

uint32_t PanelComPort::Dropped()
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

}  // namespace rewire
