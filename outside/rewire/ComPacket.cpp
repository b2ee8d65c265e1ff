/*
 * Encodes and checks the bytes of packets and greetings. ReadU32 and WriteU32 fix little-endian
 * order on any host. DecodePacket splits the channel header from the message and checks both
 * against the per-channel limits that the greeting functions carry from device to panel.
 */
#include "outside/rewire/ComPacket.h"

namespace rewire {

uint32_t ReadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void WriteU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(value >> (8 * i));
    }
}

PacketFault DecodePacket(std::span<const uint8_t> packet, std::span<const uint32_t> maxMessage, DecodedPacket& out)
{
    if (packet.size() < kPacketHeaderSize) {
        return PacketFault::Short;
    }
    const uint32_t channel = ReadU32(packet.data());
    // A channel beyond the port's count is refused; this also catches the greeting's channel
    // value.
    if (channel >= maxMessage.size()) {
        return PacketFault::BadChannel;
    }
    const auto message = packet.subspan(kPacketHeaderSize);
    if (message.size() > maxMessage[channel]) {
        return PacketFault::TooLong;
    }
    out.channel = channel;
    // out.message points into packet, so it is valid only while the caller's buffer lives.
    out.message = message;
    return PacketFault::None;
}

void EncodePacketHeader(uint32_t channel, uint8_t header[kPacketHeaderSize])
{
    WriteU32(header, channel);
}

std::vector<uint8_t> EncodeGreeting(std::span<const uint32_t> maxMessage)
{
    // Example: two channels give 8 + 4 * 2 = 16 bytes.
    std::vector<uint8_t> bytes(8 + 4 * maxMessage.size());
    WriteU32(bytes.data(), kGreetingChannel);
    WriteU32(bytes.data() + 4, uint32_t(maxMessage.size()));
    for (size_t i = 0; i < maxMessage.size(); ++i) {
        WriteU32(bytes.data() + 8 + 4 * i, maxMessage[i]);
    }
    return bytes;
}

bool DecodeGreeting(std::span<const uint8_t> packet, uint32_t maxChannels, std::vector<uint32_t>& maxMessage)
{
    if (packet.size() < 8 || ReadU32(packet.data()) != kGreetingChannel) {
        return false;
    }
    const uint32_t count = ReadU32(packet.data() + 4);
    // The size must match exactly, so a count of 3 needs 20 bytes. count is bounded before the
    // multiplication, and size_t keeps the product from wrapping.
    if (count == 0 || count > maxChannels || packet.size() != 8 + 4 * size_t(count)) {
        return false;
    }
    maxMessage.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        maxMessage[i] = ReadU32(packet.data() + 8 + 4 * i);
    }
    return true;
}

}  // namespace rewire
