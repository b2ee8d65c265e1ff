// Conversions for the score window between ticks, screen units (the zoom: screen units per
// quarter note), grid steps, quantize units and song positions (measure, beat, tick, all
// 0-based), over a copy of the master track's time-signature map. Owns only that copy. One
// thread (the user-interface thread). Never fails: a resolution of 0 counts as 1, and results
// outside 32 bits saturate.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SeqObject.h"

#pragma pack(push, 1)
struct tagGridResolution {
    uint16_t screenResolution;  // screen units per quarter note
    uint16_t gridResolution;    // ticks per grid step
};
static_assert(sizeof(tagGridResolution) == 4);

struct tagSongPosition {
    int32_t measure;
    int32_t beat;
    int32_t tick;
};
static_assert(sizeof(tagSongPosition) == 12);
#pragma pack(pop)

class TRUX_API CGridManager : public CObject {
public:
    CGridManager();

    int Create();
    int Create(CMasterTrack* master, const tagGridResolution* resolution, uint16_t unitResolution);
    int Update(CMasterTrack* master);

    void SetGridResolution(const tagGridResolution* resolution);
    void GetGridResolution(tagGridResolution* resolution) const;
    void SetQuantizeResolution(uint16_t unit) { m_unitResolution = unit; }
    uint16_t GetQuantizeResolution() const { return m_unitResolution; }
    const std::vector<tagTimeSignatureMap>& GetTimeSignatureMap() const { return m_timeSigMap; }
    tagTimeSignature GetTimeSignature(int32_t measure) const;

    int32_t ScreenToClock(int32_t x, int32_t* remainder = nullptr) const;
    int32_t ClockToScreen(int32_t clock) const;
    int32_t GridToClock(int32_t grid) const;
    int32_t ClockToGrid(int32_t clock, int32_t* remainder = nullptr) const;
    uint32_t UnitsToClocks(uint32_t units) const;
    uint32_t ClocksToUnits(uint32_t clock, uint32_t* remainder = nullptr) const;
    int32_t ScreenToGrid(int32_t x, int32_t* remainder = nullptr) const;
    int32_t PointsToUnits(int32_t x, int32_t* remainder = nullptr) const;
    int32_t GridToScreen(int32_t grid) const;
    int32_t GridsToPoints(int32_t grid) const { return GridToScreen(grid); }
    int32_t UnitsToPoints(int32_t units) const;

    void ClockToSongPosition(uint32_t clock, tagSongPosition& position) const;
    uint32_t SongPositionToClock(const tagSongPosition& position) const;
    uint32_t SongPositionToClock(int32_t measure, int32_t beat, int32_t tick) const;
    static uint32_t SongPositionToClock(const std::vector<tagTimeSignatureMap>& map, int32_t measure,
                                        int32_t beat, int32_t tick);
    void ScreenToSongPosition(int32_t x, tagSongPosition& position) const;
    int32_t SongPositionToScreen(const tagSongPosition& position) const;
    int32_t SongPositionToScreen(int32_t measure, int32_t beat, int32_t tick) const;
    int32_t PointInMeasure(int32_t x, int32_t* offset = nullptr) const;
    static int CompareSongPosition(const tagSongPosition& a, const tagSongPosition& b);

private:
    int32_t Screen() const { return m_screenResolution ? m_screenResolution : 1; }
    int32_t Grid() const { return m_gridResolution ? m_gridResolution : 1; }
    uint32_t Unit() const { return m_unitResolution ? m_unitResolution : 1; }

    uint16_t m_screenResolution = 96;
    uint16_t m_gridResolution = 60;
    uint16_t m_unitResolution = 60;
    std::vector<tagTimeSignatureMap> m_timeSigMap;
};
