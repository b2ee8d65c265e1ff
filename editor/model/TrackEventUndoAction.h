// The undo step of an edit of one track's events and break points: a description of the
// track's events before the edit, and the break-point lists it changed (one list, or several
// each in a buffer of its own). Undo and Redo are one operation: an all-or-nothing exchange of
// what the action holds with the track (CEditTrack::SwapWithUndoAction), which leaves the
// action holding the state just left. Buffers come from the factory the action is given.
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "editor/model/PexBufferFactory.h"
#include "editor/model/UndoAction.h"

class CEditTrack;

class CTrackEventUndoAction : public CUndoAction {
public:
    static constexpr int kLists = 22;

    CTrackEventUndoAction(CEditTrack* track, int subOperation,
                          CPexBufferFactory& factory = CPexBufferFactory::Default());
    ~CTrackEventUndoAction() override { FreeData(); }

    int Undo() override;
    int Redo() override;
    void FreeData() override;

    // The buffer emptied and rewound, made when missing; null when it cannot be made.
    CPexEventBuffer* GetEventBuffer();
    CPexControllerBuffer* GetControllerBuffer(int id);
    CPexControllerBuffer* GetBreakPointBuffer(int id);  // id 1..22
    int HasBreakPointBuffers() const;

    // What the action holds, without making anything.
    CPexEventBuffer* EventBuffer() const { return m_events.get(); }
    CPexControllerBuffer* ControllerBuffer() const { return m_controllers.get(); }
    int GetControllerId() const { return m_controllerId; }
    CPexControllerBuffer* BreakPointBuffer(int id) const;

    CEditTrack* GetTrack() const { return m_track; }
    CPexBufferFactory& GetFactory() const { return *m_factory; }
    void SetFactory(CPexBufferFactory& factory) { m_factory = &factory; }

    // The selected time ranges before and after the edit; the score window's, carried only.
    uint32_t rangeBefore[2] = {0, 0};
    uint32_t rangeAfter[2] = {0, 0};

private:
    friend class CEditTrack;  // exchanges the buffers
    CEditTrack* m_track;
    CPexBufferFactory* m_factory;
    std::unique_ptr<CPexEventBuffer> m_events;
    std::unique_ptr<CPexControllerBuffer> m_controllers;
    int m_controllerId = 0;
    std::array<std::unique_ptr<CPexControllerBuffer>, kLists> m_lists;
};
