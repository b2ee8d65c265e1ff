// The command and notice codes that the device and the front panel exchange over the com port
// "CaEd": commands go to the device on channel 1, notices come back to the panel on channel 0.
// A message is {u32 id, payload}, little-endian; how each side reads a payload is its own.
// Constants only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Notices to the panel (channel 0).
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

inline constexpr uint32_t kNoticeChannel = 0;
inline constexpr uint32_t kCommandChannel = 1;
// PANELMSG_DEVICE_FILE carries a zero-terminated path of at most this many bytes with its zero.
inline constexpr size_t kDeviceFilePathSize = 1024;
// PANELMSG_PLAY_MODE carries this many u32 words.
inline constexpr size_t kPlayModeWords = 10;
