// The score window's playback host in the program: the transport, track waves, encoder set-up,
// rendering behind the synthesis progress dialog, the ReWire link's calls and the host tempo
// import, over the application's CPlaybackManager and settings. It is also the manager's
// CReWireScoreLink, answering for the score window. Borrows the manager, the settings, the
// devices, the database and (once the frame is made) the score window and the mixer; owns
// nothing. User-interface thread only; failures are the manager's and the dialogs' messages.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "editor/app/ReWireScoreLink.h"
#include "editor/score/ScoreHost.h"

class CAppSettingGroups;
class CArdelDBManager;
class CMixerWnd;
class CPlaybackManager;
class CPreferenceCommands;
class CScoreWnd;
class CTrackWave;

namespace cx {
class WaveOutDevices;
}

class CScorePlaybackHost : public IPlaybackHost, public CReWireScoreLink {
public:
    CScorePlaybackHost(CPlaybackManager& manager, CAppSettingGroups& settings, const cx::WaveOutDevices& devices);
    ~CScorePlaybackHost() override;
    CScorePlaybackHost(const CScorePlaybackHost&) = delete;
    CScorePlaybackHost& operator=(const CScorePlaybackHost&) = delete;

    void SetScoreWindow(CScoreWnd* score) { m_score = score; }
    void SetMixer(CMixerWnd* mixer) { m_mixer = mixer; }
    void SetDatabase(CArdelDBManager* database) { m_database = database; }
    void SetPreferences(CPreferenceCommands* preferences) { m_preferences = preferences; }
    // Tests: the device check of the preparation is left out.
    void SkipDeviceCheck(bool skip) { m_skipDeviceCheck = skip; }

    // ---- IPlaybackHost
    bool IsPlaying() const override;
    void Stop() override;
    void InvalidateTrackWaves(int trackIndex) override;
    void ToggleTrackSendFlags() override;
    void MarkSendStateChanged(int track, int keep) override;
    int InsertTrackWave(int index, int playMode) override;
    std::unique_ptr<CObject> RemoveTrackWave(int index) override;
    int RestoreTrackWave(int index, std::unique_ptr<CObject> wave, int playMode) override;
    int MoveTrackWave(int from, int to) override;
    void SetPlayTiming(int playWait, int chasePlay) override;
    void SetTrackPlayMode(int index, int mode) override;
    void RemoveAllTrackWaves() override;
    int GetTrackWaveCount() const override;
    bool HasTrackStream(int index) const override;
    bool SetTrackStream(int index, std::unique_ptr<CArdelMidiBuffer> stream) override;
    int GetTrackPlayMode(int index) const override;
    bool IsTrackSynthesized(int index) const override;
    void SetupEncoder(CxArdelMidiFile& encoder) override;
    bool PrepareOutput(bool deviceCheck) override;
    void ApplyPlaySettings() override;
    bool IsReWireMode() const override;
    int GetPlayMethodForTracks() const override;
    bool RenderForPlay(QWidget* parent, int& result) override;
    int RenderTracks(QWidget* parent, uint32_t mask) override;
    void SetPlayRegion(uint32_t startMs, uint32_t endMs, uint32_t currentMs) override;
    void SetLoop(bool on, uint32_t valueMs) override;
    void SetTempo(uint32_t tempo) override;
    int Play(uint32_t startMs, int wait) override;
    void SetMessageWait(int n) override;
    void SetSongPosition(uint32_t ms) override;
    void OnPlayNotify(int code, uint32_t value) override;
    bool CheckSampleRate() override;
    bool NeedsTrackData() const override;
    int CheckTracksReady() const override;
    int SendTracksToHost() override;
    void StopReWire(int stopHost) override;
    int OnPanelEvent(int event, uintptr_t wParam, intptr_t lParam) override;
    void SendPanelCommand(const std::vector<uint32_t>& words) override;
    uint32_t ClockToPPQ(uint32_t ms) const override;
    bool RunHostTempoImport(QWidget* parent, uint32_t cursor, uint32_t scanStart, uint32_t scanEnd) override;
    std::vector<std::pair<uint32_t, uint32_t>> GetHostTempos() const override;
    bool SaveSequenceImage(CSequence& sequence, std::vector<uint8_t>& image) override;
    // The mixer values the score window keeps in the song's header.
    bool GetMixerState(ScoreMixerState& state) const override;
    void SetMasterMixerState(const ScoreMixerState& state) override;
    void SetTrackMixerState(int index, const ScoreMixerState::Track& track) override;
    int MixDown(const std::string& path, int index, uint32_t startMs, uint32_t endMs) override;

    // ---- CReWireScoreLink
    bool BuildDeviceFileData(std::vector<uint8_t>& image) override;
    void GetTempoMap(std::vector<tagTempoMap>& map) override;
    uint32_t MsToClock(uint32_t ms) override;
    uint32_t ClockToMs(uint32_t clock) override;
    bool IsFollowing() override;
    void StopForSampleRate() override;
    void UpdateSynthesisButton() override;
    void ImportHostTempos() override;

private:
    CTrackWave* NewTrackWave(int playMode);

    CPlaybackManager& m_manager;
    CAppSettingGroups& m_settings;
    const cx::WaveOutDevices& m_devices;
    CScoreWnd* m_score = nullptr;
    CMixerWnd* m_mixer = nullptr;
    CArdelDBManager* m_database = nullptr;
    CPreferenceCommands* m_preferences = nullptr;
    bool m_skipDeviceCheck = false;
    int m_tempoInterval = 120;  // the interval dialog's last choice
};
