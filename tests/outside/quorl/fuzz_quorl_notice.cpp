// Fuzz target: the notices the front-panel library takes from the device.
#include "outside/quorl/QuorlMessages.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto events = quorl::ParseNotice({data, size});
    // A notice gives at most two events, each one of the panel's own.
    if (events.size() > 2) __builtin_trap();
    for (const auto& event : events) {
        if (event.message < 11024 || event.message > 11036) __builtin_trap();
    }
    return 0;
}
