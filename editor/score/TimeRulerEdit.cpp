// Editing of the master track from the time ruler: selection, deletion, tempo insertion,
// time-signature maps, measures, host tempos and undo.
#include <algorithm>

#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/TimeRuler.h"
#include "editor/score/TimeRulerOwner.h"
#include "platform/MessageBox.h"
#include "seqlib/model/SequenceObject.h"

namespace {

bool SameSignature(tagTimeSignature a, tagTimeSignature b)
{
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

}  // namespace

// ---- undo

std::unique_ptr<CMasterTrackUndoAction> CTimeRuler::NewUndoAction(int subOperation)
{
    // Returns null when the owner gives no undo target, when there is no master track, or when the
    // snapshot of the master track fails. DeleteSelection stops on null. SetTimeSignature and
    // ApplyTempoDrag go on without an undo step.
    IScoreUndoTarget* target = m_owner ? m_owner->UndoTarget() : nullptr;
    if (!target || !m_master) {
        return nullptr;
    }
    auto action = std::make_unique<CMasterTrackUndoAction>(target, subOperation);
    if (!action->SaveMasterTrack(*m_master)) {
        return nullptr;
    }
    return action;
}

// The master is marked modified even when the action is null, so an edit without undo still counts
// as a change. The action reaches the undo manager only when both it and m_undo exist.
void CTimeRuler::CommitUndoAction(std::unique_ptr<CMasterTrackUndoAction> action)
{
    if (m_master) {
        m_master->SetModify(1);
    }
    if (action && m_undo) {
        m_undo->AddAction(std::move(action));
    }
}

// After the action's SwapMasterTrack succeeds, only what the sub-operation touched is rebuilt. A
// tempo step rebuilds the time map and repaints the tempo lane, then returns before the grid work.
// A signature step only drops the geometry cache. Any other step does both, then falls through to
// the grid update, geometry rebuild, song range and repaint.
int CTimeRuler::OnUndoRedo(CMasterTrackUndoAction* action)
{
    if (!action || !m_master || !action->SwapMasterTrack(m_master)) {
        return 0;
    }
    switch (action->GetSubOperation()) {
    case kUndoTempo:
        RebuildTimeMap();
        InvalidateTempoLane();
        return 1;
    case kUndoSignature:
        FreeGeometryCache();
        break;
    default:
        RebuildTimeMap();
        FreeGeometryCache();
        break;
    }
    m_grid.Update(m_master);
    BuildGeometryCache();
    RecalcSongRange();
    Invalidate();
    return 1;
}

// ---- selection

bool CTimeRuler::HasSelection()
{
    // Only tempo and time-signature events count; a selected event of any other master kind never
    // makes this true.
    if (!m_master) return false;
    for (const MasterEvent& e : ReadMasterEvents(*m_master)) {
        if ((e.Is(kMasterTempo) || e.Is(kMasterTimeSignature)) && e.Selected()) return true;
    }
    return false;
}

void CTimeRuler::DeselectAll()
{
    if (!m_master) return;
    // Works on a copy of the events and writes it back only when some flag changed. This saves a
    // write and a repaint when nothing was selected.
    MasterEventList events = ReadMasterEvents(*m_master);
    bool changed = false;
    for (MasterEvent& e : events) {
        if ((e.Is(kMasterTempo) || e.Is(kMasterTimeSignature)) && e.Selected()) {
            e.Select(false);
            changed = true;
        }
    }
    if (changed) {
        WriteMasterEvents(*m_master, std::move(events));
        Invalidate();
    }
}

namespace {

// Sets the selection of the events of a kind by clock: inside [from, to] on, else off (a
// callback decides); returns the clocks whose events changed.
template <typename Inside>
std::vector<uint32_t> SelectWhere(CMasterTrack& master, uint32_t kind, Inside inside)
{
    // The callback returns nullopt to leave an event alone, or true or false to set its flag. For
    // example, with SetTempoSelected at clock 960, every tempo at another clock gets nullopt, so
    // only the events at 960 can change. The returned clocks let callers repaint just those items.
    MasterEventList events = ReadMasterEvents(master);
    std::vector<uint32_t> changed;
    for (MasterEvent& e : events) {
        if (!e.Is(kind)) continue;
        const std::optional<bool> want = inside(e);
        if (want && *want != e.Selected()) {
            e.Select(*want);
            changed.push_back(e.clock);
        }
    }
    if (!changed.empty()) {
        WriteMasterEvents(master, std::move(events));
    }
    return changed;
}

}  // namespace

// a and b are time-map indices. A negative a becomes 0, reversed bounds are swapped and indices
// past the end are clamped. Every tempo event between the two start clocks (inclusive) is selected
// and every other tempo is deselected. Example: with entries at 0, 960 and 1920,
// SelectTempoRange(2, 1) selects 960 and 1920 and clears 0.
void CTimeRuler::SelectTempoRange(int a, int b)
{
    if (!m_master || m_timeMap.empty()) return;
    if (a < 0) a = 0;
    if (a > b) std::swap(a, b);
    const int last = static_cast<int>(m_timeMap.size()) - 1;
    const uint32_t from = m_timeMap[std::min(a, last)].startClock;
    const uint32_t to = m_timeMap[std::clamp(b, 0, last)].startClock;
    for (uint32_t clock : SelectWhere(*m_master, kMasterTempo, [&](const MasterEvent& e) {
             return std::optional<bool>(e.clock >= from && e.clock <= to);
         })) {
        if (m_owner) m_owner->InvalidateRect(ItemSelectionRect(clock, m_tempoLane, true));
    }
}

// Same rule as SelectTempoRange, with the bounds taken from the grid's signature map through
// SignatureClock.
void CTimeRuler::SelectSignatureRange(int a, int b)
{
    const auto& map = m_grid.GetTimeSignatureMap();
    if (!m_master || map.empty()) return;
    if (a < 0) a = 0;
    if (a > b) std::swap(a, b);
    const int last = static_cast<int>(map.size()) - 1;
    const uint32_t from = SignatureClock(std::min(a, last));
    const uint32_t to = SignatureClock(std::clamp(b, 0, last));
    for (uint32_t clock : SelectWhere(*m_master, kMasterTimeSignature, [&](const MasterEvent& e) {
             return std::optional<bool>(e.clock >= from && e.clock <= to);
         })) {
        if (m_owner) m_owner->InvalidateRect(ItemSelectionRect(clock, m_signatureLane, false));
    }
}

// Matching is by clock: the time-map entry's start clock is looked up among the tempo events. An
// out-of-range index gives false.
bool CTimeRuler::IsTempoSelected(int index)
{
    if (!m_master || index < 0 || static_cast<size_t>(index) >= m_timeMap.size()) return false;
    const uint32_t clock = m_timeMap[index].startClock;
    for (const MasterEvent& e : ReadMasterEvents(*m_master)) {
        if (e.Is(kMasterTempo) && e.clock == clock && e.Selected()) return true;
    }
    return false;
}

bool CTimeRuler::IsSignatureSelected(int index)
{
    if (!m_master || index < 0 || static_cast<size_t>(index) >= m_grid.GetTimeSignatureMap().size()) return false;
    const uint32_t clock = SignatureClock(index);
    for (const MasterEvent& e : ReadMasterEvents(*m_master)) {
        if (e.Is(kMasterTimeSignature) && e.clock == clock && e.Selected()) return true;
    }
    return false;
}

// The item is repainted only when its flag actually changed, so setting a state it already has
// costs no redraw.
void CTimeRuler::SetTempoSelected(int index, bool select)
{
    if (!m_master || index < 0 || static_cast<size_t>(index) >= m_timeMap.size()) return;
    const uint32_t clock = m_timeMap[index].startClock;
    if (!SelectWhere(*m_master, kMasterTempo, [&](const MasterEvent& e) {
             return e.clock == clock ? std::optional<bool>(select) : std::nullopt;
         }).empty() && m_owner) {
        m_owner->InvalidateRect(ItemSelectionRect(clock, m_tempoLane, true));
    }
}

void CTimeRuler::SetSignatureSelected(int index, bool select)
{
    if (!m_master || index < 0 || static_cast<size_t>(index) >= m_grid.GetTimeSignatureMap().size()) return;
    const uint32_t clock = SignatureClock(index);
    if (!SelectWhere(*m_master, kMasterTimeSignature, [&](const MasterEvent& e) {
             return e.clock == clock ? std::optional<bool>(select) : std::nullopt;
         }).empty() && m_owner) {
        m_owner->InvalidateRect(ItemSelectionRect(clock, m_signatureLane, false));
    }
}

// ---- deletion

int CTimeRuler::DeleteSelectedTempos()
{
    // A tempo at clock 0 is never removed. Example: tempos selected at 0 and 960 give selected 2
    // and removable 1, so only 960 is erased and 1 is returned. If only the clock-0 tempo is
    // selected, a message is shown and nothing changes.
    if (!m_master) return 0;
    MasterEventList events = ReadMasterEvents(*m_master);
    int selected = 0;
    int removable = 0;
    for (const MasterEvent& e : events) {
        if (e.Is(kMasterTempo) && e.Selected()) {
            ++selected;
            if (e.clock != 0) ++removable;
        }
    }
    if (selected == 0) return 0;
    if (removable == 0) {
        cx::MessageBox("Cannot delete song top symbol !", "CANTORIX Editor", cx::MB_ICONINFORMATION);
        return 0;
    }
    std::erase_if(events, [](const MasterEvent& e) { return e.Is(kMasterTempo) && e.Selected() && e.clock != 0; });
    // InsertTempo keeps each tempo's previousValue equal to the tempo before it. After the erase,
    // RenumberPreceding runs on the remaining tempo events before they are written.
    RenumberPreceding(events, kMasterTempo);
    WriteMasterEvents(*m_master, std::move(events));
    RebuildTimeMap();
    InvalidateTempoLane();
    return removable;
}

// Deletes by rebuilding the signature map instead of editing events, and entry 0 is always kept.
// SetTimeSignatureMap then recreates every signature event, placing later changes by their measure
// numbers.
int CTimeRuler::DeleteSelectedSignatures()
{
    if (!m_master) return 0;
    // The map is copied because SetTimeSignatureMap rebuilds the grid that owns it.
    const std::vector<tagTimeSignatureMap> map = m_grid.GetTimeSignatureMap();
    std::vector<tagTimeSignatureMap> kept;
    int selected = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        const bool sel = IsSignatureSelected(static_cast<int>(i));
        selected += sel ? 1 : 0;
        if (i == 0 || !sel) kept.push_back(map[i]);
    }
    if (selected == 0) return 0;
    const int removed = static_cast<int>(map.size() - kept.size());
    if (removed == 0) {
        cx::MessageBox("Cannot delete song top symbol !", "CANTORIX Editor", cx::MB_ICONINFORMATION);
        return 0;
    }
    SetTimeSignatureMap(kept);
    Invalidate();
    return removed;
}

int CTimeRuler::DeleteSelection()
{
    // The snapshot is taken before either deletion, so one undo restores signatures and tempos
    // together. If nothing is removed, the action is destroyed unused. Without an action nothing
    // is deleted.
    auto action = NewUndoAction(kUndoDelete);
    if (!action) return 0;
    const int count = DeleteSelectedSignatures() + DeleteSelectedTempos();
    if (count > 0) {
        CommitUndoAction(std::move(action));
    }
    return count;
}

// ---- tempos

int CTimeRuler::InsertTempo(uint32_t clock, uint32_t tempo, bool select)
{
    // Any tempo already at the clock is replaced. The new entry records the tempo in force before
    // it, and the next later tempo gets the new value as its previous one. Example: with A at 0
    // and C at 1920, inserting B at 960 stores previousValue A and sets C's previousValue to B.
    // The time map is not rebuilt here.
    if (!m_master) return 0;
    MasterEventList events = ReadMasterEvents(*m_master);
    std::erase_if(events, [clock](const MasterEvent& e) { return e.Is(kMasterTempo) && e.clock == clock; });
    // Used when no tempo precedes the clock, such as an insert at clock 0.
    uint32_t earlier = CMasterTrack::kDefaultTempo;
    for (const MasterEvent& e : events) {
        // The search relies on the events being in clock order.
        if (e.clock >= clock) break;
        if (e.Is(kMasterTempo)) earlier = e.entry.value;
    }
    tagMasterEventEntry entry{0, kMasterTempo, select ? 1u : 0u, tempo, earlier};
    const size_t at = InsertMasterEvent(events, clock, entry);
    for (size_t i = at + 1; i < events.size(); ++i) {
        if (events[i].Is(kMasterTempo)) {
            events[i].entry.previousValue = tempo;
            break;
        }
    }
    return WriteMasterEvents(*m_master, std::move(events));
}

// Changes the first tempo at the clock and the previousValue of the tempo after it. When no tempo
// stands at the clock, 0 is returned and nothing is written.
int CTimeRuler::SetTempoValue(uint32_t clock, uint32_t tempo)
{
    if (!m_master) return 0;
    MasterEventList events = ReadMasterEvents(*m_master);
    bool found = false;
    for (MasterEvent& e : events) {
        if (!e.Is(kMasterTempo)) continue;
        if (!found && e.clock == clock) {
            e.entry.value = tempo;
            found = true;
        } else if (found) {
            e.entry.previousValue = tempo;
            break;
        }
    }
    if (!found) return 0;
    return WriteMasterEvents(*m_master, std::move(events));
}

// Rebuilds and marks the track modified without an undo step; the result is 1 in every case.
int CTimeRuler::CommitTempoChanges()
{
    RebuildTimeMap();
    if (m_master) m_master->SetModify(1);
    return 1;
}

// Removes tempos with clocks in the inclusive range. Returns -1 without a master or undo action,
// otherwise the count, which may be 0. The undo step is committed even when nothing was removed.
int CTimeRuler::RemoveTemposUndoable(uint32_t fromClock, uint32_t toClock)
{
    if (!m_master) return -1;
    auto action = NewUndoAction(kUndoTempo);
    if (!action) return -1;
    MasterEventList events = ReadMasterEvents(*m_master);
    const size_t before = events.size();
    std::erase_if(events, [&](const MasterEvent& e) {
        return e.Is(kMasterTempo) && e.clock >= fromClock && e.clock <= toClock;
    });
    const int removed = static_cast<int>(before - events.size());
    if (removed > 0) {
        RenumberPreceding(events, kMasterTempo);
        WriteMasterEvents(*m_master, std::move(events));
        RebuildTimeMap();
        InvalidateTempoLane();
    }
    // The tempos the import inserts next are undone with this step too.
    CommitUndoAction(std::move(action));
    return removed;
}

// ---- time signatures

int CTimeRuler::SetTimeSignatureMap(const std::vector<tagTimeSignatureMap>& map)
{
    // An empty map is ignored. Otherwise every signature event is replaced by one computed from
    // the measures. Each clock is the previous clock plus the measure gap times the measure length
    // of the previous signature. Example: entries at measures 0 and 3, with a first-signature
    // measure length L, put the second at 3L.
    if (!m_master || map.empty()) return 1;
    MasterEventList events = ReadMasterEvents(*m_master);
    std::erase_if(events, [](const MasterEvent& e) { return e.Is(kMasterTimeSignature); });
    m_master->SetInitialTimeSig(map[0].timeSignature);
    uint64_t clock = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        if (i > 0) {
            // A map out of measure order adds 0 rather than moving backwards. The sum is 64-bit
            // and capped at kMaxClock-1 on insertion.
            clock += uint64_t(std::max(0, int(map[i].measure) - int(map[i - 1].measure))) *
                     CSequenceObject::MeasureLength(map[i - 1].timeSignature);
        }
        const uint32_t word = SignatureWord(map[i].timeSignature);
        // previous carries the word of the preceding signature; the first entry gets 0.
        tagMasterEventEntry entry{0, kMasterTimeSignature, 0, word, previous};
        InsertMasterEvent(events, static_cast<uint32_t>(std::min<uint64_t>(clock, kMaxClock - 1)), entry);
        previous = word;
    }
    WriteMasterEvents(*m_master, std::move(events));
    // The grid-derived caches are redone in this order: free, update the grid from the master,
    // build, then the song range.
    FreeGeometryCache();
    m_grid.Update(m_master);
    BuildGeometryCache();
    RecalcSongRange();
    return 1;
}

// Entries before first are kept and an entry at first is replaced. When last >= first, the entries
// through last are dropped and the signature last in force there is restored at last+1. Example:
// old {0:{4,2}, 8:{3,2}}, new signature at 4..5: keep 0, add 4, add {4,2} at 6, keep 8. A last of
// -1 leaves the change open to the next entry.
int CTimeRuler::SetTimeSignature(tagTimeSignature signature, int first, int last)
{
    auto action = NewUndoAction(kUndoSignature);
    const std::vector<tagTimeSignatureMap> old = m_grid.GetTimeSignatureMap();
    const int songLimit = m_preMeasures + kSongMeasures;
    std::vector<tagTimeSignatureMap> map;
    // Default used only if the old map is empty.
    tagTimeSignature remembered{4, 2};
    size_t i = 0;
    for (; i < old.size() && old[i].measure < first; ++i) {
        map.push_back(old[i]);
        remembered = old[i].timeSignature;
    }
    const tagTimeSignatureMap added{static_cast<uint16_t>(std::clamp(first, 0, 0xFFFF)), signature};
    if (i < old.size() && old[i].measure == first) {
        remembered = old[i].timeSignature;
        map.push_back(added);
        ++i;
    } else if (i < old.size() || first < songLimit) {
        map.push_back(added);
    }
    if (last >= first) {
        for (; i < old.size() && old[i].measure <= last; ++i) {
            remembered = old[i].timeSignature;
        }
        // No restore entry is added where an old entry already stands at last+1.
        const bool standing = i < old.size() && old[i].measure == last + 1;
        if (!standing && last + 1 < songLimit) {
            map.push_back({static_cast<uint16_t>(std::clamp(last + 1, 0, 0xFFFF)), remembered});
        }
    }
    for (; i < old.size(); ++i) {
        map.push_back(old[i]);
    }
    if (!SetTimeSignatureMap(map)) {
        return 0;
    }
    // Indices shift after the rebuild, so the new entry is reselected by its measure.
    const auto& now = m_grid.GetTimeSignatureMap();
    for (size_t k = 0; k < now.size(); ++k) {
        if (now[k].measure == first) SetSignatureSelected(static_cast<int>(k), true);
    }
    CommitUndoAction(std::move(action));
    Invalidate();
    return 1;
}

// ---- measures

int CTimeRuler::InsertMeasures(int measure, int count)
{
    // Inserts count measures of the length of the signature in force at measure-1. The product is
    // computed in 64 bits and capped at kMaxClock. Example: length L and count 3 insert 3L at the
    // measure's clock.
    if (!m_master || count <= 0) return 0;
    const uint32_t clock = SongPositionToClock(measure, 0, 0);
    const uint32_t length = CSequenceObject::MeasureLength(GetTimeSignature(measure - 1));
    m_master->InsertTime(clock, static_cast<uint32_t>(std::min<uint64_t>(uint64_t{length} * count, kMaxClock)));
    Refresh(false);
    return 1;
}

// Events before from are kept, those in [from, to) are dropped, and those from to onwards are
// kept. When keepSignature holds, a signature change was removed, none stands at to, and it
// differs from the one in force before from, the last removed signature is reinserted at from.
// Example: before {4,2}, removed {3,2}: {3,2} goes in at from with previous {4,2}.
int CTimeRuler::DeleteMeasures(int measure, int count, bool keepSignature)
{
    if (!m_master || count <= 0) return 0;
    const uint32_t from = SongPositionToClock(measure, 0, 0);
    const uint32_t to = SongPositionToClock(measure + count, 0, 0);
    MasterEventList events = ReadMasterEvents(*m_master);
    // Starts at the initial signature and follows each change before from.
    tagTimeSignature before = m_master->GetInitialTimeSig();
    bool signatureAtTo = false;
    bool removedChange = false;
    tagTimeSignature removed{4, 2};
    MasterEventList kept;
    for (const MasterEvent& e : events) {
        const bool signature = e.Is(kMasterTimeSignature);
        if (e.clock < from) {
            if (signature) before = SignatureOfWord(e.entry.value);
            kept.push_back(e);
        } else if (e.clock < to) {
            if (signature) {
                removed = SignatureOfWord(e.entry.value);
                removedChange = true;
            }
        } else {
            signatureAtTo = signatureAtTo || (signature && e.clock == to);
            kept.push_back(e);
        }
    }
    // The events are written before RemoveTime so it shifts only the kept ones, then reread
    // because their clocks moved.
    WriteMasterEvents(*m_master, kept);
    m_master->RemoveTime(from, to - from);
    events = ReadMasterEvents(*m_master);
    if (keepSignature && removedChange && !signatureAtTo && !SameSignature(removed, before)) {
        tagMasterEventEntry entry{0, kMasterTimeSignature, 0, SignatureWord(removed), SignatureWord(before)};
        InsertMasterEvent(events, from, entry);
    }
    RenumberPreceding(events, kMasterTimeSignature);
    RenumberPreceding(events, kMasterTempo);
    WriteMasterEvents(*m_master, std::move(events));
    Refresh(false);
    return 1;
}

