#include "device/DeviceCommand.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

double F64(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | p[i];
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Payload bytes after the id; -1 for an id the device does not know.
int PayloadSize(uint32_t id)
{
    switch (id) {
    case PANELMSG_START:
    case PANELMSG_STOP:
    case PANELMSG_CLEAR:
    case PANELMSG_GET_POSITION:
    case PANELMSG_GET_TEMPO:
    case PANELMSG_GET_SAMPLE_RATE:
    case PANELMSG_SEND_END:
    case PANELMSG_CLEAR_AUDIO:
        return 0;
    case PANELMSG_SET_POSITION:
    case PANELMSG_SELECT_CHANNELS:
    case PANELMSG_AUDIO_OUTPUT:
    case PANELMSG_LIVE_TRACKS:
        return 4;
    case PANELMSG_TEMPO_SCAN:
        return 12;
    case PANELMSG_MIXER:
        return 28;  // u32 channel, 4-byte gap, f64 volume, f64 pan, i32 mute
    case PANELMSG_PLAY_MODE:
        return int(4 * kPlayModeWords);
    default:
        return -1;
    }
}

}  // namespace

CommandParse ParseDeviceCommand(std::span<const uint8_t> message, DeviceCommand& out)
{
    if (message.size() < 4) {
        return CommandParse::Refused;
    }
    const uint32_t id = U32(message.data());
    const auto payload = message.subspan(4);
    out.id = id;
    if (id == PANELMSG_DEVICE_FILE) {
        // A path with its zero byte, within the 1024-byte buffer; an empty one names nothing.
        const auto* end = static_cast<const uint8_t*>(std::memchr(payload.data(), 0, payload.size()));
        if (payload.size() > kDeviceFilePathSize || end == nullptr || end == payload.data()) {
            return CommandParse::Refused;
        }
        out.path.fill(0);
        std::memcpy(out.path.data(), payload.data(), size_t(end - payload.data()));
        return CommandParse::Accepted;
    }
    const int size = PayloadSize(id);
    if (size < 0) {
        return CommandParse::Ignored;
    }
    if (payload.size() != size_t(size)) {
        return CommandParse::Refused;
    }
    out.words.fill(0);
    for (size_t i = 0; i + 4 <= payload.size() && i / 4 < kPlayModeWords; i += 4) {
        out.words[i / 4] = U32(payload.data() + i);
    }
    if (id == PANELMSG_MIXER) {
        out.mixer.channel = U32(payload.data());
        out.mixer.volume = F64(payload.data() + 8);
        out.mixer.pan = F64(payload.data() + 16);
        out.mixer.mute = int32_t(U32(payload.data() + 24));
        // The channel indexes the device's 18 channels; a volume or pan that is no number
        // would poison every gain computed from it.
        if (out.mixer.channel >= kDeviceChannelCount || !std::isfinite(out.mixer.volume) ||
            !std::isfinite(out.mixer.pan)) {
            return CommandParse::Refused;
        }
    }
    return CommandParse::Accepted;
}
