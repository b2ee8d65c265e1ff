// Types that the engine's C interface exchanges with its callers. ZGNStepEvent is one input event
// of a synthesis step: the sample offset within the step (counted at 44,100 Hz) and a short MIDI
// message. Plain data, no ownership, usable from any thread.
#pragma once

#include <cstdint>

extern "C" {

struct ZGNStepEvent
{
    uint32_t time;     // sample offset within the step
    uint32_t message;  // status in bits 0-7, data byte 1 in bits 8-15, data byte 2 in bits 16-23
};

}  // extern "C"

static_assert(sizeof(ZGNStepEvent) == 8, "ZGNStepEvent is an 8-byte exported record");
