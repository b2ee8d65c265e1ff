// The score window's event check before play, save and export, with the report that takes the
// user to the offending place, and the wave export of the rendered tracks.
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "editor/model/EditTrack.h"
#include "editor/model/EditorCaption.h"
#include "editor/score/ScoreFileHost.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/model/Sequence.h"

namespace {


// The bit of the play-mode mask that selects a play mode (1 with synthesis, 0 after, -1 off).
int PlayModeBit(int playMode)
{
    switch (playMode) {
    case 0: return 1;
    case 1: return 2;
    default: return 4;
    }
}

// The dot must come after the last '/', so a dot in a folder name such as "my.songs/take" does not
// count as an extension; "song." gives an empty extension and fails, and the comparison is
// case-insensitive, so "Mix.WAV" passes.
bool HasWavExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "wav";
}

}  // namespace

// ---- verification

int CScoreWnd::VerifyEvents(int mask, bool report, int playModeMask)
{
    // Without a sequence the check fails (0), so callers stop before play, save or export.
    if (!m_sequence) return 0;
    // Without the application's checker there is nothing to check against.
    if (!m_services.files) return 1;
    std::unique_ptr<IEventVerifier> verifier = m_services.files->CreateVerifier(this, m_sequence->GetMasterTrack());
    if (!verifier) return 1;
    // Tracks are checked in roll order, and a track is skipped when its play-mode bit is not in
    // playModeMask; the first failing track ends the loop, so at most one error is reported.
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack* track = m_roll.GetTrackAt(i);
        if (!(playModeMask & PlayModeBit(track->GetPlayMode()))) continue;
        if (verifier->Verify(track, mask) != 0) {
            if (report) ShowVerifyError(i, *verifier);
            return 0;
        }
    }
    // The adjusted presend time is stored only when every checked track passed; a failure returns
    // before this and leaves the stored value unchanged.
    if (verifier->IsPresendAdjusted()) m_services.files->StorePresendTime(verifier->GetPresendTime());
    return 1;
}

// Checks one track the way VerifyEvents checks all of them, but with no play-mode filter; a null
// track fails the check.
int CScoreWnd::VerifyTrack(int index, int mask, bool report)
{
    CEditTrack* track = m_roll.GetTrackAt(index);
    if (!m_sequence || !track) return 0;
    if (!m_services.files) return 1;
    std::unique_ptr<IEventVerifier> verifier = m_services.files->CreateVerifier(this, m_sequence->GetMasterTrack());
    if (!verifier) return 1;
    if (verifier->Verify(track, mask) != 0) {
        if (report) ShowVerifyError(index, *verifier);
        return 0;
    }
    if (verifier->IsPresendAdjusted()) m_services.files->StorePresendTime(verifier->GetPresendTime());
    return 1;
}

// Selects the failing track and moves the view to the fault before the message box. Codes 2–6 and
// 11 scroll the roll to the item, 10 and 12 open the singer lane, and 13 opens the lane for the
// failing list when it maps to a positive lane type.
void CScoreWnd::ShowVerifyError(int trackIndex, const IEventVerifier& verifier)
{
    const int code = verifier.GetErrorCode();
    const bool hasPosition = code != 1;
    const uint32_t clock = verifier.GetErrorClock();
    SelectTrack(trackIndex);
    if ((code >= 2 && code <= 6) || code == 11) {
        const QPoint at = m_roll.GetScrollPositionFor(verifier.GetErrorItem());
        ScrollTo(at.x(), at.y());
    } else if (code == 10 || code == 12) {
        m_ctrlPane.SetLaneType(kLaneSinger, true);
    } else if (code == 13) {
        const int lane = CCtrlTrackPane::ListIdToLaneType(verifier.GetErrorList());
        if (lane > 0) m_ctrlPane.SetLaneType(lane, true);
    }
    // Code 1 carries no position. Cursor and seek clock are set together, so playing afterwards
    // starts at the fault; clocks past m_songExtent leave both untouched.
    if (hasPosition && clock <= m_songExtent) {
        m_ruler.m_cursorClock = clock;
        m_ruler.m_seekClock = clock;
    }
    // The repaint is requested before the modal box, so the moved view is shown behind the
    // message.
    update();
    ReportVerifyError(trackIndex, verifier);
}

void CScoreWnd::ReportVerifyError(int trackIndex, const IEventVerifier& verifier)
{
    const int code = verifier.GetErrorCode();
    std::string text = code == 2   ? "Some notes are overlapped.\n"
                       : code == 3 ? "Dynamics icons are overlapped.\n"
                                   : "Invalid Note Data.\n";
    const CEditTrack* track = m_roll.GetTrackAt(trackIndex);
    char line[512];
    // The track number is 1-based, and snprintf cuts a long name at the 512-byte buffer.
    std::snprintf(line, sizeof line, "Track %d : %s\n", trackIndex + 1, track ? track->GetName().c_str() : "");
    text += line;
    if (code != 1) {
        tagSongPosition position{};
        // The measure has the pre-measures removed, and measure and beat are shown 1-based:
        // measure 0, beat 0, tick 5 reads "[1:1:005]".
        m_ruler.ClockToSongPosition(verifier.GetErrorClock(), position);
        std::snprintf(line, sizeof line, "Position [%d:%d:%03d]\n", position.measure + 1, position.beat + 1,
                      position.tick);
        text += line;
    } else {
        text += "\n";
    }
    const std::string errorText = verifier.GetErrorText(code);
    switch (code) {
    case 2: text += "Please modify the notes or run [Job]-->[Normalize Objects]"; break;
    case 3: text += "Please modify the icons."; break;
    case 10:
    case 12:
    case 13: text += "-> Controll Parameter : " + errorText; break;
    default: text += "-> Pianoroll : " + errorText; break;
    }
    cx::MessageBox(text, kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION | cx::MB_SYSTEMMODAL);
}

// ---- wave export

uint32_t CScoreWnd::ExportableTracks() const
{
    // Bit i is set for track i when its play mode is not -1 and the mixer does not mute it.
    // Without mixer state, no track counts as muted, and neither does a track past the end of
    // state.tracks.
    ScoreMixerState state;
    const bool mixer = m_playback && m_playback->GetMixerState(state);
    uint32_t mask = 0;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        const bool muted = mixer && i < static_cast<int>(state.tracks.size()) && state.tracks[static_cast<size_t>(i)].mute;
        if (m_roll.GetTrackAt(i)->GetPlayMode() != -1 && !muted) mask |= 1u << i;
    }
    return mask;
}

void CScoreWnd::OnExportWave()
{
    if (!m_sequence || !m_services.files) return;
    if (ExportableTracks() == 0) {
        cx::MessageBox("No Export Track !", kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return;
    }
    // 3 is the mask bits for play modes 0 and 1, so tracks whose play mode is -1 are not checked.
    if (!VerifyEvents(kMaskPlay, true, 3)) return;
    SaveFileDialogFields fields;
    fields.title = "Export to Wave File";
    fields.filter = kWaveFilter;
    fields.defaultExtension = "wav";
    fields.proposedName = ProposedWaveName();
    std::string path = m_services.files->AskSaveFile(this, fields);
    // An empty path means the save dialog was cancelled.
    if (path.empty()) return;
    if (!m_services.files->ConfirmExportSettings(this)) return;
    update();
    // The extension is added only after both dialogs, so the file name the user typed is kept as
    // it was typed when it already ends in .wav.
    if (!HasWavExtension(path)) path += ".wav";
    if (!ExportWaveFile(path)) {
        cx::MessageBox("Failed to Export Wave File !", kEditorCaption, cx::MB_OK | cx::MB_ICONERROR);
    }
    UpdateSynthesisButton();
}

// For example, "/songs/tune.seq" gives "/songs/tune.wav", and an untitled song named "Untitled1"
// gives "Untitled1.wav".
std::string CScoreWnd::ProposedWaveName() const
{
    // The song's own name with ".wav", in the song's folder (an untitled song: its title).
    std::filesystem::path name = m_path.empty() ? std::filesystem::path(GetDocumentTitle()) : std::filesystem::path(m_path);
    return name.replace_extension("wav").string();
}

int CScoreWnd::ExportWaveFile(const std::string& path)
{
    if (!m_sequence) return 0;
    // Export source 1 limits the mask to the current track's bit; with no current track (index
    // below 0) the mask becomes 0 and the "No Export Track" message is shown.
    const bool currentOnly = m_services.files && m_services.files->GetExportSource() == 1;
    const int current = GetCurrentTrackIndex();
    uint32_t mask = ExportableTracks();
    if (currentOnly) mask &= current >= 0 ? 1u << current : 0u;
    if (mask == 0) {
        cx::MessageBox("No Export Track !", kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
        // An empty mask returns 1, so OnExportWave does not also show the failure box.
        return 1;
    }
    if (!PrepareAudio(false)) return 0;
    if (!m_playback) return 0;
    const int rendered = m_playback->RenderTracks(this, mask);
    if (rendered == 0) return 0;
    // RenderTracks returning 2 counts as success and skips the mixdown.
    if (rendered == 2) return 1;
    // Marker clocks are converted to milliseconds; a hidden start marker gives 0 and a hidden end
    // marker gives INT32_MAX, so the whole rendering is mixed down.
    const uint32_t start = m_ruler.IsStartMarkerShown() ? m_ruler.ClockToMilliseconds(m_ruler.GetStartMarker(), nullptr) : 0;
    const uint32_t end =
        m_ruler.IsEndMarkerShown() ? m_ruler.ClockToMilliseconds(m_ruler.GetEndMarker(), nullptr) : uint32_t{INT32_MAX};
    return m_playback->MixDown(path, currentOnly ? current : -1, start, end);
}
