// The score window as the document: new, open, block-file open, import, save, save as and
// block-file save through the application's file object, the save question, closing the song,
// building the views over a new song, the mixer state kept in the song's header, the modified
// state and the title.
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "editor/controls/WaitCursor.h"
#include "editor/model/EditTrack.h"
#include "editor/model/EditorCaption.h"
#include "editor/model/UndoManager.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreAppHost.h"
#include "editor/score/ScoreFileHost.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// Lane type of the control pane that InitViews swaps for the velocity lane when the first track's
// dynamics mode is 0.
constexpr int kLaneDynamics = 5;

// Gives the text after the last dot in lower case, or an empty string when there is no dot or the
// last dot sits before the last '/'. For example, "/a.b/Song.MID" gives "mid" and "/a.b/song"
// gives "". Only '/' is treated as a separator.
std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Drops an existing extension and appends the new one. For example, ("song.txt", "mid") gives
// "song.mid", ("song", "mid") gives "song.mid", and ("/a.b/song", "mid") gives "/a.b/song.mid",
// because a dot before the last '/' does not count.
std::string ReplaceExtension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "." + extension;
}

// The tracks' dynamics modes differ.
bool ModesDiffer(const CSequence& sequence)
{
    // Takes the first track's mode and compares every later track with it, stopping at the first
    // mismatch. An empty song or a song with one track gives false.
    TrackPosition position = sequence.GetHeadObjectPosition();
    const CSequenceObject* first = sequence.GetNextObject(position);
    while (const CSequenceObject* track = first ? sequence.GetNextObject(position) : nullptr) {
        if (track->GetDynamicsMode() != first->GetDynamicsMode()) return true;
    }
    return false;
}

}  // namespace

// ---- commands

bool CScoreWnd::OnDocumentCommand(int id)
{
    // Returns true when the command is handled here, so the caller stops routing it. Only a song
    // read as a sequence file is saved in place; new, plain-MIDI and block songs go through
    // SaveAs, which asks for a path and sets the kind to kFileSequence.
    switch (id) {
    case kCmdFileSave:
        if (m_fileKind == kFileSequence) {
            Save();
        } else {
            SaveAs();
        }
        return true;
    case kCmdFileSaveAs:
        SaveAs();
        return true;
    case kCmdExportWave:
        OnExportWave();
        return true;
    default:
        return false;
    }
}

// ---- the modified state and the title

int CScoreWnd::GetModified(int trackIndex)
{
    // With no song, the window's own flag is used. When GetTrackAt gives a track, that track's
    // flag is returned; otherwise, for -1 or a missing index, the song's flag is returned.
    if (!m_sequence) return m_modified;
    if (CEditTrack* track = m_roll.GetTrackAt(trackIndex)) return track->GetModified();
    return m_sequence->GetModify();
}

void CScoreWnd::SetModified(int trackIndex, int modified)
{
    SetModified(trackIndex, modified, false);
}

// With invalidate, playback stops first and the cached waves of that track, or of every track when
// there is none, are dropped. The flag goes to the track, else to the song, else to the window.
// The send state changes on invalidation or on a whole-song change, with the undo state passed as
// 1 or 0. The title is refreshed last so it reads the new flag.
void CScoreWnd::SetModified(int trackIndex, int modified, bool invalidate)
{
    CEditTrack* track = trackIndex >= 0 ? m_roll.GetTrackAt(trackIndex) : nullptr;
    if (invalidate) {
        StopPlay();
        if (m_playback) m_playback->InvalidateTrackWaves(track ? trackIndex : -1);
    }
    if (track) {
        track->SetModified(modified);
    } else if (m_sequence) {
        m_sequence->SetModify(modified);
    } else {
        m_modified = modified;
    }
    UpdateSynthesisButton();
    if ((invalidate || trackIndex < 0) && m_playback) {
        m_playback->MarkSendStateChanged(track ? trackIndex : -1, m_undoRunning ? 1 : 0);
    }
    UpdateTitle();
}

bool CScoreWnd::IsModified() const
{
    // With no song there is nothing to save, so SaveModified lets the caller go on. Otherwise the
    // song's own flag or any modified object counts.
    if (!m_sequence) return false;
    return m_sequence->GetModify() != 0 || m_sequence->IsObjectModified() != 0;
}

std::string CScoreWnd::GetDocumentTitle() const
{
    // Unsaved songs are named by the counter, so m_untitled 3 gives "Untitled3". A saved song
    // shows only the part after the last '/', so "/x/y/song.mid" gives "song.mid".
    if (m_path.empty()) return "Untitled" + std::to_string(m_untitled);
    const size_t slash = m_path.find_last_of('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void CScoreWnd::UpdateTitle()
{
    if (m_services.mainFrame) m_services.mainFrame->UpdateTitle(GetDocumentTitle(), IsModified());
}

// ---- new

int CScoreWnd::NewSequence()
{
    // Returns 0 only when building the song fails; otherwise the result comes from
    // EditTrackSinger.
    if (!CreateNewSequence()) return 0;
    return EditTrackSinger(-1, 1);
}

int CScoreWnd::CreateNewSequence()
{
    StopPlay();
    CWaitCursor wait;
    int mode = 0;
    // The mode question is asked only when the current song's first track uses mode 1. Yes gives
    // mode 1 and No gives mode 0. Cancel returns 1 and leaves the current song open.
    if (m_sequence && m_roll.GetTrackCount() > 0 && m_roll.GetTrackAt(0)->GetDynamicsMode() == 1) {
        const int answer = cx::MessageBox("Create new sequence by \"Expert Mode\" ?", kEditorCaption,
                                          cx::MB_YESNOCANCEL | cx::MB_ICONQUESTION);
        if (answer == cx::IDCANCEL) return 1;
        mode = answer == cx::IDYES ? 1 : 0;
    }
    // The old song is closed before the new one is built, so its views, waves and mixer channels
    // are gone when InitViews runs.
    ClearTimeSelection();
    CloseSequence();

    auto sequence = std::make_unique<CSequence>();
    if (!sequence->Create(nullptr)) return 0;
    CMasterTrack* master = sequence->GetMasterTrack();
    // The master track starts with a time-signature event and a tempo event, both at clock 0.
    const tagMasterEventEntry first[] = {{0, kMasterTimeSignature, 0, 516, 0}, {0, kMasterTempo, 0, 500000, 500000}};
    for (const tagMasterEventEntry& e : first) master->AddEvent(&e);
    CSequenceObject* track = CSequence::CreateObject();
    if (!track) return 0;
    sequence->AddObject(track);
    track->SetDynamicsMode(mode);
    track->SetPlayMode(1);
    // The track must hold a singer at clock 0; without a default singer, creation fails with 0.
    if (!AttachDefaultSinger(track)) return 0;

    m_fileKind = kFileNew;
    // Resetting the counter gives the first track the first name in the series.
    ResetTrackNameCounter();
    track->SetName(NextTrackName());
    // The pre-measure comes from the settings when there are settings, else from the ruler. It is
    // then written to the settings, the master and the ruler so all three agree.
    const int preMeasure = m_services.settings ? m_services.settings->GetPreMeasure() : m_ruler.GetPreMeasures();
    if (m_services.settings) m_services.settings->SetPreMeasure(preMeasure);
    master->SetPreMeasure(preMeasure);
    m_ruler.SetPreMeasures(preMeasure);
    master->SetOutputMode(m_services.settings ? m_services.settings->GetOutputMode() : 0);
    // Moving the unique_ptr does not move the CSequence, so master still points into the song now
    // owned by m_sequence.
    m_sequence = std::move(sequence);
    // This path does not call ApplyMixerState, so the new master's volume, pan, mute and output
    // mode are handed to playback here.
    if (m_playback) {
        ScoreMixerState state;
        state.masterVolume = master->GetMasterAmplitude();
        state.masterPan = master->GetMasterPanpot();
        state.masterMute = master->GetMasterMute();
        state.outputMode = master->GetOutputMode();
        m_playback->SetMasterMixerState(state);
    }

    ResetRandomizeRegion();
    // The counter is raised before InitViews so the title it sets shows the new number.
    ++m_untitled;
    InitViews(true, true);
    return 1;
}

int CScoreWnd::AttachDefaultSinger(CSequenceObject* track)
{
    // The created icon must be a CIconSinger. If it is not, or if the buffer cannot be opened, 0
    // is returned and the unique_ptr frees the icon.
    std::unique_ptr<CIconObject> icon = m_services.files ? m_services.files->CreateDefaultSinger() : nullptr;
    auto* singer = dynamic_cast<CIconSinger*>(icon.get());
    if (!singer) return 0;
    CCsqBuilder builder;
    if (!builder.OpenBuffer(track)) return 0;
    // The language is read from the singer while the unique_ptr still holds it. release then hands
    // the pointer to RegisterIconObject, so the unique_ptr no longer deletes it.
    const int language = singer->GetLanguageCode();
    tagChartSeqEvent event = CCsqBuilder::CreateSingerEvent();
    event.singer.iconHandle = builder.RegisterIconObject(icon.release());
    builder.SetEvent(0, &event);
    builder.CloseBuffer();
    track->SetInitialLanguage(language);
    return 1;
}

// ---- open

int CScoreWnd::OpenSequenceFile(const std::string& path)
{
    // The current song stays open until the file has been read and any mode dialog answered, so
    // every early 0 leaves it as it was.
    StopPlay();
    if (!m_services.files) return 0;
    std::unique_ptr<CSequence> sequence = m_services.files->OpenFile(path);
    if (!sequence) return 0;
    const SequenceReadInfo info = m_services.files->GetReadInfo();
    CMasterTrack* master = sequence->GetMasterTrack();
    // A file without editor data takes its pre-measure from the settings when they exist, else
    // from the ruler.
    if (!info.editorData && master) {
        const int preMeasure = m_services.settings ? m_services.settings->GetPreMeasure() : m_ruler.GetPreMeasures();
        master->SetPreMeasure(preMeasure);
        if (m_services.settings) m_services.settings->SetPreMeasure(preMeasure);
    }
    ResetTrackNameCounter();
    NameUnnamedTracks(*sequence, 0);
    const bool differ = ModesDiffer(*sequence);
    // The head track's mode is offered as the default. Mixed modes with no dialogs, or with a
    // dialog not answered OK, abort the open.
    int mode = sequence->GetHeadObject() ? sequence->GetHeadObject()->GetDynamicsMode() : 0;
    if (differ && (!m_services.dialogs || m_services.dialogs->DynamicsMode(this, mode) != cx::IDOK)) return 0;
    // Indices of tracks switched by the limit are kept in m_limitedTracks. InitViews marks them
    // modified again after it clears every flag.
    m_limitedTracks.clear();
    LimitRealtimeTracks(sequence.get(), true);

    CloseSequence();
    m_path = path;
    m_fileKind = info.editorData ? kFileSequence : kFilePlainMidi;
    m_sequence = std::move(sequence);
    // The limit above already reported.
    InitViews(true, false);
    // The conversion runs after InitViews has built the track views, using the mode picked in the
    // dialog.
    if (differ) ConvertDynamicsMode(mode);

    // A plain MIDI file gets auto vibrato on every track (0, -1), is shifted by its measure offset
    // and is trimmed. Its modified flags are then cleared.
    if (!info.editorData) {
        ApplyAutoVibrato(0, -1);
        ShiftByMeasures(info.measureOffset, 0, -1);
        TrimAfterLastMeasure();
        // The conversion belongs to reading the file: the song opens unchanged.
        m_sequence->ClearAllModified();
        if (master) master->SetModify(0);
    } else if (info.version < kConvertedVersion) {
        ConvertOldFormat();
        TrimAfterLastMeasure();
        cx::MessageBox("This sequence is converted to new CANTORIX Midi format.", kEditorCaption,
                       cx::MB_OK | cx::MB_ICONINFORMATION);
    }
    ResetRandomizeRegion();
    // With true, the master and per-track mixer values stored in the file's header go to playback,
    // the settings, the mixer display and the ruler.
    ApplyMixerState(true);
    UpdateTitle();
    return 1;
}

int CScoreWnd::OpenBlockFile(const std::string& path)
{
    // An empty load returns 0 and keeps the current song. Tracks past kMaxTracks are never
    // released, so the vector frees them when the function returns.
    if (!m_services.files) return 0;
    std::vector<std::unique_ptr<CSequenceObject>> tracks = m_services.files->LoadBlockFile(path);
    if (tracks.empty()) return 0;
    auto sequence = std::make_unique<CSequence>();
    if (!sequence->Create(nullptr)) return 0;
    for (auto& track : tracks) {
        if (sequence->GetObjectCount() >= kMaxTracks) break;
        sequence->AddObject(track.release());
    }
    // The player may be using the track waves that closing removes.
    StopPlay();
    CloseSequence();
    m_path = path;
    m_fileKind = kFileBlock;
    m_sequence = std::move(sequence);
    InitViews(true, true);
    return 1;
}

// Only tracks at index first or later with an empty name get a name. The counter carries on from
// earlier calls unless it is reset.
void CScoreWnd::NameUnnamedTracks(CSequence& sequence, int first)
{
    TrackPosition position = sequence.GetHeadObjectPosition();
    for (int i = 0; CSequenceObject* track = sequence.GetNextObject(position); ++i) {
        if (i >= first && track->GetName().empty()) track->SetName(NextTrackName());
    }
}

// ---- import

int CScoreWnd::ImportSequenceFile(const std::string& path)
{
    // The live mixer state is written into the header first, so ApplyMixerState(false) at the end
    // sends the same values back out.
    if (!m_sequence || !m_services.files) return 0;
    StopPlay();
    StoreMixerState();
    const int current = GetCurrentTrackIndex();
    if (current < 0) return 0;
    const int before = m_sequence->GetObjectCount();
    const int added = m_services.files->ImportFile(path, m_sequence.get(), current);
    // A negative count means the import failed; 0 means nothing was added and counts as success.
    if (added < 0) return 0;
    if (added == 0) return 1;
    const SequenceReadInfo info = m_services.files->GetReadInfo();
    // Imported tracks follow the current track. For example, with 3 tracks before, current 1 and
    // added 2, first is 2 and count is 2, and the old track at index 2 moves to 4. count is capped
    // at the real growth of the song.
    const int first = current + 1;
    const int count = std::min(added, m_sequence->GetObjectCount() - before);

    ResetTrackNameCounter();
    NameUnnamedTracks(*m_sequence, 0);
    const bool differ = ModesDiffer(*m_sequence);
    // This reads the song's mode from the edit tracks built before the import.
    const int songMode = m_roll.GetTrackCount() > 0 ? m_roll.GetTrackAt(0)->GetDynamicsMode() : 0;
    int mode = songMode;
    // Only imports with editor data get the dialog. If it is cancelled, the song's mode is kept.
    if (differ && info.editorData && m_services.dialogs && m_services.dialogs->DynamicsMode(this, mode) != cx::IDOK) {
        mode = songMode;
    }
    InsertImportedTracks(first, count);
    // Without a choice the song's own mode holds for the new tracks too: one song, one mode.
    if (differ) ConvertDynamicsMode(mode);

    if (!info.editorData) {
        ApplyAutoVibrato(first, count);
        ShiftByMeasures(info.measureOffset, first, count);
    } else {
        // Tracks with editor data are aligned by the imported file's pre-measure ticks instead of
        // being shifted by measures.
        AlignImportedTracks(info.preMeasureTicks, first, count);
    }
    TrimAfterLastMeasure();
    // Every track's undo history and the undo manager are emptied, so no undo step reaches back
    // past the import.
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) m_roll.GetTrackAt(i)->ClearUndo();
    if (m_undo) m_undo->RemoveAll();
    ApplyMixerState(false);
    // -1 with invalidate marks the whole song modified, stops playback, drops all waves and marks
    // the send state for every track.
    SetModified(-1, 1, true);
    UpdateEditButtons();
    return 1;
}

int CScoreWnd::InsertImportedTracks(int first, int count)
{
    // Tracks before first count toward the limit, but only imported tracks are switched.
    LimitImportedRealtimeTracks(first, count, true);
    if (!m_roll.BuildTracks(m_sequence.get(), first, count)) {
        cx::MessageBox("Failed to create the tracks of the sequence !", kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
    }
    // built counts only the tracks the roll actually holds past first, so views are added only for
    // those, even when BuildTracks fails.
    const int built = std::min(count, m_roll.GetTrackCount() - first);
    for (int i = first; i < first + built; ++i) AddTrackViews(i);
    RecolorTracks();
    UpdateSongExtent();
    UpdateScrollBars();
    update();
    return built;
}

// ---- play-with-synthesis limits

int CScoreWnd::LimitRealtimeTracks(CSequence* sequence, bool report)
{
    // Tracks with play mode 1 are counted in order. Each one past kMaxRealtimeTracks is set to
    // mode 0, marked modified and has its index recorded. With a limit of N and N+2 such tracks,
    // the last two are switched. The return value counts all tracks found, switched ones included.
    if (!sequence) return 0;
    int found = 0;
    TrackPosition position = sequence->GetHeadObjectPosition();
    for (int i = 0; CSequenceObject* track = sequence->GetNextObject(position); ++i) {
        if (track->GetPlayMode() != 1) continue;
        if (++found > kMaxRealtimeTracks) {
            track->SetPlayMode(0);
            track->SetModify(1);
            m_limitedTracks.push_back(i);
        }
    }
    if (found > kMaxRealtimeTracks && report) ReportRealtimeLimit();
    return found;
}

// Unlike LimitRealtimeTracks, this reports only when an imported track was actually switched, and
// it clears that tab's mark instead of recording the index.
int CScoreWnd::LimitImportedRealtimeTracks(int first, int count, bool report)
{
    if (!m_sequence) return 0;
    int found = 0;
    bool changed = false;
    TrackPosition position = m_sequence->GetHeadObjectPosition();
    for (int i = 0; CSequenceObject* track = m_sequence->GetNextObject(position); ++i) {
        const bool imported = i >= first && i < first + count;
        if (track->GetPlayMode() != 1) continue;
        ++found;
        if (imported && found > kMaxRealtimeTracks) {
            track->SetPlayMode(0);
            track->SetModify(1);
            if (i < m_tabBar.GetCount()) m_tabBar.SetTabMark(i, 0);
            changed = true;
        }
    }
    if (changed && report) ReportRealtimeLimit();
    return found;
}

void CScoreWnd::ReportRealtimeLimit()
{
    cx::MessageBox("\"Play With Synthesis\" mode can be assigned to 4 tracks. \n\"Play After Synthesis\" mode is "
                   "assigned to the other tracks.",
                   kEditorCaption, cx::MB_OK | cx::MB_ICONINFORMATION);
}

// ---- the save question and saving

int CScoreWnd::SaveModified()
{
    // Returns 1 to let the caller go on and 0 to stop it. A cancelled question, a failed save or a
    // dismissed save dialog gives 0.
    if (!m_sequence) return 1;
    if (!IsModified()) {
        StopPlay();
        return 1;
    }
    const int answer =
        cx::MessageBox("Do you want to save this sequence ?", kEditorCaption, cx::MB_YESNOCANCEL | cx::MB_ICONQUESTION);
    if (answer == cx::IDCANCEL) return 0;
    if (answer == cx::IDNO) return 1;
    return m_fileKind == kFileSequence ? Save() : SaveAs();
}

int CScoreWnd::Save()
{
    // Saves to the current path and, through remember, clears the modified state.
    if (!VerifyEvents(kMaskSave, true, 3)) return 0;
    return SaveSequenceFile(m_path, true);
}

int CScoreWnd::SaveAs()
{
    // The dialog proposes the document title. A ".qbk" choice is written as a block file and
    // leaves m_path and the file kind unchanged.
    if (!m_sequence || !m_services.files) return 0;
    if (!VerifyEvents(kMaskSave, true, 3)) return 0;
    SaveFileDialogFields fields;
    fields.filter = kSequenceFilter;
    fields.defaultExtension = "mid";
    fields.proposedName = GetDocumentTitle();
    const std::string chosen = m_services.files->AskSaveFile(this, fields);
    if (chosen.empty()) return 0;
    const std::string ext = LowerExtension(chosen);
    if (ext == "qbk") return SaveBlockFile(chosen);
    // Any other extension is replaced with "mid". For example, "song.txt" becomes "song.mid",
    // while "Song.MID" is kept as chosen.
    const std::string path = ext == "mid" ? chosen : ReplaceExtension(chosen, "mid");
    if (!SaveSequenceFile(path, true)) return 0;
    m_path = path;
    m_fileKind = kFileSequence;
    UpdateTitle();
    // The path reaches the recent-file list only after a successful write.
    if (m_services.app) m_services.app->AddToRecentFileList(path);
    return 1;
}

int CScoreWnd::GiveTracksTheirStartSinger()
{
    // A track without its singer at clock 0 would make the file refuse to open: it gets the
    // default singer of its language there, as a step of its own undo history.
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        const CEditSingerItem* singer = track->FindSingerAt(0);
        // Only a singer whose clock is exactly 0 counts as a start singer.
        if (singer && singer->GetClock() == 0) continue;
        // Language 1 keeps its own default singer; every other language gets the singer for 0. The
        // first failure stops the save and names the track by its 1-based number.
        std::unique_ptr<CIconObject> icon = m_services.files->CreateDefaultSinger(track->GetInitialLanguage() == 1 ? 1 : 0);
        if (!icon || !track->InsertSinger(0, std::move(icon), 1)) {
            const std::string text = "Failed to save Cantorix MIDI file !\n\n-> Track " + std::to_string(i + 1) + " : " +
                                     track->GetName() + " has no singer at its start, and none could be set there.";
            cx::MessageBox(text, kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
            return 0;
        }
    }
    return 1;
}

int CScoreWnd::SaveSequenceFile(const std::string& path, bool remember)
{
    if (!m_sequence || !m_services.files) return 0;
    // Start singers are added before anything is written. A failure there leaves the file
    // untouched.
    if (!GiveTracksTheirStartSinger()) return 0;
    CWaitCursor wait;
    // With remember false, playback keeps going and the window's path and modified state stay as
    // they are. The mixer state is still stored in the header.
    if (remember) StopPlay();
    StoreMixerState();
    const int written = m_services.files->SaveFile(path, m_sequence.get());
    if (written && remember) {
        m_path = path;
        m_roll.ClearModified();
        // The undo manager is told that every step it holds now lies behind a saved state.
        if (m_undo) m_undo->MarkAllModified();
        UpdateTitle();
    }
    return written;
}

int CScoreWnd::SaveBlockFile(const std::string& path)
{
    // A block save neither records the path nor clears any modified flag.
    if (!m_sequence || !m_services.files) return 0;
    if (!GiveTracksTheirStartSinger()) return 0;
    CWaitCursor wait;
    return m_services.files->SaveBlockFile(path, m_sequence.get());
}

// ---- the mixer state in the song's header

void CScoreWnd::StoreMixerState()
{
    // Nothing is stored when there is no master or playback, or when playback reports no state. At
    // most CMasterTrack::kTracks tracks are stored, and play modes go to the edit tracks rather
    // than the header.
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    ScoreMixerState state;
    if (!master || !m_playback || !m_playback->GetMixerState(state)) return;
    master->SetMasterAmplitude(state.masterVolume);
    master->SetMasterPanpot(state.masterPan);
    master->SetMasterMute(state.masterMute);
    master->SetOutputMode(state.outputMode);
    const int count = std::min(static_cast<int>(state.tracks.size()), CMasterTrack::kTracks);
    master->SetTracks(count);
    for (int i = 0; i < count; ++i) {
        const ScoreMixerState::Track& t = state.tracks[static_cast<size_t>(i)];
        master->SetAmplitude(i, t.volume);
        master->SetPanpot(i, t.pan);
        master->SetMute(i, t.mute);
        master->SetSolo(i, t.solo);
        if (CEditTrack* track = m_roll.GetTrackAt(i)) track->SetPlayMode(t.playMode);
    }
}

void CScoreWnd::ApplyMixerState(bool withMaster)
{
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    if (!master) return;
    IMixerHost* mixer = Mixer();
    // withMaster is true when a file is opened. An import passes false so the ruler and master
    // settings stay as they are.
    if (withMaster) {
        ScoreMixerState state;
        state.masterVolume = master->GetMasterAmplitude();
        state.masterPan = master->GetMasterPanpot();
        state.masterMute = master->GetMasterMute();
        state.outputMode = master->GetOutputMode();
        if (m_playback) m_playback->SetMasterMixerState(state);
        if (m_services.settings) m_services.settings->SetOutputMode(state.outputMode);
        // The display gets the volume divided by 10 and the pan divided by 64. For example, a
        // volume of 80 shows 8.0 and a pan of 32 shows 0.5.
        if (mixer) mixer->ShowMasterState(state.masterVolume / 10.0, state.masterPan / 64.0, state.masterMute);
        if (master->GetPreMeasure() >= 0) m_ruler.SetPreMeasures(master->GetPreMeasure());
        m_ruler.Refresh(false);
        UpdateSongExtent();
        UpdateScrollBars();
        m_ruler.Invalidate();
    }
    // Playback receives one entry per header track, even past the roll's track count. The mixer
    // display shows only tracks the roll holds.
    const int count = std::min(master->GetTracks(), CMasterTrack::kTracks);
    for (int i = 0; i < count; ++i) {
        ScoreMixerState::Track t;
        t.volume = master->GetAmplitude(i);
        t.pan = master->GetPanpot(i);
        t.mute = master->GetMute(i);
        t.solo = master->GetSolo(i);
        if (CEditTrack* track = m_roll.GetTrackAt(i)) t.playMode = track->GetPlayMode();
        if (m_playback) m_playback->SetTrackMixerState(i, t);
        if (mixer && i < m_roll.GetTrackCount()) {
            // Mute wins over solo: mute shows as 1, solo alone as 2 and neither as 0.
            mixer->ShowChannelState(i, t.mute ? 1 : t.solo ? 2 : 0, t.volume / 10.0, t.pan * (1.0 / 64));
        }
    }
}

// ---- closing and the views

void CScoreWnd::CloseSequence()
{
    // Undo steps, waves and channels go first. The views then drop their pointers to the song
    // before it is freed.
    if (m_undo) m_undo->RemoveAll();
    if (m_playback) m_playback->RemoveAllTrackWaves();
    if (IMixerHost* mixer = Mixer()) mixer->RemoveAllChannels();
    m_ctrlPane.SetTrack(nullptr);
    m_roll.ClearTracks();
    m_roll.SetSequence(nullptr);
    m_tabBar.RemoveAll();
    m_ruler.SetSequence(nullptr, nullptr);
    m_copyCounters.clear();
    m_path.clear();
    m_sequence.reset();
}

void CScoreWnd::InitViews(bool scroll, bool report)
{
    if (!m_sequence) return;
    // On open, the earlier limit already switched the extra tracks, so this pass finds no more
    // than the limit and reports nothing.
    LimitRealtimeTracks(m_sequence.get(), report);
    m_ruler.SetSequence(m_sequence->GetMasterTrack(), m_undo.get());
    if (const CMasterTrack* master = m_sequence->GetMasterTrack(); master && master->GetPreMeasure() >= 0) {
        m_ruler.SetPreMeasures(master->GetPreMeasure());
    }
    m_ruler.Refresh(true);
    BuildTrackViews();
    // A song whose first track uses mode 0 leaves the dynamics lane for the velocity lane.
    if (m_roll.GetTrackCount() > 0 && m_roll.GetTrackAt(0)->GetDynamicsMode() == 0 &&
        m_ctrlPane.GetLaneType() == kLaneDynamics) {
        m_ctrlPane.SetLaneType(kLaneVelocity, false);
    }
    UpdateSongExtent();
    UpdateScrollBars();
    RebuildMixer();
    if (m_playback) m_playback->SelectReWireTracks();
    if (scroll) {
        SetRedraw(false);
        const int pre = m_ruler.GetPreMeasures();
        // With pre-measures, the cursor goes to the clock of song position (-1, 0, 0); otherwise
        // it goes to clock 0.
        m_ruler.m_cursorClock = pre > 0 ? m_ruler.SongPositionToClock(-1, 0, 0) : 0;
        CEditTrack* track = m_roll.GetTrackAt(0);
        const QPoint at = m_roll.GetScrollPositionFor(track ? track->GetFirstNotePosition() : nullptr);
        ScrollTo(at.x(), at.y());
        SetRedraw(true);
    }
    if (IIconPaletteHost* palette = IconPalette()) {
        palette->SetDynamicsMode(m_roll.GetTrackCount() > 0 ? m_roll.GetTrackAt(0)->GetDynamicsMode() : 0);
    }
    // Flags are cleared after the views are built, so building does not count as an edit. Only
    // tracks switched by the limit are marked again.
    m_sequence->ClearAllModified();
    if (CMasterTrack* master = m_sequence->GetMasterTrack()) master->SetModify(0);
    // Tracks the limit switched differ from their file.
    for (int index : m_limitedTracks) {
        if (CEditTrack* track = m_roll.GetTrackAt(index)) track->SetModified(1);
    }
    m_limitedTracks.clear();
    StartWaitEndTimer();
    m_ruler.ShowStartMarker(false);
    m_ruler.ShowEndMarker(false);
    const uint32_t top = m_ruler.GetSongTopClock();
    const uint32_t oneMeasure = m_ruler.SongPositionToClock(1, 0, 0);
    // The region never ends at or before its start. For example, with an empty song, top 0 and one
    // measure at clock 1920, it runs from 0 to 1920.
    m_ruler.SetRegion(top, std::max(m_sequence->GetObjectLength(nullptr), std::max(oneMeasure, top + 1)));
    UpdateSynthesisButton();
    UpdateTitle();
    UpdateEditButtons();
    update();
    setFocus();
}

void CScoreWnd::RebuildMixer()
{
    IMixerHost* mixer = Mixer();
    // Waves and channels are rebuilt from scratch: one wave with the track's play mode and one
    // empty channel per roll track, in order.
    if (mixer) mixer->RemoveAllChannels();
    if (m_playback) m_playback->RemoveAllTrackWaves();
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        if (m_playback) m_playback->InsertTrackWave(-1, m_roll.GetTrackAt(i)->GetPlayMode());
        if (mixer) mixer->InsertChannel(i, {});
    }
}

void CScoreWnd::ResetRandomizeRegion()
{
    // The randomize region goes back to its starting span, from (0, 0, 0) to (1, 0, 0).
    m_randomize.regionStart = {0, 0, 0};
    m_randomize.regionEnd = {1, 0, 0};
}
