// The sixteen entry points a ReWire host binds by name; the only symbols the library shows.

#include "device/Device.h"
#include "device/DeviceInfo.h"

#include <memory>

#define RWDEF_API extern "C" __attribute__((visibility("default")))

namespace {

// The device of this process, made at the first call and closed when the library goes. Each
// open after a close gets a new device, as a library loaded afresh would: the host keeps the
// library loaded between sessions, and nothing of a session (transport, positions, gains, files)
// may carry over into the next. A device whose close left its worker running is never freed.
std::unique_ptr<CDevice>& DeviceSlot()
{
    static std::unique_ptr<CDevice> device = std::make_unique<CDevice>();
    return device;
}

CDevice& TheDevice()
{
    return *DeviceSlot();
}

CDevice& DeviceForOpen()
{
    std::unique_ptr<CDevice>& slot = DeviceSlot();
    if (slot->WasOpened() && !slot->IsOpen()) {
        if (slot->LeftAWorkerRunning()) {
            (void)slot.release();
        }
        slot = std::make_unique<CDevice>();
    }
    return *slot;
}

}  // namespace

RWDEF_API void RWDEFGetDeviceNameAndVersion(uint32_t* version, char* name)
{
    GetDeviceNameAndVersion(version, name);
}

RWDEF_API void RWDEFGetDeviceInfo(RWDeviceInfo* info)
{
    FillDeviceInfo(info);
}

RWDEF_API int32_t RWDEFOpenDevice(const RWOpenInfo* info)
{
    return DeviceForOpen().OpenDevice(info);
}

RWDEF_API int32_t RWDEFIsCloseOK()
{
    return TheDevice().IsCloseOK() ? 1 : 0;
}

RWDEF_API int32_t RWDEFCloseDevice()
{
    return TheDevice().CloseDevice();
}

RWDEF_API void RWDEFSetAudioInfo(const RWAudioInfo* info)
{
    TheDevice().SetAudioInfo(info);
}

RWDEF_API int32_t RWDEFLaunchPanelApp()
{
    return TheDevice().LaunchPanelApp();
}

RWDEF_API int32_t RWDEFIsPanelAppLaunched()
{
    return TheDevice().IsPanelAppLaunched() ? 1 : 0;
}

RWDEF_API int32_t RWDEFQuitPanelApp()
{
    return TheDevice().QuitPanelApp();
}

RWDEF_API void RWDEFIdle()
{
    TheDevice().Idle();
}

RWDEF_API void RWDEFDriveAudio(const RWDriveAudioInput* in, RWDriveAudioOutput* out)
{
    TheDevice().DriveAudio(in, out);
}

RWDEF_API void RWDEFGetEventInfo(RWEventInfo* info)
{
    FillEventInfo(info);
}

RWDEF_API void RWDEFGetEventBusInfo(uint16_t bus, RWEventBusInfo* info)
{
    FillEventBusInfo(bus, info);
}

RWDEF_API void RWDEFGetEventChannelInfo(const RWEventBusAndChannel* where, RWEventChannelInfo* info)
{
    FillEventChannelInfo(where, info);
}

RWDEF_API void RWDEFGetEventControllerInfo(const RWEventBusAndChannel* where, uint16_t controller,
                                           RWEventControllerInfo* info)
{
    FillEventControllerInfo(where, controller, info);
}

RWDEF_API void RWDEFGetEventNoteInfo(const RWEventBusAndChannel* where, uint16_t note, RWEventNoteInfo* info)
{
    FillEventNoteInfo(where, note, info);
}
