// Fuzz target: the device's parser of the editor's commands.
#include "device/DeviceCommand.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeviceCommand command;
    if (ParseDeviceCommand({data, size}, command) != CommandParse::Accepted) {
        return 0;
    }
    // What an accepted command promises its handler.
    if (command.id == PANELMSG_MIXER &&
        (command.mixer.channel >= kDeviceChannelCount || !std::isfinite(command.mixer.volume) ||
         !std::isfinite(command.mixer.pan))) {
        __builtin_trap();
    }
    if (command.id == PANELMSG_DEVICE_FILE &&
        (std::memchr(command.path.data(), 0, command.path.size()) == nullptr || command.path[0] == 0)) {
        __builtin_trap();
    }
    return 0;
}
