// The socket side of a com port, shared by the device's and the panel's endpoints: where a
// signature's socket lives, the check that the peer is this user, sending one packet and taking
// every waiting packet into an inbox. Works on descriptors its caller owns and locks; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "outside/rewire/ComInbox.h"

namespace rewire {

// <runtime folder>/rewire-<signature>.sock; letters and digits stand as they are, other bytes
// as two hexadecimal digits. Empty when the runtime folder cannot be had.
std::filesystem::path ComPortPath(const char signature[4]);

// Whether the process at the other end runs as this user (SO_PEERCRED).
bool PeerIsSameUser(int fd);

// Sends {channel, message} as one packet: RW_OK, RW_BUSY when the peer's queue stayed full for
// a while, RW_NOT_CONNECTED when the peer has gone, RW_SYSTEM_ERROR otherwise.
int32_t SendPacket(int fd, uint32_t channel, const void* data, uint32_t size);

enum class ReceiveStatus { Open, Closed };

// Takes waiting packets (without blocking) into the inbox while it has room; malformed ones are
// dropped and counted. Closed when the peer has gone or the socket failed.
ReceiveStatus ReceivePackets(int fd, ComInbox& inbox, std::span<const uint32_t> maxMessage, uint32_t& dropped);

}  // namespace rewire
