/*
 * Holds the socket work that both endpoints share. ComPortPath turns a signature into the socket's
 * file name. SendPacket writes the header and message as one datagram, without blocking, with a
 * short bounded retry. ReceivePackets drains ready packets into a ComInbox until it is full,
 * dropping malformed ones and telling a peer's end from an empty packet.
 */
#include "outside/rewire/ComSocket.h"

#include "outside/rewire/ComPacket.h"
#include "outside/rewire/ReWire.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace rewire {

std::filesystem::path ComPortPath(const char signature[4])
{
    const std::filesystem::path folder = cx::UserRuntimeFolder();
    if (folder.empty()) {
        return {};
    }
    static const char* const kHex = "0123456789abcdef";
    std::string name = "rewire-";
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(signature[i]);
        // Example: a '-' byte (0x2D) becomes "2d"; letters and digits are copied unchanged.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += char(c);
        } else {
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    return folder / (name + ".sock");
}

bool PeerIsSameUser(int fd)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    // A failing getsockopt counts as a different user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

int32_t SendPacket(int fd, uint32_t channel, const void* data, uint32_t size)
{
    uint8_t header[kPacketHeaderSize];
    EncodePacketHeader(channel, header);
    iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(data), size}};
    msghdr message {};
    message.msg_iov = parts;
    // An empty message sends the 4-byte header alone.
    message.msg_iovlen = size > 0 ? 2 : 1;
    // A peer that reads slowly gets a short grace before the packet is given up: the device's
    // callers (its idle and audio calls) must never hang on a stuck panel.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // MSG_NOSIGNAL turns a gone peer into EPIPE instead of a SIGPIPE that would end the
        // process.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) {
            return RW_OK;
        }
        if (errno == EINTR) {
            // An interrupted call does not use up an attempt.
            --attempt;
            continue;
        }
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
            return RW_NOT_CONNECTED;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return RW_SYSTEM_ERROR;
        }
        // Each full try is followed by up to 50 ms waiting for room, so a stuck peer costs at most
        // about 100 ms before RW_BUSY.
        pollfd writable {fd, POLLOUT, 0};
        ::poll(&writable, 1, 50);
    }
    return RW_BUSY;
}

ReceiveStatus ReceivePackets(int fd, ComInbox& inbox, std::span<const uint32_t> maxMessage, uint32_t& dropped)
{
    const uint32_t largest = maxMessage.empty() ? 0 : *std::max_element(maxMessage.begin(), maxMessage.end());
    // One byte larger than a header plus the largest message. With MSG_TRUNC, recv returns the
    // packet's real length, so a length above the buffer means the packet was cut. Example: a
    // largest message of 1024 gives a 1029-byte buffer.
    std::vector<uint8_t> buffer(kPacketHeaderSize + size_t(largest) + 1);
    // When the inbox fills, the remaining packets stay in the socket until a later call.
    while (inbox.HasRoom()) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // No packet ready means the connection is still open; any other error counts as
            // closed.
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReceiveStatus::Open : ReceiveStatus::Closed;
        }
        if (got == 0) {
            // An empty packet and the peer's end both read as 0 bytes; only the end hangs up.
            pollfd hangup {fd, POLLRDHUP, 0};
            if (::poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                return ReceiveStatus::Closed;
            }
            // An empty packet has no channel header, so it is counted and skipped.
            ++dropped;
            continue;
        }
        if (size_t(got) > buffer.size()) {
            ++dropped;  // cut by the buffer: longer than any channel's largest message
            continue;
        }
        DecodedPacket packet;
        if (DecodePacket({buffer.data(), size_t(got)}, maxMessage, packet) != PacketFault::None) {
            ++dropped;
            continue;
        }
        inbox.Push(packet.channel, packet.message);
    }
    return ReceiveStatus::Open;
}

}  // namespace rewire
