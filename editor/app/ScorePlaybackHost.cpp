/*
 * Adapts CPlaybackManager to the score window's playback host and to CReWireScoreLink. The
 * track-wave calls keep the manager's wave list in step with the score's tracks. A removed wave
 * travels through undo inside CKeptTrackWave until RestoreTrackWave puts it back. Prepare, render
 * and save calls read CAppSettingGroups afresh each time and push the values into the manager or
 * the MIDI encoder. The link methods forward to m_score when one is set and otherwise answer
 * empty, zero or false. Mixer state moves between the manager and ScoreMixerState.
 */
#include "editor/app/ScorePlaybackHost.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/HostTempoImportDlg.h"
#include "editor/app/HostTempoIntervalDlg.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/PlaybackStartup.h"
#include "editor/app/SequenceFileIO.h"
#include "editor/app/SynthesisProgressDlg.h"
#include "editor/controls/TempFileName.h"
#include "editor/score/ScoreWnd.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"

namespace {

// A track wave out of the list, kept by a track's undo step until it is put back.
class CKeptTrackWave : public CObject {
public:
    explicit CKeptTrackWave(std::unique_ptr<CTrackWave> wave) : m_wave(std::move(wave)) {}
    // Hands the wave back once; moving out leaves the holder empty, so a second Take gives null.
    std::unique_ptr<CTrackWave> Take() { return std::move(m_wave); }

private:
    std::unique_ptr<CTrackWave> m_wave;
};

}  // namespace

CScorePlaybackHost::CScorePlaybackHost(CPlaybackManager& manager, CAppSettingGroups& settings,
                                       const cx::WaveOutDevices& devices)
    : m_manager(manager), m_settings(settings), m_devices(devices)
{
}

CScorePlaybackHost::~CScorePlaybackHost() = default;

bool CScorePlaybackHost::IsPlaying() const { return m_manager.IsPlaying() != 0; }

void CScorePlaybackHost::Stop() { m_manager.Stop(1); }

void CScorePlaybackHost::InvalidateTrackWaves(int trackIndex) { m_manager.InvalidateTrackWaves(trackIndex); }

void CScorePlaybackHost::ToggleTrackSendFlags() { m_manager.ToggleTrackSendFlags(); }

void CScorePlaybackHost::MarkSendStateChanged(int track, int keep) { m_manager.MarkSendStateChanged(keep, track); }

// ---- track waves

CTrackWave* CScorePlaybackHost::NewTrackWave(int playMode)
{
    CTrackWave* wave = m_manager.CreateTrackWave();
    // The play mode is set before the caller inserts the wave into the manager's list.
    wave->SetPlayMode(playMode);
    return wave;
}

int CScorePlaybackHost::InsertTrackWave(int index, int playMode)
{
    CTrackWave* wave = NewTrackWave(playMode);
    // Any index outside the list, including -1, appends. E.g. with 3 waves, index 3 or 7 appends,
    // while index 1 inserts at position 1.
    if (index < 0 || index >= m_manager.GetTrackWaveCount()) {
        m_manager.AddTrackWave(wave);
    } else {
        m_manager.InsertTrackWave(index, wave);
    }
    return 1;
}

std::unique_ptr<CObject> CScorePlaybackHost::RemoveTrackWave(int index)
{
    std::unique_ptr<CTrackWave> wave = m_manager.RemoveTrackWave(index, 0);
    // A missing wave leaves the undo step with nothing kept, and RestoreTrackWave then makes a
    // fresh wave.
    if (!wave) return nullptr;
    return std::make_unique<CKeptTrackWave>(std::move(wave));
}

int CScorePlaybackHost::RestoreTrackWave(int index, std::unique_ptr<CObject> kept, int playMode)
{
    // A holder of another type, or an empty one, falls back to a new wave. The mode is set in both
    // cases, so a kept wave takes the mode given now.
    auto* holder = dynamic_cast<CKeptTrackWave*>(kept.get());
    std::unique_ptr<CTrackWave> wave = holder ? holder->Take() : nullptr;
    // Releasing ownership lets both branches pass a raw pointer to AddTrackWave or InsertTrackWave
    // in the same way.
    CTrackWave* raw = wave ? wave.release() : NewTrackWave(playMode);
    raw->SetPlayMode(playMode);
    if (index < 0 || index >= m_manager.GetTrackWaveCount()) {
        m_manager.AddTrackWave(raw);
    } else {
        m_manager.InsertTrackWave(index, raw);
    }
    return 1;
}

int CScorePlaybackHost::MoveTrackWave(int from, int to)
{
    m_manager.MoveTrackWave(from, to);
    return 1;
}

void CScorePlaybackHost::SetPlayTiming(int playWait, int chasePlay) { m_manager.SetSynthesisTiming(playWait, chasePlay); }

void CScorePlaybackHost::SetTrackPlayMode(int index, int mode)
{
    // The synthesis mask goes out only when SetTrackPlayMode answers nonzero.
    if (m_manager.SetTrackPlayMode(index, mode)) m_manager.SendPlayWithSynthesisMask();
}

void CScorePlaybackHost::RemoveAllTrackWaves() { m_manager.RemoveAllTrackWaves(); }

int CScorePlaybackHost::GetTrackWaveCount() const { return m_manager.GetTrackWaveCount(); }

bool CScorePlaybackHost::HasTrackStream(int index) const
{
    const CTrackWave* wave = m_manager.GetTrackWave(index);
    // A null wave counts as having no stream.
    return wave && wave->HasMidiBuffer();
}

bool CScorePlaybackHost::SetTrackStream(int index, std::unique_ptr<CArdelMidiBuffer> stream)
{
    CTrackWave* wave = m_manager.GetTrackWave(index);
    // On a null wave or stream the unique_ptr still owns the stream and frees it on return.
    // Otherwise release passes it to the wave.
    if (!wave || !stream) return false;
    return wave->SetMidiBuffer(stream.release()) != 0;
}

int CScorePlaybackHost::GetTrackPlayMode(int index) const { return m_manager.GetTrackPlayMode(index); }

bool CScorePlaybackHost::IsTrackSynthesized(int index) const { return m_manager.IsTrackSynthesized(index) != 0; }

// ---- preparing and playing

void CScorePlaybackHost::SetupEncoder(CxArdelMidiFile& encoder)
{
    tagMidiStreamSettings midi;
    // The stream settings' pre-send, interval and resolutions are copied into the encoder's own
    // settings struct.
    m_settings.GetMidiSettings(midi);
    tagArdelMidiSettings values;
    values.presendTime = static_cast<uint32_t>(midi.presend);
    values.eventInterval = static_cast<uint32_t>(midi.interval);
    values.dynamicsResolution = midi.dynamicsReso;
    values.vibratoDepthResolution = midi.vibratoDepthReso;
    values.vibratoRateResolution = midi.vibratoRateReso;
    encoder.ApplySettings(values);
    // The expression database comes from the icon database when one is set, and is null otherwise.
    encoder.m_expressionDB = m_database ? m_database->GetExpressionDB() : nullptr;
}

bool CScorePlaybackHost::PrepareOutput(bool deviceCheck)
{
    // The device check runs only for live output and can be skipped through m_skipDeviceCheck. A
    // failed check returns before any manager setting changes.
    if (deviceCheck && !m_skipDeviceCheck && !CheckAudioDevice(m_settings, m_devices, m_preferences)) return false;
    tagAudioSettings audio;
    m_settings.GetAudioSettings(audio);
    // Live output sets device, channels, latency and lead time. The other path sets only the
    // mix-down channel count.
    if (deviceCheck) {
        m_manager.SetAudioDeviceName(audio.deviceName.c_str());
        m_manager.SetOutputChannels(audio.audioChannels);
        m_manager.SetLatency(audio.latency);
        // The streams are encoded with this pre-send time; live synthesis starts that far ahead.
        tagMidiStreamSettings midi;
        m_settings.GetMidiSettings(midi);
        // An invalid pre-send value falls back to the encoder's default lead time.
        m_manager.SetLeadTime(CxArdelMidiFile::IsValidPresendTime(midi.presend) ? static_cast<uint32_t>(midi.presend)
                                                                                  : CxArdelMidiFile::GetDefaultPresendTime());
    } else {
        m_manager.SetMixDownChannels(audio.waveChannels);
    }
    // Without a mixer, the settings above are already applied but the call still reports failure.
    if (m_mixer == nullptr) return false;
    m_mixer->ApplyToPlayback();
    return true;
}

void CScorePlaybackHost::ApplyPlaySettings()
{
    tagSystemSettings system;
    m_settings.GetSystemSettings(system);
    m_manager.SetOutputMode(system.outputMode);
    m_manager.SetSynthesisTiming(system.playWait, system.chasePlay);
    tagSynthesisSettings synthesis;
    m_settings.GetSynthesisSettings(synthesis);
    m_manager.SetSampleRate(static_cast<uint32_t>(synthesis.sampleRate));
}

bool CScorePlaybackHost::IsReWireMode() const { return m_manager.IsReWireMode() != 0; }

int CScorePlaybackHost::GetPlayMethodForTracks() const { return m_manager.GetPlayMethodForTracks().method; }

bool CScorePlaybackHost::RenderForPlay(QWidget* parent, int& result)
{
    tagSynthesisSettings synthesis;
    m_settings.GetSynthesisSettings(synthesis);
    // The rate is set on the manager before the dialog renders at that same rate.
    m_manager.SetSampleRate(static_cast<uint32_t>(synthesis.sampleRate));
    CSynthesisProgressDlg dialog(parent);
    dialog.SetupForPlay(&m_manager, static_cast<uint32_t>(synthesis.sampleRate), synthesis.sampleBit);
    const int answer = dialog.exec();
    // The dialog's result is copied out even when it was not accepted, so the caller can tell how
    // it ended.
    result = dialog.GetResult();
    return answer == QDialog::Accepted;
}

int CScorePlaybackHost::RenderTracks(QWidget* parent, uint32_t mask)
{
    tagSynthesisSettings synthesis;
    m_settings.GetSynthesisSettings(synthesis);
    const auto rate = static_cast<uint32_t>(synthesis.sampleRate);
    // Waves rendered at the host's rate would be mixed at the wrong speed.
    if (m_manager.IsReWireMode() && m_manager.GetSampleRate() != rate) m_manager.InvalidateTrackWaves(-1);
    CSynthesisProgressDlg dialog(parent);
    dialog.SetupForExport(&m_manager, mask, rate, synthesis.sampleBit);
    // Answers 1 when accepted, 2 when the dialog reports kCancelled, and 0 for any other ending.
    if (dialog.exec() == QDialog::Accepted) return 1;
    // A cancel is the user's choice, not a failed export.
    return dialog.GetResult() == CSynthesisProgressDlg::kCancelled ? 2 : 0;
}

void CScorePlaybackHost::SetPlayRegion(uint32_t startMs, uint32_t endMs, uint32_t currentMs)
{
    m_manager.SetPlayRegion(startMs, endMs, currentMs);
}

// The flag becomes the manager's 1 or 0.
void CScorePlaybackHost::SetLoop(bool on, uint32_t valueMs) { m_manager.SetLoop(on ? 1 : 0, valueMs); }

void CScorePlaybackHost::SetTempo(uint32_t tempo) { m_manager.SetTempo(tempo); }

int CScorePlaybackHost::Play(uint32_t startMs, int wait) { return m_manager.Play(startMs, wait); }

void CScorePlaybackHost::SetMessageWait(int n) { m_manager.SetMessageWait(n); }

void CScorePlaybackHost::SetSongPosition(uint32_t ms) { m_manager.SetSongPosition(ms); }

void CScorePlaybackHost::OnPlayNotify(int code, uint32_t value) { m_manager.OnPlayNotify(code, value); }

// ---- the ReWire link

bool CScorePlaybackHost::CheckSampleRate() { return m_manager.CheckSampleRate() != 0; }

bool CScorePlaybackHost::NeedsTrackData() const { return m_manager.NeedsTrackData() != 0; }

int CScorePlaybackHost::CheckTracksReady() const { return m_manager.CheckTracksReady(); }

int CScorePlaybackHost::SendTracksToHost() { return m_manager.SendTracksToHost(); }

void CScorePlaybackHost::StopReWire(int stopHost) { m_manager.StopReWire(stopHost); }

int CScorePlaybackHost::OnPanelEvent(int event, uintptr_t wParam, intptr_t lParam)
{
    // wParam is narrowed to 32 bits for the manager, so any higher bits are dropped.
    return m_manager.OnPanelEvent(event, static_cast<uint32_t>(wParam), lParam);
}

void CScorePlaybackHost::SendPanelCommand(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> record;
    for (uint32_t word : words) {
        // Each word goes out as four bytes, least significant first; e.g. 0x11223344 gives 44 33
        // 22 11.
        for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<uint8_t>(word >> shift));
    }
    // An empty word list sends nothing.
    if (!record.empty()) m_manager.SendPanelCommand(record.data(), static_cast<uint32_t>(record.size()));
}

uint32_t CScorePlaybackHost::ClockToPPQ(uint32_t ms) const { return m_manager.ClockToPPQ(ms); }

bool CScorePlaybackHost::RunHostTempoImport(QWidget* parent, uint32_t cursor, uint32_t scanStart, uint32_t scanEnd)
{
    CHostTempoIntervalDlg interval(parent);
    // The interval chosen last time is offered again on the next import.
    interval.m_interval = m_tempoInterval;
    if (interval.DoModal() != QDialog::Accepted) return false;
    m_tempoInterval = interval.m_interval;
    CImportHostTempoDlg import(parent);
    import.Setup(&m_manager, cursor, scanStart, scanEnd, static_cast<uint32_t>(m_tempoInterval) * 32);
    import.DoModal();
    // The importer's own flag decides the answer, not the dialog's return value.
    return import.WasImported();
}

std::vector<std::pair<uint32_t, uint32_t>> CScorePlaybackHost::GetHostTempos() const
{
    std::vector<std::pair<uint32_t, uint32_t>> records;
    // Records are copied as (position, tempo) pairs in the manager's order.
    for (int i = 0; i < m_manager.GetHostTempoCount(); ++i) {
        const tagHostTempo* record = m_manager.GetHostTempo(i);
        records.emplace_back(record->position, record->tempo);
    }
    return records;
}

bool CScorePlaybackHost::SaveSequenceImage(CSequence& sequence, std::vector<uint8_t>& image)
{
    image.clear();
    tagSystemSettings system;
    m_settings.GetSystemSettings(system);
    tagSequenceFileEnvironment environment;
    environment.database = m_database;
    environment.system = &system;
    CSequenceFileIO files(environment);
    tagMidiStreamSettings midi;
    m_settings.GetMidiSettings(midi);
    // Format 1 is set whatever the stored settings hold.
    midi.format = 1;
    // The sequence is written to a temporary file and read back into the image, because SaveFile
    // writes to a path. Without a file name the call fails.
    const std::filesystem::path path = MakeTempFileName("PQ", "mid");
    if (path.empty()) return false;
    const bool saved = files.SaveFile(path.string(), &sequence, midi) != 0;
    if (saved) {
        std::ifstream in(path, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary file is removed whether or not the save worked, and any error from the removal
    // is ignored.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // A save that left an empty file also counts as failure.
    return saved && !image.empty();
}

// ---- CReWireScoreLink

bool CScorePlaybackHost::BuildDeviceFileData(std::vector<uint8_t>& image)
{
    return m_score && m_score->BuildDeviceFileData(image);
}

void CScorePlaybackHost::GetTempoMap(std::vector<tagTempoMap>& map)
{
    map.clear();
    // Clearing first means a missing score window or sequence leaves the map empty.
    if (m_score && m_score->GetSequence()) m_score->GetSequence()->GetMasterTrack()->GetTempoMap(map);
}

// Without a score window both conversions answer 0.
uint32_t CScorePlaybackHost::MsToClock(uint32_t ms) { return m_score ? m_score->MsToClock(ms) : 0; }

uint32_t CScorePlaybackHost::ClockToMs(uint32_t clock) { return m_score ? m_score->ClockToMs(clock) : 0; }

bool CScorePlaybackHost::IsFollowing() { return m_score && m_score->GetFollow(); }

void CScorePlaybackHost::StopForSampleRate()
{
    if (m_score) m_score->StopForSampleRate();
}

void CScorePlaybackHost::UpdateSynthesisButton()
{
    if (m_score) m_score->UpdateSynthesisButton();
}

void CScorePlaybackHost::ImportHostTempos()
{
    if (m_score) m_score->ImportHostTempos();
}

// ---- the mixer state of the song's header

bool CScorePlaybackHost::GetMixerState(ScoreMixerState& state) const
{
    // Always answers true. Each track wave gives one entry in the same order.
    state.masterVolume = m_manager.GetMasterVolume();
    state.masterPan = m_manager.GetMasterPanStep();
    state.masterMute = m_manager.GetMasterMute();
    state.outputMode = m_manager.GetOutputMode();
    state.tracks.clear();
    for (int i = 0; i < m_manager.GetTrackWaveCount(); ++i) {
        ScoreMixerState::Track track;
        track.volume = m_manager.GetTrackVolume(i);
        track.pan = m_manager.GetTrackPan(i);
        track.mute = m_manager.GetTrackMute(i);
        track.solo = m_manager.GetTrackSolo(i);
        // Without a wave, playMode keeps the Track struct's default.
        if (const CTrackWave* wave = m_manager.GetTrackWave(i)) track.playMode = wave->GetPlayMode();
        state.tracks.push_back(track);
    }
    return true;
}

void CScorePlaybackHost::SetMasterMixerState(const ScoreMixerState& state)
{
    m_manager.SetMasterVolume(state.masterVolume);
    m_manager.SetMasterPanStep(state.masterPan);
    m_manager.SetMasterMute(state.masterMute);
    m_manager.SetOutputMode(state.outputMode);
}

void CScorePlaybackHost::SetTrackMixerState(int index, const ScoreMixerState::Track& track)
{
    // An out-of-range index is ignored. The play mode is not applied here.
    if (index < 0 || index >= m_manager.GetTrackWaveCount()) return;
    m_manager.SetTrackVolume(index, track.volume);
    m_manager.SetTrackPan(index, track.pan);
    m_manager.SetTrackMute(index, track.mute);
    m_manager.SetTrackSolo(index, track.solo);
}

int CScorePlaybackHost::MixDown(const std::string& path, int index, uint32_t, uint32_t)
{
    // A negative index mixes all tracks into one file. The two time arguments are not used.
    return index >= 0 ? m_manager.MixDownTrack(path.c_str(), index) : m_manager.MixDownAll(path.c_str());
}
