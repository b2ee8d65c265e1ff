/* The engine library's C interface: sixteen instance slots, each created, given its static
   setting (output rate and block size), started, and then asked for one step of mono 16-bit
   output at a time from the step's MIDI events. Every call runs to the end on its caller's
   thread without locks; one slot is driven by one thread at a time, and creation and deletion
   must not overlap. Results: 0 success, -1 wrong state, refused argument or failed operation,
   -2 bad handle or empty slot. */
#pragma once

#include "engine/plan/ZgnTypes.h"

#include <stdint.h>

#define ZGN_API __attribute__((visibility("default")))

extern "C" {

/* The static setting, passed by value. */
struct ZGNStaticSetting {
    int32_t sampleRate; /* 44100, 48000 or 96000 */
    int32_t blockSize;  /* samples per step at 44100 Hz: 256 */
    const char* name;   /* zero-terminated, at most 259 characters; kept, not read */
    uint32_t value;     /* kept and handed back by ZGNReset */
    uint8_t flag;       /* kept and handed back by ZGNReset */
    uint8_t reserved[3];
};

/* The caller's output record: capacity on entry, samples delivered on return. */
struct ZGNStepBuffer {
    int32_t count;
    int16_t* samples;
};

ZGN_API int32_t ZGNCreate(void);
ZGN_API int32_t ZGNDelete(int32_t handle);
ZGN_API int32_t ZGNSetStaticSetting(int32_t handle, ZGNStaticSetting setting);
ZGN_API int32_t ZGNSetDynamicSetting(int32_t handle, int32_t r1Frequency, int32_t r1Bandwidth, int32_t r1Amplitude,
                                     int32_t r2Frequency, int32_t r2Bandwidth, int32_t r2Amplitude,
                                     int32_t r3Frequency, int32_t r3Bandwidth, int32_t r3Amplitude,
                                     int32_t r4Frequency, int32_t r4Bandwidth, int32_t r4Amplitude, int32_t harmonics,
                                     int32_t noise, int32_t brightness, int32_t clearness, int32_t gender);
ZGN_API int32_t ZGNStart(int32_t handle);
ZGN_API int32_t ZGNStop(int32_t handle);
ZGN_API int32_t ZGNReset(int32_t handle);
ZGN_API int32_t ZGNDoStepSynthesis(int32_t handle, int32_t nEvents, const ZGNStepEvent* events, ZGNStepBuffer* out);
ZGN_API int32_t ZGNSetPreSynthTime(int32_t handle, int32_t milliseconds);
ZGN_API int32_t ZGNGetPreSynthTime(int32_t handle, int32_t* milliseconds);
ZGN_API int32_t ZGNSetVSTiMode(void);
ZGN_API int32_t ZGNOnProcessDetach(void);

}  /* extern "C" */

static_assert(sizeof(void*) != 8 || sizeof(ZGNStaticSetting) == 24, "ZGNStaticSetting is an exported record");
static_assert(sizeof(void*) != 8 || sizeof(ZGNStepBuffer) == 16, "ZGNStepBuffer is an exported record");
