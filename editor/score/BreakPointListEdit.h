// The edits that the control-track break-point tool and the curve editor share on a list of
// break points (clock order, at most one point per clock; flag bit 0 selected, bit 15 fixed):
// inserting at a clock, inserting many in one ordered pass, removing the selected, selecting a
// range, and the clipboard's controller entries {delta clock, 0x100 | list id, value << 16 |
// flags without bit 15}. Stateless functions over the caller's list; pointers to points stay
// valid while the point is in the list. Any single thread; nothing here fails.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/model/PexBuffers.h"
#include "seqlib/model/SequenceObject.h"

namespace bplist {

inline constexpr uint16_t kSelected = 0x0001;
inline constexpr uint16_t kFixed = 0x8000;
inline constexpr uint32_t kEntryBase = 0x100;

using Iterator = CBreakPointList::iterator;

inline bool IsSelected(const tagBreakPoint& p) { return (p.flags & kSelected) != 0; }
inline bool IsFixed(const tagBreakPoint& p) { return (p.flags & kFixed) != 0; }

// From start (the head when it is end()): a point at the same clock takes the value and keeps
// its flags; else the point goes before the first later one, or at the tail. The point's place.
Iterator InsertPoint(CBreakPointList& list, const tagBreakPoint& point, Iterator start);
// Points in clock order inserted as InsertPoint does, in one walk of the list.
void InsertSorted(CBreakPointList& list, const std::vector<tagBreakPoint>& sorted);
// Removes every point whose selected flag equals selected and that is not fixed; the count.
int RemovePoints(CBreakPointList& list, bool selected);
// Selects from the earlier to the later of a and b (null: the first or the last point) and
// deselects every selected point after the later one.
void SelectRange(CBreakPointList& list, const tagBreakPoint* a, const tagBreakPoint* b);
// Sets or clears every point's selected flag; how many changed.
int SelectAll(CBreakPointList& list, bool select);
int CountSelected(const CBreakPointList& list);
tagBreakPoint* FirstSelected(CBreakPointList& list);
tagBreakPoint* LastSelected(CBreakPointList& list);
Iterator Find(CBreakPointList& list, const tagBreakPoint* point);

// Clears the buffer and writes one entry per selected point; how many were written.
int CopySelected(CPexControllerBuffer& buffer, const CBreakPointList& list, int id);
// The entries of one list id as points at base + (entry clock - clock of the buffer's first
// entry of any id), in buffer order; the flags as copied.
std::vector<tagBreakPoint> EntriesAt(CPexControllerBuffer& buffer, int id, int64_t base);
// Clock span of the entries of the id: first and last entry clock (absolute in the buffer);
// false when there is none.
bool EntrySpan(CPexControllerBuffer& buffer, int id, uint32_t& first, uint32_t& last);

}  // namespace bplist
