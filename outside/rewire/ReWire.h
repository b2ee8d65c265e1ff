/* The ReWire engine library "ReWire.dll" (libReWire.so): what a ReWire device binds to open and
 * close itself and to talk to its front panel over com ports, what a panel uses to reach a
 * device's port, and what a host calls to be seen running. Plain C functions with fixed-width
 * arguments; every one of them may be called from any thread.
 *
 * A com port is a SOCK_SEQPACKET socket named after its 4-character signature in the user's
 * runtime folder; the device that creates it listens, and one panel at a time connects. Every
 * packet is {u32 channel, message} (little-endian); a packet that is short, names a channel the
 * port lacks or carries more than the channel's largest message is dropped and counted.
 * Results are the RW_* codes below. */
#ifndef CANTORIX_OUTSIDE_REWIRE_REWIRE_H
#define CANTORIX_OUTSIDE_REWIRE_REWIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RW_API __attribute__((visibility("default")))

enum {
    RW_OK = 1,
    RW_ALREADY_OPEN = 2,         /* a second open of the engine without a close */
    RW_NOT_OPEN = 3,
    RW_VERSION_UNSUPPORTED = 4,  /* the device asks for an interface this library lacks */
    RW_BAD_PARAMETER = 5,        /* unknown handle, channel or description */
    RW_PORT_IN_USE = 6,          /* another live port has the signature */
    RW_SYSTEM_ERROR = 7,         /* a socket call failed */
    RW_NO_MESSAGE = 8,           /* nothing waiting on the channel */
    RW_BUFFER_TOO_SMALL = 9,     /* the waiting message is larger than the caller's buffer */
    RW_TOO_BIG = 10,             /* larger than the channel's largest message */
    RW_BUSY = 12,                /* the peer does not take packets fast enough */
    RW_NOT_CONNECTED = 110,
    RW_CONNECTED = 111
};

/* The engine interface version this library serves (major 1). */
#define RW_ENGINE_VERSION 1000000u

/* One channel of a com port: size word (12), the largest message, the buffer size. */
typedef struct RWComChannelDesc {
    uint32_t size;
    uint32_t maxMessageSize;
    uint32_t bufferSize;
} RWComChannelDesc;

typedef uint32_t RWComHandle; /* 0 is never a valid handle */

/* The most channels one port carries. */
#define RW_MAX_COM_CHANNELS 16u

/* --- Device side --- */
RW_API int32_t RWDOpenImp(uint32_t deviceVersion);
RW_API int32_t RWDIsCloseOKImp(void);
RW_API int32_t RWDCloseImp(void);
/* RW_OK (1) while a host runs (holds the host lock through RWMHostStart), else 0. */
RW_API int32_t RWIsReWireMixerAppRunningImp(void);
RW_API int32_t RWDComCreateImp(const char signature[4], uint32_t channelCount, const RWComChannelDesc* channels,
                               RWComHandle* handle);
/* RW_CONNECTED while a panel is connected, else RW_NOT_CONNECTED. */
RW_API int32_t RWDComCheckConnectionImp(RWComHandle handle);
RW_API int32_t RWDComDestroyImp(RWComHandle handle);
/* RW_OK when a message of that size fits the channel, else RW_TOO_BIG. */
RW_API int32_t RWDComDoesMessageFitImp(RWComHandle handle, uint32_t channel, uint32_t size);
RW_API int32_t RWDComSendImp(RWComHandle handle, uint32_t channel, uint32_t size, const void* data);
/* Takes the next message of the channel into buffer. *size gets its size; when it is larger
 * than bufferSize the message stays waiting and RW_BUFFER_TOO_SMALL is returned. */
RW_API int32_t RWDComReadImp(RWComHandle handle, uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer);
/* *bytes := the size of the next message waiting on the channel, 0 when none. */
RW_API int32_t RWDComBytesAvailableImp(RWComHandle handle, uint32_t channel, uint32_t* bytes);
/* Packets the port dropped as malformed since it was made. */
RW_API uint32_t RWDComDroppedPackets(RWComHandle handle);

/* --- Panel side --- */
/* Connects to the device's port of that signature, waiting up to timeoutMs for the device to
 * accept (RW_NOT_CONNECTED when no device serves it or another panel is connected). */
RW_API int32_t RWPComConnect(const char signature[4], uint32_t timeoutMs, RWComHandle* handle);
RW_API int32_t RWPComDisconnect(RWComHandle handle);
RW_API int32_t RWPComIsConnected(RWComHandle handle); /* RW_CONNECTED or RW_NOT_CONNECTED */
RW_API int32_t RWPComSend(RWComHandle handle, uint32_t channel, uint32_t size, const void* data);
RW_API int32_t RWPComRead(RWComHandle handle, uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer);
RW_API int32_t RWPComBytesAvailable(RWComHandle handle, uint32_t channel, uint32_t* bytes);
/* Waits up to timeoutMs until a message is waiting on the channel: RW_OK, RW_NO_MESSAGE on
 * time-out, RW_NOT_CONNECTED when the device went. */
RW_API int32_t RWPComWait(RWComHandle handle, uint32_t channel, uint32_t timeoutMs);
RW_API uint32_t RWPComDroppedPackets(RWComHandle handle);

/* --- Host side --- */
/* A host holds the host lock while it runs, so that devices see it (RWIsReWireMixerAppRunningImp). */
RW_API int32_t RWMHostStart(void);
RW_API int32_t RWMHostStop(void);

#ifdef __cplusplus
}
#endif

#endif
