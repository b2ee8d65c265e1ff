/*
 * Binds the front-panel library's entries into function pointers and forwards each call through
 * them. LoadPanelWrap unloads first, so a reload always starts from no bound entries, and
 * UnloadPanelWrap clears every pointer before the library is released. The status is 0 after an
 * unload, -1 when the library cannot be loaded or init fails, -2 when an entry is missing, and 1
 * after a successful init. Each forwarder checks only its own pointer, so after a partial binding
 * the entries bound before the gap still work.
 */
#include "seqlib/audio/PanelWrap.h"

#include "platform/BindEntry.h"

int CPanelWrap::LoadPanelWrap(const std::string& library)
{
    // Dropping the old library first keeps a failed reload from leaving pointers into the previous
    // library.
    UnloadPanelWrap();
    if (!m_library.Load(library)) {
        m_status = -1;
        return 0;
    }
    // In binding order; the first missing one stops the binding, those before it stay bound.
    const bool all = cx::BindEntry(m_library, m_init, "PANEL_Init") &&
                     cx::BindEntry(m_library, m_setParent, "PANEL_SetParent") &&
                     cx::BindEntry(m_library, m_setPlay, "PANEL_SetPlay") &&
                     cx::BindEntry(m_library, m_setStop, "PANEL_SetStop") &&
                     cx::BindEntry(m_library, m_sendPPQPos, "PANEL_SendPPQPos") &&
                     cx::BindEntry(m_library, m_sendGetPPQPos, "PANEL_SendGetPPQPos") &&
                     cx::BindEntry(m_library, m_sendGetTempo, "PANEL_SendGetTempo") &&
                     cx::BindEntry(m_library, m_setMakeData, "PANEL_SetMakeData") &&
                     cx::BindEntry(m_library, m_sendAllFlash, "PANEL_SendAllFlash") &&
                     cx::BindEntry(m_library, m_sendSelectTrack, "PANEL_SendSelectTrack") &&
                     cx::BindEntry(m_library, m_sendPlayMode, "PANEL_SendPlayMode") &&
                     cx::BindEntry(m_library, m_sendMixerData, "PANEL_SendMixerData") &&
                     cx::BindEntry(m_library, m_sendDeviceFile, "PANEL_SendDeviceFile") &&
                     cx::BindEntry(m_library, m_sendPanel2Device, "PANEL_SendPanel2Device");
    // A partial binding is not undone: the library stays loaded and the entries bound before the
    // missing one stay callable; only the status tells the caller.
    if (!all) {
        m_status = -2;
        return 0;
    }
    return 1;
}

void CPanelWrap::ClearFunctions()
{
    m_init = nullptr;
    m_setParent = nullptr;
    m_setPlay = nullptr;
    m_setStop = nullptr;
    m_sendPPQPos = nullptr;
    m_sendGetPPQPos = nullptr;
    m_sendGetTempo = nullptr;
    m_setMakeData = nullptr;
    m_sendAllFlash = nullptr;
    m_sendSelectTrack = nullptr;
    m_sendPlayMode = nullptr;
    m_sendMixerData = nullptr;
    m_sendDeviceFile = nullptr;
    m_sendPanel2Device = nullptr;
}

void CPanelWrap::UnloadPanelWrap()
{
    // Pointers are cleared before the library is released, so no forwarder can reach code that has
    // been unloaded.
    ClearFunctions();
    m_library.Unload();
    m_status = 0;
}

int CPanelWrap::InitPanelWrap(const char* text)
{
    // Only a zero result from the library's init counts as success; an unbound init also sets the
    // status to -1.
    if (m_init && m_init(text) == 0) {
        m_status = 1;
        return 1;
    }
    m_status = -1;
    return 0;
}

void CPanelWrap::SetParent(cx::PostTarget* parent)
{
    if (m_setParent) m_setParent(parent);
}
void CPanelWrap::SetPlay(int32_t position)
{
    if (m_setPlay) m_setPlay(position);
}
void CPanelWrap::SetStop()
{
    if (m_setStop) m_setStop();
}
// -1 means the entry is unbound; the other value-returning forwarders follow the same rule.
int CPanelWrap::SendPPQPos(int32_t position) { return m_sendPPQPos ? m_sendPPQPos(position) : -1; }
int CPanelWrap::SendGetPPQPos() { return m_sendGetPPQPos ? m_sendGetPPQPos() : -1; }
int CPanelWrap::SendGetTempo() { return m_sendGetTempo ? m_sendGetTempo() : -1; }
void CPanelWrap::SetMakeData()
{
    if (m_setMakeData) m_setMakeData();
}
void CPanelWrap::SendAllFlash()
{
    if (m_sendAllFlash) m_sendAllFlash();
}
void CPanelWrap::SendSelectTrack(uint32_t mask)
{
    if (m_sendSelectTrack) m_sendSelectTrack(mask);
}
void CPanelWrap::SendPlayMode(uint8_t* data, uint32_t size)
{
    if (m_sendPlayMode) m_sendPlayMode(data, size);
}
void CPanelWrap::SendMixerData(uint32_t channel, double volume, double pan, int mute)
{
    if (m_sendMixerData) m_sendMixerData(channel, volume, pan, mute);
}
int CPanelWrap::SendDeviceFile(char* path, uint32_t size)
{
    return m_sendDeviceFile ? m_sendDeviceFile(path, size) : -1;
}
int CPanelWrap::SendPanel2Device(uint8_t* message, uint32_t size)
{
    return m_sendPanel2Device ? m_sendPanel2Device(message, size) : -1;
}
