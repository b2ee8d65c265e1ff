/*
 * Plays and exports the waves of a list of tracks through one synthesizer object. The manager owns
 * the track waves; each has a play mode: after-synthesis tracks are first rendered to a temporary
 * wave by SynthesizeTrack and played through the wave output, and with-synthesis tracks hand their
 * MIDI stream to the real-time synthesis. Play chooses method 0 (wave output or ReWire) or 1 (real
 * time), and the later loop, region, position and mixer calls branch on m_playing and m_playMethod
 * the same way. The region is kept in milliseconds and turned into samples at m_sampleRate. Mixer
 * values go to the synthesizer and, while the panel is loaded, to the panel.
 */
#include "editor/app/PlaybackManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "editor/app/ReWireDeviceFile.h"
#include "editor/controls/WaitCursor.h"
#include "editor/model/EditorCaption.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"
#include "seqlib/model/MasterTrack.h"

namespace {

// A warning box with the editor caption and only an OK button.
void Exclamation(const char* text)
{
    cx::MessageBox(text, kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

// Once opened, the engine library stays loaded for the process: unloading it after instances
// were made would leave the memory they allocated through the manager library behind.
void KeepLibraryLoaded(const char* name)
{
    // The map is allocated with new and never deleted, so neither it nor the libraries it holds
    // are destroyed at exit; a name already kept is not opened a second time.
    static std::map<std::string, cx::DynamicLibrary*>& kept = *new std::map<std::string, cx::DynamicLibrary*>;
    if (kept.count(name) == 0) kept[name] = new cx::DynamicLibrary(name);
}

}  // namespace

void CPlaybackSynthesis::SetTrackPlayDurations(uint32_t start, uint32_t end)
{
    // Holds the track mutex for the whole walk so the list cannot change under it; null entries
    // are skipped.
    std::lock_guard lock(m_trackMutex);
    for (CWaveFile* track : m_tracks) {
        if (track) track->SetPlayDuration(start, end);
    }
}

CPlaybackManager::CPlaybackManager(cx::WaveOutDevices& devices)
    : m_synthesizer(devices), m_deviceFilePath(CReWireDeviceFile::DefaultPath())
{
}

CPlaybackManager::~CPlaybackManager()
{
    // The output worker reads the track waves: it ends before they go.
    if (m_playing) Stop(0);
    // Tracks are unregistered before the waves are destroyed, so the synthesizer keeps no pointer
    // into them; the ReWire link ends last.
    m_synthesizer.UnregisterTrackAll();
    m_hostTempos.clear();
    m_tracks.clear();
    EndReWireLink();
}

// ---- engine and modes ------------------------------------------------------------------------

const char* CPlaybackManager::GetEngineFileName() const
{
    return m_engineVersion == 100 ? "ZGN.dll" : "ZGN1_1.dll";
}

int CPlaybackManager::OpenEngine(cx::PostTarget* notify)
{
    // The notify target is kept, because later calls to Play pass it to the synthesizer as the
    // place that receives position and end messages.
    m_notify = notify;
    CWaitCursor wait;
    const char* name = GetEngineFileName();
    // On failure no library is kept loaded and the panel is not opened.
    if (!m_synthesizer.OpenSynthesizer(name)) return 0;
    KeepLibraryLoaded(name);
    OpenPanel(notify);
    return 1;
}

int CPlaybackManager::CloseEngine()
{
    // Detaching the score window, leaving ReWire play mode and stopping all come before the close,
    // so nothing drives the engine while it shuts down.
    m_synthesizer.ClearScoreWndPtr();
    m_synthesizer.SetPlayRewireMode(0);
    Stop(0);
    {
        CWaitCursor wait;
        // Bounded: a driver that never reports closed must not hang the shut-down.
        int attempts = 0;
        // CloseSynthesizer is called again while it returns nonzero, at most kCloseAttempts times;
        // after that a message goes to stderr and the close goes on.
        while (m_synthesizer.CloseSynthesizer() != 0) {
            if (++attempts >= kCloseAttempts) {
                std::fprintf(stderr, "cantorix: the synthesis engine did not close after %d attempts\n", attempts);
                break;
            }
        }
    }
    m_panel.UnloadPanelWrap();
    // With the flag cleared, IsReWireMode reports 0 from here on.
    m_panelLoaded = 0;
    return 1;
}

void CPlaybackManager::ResetDefaults()
{
    m_sampleRate = 44100;
    m_playMethod = 1;
    m_playWait = 1000;
    m_chasePlay = 1;
    m_loop = 0;
    m_regionStart = 0;
    // The open region end means the region runs to the end of the longest track.
    m_regionEnd = kOpenRegionEnd;
    m_masterVolume = 0;
    m_masterPan = 0;
    m_masterMute = 0;
    m_tempo = 500000;
}

int CPlaybackManager::IsReWireMode() const
{
    // ReWire mode needs both a loaded panel and output mode 1 or 2; mode 2 without a panel counts
    // as not ReWire.
    return m_panelLoaded && (m_outputMode == 1 || m_outputMode == 2) ? 1 : 0;
}

CPlaybackManager::PlayMethodScan CPlaybackManager::GetPlayMethodForTracks() const
{
    // The method stays -1 when no track is in either play mode; scanned counts every entry
    // visited, null ones included, up to the stop.
    PlayMethodScan scan{-1, 0};
    for (const auto& wave : m_tracks) {
        ++scan.scanned;
        if (!wave) continue;
        // Any with-synthesis track settles the method at 1 at once: modes [after, with] give 0 and
        // then 1, and [with, after] give 1 without reaching the second.
        if (wave->GetPlayMode() == kPlayAfterSynthesis) {
            scan.method = 0;
        } else if (wave->GetPlayMode() == kPlayWithSynthesis) {
            scan.method = 1;
            break;
        }
    }
    return scan;
}

int CPlaybackManager::SetOutputMode(int mode)
{
    // Values outside 0..2 return 0 and change nothing.
    if (mode < 0 || mode > 2) return 0;
    m_outputMode = mode;
    SelectPanelTracks();
    // ReWire mode always plays by method 0; otherwise the tracks decide, and that can be -1.
    m_playMethod = IsReWireMode() ? 0 : GetPlayMethodForTracks().method;
    return 1;
}

void CPlaybackManager::SetAudioDeviceName(const char* name)
{
    // A null name is stored as an empty string.
    m_deviceName = name != nullptr ? name : "";
}

int CPlaybackManager::SetOutputChannels(int channels)
{
    // Only mono or stereo is accepted; the same rule holds for the mix-down channels.
    if (channels != 1 && channels != 2) return 0;
    m_outputChannels = static_cast<uint16_t>(channels);
    return 1;
}

int CPlaybackManager::SetMixDownChannels(int channels)
{
    if (channels != 1 && channels != 2) return 0;
    m_mixDownChannels = channels;
    return 1;
}

int CPlaybackManager::SetSampleRate(uint32_t rate)
{
    if (!CRtSynthesis::IsValidSampleRate(rate)) return 0;
    m_sampleRate = rate;
    return 1;
}

int CPlaybackManager::SetSynthesisTiming(int playWait, int chasePlay)
{
    // playWait must lie in 200..2000; chasePlay is stored unchecked.
    if (playWait < 200 || playWait > 2000) return 0;
    m_playWait = playWait;
    m_chasePlay = chasePlay;
    return 1;
}

void CPlaybackManager::SetMessageWait(int n)
{
    // Ignored in ReWire mode.
    if (!IsReWireMode()) m_synthesizer.SetMessageWait(n);
}

int CPlaybackManager::CheckSampleRate()
{
    // The -1 ends the list, and the host rate must match one entry exactly: 48000 passes, while
    // 22050 gets a system-modal warning and 0.
    static const int kRates[] = {44100, 48000, 96000, -1};
    for (const int* rate = kRates; *rate != -1; ++rate) {
        if (*rate == m_hostSampleRate) return 1;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "Cantorix does not support the sampling rate %d Hz.\nPlease select 44.1kHz, 48kHz or 96kHz.",
                  m_hostSampleRate);
    cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION | cx::MB_SYSTEMMODAL);
    return 0;
}

// ---- track waves -----------------------------------------------------------------------------

CTrackWave* CPlaybackManager::CreateTrackWave()
{
    // The wave is returned even when its temporary file fails to open, after the warning;
    // SynthesizeTrack opens the file later if it is still closed. The caller owns the result.
    auto* wave = new CTrackWave;
    if (!wave->OpenTempFile(nullptr)) Exclamation("Cannot open audio file !");
    return wave;
}

CTrackWave* CPlaybackManager::GetTrackWave(int index) const
{
    return ValidIndex(index) ? m_tracks[size_t(index)].get() : nullptr;
}

int CPlaybackManager::AddTrackWave(CTrackWave* wave)
{
    // The manager takes ownership, and the new wave's index is returned.
    m_tracks.emplace_back(wave);
    return GetTrackWaveCount() - 1;
}

void CPlaybackManager::InsertTrackWave(int index, CTrackWave* wave)
{
    // The index is clamped, so -5 inserts at the front and any index past the end appends.
    index = std::clamp(index, 0, GetTrackWaveCount());
    m_tracks.emplace(m_tracks.begin() + index, wave);
}

std::unique_ptr<CTrackWave> CPlaybackManager::RemoveTrackWave(int index, int remove)
{
    // An invalid index returns null and leaves the list unchanged.
    if (!ValidIndex(index)) return nullptr;
    std::unique_ptr<CTrackWave> wave = std::move(m_tracks[size_t(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    // With remove set, the temporary file is closed and the wave destroyed, so null is returned;
    // otherwise the caller now owns the wave.
    if (remove && wave) {
        wave->CloseTempFile();
        wave.reset();
    }
    return wave;
}

void CPlaybackManager::RemoveAllTrackWaves()
{
    // Unregistered before the waves go, so the synthesizer keeps no pointer to a destroyed file;
    // the play mode is then sent and the master send state reset.
    m_synthesizer.UnregisterTrackAll();
    m_tracks.clear();
    SendPlayMode();
    m_masterSendState = 0;
}

void CPlaybackManager::MoveTrackWave(int from, int to)
{
    if (!ValidIndex(from) || to == from) return;
    std::unique_ptr<CTrackWave> wave = std::move(m_tracks[size_t(from)]);
    m_tracks.erase(m_tracks.begin() + from);
    // The moved wave lands before the one that stood at `to`; -1 or beyond the end appends.
    if (to < 0 || to >= GetTrackWaveCount() + 1) {
        m_tracks.push_back(std::move(wave));
    } else if (to < from) {
        m_tracks.insert(m_tracks.begin() + to, std::move(wave));
    } else {
        m_tracks.insert(m_tracks.begin() + (to - 1), std::move(wave));
    }
}

void CPlaybackManager::InvalidateTrackWaves(int index)
{
    // Nothing is invalidated while playing; a valid index invalidates that track only, and any
    // other index, such as -1, invalidates every track.
    if (m_playing) return;
    if (ValidIndex(index)) {
        if (m_tracks[size_t(index)]) m_tracks[size_t(index)]->Invalidate();
        return;
    }
    for (auto& wave : m_tracks) {
        if (wave) wave->Invalidate();
    }
}

int CPlaybackManager::IsTrackSynthesized(int index) const
{
    // A valid index asks that track alone; any other index asks whether every after-synthesis
    // track is synthesized, which is 1 for an empty list.
    if (ValidIndex(index)) return m_tracks[size_t(index)] ? m_tracks[size_t(index)]->IsSynthesized() : 0;
    for (const auto& wave : m_tracks) {
        if (wave && wave->GetPlayMode() == kPlayAfterSynthesis && !wave->IsSynthesized()) return 0;
    }
    return 1;
}

int CPlaybackManager::SynthesizeTrack(int index, CRtSynthesis::ProgressCallback callback, uintptr_t context)
{
    CTrackWave* wave = GetTrackWave(index);
    if (wave == nullptr) return 0;
    // An already synthesized track is not rendered again.
    if (wave->IsSynthesized()) return 1;
    // A wave without a file gets a new temporary file; an open one is emptied so the new render
    // does not append to the old.
    if (!wave->IsFileOpen()) {
        if (!wave->OpenTempFile(nullptr)) {
            Exclamation("Cannot open audio temporary file !");
            return 0;
        }
    } else {
        wave->EmptyWave();
    }
    // The progress callback is set only for this render and cleared afterwards, whether or not the
    // render succeeds.
    m_synthesizer.SetProgressCallback(callback, context);
    // Without a stream there is nothing to render: the score window encodes first.
    const int rendered = wave->HasMidiBuffer()
                             ? m_synthesizer.DoSynthesis(wave->GetMidiBuffer(), &wave->GetWaveFile(), m_sampleRate)
                             : 0;
    m_synthesizer.SetProgressCallback(nullptr, 0);
    if (!rendered) {
        Exclamation("Failed to synthesize audio!");
        return 0;
    }
    // The mixer values apply to the fresh rendering too.
    wave->SetVolume(wave->GetVolume());
    wave->SetPan(wave->GetPanStep());
    wave->SetMute(wave->GetMute());
    // A track is marked synthesized only after a successful render; IsTrackSynthesized and
    // MixDownRecord depend on this mark.
    wave->SetSynthesized();
    return 1;
}

int CPlaybackManager::GetTrackPlayMode(int index) const
{
    const CTrackWave* wave = GetTrackWave(index);
    return wave ? wave->GetPlayMode() : -1;
}

int CPlaybackManager::SetTrackPlayMode(int index, int mode)
{
    CTrackWave* wave = GetTrackWave(index);
    if (wave == nullptr) return 0;
    wave->SetPlayMode(mode);
    return 1;
}

// ---- transport -------------------------------------------------------------------------------

void CPlaybackManager::ReportPlayError() const
{
    // Error kind 1 shows the ReWire message; every other kind shows the play-start one.
    Exclamation(m_playErrorKind == 1 ? "Cannot open ReWire !" : "Cannot play start !");
}

int CPlaybackManager::Play(uint32_t startMs, int startHost)
{
    // The error kind is reset on every call; a call while already playing returns 0 and shows no
    // message.
    m_playErrorKind = 0;
    if (m_playing) return 0;
    // Any nonzero output mode needs the panel: with it the method is 0, without it -1 with error
    // kind 1, so the ReWire message is shown.
    if (m_outputMode != 0) {
        if (m_panelLoaded) {
            m_playMethod = 0;
        } else {
            m_playMethod = -1;
            m_playErrorKind = 1;
        }
    } else {
        m_playMethod = GetPlayMethodForTracks().method;
    }
    if (m_playMethod == 0) {
        if (StartWavePlayback(startMs, startHost)) {
            m_playing = 1;
            return 1;
        }
    } else if (m_playMethod == 1) {
        // Method 1 first registers the after-synthesis wave tracks; with method 1
        // StartWavePlayback does not start the device, so only the real-time start decides the
        // result.
        StartWavePlayback(startMs, startHost);
        if (StartRealtimePlayback(startMs)) {
            m_playing = 1;
            return 1;
        }
    }
    // Reached for method -1 or for a failed start.
    ReportPlayError();
    return 0;
}

void CPlaybackManager::RegionSamples(uint32_t& start, uint32_t& end) const
{
    // ReWire mode uses the whole range of samples instead of the region.
    if (IsReWireMode()) {
        start = 0;
        end = 0xFFFFFFFF;
        return;
    }
    start = MsToSamples(m_regionStart);
    // At 44100 Hz, a region of 1000..2000 ms gives samples 44100..88200; an open end uses the
    // longest unmuted track.
    end = m_regionEnd < kOpenRegionEnd ? MsToSamples(m_regionEnd) : GetLongestTrackSamples();
}

int CPlaybackManager::StartWavePlayback(uint32_t startMs, int startHost)
{
    const int needData = NeedsDeviceFile(1);
    uint32_t start = 0, end = 0;
    RegionSamples(start, end);
    // Looping is always off in ReWire mode.
    const int loop = IsReWireMode() ? 0 : m_loop;
    // The registration is rebuilt on each start from the after-synthesis tracks only.
    m_synthesizer.UnregisterTrackAll();
    for (auto& wave : m_tracks) {
        if (!wave || wave->GetPlayMode() != kPlayAfterSynthesis) continue;
        wave->GetWaveFile().SetPlayDuration(start, end);
        m_synthesizer.RegisterTrack(&wave->GetWaveFile(), -1);
    }
    m_synthesizer.SetMasterOutputChannels(m_outputChannels);
    m_synthesizer.SetPlayParameters(m_deviceName, m_notify, kPlayNotifyMessage, kPositionCode, m_sampleRate, loop);
    m_synthesizer.SetPlayEndNortify(kEndCode);
    m_synthesizer.SeekPlayPointer(static_cast<long>(MsToSamples(startMs)), 0);
    m_synthesizer.SetLatency(m_latency);
    // The routing and the count of tracks the device output serves, for the tracks as they are
    // now (tracks may have come since the output mode was set).
    UpdateTrackOutputs();
    // Only method 0 starts the device or ReWire here.
    if (m_playMethod == 0) return StartDeviceOrReWire(needData, startHost);
    return 1;
}

std::vector<int> CPlaybackManager::RealtimeTracks() const
{
    std::vector<int> list;
    for (int i = 0; i < GetTrackWaveCount(); ++i) {
        // The position of a track in this list is its real-time slot k in StartRealtimePlayback.
        if (m_tracks[size_t(i)] && m_tracks[size_t(i)]->GetPlayMode() == kPlayWithSynthesis) list.push_back(i);
    }
    return list;
}

int CPlaybackManager::StartRealtimePlayback(uint32_t startMs)
{
    const std::vector<int> list = RealtimeTracks();
    if (list.empty()) return 0;
    uint32_t mask = 0;
    // One bit per track index: live tracks 0 and 2 give mask 5.
    for (int i : list) mask |= 1u << i;
    // A stream is needed for every live track: the score window encodes before it plays.
    for (int i : list) {
        // A single live track without a stream returns 0 before any real-time state is set.
        if (!m_tracks[size_t(i)]->HasMidiBuffer()) return 0;
    }
    m_synthesizer.SetMasterOutputChannels(m_outputChannels);
    m_realtimeMask = mask;
    m_synthesizer.RTS_SetTrack(mask);
    int result = 0;
    {
        CWaitCursor wait;
        m_synthesizer.RTS_SetSynthesisParam(m_playMethod, static_cast<int>(list.size()), m_playWait, m_sampleRate,
                                            m_leadTime, m_chasePlay);
        for (size_t k = 0; k < list.size(); ++k) {
            CArdelMidiBuffer* stream = m_tracks[size_t(list[k])]->GetMidiBuffer();
            // Each stream gets the region end before it is handed to its slot.
            stream->SetLoopEndState(m_regionEnd);
            m_synthesizer.RTS_SetArdelMidiBuffer(static_cast<int>(k), stream);
        }
        // With looping on and a start at or past the region end, play starts at the region start:
        // for region 1000..5000 ms, a start at 6000 becomes 1000.
        const uint32_t current = m_loop && startMs >= m_regionEnd ? m_regionStart : startMs;
        m_synthesizer.RTS_SetPlayParam(m_regionStart, m_regionEnd, current, m_loop);
        result = m_synthesizer.RTS_DoSynthesis();
    }
    // If the synthesis fails to start, 0 is returned and nothing plays.
    if (!result) return 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const CTrackWave& wave = *m_tracks[size_t(list[k])];
        m_synthesizer.RTS_SetTrackMute(static_cast<int>(k), wave.GetMute(), 0);
        // Decibels become an amplitude gain: -6 dB gives about 0.501 and 0 dB gives 1.
        m_synthesizer.RTS_SetTrackVolume(static_cast<int>(k), std::pow(10.0, wave.GetVolumeDb() * 0.05), 0);
        m_synthesizer.RTS_SetTrackPanpot(static_cast<int>(k), wave.GetPan(), 0);
    }
    m_synthesizer.SetPlayParameters(m_deviceName, m_notify, kPlayNotifyMessage, kPositionCode, m_sampleRate, m_loop);
    m_synthesizer.SetPlayEndNortify(kEndCode);
    m_synthesizer.SetLatency(m_latency);
    // A failed play start stops the real-time synthesis so the engine is not left running.
    const int started = m_synthesizer.RTS_Play();
    if (!started) m_synthesizer.RTS_StopSynthesis();
    return started;
}

void CPlaybackManager::OnPlayNotify(int code, uint32_t /*value*/)
{
    // Only the end code is handled; position messages are ignored here.
    if (code != kEndCode) return;
    m_playing = 0;
    m_synthesizer.RTS_PlayDoneError();
}

int CPlaybackManager::Stop(int stopHost)
{
    if (!m_playing) return 0;
    // Method 1 stops only the real-time synthesis; other methods stop the wave output and then
    // ReWire.
    if (m_playMethod == 1) {
        m_synthesizer.RTS_StopSynthesis();
        m_playing = 0;
        return 1;
    }
    m_synthesizer.Stop();
    m_playing = 0;
    StopReWire(stopHost);
    return 1;
}

void CPlaybackManager::SetStreamLoopEnds()
{
    for (int i : RealtimeTracks()) {
        if (CArdelMidiBuffer* stream = m_tracks[size_t(i)]->GetMidiBuffer()) stream->SetLoopEndState(m_regionEnd);
    }
}

void CPlaybackManager::SetLoop(int on, uint32_t value)
{
    // Stored even while stopped, so the next Play uses it.
    m_loop = on;
    if (!m_playing) return;
    if (m_playMethod == 1) {
        SetStreamLoopEnds();
        m_synthesizer.RTS_ChangeLoop(on, value);
        m_synthesizer.SetLoop(on);
    } else if (m_playMethod == 0) {
        // Wave playback in ReWire mode keeps looping off, as StartWavePlayback does.
        m_synthesizer.SetLoop(IsReWireMode() ? 0 : on);
    }
}

void CPlaybackManager::SetSongPosition(uint32_t ms)
{
    if (!m_playing) {
        // While stopped, only method 0 forwards the position; real-time play takes its start from
        // Play.
        if (m_playMethod == 0) SendSongPosition(ms);
        return;
    }
    if (m_playMethod == 1) {
        // Method 1 moves both the real-time synthesis and the wave pointer of its registered
        // tracks.
        m_synthesizer.RTS_ChangeSongPosition(ms);
        m_synthesizer.SeekPlayPointer(static_cast<long>(MsToSamples(ms)), 0);
    } else if (m_playMethod == 0) {
        m_synthesizer.SeekPlayPointer(static_cast<long>(MsToSamples(ms)), 0);
        SendSongPosition(ms);
    }
}

void CPlaybackManager::SetPlayRegion(uint32_t startMs, uint32_t endMs, uint32_t currentMs)
{
    m_regionStart = startMs;
    m_regionEnd = endMs;
    uint32_t current = currentMs;
    if (m_playing && m_playMethod == 1) {
        SetStreamLoopEnds();
        // The same wrap as in StartRealtimePlayback: with looping on, a current time at or past
        // the new end restarts at the new start.
        if (m_loop && currentMs >= endMs) current = startMs;
        m_synthesizer.RTS_ChangePlayRegion(startMs, endMs, current);
    }
    uint32_t start = 0, end = 0;
    RegionSamples(start, end);
    // ReWire mode uses the longest track as the end instead of the whole range.
    if (IsReWireMode()) end = GetLongestTrackSamples();
    if (m_playing) {
        // While playing, the play-mode-0 tracks are the registered ones.
        m_synthesizer.SetTrackPlayDurations(start, end);
    } else {
        // While stopped, the duration is set directly on each after-synthesis wave.
        for (auto& wave : m_tracks) {
            if (wave && wave->GetPlayMode() == kPlayAfterSynthesis) wave->GetWaveFile().SetPlayDuration(start, end);
        }
    }
    if (m_playing && m_playMethod == 1) m_synthesizer.SeekPlayPointer(static_cast<long>(MsToSamples(current)), 0);
}

uint32_t CPlaybackManager::GetLongestTrackSamples() const
{
    uint32_t longest = 0;
    for (const auto& wave : m_tracks) {
        // Muted tracks do not count, and with no tracks the result is 0.
        if (wave && !wave->GetMute()) longest = std::max(longest, wave->GetWaveFile().GetTotalSamples());
    }
    return longest;
}

uint32_t CPlaybackManager::MsToSamples(uint32_t ms) const
{
    // Rounds to the nearest sample and multiplies in 64 bits: 10 ms at 44100 Hz gives (441000 +
    // 500) / 1000 = 441.
    return static_cast<uint32_t>((uint64_t{ms} * m_sampleRate + 500) / 1000);
}

uint32_t CPlaybackManager::ClockToTimeAt120(uint32_t ticks)
{
    // Uses the same fixed tempo value as ResetDefaults.
    return static_cast<uint32_t>(CMasterTrack::TicksToTime(ticks, 500000));
}

uint32_t CPlaybackManager::ClockToTime(uint32_t ms) const
{
    return static_cast<uint32_t>(CMasterTrack::TimeToTicks(ms, m_tempo));
}

// ---- mixer values ----------------------------------------------------------------------------

void CPlaybackManager::SendMasterMixerData()
{
    if (!m_panelLoaded) return;
    // The master goes on panel channel 0, with the volume turned from decibels into a gain and the
    // pan step turned into a float.
    m_panel.SendMixerData(0, std::pow(10.0, GetMasterVolumeDb() * 0.05), PanStepToFloat(m_masterPan), m_masterMute);
}

void CPlaybackManager::SendTrackMixerData(int index)
{
    const CTrackWave* wave = GetTrackWave(index);
    if (!m_panelLoaded || wave == nullptr) return;
    // Track channels on the panel are the track index plus 2.
    m_panel.SendMixerData(static_cast<uint32_t>(index + 2), std::pow(10.0, wave->GetVolumeDb() * 0.05),
                          wave->GetPan(), wave->GetMute());
}

void CPlaybackManager::SetMasterVolume(int tenths)
{
    // Clamped first; the synthesizer gets the gain from TenthsToGain.
    m_masterVolume = ClampVolumeTenths(tenths);
    m_synthesizer.SetMasterVolume(TenthsToGain(m_masterVolume));
    SendMasterMixerData();
}

void CPlaybackManager::SetMasterPanStep(int step)
{
    // Clamped: a step beyond the ends would give gains above 1 of either sign.
    m_masterPan = ClampPanStep(step);
    m_synthesizer.SetMasterPanpot(PanStepToFloat(m_masterPan));
    SendMasterMixerData();
}

void CPlaybackManager::SetMasterMute(int mute)
{
    m_masterMute = mute;
    m_synthesizer.SetMute(mute);
    SendMasterMixerData();
}

void CPlaybackManager::SetTrackVolume(int index, int tenths)
{
    CTrackWave* wave = GetTrackWave(index);
    if (wave == nullptr) return;
    wave->SetVolume(ClampVolumeTenths(tenths));
    if (m_playing && m_playMethod == 1) {
        // The real-time engine is updated live only during method-1 play; otherwise the stored
        // value is used at the next start.
        m_synthesizer.RTS_SetTrackVolume(index, std::pow(10.0, wave->GetVolumeDb() * 0.05), 1);
    }
    SendTrackMixerData(index);
}

void CPlaybackManager::SetTrackPan(int index, int step)
{
    CTrackWave* wave = GetTrackWave(index);
    if (wave == nullptr) return;
    wave->SetPan(step);
    if (m_playing && m_playMethod == 1) m_synthesizer.RTS_SetTrackPanpot(index, wave->GetPan(), 1);
    SendTrackMixerData(index);
}

void CPlaybackManager::SetTrackMute(int index, int mute)
{
    CTrackWave* wave = GetTrackWave(index);
    if (wave == nullptr) return;
    wave->SetMute(mute);
    if (m_playing && m_playMethod == 1) m_synthesizer.RTS_SetTrackMute(index, mute, 1);
    SendTrackMixerData(index);
}

void CPlaybackManager::SetTrackSolo(int index, int solo)
{
    // The solo state is only stored on the wave; it is not sent to the synthesizer or the panel
    // here.
    if (CTrackWave* wave = GetTrackWave(index)) wave->SetSolo(solo);
}

int CPlaybackManager::GetTrackVolume(int index) const
{
    const CTrackWave* wave = GetTrackWave(index);
    // These getters return 0 when there is no track at the index.
    return wave ? wave->GetVolume() : 0;
}

int CPlaybackManager::GetTrackPan(int index) const
{
    const CTrackWave* wave = GetTrackWave(index);
    return wave ? wave->GetPanStep() : 0;
}

int CPlaybackManager::GetTrackMute(int index) const
{
    const CTrackWave* wave = GetTrackWave(index);
    return wave ? wave->GetMute() : 0;
}

int CPlaybackManager::GetTrackSolo(int index) const
{
    const CTrackWave* wave = GetTrackWave(index);
    return wave ? wave->GetSolo() : 0;
}

// ---- export ----------------------------------------------------------------------------------

bool CPlaybackManager::MixDownRecord(CTrackWave& wave, tagMixDownTrack& record)
{
    // Only a synthesized wave with an open file can be mixed down.
    if (!wave.IsSynthesized() || !wave.IsFileOpen()) return false;
    record.start = MsToSamples(m_regionStart);
    // An open region end uses this wave's own length.
    record.end = m_regionEnd < kOpenRegionEnd ? MsToSamples(m_regionEnd) : wave.GetWaveFile().GetTotalSamples();
    // The gain field holds decibels, not the amplitude gain used for live play.
    record.gain = static_cast<float>(wave.GetVolumeDb());
    record.pan = static_cast<float>(wave.GetPan());
    record.track = &wave.GetWaveFile();
    return true;
}

int CPlaybackManager::MixDownTrack(const char* path, int index)
{
    CTrackWave* wave = GetTrackWave(index);
    // Refused while playing, and for a missing, off or muted track.
    if (m_playing || wave == nullptr || wave->GetPlayMode() == kPlayModeOff || wave->GetMute()) return 0;
    tagMixDownTrack record{};
    if (!MixDownRecord(*wave, record)) return 0;
    // Playback registrations are cleared so they do not take part in the mix-down.
    m_synthesizer.UnregisterTrackAll();
    m_synthesizer.SetMasterOutputChannels(m_outputChannels);
    return m_synthesizer.AudioMixDown(path, &record, 1, m_mixDownChannels);
}

int CPlaybackManager::MixDownAll(const char* path)
{
    if (m_playing) return 0;
    std::vector<tagMixDownTrack> records;
    for (auto& wave : m_tracks) {
        // Off and muted tracks are skipped, but any remaining track that is not synthesized makes
        // the whole export fail.
        if (!wave || wave->GetPlayMode() == kPlayModeOff || wave->GetMute()) continue;
        tagMixDownTrack record{};
        if (!MixDownRecord(*wave, record)) return 0;
        records.push_back(record);
    }
    // No tracks at all, or more than CWaveOut::kTracks, returns 0.
    if (records.empty() || records.size() > size_t(CWaveOut::kTracks)) return 0;
    m_synthesizer.UnregisterTrackAll();
    m_synthesizer.SetMasterOutputChannels(m_outputChannels);
    CWaitCursor wait;
    return m_synthesizer.AudioMixDown(path, records.data(), static_cast<int>(records.size()), m_mixDownChannels);
}
