// The exports of the front-panel library (libquorl.so, loaded as "quorl.dll"): the fourteen
// PANEL_ functions the editor's bridge binds, each turned into commands to the ReWire device
// through the one panel of the process. The panel's thread is stopped when the library goes.
#include <cstdint>

#include "outside/rewire/CaEdMessages.h"
#include "outside/quorl/QuorlPanel.h"

#define QUORL_API extern "C" __attribute__((visibility("default")))

namespace {

quorl::CQuorlPanel& Panel()
{
    static quorl::CQuorlPanel panel;
    return panel;
}

}  // namespace

using namespace quorl;

QUORL_API int PANEL_Init(const char*)
{
    return Panel().Init();
}

QUORL_API void PANEL_SetParent(cx::PostTarget* parent)
{
    Panel().SetParent(parent);
}

// The host starts from where it stands; the editor places it with PANEL_SendPPQPos.
QUORL_API void PANEL_SetPlay(int32_t)
{
    Panel().Send({CommandWord(PANELMSG_START)});
}

QUORL_API void PANEL_SetStop()
{
    Panel().Send({CommandWord(PANELMSG_STOP)});
}

QUORL_API int PANEL_SendPPQPos(int32_t position)
{
    return Panel().Send({CommandWithValue(PANELMSG_SET_POSITION, uint32_t(position))});
}

QUORL_API int PANEL_SendGetPPQPos()
{
    return Panel().Send({CommandWord(PANELMSG_GET_POSITION)});
}

QUORL_API int PANEL_SendGetTempo()
{
    return Panel().Send({CommandWord(PANELMSG_GET_TEMPO)});
}

// Nothing to tell the device: the device file carries the data.
QUORL_API void PANEL_SetMakeData() {}

QUORL_API void PANEL_SendAllFlash()
{
    Panel().Send({CommandWord(PANELMSG_CLEAR), CommandWord(PANELMSG_CLEAR_AUDIO)});
}

QUORL_API void PANEL_SendSelectTrack(uint32_t mask)
{
    Panel().Send({CommandWithValue(PANELMSG_SELECT_CHANNELS, mask)});
}

QUORL_API void PANEL_SendPlayMode(uint8_t* data, uint32_t size)
{
    Panel().Send({PlayModeCommand(data, size)});
}

QUORL_API void PANEL_SendMixerData(uint32_t channel, double volume, double pan, int mute)
{
    Panel().Send({MixerDataCommand(channel, volume, pan, mute)});
}

QUORL_API int PANEL_SendDeviceFile(char* path, uint32_t size)
{
    return Panel().Send({CommandWord(PANELMSG_SEND_END), DeviceFileCommand(path, size)});
}

QUORL_API int PANEL_SendPanel2Device(uint8_t* message, uint32_t size)
{
    return Panel().Send({RawRecord(message, size)});
}
