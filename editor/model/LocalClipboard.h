// The editor's own clipboard: what the user copied or cut inside the editor (tempo and
// time-signature changes in a master track, flat descriptions of notes, dynamics icons and
// singer changes, break points), the time range they were taken from and the window that
// filled it. It never touches the system clipboard. Owns the containers handed to it; the
// owner is only remembered, never used. User-interface thread only; the setters do not fail.
#pragma once

#include <cstdint>
#include <memory>

#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/PexBuffers.h"

class CLocalClipboard {
public:
    // Which containers Make creates.
    static constexpr int kMasterTrack = 1;
    static constexpr int kEventBuffer = 2;
    static constexpr int kControllerBuffer = 4;

    CLocalClipboard() = default;
    virtual ~CLocalClipboard() = default;
    CLocalClipboard(const CLocalClipboard&) = delete;
    CLocalClipboard& operator=(const CLocalClipboard&) = delete;

    // A clipboard of the owner holding the containers asked for, each created; null when one
    // cannot be made (the window then reports it).
    static std::unique_ptr<CLocalClipboard> Make(const void* owner, int containers);

    int SetOwner(const void* window)
    {
        m_owner = window;
        return 1;
    }
    const void* GetOwner() const { return m_owner; }

    int SetMasterTrack(std::unique_ptr<CMasterTrack> master);
    int SetEventBuffer(std::unique_ptr<CPexEventBuffer> buffer);
    int SetControllerBuffer(std::unique_ptr<CPexControllerBuffer> buffer);
    CMasterTrack* GetMasterTrack() const { return m_master.get(); }
    CPexEventBuffer* GetEventBuffer() const { return m_events.get(); }
    CPexControllerBuffer* GetControllerBuffer() const { return m_controllers.get(); }

    void SetHasMasterEvents(int flag) { m_hasMaster = flag; }
    void SetHasEvents(int flag) { m_hasEvents = flag; }
    void SetHasControllers(int flag) { m_hasControllers = flag; }
    // A flag of 1 counts only while a range is set; 0 always clears.
    void SetHasRangeEvents(int flag);
    void SetHasRangeControllers(int flag);
    int HasMasterEvents() const { return m_hasMaster; }
    int HasEvents() const { return m_hasEvents; }
    int HasControllers() const { return m_hasControllers; }
    int HasSelectionEvents() const { return HasRange() ? 0 : m_hasEvents; }
    int HasSelectionControllers() const { return HasRange() ? 0 : m_hasControllers; }
    int HasRangeEvents() const { return HasRange() ? m_hasEvents : 0; }
    int HasRangeControllers() const { return HasRange() ? m_hasControllers : 0; }

    // Start and end both 0: no range (a copy of a selection).
    void SetRange(uint32_t start, uint32_t end)
    {
        m_rangeStart = start;
        m_rangeEnd = end;
    }
    void GetRange(uint32_t* start, uint32_t* end) const;
    int HasRange() const { return m_rangeStart != 0 || m_rangeEnd != 0; }

    // Empties the containers; the flags and the range become 0, the owner stays.
    void Clear();

private:
    uint32_t m_rangeStart = 0;
    uint32_t m_rangeEnd = 0;
    const void* m_owner = nullptr;
    int m_hasMaster = 0;
    int m_hasEvents = 0;
    int m_hasControllers = 0;
    std::unique_ptr<CMasterTrack> m_master;
    std::unique_ptr<CPexEventBuffer> m_events;
    std::unique_ptr<CPexControllerBuffer> m_controllers;
};
