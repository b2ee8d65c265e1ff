// The score window's editing commands: copy, cut, paste and delete (of the panes' selections
// or of a time range of the current track), Select All, undo and redo with what each refreshes,
// the sequence-wide undo steps of bar edits and user icons, bars inserted and deleted, the
// pre-measure, the dynamics mode and randomize.
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "editor/model/EditItem.h"
#include "editor/model/EditTrack.h"
#include "editor/model/EditorCaption.h"
#include "editor/model/LocalClipboard.h"
#include "editor/model/TrackEventUndoAction.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/BreakPointListEdit.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconCopy.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/EventRecords.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/StreamBuffer.h"

namespace {

constexpr int kLanePitchBend = 3;
constexpr int kPitchBendList = 21;
// Track-event undo sub-operations.
constexpr int kUndoDelete = 1;
constexpr int kUndoCut = 2;
constexpr int kUndoPaste = 3;
constexpr int kUndoRandomize = 13;

void Exclaim(const char* text)
{
    cx::MessageBox(text, kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

void Beep()
{
    cx::MessageBeep(cx::MB_OK);
}

// Time inserted into or removed from a track at the clock. Past the end of its events only the
// break points move (the stream has no time there to change).
int EditTrackTime(CEditTrack& track, uint32_t clock, uint32_t ticks, bool insert)
{
    // Inside the event stream, the track inserts or removes the time itself. Insertion is also
    // allowed exactly at the stream's end; removal only before it. Past that, only break points at
    // or after the clock move. Insertion pushes them later, capped at kMaxClock; removal pulls
    // them back and gathers those inside the removed span at the clock. Removing 500 ticks at 1000
    // moves a point at 1700 to 1200 and one at 1200 to 1000.
    CStreamBuffer* stream = track.GetSequenceObject() ? track.GetSequenceObject()->GetEventBuffer() : nullptr;
    const uint32_t length = stream ? stream->GetStreamLength() : 0;
    if (insert ? clock <= length : clock < length) {
        return insert ? track.InsertTime(clock, ticks) : track.RemoveTime(clock, ticks);
    }
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        CBreakPointList* list = track.GetBreakPointList(id, 0);
        if (!list) continue;
        for (tagBreakPoint& p : *list) {
            if (p.clock < clock) continue;
            p.clock = insert ? static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p.clock} + ticks, kMaxClock))
                             : (p.clock - clock >= ticks ? p.clock - ticks : clock);
        }
    }
    track.UpdateLength();
    // The break point path always reports success.
    return 1;
}

bool HasSelectedPoints(CEditTrack* track)
{
    // A null track ends the loop at once, so it counts as having no selected points.
    for (int id = 1; track && id <= CEditTrack::kLists; ++id) {
        if (const CBreakPointList* list = track->GetBreakPointList(id, 0)) {
            if (bplist::CountSelected(*list) > 0) return true;
        }
    }
    return false;
}

}  // namespace

// ---- small helpers

CEditTrack* CScoreWnd::CurrentEditTrack()
{
    return m_roll.GetCurrentTrack();
}

void CScoreWnd::StopPlay()
{
    // Stop is called only while playback is running.
    if (m_playback && m_playback->IsPlaying()) m_playback->Stop();
}

void CScoreWnd::EndPaneEdits()
{
    // Called by the clipboard, delete, select-all and dynamics commands before they touch the
    // selection, so any edit still open in the control pane is ended first.
    m_ctrlPane.EndEdit();
}

void CScoreWnd::RefreshAllPanes()
{
    m_ruler.Invalidate();
    m_roll.InvalidateAll(true);
    m_ctrlPane.Refresh();
    update();
}

// Used after the ruler's selection is cut or deleted, after bar edits, pre-measure changes and
// bar-edit undo steps: the changes where the song's time can change.
void CScoreWnd::RefreshAfterTimeEdit()
{
    UpdateSongExtent();
    UpdateScrollBars();
    m_ruler.Refresh(false);
    RefreshAllPanes();
}

void CScoreWnd::InvalidateTrackWaves(int trackIndex)
{
    StopPlay();
    if (m_playback) m_playback->InvalidateTrackWaves(trackIndex);
}

void CScoreWnd::MarkSequenceModified(bool invalidateWaves)
{
    // Marks the sequence modified and, when asked, invalidates the waves of every track.
    SetModified(-1, 1);
    if (invalidateWaves) InvalidateTrackWaves(-1);
}

void CScoreWnd::TakeActionModifiedState(int modified)
{
    // Sets the modified flag to the given value and always invalidates the waves, which also stops
    // playback.
    SetModified(-1, modified);
    InvalidateTrackWaves(-1);
}

void CScoreWnd::MarkCurrentTrackModified(bool invalidateWaves)
{
    // With no current track nothing is marked. Otherwise the track and the sequence are marked,
    // and only that track's waves are invalidated.
    CEditTrack* track = CurrentEditTrack();
    if (!track) return;
    track->SetModified(1);
    SetModified(-1, 1);
    if (invalidateWaves) InvalidateTrackWaves(m_roll.GetTrackIndex(track));
}

IIconPaletteHost* CScoreWnd::IconPalette() const
{
    return m_services.mainFrame ? m_services.mainFrame->IconPalette() : nullptr;
}

bool CScoreWnd::ClipboardHoldsSinger() const
{
    // Scans the clipboard's event buffer from its start for a singer event. The buffer's read
    // position is left wherever the scan stopped.
    CPexEventBuffer* buffer = m_clipboard ? m_clipboard->GetEventBuffer() : nullptr;
    if (!buffer) return false;
    buffer->SeekToBegin();
    for (uint32_t kind = buffer->SeekNext(); kind != kStatusAfterLast; kind = buffer->SeekNext()) {
        if (kind == kEventSinger) return true;
    }
    return false;
}

// ---- command dispatch

bool CScoreWnd::OnEditCommand(int id)
{
    // Returns false for any id not listed here.
    switch (id) {
    case kCmdCopy: OnCopyCommand(); return true;
    case kCmdCut: OnCutCommand(); return true;
    case kCmdPaste: OnPasteCommand(); return true;
    case kCmdDelete: OnDeleteCommand(); return true;
    case kCmdSelectAll: SelectAllAsRange(); return true;
    case kCmdUndo: Undo(); return true;
    case kCmdRedo: Redo(); return true;
    case kCmdInsertBars: OnInsertBarsCommand(); return true;
    case kCmdDeleteBars: OnDeleteBarsCommand(); return true;
    case kCmdPreMeasure: OnPreMeasureCommand(); return true;
    case kCmdDynamicsMode: OnDynamicsModeCommand(); return true;
    case kCmdRandomize: OnRandomizeCommand(); return true;
    default: return false;
    }
}

// ---- enable tests

bool CScoreWnd::CanCopy()
{
    // A selection in the velocity lane alone does not enable Copy, though CanCut accepts any
    // control-pane selection.
    if (m_ruler.HasSelection() || m_roll.CanCopy()) return true;
    return m_ctrlPane.GetLaneType() != kLaneVelocity && m_ctrlPane.HasSelection();
}

bool CScoreWnd::CanCut()
{
    // The roll cuts what it can copy.
    return m_ruler.HasSelection() || m_roll.CanCopy() || m_ctrlPane.HasSelection();
}

bool CScoreWnd::CanPaste()
{
    // Nothing can be pasted during playback or without a local clipboard. The ruler, the roll and
    // the control pane are asked in that order.
    if ((m_playback && m_playback->IsPlaying()) || !m_clipboard) return false;
    return m_ruler.CanPaste(*m_clipboard) || m_roll.CanPaste(*m_clipboard) || m_ctrlPane.CanPaste(m_clipboard.get());
}

bool CScoreWnd::CanCopyRange() const
{
    if (!HasTimeRange()) return false;
    // A range copy needs a time range plus a selected note, icon or singer, or a selected break
    // point in the current track.
    return m_roll.CountSelected(kItemNote | kItemIcon | kItemSinger) > 0 || HasSelectedPoints(m_roll.GetCurrentTrack());
}

bool CScoreWnd::CanPasteRange() const
{
    // The cursor must lie within the song, and the whole copied span must fit before the song end.
    // With song end 9600 and a copied range of 3840..5760, a cursor at 7680 fits and one at 7681
    // does not.
    if ((m_playback && m_playback->IsPlaying()) || !m_clipboard) return false;
    if (!m_clipboard->HasRangeEvents() && !m_clipboard->HasRangeControllers()) return false;
    const uint32_t cursor = m_ruler.m_cursorClock;
    const uint32_t top = m_ruler.GetSongTopClock();
    const uint32_t maximum = m_ruler.GetSongEndClock();
    if (cursor < top || cursor > maximum) return false;
    uint32_t start = 0, end = 0;
    m_clipboard->GetRange(&start, &end);
    return uint64_t{cursor} + (end - start) <= maximum;
}

bool CScoreWnd::CanUndo() const
{
    CEditTrack* track = m_roll.GetCurrentTrack();
    // Undo is possible when either the current track or the sequence-wide manager has a step.
    return (track && track->CanUndo()) || (m_undo && m_undo->CanUndo());
}

bool CScoreWnd::CanRedo() const
{
    CEditTrack* track = m_roll.GetCurrentTrack();
    return (track && track->CanRedo()) || (m_undo && m_undo->CanRedo());
}

void CScoreWnd::UpdateEditButtons()
{
    constexpr int group = CScoreButtonPanel::kEditGroup;
    const bool range = HasTimeRange();
    // The group's buttons 0 to 3 are Undo, Redo, Copy and Paste. While a time range exists, Undo,
    // Redo and Paste are off, and Copy stays available for the range.
    m_panel.EnableButton(group, 0, !range && CanUndo());
    m_panel.EnableButton(group, 1, !range && CanRedo());
    m_panel.EnableButton(group, 2, CanCopy() || CanCopyRange());
    m_panel.EnableButton(group, 3, !range && CanPaste());
}

// ---- copy, cut, paste

// Copy and cut: over the time range when there is one, else over the selection; a beep when
// there is nothing to take.
void CScoreWnd::RunClipboardCommand(bool cut)
{
    // The enable test matches the mode: with a time range only the range-copy test counts,
    // otherwise the Cut or Copy test. When nothing is available the command beeps; an operation
    // that then returns 0 shows the failure message.
    const bool range = HasTimeRange();
    if (range ? !CanCopyRange() : !(cut ? CanCut() : CanCopy())) {
        Beep();
        return;
    }
    EndPaneEdits();
    const bool done = range ? (cut ? CutRange() : CopyRange()) != 0
                            : (cut ? CutToLocalClipboard() : CopyToLocalClipboard()) != 0;
    if (!done) Exclaim(cut ? "Failed to cut events !" : "Failed to copy events !");
}

void CScoreWnd::OnCopyCommand() { RunClipboardCommand(false); }

void CScoreWnd::OnCutCommand() { RunClipboardCommand(true); }

void CScoreWnd::OnPasteCommand()
{
    // A selection paste wins over a range paste when both are possible.
    if (CanPaste()) {
        EndPaneEdits();
        PasteFromLocalClipboard();
    } else if (CanPasteRange()) {
        EndPaneEdits();
        PasteRange();
    } else {
        Beep();
    }
}

// The clipboard is emptied first. A ruler selection is copied on its own; otherwise the roll and
// the control pane may both add to the same clipboard. The control pane's selection is cleared
// once copied.
int CScoreWnd::CopyToLocalClipboard()
{
    if (!m_clipboard) return 0;
    m_clipboard->Clear();
    if (m_ruler.HasSelection()) return m_ruler.Copy(*m_clipboard, false) ? 1 : 0;
    int copied = 0;
    if (m_roll.CanCopy() && m_roll.Copy(*m_clipboard)) {
        copied = 1;
        m_roll.InvalidateAll(true);
        if (m_ctrlPane.GetLaneType() == kLaneVelocity) m_ctrlPane.Refresh();
    }
    if (m_ctrlPane.HasSelection() && m_ctrlPane.CopyToClipboard(m_clipboard.get())) {
        copied = 1;
        m_ctrlPane.ClearSelection();
    }
    return copied;
}

int CScoreWnd::CutToLocalClipboard()
{
    if (!m_clipboard) return 0;
    m_clipboard->Clear();
    if (m_ruler.HasSelection()) {
        // Cutting the ruler's selection changes the song's time, so the display and the whole
        // sequence are updated; no single track is marked.
        if (!m_ruler.Cut(*m_clipboard)) return 0;
        RefreshAfterTimeEdit();
        MarkSequenceModified(true);
        return 1;
    }
    CEditTrack* track = CurrentEditTrack();
    if (!track) return 0;
    // The roll and control-pane cuts exclude each other: the pane is cut only when the roll cut
    // nothing.
    int cut = 0;
    // The roll records its own step; the control pane's points go into one made here.
    if (m_roll.CanCopy() && m_roll.Cut(*m_clipboard)) {
        cut = 1;
        if (m_ctrlPane.GetLaneType() == kLaneVelocity) m_ctrlPane.Refresh();
    } else if (m_ctrlPane.HasSelection()) {
        std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoCut);
        // Without an undo step the pane is not cut at all. A step whose cut fails is released with
        // its unique_ptr.
        if (!action) return 0;
        if (m_ctrlPane.CutToClipboard(m_clipboard.get(), action.get())) {
            track->CommitEdit(std::move(action));
            m_ctrlPane.Refresh();
            cut = 1;
        }
    }
    if (!cut) return 0;
    MarkCurrentTrackModified(true);
    m_valueText.clear();
    return 1;
}

int CScoreWnd::PasteFromLocalClipboard()
{
    if (!m_clipboard) return 0;
    // Redraw stays off until the paste is done and is turned back on before the refresh calls
    // below.
    SetRedraw(false);
    int pasted = 0;
    // Master events go to the ruler at the cursor, after the roll and control-pane selections are
    // cleared. Anything else goes into the current track.
    if (m_clipboard->HasMasterEvents()) {
        m_roll.SelectAll(false);
        m_ctrlPane.ClearSelection();
        pasted = m_ruler.Paste(m_ruler.m_cursorClock, *m_clipboard);
        if (pasted) MarkSequenceModified(true);
    } else if (CEditTrack* track = CurrentEditTrack()) {
        m_ruler.DeselectAll();
        std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoPaste);
        if (action) {
            if (m_clipboard->HasSelectionEvents()) {
                // The track's events are saved into the step before the roll or pane changes them.
                // When the roll pastes, this step is not committed and is released at the end of
                // the scope.
                track->SaveEventsToUndoAction(action.get());
                // The roll's paste is a step of its own; the singers go into this one.
                if (m_roll.CanPaste(*m_clipboard) && m_roll.Paste(*m_clipboard)) {
                    pasted = 1;
                    if (m_ctrlPane.GetLaneType() != kLaneVelocity) m_ctrlPane.ClearSelection();
                } else if (m_ctrlPane.CanPaste(m_clipboard.get()) &&
                           m_ctrlPane.PasteAtCursor(m_clipboard.get(), action.get())) {
                    track->CommitEdit(std::move(action));
                    pasted = 1;
                }
            } else if (m_clipboard->HasSelectionControllers() && m_ctrlPane.CanPaste(m_clipboard.get()) &&
                       m_ctrlPane.PasteAtCursor(m_clipboard.get(), action.get())) {
                // Reached for a clipboard that holds controllers but no selection events; the
                // control pane pastes them into this step.
                track->CommitEdit(std::move(action));
                pasted = 1;
            }
        }
        if (pasted) MarkCurrentTrackModified(true);
    }
    SetRedraw(true);
    // The length, scroll bars, ruler, panes and buttons are refreshed only after something was
    // pasted.
    if (pasted) {
        UpdateSongExtent();
        UpdateScrollBars();
        m_ruler.Refresh(false);
        RefreshAllPanes();
        UpdateEditButtons();
    }
    return pasted;
}

int CScoreWnd::CopyRange()
{
    // Copies the selection inside the time range. Notes and icons go through the roll, the
    // selected break points of every list become controller entries, and the selected singers are
    // copied when the roll copied nothing. On success, the clipboard records the range and what it
    // holds, and the track's selection and the ruler's range are cleared. When nothing is copied,
    // the clipboard range becomes 0..0 and 0 is returned.
    CEditTrack* track = CurrentEditTrack();
    if (!m_clipboard || !track) return 0;
    m_clipboard->Clear();
    const uint32_t start = m_ruler.GetRangeStart();
    const uint32_t end = m_ruler.GetRangeEnd();
    bool copiedEvents = false;
    bool copiedControllers = false;
    if (m_roll.CountSelected(kItemNote | kItemIcon) > 0 && m_roll.Copy(*m_clipboard)) {
        copiedEvents = true;
        if (m_ctrlPane.GetLaneType() == kLaneVelocity) m_ctrlPane.Refresh();
    }
    // With both set and clear masks 0, ModifyItemFlags changes no flag; its result is used as the
    // number of selected singers.
    if (HasSelectedPoints(track) || track->ModifyItemFlags(kFlagSelected, 0, 0, kItemSinger) > 0) {
        CPexControllerBuffer* controllers = m_clipboard->GetControllerBuffer();
        if (controllers) {
            // One entry per selected point, list by list, each a delta from the previous one.
            uint32_t last = 0;
            // last is kept across lists, so each delta runs from the previous selected point of
            // any list read so far. Selected points at 100 and 300 in list 1 give deltas of 100
            // and 200.
            for (int id = 1; id <= CEditTrack::kLists; ++id) {
                const CBreakPointList* list = track->GetBreakPointList(id, 0);
                if (!list) continue;
                for (const tagBreakPoint& p : *list) {
                    if (!bplist::IsSelected(p)) continue;
                    // The entry holds the delta, the list id added to a base, and a word whose
                    // high 16 bits are the point's value cut to 16 bits and whose low 15 bits are
                    // the point's flags.
                    const tagPexControllerEntry entry{
                        p.clock - last, bplist::kEntryBase | static_cast<uint32_t>(id),
                        (static_cast<uint32_t>(static_cast<uint16_t>(p.value)) << 16) | (p.flags & 0x7FFFu)};
                    // If an entry cannot be added, the copy ends with 0 at once; the range and
                    // content flags are not set.
                    if (!controllers->AddEvent(&entry)) return 0;
                    last = p.clock;
                    copiedControllers = true;
                }
            }
        }
        CPexEventBuffer* events = m_clipboard->GetEventBuffer();
        // Singers are copied only when the roll copied nothing. They count only if the buffer then
        // yields at least one event.
        if (events && !copiedEvents) {
            events->RemoveAll();
            if (track->CopySelectedSingers(events)) {
                events->SeekToBegin();
                if (events->SeekNext() != kStatusAfterLast) copiedEvents = true;
            }
        }
    }
    if (!copiedEvents && !copiedControllers) {
        m_clipboard->SetRange(0, 0);
        return 0;
    }
    m_clipboard->SetRange(start, end);
    m_clipboard->SetHasEvents(copiedEvents ? 1 : 0);
    m_clipboard->SetHasControllers(copiedControllers ? 1 : 0);
    // Copying ends with no selection and no time range, which is why CutRange marks its items
    // before it calls this.
    track->SelectAll(0);
    m_ruler.SetTimeRange(0, 0);
    RefreshAllPanes();
    return 1;
}

int CScoreWnd::CutRange()
{
    // Saves the track's events and every break point list into a cut step, marks the selected
    // items and the selected non-fixed points, copies them through CopyRange, and then deletes
    // what was marked. If the copy fails, the marks are dropped and the step is released without
    // any change to the track.
    CEditTrack* track = CurrentEditTrack();
    if (!m_clipboard || !track) return 0;
    const uint32_t start = m_ruler.GetRangeStart();
    const uint32_t end = m_ruler.GetRangeEnd();
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoCut);
    if (!action || !track->SaveEventsToUndoAction(action.get())) return 0;
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        if (const CBreakPointList* list = track->GetBreakPointList(id, 0)) {
            track->AddBreakPointsToUndoAction(action.get(), list, id);
        }
    }
    // What the copy takes (it drops the selection and the range) is marked for removal first.
    track->ModifyItemFlags(kFlagSelected, kFlagDelete, 0, kItemNote | kItemIcon | kItemSinger);
    std::vector<std::vector<bool>> pointMarks;
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        std::vector<bool> marks;
        if (const CBreakPointList* list = track->GetBreakPointList(id, 0)) {
            // One mark per point in list order, one vector per list id from 1 to kLists; a
            // selected point that is fixed is never marked.
            for (const tagBreakPoint& p : *list) marks.push_back(bplist::IsSelected(p) && !bplist::IsFixed(p));
        }
        pointMarks.push_back(std::move(marks));
    }
    if (!CopyRange()) {
        track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        return 0;
    }
    int removed = track->DeleteMarkedEvents(0);
    track->DeleteMarkedSingers(0);
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        CBreakPointList* list = track->GetBreakPointList(id, 0);
        if (!list) continue;
        // List id n uses pointMarks[n - 1]. A list that did not exist while marking has an empty
        // vector and loses nothing.
        const std::vector<bool>& marks = pointMarks[static_cast<size_t>(id - 1)];
        size_t i = 0;
        // The index advances on every point, erased or kept, so it stays aligned with each point's
        // position when marked. For marks {true, false, true}, points 0 and 2 go and point 1
        // stays.
        for (auto it = list->begin(); it != list->end(); ++i) {
            if (i < marks.size() && marks[i]) {
                it = list->erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
    }
    track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
    // The step records the range it was made under, so an undo can bring that range back.
    action->rangeBefore[0] = start;
    action->rangeBefore[1] = end;
    track->CommitEdit(std::move(action));
    MarkCurrentTrackModified(true);
    m_valueText.clear();
    m_ruler.SetTimeRange(0, 0);
    RefreshAllPanes();
    return 1;
}

int CScoreWnd::PasteRange()
{
    CEditTrack* track = CurrentEditTrack();
    // Gives 0 without a current track or when CanPasteRange fails.
    if (!CanPasteRange() || !track) return 0;
    uint32_t start = 0, end = 0;
    m_clipboard->GetRange(&start, &end);
    const uint32_t cursor = m_ruler.m_cursorClock;
    SetRedraw(false);
    m_ruler.DeselectAll();
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoPaste);
    bool pasted = false;
    if (action) {
        // The step keeps the ruler's range from before the paste. Events are saved into it first
        // and then inserted at the cursor.
        action->rangeBefore[0] = m_ruler.GetRangeStart();
        action->rangeBefore[1] = m_ruler.GetRangeEnd();
        if (m_clipboard->HasRangeEvents() && track->SaveEventsToUndoAction(action.get()) &&
            m_roll.CanPasteAtCursor(*m_clipboard) && m_roll.InsertFromClipboard(cursor, *m_clipboard)) {
            pasted = true;
        }
        // Controllers are tried even after the events pasted, into the same step, so one undo
        // reverts both halves.
        if (m_clipboard->HasRangeControllers() && m_ctrlPane.FitsClipboardRange(m_clipboard.get()) &&
            m_ctrlPane.PasteAllLists(cursor, m_clipboard.get(), action.get())) {
            pasted = true;
        }
    }
    // When neither half succeeded, nothing is committed and the ruler's range is left alone; the
    // step is released with its unique_ptr.
    if (pasted) {
        action->rangeAfter[0] = cursor;
        // The pasted span is the copied span moved to the cursor. With a copied range of
        // 3840..5760 and the cursor at 7680, the step and the ruler both get 7680..9600.
        action->rangeAfter[1] = cursor + (end - start);
        MarkCurrentTrackModified(true);
        track->CommitEdit(std::move(action));
        m_ruler.SetTimeRange(cursor, cursor + (end - start));
    }
    SetRedraw(true);
    if (pasted) {
        UpdateSongExtent();
        UpdateScrollBars();
        RefreshAllPanes();
    }
    return pasted ? 1 : 0;
}

// ---- delete and select

void CScoreWnd::OnDeleteCommand()
{
    EndPaneEdits();
    // The ruler's selected master events are deleted first; the track selection is then deleted as
    // well in every case.
    if (m_ruler.HasSelection() && m_ruler.DeleteSelection() > 0) {
        RefreshAfterTimeEdit();
        MarkSequenceModified(true);
    }
    DeleteSelection();
}

int CScoreWnd::DeleteTimeRange()
{
    // Deletes the selection inside the time range from the current track as one delete step. The
    // step holds the track's events and all break point lists, saved before any change.
    CEditTrack* track = CurrentEditTrack();
    if (!track || !HasTimeRange()) return 0;
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoDelete);
    if (!action || !track->SaveEventsToUndoAction(action.get())) return 0;
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        if (const CBreakPointList* list = track->GetBreakPointList(id, 0)) {
            track->AddBreakPointsToUndoAction(action.get(), list, id);
        }
    }
    // Selected notes, icons and singers get the delete mark, and the count of marked items starts
    // the removal count.
    int removed = track->ModifyItemFlags(kFlagSelected, kFlagDelete, 0, kItemNote | kItemIcon | kItemSinger);
    // If the marked events cannot be deleted, the marks are cleared and the step is dropped before
    // any break point changes.
    if (removed && !track->DeleteMarkedEvents(0)) {
        track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        return 0;
    }
    track->DeleteMarkedSingers(0);
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        // Each list adds the number of points RemovePoints took out of it.
        if (CBreakPointList* list = track->GetBreakPointList(id, 0)) removed += bplist::RemovePoints(*list, true);
    }
    track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
    // With nothing removed, no step is committed and the range stays.
    if (removed == 0) return 0;
    action->rangeBefore[0] = m_ruler.GetRangeStart();
    action->rangeBefore[1] = m_ruler.GetRangeEnd();
    track->CommitEdit(std::move(action));
    MarkCurrentTrackModified(true);
    m_ruler.SetTimeRange(0, 0);
    RefreshAllPanes();
    return 1;
}

int CScoreWnd::DeleteSelection()
{
    // A time range turns Delete into a range delete. Otherwise the roll and the control pane may
    // both delete, each with its own step.
    if (HasTimeRange()) return DeleteTimeRange();
    CEditTrack* track = CurrentEditTrack();
    if (!track) return 0;
    int deleted = 0;
    // The roll's deletion is a step of its own (none when nothing was marked).
    if (m_roll.DeleteSelection()) {
        deleted = 1;
        MarkCurrentTrackModified(true);
        if (m_ctrlPane.GetLaneType() == kLaneVelocity) m_ctrlPane.Refresh();
    }
    if (m_ctrlPane.HasSelection()) {
        std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoDelete);
        // Event data is saved into the step only when the pane is not editing a break point list.
        if (!m_ctrlPane.EditsBreakPointList() && action) track->SaveEventsToUndoAction(action.get());
        if (action && m_ctrlPane.DeleteSelected(action.get())) {
            track->CommitEdit(std::move(action));
            MarkCurrentTrackModified(true);
            m_ctrlPane.Refresh();
            deleted = 1;
        }
    }
    if (deleted) UpdateEditButtons();
    return deleted;
}

int CScoreWnd::SelectAllAsRange()
{
    // Turns the current track's content within the song into a selected time range. It finds the
    // earliest item or first break point at or after the song top and the latest end at or before
    // the song end, widens both to the grid, selects everything between them and shows the range
    // on the ruler. It returns the number of selected items and points.
    EndPaneEdits();
    m_ruler.DeselectAll();
    ClearTimeSelection();
    CEditTrack* track = CurrentEditTrack();
    if (!track) return 0;
    const uint32_t S = m_ruler.GetSongTopClock();
    const uint32_t M = m_ruler.GetSongEndClock();
    // start and end begin crossed, so a track with nothing inside the song leaves start >= end,
    // and the function returns 0.
    uint32_t start = M;
    uint32_t end = S;
    POSITION pos = track->GetFirstItemPosition(kItemAll);
    // Items before the song top are skipped, and the first one at or after it is the only one that
    // can set start.
    while (CEditItem* item = pos ? track->GetNextItem(pos, kItemAll) : nullptr) {
        if (item->GetClock() < S) continue;
        if (item->GetClock() < start) start = item->GetClock();
        break;
    }
    pos = track->GetLastItemPosition(kItemAll);
    // Only the last item decides the end; if it ends after the song end, the items leave end where
    // it was.
    if (CEditItem* last = pos ? track->GetItemAt(pos) : nullptr) {
        const uint64_t e = uint64_t{last->GetClock()} + last->GetLength();
        if (e > end && e <= M) end = static_cast<uint32_t>(e);
    }
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        const CBreakPointList* list = track->GetBreakPointList(id, 0);
        if (!list || list->empty()) continue;
        const uint32_t first = list->front().clock;
        const uint32_t lastClock = list->back().clock;
        if (first >= S && first < start) start = first;
        if (lastClock > end && lastClock <= M) end = lastClock;
    }
    if (start >= end) return 0;
    // Out to the grid of each end's measure.
    if (const tagMeasureGeometry* g = m_ruler.GetMeasureGeometry(m_ruler.MeasureOfClock(start))) {
        // The start rounds down and the end rounds up to a multiple of their measure's grid. With
        // a grid of 240 clocks, 250 becomes 240 and 1000 becomes 1200. A grid of 0 leaves the
        // value unchanged.
        if (g->gridClocks) start = start / g->gridClocks * g->gridClocks;
    }
    if (const tagMeasureGeometry* g = m_ruler.GetMeasureGeometry(m_ruler.MeasureOfClock(end))) {
        if (g->gridClocks) end = static_cast<uint32_t>((uint64_t{end} + g->gridClocks - 1) / g->gridClocks * g->gridClocks);
    }
    track->ModifyFlagsInRange(start, end - start, kFlagSelected, kFlagSelected, 1);
    const int selected = m_roll.CountSelected(kItemNote | kItemIcon | kItemSinger) + m_ctrlPane.GetSelectedCount();
    // The ruler range is set only when something got selected; the count is returned either way.
    if (m_roll.CountSelected(kItemNote | kItemIcon | kItemSinger) > 0 || m_ctrlPane.HasSelection()) {
        m_ruler.SetTimeRange(start, end);
        RefreshAllPanes();
    }
    return selected;
}

// ---- undo and redo

int CScoreWnd::Undo()
{
    return UndoOrRedo(false);
}

int CScoreWnd::Redo()
{
    return UndoOrRedo(true);
}

// Runs one step of the current track. When the step exchanges ranges, the current range goes into
// the step's other slot (rangeAfter on undo, rangeBefore on redo) so the opposite step can restore
// it. The range to show is read from this direction's slot before the step runs.
int CScoreWnd::UndoOrRedoTrack(CEditTrack& track, bool redo)
{
    StopPlay();
    auto* action = dynamic_cast<CTrackEventUndoAction*>(redo ? track.GetRedoAction() : track.GetUndoAction());
    const bool events = action && action->EventBuffer();
    const bool oneList = action && action->ControllerBuffer();
    const bool lists = action && action->HasBreakPointBuffers();
    const bool range = HasTimeRange();
    // Whether the step brings back the range it was made under (undo) or left (redo).
    bool exchangeRange = false;
    // A step with events and a single controller buffer never exchanges ranges. Events alone
    // exchange on redo, with break point buffers, with a singer on the clipboard or while a range
    // exists. Break points alone always exchange.
    if (events && oneList) {
        exchangeRange = false;
    } else if (events) {
        exchangeRange = redo || lists || ClipboardHoldsSinger() || range;
    } else if (lists) {
        exchangeRange = true;
    }
    if (exchangeRange && action) {
        uint32_t* keep = redo ? action->rangeBefore : action->rangeAfter;
        keep[0] = m_ruler.GetRangeStart();
        keep[1] = m_ruler.GetRangeEnd();
    }
    // The action survives the step: the manager keeps it for the other direction.
    uint32_t restored[2] = {0, 0};
    // The range to restore is copied out before the step runs.
    if (action) {
        const uint32_t* from = redo ? action->rangeAfter : action->rangeBefore;
        restored[0] = from[0];
        restored[1] = from[1];
    }
    const int done = redo ? track.Redo() : track.Undo();
    if (!done) return 0;
    if (exchangeRange) m_ruler.SetTimeRange(restored[0], restored[1]);
    MarkCurrentTrackModified(true);
    UpdateSongExtent();
    UpdateScrollBars();
    // The roll is redrawn unless the step held only a single controller buffer.
    if (events || !oneList) m_roll.InvalidateAll(true);
    // A restored range counts as shown only when both ends are non-zero.
    const bool rangeShown = restored[0] != 0 && restored[1] != 0;
    // The control pane refreshes for controller steps and for event steps that brought back a
    // range (on redo only when that range is shown). It always refreshes in the singer and
    // velocity lanes.
    if (oneList || lists || (events && exchangeRange && (!redo || rangeShown)) ||
        m_ctrlPane.GetLaneType() == kLaneSinger || m_ctrlPane.GetLaneType() == kLaneVelocity) {
        m_ctrlPane.Refresh();
    }
    update();
    return 1;
}

int CScoreWnd::UndoOrRedo(bool redo)
{
    // m_undoRunning and the playback's flag stay set for the whole step. Both are cleared before
    // the buttons are updated and any message shows.
    m_undoRunning = true;
    if (m_playback) m_playback->SetUndoRunning(true);
    int result = -1;
    CEditTrack* track = CurrentEditTrack();
    // The current track's steps come before the sequence-wide ones. A result of -1 means neither
    // had a step and only beeps; 0 means the step failed and shows a message.
    if (track && (redo ? track->CanRedo() : track->CanUndo())) {
        result = UndoOrRedoTrack(*track, redo);
    } else if (m_undo && (redo ? m_undo->CanRedo() : m_undo->CanUndo())) {
        result = redo ? m_undo->Redo() : m_undo->Undo();
        if (result && m_playback) {
            // After a sequence-wide step, the tracks' send flags are toggled and the send state is
            // marked changed.
            m_playback->ToggleTrackSendFlags();
            m_playback->MarkSendStateChanged(-1, 1);
        }
    }
    m_undoRunning = false;
    if (m_playback) m_playback->SetUndoRunning(false);
    UpdateEditButtons();
    if (result == 0) {
        Exclaim(redo ? "Failed to redo !" : "Failed to undo !");
    } else if (result < 0) {
        Beep();
    }
    return result;
}

// ---- sequence-wide undo steps: bar edits

bool CScoreWnd::FillBarEditAction(CBarEditUndoAction& action, bool sequenceState)
{
    // Takes a snapshot of every track. For sequence-wide steps it also takes the sequence header
    // and a copy of the master track. Any failed snapshot or copy gives false with the action only
    // partly filled.
    action.snapshots.clear();
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        std::unique_ptr<tagTrackSnapshot> snapshot = m_roll.GetTrackAt(i)->CreateTrackSnapshot();
        if (!snapshot) return false;
        action.snapshots.push_back(std::move(snapshot));
    }
    if (sequenceState) {
        if (!m_sequence) return false;
        action.header = std::make_unique<tagSequenceHeaderInfo>();
        m_sequence->GetSequenceHeader(action.header.get());
        action.masterTrack = CloneMasterTrack(m_sequence->GetMasterTrack());
        if (!action.masterTrack) return false;
    }
    return true;
}

int CScoreWnd::ExchangeTracks(CBarEditUndoAction& action, bool sequenceState)
{
    StopPlay();
    // The action must hold one snapshot per current track, in roll order.
    if (static_cast<int>(action.snapshots.size()) != m_roll.GetTrackCount()) return 0;
    // Everything the exchange needs is made before anything changes.
    std::vector<std::unique_ptr<tagTrackSnapshot>> now;
    // These snapshots of the present state are what the action holds after the exchange, so the
    // same call serves both undo and redo.
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        std::unique_ptr<tagTrackSnapshot> snapshot = m_roll.GetTrackAt(i)->CreateTrackSnapshot();
        if (!snapshot) return 0;
        now.push_back(std::move(snapshot));
    }
    std::unique_ptr<CMasterTrack> master;
    tagSequenceHeaderInfo header{};
    if (sequenceState) {
        if (!m_sequence || !action.masterTrack || !action.header) return 0;
        master = CloneMasterTrack(m_sequence->GetMasterTrack());
        if (!master) return 0;
        m_sequence->GetSequenceHeader(&header);
    }
    // The tracks take the action's state, and the action then holds the state the tracks had. The
    // header and master track are exchanged the same way.
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        m_roll.GetTrackAt(i)->RestoreTrackSnapshot(action.snapshots[static_cast<size_t>(i)].get());
    }
    action.snapshots = std::move(now);
    if (sequenceState) {
        m_sequence->SetSequenceHeader(action.header.get());
        // The saved master track is copied into the sequence's own master track, and the ruler is
        // bound to it again below.
        CopyMasterTrack(m_sequence->GetMasterTrack(), action.masterTrack.get());
        action.masterTrack = std::move(master);
        *action.header = header;
    }
    // Undo and redo both exchange the flag: a redo that stored a constant would lose an
    // earlier unsaved edit's mark after a further undo.
    const int modified = GetModified(-1);
    // If the sequence is modified and the action holds 0, an undo leaves the sequence at 0 and the
    // action at 1; a redo brings the 1 back.
    SetModified(-1, action.GetModified());
    action.SetModified(modified);
    InvalidateTrackWaves(-1);
    if (sequenceState) m_ruler.SetSequence(m_sequence->GetMasterTrack(), m_undo.get());
    RefreshAfterTimeEdit();
    // For a track-only step, such as the one SetDynamicsMode records, the mode read from track 0
    // is passed to the control pane and the icon palette.
    if (!sequenceState && m_roll.GetTrackCount() > 0) {
        const int mode = m_roll.GetTrackAt(0)->GetDynamicsMode();
        m_ctrlPane.OnDynamicsModeChanged(mode, false);
        if (IIconPaletteHost* palette = IconPalette()) palette->SetDynamicsMode(mode);
    }
    return 1;
}

int CScoreWnd::SwapTrackObjects(CBarEditUndoAction* action)
{
    return action ? ExchangeTracks(*action, false) : 0;
}

int CScoreWnd::RedoTrackObjects(CBarEditUndoAction* action)
{
    // Undo and redo are both a single exchange, so each redo calls its undo.
    return SwapTrackObjects(action);
}

int CScoreWnd::SwapSequenceState(CBarEditUndoAction* action)
{
    return action ? ExchangeTracks(*action, true) : 0;
}

int CScoreWnd::RedoSequenceState(CBarEditUndoAction* action)
{
    return SwapSequenceState(action);
}

// ---- sequence-wide undo steps: user icons (by the icon's status)

namespace {

bool IsPaletteIcon(const CIconPaletteUndoAction* action)
{
    // The top 8 bits of the icon id are taken as its status. Only statuses 1 to 5 are handled, and
    // a null action gives 0 and is refused.
    const int status = action ? static_cast<int>(action->iconId >> 24) : 0;
    return status >= 1 && status <= 5;
}

}  // namespace

int CScoreWnd::UndoAddUserIcon(CIconPaletteUndoAction* action)
{
    IIconPaletteHost* palette = IconPalette();
    return palette && IsPaletteIcon(action) ? palette->RemoveUserIcon(action) : 0;
}

int CScoreWnd::RedoAddUserIcon(CIconPaletteUndoAction* action)
{
    IIconPaletteHost* palette = IconPalette();
    return palette && IsPaletteIcon(action) ? palette->RestoreUserIcon(action) : 0;
}

int CScoreWnd::UndoDeleteUserIcon(CIconPaletteUndoAction* action)
{
    // Undoing a delete restores the icon as redoing an add does, and redoing a delete removes it
    // as undoing an add does.
    return RedoAddUserIcon(action);
}

int CScoreWnd::RedoDeleteUserIcon(CIconPaletteUndoAction* action)
{
    return UndoAddUserIcon(action);
}

int CScoreWnd::UndoReplaceUserIcon(CIconPaletteUndoAction* action)
{
    IIconPaletteHost* palette = IconPalette();
    // A replacement is a swap, so undo and redo both call SwapUserIcon.
    return palette && IsPaletteIcon(action) ? palette->SwapUserIcon(action) : 0;
}

int CScoreWnd::RedoReplaceUserIcon(CIconPaletteUndoAction* action)
{
    return UndoReplaceUserIcon(action);
}

// ---- bars

void CScoreWnd::OnInsertBarsCommand()
{
    if (!m_sequence || !m_services.dialogs) return;
    InsertBarsFields fields;
    fields.lowest = 0;
    const uint32_t length = m_sequence->GetObjectLength(nullptr);
    tagSongPosition end{};
    m_ruler.ClockToSongPosition(length, end);
    // The highest insert position is the sequence end's measure, plus one when the end falls
    // inside a measure. An end at measure 7 beat 2 gives 8; an end at measure 7 beat 0 tick 0
    // gives 7. It is never less than 1.
    int highest = end.measure + ((end.beat != 0 || end.tick != 0) ? 1 : 0);
    highest = std::max(highest, fields.lowest + 1);
    // A sequence reaching kLastSongMeasure leaves no room for another bar.
    if (highest >= kLastSongMeasure) {
        Exclaim("Too long sequence. Reduce some measures.");
        return;
    }
    fields.highest = highest;
    tagSongPosition cursor{};
    m_ruler.ClockToSongPosition(m_ruler.m_cursorClock, cursor);
    // The default is the cursor's measure, clamped into 0..highest, with one bar.
    fields.position = std::clamp(cursor.measure, fields.lowest, fields.highest);
    fields.count = 1;
    if (m_services.dialogs->InsertBars(this, fields) != cx::IDOK) return;
    // The dialog's own bounds: within the range, at most 32 bars, never past the last measure.
    if (fields.position < fields.lowest || fields.position > fields.highest || fields.count < 1 || fields.count > 32 ||
        fields.highest + fields.count > kLastSongMeasure) {
        return;
    }
    InsertBars(fields.position, fields.count, true);
}

bool CScoreWnd::BeginBarEdit(bool withUndo, std::unique_ptr<CBarEditUndoAction>& action)
{
    // Without undo, action stays null and the edit goes ahead. With undo, a sequence-wide step is
    // filled before anything changes.
    if (!withUndo) return true;
    action = std::make_unique<CBarEditUndoAction>(this, 2);
    return FillBarEditAction(*action, true);
}

int CScoreWnd::EndBarEdit(std::unique_ptr<CBarEditUndoAction> action, int result)
{
    // The step is added only when there is one. The refresh and the modified mark follow whatever
    // result the edit had.
    if (action) m_undo->AddAction(std::move(action));
    RefreshAfterTimeEdit();
    MarkSequenceModified(true);
    return result;
}

int CScoreWnd::InsertBars(int measure, int count, bool withUndo)
{
    if (!m_sequence || count <= 0) return 0;
    std::unique_ptr<CBarEditUndoAction> action;
    if (!BeginBarEdit(withUndo, action)) return 0;
    // The inserted span is count measures of the signature at the measure before the insertion
    // point. With a 1920-clock measure and count 2, every track gets 3840 clocks at the measure's
    // start clock. A track that fails sets the result to 0, but the other tracks still get the
    // time.
    const uint32_t start = m_ruler.SongPositionToClock(measure, 0, 0);
    const uint32_t span = CSequenceObject::MeasureLength(m_ruler.GetTimeSignature(measure - 1)) * static_cast<uint32_t>(count);
    m_ruler.InsertMeasures(measure, count);
    int result = 1;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        if (!EditTrackTime(*m_roll.GetTrackAt(i), start, span, true)) result = 0;
    }
    return EndBarEdit(std::move(action), result);
}

void CScoreWnd::OnDeleteBarsCommand()
{
    if (!m_sequence || !m_services.dialogs) return;
    DeleteBarsFields fields;
    fields.lowest = 0;
    tagSongPosition end{};
    m_ruler.ClockToSongPosition(m_sequence->GetObjectLength(nullptr), end);
    // The deletable end is one measure past the sequence end's measure, at least 1 and at most
    // kLastSongMeasure.
    fields.highestEnd = std::min(std::max(end.measure + 1, fields.lowest + 1), kLastSongMeasure);
    tagSongPosition cursor{};
    m_ruler.ClockToSongPosition(m_ruler.m_cursorClock, cursor);
    fields.start = std::max(cursor.measure, fields.lowest);
    // The default is the cursor's measure alone; when that passes the end, it is pulled back to
    // the last measure. With highestEnd 6 and the cursor at measure 9, the dialog opens on 5..6.
    fields.end = std::max(fields.start + 1, 1);
    if (fields.end > fields.highestEnd) {
        fields.end = fields.highestEnd;
        fields.start = std::max(fields.lowest, fields.end - 1);
    }
    if (m_services.dialogs->DeleteBars(this, fields) != cx::IDOK) return;
    // A cancelled dialog or a span outside the bounds changes nothing; the count is end minus
    // start.
    if (fields.start < fields.lowest || fields.end > fields.highestEnd || fields.end <= fields.start) return;
    DeleteBars(fields.start, fields.end - fields.start, true);
}

int CScoreWnd::DeleteBars(int measure, int count, bool withUndo)
{
    if (!m_sequence || count <= 0) return 0;
    std::unique_ptr<CBarEditUndoAction> action;
    if (!BeginBarEdit(withUndo, action)) return 0;
    // Both clocks are read before the ruler drops the measures, while they still give the old
    // positions.
    const uint32_t start = m_ruler.SongPositionToClock(measure, 0, 0);
    const uint32_t end = m_ruler.SongPositionToClock(measure + count, 0, 0);
    m_ruler.DeleteMeasures(measure, count, true);
    int result = 1;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        POSITION pos = track->GetFirstItemPosition(kItemAll);
        while (CEditItem* item = pos ? track->GetNextItem(pos, kItemAll) : nullptr) {
            // Items that start inside the span go. Items that start before it keep their place
            // even if they reach into it.
            if (item->GetClock() >= start && item->GetClock() < end) item->ModifyFlags(kFlagDelete, 0);
        }
        track->DeleteMarkedEvents(0);
        track->DeleteMarkedSingers(0);
        track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        // The span's points would gather at its start.
        if (start > 0) track->RemoveBreakPoints(static_cast<int32_t>(start) - 1, static_cast<int32_t>(end));
        // Removing the span's time then moves later content back by end - start.
        if (!EditTrackTime(*track, start, end - start, false)) result = 0;
    }
    // When a shown marker falls inside the deleted span, both markers are hidden and the region is
    // reset to run from measure 0 to measure 1.
    const auto inside = [&](uint32_t clock) { return clock >= start && clock < end; };
    if ((m_ruler.IsStartMarkerShown() && inside(m_ruler.GetStartMarker())) ||
        (m_ruler.IsEndMarkerShown() && inside(m_ruler.GetEndMarker()))) {
        m_ruler.ShowStartMarker(false);
        m_ruler.ShowEndMarker(false);
        m_ruler.SetRegion(m_ruler.SongPositionToClock(0, 0, 0), m_ruler.SongPositionToClock(1, 0, 0));
    }
    return EndBarEdit(std::move(action), result);
}

// ---- pre-measure

void CScoreWnd::OnPreMeasureCommand()
{
    if (!m_sequence || !m_services.dialogs) return;
    PreMeasureFields fields;
    const int old = m_ruler.GetPreMeasures();
    fields.preMeasures = old;
    if (m_services.dialogs->PreMeasure(this, fields) != cx::IDOK) return;
    // A cancelled dialog, an unchanged count or a count below 1 changes nothing.
    if (!fields.modified || fields.preMeasures == old || fields.preMeasures < 1) return;
    CMasterTrack* master = m_sequence->GetMasterTrack();
    const uint32_t oldEnd = master ? master->MeasureToTicks(static_cast<uint32_t>(old)) : 0;
    bool inside = false;
    if (master) {
        // Master events after clock 0 and before the end of the old pre-measures are dropped by
        // ChangePreMeasure, so the user is asked to confirm first.
        for (const MasterEvent& e : ReadMasterEvents(*master)) inside = inside || (e.clock > 0 && e.clock < oldEnd);
    }
    if (inside && cx::MessageBox("Master track events were found in premeasure.\nThese events will be deleted.\nContinue?",
                                 kEditorCaption, cx::MB_OKCANCEL | cx::MB_ICONQUESTION) != cx::IDOK) {
        return;
    }
    // The new count is stored in the settings before the song is moved.
    if (m_services.settings) m_services.settings->SetPreMeasure(fields.preMeasures);
    ChangePreMeasure(fields.preMeasures, old);
    m_ruler.SetPreMeasures(fields.preMeasures);
    RefreshAfterTimeEdit();
    MarkSequenceModified(true);
}

void CScoreWnd::ChangePreMeasure(int newCount, int oldCount)
{
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    if (!master) return;
    // N is the new pre-measure length in clocks, measured in the initial signature. O is where the
    // old pre-measures end, and every clock after 0 moves by N - O. When one 1920-clock
    // pre-measure grows to two, O is 1920, N is 3840 and everything moves by 1920. The size of the
    // shift is inserted for a positive delta and removed for a negative one.
    const uint32_t L = CSequenceObject::MeasureLength(master->GetInitialTimeSig());
    const int64_t N = int64_t{newCount} * L;
    const uint32_t O = master->MeasureToTicks(static_cast<uint32_t>(oldCount));
    const int64_t delta = N - O;
    const auto moved = [&](uint32_t clock) {
        return static_cast<uint32_t>(std::clamp<int64_t>(int64_t{clock} + delta, 0, kMaxClock));
    };

    // The master track: the tempo and signature in force at the old song top stay at the new one.
    MasterEventList events = ReadMasterEvents(*master);
    // For tempo and for signature, when no event sits exactly at O, the last one before O is
    // copied to O. The value in force at the old song top then survives the removal of the
    // pre-measure events and ends up at N.
    for (uint32_t kind : {kMasterTempo, kMasterTimeSignature}) {
        const MasterEvent* last = nullptr;
        bool atTop = false;
        for (const MasterEvent& e : events) {
            if (!e.Is(kind)) continue;
            if (e.clock < O) last = &e;
            if (e.clock == O) atTop = true;
        }
        if (!atTop && last) {
            // The entry is copied out before the insertion, because the insertion changes the list
            // that last points into.
            const tagMasterEventEntry entry = last->entry;
            InsertMasterEvent(events, O, entry);
        }
    }
    MasterEventList kept;
    for (MasterEvent e : events) {
        // Events strictly inside the old pre-measures are dropped. Those at 0 stay put; the rest
        // move and are clamped to 0..kMaxClock.
        if (e.clock > 0 && e.clock < O) continue;
        if (e.clock > 0) e.clock = moved(e.clock);
        kept.push_back(e);
    }
    WriteMasterEvents(*master, kept);

    // Each track: the singer in force at the old song top goes there; the rest of the old
    // pre-measure's singers go; then everything after clock 0 moves.
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        const CEditSingerItem* atTop = track->FindSingerAt(O);
        // When the singer found is not exactly at O, a copy of the last singer inside the old
        // pre-measures is put at O.
        if (!atTop || atTop->GetClock() != O) {
            CEditSingerItem* lastSinger = nullptr;
            POSITION pos = track->GetFirstSingerPosition();
            while (CEditSingerItem* singer = pos ? track->GetNextSinger(pos) : nullptr) {
                if (singer->GetClock() > 0 && singer->GetClock() < O) lastSinger = singer;
            }
            if (lastSinger && lastSinger->GetIconObject()) {
                std::unique_ptr<CIconObject> copy = CloneIconObject(*lastSinger->GetIconObject());
                if (copy) track->InsertSinger(O, std::move(copy), 0);
            }
        }
        track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        POSITION pos = track->GetFirstSingerPosition();
        while (CEditSingerItem* singer = pos ? track->GetNextSinger(pos) : nullptr) {
            if (singer->GetClock() > 0 && singer->GetClock() < O) singer->ModifyFlags(kFlagDelete, 0);
        }
        track->DeleteMarkedSingers(0);
        track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        // Time at clock 1 moves everything after clock 0 (the singer at 0 stays).
        if (delta != 0) EditTrackTime(*track, 1, static_cast<uint32_t>(delta > 0 ? delta : -delta), delta > 0);
        track->SetModified(1);
    }
}

// ---- dynamics mode

void CScoreWnd::OnDynamicsModeCommand()
{
    // The current mode is read from track 0; without tracks nothing happens.
    if (!m_sequence || !m_services.dialogs || m_roll.GetTrackCount() == 0) return;
    EndPaneEdits();
    const int current = m_roll.GetTrackAt(0)->GetDynamicsMode();
    int mode = current;
    if (m_services.dialogs->DynamicsMode(this, mode) != cx::IDOK || mode == current) return;
    if (cx::MessageBox("Do you want to change Dynamics Mode ?", kEditorCaption, cx::MB_YESNO | cx::MB_ICONQUESTION) != cx::IDYES) {
        return;
    }
    // The check runs only when switching from mode 0 to mode 1, and only for tracks whose play
    // mode is 0 or 1. Any track that fails verification cancels the whole change.
    if (current == 0 && mode == 1) {
        // Every track the change will affect must be free of singer and dynamics errors.
        for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
            CEditTrack* track = m_roll.GetTrackAt(i);
            if (track->GetPlayMode() != 0 && track->GetPlayMode() != 1) continue;
            if (m_services.dialogs->VerifyTrack(this, track, 32) != 0) return;
        }
    }
    SetDynamicsMode(mode, true);
}

int CScoreWnd::ConvertDynamicsMode(int mode)
{
    return m_roll.SetDynamicsMode(mode);
}

int CScoreWnd::SetDynamicsMode(int mode, bool withUndo)
{
    // The step covers the tracks only. When the snapshots cannot be taken, the mode still changes,
    // without an undo step.
    std::unique_ptr<CBarEditUndoAction> action;
    if (withUndo) {
        action = std::make_unique<CBarEditUndoAction>(this, 1);
        if (!FillBarEditAction(*action, false)) action.reset();
    }
    if (ConvertDynamicsMode(mode)) {
        if (action) m_undo->AddAction(std::move(action));
        UpdateSongExtent();
        UpdateScrollBars();
        RefreshAllPanes();
        m_ctrlPane.OnDynamicsModeChanged(mode, false);
        MarkSequenceModified(true);
    }
    // The palette takes the new mode even when the conversion fails, and the result is always 1.
    if (IIconPaletteHost* palette = IconPalette()) palette->SetDynamicsMode(mode);
    return 1;
}

// ---- randomize

void CScoreWnd::OnRandomizeCommand()
{
    CEditTrack* track = CurrentEditTrack();
    if (!m_sequence || !m_services.dialogs || !track) return;
    // A track that fails verification is refused with a message before the dialog opens.
    if (m_services.dialogs->VerifyTrack(this, track, 8) != 0) {
        cx::MessageBox("Some notes and/or events are overlapped. Normalize this track first.", kEditorCaption,
                       cx::MB_OK | cx::MB_ICONINFORMATION);
        return;
    }
    RandomizeFields fields;
    fields.settings = m_randomize;
    tagSongPosition end{};
    m_ruler.ClockToSongPosition(m_sequence->GetObjectLength(nullptr), end);
    // The dialog's limits run from measure 0 to the sequence end's measure, at least 1.
    fields.settings.limitStart = {0, 0, 0};
    fields.settings.limitEnd = {std::max(end.measure, 1), 0, 0};
    fields.gridManager = &m_ruler.GetGridManager();
    fields.preMeasures = m_ruler.GetPreMeasures();
    if (m_services.dialogs->Randomize(this, fields) != cx::IDOK) return;
    // The chosen settings are kept for next time even when the region turns out empty.
    m_randomize = fields.settings;
    const auto clockOf = [&](const std::array<int, 3>& p) { return m_ruler.SongPositionToClock(p[0], p[1], p[2]); };
    const uint32_t start = clockOf(m_randomize.regionStart);
    const uint32_t stop = clockOf(m_randomize.regionEnd);
    // A region whose end is not after its start does nothing.
    if (stop <= start) return;
    RandomizeRegion(start, stop - start, m_randomize, true);
}

int CScoreWnd::RandomizeRegion(uint32_t start, uint32_t length, const ScoreRandomizeSettings& settings, bool withUndo)
{
    CEditTrack* track = CurrentEditTrack();
    if (!track || !m_services.dialogs) return 0;
    std::unique_ptr<IScoreRandomizer> randomizer = m_services.dialogs->CreateRandomizer();
    if (!randomizer) return 0;
    std::unique_ptr<CTrackEventUndoAction> action;
    // With undo, the step saves only what the enabled parts will change: the events for the shift
    // and the pitch bend list for the fluctuation.
    if (withUndo) {
        action = track->CreateUndoAction(kUndoRandomize);
        if (action && settings.shiftEnabled) track->SaveEventsToUndoAction(action.get());
        if (action && settings.fluctuationEnabled) {
            if (const CBreakPointList* bends = track->GetBreakPointList(kPitchBendList, 1)) {
                track->AddBreakPointsToUndoAction(action.get(), bends, kPitchBendList);
            }
        }
    }
    randomizer->SetSpread(start, length, m_ruler.GetSongTopClock());
    bool shifted = false;
    bool fluctuated = false;
    if (settings.shiftEnabled) {
        shifted = randomizer->ApplyToEvent(track, settings.shiftLevel) != 0;
        m_roll.InvalidateAll(true);
    }
    if (settings.fluctuationEnabled) {
        fluctuated = randomizer->ApplyPitchFluctuation(track, settings.resolution, settings.pattern, settings.value) != 0;
        if (m_ctrlPane.GetLaneType() == kLanePitchBend) m_ctrlPane.Refresh();
    }
    // The track is marked modified whether or not either part changed it.
    MarkCurrentTrackModified(true);
    // A part that changed the track keeps its undo step even when the other part failed.
    if (shifted || fluctuated) {
        track->CommitEdit(std::move(action));
        return 1;
    }
    return 0;
}


// ---- user icons the palette no longer has

namespace {

// The icon that stands in for one the database no longer knows: the preset it was made from,
// else the database's default of its kind; null when neither exists.
std::unique_ptr<CIconObject> OriginalIcon(const CIconObject& old)
{
    // The replacement is the preset the icon came from (its status, articulation and original
    // variation) when the database still knows it. Otherwise it is the default id for the old
    // icon's id; an id of 0 gives null.
    const uint32_t original = CArdelDBManager::MakeIconID(old.GetStatus(), old.GetArticulation(), old.GetOriginalVariation());
    uint32_t id = theQPL.LookupIconOverview(original, nullptr) ? original : theQPL.ConvertToDefaultIconID(old.GetIconID());
    if (id == 0) return nullptr;
    std::unique_ptr<CIconObject> icon(theQPL.CreateIconObject(id));
    if (icon) theQPL.LoadIconParameter(icon.get());
    return icon;
}

bool IsMissing(const CIconObject* icon)
{
    // A null icon does not count as missing.
    return icon && !theQPL.LookupIconOverview(icon->GetIconID(), nullptr);
}

}  // namespace

bool CScoreWnd::RevertMissingUserIcons(uint32_t iconId, uint32_t variation)
{
    // In every track, replaces each note head, vibrato or standalone icon that the database no
    // longer knows with the icon OriginalIcon gives, carrying over the old icon's settings. It
    // shows one message if anything changed, and reverts the automatic vibrato type when that type
    // is the given icon.
    bool replaced = false;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        bool changed = false;
        bool again = true;
        // Note heads and vibratos are replaced in place, so the walk goes on. A standalone icon is
        // deleted and inserted again, which changes the list, so the walk starts over on this
        // track.
        while (again) {
            again = false;
            POSITION pos = track->GetFirstItemPosition(kItemNote | kItemIcon);
            while (pos && !again) {
                POSITION here = pos;
                CEditItem* item = track->GetNextItem(pos, kItemNote | kItemIcon);
                if (!item) break;
                if (item->GetType() == kItemNote) {
                    auto* note = static_cast<CEditNoteItem*>(item);
                    CEditIcon* head = note->GetNoteHeadIcon();
                    if (head && IsMissing(head->GetIconObject())) {
                        const CIconObject* old = head->GetIconObject();
                        std::unique_ptr<CIconObject> icon = OriginalIcon(*old);
                        if (icon) {
                            // Duration and attack depth carry over only when both the old and the
                            // new icon have that kind of parameter.
                            auto* from = dynamic_cast<const CIconNoteParameters*>(old);
                            if (auto* to = dynamic_cast<CIconNoteParameters*>(icon.get()); to && from) {
                                to->SetDuration(from->GetDuration());
                            }
                            auto* fromAttack = dynamic_cast<const CIconNoteAttack*>(old);
                            if (auto* toAttack = dynamic_cast<CIconNoteAttack*>(icon.get()); toAttack && fromAttack) {
                                toAttack->SetDepth(fromAttack->GetDepth());
                            }
                            track->SetNoteHeadIcon(here, std::move(icon));
                            changed = true;
                        }
                    }
                    CEditVibratoIcon* vibrato = note->GetVibratoIcon();
                    if (vibrato && IsMissing(vibrato->GetIconObject())) {
                        const CIconObject* old = vibrato->GetIconObject();
                        std::unique_ptr<CIconObject> icon = OriginalIcon(*old);
                        if (icon) {
                            auto* from = dynamic_cast<const CIconVibrato*>(old);
                            if (auto* to = dynamic_cast<CIconVibrato*>(icon.get()); to && from) {
                                *to->GetDepthBPList() = *from->GetDepthBPList();
                                *to->GetRateBPList() = *from->GetRateBPList();
                                to->SetStartDepth(from->GetStartDepth());
                                to->SetStartRate(from->GetStartRate());
                            }
                            // The old vibrato's length and the note's vibrato delay are kept.
                            const uint32_t length = old->GetLength();
                            track->SetVibratoIcon(here, std::move(icon), length, note->GetVibratoDelay());
                            changed = true;
                        }
                    }
                } else {
                    auto* iconItem = static_cast<CEditIconItem*>(item);
                    const CIconObject* old = iconItem->GetIconObject();
                    // An icon that is present, or that has no replacement, is passed over.
                    if (!IsMissing(old)) continue;
                    std::unique_ptr<CIconObject> icon = OriginalIcon(*old);
                    if (!icon) continue;
                    auto* from = dynamic_cast<const CIconDynamics*>(old);
                    if (auto* to = dynamic_cast<CIconDynamics*>(icon.get()); to && from) {
                        to->SetStartDynamics(from->GetStartDynamics());
                        to->SetEndDynamics(from->GetEndDynamics());
                        *to->GetDynamicsBPList() = *from->GetDynamicsBPList();
                    }
                    icon->SetLength(old->GetLength());
                    const uint32_t clock = iconItem->GetClock();
                    const uint32_t row = iconItem->GetNoteNumber();
                    // Marks are cleared first so that only this icon is deleted; its clock and row
                    // were read above, before the item is gone.
                    track->ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
                    iconItem->ModifyFlags(kFlagDelete, 0);
                    track->DeleteMarkedEvents(0);
                    track->InsertIcon(clock, row, std::move(icon), 0);
                    changed = true;
                    // The list changed under the walk: this track starts again.
                    again = true;
                }
            }
        }
        if (changed) {
            track->SetModified(1);
            replaced = true;
        }
    }
    if (replaced) {
        MarkSequenceModified(true);
        RefreshAllPanes();
        UpdateNow();
        cx::MessageBox("Some User Icons don't correspond to Expression Library.\nThese Icons will revert to Original Icon Name.",
                       kEditorCaption, cx::MB_OK | cx::MB_ICONINFORMATION);
    }
    // When the automatic vibrato uses the given icon, its type falls back to the same status and
    // articulation with the given variation, or else to the default id, and the setting is saved.
    if (iconId != 0 && static_cast<int32_t>(iconId) == m_autoVibrato.type) {
        const uint32_t original = CArdelDBManager::MakeIconID(CArdelDBManager::StatusFromID(iconId),
                                                              CArdelDBManager::ArticulationFromID(iconId), variation);
        const uint32_t id = theQPL.LookupIconOverview(original, nullptr) ? original : theQPL.ConvertToDefaultIconID(iconId);
        m_autoVibrato.type = static_cast<int32_t>(id);
        if (m_services.settings) m_services.settings->SetAutoVibrato(m_autoVibrato);
        cx::MessageBox("Automatic Vibrato icon will revert to Original Icon Name.", kEditorCaption, cx::MB_OK | cx::MB_ICONINFORMATION);
    }
    return replaced;
}
