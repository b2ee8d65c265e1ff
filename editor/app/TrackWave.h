// What playback keeps of one track of the open sequence: the engine stream encoded from it, the
// temporary WAVE file it is rendered into, its mixer values (volume on the fader's positions,
// pan step, mute, solo), its play mode and its ReWire send states. Also the value conversions
// the playback manager and the mixer share: the fader's dB table, tenths of dB and pan steps.
// Owns the stream and the wave file (a generated temporary file is removed when closed). User-
// interface thread only, except that the wave output worker reads the wave file's gains while
// it plays. Failures are FALSE results; nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "seqlib/audio/WaveFile.h"
#include "seqlib/midi/ArdelMidiBuffer.h"

// Play modes of a track.
inline constexpr int kPlayModeOff = -1;
inline constexpr int kPlayAfterSynthesis = 0;
inline constexpr int kPlayWithSynthesis = 1;

// The 85 positions a fader can take, loudest first; index 17 is 0 dB.
inline constexpr int kFaderPositions = 85;
inline constexpr int kFaderZeroIndex = 17;
extern const std::array<double, kFaderPositions> kFaderDbTable;

// Volumes in tenths of dB lie in -898..55.
inline constexpr int kMinVolumeTenths = -898;
inline constexpr int kMaxVolumeTenths = 55;
inline constexpr int kMinPanStep = -64;
inline constexpr int kMaxPanStep = 64;

// The fader value nearest to tenths / 10 dB (half way: the louder one).
double TenthsToFaderDb(int tenths);
// dB to tenths, rounded half away from zero.
int DbToTenths(double db);
double PanStepToFloat(int step);
int PanFloatToStep(float pan);
int ClampVolumeTenths(int tenths);
int ClampPanStep(int step);
// The first fader table index whose value is at or below db; -1 when none is.
int FaderIndexAtOrBelow(double db);
// Linear gain of a volume in tenths, through its fader value.
double TenthsToGain(int tenths);

class CTrackWave {
public:
    CTrackWave();
    virtual ~CTrackWave();
    CTrackWave(const CTrackWave&) = delete;
    CTrackWave& operator=(const CTrackWave&) = delete;

    // Opens the named file (kept at close), or without a name a new "PQ%08x.wav" in the audio
    // temporary folder (removed at close). FALSE when a file is open already or it cannot be
    // opened.
    int OpenTempFile(const char* name);
    void CloseTempFile();
    void EmptyWave();
    // The track changed: the stream goes, the rendering is out of date.
    void Invalidate();
    void SetSynthesized() { m_synthesized = 1; }
    int IsSynthesized() const { return m_synthesized; }
    int HasMidiBuffer() const { return m_stream ? 1 : 0; }
    int IsFileOpen() const { return m_wave.IsOpen(); }
    // Takes ownership of the stream (the old one is deleted).
    int SetMidiBuffer(CArdelMidiBuffer* stream);
    CArdelMidiBuffer* GetMidiBuffer() const { return m_stream.get(); }
    CWaveFile& GetWaveFile() { return m_wave; }
    const CWaveFile& GetWaveFile() const { return m_wave; }
    const std::string& GetFilePath() const { return m_path; }

    void SetMute(int mute);
    void SetVolume(int tenths);
    void SetPan(int step);
    void SetVolumeDb(float db) { SetVolume(DbToTenths(db)); }
    void SetPanFromFloat(float pan) { SetPan(PanFloatToStep(pan)); }
    double GetVolumeDb() const { return TenthsToFaderDb(m_volume); }
    double GetPan() const { return PanStepToFloat(m_pan); }
    int GetMute() const { return m_mute; }
    int GetVolume() const { return m_volume; }
    int GetPanStep() const { return m_pan; }
    void SetSolo(int solo) { m_solo = solo; }
    int GetSolo() const { return m_solo; }
    void SetPlayMode(int mode) { m_playMode = mode; }
    int GetPlayMode() const { return m_playMode; }

    int m_audioSendState = 0;
    int m_sendState = 0;

private:
    std::unique_ptr<CArdelMidiBuffer> m_stream;
    CWaveFile m_wave{0};
    std::string m_path;
    int m_synthesized = 0;
    int m_mute = 0;
    int m_volume = 0;
    int m_pan = 0;
    int m_solo = 0;
    int m_deleteOnClose = 0;
    int m_playMode = kPlayWithSynthesis;
};
