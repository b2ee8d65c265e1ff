// The score window's track operations: tracks added, copied, deleted, renamed and moved with
// their undo steps, play modes and colours. One index names a track in five lists (the
// sequence's objects, the roll's edit tracks, the tabs, the track waves and the mixer's
// channels); every operation changes all five the same way.
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/model/EditTrack.h"
#include "editor/model/EditorCaption.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/model/Sequence.h"

namespace {

// Track undo sub-operations.
constexpr int kTrackUndoAdd = 1;
constexpr int kTrackUndoDelete = 2;
constexpr int kTrackUndoRename = 4;
constexpr int kTrackUndoMove = 5;

QString TabName(const CEditTrack* track)
{
    return QString::fromStdString(track->GetName());
}

}  // namespace

// Returns null when there is no main frame, and every caller here checks for that before using the
// mixer.
IMixerHost* CScoreWnd::Mixer() const
{
    return m_services.mainFrame ? m_services.mainFrame->Mixer() : nullptr;
}

// The counter is incremented first, so the first name ends in 1. Nothing here resets it, so the
// names of deleted tracks are not handed out again.
std::string CScoreWnd::NextTrackName()
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", "Voice", ++m_trackNameCounter);
    return name;
}

// Gives each track the colour index of its position modulo 16, so the track at index 16 shares
// colour 0 with the first track. Each tab is also pointed at the track of the same index, which
// keeps the tabs in step after every insert, removal and move.
void CScoreWnd::RecolorTracks()
{
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        track->SetColorIndex(i % 16);
        m_tabBar.SetTabColor(i, ColorRef(track->GetColor()).rgb());
        m_tabBar.SetTabTrack(i, i);
    }
}

// Adds the three views that follow the roll's order for a track the roll already holds at index: a
// tab, a playback wave and a mixer channel with default state. An index inside the tab list
// inserts before that tab; any other index appends.
void CScoreWnd::AddTrackViews(int index)
{
    CEditTrack* track = m_roll.GetTrackAt(index);
    if (!track) return;
    const QRgb colour = ColorRef(track->GetColor()).rgb();
    if (index < m_tabBar.GetCount()) {
        m_tabBar.InsertTabBefore(index, TabName(track), colour, track->GetPlayMode(), index);
    } else {
        m_tabBar.AddTab(TabName(track), colour, track->GetPlayMode(), index);
    }
    if (m_playback) m_playback->InsertTrackWave(index, track->GetPlayMode());
    if (IMixerHost* mixer = Mixer()) mixer->InsertChannel(index, {});
}

// ---- commands

bool CScoreWnd::OnTrackCommand(int id)
{
    // Returns true for every id it owns, even when the command is refused. It returns false only
    // for ids it does not handle.
    switch (id) {
    case kCmdTrackAdd:
    case kCmdTrackAppend:
        if (m_roll.GetTrackCount() < kMaxTracks) AddTrackWithUndo();
        return true;
    case kCmdTrackCopy:
        if (m_roll.GetTrackCount() < kMaxTracks && m_undo) {
            StopPlay();
            auto action = std::make_unique<CTrackUndoAction>(this, kTrackUndoAdd);
            // The undo action is recorded only when the copy succeeded; otherwise it is destroyed
            // here.
            if (CopyTrack(action.get(), -1) >= 0) m_undo->AddAction(std::move(action));
        }
        return true;
    case kCmdTrackDelete: {
        const int index = GetCurrentTrackIndex();
        // The last remaining track cannot be deleted.
        if (index < 0 || m_roll.GetTrackCount() <= 1 || !m_undo) return true;
        char text[128];
        std::snprintf(text, sizeof text, "Delete Track%d : \"%s\" ?", index + 1,
                      m_tabBar.GetTabName(index).toStdString().c_str());
        if (cx::MessageBox(text, kEditorCaption, cx::MB_YESNO | cx::MB_ICONQUESTION) != cx::IDYES) return true;
        StopPlay();
        auto action = std::make_unique<CTrackUndoAction>(this, kTrackUndoDelete);
        if (DeleteTrack(index, *action)) {
            m_undo->AddAction(std::move(action));
            SetModified(-1, 1);
        }
        return true;
    }
    case kCmdPlayWithSynthesis:
    case kCmdPlayAfterSynthesis:
    case kCmdPlayOff: {
        const int index = GetCurrentTrackIndex();
        // With Synthesis maps to mode 1, After Synthesis to mode 0, and Off to -1.
        const int mode = id == kCmdPlayWithSynthesis ? 1 : id == kCmdPlayAfterSynthesis ? 0 : -1;
        if (index >= 0) SetTrackPlayMode(index, mode);
        return true;
    }
    case kCmdTrackManager:
        OnTrackManager();
        return true;
    default:
        return false;
    }
}

// ---- add and copy

int CScoreWnd::AddTrack()
{
    // Appends a new track after the last one. The order is: roll insert, then tab, wave and mixer
    // channel at the roll's index, then recolouring, then selection. Returns -1 without a
    // sequence, at kMaxTracks, or when the roll refuses.
    if (!m_sequence || m_roll.GetTrackCount() >= kMaxTracks) return -1;
    StopPlay();
    const int count = m_roll.GetTrackCount();
    CEditTrack* last = count > 0 ? m_roll.GetTrackAt(count - 1) : nullptr;
    CEditTrack* track = m_roll.InsertTrack(last, true);
    if (!track) return -1;
    track->SetName(NextTrackName());
    const int index = m_roll.GetTrackIndex(track);
    AddTrackViews(index);
    RecolorTracks();
    SetModified(-1, 1);
    SelectTrack(index);
    EditTrackSinger(index, 1);
    return index;
}

CEditTrack* CScoreWnd::GetTrackPosition(int tabIndex)
{
    return m_roll.GetTrackAt(tabIndex);
}

// The action performs the add itself and reports the index. When the add fails, nothing is
// recorded.
int CScoreWnd::AddTrackWithUndo()
{
    if (!m_undo) return -1;
    auto action = std::make_unique<CTrackUndoAction>(this, kTrackUndoAdd);
    if (!action->AddTrack()) return -1;
    const int index = action->trackIndex;
    m_undo->AddAction(std::move(action));
    return index;
}

// Copies the current track. An index of -1 appends the copy after the last track; any other index
// inserts it before the track at that index. The snapshot replaces the new track's contents, but
// the new track keeps its own play mode.
int CScoreWnd::CopyTrack(CTrackUndoAction* action, int index)
{
    CEditTrack* source = CurrentEditTrack();
    if (!m_sequence || !source || m_roll.GetTrackCount() >= kMaxTracks) return -1;
    StopPlay();
    std::unique_ptr<tagTrackSnapshot> snapshot = source->CreateTrackSnapshot();
    if (!snapshot) return -1;
    // The copy number counts per source track. The second copy of a track named Voice1 is named
    // "Voice1 (2)". The counter is dropped when its track is deleted.
    const int copyNumber = ++m_copyCounters[source];
    const std::string sourceName = source->GetName();
    CEditTrack* before = index >= 0 ? m_roll.GetTrackAt(index) : nullptr;
    CEditTrack* track = before ? m_roll.InsertTrack(before, false)
                               : m_roll.InsertTrack(m_roll.GetTrackAt(m_roll.GetTrackCount() - 1), true);
    if (!track) return -1;
    const int playMode = track->GetPlayMode();
    track->RestoreTrackSnapshot(snapshot.get());
    track->SetPlayMode(playMode);
    track->SelectAll(0);
    char name[300];
    std::snprintf(name, sizeof name, "%s (%d)", sourceName.c_str(), copyNumber);
    track->SetName(name);
    const int at = m_roll.GetTrackIndex(track);
    AddTrackViews(at);
    RecolorTracks();
    SetModified(-1, 1);
    SelectTrack(at);
    // The index and track pointer let the undo action later remove this track again.
    if (action) {
        action->trackIndex = at;
        action->listPosition = track;
    }
    return at;
}

// ---- delete and restore

int CScoreWnd::DeleteTrack(int index, CTrackUndoAction& action)
{
    // Returns 0 with nothing changed when the index names no track or the roll refuses to detach
    // it. The control pane is released from its track before the detach. The wave and the mixer
    // channel state are moved into the action for PutBackTrack.
    CEditTrack* track = m_roll.GetTrackAt(index);
    if (!track) return 0;
    StopPlay();
    m_ctrlPane.SetTrack(nullptr);
    m_copyCounters.erase(track);
    if (!m_roll.DetachTrack(track, action)) return 0;
    action.trackIndex = index;
    if (m_playback) action.keptTrackAudio = m_playback->RemoveTrackWave(index);
    if (IMixerHost* mixer = Mixer()) action.mixerChannelState = mixer->RemoveChannel(index);
    m_tabBar.RemoveTab(index);
    RecolorTracks();
    const int selected = m_tabBar.GetSelectedIndex();
    // The tab bar's selection is kept if it is still valid. Otherwise the same index is selected,
    // capped at the new last track: deleting index 2 of three tracks selects index 1.
    const int current = selected >= 0 && selected < m_roll.GetTrackCount() ? selected : std::min(index, m_roll.GetTrackCount() - 1);
    SelectTrack(current);
    update();
    return 1;
}

// The roll puts the track back where the action recorded. The index is read back from the roll,
// and the tab, wave and mixer channel are inserted at that index. Kept audio is restored when
// present; otherwise a fresh wave is made.
int CScoreWnd::PutBackTrack(CTrackUndoAction& action)
{
    StopPlay();
    if (!m_roll.RestoreTrack(action)) return 0;
    CEditTrack* track = action.listPosition;
    const int index = m_roll.GetTrackIndex(track);
    action.trackIndex = index;
    const QRgb colour = ColorRef(track->GetColor()).rgb();
    if (index < m_tabBar.GetCount()) {
        m_tabBar.InsertTabBefore(index, TabName(track), colour, track->GetPlayMode(), index);
    } else {
        m_tabBar.AddTab(TabName(track), colour, track->GetPlayMode(), index);
    }
    if (m_playback) {
        if (action.keptTrackAudio) {
            m_playback->RestoreTrackWave(index, std::move(action.keptTrackAudio), track->GetPlayMode());
        } else {
            m_playback->InsertTrackWave(index, track->GetPlayMode());
        }
    }
    if (IMixerHost* mixer = Mixer()) mixer->InsertChannel(index, action.mixerChannelState);
    RecolorTracks();
    SelectTrack(index);
    update();
    return 1;
}

int CScoreWnd::DeleteTrackByAction(CTrackUndoAction* action)
{
    return action ? DeleteTrack(action->trackIndex, *action) : 0;
}

int CScoreWnd::RestoreTrack(CTrackUndoAction* action)
{
    return action ? PutBackTrack(*action) : 0;
}

// Undoing a delete restores the track, and redoing it deletes again at the index the action holds.
// A null action returns 0.
int CScoreWnd::UndoDeleteTrack(CTrackUndoAction* action)
{
    return RestoreTrack(action);
}

int CScoreWnd::RedoDeleteTrack(CTrackUndoAction* action)
{
    return DeleteTrackByAction(action);
}

// ---- rename

bool CScoreWnd::RenameTrack(int index, const std::string& name)
{
    // Refused when the name is unchanged, the index names no track, or there is no undo manager.
    // The old name goes into the action, so SwapTrackName can undo the rename.
    CEditTrack* track = m_roll.GetTrackAt(index);
    if (!track || name == track->GetName() || !m_undo) return false;
    auto action = std::make_unique<CTrackUndoAction>(this, kTrackUndoRename);
    action->trackIndex = index;
    action->listPosition = track;
    action->oldName = track->GetName();
    // Names are kept to 31 bytes, cut at a character boundary.
    std::string kept = name.substr(0, 31);
    // A byte of the form 10xxxxxx continues a UTF-8 character. Suppose a three-byte character
    // starts at byte 29. The cut keeps bytes 0 to 30. Bytes 31 and then 30 are continuations, so
    // two bytes are dropped, leaving 29.
    while (!kept.empty() && kept.size() < name.size() && (static_cast<unsigned char>(name[kept.size()]) & 0xC0) == 0x80) {
        kept.pop_back();
    }
    track->SetName(kept);
    m_tabBar.RenameTab(index, QString::fromStdString(kept));
    m_undo->AddAction(std::move(action));
    SetModified(-1, 1);
    return true;
}

// Exchanges the track's name with the one stored in the action. Because of the exchange, each call
// reverses the one before, and one call serves both undo and redo.
int CScoreWnd::SwapTrackName(CTrackUndoAction* action)
{
    CEditTrack* track = action ? m_roll.GetTrackAt(action->trackIndex) : nullptr;
    if (!track) return 0;
    const std::string current = track->GetName();
    track->SetName(action->oldName);
    m_tabBar.RenameTab(action->trackIndex, QString::fromStdString(action->oldName));
    action->oldName = current;
    update();
    return 1;
}

int CScoreWnd::RedoRenameTrack(CTrackUndoAction* action)
{
    return SwapTrackName(action);
}

// ---- move

int CScoreWnd::MovedIndex(int from, int to) const
{
    const int count = m_roll.GetTrackCount();
    if (to < 0 || to >= count) return count - 1;
    return to > from ? to - 1 : to;
}

// Turns a final index back into the track to insert before. For five tracks, from 1 to final 3
// inserts before track 4, and final 4 appends. Redraw is suspended while the roll, waves, mixer
// and tabs move, and it is restored on failure too.
int CScoreWnd::MoveTrackToIndex(int from, int final)
{
    const int count = m_roll.GetTrackCount();
    CEditTrack* track = m_roll.GetTrackAt(from);
    if (!track || final < 0 || final >= count || final == from) return -1;
    // Before the track that stands at the place now, or after the last one.
    const int to = final < from ? final : (final + 1 < count ? final + 1 : -1);
    CEditTrack* reference = to >= 0 ? m_roll.GetTrackAt(to) : nullptr;
    SetRedraw(false);
    if (!m_roll.MoveTrack(track, reference, reference == nullptr)) {
        SetRedraw(true);
        return -1;
    }
    if (m_playback) m_playback->MoveTrackWave(from, to);
    if (IMixerHost* mixer = Mixer()) mixer->MoveChannel(from, to);
    m_tabBar.MoveTab(from, to);
    RecolorTracks();
    SetRedraw(true);
    SelectTrack(final);
    update();
    return final;
}

int CScoreWnd::MoveTrack(int from, int to)
{
    const int count = m_roll.GetTrackCount();
    if (from < 0 || from >= count || !m_undo) return -1;
    const int final = MovedIndex(from, to);
    if (final == from) return -1;
    StopPlay();
    auto action = std::make_unique<CTrackUndoAction>(this, kTrackUndoMove);
    action->fromIndex = from;
    action->toIndex = to;
    action->trackIndex = from;
    // The action is recorded only when the move succeeded.
    if (MoveTrackToIndex(from, final) < 0) return -1;
    m_undo->AddAction(std::move(action));
    SetModified(-1, 1);
    return final;
}

// Moves the track from the index it reached back to fromIndex. From 1 to 4 of five tracks reached
// 3, so the undo moves 3 back to 1. A move leaves the track count unchanged, so MovedIndex gives
// the same result again here.
int CScoreWnd::UndoMoveTrack(CTrackUndoAction* action)
{
    if (!action) return 0;
    StopPlay();
    return MoveTrackToIndex(MovedIndex(action->fromIndex, action->toIndex), action->fromIndex) >= 0 ? 1 : 0;
}

int CScoreWnd::RedoMoveTrack(CTrackUndoAction* action)
{
    if (!action) return 0;
    StopPlay();
    return MoveTrackToIndex(action->fromIndex, MovedIndex(action->fromIndex, action->toIndex)) >= 0 ? 1 : 0;
}

// ---- play modes

void CScoreWnd::SetTrackPlayMode(int index, int mode)
{
    CEditTrack* track = m_roll.GetTrackAt(index);
    // Setting the mode a track already has does nothing, and nothing is marked modified.
    if (!track || track->GetPlayMode() == mode) return;
    // At most four tracks are synthesized while playing.
    if (mode == 1 && !m_roll.CanUseRealtimePlayMode(true)) return;
    StopPlay();
    track->SetPlayMode(mode);
    m_tabBar.SetTabMark(index, mode);
    if (m_playback) m_playback->SetTrackPlayMode(index, mode);
    track->SetModified(1);
    SetModified(-1, 1);
    update();
}

// ---- tab drags

void CScoreWnd::OnTabDragged(int result)
{
    // A moved tab moves its track. Any other result copies the dragged tab's track to the drop
    // place. The source is selected first because CopyTrack copies the current track. A drop after
    // the last tab becomes -1, which appends in both cases.
    const CTrackTabBar::DragResult drag = m_tabBar.GetDragResult();
    if (drag.source < 0 || drag.kind == CTrackTabBar::kNoTarget) return;
    const int to = drag.kind == CTrackTabBar::kAfterLast ? -1 : drag.target;
    if (result == CTrackTabBar::kTabMoved) {
        MoveTrack(drag.source, to);
    } else if (m_undo && m_roll.GetTrackCount() < kMaxTracks) {
        SelectTrack(drag.source);
        auto action = std::make_unique<CTrackUndoAction>(this, kTrackUndoAdd);
        if (CopyTrack(action.get(), to) >= 0) m_undo->AddAction(std::move(action));
    }
}

// ---- the track manager

void CScoreWnd::OnTrackManager()
{
    // Fills the dialog's fields, runs it and applies the result only on OK. Play timing goes to
    // the settings and to playback only when either value changed. The track changes take no undo
    // step.
    if (!m_sequence || !m_services.dialogs) return;
    TrackManagerFields fields;
    fields.maxRealtimeTracks = kMaxRealtimeTracks;
    if (m_services.settings) {
        fields.playWait = m_services.settings->GetPlayWait();
        fields.chasePlay = m_services.settings->GetChasePlay();
    }
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        const CEditTrack* track = m_roll.GetTrackAt(i);
        TrackManagerTrack record;
        record.playMode = track->GetPlayMode();
        // Cut at a character boundary within 31 bytes.
        std::string name = track->GetName().substr(0, 31);
        while (!name.empty() && name.size() < track->GetName().size() &&
               (static_cast<unsigned char>(track->GetName()[name.size()]) & 0xC0) == 0x80) {
            name.pop_back();
        }
        std::copy(name.begin(), name.end(), record.name);
        fields.tracks.push_back(record);
    }
    const int playWait = fields.playWait;
    const int chasePlay = fields.chasePlay;
    if (m_services.dialogs->TrackManager(this, fields) != cx::IDOK) return;
    if (fields.playWait != playWait || fields.chasePlay != chasePlay) {
        if (m_services.settings) m_services.settings->SetPlayTiming(fields.playWait, fields.chasePlay);
        if (m_playback) m_playback->SetPlayTiming(fields.playWait, fields.chasePlay);
    }
    // Only records flagged as changed are applied, up to the shorter of the record list and the
    // roll.
    const int count = std::min(static_cast<int>(fields.tracks.size()), m_roll.GetTrackCount());
    for (int i = 0; i < count; ++i) {
        const TrackManagerTrack& record = fields.tracks[static_cast<size_t>(i)];
        if (!record.changed) continue;
        CEditTrack* track = m_roll.GetTrackAt(i);
        // strnlen stops at the field's size, so a name that fills the field without a terminator
        // is read up to the field's end.
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        track->SetName(name);
        m_tabBar.RenameTab(i, QString::fromStdString(name));
        track->SetPlayMode(record.playMode);
        m_tabBar.SetTabMark(i, record.playMode);
        if (m_playback) m_playback->SetTrackPlayMode(i, record.playMode);
        track->SetModified(1);
        SetModified(-1, 1);
    }
    update();
}
