// The parser of the commands that the device reads from the com port "CaEd" (their codes are
// shared with the panel). A command is {u32 id, payload}, little-endian; the parser checks the
// message's size against its id's payload and the payload's values, so that nothing is ever
// taken from bytes the peer did not send. Pure code; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "outside/rewire/CaEdMessages.h"

inline constexpr uint32_t kDeviceChannelCount = 18;

struct MixerCommand {
    uint32_t channel = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t mute = 0;
};

struct DeviceCommand {
    uint32_t id = 0;
    // The u32 payload words: the position, a mask, a value, the play-mode block or the tempo
    // scan's {on, step, start}.
    std::array<uint32_t, kPlayModeWords> words {};
    MixerCommand mixer;
    // PANELMSG_DEVICE_FILE: the path, zero-terminated within the buffer.
    std::array<char, kDeviceFilePathSize> path {};
};

enum class CommandParse {
    Accepted,  // a known command, well formed: out holds it
    Ignored,   // an id the device does not know
    Refused,   // a known id whose size or values are wrong
};

CommandParse ParseDeviceCommand(std::span<const uint8_t> message, DeviceCommand& out);
