// The bridge to the front-panel library ("quorl.dll", the editor's end of the ReWire link, not
// part of this system): loads it by name, binds its 14 PANEL_ functions and forwards the
// editor's calls to them unchanged. A missing library or function is kept in the status
// (-1 / -2) and every call through an unbound function is skipped (-1 where a value is
// returned); nothing is shown to the user. Owns the loaded library. One thread at a time (the
// editor's user-interface thread).
#pragma once

#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"
#include "seqlib/model/TruxApi.h"

namespace cx {
class PostTarget;
}

// The front-panel library's functions, as the bridge calls them. The parent is the target that
// receives the panel's events as posted messages.
extern "C" {
typedef int (*PANEL_InitProc)(const char* text);
typedef void (*PANEL_SetParentProc)(cx::PostTarget* parent);
typedef void (*PANEL_SetPlayProc)(int32_t position);
typedef void (*PANEL_SetStopProc)();
typedef int (*PANEL_SendPPQPosProc)(int32_t position);
typedef int (*PANEL_SendGetPPQPosProc)();
typedef int (*PANEL_SendGetTempoProc)();
typedef void (*PANEL_SetMakeDataProc)();
typedef void (*PANEL_SendAllFlashProc)();
typedef void (*PANEL_SendSelectTrackProc)(uint32_t mask);
typedef void (*PANEL_SendPlayModeProc)(uint8_t* data, uint32_t size);
typedef void (*PANEL_SendMixerDataProc)(uint32_t channel, double volume, double pan, int mute);
typedef int (*PANEL_SendDeviceFileProc)(char* path, uint32_t size);
typedef int (*PANEL_SendPanel2DeviceProc)(uint8_t* message, uint32_t size);
}

class TRUX_API CPanelWrap {
public:
    static constexpr const char* kLibraryName = "quorl.dll";

    CPanelWrap() = default;
    ~CPanelWrap() { UnloadPanelWrap(); }
    CPanelWrap(const CPanelWrap&) = delete;
    CPanelWrap& operator=(const CPanelWrap&) = delete;

    // 1 when the library and all 14 functions are bound. The name is the front-panel library's
    // unless a caller (a test) names another file.
    int LoadPanelWrap(const std::string& library = kLibraryName);
    void UnloadPanelWrap();
    int InitPanelWrap(const char* text);
    int GetStatus() const { return m_status; }

    void SetParent(cx::PostTarget* parent);
    void SetPlay(int32_t position);
    void SetStop();
    int SendPPQPos(int32_t position);
    int SendGetPPQPos();
    int SendGetTempo();
    void SetMakeData();
    void SendAllFlash();
    void SendSelectTrack(uint32_t mask);
    void SendPlayMode(uint8_t* data, uint32_t size);
    void SendMixerData(uint32_t channel, double volume, double pan, int mute);
    int SendDeviceFile(char* path, uint32_t size);
    int SendPanel2Device(uint8_t* message, uint32_t size);

private:
    void ClearFunctions();

    int m_status = 0;
    cx::DynamicLibrary m_library;
    PANEL_InitProc m_init = nullptr;
    PANEL_SetParentProc m_setParent = nullptr;
    PANEL_SetPlayProc m_setPlay = nullptr;
    PANEL_SetStopProc m_setStop = nullptr;
    PANEL_SendPPQPosProc m_sendPPQPos = nullptr;
    PANEL_SendGetPPQPosProc m_sendGetPPQPos = nullptr;
    PANEL_SendGetTempoProc m_sendGetTempo = nullptr;
    PANEL_SetMakeDataProc m_setMakeData = nullptr;
    PANEL_SendAllFlashProc m_sendAllFlash = nullptr;
    PANEL_SendSelectTrackProc m_sendSelectTrack = nullptr;
    PANEL_SendPlayModeProc m_sendPlayMode = nullptr;
    PANEL_SendMixerDataProc m_sendMixerData = nullptr;
    PANEL_SendDeviceFileProc m_sendDeviceFile = nullptr;
    PANEL_SendPanel2DeviceProc m_sendPanel2Device = nullptr;
};
