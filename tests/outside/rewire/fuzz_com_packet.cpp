// Fuzz target: the packets and greetings a com-port endpoint takes from its peer.
#include "outside/rewire/ComInbox.h"
#include "outside/rewire/ComPacket.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Channel 0 takes up to 8192 bytes and channel 1 only 16. The limit lookup below uses the
    // decoded channel as an index, which relies on DecodePacket accepting only channels 0 and 1.
    static const uint32_t kMaxMessage[2] = {8192, 16};
    rewire::DecodedPacket packet;
    rewire::ComInbox inbox(2, 64);
    if (rewire::DecodePacket({data, size}, kMaxMessage, packet) == rewire::PacketFault::None) {
        if (packet.message.size() > kMaxMessage[packet.channel]) {
            __builtin_trap();
        }
        inbox.Push(packet.channel, packet.message);
        // The 4-byte buffer makes longer messages go through the too-small path of Pop.
        uint8_t small[4];
        uint32_t got = 0;
        inbox.Pop(packet.channel, sizeof small, &got, small);
    }
    std::vector<uint32_t> greeting;
    // A greeting that is accepted must list from 1 to 16 channels.
    if (rewire::DecodeGreeting({data, size}, 16, greeting) && (greeting.empty() || greeting.size() > 16)) {
        __builtin_trap();
    }
    return 0;
}
