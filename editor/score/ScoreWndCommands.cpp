// The score window's command table: every command's update rule (enabled, check mark, radio),
// the commands that no other unit runs (views, grid lines, lyrics to phonemes, the job and
// setting dialogs, skins, lanes, region markers, tool switches, the delete and select-all
// variants), the singer editor of a track with the check of the singers against the voice
// database, the Setting menu's setters, the child controls' notifications (the panes' in-place
// boxes end here) and the key rule that keeps Ctrl shortcuts away from the menus while a time
// range exists.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/WaitCursor.h"
#include "editor/model/EditItem.h"
#include "editor/model/EditTrack.h"
#include "editor/model/TrackEventUndoAction.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/ScoreAppHost.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/model/CrossReferenceMap.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// Skin name used for the default skin command; it is checked against the host's active skin name
// and passed to LoadSkin when that command is chosen.
constexpr const char* kDefaultSkin = "Default";
// Editable flags of the roll's current track.
constexpr uint8_t kHasNotes = 14;
// Single bits of the roll's editable flags, each tested with a bitwise AND against
// GetEditableFlags; a command is enabled when any bit of its mask is set.
constexpr uint8_t kHasHead = 16;
constexpr uint8_t kHasTail = 32;
constexpr uint8_t kHasVibrato = 64;
constexpr uint8_t kHasIconItem = 128;

// The view toggles: command, the roll's view bit, the panel's view button, the flag that
// enables it.
struct ViewToggle {
    // Command id that this row answers, in both UpdateCommandUI and OnTableCommand.
    int command;
    // Bit flipped in the roll's view mask by OnViewCommand and read back for the check mark.
    uint32_t bit;
    // Index of the view button in the panel's view group that mirrors the bit.
    int button;
    // Mask of editable flags; the toggle is enabled only when one of these bits is set and no time
    // range exists.
    uint8_t needs;
};
// Shared by the update rule, the command handler and UpdateViewButtons, so a row added here is
// enabled, checked and toggled by all three at once.
constexpr ViewToggle kViewToggles[] = {
    {CScoreWnd::kCmdViewLyrics, CPianoRoll::kViewLyrics, 0, kHasNotes},
    {CScoreWnd::kCmdViewPhoneme, CPianoRoll::kViewPhonemes, 1, kHasNotes},
    {CScoreWnd::kCmdViewVibrato, CPianoRoll::kViewVibratos, 3, kHasVibrato},
    {CScoreWnd::kCmdViewDynamics, CPianoRoll::kViewDynamics, 4, kHasIconItem},
    {CScoreWnd::kCmdViewAttack, CPianoRoll::kViewHeadIcons, 2, kHasHead},
};

// Linear search over the five rows; nullptr means the id is not a view toggle, and callers use
// that to fall through to their other cases.
const ViewToggle* FindViewToggle(int id)
{
    for (const ViewToggle& t : kViewToggles) {
        if (t.command == id) return &t;
    }
    return nullptr;
}

// Inclusive on both ends, so a range written as first..first+4 covers five ids.
bool InRange(int id, int first, int last) { return id >= first && id <= last; }

// Any command other than the pencil or eraser command maps to the arrow tool, which is how the
// toggle in OnToolSwitch returns to the arrow.
int ToolOf(int command)
{
    switch (command) {
    case CScoreWnd::kCmdToolPencil: return CPianoRoll::kPencil;
    case CScoreWnd::kCmdToolEraser: return CPianoRoll::kEraser;
    default: return CPianoRoll::kArrow;
    }
}

// Two thirds of a step for triplets, in whole clocks.
uint32_t GridStep(int divisor, const CScoreWnd::GridChoice& choice)
{
    // With the grid off the step is one clock, so snapping or quantizing has no visible effect.
    if (choice.off) return 1;
    // The divisor is clamped to at least 1 to avoid dividing by zero; divisor 4 gives 480 / 4 =
    // 120 clocks, and divisor 16 gives 30.
    const uint32_t step = 480u / static_cast<uint32_t>(std::max(1, divisor));
    // Integer arithmetic: 120 becomes 120 * 2 / 3 = 80, and 30 becomes 20. The multiply comes
    // before the divide so the result is not truncated early.
    return choice.triplet ? step * 2 / 3 : step;
}

}  // namespace

// ---- creation

void CScoreWnd::InitCommandState()
{
    // The three panes get the stored setting with false as the second argument and without the
    // update() that ShowGridLines performs, because this runs at creation.
    m_gridLines = ShowVerticalGridSetting();
    m_ruler.ShowGridTicks(m_gridLines, false);
    m_roll.SetShowVerticalGrid(m_gridLines, false);
    m_ctrlPane.SetGridVisible(m_gridLines, false);
}

// ---- update rules

int CScoreWnd::WithSynthesisCount() const
{
    // Counts the tracks whose play mode is 1, the mode that the play-with-synthesis command
    // checks.
    int count = 0;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        if (m_roll.GetTrackAt(i)->GetPlayMode() == 1) ++count;
    }
    return count;
}

bool CScoreWnd::OneIconSelected() const
{
    // A selection of exactly one item is required. Passing nullptr asks only for the total count.
    if (m_roll.GetSelectionCounts(nullptr) != 1) return false;
    const CPianoRoll::Target only = m_roll.FindSelected();
    // True only when the single selected target is one of the icon parts from the head part up to
    // the icon-item part.
    return only.part >= CPianoRoll::kPartHead && only.part <= CPianoRoll::kPartIconItem;
}

uint32_t CScoreWnd::RightClickClock() const
{
    // The right-click point is converted to content coordinates and snapped before it is turned
    // into a clock, so a region marker lands on a grid position.
    const int32_t x = m_ruler.SnapScreenPosition(m_ruler.ContentX(m_rightPoint.x()));
    // A point left of clock zero gives a negative clock, which is clamped to 0 before the unsigned
    // cast.
    return static_cast<uint32_t>(std::max(0, m_ruler.ScreenToClock(x)));
}

bool CScoreWnd::RegionClockValid(bool start, uint32_t clock) const
{
    // A new start marker must lie strictly before a shown end marker. With the end at 1920, a
    // start at 1920 is refused. A hidden end marker never blocks.
    if (start) return !m_ruler.IsEndMarkerShown() || clock < m_ruler.GetEndMarker();
    // Likewise, a new end marker must lie strictly after a shown start marker.
    return !m_ruler.IsStartMarkerShown() || clock > m_ruler.GetStartMarker();
}

// Returns the enabled, checked and radio state for a menu item. Ids the window does not own get a
// default-constructed CommandUI rather than the one marked handled, so the caller can look
// elsewhere.
CScoreWnd::CommandUI CScoreWnd::UpdateCommandUI(int id)
{
    CommandUI ui;
    ui.handled = true;
    const bool range = HasTimeRange();
    const bool playing = m_playback && m_playback->IsPlaying();
    const bool document = m_sequence != nullptr;
    const int tracks = m_roll.GetTrackCount();
    CEditTrack* current = m_roll.GetCurrentTrack();
    // Wrapped in a lambda so the editable flags are read only by the cases that need them.
    auto flags = [this] { return m_roll.GetEditableFlags(); };

    if (const ViewToggle* view = FindViewToggle(id)) {
        ui.enabled = !range && (flags() & view->needs) != 0;
        ui.checked = (m_roll.GetViewMask() & view->bit) != 0;
        return ui;
    }
    // Skin ids: the first is the default skin, and each later id maps to names[id -
    // kCmdSkinDefault - 1]. For example, kCmdSkinDefault + 1 maps to names[0].
    if (InRange(id, kCmdSkinDefault, kCmdSkinLast)) {
        IScoreAppHost* app = m_services.app;
        // Without an app host, the window declines these ids.
        if (!app) return CommandUI{};  // the frame's own skin menu
        const std::vector<std::string> names = app->GetSkinNames();
        const std::string active = app->GetSkinName();
        const size_t index = static_cast<size_t>(id - kCmdSkinDefault - 1);
        ui.radio = true;
        ui.checked = id == kCmdSkinDefault ? active == kDefaultSkin : index < names.size() && names[index] == active;
        // An id past the end of the host's skin list stays disabled and unchecked, because the
        // index check fails.
        ui.enabled = id == kCmdSkinDefault || index < names.size();
        return ui;
    }
    // Lane and transport ids are reported as handled with the defaults of a fresh CommandUI.
    if (InRange(id, kCmdLaneFirst, kCmdLaneLast) || InRange(id, kCmdParamLaneFirst, kCmdParamLaneLast)) return ui;
    if (InRange(id, kCmdPlay, kCmdLoop)) return ui;

    switch (id) {
    // ---- file and view
    case kCmdSave:
    case kCmdSaveAs:
    case kCmdZoomIn:
    case kCmdZoomOut:
    case kCmdBeep1:
    case kCmdBeep2: return ui;
    // Wave export needs a document, no time range and no playback.
    case kCmdWaveExport: ui.enabled = document && !range && !playing; return ui;
    case kCmdGridLine:
        ui.enabled = !range;
        ui.checked = m_gridLines;
        return ui;
    case kCmdViewNone: ui.enabled = false; return ui;
    case kCmdViewTail: ui.enabled = !range && (flags() & kHasTail) != 0; return ui;
    case kCmdPhonemeTransform: ui.enabled = !range && (flags() & kHasNotes) != 0; return ui;
    case kCmdPhonemeEdit: ui.enabled = !range && m_roll.CountSelected(kItemNote) > 0; return ui;
    case kCmdUserDictionary:
        ui.enabled = !range && m_services.app && m_services.app->IsUserDictionaryLoaded();
        return ui;

    // ---- edit
    case kCmdUndo: ui.enabled = !range && CanUndo(); return ui;
    case kCmdRedo: ui.enabled = !range && CanRedo(); return ui;
    // With a time range, cut and copy act on the range, so the range check replaces the selection
    // check.
    case kCmdCut: ui.enabled = range ? CanCopyRange() : CanCut(); return ui;
    case kCmdCopy: ui.enabled = range ? CanCopyRange() : CanCopy(); return ui;
    case kCmdPaste: ui.enabled = !range && (CanPaste() || CanPasteRange()); return ui;
    case kCmdSelectAll:
    case kCmdSelectAllEvents:
    case kCmdSelectAllPoints: return ui;
    case kCmdDelete:
        // Enabled when any of the three panes holds a selection; the pane-specific variants below
        // check only their own pane.
        ui.enabled = m_ruler.HasSelection() || m_roll.GetSelectionCounts(nullptr) > 0 || m_ctrlPane.HasSelection();
        return ui;
    case kCmdDeleteRoll: ui.enabled = m_roll.GetSelectionCounts(nullptr) > 0; return ui;
    case kCmdDeleteCtrl: ui.enabled = m_ctrlPane.HasSelection(); return ui;
    case kCmdAddToPalette: ui.enabled = OneIconSelected(); return ui;

    // ---- tracks
    case kCmdTrackManager: ui.enabled = document && !range && !playing; return ui;
    case kCmdTrackRename:
        // Rename also needs the current track's tab to have a non-empty rectangle, the same test
        // BeginTrackRename uses before it opens the box.
        ui.enabled = document && !range && current && !m_tabBar.GetTabRect(GetCurrentTrackIndex()).isEmpty();
        return ui;
    case kCmdTrackCopy:
    case kCmdTrackAdd: ui.enabled = document && !range && tracks < kMaxTracks; return ui;
    // Append, unlike add and copy, stays enabled while a time range exists.
    case kCmdTrackAppend: ui.enabled = document && tracks < kMaxTracks; return ui;
    // The last remaining track cannot be deleted.
    case kCmdTrackDelete: ui.enabled = document && !range && tracks > 1; return ui;
    case kCmdOverlay:
        ui.enabled = document && !range && tracks > 1;
        ui.checked = m_roll.GetShowOtherTracks();
        return ui;
    case kCmdPlayWithSynthesis:
    case kCmdPlayAfterSynthesis:
    case kCmdPlayOff: {
        // Command-to-mode mapping: with synthesis is 1, after synthesis is 0, off is -1.
        const int mode = id == kCmdPlayWithSynthesis ? 1 : id == kCmdPlayAfterSynthesis ? 0 : -1;
        // Without a current track the mode is -2, which matches none of the three, so no radio
        // item is checked.
        const int currentMode = current ? current->GetPlayMode() : -2;
        ui.radio = true;
        ui.checked = currentMode == mode;
        ui.enabled = current && !playing;
        // A fifth track cannot join the ones that play with synthesis.
        if (id == kCmdPlayWithSynthesis && currentMode != 1 && WithSynthesisCount() >= kMaxRealtimeTracks) {
            ui.enabled = false;
        }
        return ui;
    }

    // ---- job and setting
    case kCmdNormalize:
    case kCmdVerify:
    case kCmdDynamicsMode:
    case kCmdPreMeasure:
    case kCmdVibratoSetting:
    case kCmdSingerList: ui.enabled = document && !range && !playing; return ui;
    case kCmdInsertBars:
    case kCmdDeleteBars:
    case kCmdRandomize:
        // Bar insertion, deletion and randomizing also need the sequence to reach at least the
        // ruler's song-top clock.
        ui.enabled = document && !range && !playing &&
                     m_sequence->GetObjectLength(nullptr) >= m_ruler.GetSongTopClock();
        return ui;
    case kCmdHostTempo:
        // Host tempo needs a master track whose output mode is non-zero.
        ui.enabled = document && !playing && m_sequence->GetMasterTrack() &&
                     m_sequence->GetMasterTrack()->GetOutputMode() != 0;
        return ui;
    case kCmdSynthesize:
    case kCmdCustomize:
    case kCmdAppContext: return ui;
    case kCmdStartRegion:
    case kCmdEndRegion: {
        const bool start = id == kCmdStartRegion;
        const bool shown = start ? m_ruler.IsStartMarkerShown() : m_ruler.IsEndMarkerShown();
        ui.checked = shown;
        const uint32_t clock = RightClickClock();
        // A shown marker can always be hidden; a hidden one is enabled only where RegionClockValid
        // accepts the right-click clock.
        ui.enabled = shown || RegionClockValid(start, clock);
        return ui;
    }
    case kCmdToggleStartMarker: ui.checked = m_ruler.IsStartMarkerShown(); return ui;
    case kCmdToggleEndMarker: ui.checked = m_ruler.IsEndMarkerShown(); return ui;
    case kCmdPencilArrow:
        ui.radio = true;
        // These two radio items follow the roll's current tool, which OnToolSwitch toggles.
        ui.checked = m_roll.GetTool() == CPianoRoll::kPencil;
        return ui;
    case kCmdEraserArrow:
        ui.radio = true;
        ui.checked = m_roll.GetTool() == CPianoRoll::kEraser;
        return ui;
    default: return CommandUI{};
    }
}

// ---- commands

bool CScoreWnd::OnTableCommand(int id)
{
    // The two ids with no view bit, none and tail, go to the same handler as the table rows.
    if (FindViewToggle(id) || id == kCmdViewNone || id == kCmdViewTail) {
        OnViewCommand(id);
        return true;
    }
    if (InRange(id, kCmdSkinDefault, kCmdSkinLast)) {
        // Returning false without an app host leaves the skin ids to another handler, matching the
        // update rule.
        if (!m_services.app) return false;
        SelectSkin(id);
        return true;
    }
    if (InRange(id, kCmdLaneFirst, kCmdLaneLast) || InRange(id, kCmdParamLaneFirst, kCmdParamLaneLast)) {
        ClearTimeSelection();
        int type = 0;
        // Plain lanes map to types 1 to 6, so kCmdLaneFirst + 2 gives type 3. Parameter lanes
        // start at 7, so kCmdParamLaneFirst + 1 gives type 8. Any other id keeps type 0 and
        // changes nothing.
        if (id <= kCmdLaneFirst + 5) type = id - kCmdLaneFirst + 1;
        if (id >= kCmdParamLaneFirst) type = id - kCmdParamLaneFirst + 7;
        // Only the control header and graph are repainted, and only when the pane accepted the new
        // type.
        if (type != 0 && m_ctrlPane.SetLaneType(type, true)) update(m_layout.ctrlHeader.united(m_layout.ctrlGraph));
        return true;
    }
    switch (id) {
    case kCmdGridLine: ShowGridLines(!m_gridLines); return true;
    case kCmdPhonemeTransform:
        // Open in-place boxes are ended first so their text is committed before the lyrics are
        // converted.
        EndPaneEdits();
        if (m_roll.ConvertAllLyrics()) MarkCurrentTrackModified(true);
        update(m_layout.roll);
        return true;
    case kCmdPhonemeEdit: OnPhonemeEditCommand(); return true;
    case kCmdUserDictionary:
        // The dictionary check is repeated because a command can arrive without its update rule
        // having been run.
        if (m_services.app && m_services.app->IsUserDictionaryLoaded()) m_services.app->ActivateUserDictionary(this);
        return true;
    case kCmdSelectAllEvents: OnSelectAllEvents(); return true;
    case kCmdSelectAllPoints: OnSelectAllPoints(); return true;
    case kCmdDeleteRoll: OnDeleteRollSelection(); return true;
    case kCmdDeleteCtrl: OnDeleteCtrlSelection(); return true;
    case kCmdAddToPalette: OnAddToPaletteCommand(); return true;
    case kCmdTrackRename: BeginTrackRename(); return true;
    case kCmdOverlay:
        m_roll.SetShowOtherTracks(!m_roll.GetShowOtherTracks());
        update(m_layout.roll);
        return true;
    case kCmdNormalize: OnNormalizeCommand(); return true;
    case kCmdVibratoSetting: OnVibratoSettingCommand(); return true;
    case kCmdSingerList: EditTrackSinger(-1, 0); return true;
    case kCmdCustomize: OnCustomizeCommand(); return true;
    case kCmdStartRegion:
    case kCmdEndRegion: {
        const bool start = id == kCmdStartRegion;
        const uint32_t clock = RightClickClock();
        const bool shown = start ? m_ruler.IsStartMarkerShown() : m_ruler.IsEndMarkerShown();
        // A refused clock beeps instead of placing the marker; the command still counts as
        // handled.
        if (!shown && !RegionClockValid(start, clock)) {
            cx::MessageBeep(cx::MB_OK);
            return true;
        }
        ToggleRegionMarker(start, clock);
        return true;
    }
    // Keyboard toggles pass no clock, so ToggleRegionMarker keeps the ruler's stored region.
    case kCmdToggleStartMarker: ToggleRegionMarker(true, std::nullopt); return true;
    case kCmdToggleEndMarker: ToggleRegionMarker(false, std::nullopt); return true;
    case kCmdAppContext: emit contextMenuRequested(350, 0, QCursor::pos()); return true;
    case kCmdPencilArrow: OnToolSwitch(CPianoRoll::kPencil); return true;
    case kCmdEraserArrow: OnToolSwitch(CPianoRoll::kEraser); return true;
    default: return false;
    }
}

void CScoreWnd::OnViewCommand(int id)
{
    if (const ViewToggle* view = FindViewToggle(id)) {
        // XOR flips just this toggle's bit and leaves the other views as they were.
        const uint32_t mask = m_roll.GetViewMask() ^ view->bit;
        m_roll.SetViewMask(mask);
        // The panel button is checked from the new mask, so it stays in step with the menu check
        // mark.
        m_panel.CheckButton(CScoreButtonPanel::kViewGroup, view->button, (mask & view->bit) != 0);
        update(m_layout.roll);
        return;
    }
    // The two ids without a view bit only let the lyrics button go.
    if (CScoreButtonPanel::IsButtonEnabled(CScoreButtonPanel::kViewGroup, 0)) {
        m_panel.SetButtonState(CScoreButtonPanel::kViewGroup, 0, 0);
    }
}

void CScoreWnd::ShowGridLines(bool show)
{
    // The flag is stored first, because SetGrid and the update rule read m_gridLines.
    m_gridLines = show;
    m_ruler.ShowGridTicks(show, true);
    m_roll.SetShowVerticalGrid(show, true);
    m_ctrlPane.SetGridVisible(show, true);
    update();
}

void CScoreWnd::OnPhonemeEditCommand()
{
    // The first selected note part is the target; a zero position means no note is selected, so
    // the command beeps.
    const CPianoRoll::Target note = m_roll.FindSelected(CPianoRoll::kPartNote);
    if (!note.pos) {
        cx::MessageBeep(cx::MB_OK);
        return;
    }
    EndPaneEdits();
    // The track is marked modified and repainted only when the phoneme editor reports a change.
    if (m_roll.EditNotePhonemes(note.pos)) {
        MarkCurrentTrackModified(true);
        update(m_layout.roll);
    }
}

void CScoreWnd::OnSelectAllEvents()
{
    // The time range, pane edits and ruler selection are cleared first, so the roll's full
    // selection does not mix with them.
    ClearTimeSelection();
    EndPaneEdits();
    m_ruler.DeselectAll();
    m_ctrlPane.ClearSelection();
    m_roll.SelectAll(true);
    // A control pane showing lane type 1 is refreshed, since that lane depends on the roll's
    // selection.
    if (m_ctrlPane.GetLaneType() == 1) m_ctrlPane.Refresh();
    update();
}

void CScoreWnd::OnSelectAllPoints()
{
    ClearTimeSelection();
    EndPaneEdits();
    m_ruler.DeselectAll();
    // Only the control pane's points are selected, so only its header and graph are repainted.
    m_ctrlPane.SelectAll(1);
    update(m_layout.ctrlHeader.united(m_layout.ctrlGraph));
}

void CScoreWnd::OnDeleteRollSelection()
{
    EndPaneEdits();
    // Modified marking and refresh happen only when the roll actually deleted something.
    if (m_roll.DeleteSelection()) {
        MarkCurrentTrackModified(true);
        RefreshAfterEdit();
        update();
    }
}

void CScoreWnd::OnDeleteCtrlSelection()
{
    EndPaneEdits();
    CEditTrack* track = CurrentEditTrack();
    if (!track || !m_ctrlPane.HasSelection()) return;
    // The undo action is created before the delete so the pane can record into it; if deletion
    // fails, the unique_ptr discards it unused.
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(1);
    if (!action) return;
    if (m_ctrlPane.DeleteSelected(action.get())) {
        // Ownership of the action passes to the track only after a successful delete.
        track->CommitEdit(std::move(action));
        m_ctrlPane.Refresh();
        MarkCurrentTrackModified(true);
        RefreshAfterEdit();
    }
}

void CScoreWnd::OnAddToPaletteCommand()
{
    if (!OneIconSelected() || !m_undo) return;
    std::unique_ptr<CIconPaletteUndoAction> action;
    const uint32_t id = m_roll.RegisterSelectedIcon(action);
    if (!id || !action) return;
    // The top byte of the returned id is a status. Only statuses 1 to 5 add the icon to the user
    // palette, yet the undo action is recorded for any non-zero id.
    const uint32_t status = id >> 24;
    if (status >= 1 && status <= 5) {
        if (IIconPaletteHost* palette = IconPalette()) palette->AddUserIcon(id);
    }
    m_undo->AddAction(std::move(action));
}

void CScoreWnd::OnNormalizeCommand()
{
    EndPaneEdits();
    // Nothing is changed unless the normalize dialog returns OK.
    if (!m_services.dialogs || m_services.dialogs->NormalizeNotes(this) != cx::IDOK) return;
    int changed = 0;
    {
        // The wait cursor is scoped to the overlap removal and goes away before the panes refresh.
        CWaitCursor wait;
        changed = m_roll.RemoveOverlaps();
    }
    // Panes are refreshed even when nothing changed; only the modified mark depends on the count.
    if (changed) MarkCurrentTrackModified(true);
    RefreshAfterEdit();
    RefreshAllPanes();
}

void CScoreWnd::OnVibratoSettingCommand()
{
    if (!m_services.dialogs) return;
    // The dialog edits a copy, so a cancel or an unchanged result leaves m_autoVibrato and the
    // stored setting untouched.
    EditorAutoVibrato values = m_autoVibrato;
    int modified = 0;
    if (m_services.dialogs->VibratoSetting(this, values, modified) != cx::IDOK || !modified) return;
    m_autoVibrato = values;
    if (m_services.settings) m_services.settings->SetAutoVibrato(values);
}

// ---- the singer editor

int CScoreWnd::EditTrackSinger(int index, int mode)
{
    // A negative index means the current track; otherwise the roll's track at that index. Returns
    // 0 when there is no track or no dialog service.
    CEditTrack* track = index < 0 ? CurrentEditTrack() : m_roll.GetTrackAt(index);
    if (!track || !m_services.dialogs) return 0;
    // The bank and program of the track's first singer.
    POSITION pos = track->GetFirstSingerPosition();
    CEditSingerItem* first = pos ? track->GetNextSinger(pos) : nullptr;
    auto* icon = first ? dynamic_cast<CIconSinger*>(first->GetIconObject()) : nullptr;
    // A track without a singer icon falls back to its initial language and program 0.
    int language = icon ? icon->GetLanguageCode() : track->GetInitialLanguage();
    int program = icon ? icon->GetProgramCode() : 0;
    std::vector<uint8_t> cells(kSingerCells, 0);
    const int result = m_services.dialogs->SingerEditor(this, mode, language, program, cells.data());
    // -1: the editor could not run and has said so; nothing else to do.
    if (result == -1 || (result & kSingerNoChange)) return 1;
    // Mode 1 with a chosen singer reloads the first singer's icon with the picked language and
    // program.
    if (mode == 1 && (result & kSingerChosen)) {
        CArdelDBManager* database = m_roll.GetIconDatabase();
        if (!icon || !database) return 0;
        const int oldLanguage = icon->GetLanguageCode();
        const int oldProgram = icon->GetProgramCode();
        if (!database->ReloadSingerIcon(icon, language, program)) {
            // The database sets the codes even for a singer it does not know: keep the old one.
            database->ReloadSingerIcon(icon, oldLanguage, oldProgram);
            return 0;
        }
        // The lyrics of the track are read in the language of its first singer.
        track->GetSequenceObject()->SetInitialLanguage(language);
        // Only this track's waves are invalidated, since only its singer changed.
        InvalidateTrackWaves(m_roll.GetTrackIndex(track));
        if (m_ctrlPane.GetLaneType() == kLaneSinger) m_ctrlPane.Refresh();
    }
    // Changed voices can leave any track with a singer the database no longer has, so every track
    // is checked and all waves are invalidated.
    if (result & kSingerVoicesChanged) {
        if (ReloadMissingSingers()) cx::MessageBox(kSingersSetToDefault, "CANTORIX Editor", cx::MB_ICONEXCLAMATION);
        // What was rendered with the old voices is stale.
        InvalidateTrackWaves(-1);
        if (m_ctrlPane.GetLaneType() == kLaneSinger) m_ctrlPane.Refresh();
    }
    update();
    return 1;
}

bool CScoreWnd::ReloadMissingSingers()
{
    CArdelDBManager* database = m_roll.GetIconDatabase();
    if (!database) return false;
    // The singers of the database, as bank << 8 | program, in the map's order.
    std::vector<int> singers;
    // Collects every singer variation the database lists under kIconSinger, keeping the low 16
    // bits of each id.
    CCrossReferenceMap map;
    database->GetVariationReferenceMap(map, kIconSinger, 1);
    for (CCrossReferenceMap::Position p = map.GetHeadPosition(); p;) {
        uint32_t id = 0;
        map.GetNext(p, &id, nullptr);
        singers.push_back(CArdelDBManager::VariationFromID(id) & 0xFFFF);
    }
    // With no singers in the database there is nothing to replace with, so no track is touched.
    if (singers.empty()) return false;
    bool reloaded = false;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        bool first = true;
        // The update clause clears first after the first singer, even when the loop continues
        // early, so only the first singer can set the track's language.
        for (POSITION pos = track->GetFirstSingerPosition(); pos; first = false) {
            auto* icon = dynamic_cast<CIconSinger*>(track->GetNextSinger(pos)->GetIconObject());
            if (!icon) continue;
            const int bank = icon->GetLanguageCode() & 0xFF;
            // Bank 2 with program 5 gives 2 << 8 | 5 = 517, the same packing as the list.
            const int variation = bank << 8 | (icon->GetProgramCode() & 0xFF);
            if (std::find(singers.begin(), singers.end(), variation) != singers.end()) continue;
            // The replacement is the first listed singer of the same bank; if that bank is gone,
            // the first singer of the whole list.
            const auto sameBank = std::find_if(singers.begin(), singers.end(), [bank](int v) { return v >> 8 == bank; });
            const int replacement = sameBank != singers.end() ? *sameBank : singers.front();
            database->ReloadSingerIcon(icon, replacement >> 8, replacement & 0xFF);
            // The first singer decides the track's lyric language, so only its replacement updates
            // the initial language, using the replacement's bank.
            if (first) track->GetSequenceObject()->SetInitialLanguage(replacement >> 8);
            reloaded = true;
        }
    }
    return reloaded;
}

bool CScoreWnd::RevalidateSingers()
{
    // The control pane's singer editor changed the voices: as after the track's singer editor.
    const bool reloaded = ReloadMissingSingers();
    // Waves of all tracks are invalidated even when no singer was replaced.
    InvalidateTrackWaves(-1);
    return reloaded;
}

void CScoreWnd::OnCustomizeCommand()
{
    IScoreAppHost* app = m_services.app;
    if (!m_services.dialogs || !app) return;
    // Layout of the colour array: entry 0 is read back and written unchanged, 1 to 5 are the
    // dialog's colours, 6 is the horizontal stripe flag and 7 the vertical grid flag.
    std::array<uint32_t, 8> values = app->GetScoreColors();
    CustomizeWindowFields fields;
    fields.skinName = app->GetSkinName();
    fields.noteSkinName = app->GetNoteSkinName();
    for (size_t i = 0; i < 5; ++i) fields.colours[i] = values[i + 1];
    fields.stripeHorzGrid = values[6] != 0;
    fields.showVertGrid = values[7] != 0;
    if (m_services.dialogs->CustomizeWindow(this, fields) != cx::IDOK) return;
    // The note skin is reloaded only when its name changed and the host loaded it; a failed load
    // leaves the roll's skin as it was.
    if (fields.noteSkinName != app->GetNoteSkinName() && app->LoadNoteSkin(fields.noteSkinName)) {
        m_roll.RefreshSkin();
    }
    for (size_t i = 0; i < 5; ++i) values[i + 1] = fields.colours[i];
    values[6] = fields.stripeHorzGrid ? 1 : 0;
    values[7] = fields.showVertGrid ? 1 : 0;
    app->SetScoreColors(values);
    // The vertical grid choice is applied at once through ShowGridLines, which also repaints the
    // three panes.
    ShowGridLines(fields.showVertGrid);
    // The roll's cached background is released so it is redrawn with the new colours.
    m_roll.ReleaseBackground();
    RefreshAllPanes();
}

void CScoreWnd::OnToolSwitch(int tool)
{
    // Choosing the tool that is already active switches back to the arrow; otherwise the pencil or
    // eraser command is chosen.
    const int command = m_roll.GetTool() == tool ? kCmdToolArrow : (tool == CPianoRoll::kPencil ? kCmdToolPencil : kCmdToolEraser);
    SetTool(command);
    // The main frame is told the command so its own tool state matches.
    if (m_services.mainFrame) m_services.mainFrame->SetToolCommand(command);
}

// ---- region markers

void CScoreWnd::ToggleRegionMarker(bool start, std::optional<uint32_t> clock)
{
    const bool shown = start ? m_ruler.IsStartMarkerShown() : m_ruler.IsEndMarkerShown();
    // A marker that is being shown at a right-click clock first moves the ruler's region; hiding a
    // marker keeps the region.
    if (!shown && clock) {
        // A hidden marker's clock does not bound the new one: it moves along instead of making
        // the two change places.
        const bool otherShown = start ? m_ruler.IsEndMarkerShown() : m_ruler.IsStartMarkerShown();
        uint32_t from = start ? *clock : m_ruler.GetStartMarker();
        uint32_t to = start ? m_ruler.GetEndMarker() : *clock;
        // Showing a start at 960 while a hidden end sits at 480 gives to < from, so the end is
        // moved to 960 as well, and the region becomes 960 to 960.
        if (!otherShown && to < from) (start ? to : from) = *clock;
        m_ruler.SetRegion(from, to);
    }
    if (start) {
        m_ruler.ShowStartMarker(!shown);
    } else {
        m_ruler.ShowEndMarker(!shown);
    }
    // Both region buttons are re-checked from the ruler after the toggle, so they match whichever
    // marker changed.
    m_panel.CheckButton(CScoreButtonPanel::kRegionGroup, 0, m_ruler.IsStartMarkerShown());
    m_panel.CheckButton(CScoreButtonPanel::kRegionGroup, 1, m_ruler.IsEndMarkerShown());
    update(m_layout.ruler);
    // The play region is applied last, after both markers have their final state.
    HandRegionOn();
}

void CScoreWnd::HandRegionOn() { ApplyPlayRegion(); }

// ---- skins

bool CScoreWnd::SelectSkin(int id)
{
    IScoreAppHost* app = m_services.app;
    if (!app) return false;
    std::string name = kDefaultSkin;
    if (id != kCmdSkinDefault) {
        const std::vector<std::string> names = app->GetSkinNames();
        const size_t index = static_cast<size_t>(id - kCmdSkinDefault - 1);
        // An id past the host's list is refused, as in the update rule.
        if (index >= names.size()) return false;
        name = names[index];
    }
    // Picking the active skin succeeds without reloading.
    if (name == app->GetSkinName()) return true;
    // Pictures are reloaded only after the host has loaded the new skin; a failed load changes
    // nothing here.
    if (!app->LoadSkin(name)) return false;
    ReloadSkinPictures();
    return true;
}

void CScoreWnd::ReloadSkinPictures()
{
    // Order matters: the skin is applied and handed to the panel and tab bar before the layout is
    // recalculated, so the layout uses the new pictures' sizes.
    ApplySkin();
    m_panel.SetSkin(m_services.skin);
    m_tabBar.SetSkin(m_services.skin);
    m_roll.RefreshSkin();
    CalcLayout(rect());
    ApplyLayout();
    RefreshAllPanes();
}

// ---- the Setting menu's choices

void CScoreWnd::SetTool(int command)
{
    const int tool = ToolOf(command);
    // Any time range is dropped before the tool changes.
    ClearTimeSelection();
    m_ruler.SetTool(tool);
    m_roll.SetTool(tool);
    m_ctrlPane.SetEditMode(tool);
    for (int i = 0; i < 3; ++i) {
        if (CScoreButtonPanel::IsButtonEnabled(CScoreButtonPanel::kToolGroup, i)) {
            // Button i is checked when i equals the tool value, so the tool constants double as
            // button indexes 0 to 2. Disabled buttons are skipped.
            m_panel.CheckButton(CScoreButtonPanel::kToolGroup, i, i == tool);
        }
    }
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // The cursor is updated only while the pointer is over the window.
    if (rect().contains(pointer)) {
        m_cursor = CursorAt(pointer);
        setCursor(m_cursor);
    }
}

void CScoreWnd::SetPencilLength(int command, bool dotted, bool triplet)
{
    // Commands kCmdNoteWhole to kCmdNoteWhole + 6 give length indexes 0 to 6; any other command
    // gives -1, meaning no pencil length.
    const int index = InRange(command, kCmdNoteWhole, kCmdNoteWhole + 6) ? command - kCmdNoteWhole : -1;
    // Length 0 is passed on when no length button applies.
    const uint32_t length = index >= 0 ? CSequenceObject::CalcNoteLength(index, dotted ? 1 : 0, triplet ? 1 : 0) : 0;
    m_roll.SetPencilLength(length);
    m_ctrlPane.SetPencilLength(static_cast<int>(length));
    constexpr int lengths = CScoreButtonPanel::kNoteLengthGroup;
    constexpr int modifiers = CScoreButtonPanel::kLengthModifierGroup;
    for (int i = 0; i < 7; ++i) m_panel.CheckButton(lengths, i, i == index);
    if (index >= 0) {
        // Item 0 is Triplet, item 1 Dot.
        m_panel.EnableButton(modifiers, 0, true);
        m_panel.EnableButton(modifiers, 1, true);
        // Dotted takes precedence: triplet is shown checked only when the length is not dotted.
        m_panel.CheckButton(modifiers, 0, triplet && !dotted);
        m_panel.CheckButton(modifiers, 1, dotted);
    } else {
        // Without a length, both modifier buttons are disabled and keep their check state.
        m_panel.EnableButton(modifiers, 0, false);
        m_panel.EnableButton(modifiers, 1, false);
    }
}

void CScoreWnd::SetGrid(const GridChoice& choice)
{
    static constexpr int kDivisors[] = {1, 2, 4, 8, 16};
    // Grid commands kCmdGrid4 to kCmdGrid4 + 4 pick divisors 1 to 16; other commands keep the
    // previous divisor.
    if (InRange(choice.command, kCmdGrid4, kCmdGrid4 + 4)) m_gridDivisor = kDivisors[choice.command - kCmdGrid4];
    // The resolution pairs the current zoom scale with the step from GridStep, narrowed to 16
    // bits.
    const tagGridResolution resolution{kZoomScales[static_cast<size_t>(m_zoomIndex)],
                                       static_cast<uint16_t>(GridStep(m_gridDivisor, choice))};
    m_ruler.SetGridResolution(&resolution);
    constexpr int group = CScoreButtonPanel::kGridGroup;
    m_panel.CheckButton(group, CScoreButtonPanel::kOff, choice.off);
    m_panel.EnableButton(group, CScoreButtonPanel::kDropDown, !choice.off);
    m_panel.EnableButton(group, CScoreButtonPanel::kTriplet, !choice.off);
    if (!choice.off) {
        const auto* at = std::find(std::begin(kDivisors), std::end(kDivisors), m_gridDivisor);
        // The drop-down index is the divisor's position in kDivisors, so divisor 8 selects index
        // 3.
        m_panel.SetGridIndex(static_cast<int>(at - std::begin(kDivisors)));
        m_panel.CheckButton(group, CScoreButtonPanel::kTriplet, choice.triplet);
    }
    // The panes are invalidated only while grid lines are visible, since the new resolution is
    // otherwise not drawn.
    if (m_gridLines) {
        m_ruler.Invalidate();
        m_roll.InvalidateAll(true);
        m_ctrlPane.Refresh();
        update();
    }
}

void CScoreWnd::SetLengthUnit(const GridChoice& choice)
{
    static constexpr int kDivisors[] = {1, 2, 4, 8, 16, 480};
    // The sixth entry, 480, gives a one-clock unit: 480 / 480 = 1.
    if (InRange(choice.command, kCmdLength4, kCmdLength4 + 5)) m_lengthDivisor = kDivisors[choice.command - kCmdLength4];
    m_lengthUnit = GridStep(m_lengthDivisor, choice);
    // The quantize resolution is narrowed to 16 bits, like the grid step.
    m_ruler.GetGridManager().SetQuantizeResolution(static_cast<uint16_t>(m_lengthUnit));
    constexpr int group = CScoreButtonPanel::kQuantizeGroup;
    m_panel.CheckButton(group, CScoreButtonPanel::kOff, choice.off);
    m_panel.EnableButton(group, CScoreButtonPanel::kDropDown, !choice.off);
    m_panel.EnableButton(group, CScoreButtonPanel::kTriplet, !choice.off);
    if (!choice.off) {
        // Only the first five divisors have drop-down entries; for 480 the index is left as it
        // was.
        const auto* at = std::find(std::begin(kDivisors), std::begin(kDivisors) + 5, m_lengthDivisor);
        if (at != std::begin(kDivisors) + 5) m_panel.SetQuantizeIndex(static_cast<int>(at - std::begin(kDivisors)));
        m_panel.CheckButton(group, CScoreButtonPanel::kTriplet, choice.triplet);
    }
}

// ---- the track's rename box

int CScoreWnd::BeginTrackRename()
{
    const int index = GetCurrentTrackIndex();
    // No rename starts without a current track or while a time range exists; returns 0 in those
    // cases and 1 once the box is open.
    if (index < 0 || HasTimeRange()) return 0;
    const QRect tab = m_tabBar.GetTabRect(index);
    if (tab.isEmpty()) return 0;
    if (m_renameBox) {
        // A box left from an earlier rename is cancelled and scheduled for deletion before a new
        // one takes its place.
        m_renameBox->Cancel();
        m_renameBox->deleteLater();
    }
    auto* box = new CInPlaceEdit(this);
    SetDlgCtrlID(box, kIdRenameEdit);
    box->setFrame(false);
    box->SetBkColor(QColor(0xF0, 0xF0, 0xF0));
    box->setFont(m_tabBar.Font());
    box->setGeometry(tab);
    // The box's notifications come back through OnChildNotify under kIdRenameEdit, which ends in
    // OnRenameEnd.
    connect(box, &CInPlaceEdit::command, this, [this](int id, int code) { OnChildNotify(id, code); });
    m_renameBox = box;
    m_renameIndex = index;
    const QString name = m_tabBar.GetTabName(index);
    box->show();
    box->Begin(&name, kMaxRenameLength);
    // The modified flag is cleared after Begin fills in the old name, so only typing counts as a
    // change.
    box->setModified(false);
    return 1;
}

void CScoreWnd::OnRenameEnd()
{
    CInPlaceEdit* box = m_renameBox.data();
    // A notification that arrives while the box is still editing is ignored.
    if (!box || box->IsEditing()) return;
    // Escape always discards; otherwise the name is used only if the text was modified.
    const bool changed = box->isModified() && box->EndReasonCode() != CInPlaceEdit::kEscape;
    const std::string name = box->text().left(kMaxRenameLength).toStdString();
    const int index = m_renameIndex;
    const QRect covered = box->geometry();
    // The pointer and index are cleared before renaming, so a later notification finds no box and
    // returns early.
    m_renameBox = nullptr;
    m_renameIndex = -1;
    box->hide();
    box->deleteLater();
    // The index is re-checked against the track count because tracks may have changed while the
    // box was open.
    if (changed && index >= 0 && index < m_roll.GetTrackCount() && RenameTrack(index, name)) SetModified(-1, 1);
    // The area the box covered is repainted so the tab shows through again.
    update(covered);
    if (m_hScroll) m_hScroll->update();
}

// ---- child notifications

bool CScoreWnd::OnChildNotify(int controlId, int code, const uint32_t* record)
{
    if (controlId == kIdIconPalette && code == kNotifyUserIcons) {
        // The palette's record carries two values that are passed to RevertMissingUserIcons; waves
        // and panes are refreshed only if an icon was reverted.
        if (record && RevertMissingUserIcons(record[0], record[1])) {
            InvalidateTrackWaves(-1);
            RefreshAllPanes();
        }
        return true;
    }
    // Every other notification handled here is an end-of-edit.
    if (code != kNotifyEditEnded) return false;
    switch (controlId) {
    case kIdRenameEdit: OnRenameEnd(); return true;
    case kIdRollEntry: {
        // Escape clears the box's modified flag: only a typed change is committed.
        const CInPlaceEdit* box = m_roll.GetEntryBox();
        // The change is read before OnEntryEnd, while the box still holds its final state.
        const bool changed = box && !box->IsEditing() && box->isModified();
        if (m_roll.OnEntryEnd(controlId) && changed) MarkCurrentTrackModified(true);
        // Following is turned back on after any roll entry ends, whether or not the entry was
        // committed.
        m_follow = true;
        return true;
    }
    case kIdCtrlEdit:
        // Only a positive result from the pane marks the track modified.
        if (m_ctrlPane.OnEditEnd(controlId) > 0) MarkCurrentTrackModified(true);
        return true;
    default: return false;
    }
}

// ---- keys

bool CScoreWnd::PreTranslateKey(int qtKey, Qt::KeyboardModifiers modifiers) const
{
    // Keys are swallowed only with Ctrl held while a time range exists; for example, Ctrl+Z then
    // reaches neither the window nor the menus.
    if (!HasTimeRange() || !(modifiers & Qt::ControlModifier)) return false;
    switch (qtKey) {
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_N:
    case Qt::Key_O:
    case Qt::Key_S:
    // Ctrl with A, C, N, O, S or X is left alone even during a time range.
    case Qt::Key_X: return false;
    default: return true;
    }
}

void CScoreWnd::UpdateViewButtons()
{
    // The rule of each view command, with the track's flags read once for all five.
    const bool range = HasTimeRange();
    const uint8_t flags = m_roll.GetEditableFlags();
    for (const ViewToggle& view : kViewToggles) {
        const bool enabled = !range && (flags & view.needs) != 0;
        // A button is updated only when its enabled state differs, so a paint with no change makes
        // no panel calls.
        if (enabled != CScoreButtonPanel::IsButtonEnabled(CScoreButtonPanel::kViewGroup, view.button)) {
            m_panel.EnableButton(CScoreButtonPanel::kViewGroup, view.button, enabled);
        }
    }
}

bool CScoreWnd::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Taking the override keeps the key from the menus' shortcuts; the key press that
        // follows is then dropped below.
        auto* key = static_cast<QKeyEvent*>(event);
        // Both the override and the key press must be taken: accepting only the override would
        // still deliver the key press to the window.
        if (PreTranslateKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (PreTranslateKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Paint:
        // During playback the view buttons are not updated on each paint.
        if (!(m_playback && m_playback->IsPlaying())) UpdateViewButtons();
        break;
    default: break;
    }
    return QWidget::event(event);
}
