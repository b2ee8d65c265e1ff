// The messages between the editor's side and the device over the com port "CaEd": ids, and the
// parser of the commands the device reads. A command is {u32 id, payload}, little-endian; the
// parser checks the message's size against its id's payload and the payload's values, so that
// nothing is ever taken from bytes the peer did not send. Pure code; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// Commands to the device (channel 1).
enum PanelMessage : uint32_t {
    PANELMSG_START = 1,
    PANELMSG_STOP = 2,
    PANELMSG_CLEAR = 5,
    PANELMSG_SET_POSITION = 11,
    PANELMSG_GET_POSITION = 12,
    PANELMSG_GET_TEMPO = 13,
    PANELMSG_GET_SAMPLE_RATE = 14,
    PANELMSG_DEVICE_FILE = 100,
    PANELMSG_SEND_END = 102,
    PANELMSG_CLEAR_AUDIO = 103,
    PANELMSG_SELECT_CHANNELS = 104,
    PANELMSG_PLAY_MODE = 105,
    PANELMSG_MIXER = 106,
    PANELMSG_AUDIO_OUTPUT = 107,
    PANELMSG_TEMPO_SCAN = 108,
    PANELMSG_LIVE_TRACKS = 109,
};

// Notices to the editor (channel 0).
enum DeviceMessage : uint32_t {
    DEVMSG_HOST_PLAY = 1001,
    DEVMSG_HOST_STOP = 1002,
    DEVMSG_START_NOTICE = 1003,
    DEVMSG_STOP_DONE = 1004,
    DEVMSG_SYNTHESIS_STARTED = 1006,
    DEVMSG_SYNTHESIS_STOPPED = 1007,
    DEVMSG_POSITION = 1011,
    DEVMSG_TEMPO = 1012,
    DEVMSG_DEVICE_FILE_LOADED = 1013,
    DEVMSG_SEND_END_ACK = 1014,
    DEVMSG_NO_CHANNELS = 1015,
    DEVMSG_SAMPLE_RATE = 1016,
    DEVMSG_CLEARED = 1099,
    DEVMSG_QUIT_PANEL = 1100,
};

inline constexpr uint32_t kDeviceChannelCount = 18;
inline constexpr uint32_t kNoticeChannel = 0;
inline constexpr uint32_t kCommandChannel = 1;
inline constexpr size_t kDeviceFilePathSize = 1024;
inline constexpr size_t kPlayModeWords = 10;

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
