// CEditTrack: break-point lists in their flat form, the exchange with undo actions, snapshots.
#include <algorithm>

#include "editor/model/EditTrack.h"
#include "editor/model/StreamCursor.h"

namespace {
// A list id travels in an entry's id with this base in bits 8 to 15 and the list id in the low
// byte; for example, list 19 becomes 0x113.
constexpr uint32_t kListIdBase = 0x100;

// The point's value is packed into the high 16 bits and its flags into the low 16 bits; for
// example, value -1 with flags 2 gives 0xFFFF0002. The delta is stored as given.
tagPexControllerEntry PointEntry(uint32_t delta, int id, const tagBreakPoint& p)
{
    const uint32_t value = (uint32_t{static_cast<uint16_t>(p.value)} << 16) | p.flags;
    return {delta, kListIdBase | static_cast<uint32_t>(id), value};
}

// Bits above 15 are ignored, and an id above 255 never matches, because it is compared with a
// single byte.
bool IsEntryOfList(uint32_t entryId, int id)
{
    return (entryId & 0xFF00) == kListIdBase && (entryId & 0xFF) == static_cast<uint32_t>(id);
}

}  // namespace

// Ids 1 to kVoiceControlLists use the sequence's voice-control lists at index id-1, and only these
// are created when create is nonzero. Ids 19 to kLists are looked up under their own number and
// never created, and any other id gives null.
CBreakPointList* CEditTrack::GetBreakPointList(int id, int create)
{
    if (id >= 1 && id <= CSequenceObject::kVoiceControlLists) {
        CBreakPointList* list = m_sequence->GetVoiceControlBreakPointList(id - 1);
        if (!list && create) {
            list = m_sequence->CreateVoiceControlBreakPointList(id - 1);
        }
        return list;
    }
    return id >= 19 && id <= kLists ? m_sequence->GetBreakPointList(id) : nullptr;
}

// The buffer's content is replaced, and each point gets the clock gap from the point before it as
// its delta, the first counted from clock 0; for example, clocks 480 and 960 give deltas 480 and
// 480. A null list leaves the buffer empty, a failed add stops early, and the count added is
// returned.
int CEditTrack::WriteBreakPointsToBuffer(CPexControllerBuffer* buffer, const CBreakPointList* list, int id)
{
    if (!buffer) {
        return 0;
    }
    buffer->RemoveAll();
    if (!list) {
        return 0;
    }
    int written = 0;
    uint32_t previous = 0;
    for (const tagBreakPoint& p : *list) {
        const tagPexControllerEntry entry = PointEntry(p.clock - previous, id, p);
        if (!buffer->AddEvent(&entry)) {
            break;
        }
        previous = p.clock;
        ++written;
    }
    return written;
}

// Unlike the write, nothing is removed: each point goes in where MoveAfterClock leaves the buffer
// for its clock, with a zero delta, and the count inserted is returned.
int CEditTrack::MergeBreakPointsIntoBuffer(CPexControllerBuffer* buffer, const CBreakPointList* list, int id)
{
    if (!buffer || !list) {
        return 0;
    }
    int written = 0;
    for (const tagBreakPoint& p : *list) {
        MoveAfterClock(*buffer, p.clock);
        const tagPexControllerEntry entry = PointEntry(0, id, p);
        if (!buffer->InsertEvent(&entry)) {
            break;
        }
        ++written;
    }
    return written;
}

// A buffer with no entries for this id leaves the list untouched and still returns 1. Only a null
// buffer or a list that cannot be had returns 0.
int CEditTrack::LoadBreakPointsFromBuffer(CPexControllerBuffer* buffer, int id)
{
    if (!buffer) {
        return 0;
    }
    CBreakPointList* list = nullptr;
    buffer->SeekToBegin();
    uint32_t clock = 0;
    for (uint32_t entryId = buffer->SeekNext(); entryId != kStatusAfterLast; entryId = buffer->SeekNext()) {
        tagPexControllerEntry entry{};
        buffer->ReadEvent(&entry);
        // The delta is summed before the filter, so skipped entries of other lists still advance
        // the clock and the loaded clocks stay absolute.
        clock += entry.delta;
        if (!IsEntryOfList(entry.id, id)) {
            continue;
        }
        // The list is fetched, created if needed, and cleared only once the first matching entry
        // shows up.
        if (!list) {
            list = GetBreakPointList(id, 1);
            if (!list) {
                return 0;
            }
            list->clear();
        }
        // This reverses PointEntry: the high half returns to a signed 16-bit value and the low
        // half to the flags.
        list->push_back({clock, static_cast<int16_t>(entry.value >> 16), static_cast<uint16_t>(entry.value & 0xFFFF)});
    }
    return 1;
}

// ---- undo exchange

int CEditTrack::SaveEventsToUndoAction(CTrackEventUndoAction* action) const
{
    CPexEventBuffer* buffer = action ? action->GetEventBuffer() : nullptr;
    return buffer ? WriteAllItems(buffer) : 0;
}

// Once the buffer exists the result is 1, even when a null or empty list leaves it empty.
int CEditTrack::SaveBreakPointsToUndoAction(CTrackEventUndoAction* action, const CBreakPointList* list, int id)
{
    CPexControllerBuffer* buffer = action ? action->GetControllerBuffer(id) : nullptr;
    if (!buffer) {
        return 0;
    }
    WriteBreakPointsToBuffer(buffer, list, id);
    return 1;
}

int CEditTrack::AddBreakPointsToUndoAction(CTrackEventUndoAction* action, const CBreakPointList* list, int id)
{
    CPexControllerBuffer* buffer = action ? action->GetBreakPointBuffer(id) : nullptr;
    // Unlike the save above, an empty or null list gives 0, even though the buffer has still been
    // cleared.
    return buffer && WriteBreakPointsToBuffer(buffer, list, id) > 0 ? 1 : 0;
}

int CEditTrack::SwapEventsWithUndoAction(CTrackEventUndoAction* action)
{
    return Swap(action, true, false, false);
}

int CEditTrack::SwapBreakPointsWithUndoAction(CTrackEventUndoAction* action)
{
    return Swap(action, false, true, false);
}

int CEditTrack::SwapAllBreakPointsWithUndoAction(CTrackEventUndoAction* action)
{
    return Swap(action, false, false, true);
}

// Each part is taken only when it is both requested and held by the action. The track's current
// state is first written into fresh buffers, then the held buffers are loaded into the track and
// the fresh ones handed to the action, so a second call returns to the first state.
int CEditTrack::Swap(CTrackEventUndoAction* action, bool events, bool controller, bool lists)
{
    if (!action) {
        return 0;
    }
    CPexBufferFactory& factory = action->GetFactory();
    events = events && action->m_events;
    controller = controller && action->m_controllers;
    const int controllerId = action->m_controllerId;
    // The id is checked only when the controller part is taken.
    if (controller && (controllerId < 1 || controllerId > kLists)) {
        return 0;
    }

    // Every buffer of the state about to be left is made first; nothing changes on failure.
    std::unique_ptr<CPexEventBuffer> newEvents;
    if (events) {
        newEvents = factory.MakeEventBuffer();
        if (!newEvents || !WriteAllItems(newEvents.get())) {
            return 0;
        }
    }
    std::unique_ptr<CPexControllerBuffer> newController;
    if (controller) {
        newController = factory.MakeControllerBuffer();
        if (!newController) {
            return 0;
        }
        WriteBreakPointsToBuffer(newController.get(), GetBreakPointList(controllerId, 0), controllerId);
    }
    std::array<std::unique_ptr<CPexControllerBuffer>, kLists> newLists;
    if (lists) {
        for (int id = 1; id <= kLists; ++id) {
            const CBreakPointList* list = GetBreakPointList(id, 0);
            // A list the track lacks is skipped even when the action holds a buffer for it; its
            // slot stays null, so the second loop leaves it alone.
            if (!list || !action->m_lists[id - 1]) {
                continue;
            }
            newLists[id - 1] = factory.MakeControllerBuffer();
            if (!newLists[id - 1]) {
                return 0;
            }
            WriteBreakPointsToBuffer(newLists[id - 1].get(), list, id);
        }
    }

    // The exchange.
    if (events) {
        // On failure the events just written out are reloaded, and the action keeps its own
        // buffer; no list has been touched yet.
        if (!LoadEventsFromBuffer(action->m_events.get())) {
            LoadEventsFromBuffer(newEvents.get());  // back to where it was
            UpdateLength();
            return 0;
        }
        action->m_events = std::move(newEvents);
        FollowStartSinger();
    }
    // The list is cleared here because LoadBreakPointsFromBuffer clears only when the buffer holds
    // entries for the id; without this, a held empty buffer would leave the old points in place.
    // The fresh buffer replaces the held one even when the list cannot be had.
    auto reload = [&](int id, std::unique_ptr<CPexControllerBuffer>& held, std::unique_ptr<CPexControllerBuffer>& fresh) {
        if (CBreakPointList* list = GetBreakPointList(id, 1)) {
            list->clear();
            LoadBreakPointsFromBuffer(held.get(), id);
        }
        held = std::move(fresh);
    };
    if (controller) {
        reload(controllerId, action->m_controllers, newController);
    }
    for (int id = 1; id <= kLists; ++id) {
        if (newLists[id - 1]) {
            reload(id, action->m_lists[id - 1], newLists[id - 1]);
        }
    }
    UpdateLength();
    return 1;
}

int CEditTrack::SwapWithUndoAction(CTrackEventUndoAction* action)
{
    if (!action) {
        return 0;
    }
    // The track takes the action's modified state and the action keeps the track's; if the swap
    // fails, neither changes.
    const int saved = GetModified();
    if (!Swap(action, true, true, true)) {
        return 0;
    }
    SetModified(action->GetModified());
    action->SetModified(saved);
    return 1;
}

// ---- snapshots

std::unique_ptr<tagTrackSnapshot> CEditTrack::AllocTrackSnapshot(CPexBufferFactory& factory)
{
    // Null is returned if either buffer cannot be made.
    auto snapshot = std::make_unique<tagTrackSnapshot>();
    snapshot->events = factory.MakeEventBuffer();
    snapshot->controllers = factory.MakeControllerBuffer();
    if (!snapshot->events || !snapshot->controllers) {
        return nullptr;
    }
    return snapshot;
}

std::unique_ptr<tagTrackSnapshot> CEditTrack::CreateTrackSnapshot(CPexBufferFactory& factory)
{
    std::unique_ptr<tagTrackSnapshot> snapshot = AllocTrackSnapshot(factory);
    if (!snapshot) {
        return nullptr;
    }
    m_sequence->GetParameter(&snapshot->parameters);
    // A failed step drops the whole snapshot, which is then freed.
    if (!WriteAllItems(snapshot->events.get())) {
        return nullptr;
    }
    // All points of all lists in time order; at one clock, lower list ids first and each list
    // in its own order (what merging the lists one after another gives), in one pass.
    struct Point {
        tagBreakPoint point;
        int id;
    };
    std::vector<Point> points;
    ForEachList([&](CBreakPointList& list, int id) {
        for (const tagBreakPoint& p : list) {
            points.push_back({p, id});
        }
    });
    // The sort is stable, so points at equal clocks keep the order they were collected in; that
    // collection order gives the tie order stated above.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.point.clock < b.point.clock; });
    uint32_t previous = 0;
    for (const Point& p : points) {
        // Deltas run across all lists; for example, list 1 at 100 and list 2 at 150 give 100 and
        // then 50. LoadBreakPointsFromBuffer sums every entry's delta, so each list gets its
        // absolute clocks back.
        const tagPexControllerEntry entry = PointEntry(p.point.clock - previous, p.id, p.point);
        if (!snapshot->controllers->AddEvent(&entry)) {
            return nullptr;
        }
        previous = p.point.clock;
    }
    return snapshot;
}

// The order is parameters, then events, then break points, each list id being read from the one
// merged buffer after RemoveAllController. The load results are not checked, so the result is 1
// for any non-null snapshot, and the modified state comes from the snapshot's parameters.
int CEditTrack::RestoreTrackSnapshot(const tagTrackSnapshot* snapshot)
{
    if (!snapshot) {
        return 0;
    }
    m_sequence->SetParameter(&snapshot->parameters);
    if (snapshot->events) {
        LoadEventsFromBuffer(snapshot->events.get());
        FollowStartSinger();
    }
    if (snapshot->controllers) {
        m_sequence->RemoveAllController();
        for (int id = 1; id <= kLists; ++id) {
            LoadBreakPointsFromBuffer(snapshot->controllers.get(), id);
        }
    }
    UpdateLength();
    SetModified(static_cast<int>(snapshot->parameters.modified));
    return 1;
}
