/*
 * Converts a master track's delta-timed events to and from a list with absolute clocks, and edits
 * that list. Reading restores the track's saved location afterwards. Writing sorts by clock,
 * rebuilds the track from empty and recomputes each delta from the previous event's clock.
 */
#include "editor/score/MasterEventList.h"

#include <algorithm>

MasterEventList ReadMasterEvents(CMasterTrack& master)
{
    MasterEventList events;
    tagLocateMarker here;
    master.StoreLocation(&here);
    master.SeekToBegin();
    while (master.SeekNext() != kEndMarkWord) {
        MasterEvent e;
        // An event that fails to read is skipped.
        if (master.ReadEvent(&e.entry)) {
            e.clock = master.GetPosition();
            events.push_back(e);
        }
    }
    master.RestoreLocation(&here);
    return events;
}

int WriteMasterEvents(CMasterTrack& master, MasterEventList events)
{
    // A stable sort keeps events that share a clock in their list order.
    std::stable_sort(events.begin(), events.end(),
                     [](const MasterEvent& a, const MasterEvent& b) { return a.clock < b.clock; });
    master.RemoveAll();
    uint32_t last = 0;
    int ok = 1;
    for (MasterEvent& e : events) {
        e.entry.delta = e.clock - last;
        last = e.clock;
        // A failed add makes the result 0, but the remaining events are still added.
        if (!master.AddEvent(&e.entry)) {
            ok = 0;
        }
    }
    master.SeekToBegin();
    return ok;
}

size_t InsertMasterEvent(MasterEventList& events, uint32_t clock, const tagMasterEventEntry& entry)
{
    // upper_bound places the new event after any events at the same clock; its index is returned.
    auto at = std::upper_bound(events.begin(), events.end(), clock,
                               [](uint32_t c, const MasterEvent& e) { return c < e.clock; });
    MasterEvent e;
    e.clock = clock;
    e.entry = entry;
    return static_cast<size_t>(events.insert(at, e) - events.begin());
}

void RenumberPreceding(MasterEventList& events, uint32_t kind)
{
    uint32_t previous = 0;
    for (MasterEvent& e : events) {
        if (e.Is(kind)) {
            // Each event of the kind records the value of the previous event of that kind; the
            // first gets 0.
            e.entry.previousValue = previous;
            previous = e.entry.value;
        }
    }
}

void MergeSignatureEntry(std::vector<tagTimeSignatureMap>& map, const tagTimeSignatureMap& entry)
{
    auto at = std::lower_bound(map.begin(), map.end(), entry.measure,
                               [](const tagTimeSignatureMap& e, uint16_t m) { return e.measure < m; });
    // An entry for the same measure replaces the existing one instead of being added.
    if (at != map.end() && at->measure == entry.measure) {
        *at = entry;
    } else {
        map.insert(at, entry);
    }
}
