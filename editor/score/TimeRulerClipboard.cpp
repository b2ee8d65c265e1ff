// The time ruler's clipboard operations on the master track's tempo and time-signature events.
#include <algorithm>

#include "editor/model/LocalClipboard.h"
#include "editor/model/UndoAction.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/TimeRuler.h"
// ---- clipboard

int CTimeRuler::Copy(CLocalClipboard& clipboard, bool deselect)
{
    // Selected tempo and time-signature events are appended to the clipboard's master track in
    // clock order, each with a delta from the previous copied event; the first delta is measured
    // from clock 0. For example, copies at 480 and 1920 get deltas 480 and 1440.
    CMasterTrack* target = clipboard.GetMasterTrack();
    if (!m_master || !target) return 0;
    uint32_t last = 0;
    for (const MasterEvent& e : ReadMasterEvents(*m_master)) {
        if ((e.Is(kMasterTempo) || e.Is(kMasterTimeSignature)) && e.Selected()) {
            tagMasterEventEntry entry = e.entry;
            entry.delta = e.clock - last;
            last = e.clock;
            // A failed add returns 0 at once: entries added so far stay in the target and the
            // clipboard flag is not set.
            if (!target->AddEvent(&entry)) return 0;
        }
    }
    // This is reached even when nothing was selected, so an empty copy still flags the clipboard
    // and returns 1.
    clipboard.SetHasMasterEvents(1);
    if (deselect) DeselectAll();
    return 1;
}

int CTimeRuler::Cut(CLocalClipboard& clipboard)
{
    // The undo action is created before the copy and the deletions so that it holds the state
    // before the cut; if the copy fails, the action is dropped uncommitted.
    auto action = NewUndoAction(kUndoCut);
    if (!Copy(clipboard, false)) {
        return 0;
    }
    DeleteSelectedSignatures();
    DeleteSelectedTempos();
    CommitUndoAction(std::move(action));
    return 1;
}

bool CTimeRuler::CanPaste(CLocalClipboard& clipboard)
{
    CMasterTrack* source = clipboard.GetMasterTrack();
    if (!clipboard.HasMasterEvents() || !source) return false;
    const MasterEventList events = ReadMasterEvents(*source);
    std::vector<uint32_t> tempos;
    std::vector<int32_t> measures;
    for (const MasterEvent& e : events) {
        if (e.Is(kMasterTempo)) tempos.push_back(e.clock);
        if (e.Is(kMasterTimeSignature)) {
            tagSongPosition p{};
            m_grid.ClockToSongPosition(e.clock, p);
            measures.push_back(p.measure);
        }
    }
    // Pasted tempos keep their spread from the cursor, so the paste is refused when the last one
    // would land at or after the song end. The sum is widened to 64 bits so it cannot wrap.
    if (!tempos.empty() && uint64_t{m_cursorClock} + (tempos.back() - tempos.front()) >= m_songEnd) return false;
    if (!measures.empty()) {
        tagSongPosition cursor{};
        m_grid.ClockToSongPosition(m_cursorClock, cursor);
        // Signature positions are turned into measures with the current grid, not the source's.
        // The span in measures, counted from the cursor's measure, must stay below the
        // pre-measures plus the song's measure count.
        if (int64_t{cursor.measure} + (measures.back() - measures.front()) >= m_preMeasures + kSongMeasures) return false;
    }
    // An empty clipboard, with neither tempos nor signatures, cannot be pasted.
    return !tempos.empty() || !measures.empty();
}

int CTimeRuler::Paste(uint32_t clock, CLocalClipboard& clipboard)
{
    CMasterTrack* source = clipboard.GetMasterTrack();
    if (!m_master || !source) return 0;
    auto action = NewUndoAction(kUndoPaste);
    const MasterEventList events = ReadMasterEvents(*source);
    bool firstTempo = true;
    uint32_t tempoBase = 0;
    std::vector<tagTimeSignatureMap> signatures;
    for (const MasterEvent& e : events) {
        if (e.Is(kMasterTempo)) {
            if (firstTempo) tempoBase = e.clock;
            firstTempo = false;
            // Each tempo keeps its offset from the first one, so clipboard tempos at 960 and 1440
            // pasted at 3840 land at 3840 and 4320, each one selected.
            InsertTempo(clock + (e.clock - tempoBase), e.entry.value, true);
        } else if (e.Is(kMasterTimeSignature)) {
            tagSongPosition p{};
            m_grid.ClockToSongPosition(e.clock, p);
            // Measures are read through the grid before any signature changes, so the positions
            // match the copied layout.
            signatures.push_back({static_cast<uint16_t>(p.measure), SignatureOfWord(e.entry.value)});
        }
    }
    // The time map is rebuilt after the tempo inserts, so that later conversions use the new
    // tempos.
    RebuildTimeMap();
    if (!signatures.empty()) {
        tagSongPosition at{};
        m_grid.ClockToSongPosition(clock, at);
        // The first pasted signature lands on the measure that holds the paste clock, and the
        // others keep their distance in measures from it.
        const int shift = at.measure - signatures.front().measure;
        std::vector<tagTimeSignatureMap> map = m_grid.GetTimeSignatureMap();
        std::vector<int> pasted;
        for (tagTimeSignatureMap s : signatures) {
            s.measure = static_cast<uint16_t>(std::clamp(int(s.measure) + shift, 0, 0xFFFF));
            MergeSignatureEntry(map, s);
            pasted.push_back(s.measure);
        }
        // Every shifted entry is merged into a copy of the map, and the map is applied once.
        SetTimeSignatureMap(map);
        const auto& now = m_grid.GetTimeSignatureMap();
        // After the map is applied, its entries whose measure matches a pasted one are selected.
        // This includes an entry that existed there before and was overwritten.
        for (size_t k = 0; k < now.size(); ++k) {
            if (std::find(pasted.begin(), pasted.end(), now[k].measure) != pasted.end()) {
                SetSignatureSelected(static_cast<int>(k), true);
            }
        }
    }
    CommitUndoAction(std::move(action));
    Invalidate();
    return 1;
}
