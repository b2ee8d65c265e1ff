// What the device offers a host: its name and version, its 18 channels ("Cantorix MTr-L",
// "Cantorix MTr-R", "Cantorix Tr1" .. "Cantorix Tr16"; channels 0 and 1 a pair) and its event
// declarations (bus 0 "My bus", channel 0 "My target" with controllers 72, 74, 75 and notes
// 0..127). Each routine fills only the fields it owns and leaves the rest of the host's record
// alone; a query for something the device lacks fills nothing. Pure; any thread.
#pragma once

#include <cstdint>

#include "outside/rewire/ReWireDevice.h"

inline constexpr uint32_t kDeviceVersion = 1000000;
inline constexpr const char* kDeviceName = "Cantorix ...";

void GetDeviceNameAndVersion(uint32_t* version, char* name);
void FillDeviceInfo(RWDeviceInfo* info);
void FillEventInfo(RWEventInfo* info);
void FillEventBusInfo(uint16_t bus, RWEventBusInfo* info);
void FillEventChannelInfo(const RWEventBusAndChannel* where, RWEventChannelInfo* info);
void FillEventControllerInfo(const RWEventBusAndChannel* where, uint16_t controller, RWEventControllerInfo* info);
void FillEventNoteInfo(const RWEventBusAndChannel* where, uint16_t note, RWEventNoteInfo* info);
