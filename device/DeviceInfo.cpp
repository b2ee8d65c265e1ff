/*
 * Answers a host's queries about the device's name, channels and event declarations from fixed
 * constants. Each routine writes into the host's record and returns without touching it when the
 * pointer is null or the query is not for something the device declares. Every event query below
 * bus level goes through the same check for bus 0, channel 0.
 */
#include "device/DeviceInfo.h"

#include "device/DeviceCommand.h"

#include <cstdio>
#include <cstring>

namespace {

// One declared controller: its number, its kind value as the host reads it, its highest value (the
// lowest is always 0) and its display name.
struct Controller {
    uint16_t number;
    uint8_t kind;
    uint16_t maximum;
    const char* name;
};

constexpr Controller kControllers[] = {
    {72, 1, 127, "Filter cutoff"},
    {74, 2, 127, "Pan"},
    {75, 3, 7, "Filter type"},
};

// The zero-terminated text into a fixed field (cut when it does not fit).
void CopyName(char* field, size_t size, const char* text)
{
    // snprintf cuts a long name and, for any size above 0, still ends it with a zero byte.
    std::snprintf(field, size, "%s", text);
}

bool IsOurChannel(const RWEventBusAndChannel* where)
{
    // Only bus 0, channel 0 is declared, so every other pair, or a null one, is answered with
    // nothing.
    return where != nullptr && where->bus == 0 && where->channel == 0;
}

}  // namespace

void GetDeviceNameAndVersion(uint32_t* version, char* name)
{
    if (version != nullptr) {
        *version = kDeviceVersion;
    }
    if (name != nullptr) {
        // Copies the name with its zero byte, so the caller's buffer must hold strlen(kDeviceName)
        // + 1 bytes.
        std::memcpy(name, kDeviceName, std::strlen(kDeviceName) + 1);
    }
}

void FillDeviceInfo(RWDeviceInfo* info)
{
    if (info == nullptr) {
        return;
    }
    CopyName(info->name, sizeof info->name, kDeviceName);
    info->channelCount = kDeviceChannelCount;
    CopyName(info->channelNames[0], RW_NAME_SIZE, "Cantorix MTr-L");
    CopyName(info->channelNames[1], RW_NAME_SIZE, "Cantorix MTr-R");
    // Tracks 1..16 land in channels 2..17 after the stereo pair at 0 and 1.
    for (uint32_t track = 1; track <= 16; ++track) {
        char name[RW_NAME_SIZE];
        std::snprintf(name, sizeof name, "Cantorix Tr%u", track);
        CopyName(info->channelNames[track + 1], RW_NAME_SIZE, name);
    }
    for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
        RWSetBit(info->channelBits, c);
    }
    // Bit 0 marks channels 0 and 1 as one pair.
    RWSetBit(info->pairBits, 0);
    info->maxBufferSize = 512;
    info->version = kDeviceVersion;
}

void FillEventInfo(RWEventInfo* info)
{
    if (info != nullptr) {
        RWSetBit(info->busBits, 0);
    }
}

void FillEventBusInfo(uint16_t bus, RWEventBusInfo* info)
{
    if (info != nullptr && bus == 0) {
        RWSetBit(&info->channelBits, 0);
        CopyName(info->name, sizeof info->name, "My bus");
    }
}

void FillEventChannelInfo(const RWEventBusAndChannel* where, RWEventChannelInfo* info)
{
    if (info == nullptr || !IsOurChannel(where)) {
        return;
    }
    for (const auto& controller : kControllers) {
        RWSetBit(info->controllerBits, controller.number);
    }
    for (uint32_t note = 0; note < 128; ++note) {
        RWSetBit(info->noteBits, note);
    }
    CopyName(info->name, sizeof info->name, "My target");
}

void FillEventControllerInfo(const RWEventBusAndChannel* where, uint16_t controller, RWEventControllerInfo* info)
{
    if (info == nullptr || !IsOurChannel(where)) {
        return;
    }
    // An unknown controller number leaves info unchanged.
    for (const auto& known : kControllers) {
        if (known.number == controller) {
            info->kind = known.kind;
            info->minimum = 0;
            info->maximum = known.maximum;
            CopyName(info->name, sizeof info->name, known.name);
        }
    }
}

void FillEventNoteInfo(const RWEventBusAndChannel* where, uint16_t note, RWEventNoteInfo* info)
{
    // A note of 128 or above leaves info unchanged.
    if (info != nullptr && IsOurChannel(where) && note < 128) {
        info->used = 1;
    }
}
