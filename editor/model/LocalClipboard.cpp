/*
 * Make builds a clipboard for one owner with only the containers its bit mask asks for: a master
 * track, an event buffer or a controller buffer, with the buffers taken from the default factory.
 * If any chosen container cannot be made, Make returns null. Each setter takes ownership and
 * replaces whatever container was held before. Clear empties the containers it holds but keeps
 * them, then sets the three has-flags and the range back to 0.
 */
#include "editor/model/LocalClipboard.h"

#include "editor/model/PexBufferFactory.h"

std::unique_ptr<CLocalClipboard> CLocalClipboard::Make(const void* owner, int containers)
{
    auto clipboard = std::make_unique<CLocalClipboard>();
    clipboard->SetOwner(owner);
    CPexBufferFactory& factory = CPexBufferFactory::Default();
    if (containers & kMasterTrack) {
        auto master = std::make_unique<CMasterTrack>();
        if (!master->Create()) {
            return nullptr;
        }
        clipboard->SetMasterTrack(std::move(master));
    }
    if (containers & kEventBuffer) {
        auto events = factory.MakeEventBuffer();
        if (!events) {
            return nullptr;
        }
        clipboard->SetEventBuffer(std::move(events));
    }
    if (containers & kControllerBuffer) {
        auto controllers = factory.MakeControllerBuffer();
        if (!controllers) {
            return nullptr;
        }
        clipboard->SetControllerBuffer(std::move(controllers));
    }
    return clipboard;
}

int CLocalClipboard::SetMasterTrack(std::unique_ptr<CMasterTrack> master)
{
    m_master = std::move(master);
    return 1;
}

int CLocalClipboard::SetEventBuffer(std::unique_ptr<CPexEventBuffer> buffer)
{
    m_events = std::move(buffer);
    return 1;
}

int CLocalClipboard::SetControllerBuffer(std::unique_ptr<CPexControllerBuffer> buffer)
{
    m_controllers = std::move(buffer);
    return 1;
}

void CLocalClipboard::SetHasRangeEvents(int flag)
{
    // The value 1 is accepted only while HasRange() holds; any other value is always stored.
    if (flag != 1 || HasRange()) {
        m_hasEvents = flag;
    }
}

void CLocalClipboard::SetHasRangeControllers(int flag)
{
    if (flag != 1 || HasRange()) {
        m_hasControllers = flag;
    }
}

void CLocalClipboard::GetRange(uint32_t* start, uint32_t* end) const
{
    if (start) {
        *start = m_rangeStart;
    }
    if (end) {
        *end = m_rangeEnd;
    }
}

void CLocalClipboard::Clear()
{
    if (m_master) {
        m_master->RemoveAll();
    }
    if (m_events) {
        m_events->RemoveAll();
    }
    if (m_controllers) {
        m_controllers->RemoveAll();
    }
    m_hasMaster = m_hasEvents = m_hasControllers = 0;
    m_rangeStart = m_rangeEnd = 0;
}
