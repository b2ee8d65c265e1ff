/*
 * Undo and Redo both hand the action to its track's SwapWithUndoAction. Each Get maker reuses an
 * existing buffer, emptying and rewinding it, or asks the current factory for a new one, and
 * returns null when that fails.
 */
#include "editor/model/TrackEventUndoAction.h"

#include "editor/model/EditTrack.h"

// The modified flag is read from the track when the action is built.
CTrackEventUndoAction::CTrackEventUndoAction(CEditTrack* track, int subOperation, CPexBufferFactory& factory)
    : CUndoAction(kTrackEvent, subOperation, track->GetModified()), m_track(track), m_factory(&factory)
{
}

int CTrackEventUndoAction::Undo()
{
    return m_track->SwapWithUndoAction(this);
}

int CTrackEventUndoAction::Redo()
{
    return m_track->SwapWithUndoAction(this);
}

void CTrackEventUndoAction::FreeData()
{
    m_events.reset();
    m_controllers.reset();
    for (auto& list : m_lists) {
        list.reset();
    }
}

namespace {
template <typename Buffer, typename Make>
Buffer* Reuse(std::unique_ptr<Buffer>& slot, Make make)
{
    if (slot) {
        slot->RemoveAll();
        slot->SeekToBegin();
    } else {
        slot = make();
    }
    return slot.get();
}
}  // namespace

CPexEventBuffer* CTrackEventUndoAction::GetEventBuffer()
{
    return Reuse(m_events, [this] { return m_factory->MakeEventBuffer(); });
}

CPexControllerBuffer* CTrackEventUndoAction::GetControllerBuffer(int id)
{
    CPexControllerBuffer* buffer = Reuse(m_controllers, [this] { return m_factory->MakeControllerBuffer(); });
    if (buffer) {
        // The id changes only when a buffer exists, so a failed request keeps the previous id.
        m_controllerId = id;
    }
    return buffer;
}

CPexControllerBuffer* CTrackEventUndoAction::GetBreakPointBuffer(int id)
{
    // Ids 1 to 22 use slots 0 to 21; any other id gets null and nothing is made.
    if (id < 1 || id > kLists) {
        return nullptr;
    }
    return Reuse(m_lists[id - 1], [this] { return m_factory->MakeControllerBuffer(); });
}

CPexControllerBuffer* CTrackEventUndoAction::BreakPointBuffer(int id) const
{
    return id >= 1 && id <= kLists ? m_lists[id - 1].get() : nullptr;
}

int CTrackEventUndoAction::HasBreakPointBuffers() const
{
    for (const auto& list : m_lists) {
        if (list) {
            return 1;
        }
    }
    return 0;
}
