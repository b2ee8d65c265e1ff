// The master track: the tempo, time-signature and key-signature changes of a song as a stream
// of 20-byte entries, the initial values, the mixer settings of up to 16 tracks and of the
// master output, and the maps derived from the changes (tempo, time signature, milliseconds)
// with the tick/millisecond conversions. Owns its stream; a copy gets its own duplicate.
// One thread at a time; map functions return 0 when an entry cannot be read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "seqlib/model/EventRecords.h"
#include "seqlib/model/StreamBuffer.h"

#pragma pack(push, 1)
struct tagTempoMap {
    uint32_t startClock;
    uint32_t previousTempo;
    uint32_t tempo;
};
static_assert(sizeof(tagTempoMap) == 12);

struct tagTimeSignatureMap {
    uint16_t measure;  // 0-based
    tagTimeSignature timeSignature;
};
static_assert(sizeof(tagTimeSignatureMap) == 4);

struct tagSequenceTimeMap {
    uint32_t tempo;
    uint32_t startClock;
    uint32_t startTime;  // milliseconds
};
static_assert(sizeof(tagSequenceTimeMap) == 12);
#pragma pack(pop)

class TRUX_API CMasterTrack {
public:
    static constexpr int kTracks = 16;
    static constexpr uint32_t kDefaultTempo = 500000;

    CMasterTrack() = default;
    CMasterTrack(const CMasterTrack& other);
    CMasterTrack& operator=(const CMasterTrack& other);
    virtual ~CMasterTrack();

    int Create();
    void RemoveAll();

    void SeekToBegin();
    void SeekToEnd();
    uint32_t MoveTo(uint32_t clock);
    uint32_t GetPosition() const;
    void StoreLocation(tagLocateMarker* marker) const;
    void RestoreLocation(const tagLocateMarker* marker);
    uint32_t SeekNext();  // next entry's kind, 0xFFFFFFFE at the end
    uint32_t SeekPrev();  // previous entry's kind, 0xFFFFFFFF at the beginning
    uint32_t GetLength();

    int ReadEvent(tagMasterEventEntry* entry);
    int WriteEvent(const tagMasterEventEntry* entry);
    int AddEvent(const tagMasterEventEntry* entry);
    int InsertEvent(const tagMasterEventEntry* entry);
    int RemoveEvent();
    int InsertTime(uint32_t clock, uint32_t ticks);
    int RemoveTime(uint32_t clock, uint32_t ticks);

    int GetTempoMap(std::vector<tagTempoMap>& map);
    int GetTimeSignatureMap(std::vector<tagTimeSignatureMap>& map);
    int GetSequenceTimeMap(std::vector<tagSequenceTimeMap>& map);
    int GetTempoMap2(std::vector<tagTempoMap>& map);
    int GetTimeSignatureMap2(std::vector<tagTimeSignatureMap>& map);
    int GetSequenceTimeMap2(std::vector<tagSequenceTimeMap>& map);

    // Milliseconds of a clock, and the clock of a time, through a map of GetSequenceTimeMap.
    // hint: the segment to start from; left on the segment used. An empty map gives 0.
    static uint32_t SearchTimePosition(uint32_t clock, const std::vector<tagSequenceTimeMap>& map,
                                       int& hint);
    static uint32_t SearchTickPosition(uint32_t ms, const std::vector<tagSequenceTimeMap>& map,
                                       int& hint);

    // Conversions at 480 ticks per quarter; tempo in microseconds per quarter. Results that
    // do not fit 32 bits saturate at 0xFFFFFFFF; a tempo of 0 counts as 1.
    static uint32_t TicksToTime(uint32_t ticks, uint32_t tempo);
    static uint32_t TimeToTicks(uint32_t ms, uint32_t tempo);
    static uint32_t TicksToTime2(uint32_t ticks, uint32_t tempo);
    static uint32_t TimeToTicks2(uint32_t ms, uint32_t tempo);
    // Keeps the microseconds below a millisecond in carry for the next call.
    static uint32_t TicksToTime3(uint32_t ticks, uint32_t tempo, uint32_t& carry);

    uint32_t MeasureToTicks(uint32_t measure);
    static uint32_t GetTicksPerBeat(uint32_t exponent, uint32_t ticksPerQuarter);

    int GetModify() const { return m_modified; }
    void SetModify(int modified) { m_modified = modified; }
    uint32_t GetInitialTempo() const { return m_initialTempo; }
    void SetInitialTempo(uint32_t tempo) { m_initialTempo = tempo; }
    uint32_t GetInitialKeySig() const { return m_initialKeySig; }
    void SetInitialKeySig(uint32_t key) { m_initialKeySig = key; }
    tagTimeSignature GetInitialTimeSig() const { return m_initialTimeSig; }
    void SetInitialTimeSig(tagTimeSignature sig) { m_initialTimeSig = sig; }
    int GetOutputMode() const { return m_outputMode; }
    void SetOutputMode(int mode) { m_outputMode = mode; }
    int GetPreMeasure() const { return m_preMeasure; }
    void SetPreMeasure(int measures) { m_preMeasure = measures; }
    int GetMasterAmplitude() const { return m_masterAmplitude; }
    void SetMasterAmplitude(int value) { m_masterAmplitude = value; }
    int GetMasterPanpot() const { return m_masterPanpot; }
    void SetMasterPanpot(int value) { m_masterPanpot = value; }
    int GetMasterMute() const { return m_masterMute; }
    void SetMasterMute(int value) { m_masterMute = value; }
    int GetTracks() const { return m_tracks; }
    void SetTracks(int tracks) { m_tracks = tracks; }
    // Per-track mixer values by track 0..15; other indexes read 0 and write nothing.
    int GetAmplitude(int track) const { return Slot(m_amplitude, track); }
    void SetAmplitude(int track, int value) { SetSlot(m_amplitude, track, value); }
    int GetPanpot(int track) const { return Slot(m_panpot, track); }
    void SetPanpot(int track, int value) { SetSlot(m_panpot, track, value); }
    int GetMute(int track) const { return Slot(m_mute, track); }
    void SetMute(int track, int value) { SetSlot(m_mute, track, value); }
    int GetSolo(int track) const { return Slot(m_solo, track); }
    void SetSolo(int track, int value) { SetSlot(m_solo, track, value); }

    CStreamBuffer* GetEventBuffer() { return m_stream.get(); }

private:
    using TrackArray = std::array<int, kTracks>;
    static int Slot(const TrackArray& a, int track) { return track >= 0 && track < kTracks ? a[track] : 0; }
    static void SetSlot(TrackArray& a, int track, int value)
    {
        if (track >= 0 && track < kTracks) {
            a[track] = value;
        }
    }
    void CopySettings(const CMasterTrack& other);
    // Walks every entry from the beginning; the callback gets the entry and its clock.
    template <typename F>
    int ForEachEntry(F&& f);

    int m_modified = 0;
    uint32_t m_initialTempo = kDefaultTempo;
    uint32_t m_initialKeySig = 0;
    tagTimeSignature m_initialTimeSig{4, 2};
    std::unique_ptr<CStreamBuffer> m_stream;
    int m_outputMode = 0;
    int m_preMeasure = -1;
    int m_masterAmplitude = 0;
    int m_masterPanpot = 0;
    int m_masterMute = 0;
    int m_tracks = 1;
    TrackArray m_amplitude{};
    TrackArray m_panpot{};
    TrackArray m_mute{};
    TrackArray m_solo{};
};
