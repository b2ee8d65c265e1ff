/* What a ReWire host and a ReWire device exchange: the records the host passes to the device's
 * sixteen RWDEF entry points, and those entry points' signatures. Integers are little-endian;
 * the first word of each record is the host's size word. The fields keep the order the device
 * relies on; on 64-bit a pointer field is 8 bytes (and 8-aligned), so the offsets after one move
 * (drive-audio input: position at 2104 instead of 1080; drive-audio output: event list at 24,
 * served channels at 32). A bit field marks item n in bit n % 32 of its word n / 32. */
#ifndef CANTORIX_OUTSIDE_REWIRE_REWIREDEVICE_H
#define CANTORIX_OUTSIDE_REWIRE_REWIREDEVICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RW_MAX_AUDIO_CHANNELS 256u
#define RW_NAME_SIZE 32u

typedef struct RWDeviceInfo {
    uint32_t size;
    char name[RW_NAME_SIZE];                                  /* 4 */
    uint32_t channelCount;                                    /* 36 */
    char channelNames[RW_MAX_AUDIO_CHANNELS][RW_NAME_SIZE];   /* 40 */
    uint32_t channelBits[RW_MAX_AUDIO_CHANNELS / 32];         /* 8232: channels offered */
    uint32_t pairBits[RW_MAX_AUDIO_CHANNELS / 64];            /* 8264: channel pairs (2n, 2n + 1) */
    uint32_t maxBufferSize;                                   /* 8280 */
    uint32_t version;                                         /* 8284 */
} RWDeviceInfo;

typedef struct RWOpenInfo {
    uint32_t size;
    uint32_t reserved;
    uint32_t sampleRate; /* 8 */
} RWOpenInfo;

typedef struct RWAudioInfo {
    uint32_t size;
    uint32_t sampleRate; /* 4 */
} RWAudioInfo;

typedef struct RWDriveAudioInput {
    uint32_t size;
    uint32_t reserved[5];
    uint32_t channelBits[RW_MAX_AUDIO_CHANNELS / 32]; /* 24: channels the host wants */
    float* buffers[RW_MAX_AUDIO_CHANNELS];            /* 56 */
    uint32_t songPosition;                            /* ticks at 15,360 per quarter note */
    uint32_t frameCount;
    uint32_t playing;                                 /* 0 stopped, 1 playing */
    uint32_t tempo;                                   /* beats per minute x 1000 */
} RWDriveAudioInput;

typedef struct RWEvent {
    uint16_t type; /* RW_EVENT_* */
    uint16_t reserved0;
    uint32_t position; /* 4: locate target, ticks */
    uint32_t reserved[4];
} RWEvent;

enum { RW_EVENT_LOCATE = 11, RW_EVENT_PLAY = 15, RW_EVENT_STOP = 16 };

typedef struct RWDriveAudioOutput {
    uint32_t size;
    uint32_t reserved0[2];
    uint32_t eventCount;    /* 12: events in the list; the device appends at this index */
    uint32_t eventCapacity; /* 16: room in the list */
    uint32_t reserved1;
    RWEvent* events;                                  /* 24 */
    uint32_t servedBits[RW_MAX_AUDIO_CHANNELS / 32];  /* 32: channels the device served */
} RWDriveAudioOutput;

typedef struct RWEventInfo {
    uint32_t size;
    uint32_t busBits[8]; /* 4 */
} RWEventInfo;

typedef struct RWEventBusInfo {
    uint32_t size;
    uint32_t channelBits; /* 4 */
    char name[RW_NAME_SIZE]; /* 8 */
} RWEventBusInfo;

typedef struct RWEventBusAndChannel {
    uint16_t bus;
    uint16_t channel;
} RWEventBusAndChannel;

typedef struct RWEventChannelInfo {
    uint32_t size;
    uint32_t controllerBits[4]; /* 4 */
    uint32_t noteBits[4];       /* 20 */
    char name[RW_NAME_SIZE];    /* 36 */
} RWEventChannelInfo;

typedef struct RWEventControllerInfo {
    uint32_t size;
    uint8_t kind;     /* 4 */
    uint8_t reserved;
    uint16_t minimum; /* 6 */
    uint16_t maximum; /* 8 */
    char name[RW_NAME_SIZE]; /* 10 */
    uint16_t reserved1;
} RWEventControllerInfo;

typedef struct RWEventNoteInfo {
    uint32_t size;
    uint32_t used; /* 4 */
} RWEventNoteInfo;

#ifdef __cplusplus
static_assert(sizeof(RWDeviceInfo) == 8288 && offsetof(RWDeviceInfo, channelBits) == 8232 &&
              offsetof(RWDeviceInfo, pairBits) == 8264 && offsetof(RWDeviceInfo, version) == 8284);
static_assert(sizeof(RWOpenInfo) == 12 && sizeof(RWAudioInfo) == 8);
static_assert(sizeof(void*) != 8 || (sizeof(RWDriveAudioInput) == 2120 && offsetof(RWDriveAudioInput, buffers) == 56 &&
                                     offsetof(RWDriveAudioInput, songPosition) == 2104));
static_assert(sizeof(RWEvent) == 24 && offsetof(RWEvent, position) == 4);
static_assert(sizeof(void*) != 8 || (sizeof(RWDriveAudioOutput) == 64 && offsetof(RWDriveAudioOutput, events) == 24));
static_assert(sizeof(RWEventInfo) == 36 && sizeof(RWEventBusInfo) == 40 && sizeof(RWEventBusAndChannel) == 4);
static_assert(sizeof(RWEventChannelInfo) == 68 && offsetof(RWEventChannelInfo, name) == 36);
static_assert(sizeof(RWEventControllerInfo) == 44 && offsetof(RWEventControllerInfo, name) == 10);
static_assert(sizeof(RWEventNoteInfo) == 8);
#endif

/* The device's entry points (booleans are 1 or 0). */
typedef void (*RWDEFGetDeviceNameAndVersionProc)(uint32_t* version, char* name);
typedef void (*RWDEFGetDeviceInfoProc)(RWDeviceInfo* info);
typedef int32_t (*RWDEFOpenDeviceProc)(const RWOpenInfo* info);
typedef int32_t (*RWDEFIsCloseOKProc)(void);
typedef int32_t (*RWDEFCloseDeviceProc)(void);
typedef void (*RWDEFSetAudioInfoProc)(const RWAudioInfo* info);
typedef int32_t (*RWDEFLaunchPanelAppProc)(void);
typedef int32_t (*RWDEFIsPanelAppLaunchedProc)(void);
typedef int32_t (*RWDEFQuitPanelAppProc)(void);
typedef void (*RWDEFIdleProc)(void);
typedef void (*RWDEFDriveAudioProc)(const RWDriveAudioInput* in, RWDriveAudioOutput* out);
typedef void (*RWDEFGetEventInfoProc)(RWEventInfo* info);
typedef void (*RWDEFGetEventBusInfoProc)(uint16_t bus, RWEventBusInfo* info);
typedef void (*RWDEFGetEventChannelInfoProc)(const RWEventBusAndChannel* where, RWEventChannelInfo* info);
typedef void (*RWDEFGetEventControllerInfoProc)(const RWEventBusAndChannel* where, uint16_t controller,
                                                RWEventControllerInfo* info);
typedef void (*RWDEFGetEventNoteInfoProc)(const RWEventBusAndChannel* where, uint16_t note, RWEventNoteInfo* info);

/* Whether bit n of a bit field is set / sets it. */
static inline int RWBitIsSet(const uint32_t* bits, uint32_t n) { return (bits[n / 32] >> (n % 32)) & 1u; }
static inline void RWSetBit(uint32_t* bits, uint32_t n) { bits[n / 32] |= 1u << (n % 32); }

#ifdef __cplusplus
}
#endif

#endif
