/*
 * Loads the engine library on the first Open, binds its entry points into m_entries and forwards
 * each call through them. A library that loads but lacks an entry is unloaded again with every
 * entry cleared, so a loaded library always has all entries bound. The forwarding calls test their
 * pointer and answer a fixed result when it is null instead of calling it.
 */
#include "device/ReWireGlue.h"

#include "platform/BindEntry.h"

bool CReWireGlue::Bind()
{
    bool complete = true;
    // BindEntry runs before the &&, so every entry is still tried after one fails; complete ends
    // false if any one was missing.
    auto bind = [&](auto& entry, const char* name) { complete = cx::BindEntry(m_library, entry, name) && complete; };
    bind(m_entries.open, "RWDOpenImp");
    bind(m_entries.isCloseOK, "RWDIsCloseOKImp");
    bind(m_entries.close, "RWDCloseImp");
    bind(m_entries.mixerRunning, "RWIsReWireMixerAppRunningImp");
    bind(m_entries.comCreate, "RWDComCreateImp");
    bind(m_entries.comCheckConnection, "RWDComCheckConnectionImp");
    bind(m_entries.comDestroy, "RWDComDestroyImp");
    bind(m_entries.comDoesMessageFit, "RWDComDoesMessageFitImp");
    bind(m_entries.comSend, "RWDComSendImp");
    bind(m_entries.comRead, "RWDComReadImp");
    bind(m_entries.comBytesAvailable, "RWDComBytesAvailableImp");
    return complete;
}

int32_t CReWireGlue::Open(uint32_t deviceVersion)
{
    if (!m_library.IsLoaded()) {
        // Tried in this order; the first that loads wins and the rest are not tried.
        for (const char* name : {"ReWireDebug.dll", "ReWireBeta.dll", "ReWire.dll"}) {
            if (m_library.Load(name)) {
                break;
            }
        }
        if (!m_library.IsLoaded()) {
            return kGlueNoLibrary;
        }
        if (!Bind()) {
            // Clearing the entries leaves no pointer into the library that is about to be
            // unloaded.
            m_entries = {};
            m_library.Unload();
            return kGlueMissingEntry;
        }
    }
    const int32_t result = m_entries.open(deviceVersion);
    // Only RW_OK counts as open; any other engine result leaves m_open false and is passed back to
    // the caller.
    m_open = result == RW_OK;
    return result;
}

int32_t CReWireGlue::Close()
{
    // The library is unloaded only after a failed bind, so a loaded library here means close is
    // bound.
    if (!m_library.IsLoaded()) {
        return RW_NOT_OPEN;
    }
    const int32_t result = m_entries.close();
    m_open = false;
    return result;
}

int32_t CReWireGlue::IsCloseOK()
{
    return m_entries.isCloseOK ? m_entries.isCloseOK() : RW_OK;
}

int32_t CReWireGlue::IsReWireMixerAppRunning()
{
    return m_entries.mixerRunning ? m_entries.mixerRunning() : 0;
}

int32_t CReWireGlue::ComCreate(const char signature[4], uint32_t channelCount, const RWComChannelDesc* channels,
                               RWComHandle* handle)
{
    return m_entries.comCreate ? m_entries.comCreate(signature, channelCount, channels, handle) : RW_BAD_PARAMETER;
}

int32_t CReWireGlue::ComCheckConnection(RWComHandle handle)
{
    return m_entries.comCheckConnection ? m_entries.comCheckConnection(handle) : RW_NOT_CONNECTED;
}

int32_t CReWireGlue::ComDestroy(RWComHandle handle)
{
    return m_entries.comDestroy ? m_entries.comDestroy(handle) : RW_BAD_PARAMETER;
}

int32_t CReWireGlue::ComDoesMessageFit(RWComHandle handle, uint32_t channel, uint32_t size)
{
    return m_entries.comDoesMessageFit ? m_entries.comDoesMessageFit(handle, channel, size) : RW_BAD_PARAMETER;
}

int32_t CReWireGlue::ComSend(RWComHandle handle, uint32_t channel, uint32_t size, const void* data)
{
    return m_entries.comSend ? m_entries.comSend(handle, channel, size, data) : RW_BAD_PARAMETER;
}

int32_t CReWireGlue::ComRead(RWComHandle handle, uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer)
{
    return m_entries.comRead ? m_entries.comRead(handle, channel, bufferSize, size, buffer) : RW_BAD_PARAMETER;
}

int32_t CReWireGlue::ComBytesAvailable(RWComHandle handle, uint32_t channel, uint32_t* bytes)
{
    return m_entries.comBytesAvailable ? m_entries.comBytesAvailable(handle, channel, bytes) : RW_BAD_PARAMETER;
}
