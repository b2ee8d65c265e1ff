/*
 * Builds the bytes each panel command sends and reads device notices into panel events. Every word
 * is written and read little-endian one byte at a time, so the byte order does not depend on the
 * host. ParseNotice finds the notice's id in kNotices and drops the notice unless its length
 * equals that form's size exactly. It then copies the payload words into wParam and lParam of each
 * listed event. The builders start from CommandWord and append to it, and those with limits return
 * an empty vector rather than a partial message.
 */
#include "outside/quorl/QuorlMessages.h"

#include <cstring>

#include "outside/rewire/CaEdMessages.h"

namespace quorl {

namespace {

constexpr size_t kLargestMessage = 8192;  // the port's channels carry no more

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

void PutF64(std::vector<uint8_t>& out, double value)
{
    uint64_t bits = 0;
    // memcpy takes the double's bit pattern without breaking aliasing rules; its eight bytes then
    // go out low byte first.
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 64; shift += 8) out.push_back(uint8_t(bits >> shift));
}

uint32_t GetU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

struct NoticeForm {
    uint32_t id;
    uint32_t size;  // the whole message
    uint32_t events[2];
};

// A zero in the second event slot means no second event is posted; DEVMSG_HOST_PLAY is the only
// form that posts two.
constexpr NoticeForm kNotices[] = {
    {DEVMSG_HOST_PLAY, 4, {11034, 11024}},
    {DEVMSG_HOST_STOP, 4, {11032, 0}},
    {DEVMSG_START_NOTICE, 4, {11029, 0}},
    {DEVMSG_STOP_DONE, 4, {11025, 0}},
    {DEVMSG_SYNTHESIS_STARTED, 4, {11033, 0}},
    {DEVMSG_SYNTHESIS_STOPPED, 4, {11035, 0}},
    {DEVMSG_POSITION, 12, {11026, 0}},
    {DEVMSG_TEMPO, 8, {11027, 0}},
    {DEVMSG_DEVICE_FILE_LOADED, 4, {11028, 0}},
    {DEVMSG_SEND_END_ACK, 4, {11035, 0}},
    {DEVMSG_NO_CHANNELS, 4, {11035, 0}},
    {DEVMSG_SAMPLE_RATE, 8, {11031, 0}},
    {DEVMSG_CLEARED, 4, {11035, 0}},
    {DEVMSG_QUIT_PANEL, 4, {11036, 0}},
};

}  // namespace

std::vector<PanelEvent> ParseNotice(std::span<const uint8_t> message)
{
    std::vector<PanelEvent> events;
    if (message.size() < 4) return events;
    const uint32_t id = GetU32(message.data());
    for (const NoticeForm& form : kNotices) {
        if (form.id != id) continue;
        if (message.size() != form.size) return events;
        // Payload words: position and tempo (1011), the tempo (1012) or the rate (1016).
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        if (form.size >= 8) wParam = GetU32(message.data() + 4);
        // A 12-byte position notice gives bytes 4 to 7 as wParam and bytes 8 to 11 as lParam.
        // lParam is sign-extended from 32 bits, while wParam stays zero-extended except for the
        // tempo, which the next line sign-extends.
        if (form.size >= 12) lParam = int32_t(GetU32(message.data() + 8));
        if (id == DEVMSG_TEMPO) wParam = uintptr_t(intptr_t(int32_t(wParam)));
        for (uint32_t event : form.events) {
            if (event != 0) events.push_back({event, wParam, lParam});
        }
        return events;
    }
    return events;
}

std::vector<uint8_t> CommandWord(uint32_t id)
{
    std::vector<uint8_t> out;
    PutU32(out, id);
    return out;
}

std::vector<uint8_t> CommandWithValue(uint32_t id, uint32_t value)
{
    std::vector<uint8_t> out = CommandWord(id);
    PutU32(out, value);
    return out;
}

std::vector<uint8_t> PlayModeCommand(const uint8_t* data, uint32_t size)
{
    // The limit keeps id plus data within 8192 bytes, so 8188 data bytes is the most accepted; a
    // size of 0 gives the bare id.
    if ((size > 0 && data == nullptr) || size > kLargestMessage - 4) return {};
    std::vector<uint8_t> out = CommandWord(PANELMSG_PLAY_MODE);
    if (size > 0) out.insert(out.end(), data, data + size);
    return out;
}

std::vector<uint8_t> MixerDataCommand(uint32_t channel, double volume, double pan, int32_t mute)
{
    std::vector<uint8_t> out = CommandWithValue(PANELMSG_MIXER, channel);
    // The message is 32 bytes: id, channel, this zero word, volume, pan and mute.
    PutU32(out, 0);  // alignment gap before the doubles
    PutF64(out, volume);
    PutF64(out, pan);
    PutU32(out, uint32_t(mute));
    return out;
}

std::vector<uint8_t> DeviceFileCommand(const char* path, uint32_t size)
{
    if (path == nullptr) return {};
    const size_t length = strnlen(path, size);
    // strnlen stops at size, so an unterminated path is cut at size characters; with its zero byte
    // the path must fit kDeviceFilePathSize.
    if (length == 0 || length + 1 > kDeviceFilePathSize) return {};
    std::vector<uint8_t> out = CommandWord(PANELMSG_DEVICE_FILE);
    out.insert(out.end(), path, path + length);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> RawRecord(const uint8_t* record, uint32_t size)
{
    // The record is copied as given, so its own first four bytes serve as the id.
    if (record == nullptr || size < 4 || size > kLargestMessage) return {};
    return std::vector<uint8_t>(record, record + size);
}

}  // namespace quorl
