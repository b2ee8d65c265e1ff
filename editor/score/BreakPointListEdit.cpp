/*
 * Implements the shared break-point list edits: ordered insertion that overwrites a point at an
 * equal clock, removal and selection by flag bit, and conversion between the list and the
 * clipboard's controller buffer. The list stays in ascending clock order with one point per clock,
 * which the forward-only walks in InsertPoint and InsertSorted depend on. CopySelected writes
 * delta-clock entries tagged kEntryBase | id. EntriesAt and EntrySpan read them back through
 * ForEachEntry, which rebuilds absolute clocks.
 */
#include "editor/score/BreakPointListEdit.h"

#include <algorithm>

#include "seqlib/model/EventRecords.h"

namespace bplist {

namespace {
// Matches the id field as CopySelected writes it; e.g. id 20 matches only 0x114.
bool IsEntryOf(uint32_t entryId, int id)
{
    return entryId == (kEntryBase | static_cast<uint32_t>(id));
}

// Rewinds first so each call sees the whole buffer. The running sum of deltas gives the callback
// absolute clocks. A failed read ends the walk early, and entries of every id are passed on for
// the callback to filter.
template <typename F>
void ForEachEntry(CPexControllerBuffer& buffer, F&& f)
{
    buffer.SeekToBegin();
    uint32_t clock = 0;
    for (uint32_t kind = buffer.SeekNext(); kind != kStatusAfterLast; kind = buffer.SeekNext()) {
        tagPexControllerEntry entry{};
        if (!buffer.ReadEvent(&entry)) break;
        clock += entry.delta;
        f(clock, entry);
    }
}
}  // namespace

Iterator InsertPoint(CBreakPointList& list, const tagBreakPoint& point, Iterator start)
{
    Iterator it = start == list.end() ? list.begin() : start;
    // A start past the new clock would break the order; walk from the head then.
    if (it != list.end() && it != list.begin() && std::prev(it)->clock >= point.clock) it = list.begin();
    while (it != list.end() && it->clock < point.clock) ++it;
    if (it != list.end() && it->clock == point.clock) {
        it->value = point.value;
        return it;
    }
    return list.insert(it, point);
}

void InsertSorted(CBreakPointList& list, const std::vector<tagBreakPoint>& sorted)
{
    // The cursor never moves back, so the input must already ascend by clock. E.g. list {0, 10}
    // and input {5, 10}: 5 goes in before 10, then the cursor steps onto 10 and overwrites its
    // value.
    Iterator it = list.begin();
    for (const tagBreakPoint& p : sorted) {
        while (it != list.end() && it->clock < p.clock) ++it;
        if (it != list.end() && it->clock == p.clock) {
            it->value = p.value;
        } else {
            it = list.insert(it, p);
        }
    }
}

int RemovePoints(CBreakPointList& list, bool selected)
{
    int removed = 0;
    for (Iterator it = list.begin(); it != list.end();) {
        // Fixed points survive whatever their selection, so the count can be 0 while selected
        // points remain.
        if (IsSelected(*it) == selected && !IsFixed(*it)) {
            it = list.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

Iterator Find(CBreakPointList& list, const tagBreakPoint* point)
{
    for (Iterator it = list.begin(); it != list.end(); ++it) {
        if (&*it == point) return it;
    }
    return list.end();
}

void SelectRange(CBreakPointList& list, const tagBreakPoint* a, const tagBreakPoint* b)
{
    if (list.empty()) return;
    const tagBreakPoint* first = a ? a : &list.front();
    const tagBreakPoint* last = b ? b : &list.back();
    if (first->clock > last->clock) std::swap(first, last);
    // In list order, points from first through last gain the selected flag, points before first
    // are untouched, and points after last are deselected.
    bool inside = false;
    bool after = false;
    for (tagBreakPoint& p : list) {
        if (&p == first) inside = true;
        if (after) {
            p.flags &= static_cast<uint16_t>(~kSelected);
        } else if (inside) {
            p.flags |= kSelected;
        }
        if (&p == last) {
            inside = false;
            after = true;
        }
    }
}

int SelectAll(CBreakPointList& list, bool select)
{
    int changed = 0;
    for (tagBreakPoint& p : list) {
        if (IsSelected(p) != select) {
            p.flags = select ? static_cast<uint16_t>(p.flags | kSelected) : static_cast<uint16_t>(p.flags & ~kSelected);
            ++changed;
        }
    }
    return changed;
}

int CountSelected(const CBreakPointList& list)
{
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](const tagBreakPoint& p) { return IsSelected(p); }));
}

tagBreakPoint* FirstSelected(CBreakPointList& list)
{
    for (tagBreakPoint& p : list) {
        if (IsSelected(p)) return &p;
    }
    return nullptr;
}

tagBreakPoint* LastSelected(CBreakPointList& list)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (IsSelected(*it)) return &*it;
    }
    return nullptr;
}

int CopySelected(CPexControllerBuffer& buffer, const CBreakPointList& list, int id)
{
    buffer.RemoveAll();
    int written = 0;
    uint32_t previous = 0;
    for (const tagBreakPoint& p : list) {
        if (!IsSelected(p)) continue;
        // Value in the high half, flags in the low half with the fixed bit cleared; e.g. value -1
        // with flags 0x8001 packs to 0xFFFF0001.
        const uint32_t value = uint32_t{static_cast<uint16_t>(p.value)} << 16 | static_cast<uint16_t>(p.flags & ~kFixed);
        const tagPexControllerEntry entry{p.clock - previous, kEntryBase | static_cast<uint32_t>(id), value};
        if (!buffer.AddEvent(&entry)) break;
        previous = p.clock;
        ++written;
    }
    return written;
}

std::vector<tagBreakPoint> EntriesAt(CPexControllerBuffer& buffer, int id, int64_t base)
{
    std::vector<tagBreakPoint> points;
    bool haveFirst = false;
    int64_t first = 0;
    ForEachEntry(buffer, [&](uint32_t clock, const tagPexControllerEntry& entry) {
        // The origin is the first entry of any id, so lists copied together keep their spacing
        // relative to one another when pasted at the same base.
        if (!haveFirst) {
            haveFirst = true;
            first = clock;
        }
        if (!IsEntryOf(entry.id, id)) return;
        const int64_t at = base + (int64_t{clock} - first);
        // Clocks outside 0..INT32_MAX are dropped rather than wrapped into the unsigned clock.
        if (at < 0 || at > INT32_MAX) return;
        points.push_back({static_cast<uint32_t>(at), static_cast<int16_t>(entry.value >> 16),
                          static_cast<uint16_t>(entry.value & 0xFFFF)});
    });
    return points;
}

bool EntrySpan(CPexControllerBuffer& buffer, int id, uint32_t& first, uint32_t& last)
{
    bool found = false;
    ForEachEntry(buffer, [&](uint32_t clock, const tagPexControllerEntry& entry) {
        if (!IsEntryOf(entry.id, id)) return;
        if (!found) first = clock;
        last = clock;
        found = true;
    });
    return found;
}

}  // namespace bplist
