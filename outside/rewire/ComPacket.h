// The packets of a com port: {u32 channel, message}, little-endian, one per socket packet, and
// the greeting {0xFFFFFFFF, u32 channel count, u32 largest message per channel} that a device
// sends a panel it accepts. Pure functions over bytes; any thread; malformed input is told by the
// result, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rewire {

inline constexpr uint32_t kGreetingChannel = 0xFFFFFFFF;
inline constexpr size_t kPacketHeaderSize = 4;

enum class PacketFault { None, Short, BadChannel, TooLong };

struct DecodedPacket {
    uint32_t channel = 0;
    std::span<const uint8_t> message;
};

// Checks a received packet against the port's channels (their largest messages).
PacketFault DecodePacket(std::span<const uint8_t> packet, std::span<const uint32_t> maxMessage, DecodedPacket& out);

// The 4-byte header that goes before a message on the channel.
void EncodePacketHeader(uint32_t channel, uint8_t header[kPacketHeaderSize]);

std::vector<uint8_t> EncodeGreeting(std::span<const uint32_t> maxMessage);
// False unless the bytes are a greeting of 1..maxChannels channels.
bool DecodeGreeting(std::span<const uint8_t> packet, uint32_t maxChannels, std::vector<uint32_t>& maxMessage);

uint32_t ReadU32(const uint8_t* bytes);
void WriteU32(uint8_t* bytes, uint32_t value);

}  // namespace rewire
