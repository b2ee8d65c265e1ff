// CReWireGlue: the device's binding to the ReWire engine library. Open loads the first of
// "ReWireDebug.dll", "ReWireBeta.dll", "ReWire.dll" that loads, binds its eleven entry points and
// opens the engine; Close closes the engine (the library stays loaded until the glue goes, so a
// late call from another thread never jumps into unmapped code). The com-port calls forward to the
// library (RW_BAD_PARAMETER while it is not loaded). Open and Close belong to one control thread;
// the com-port calls may come from any thread while the engine is open.
#pragma once

#include <cstdint>

#include "outside/rewire/ReWire.h"
#include "platform/DynamicLibrary.h"

// What Open answers when the engine library cannot be used.
inline constexpr int32_t kGlueNoLibrary = 1001;
inline constexpr int32_t kGlueMissingEntry = 1002;

class CReWireGlue {
public:
    // 1 when opened; kGlueNoLibrary, kGlueMissingEntry or the library's own open result.
    int32_t Open(uint32_t deviceVersion);
    int32_t Close();
    bool IsOpen() const { return m_open; }

    int32_t IsCloseOK();
    int32_t IsReWireMixerAppRunning();
    int32_t ComCreate(const char signature[4], uint32_t channelCount, const RWComChannelDesc* channels,
                      RWComHandle* handle);
    int32_t ComCheckConnection(RWComHandle handle);
    int32_t ComDestroy(RWComHandle handle);
    int32_t ComDoesMessageFit(RWComHandle handle, uint32_t channel, uint32_t size);
    int32_t ComSend(RWComHandle handle, uint32_t channel, uint32_t size, const void* data);
    int32_t ComRead(RWComHandle handle, uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer);
    int32_t ComBytesAvailable(RWComHandle handle, uint32_t channel, uint32_t* bytes);

private:
    struct Entries {
        int32_t (*open)(uint32_t) = nullptr;
        int32_t (*isCloseOK)() = nullptr;
        int32_t (*close)() = nullptr;
        int32_t (*mixerRunning)() = nullptr;
        int32_t (*comCreate)(const char*, uint32_t, const RWComChannelDesc*, RWComHandle*) = nullptr;
        int32_t (*comCheckConnection)(RWComHandle) = nullptr;
        int32_t (*comDestroy)(RWComHandle) = nullptr;
        int32_t (*comDoesMessageFit)(RWComHandle, uint32_t, uint32_t) = nullptr;
        int32_t (*comSend)(RWComHandle, uint32_t, uint32_t, const void*) = nullptr;
        int32_t (*comRead)(RWComHandle, uint32_t, uint32_t, uint32_t*, void*) = nullptr;
        int32_t (*comBytesAvailable)(RWComHandle, uint32_t, uint32_t*) = nullptr;
    };
    bool Bind();

    cx::DynamicLibrary m_library;
    Entries m_entries;
    bool m_open = false;
};
