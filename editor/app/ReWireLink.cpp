// The playback manager's ReWire link: the device file, the front-panel calls, routing and
// channel masks, send states, panel events, host tempo records and the waits on the host.
#include "editor/app/PlaybackManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QApplication>
#include <cmath>
#include <cstdio>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/ReWireDeviceFile.h"
#include "editor/app/ReWireScoreLink.h"
#include "editor/app/ReWireSynthesisWaitDlg.h"
#include "editor/controls/WaitCursor.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "seqlib/model/MasterTrack.h"

namespace {

constexpr uint32_t kFixedTempo = 500000;  // the tempo song positions are exchanged at

bool HasGui()
{
    // The override cursor is touched only when a GUI application exists, so runs without a GUI
    // skip it.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Converts ticks to time and back at the fixed tempo, so positions pass through the same rounding
// as on the other side of the exchange.
uint32_t AtFixedTempo(uint32_t ticks)
{
    return static_cast<uint32_t>(
        CMasterTrack::TimeToTicks(CMasterTrack::TicksToTime(ticks, kFixedTempo), kFixedTempo));
}

}  // namespace

void CPlaybackManager::SetReWireLink(CReWireScoreLink* link, CAppSettingGroups* settings)
{
    m_link = link;
    m_settings = settings;
}

int CPlaybackManager::OpenPanel(cx::PostTarget* parent, const std::string& library)
{
    // Reset before loading, so a failed load or init leaves the panel marked as not loaded.
    m_panelLoaded = 0;
    m_panelParent = parent;
    if (m_panel.LoadPanelWrap(library) == 1 && m_panel.InitPanelWrap("CANTORIX") == 1) {
        m_panel.SetParent(parent);
        m_panelLoaded = 1;
    }
    return m_panelLoaded;
}

void CPlaybackManager::EndSendCursor()
{
    // Restores only the cursor this object set, so repeated calls never pop someone else's
    // override.
    if (m_sendCursor && HasGui()) QGuiApplication::restoreOverrideCursor();
    m_sendCursor = false;
}

void CPlaybackManager::EndReWireLink()
{
    EndSendCursor();
    if (m_panelLoaded) m_panel.SetParent(nullptr);
    // The device file is deleted when the link ends, and any error is ignored.
    if (!m_deviceFilePath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_deviceFilePath, ignored);
    }
}

// ---- routing and channels --------------------------------------------------------------------

int CPlaybackManager::GetReWireSendState() const
{
    // Output modes 1 and 2 send through ReWire; every other mode plays on the local device.
    return m_outputMode == 1 || m_outputMode == 2 ? 1 : 0;
}

uint32_t CPlaybackManager::GetPanelTrackMask(int* trackCount) const
{
    uint32_t mask = 0;
    // Mode 1 also claims bits 0 and 1 for the master pair. Track i takes bit i + 2, so in mode 1,
    // tracks 0 and 2 playing give 0x17.
    if (m_outputMode == 1) mask = 3;
    if (m_outputMode != 0) {
        // The i + 2 < 32 bound keeps the shift inside 32 bits, so at most 30 tracks can appear.
        for (int i = 0; i < GetTrackWaveCount() && i + 2 < 32; ++i) {
            if (m_tracks[size_t(i)] && m_tracks[size_t(i)]->GetPlayMode() != kPlayModeOff) mask |= 1u << (i + 2);
        }
    }
    if (trackCount) *trackCount = GetTrackWaveCount();
    return mask;
}

void CPlaybackManager::SelectPanelTracks()
{
    if (m_panelLoaded) m_panel.SendSelectTrack(GetPanelTrackMask());
    UpdateTrackOutputs();
}

void CPlaybackManager::UpdateTrackOutputs()
{
    ApplyRouting();
    m_synthesizer.SetTrackOut(GetTrackWaveCount());
}

void CPlaybackManager::ApplyRouting()
{
    // Every shown track is routed to output 0, up to the wave-out track limit, before the device
    // type is applied.
    for (int i = 0; i < GetTrackWaveCount() && i < CWaveOut::kTracks; ++i) m_synthesizer.SetRouting(i, 0);
    m_synthesizer.SetOutputDeviseType(m_outputMode);
}

void CPlaybackManager::ClearRouting()
{
    for (int i = 0; i < CWaveOut::kTracks; ++i) m_synthesizer.SetRouting(i, 0);
    m_synthesizer.SetOutputDeviseType(0);
}

uint32_t CPlaybackManager::GetLiveTrackMask() const
{
    uint32_t mask = 0;
    // Unlike the panel mask, track i takes bit i here, and only tracks that play with synthesis
    // are set.
    for (int i = 0; i < GetTrackWaveCount() && i < 32; ++i) {
        if (m_tracks[size_t(i)] && m_tracks[size_t(i)]->GetPlayMode() == kPlayWithSynthesis) mask |= 1u << i;
    }
    return mask;
}

// ---- the device file -------------------------------------------------------------------------

int CPlaybackManager::WriteDeviceFile(JobCallback callback, void* context)
{
    tagDeviceFileContent content;
    content.outputMode = static_cast<uint32_t>(m_outputMode);
    for (auto& wave : m_tracks) {
        tagDeviceFileTrack track;
        if (wave) {
            track.playMode = wave->GetPlayMode();
            // Only tracks that play after synthesis and have an open file get a path and a byte
            // count; all others stay empty.
            if (track.playMode == kPlayAfterSynthesis && wave->IsFileOpen()) {
                track.wave = wave->GetWaveFile().GetFilePath();
                track.dataBytes = wave->GetWaveFile().GetWaveDataByte();
            }
        }
        content.tracks.push_back(std::move(track));
    }
    if (m_link) {
        std::vector<tagTempoMap> map;
        m_link->GetTempoMap(map);
        content.tempos = CReWireDeviceFile::TempoList(map);
    }
    content.liveTrackMask = GetLiveTrackMask();
    // If the sequence data cannot be built, nothing is written and the existing file stays as it
    // was.
    if (m_link && !m_link->BuildDeviceFileData(content.sequence)) return 0;
    const bool written = CReWireDeviceFile::Write(m_deviceFilePath, content, callback, context,
                                                  [this](int index) { SendTrackMixerData(index); });
    return written ? 1 : 0;
}

int CPlaybackManager::RunDeviceFileJob()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // Without a widget application, the file is written directly: 1 means written and 2 means
        // failed, matching the checks made by the callers.
        return WriteDeviceFile(nullptr, nullptr) ? 1 : 2;
    }
    CSynthesisWaitDlg dialog(nullptr);
    dialog.Setup(this);
    return dialog.DoModal();
}

int CPlaybackManager::SendDeviceFile()
{
    // Without a panel, the play error kind is set and any send cursor is dropped.
    if (!m_panelLoaded) {
        m_playErrorKind = 1;
        EndSendCursor();
        return 0;
    }
    // The wait cursor stays until the device reports the data loaded (or the link is lost).
    if (!m_sendCursor && HasGui()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Set even without a GUI, so EndSendCursor later clears it consistently.
    m_sendCursor = true;
    std::string path = m_deviceFilePath.string();
    m_panel.SendDeviceFile(path.data(), static_cast<uint32_t>(path.size()));
    return 1;
}

int CPlaybackManager::StartDeviceOrReWire(int needData, int startHost)
{
    if (GetReWireSendState() == 0) {
        m_synthesizer.SetPlayRewireMode(0);
        return m_synthesizer.Play();
    }
    if (needData) {
        // A file that could not be written is never sent: the device keeps what it had.
        if (RunDeviceFileJob() != 1) return 0;
        const int sent = SendDeviceFile();
        // ReWire mode is set even if the send failed; the host is not started on this path.
        m_synthesizer.SetPlayRewireMode(1);
        return sent;
    }
    m_synthesizer.SetPlayRewireMode(1);
    StartPanelPlay(startHost);
    return 1;
}

int CPlaybackManager::SendTracksToHost()
{
    // Nothing to send counts as success.
    if (!IsReWireMode() || !NeedsDeviceFile(1)) return 1;
    if (RunDeviceFileJob() != 1) return 0;
    return SendDeviceFile();
}

// ---- transport and commands ------------------------------------------------------------------

void CPlaybackManager::StartPanelPlay(int startHost)
{
    // Guards against sending the start command twice while the panel is already playing.
    if (m_panelPlaying) return;
    uint32_t command[2] = {107, 0};
    SendPanelCommand(reinterpret_cast<uint8_t*>(command), sizeof command);
    if (startHost == 1 && m_panelLoaded) m_panel.SetPlay(0);
    m_panelPlaying = 1;
}

void CPlaybackManager::StopReWire(int stopHost)
{
    m_panelPlaying = 0;
    // The host is stopped only when output goes through ReWire and the caller asks for it. The
    // local playback state is cleared in every case.
    if (GetReWireSendState() && stopHost == 1 && m_panelLoaded) m_panel.SetStop();
    ClearRouting();
    m_synthesizer.REWIRE_WaveOutEnd();
}

uint32_t CPlaybackManager::ClockToPPQ(uint32_t ms) const
{
    // Without a score link, the manager's own conversion is used. The result is normalised at the
    // fixed tempo and multiplied by 32.
    const uint32_t ticks = m_link ? m_link->MsToClock(ms) : ClockToTime(ms);
    return AtFixedTempo(ticks) * 32;
}

void CPlaybackManager::SendSongPosition(uint32_t ms)
{
    if (!IsReWireMode()) return;
    m_panel.SendPPQPos(static_cast<int32_t>(ClockToPPQ(ms)));
}

std::vector<uint32_t> CPlaybackManager::BuildPlayModeRecord() const
{
    // Manager fields give the defaults; the settings groups, when present, overwrite them.
    tagSystemSettings system;
    system.playWait = m_playWait;
    system.chasePlay = m_chasePlay;
    tagMidiStreamSettings midi;
    tagAudioSettings audio;
    audio.latency = m_latency;
    if (m_settings) {
        m_settings->GetSystemSettings(system);
        m_settings->GetMidiSettings(midi);
        m_settings->GetAudioSettings(audio);
    }
    return {uint32_t(system.playWait), 200, uint32_t(system.chasePlay), 0, uint32_t(midi.presend),
            uint32_t(midi.dynamicsReso), uint32_t(midi.vibratoDepthReso), uint32_t(midi.vibratoRateReso),
            uint32_t(audio.latency), uint32_t(midi.format)};
}

void CPlaybackManager::SendPlayMode()
{
    if (!m_panelLoaded) return;
    std::vector<uint32_t> words = BuildPlayModeRecord();
    uint8_t record[40];
    // Packs ten words little-endian into 40 bytes; this relies on the record always holding
    // exactly ten words.
    for (size_t k = 0; k < 10; ++k) {
        for (int b = 0; b < 4; ++b) record[4 * k + size_t(b)] = uint8_t(words[k] >> (8 * b));
    }
    m_panel.SendPlayMode(record, sizeof record);
}

int CPlaybackManager::SendPanelCommand(uint8_t* record, uint32_t length)
{
    if (!m_panelLoaded) return -1;
    return m_panel.SendPanel2Device(record, length);
}

void CPlaybackManager::SendPlayWithSynthesisMask()
{
    if (!m_panelLoaded) return;
    uint32_t command[2] = {109, GetLiveTrackMask()};
    SendPanelCommand(reinterpret_cast<uint8_t*>(command), sizeof command);
}

// ---- send states -----------------------------------------------------------------------------

int CPlaybackManager::NeedsDeviceFile(int all) const
{
    // With all set to 0, only the state 2 entries count. With all set to 1, states of 0 and
    // mismatches between play mode and audio state also require a new file.
    if (m_masterSendState == 2 || (all && m_masterSendState == 0)) return 1;
    for (const auto& wave : m_tracks) {
        if (!wave) continue;
        if (wave->m_sendState == 2 || (all && wave->m_sendState == 0)) return 1;
        if (!all) continue;
        const int mode = wave->GetPlayMode();
        if ((mode == kPlayModeOff && wave->m_audioSendState == 1) || (mode == kPlayAfterSynthesis && !wave->IsSynthesized()) ||
            (mode == kPlayAfterSynthesis && wave->m_audioSendState == 0) ||
            (mode == kPlayWithSynthesis && wave->m_audioSendState == 1)) {
            return 1;
        }
    }
    return 0;
}

int CPlaybackManager::CheckTracksReady() const
{
    CWaitCursor wait;
    // The master's state gives the starting result. An unsynthesized track that plays after
    // synthesis still overrides it with 1, returning at once.
    int result = m_masterSendState == 2 || m_masterSendState == 0 ? 2 : 0;
    for (const auto& wave : m_tracks) {
        if (!wave) continue;
        const int mode = wave->GetPlayMode();
        if (mode == kPlayAfterSynthesis && !wave->IsSynthesized()) return 1;
        if (wave->m_sendState == 2 || wave->m_sendState == 0 || (mode == kPlayModeOff && wave->m_audioSendState == 1) ||
            (mode == kPlayAfterSynthesis && wave->m_audioSendState == 0) ||
            (mode == kPlayWithSynthesis && wave->m_audioSendState == 1)) {
            result = 2;
        }
    }
    return result;
}

int CPlaybackManager::MarkSendStateChanged(int keep, int index)
{
    int* state = nullptr;
    if (index == -1) {
        state = &m_masterSendState;
    } else if (CTrackWave* wave = GetTrackWave(index)) {
        state = &wave->m_sendState;
    } else {
        return 0;
    }
    // State 1 moves to 2 and returns 0. State 2 moves back to 1 when keep is 1, otherwise to 0,
    // and returns the new value.
    switch (*state) {
    case 1: *state = 2; return 0;
    case 2: *state = keep == 1 ? 1 : 0; return *state;
    default: return 0;
    }
}

void CPlaybackManager::SetTrackSendFlags(int flag)
{
    for (auto& wave : m_tracks) {
        if (!wave) continue;
        // The audio state becomes 1 only for tracks that play after synthesis when flag is 1.
        wave->m_audioSendState = wave->GetPlayMode() == kPlayAfterSynthesis && flag == 1 ? 1 : 0;
        wave->m_sendState = flag == 1 ? 1 : 0;
    }
}

void CPlaybackManager::ToggleTrackSendFlags()
{
    for (auto& wave : m_tracks) {
        // Swaps 1 and 2; a state of 0 stays 0.
        if (wave && wave->m_audioSendState != 0) wave->m_audioSendState = wave->m_audioSendState == 1 ? 2 : 1;
    }
}

// ---- panel events ----------------------------------------------------------------------------

int CPlaybackManager::OnPanelEvent(int event, uint32_t wParam, intptr_t /*lParam*/)
{
    switch (event) {
    case 11024: return m_playing ? 11 : 0;
    case 11025: Stop(0); return 1;
    case 11026: {
        if (m_link == nullptr || !m_link->IsFollowing()) return 2;
        // wParam is divided by 32 into clocks and normalised at the fixed tempo before being
        // converted to samples at the editor's rate.
        const uint32_t ticks = AtFixedTempo(wParam / 32);
        const uint32_t samples = MsToSamples(m_link->ClockToMs(ticks));
        const CReWireHostPosition::Step step = m_hostPosition.Follow(samples, m_playing != 0, m_panelPlaying != 0);
        if (step.seek) m_synthesizer.SeekPlayPointer(static_cast<long>(samples), 0);
        if (step.notify) {
            if (m_playing) {
                // While playing, the notice goes through the wave output object; otherwise it is
                // posted to the notify target, or else the panel's parent.
                m_synthesizer.REWIRE_WaveOut(kPlayNotifyMessage, 5, ticks);
            } else if (cx::PostTarget* score = m_notify ? m_notify : m_panelParent) {
                score->Post(kPlayNotifyMessage, 5, static_cast<intptr_t>(ticks));
            }
        }
        return 2;
    }
    case 11027: return 3;
    case 11028:
        // Marks every track and the master as sent, then ends the wait cursor started by
        // SendDeviceFile.
        SetTrackSendFlags(1);
        m_masterSendState = 1;
        EndSendCursor();
        return 4;
    case 11029: return m_playing ? 11 : 5;
    case 11030:
        EndSendCursor();
        cx::MessageBox("ReWire is not connected.", "CANTORIX Editor", cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return 11;
    case 11031: {
        m_hostSampleRate = static_cast<int>(wParam);
        if (m_settings == nullptr) return 11;
        tagSynthesisSettings synthesis;
        m_settings->GetSynthesisSettings(synthesis);
        // Nothing changes if the host's rate already matches the synthesis setting. Otherwise the
        // link stops, the setting is saved, and all track waves are invalidated.
        if (synthesis.sampleRate == static_cast<int32_t>(wParam)) return 11;
        if (m_link) m_link->StopForSampleRate();
        synthesis.sampleRate = static_cast<int32_t>(wParam);
        m_settings->SetSynthesisSettings(synthesis);
        SetSampleRate(wParam);
        InvalidateTrackWaves(-1);
        if (m_link) m_link->UpdateSynthesisButton();
        return 11;
    }
    case 11032: return 6;
    case 11033: return 7;
    case 11034: return 8;
    case 11036: return 10;
    default: return 11;
    }
}

// ---- host tempo records and waits ------------------------------------------------------------

void CPlaybackManager::RecordHostTempo(uint32_t position, uint32_t hostTempo)
{
    if (hostTempo == 0) return;
    // This is the inverse of TempoList's conversion: 120000 gives 500000 microseconds per quarter.
    // A repeat of the last tempo is not stored.
    const uint32_t tempo = static_cast<uint32_t>(60000000000.0 / double(hostTempo));
    if (!m_hostTempos.empty() && m_hostTempos.back().tempo == tempo) return;
    // The position is shifted right by 5, undoing the factor of 32.
    m_hostTempos.push_back({position >> 5, tempo});
}

const tagHostTempo* CPlaybackManager::GetHostTempo(int index) const
{
    return index >= 0 && index < GetHostTempoCount() ? &m_hostTempos[size_t(index)] : nullptr;
}

int CPlaybackManager::QueryHostSongPosition(HostWaitCallback callback, void* context)
{
    if (callback == nullptr) return 0;
    // The callback is held in m_hostWait only for the length of the loop, and cleared before
    // returning.
    m_hostWait = callback;
    m_panel.SendGetPPQPos();
    int result = 0;
    for (;;) {
        // An answer of 0 means success, -2 means abandon, and -1 means a timeout with a message;
        // any other answer polls again after yielding.
        const int answer = callback(0, 0, context);
        if (answer == -2) break;
        if (answer == 0) {
            result = 1;
            break;
        }
        if (answer == -1) {
            cx::MessageBox("Time Out\n", "", cx::MB_OK);
            break;
        }
        cx::Sleep(0);
    }
    m_hostWait = nullptr;
    return result;
}

int CPlaybackManager::WaitForHost(uint32_t a, uint32_t b, HostWaitCallback callback, void* context)
{
    if (callback == nullptr) return 0;
    m_hostWait = callback;
    int result = 0;
    for (;;) {
        const int answer = callback(a, b, context);
        // An answer of -3 also posts 11024 to the panel's parent before giving up.
        if (answer == -3) {
            if (m_panelParent) m_panelParent->Post(11024, 0, 0);
            break;
        }
        if (answer == -2) break;
        if (answer == -1) {
            cx::MessageBox("Time Out\n", "", cx::MB_OK);
            break;
        }
        if (answer == 0) {
            result = 1;
            break;
        }
        cx::Sleep(0);
    }
    m_hostWait = nullptr;
    return result;
}
