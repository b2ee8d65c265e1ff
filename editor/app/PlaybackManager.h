// The editor's one owner of everything that makes sound: the synthesis engine (through the
// real-time synthesis driver, which is also the wave output object for rendered tracks, mixdown
// and ReWire position notices), the front-panel bridge to the ReWire device, and one CTrackWave
// per track of the open sequence (index = track index). It chooses how a song plays (rendered
// waves, or synthesis while playing), starts and stops it, follows position, region and loop
// changes while it plays, keeps the master and track mixer values and mixes tracks down to WAVE
// files. Player notices (message 1224) go to the notify target given to OpenEngine; the score
// window hands each back to OnPlayNotify.
//
// User-interface thread only; the driver's own threads only post to the notify target. Failures
// are FALSE results and the editor's message boxes ("Cannot play start !" and the like). The
// ReWire members do nothing while the front-panel library is not loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/app/ReWireHostPosition.h"
#include "editor/app/TrackWave.h"
#include "platform/MessageQueue.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/PanelWrap.h"
#include "seqlib/audio/RtSynthesis.h"

class CAppSettingGroups;
class CReWireScoreLink;

struct tagHostTempo {
    uint32_t position;  // ticks at 480 per quarter note
    uint32_t tempo;     // microseconds per quarter note
};

// The driver, with the play range of its registered tracks changed under the mixer's lock, so
// that a region change while playing never races the output worker.
class CPlaybackSynthesis : public CRtSynthesis {
public:
    using CRtSynthesis::CRtSynthesis;
    void SetTrackPlayDurations(uint32_t start, uint32_t end);
};

class CPlaybackManager {
public:
    static constexpr uint32_t kPlayNotifyMessage = 1224;
    static constexpr uint16_t kPositionCode = 1;
    static constexpr uint16_t kEndCode = 3;
    static constexpr uint32_t kOpenRegionEnd = 0x7FFFFFFF;
    static constexpr int kMaxTracks = 16;
    // CloseSynthesizer is asked this many times at most before shut-down goes on.
    static constexpr int kCloseAttempts = 16;

    struct PlayMethodScan {
        int method;   // -1 nothing to play, 0 rendered waves, 1 synthesis while playing
        int scanned;  // tracks looked at
    };

    explicit CPlaybackManager(cx::WaveOutDevices& devices = cx::WaveOutDevices::System());
    virtual ~CPlaybackManager();
    CPlaybackManager(const CPlaybackManager&) = delete;
    CPlaybackManager& operator=(const CPlaybackManager&) = delete;

    // Engine and modes.
    void SetEngineVersion(int version) { m_engineVersion = version == 100 ? 100 : 101; }
    int GetEngineVersion() const { return m_engineVersion; }
    // "ZGN.dll" for version 100, else "ZGN1_1.dll".
    const char* GetEngineFileName() const;
    int OpenEngine(cx::PostTarget* notify);
    int CloseEngine();
    int IsEngineOpen() const { return m_synthesizer.IsSynthesizerOpen() ? 1 : 0; }
    void ResetDefaults();
    int SetOutputMode(int mode);
    int GetOutputMode() const { return m_outputMode; }
    int IsReWireMode() const;
    PlayMethodScan GetPlayMethodForTracks() const;
    int GetPlayMethod() const { return m_playMethod; }
    void SetAudioDeviceName(const char* name);
    const std::string& GetAudioDeviceName() const { return m_deviceName; }
    int SetOutputChannels(int channels);
    int GetOutputChannels() const { return m_outputChannels; }
    int SetMixDownChannels(int channels);
    int GetMixDownChannels() const { return m_mixDownChannels; }
    void SetLatency(int ms) { m_latency = ms; }
    int GetLatency() const { return m_latency; }
    // How far ahead of the play position the synthesis while playing starts, so that the groups
    // the encoder sent ahead of their moment (its pre-send time, milliseconds) are heard.
    void SetLeadTime(uint32_t ms) { m_leadTime = ms; }
    uint32_t GetLeadTime() const { return m_leadTime; }
    int SetSampleRate(uint32_t rate);
    uint32_t GetSampleRate() const { return m_sampleRate; }
    int SetSynthesisTiming(int playWait, int chasePlay);
    int GetPlayWait() const { return m_playWait; }
    int GetChasePlay() const { return m_chasePlay; }
    void SetMessageWait(int n);
    int CheckSampleRate();
    void SetHostSampleRate(int rate) { m_hostSampleRate = rate; }
    int GetPlayErrorKind() const { return m_playErrorKind; }

    // Track waves.
    CTrackWave* CreateTrackWave();
    CTrackWave* GetTrackWave(int index) const;
    int GetTrackWaveCount() const { return static_cast<int>(m_tracks.size()); }
    // The manager takes ownership; the new index.
    int AddTrackWave(CTrackWave* wave);
    void InsertTrackWave(int index, CTrackWave* wave);
    // With remove false the caller gets the track wave back and owns it.
    std::unique_ptr<CTrackWave> RemoveTrackWave(int index, int remove);
    void RemoveAllTrackWaves();
    void MoveTrackWave(int from, int to);
    void InvalidateTrackWaves(int index);
    int IsTrackSynthesized(int index) const;
    int SynthesizeTrack(int index, CRtSynthesis::ProgressCallback callback, uintptr_t context);
    int GetTrackPlayMode(int index) const;
    int SetTrackPlayMode(int index, int mode);

    // Transport.
    int Play(uint32_t startMs, int startHost);
    int Stop(int stopHost);
    int IsPlaying() const { return m_playing; }
    void SetLoop(int on, uint32_t value);
    int GetLoop() const { return m_loop; }
    void SetSongPosition(uint32_t ms);
    void SetPlayRegion(uint32_t startMs, uint32_t endMs, uint32_t currentMs);
    uint32_t GetRegionStart() const { return m_regionStart; }
    uint32_t GetRegionEnd() const { return m_regionEnd; }
    void OnPlayNotify(int code, uint32_t value);
    uint32_t GetLongestTrackSamples() const;
    uint32_t MsToSamples(uint32_t ms) const;
    static uint32_t ClockToTimeAt120(uint32_t ticks);
    uint32_t ClockToTime(uint32_t ms) const;
    void SetTempo(uint32_t tempo) { m_tempo = tempo; }

    // Master values.
    void SetMasterVolume(int tenths);
    void SetMasterVolumeDb(float db) { SetMasterVolume(DbToTenths(db)); }
    double GetMasterVolumeDb() const { return TenthsToFaderDb(m_masterVolume); }
    int GetMasterVolume() const { return m_masterVolume; }
    void SetMasterPanStep(int step);
    void SetMasterPan(float pan) { SetMasterPanStep(PanFloatToStep(pan)); }
    int GetMasterPanStep() const { return m_masterPan; }
    void SetMasterMute(int mute);
    int GetMasterMute() const { return m_masterMute; }

    // Track values; an index outside the array or an empty slot does nothing (getters: 0).
    void SetTrackVolume(int index, int tenths);
    void SetTrackPan(int index, int step);
    void SetTrackMute(int index, int mute);
    void SetTrackSolo(int index, int solo);
    int GetTrackVolume(int index) const;
    int GetTrackPan(int index) const;
    int GetTrackMute(int index) const;
    int GetTrackSolo(int index) const;

    // Wave export.
    int MixDownTrack(const char* path, int index);
    int MixDownAll(const char* path);

    // ReWire side (ReWireLink.cpp).
    static constexpr uint32_t kFirstPanelEvent = 11024;
    static constexpr uint32_t kLastPanelEvent = 11036;
    // Job callbacks: the device file's pump, the host waits' polls.
    using JobCallback = int (*)(void* context);
    using HostWaitCallback = int (*)(uint32_t a, uint32_t b, void* context);

    // The score window's side of the link and the settings the play-mode record and the host's
    // rate use; either may be null (then nothing is asked of it).
    void SetReWireLink(CReWireScoreLink* link, CAppSettingGroups* settings);
    // Loads and initialises the front-panel library with parent as the target of its events;
    // OpenEngine does this with its notify target. 1 when loaded.
    int OpenPanel(cx::PostTarget* parent, const std::string& library = CPanelWrap::kLibraryName);
    CPanelWrap& GetPanel() { return m_panel; }
    // The score window's target of the panel's events, as OpenPanel was given it.
    cx::PostTarget* GetPanelParent() const { return m_panelParent; }
    CReWireScoreLink* GetReWireLink() const { return m_link; }
    const std::filesystem::path& GetDeviceFilePath() const { return m_deviceFilePath; }
    void SetDeviceFilePath(const std::filesystem::path& path) { m_deviceFilePath = path; }
    int IsPanelLoaded() const { return m_panelLoaded; }
    int GetReWireSendState() const;
    uint32_t GetPanelTrackMask(int* trackCount = nullptr) const;
    void SelectPanelTracks();
    void UpdateTrackOutputs();
    void ApplyRouting();
    void ClearRouting();
    int WriteDeviceFile(JobCallback callback, void* context);
    int SendDeviceFile();
    int StartDeviceOrReWire(int needData, int startHost);
    void StartPanelPlay(int startHost);
    void StopReWire(int stopHost);
    int IsPanelPlaying() const { return m_panelPlaying; }
    uint32_t ClockToPPQ(uint32_t ms) const;
    void SendSongPosition(uint32_t ms);
    void SendPlayMode();
    // The play-mode record from the settings: ten u32 words.
    std::vector<uint32_t> BuildPlayModeRecord() const;
    int SendPanelCommand(uint8_t* record, uint32_t length);
    void SendPlayWithSynthesisMask();
    uint32_t GetLiveTrackMask() const;
    int NeedsDeviceFile(int all) const;
    int NeedsTrackData() const { return NeedsDeviceFile(1); }
    int CheckTracksReady() const;
    int SendTracksToHost();
    int MarkSendStateChanged(int keep, int index);
    int GetMasterSendState() const { return m_masterSendState; }
    void SetMasterSendState(int state) { m_masterSendState = state; }
    void SetTrackSendFlags(int flag);
    void ToggleTrackSendFlags();
    int OnPanelEvent(int event, uint32_t wParam, intptr_t lParam);
    int GetHostSampleRate() const { return m_hostSampleRate; }
    // A host tempo of 0 has no meaning and is ignored.
    void RecordHostTempo(uint32_t position, uint32_t hostTempo);
    void ClearHostTempos() { m_hostTempos.clear(); }
    int GetHostTempoCount() const { return static_cast<int>(m_hostTempos.size()); }
    const tagHostTempo* GetHostTempo(int index) const;
    int QueryHostSongPosition(HostWaitCallback callback, void* context);
    int WaitForHost(uint32_t a, uint32_t b, HostWaitCallback callback, void* context);

    // The driver, for the job dialogs and tests.
    CRtSynthesis& GetSynthesizer() { return m_synthesizer; }
    uint32_t GetRealtimeTrackMask() const { return m_realtimeMask; }

private:
    void ReportPlayError() const;
    // The device file goes and a send's wait cursor ends with the manager.
    void EndReWireLink();
    void EndSendCursor();
    // Writes the device file under the wait dialog (directly without a GUI): 1 written, 2 not.
    int RunDeviceFileJob();
    int StartWavePlayback(uint32_t startMs, int startHost);
    int StartRealtimePlayback(uint32_t startMs);
    // The region in samples as rendered play uses it.
    void RegionSamples(uint32_t& start, uint32_t& end) const;
    std::vector<int> RealtimeTracks() const;
    void SetStreamLoopEnds();
    void SendMasterMixerData();
    void SendTrackMixerData(int index);
    bool ValidIndex(int index) const { return index >= 0 && index < GetTrackWaveCount(); }
    // A record for a mixdown of the track; false when it has no rendered wave.
    bool MixDownRecord(CTrackWave& wave, tagMixDownTrack& record);

    int m_playErrorKind = 0;
    int m_panelLoaded = 0;
    int m_panelPlaying = 0;
    CPlaybackSynthesis m_synthesizer;
    cx::PostTarget* m_notify = nullptr;
    std::string m_deviceName;
    int m_outputMode = 0;
    uint16_t m_outputChannels = 2;
    int m_mixDownChannels = 2;
    int m_latency = 100;
    std::vector<std::unique_ptr<CTrackWave>> m_tracks;
    int m_playing = 0;
    uint32_t m_sampleRate = 44100;
    int m_playMethod = 1;
    int m_playWait = 1000;
    int m_chasePlay = 1;
    int m_loop = 0;
    uint32_t m_regionStart = 0;
    uint32_t m_regionEnd = kOpenRegionEnd;
    int m_masterVolume = 0;
    int m_masterPan = 0;
    int m_masterMute = 0;
    uint32_t m_leadTime = 0;
    uint32_t m_tempo = 500000;
    CPanelWrap m_panel;
    int m_hostSampleRate = -1;
    int m_masterSendState = 0;
    std::vector<tagHostTempo> m_hostTempos;
    CReWireScoreLink* m_link = nullptr;
    cx::PostTarget* m_panelParent = nullptr;
    CAppSettingGroups* m_settings = nullptr;
    std::filesystem::path m_deviceFilePath;
    CReWireHostPosition m_hostPosition;
    HostWaitCallback m_hostWait = nullptr;
    bool m_sendCursor = false;  // the wait cursor of a send, until the device has the data
    uint32_t m_realtimeMask = 0;
    int m_engineVersion = 101;
};
