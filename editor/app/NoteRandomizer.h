// Randomize on one track: note-on shifting moves the start of every note of a region by a
// normally distributed amount while its end stays (never onto or before the previous note's
// start, never leaving a note shorter than 30 clocks), and pitch fluctuation replaces the
// pitch-bend points of the region by samples of a fluctuation pattern. The region is
// [regionStart, regionStart + regionLength). New random generators take their seeds from the
// seed source given at construction. The track is the caller's, who wraps the calls in one undo
// action. User-interface thread only; a bad level, pattern, amplitude or resolution is FALSE
// before anything changes.
#pragma once

#include <cstdint>
#include <functional>

#include "seqlib/model/SequenceObject.h"

class CEditTrack;
struct tagCsqEventAnote;

class CNoteRandomizer {
public:
    using SeedSource = std::function<uint32_t()>;

    // Level index per shift level, and pitch-bend units per 1.0 of pattern value.
    static constexpr int kLevelTable[5] = {0, 1, 2, 3, 4};
    static constexpr int kAmplitudeTable[5] = {512, 1024, 2048, 4096, 8192};
    static constexpr uint32_t kMinimumLength = 30;

    explicit CNoteRandomizer(SeedSource seeds = nullptr);
    virtual ~CNoteRandomizer() = default;

    void SetSpread(uint32_t regionStart, uint32_t regionLength, uint32_t songStart);
    int ApplyToEvent(CEditTrack* track, int shiftLevel);
    int ApplyPitchFluctuation(CEditTrack* track, int resolution, int pattern, int value);

    // The parts, for the score window's tests and for other callers.
    int ShiftNoteOns(CSequenceObject* sequence, int level);
    int32_t ComputeShift(int32_t shift, uint32_t position, uint32_t length) const;
    int32_t ComputeShiftAfter(int32_t shift, uint32_t position, uint32_t length, uint32_t prevPosition,
                              uint32_t prevLength) const;
    static void FitVibrato(CSequenceObject* sequence, tagCsqEventAnote& note);
    int GenerateFluctuation(CBreakPointList& list, int pattern, int amplitude, int step);
    // Puts a point in clock order: a point at the same clock takes the new clock and value and
    // keeps its flags.
    static void SetBreakPoint(CBreakPointList& list, const tagBreakPoint& point);
    // The pattern's table; null outside 1..3.
    static const double* PatternTable(int pattern, int& length);

    uint32_t GetRegionStart() const { return m_regionStart; }
    uint32_t GetRegionLength() const { return m_regionLength; }
    uint32_t GetSongStart() const { return m_songStart; }
    // The pattern the last GenerateFluctuation used and its phase.
    int GetLastPattern() const { return m_lastPattern; }
    int GetLastOffset() const { return m_lastOffset; }

private:
    uint32_t NextSeed();
    // SetBreakPoint that walks on from hint, for points that come in clock order.
    static CBreakPointList::iterator SetBreakPointFrom(CBreakPointList& list, CBreakPointList::iterator hint,
                                                       const tagBreakPoint& point);

    SeedSource m_seeds;
    uint32_t m_regionStart = 0;
    uint32_t m_regionLength = 0;
    uint32_t m_songStart = 0;
    int m_lastPattern = 0;
    int m_lastOffset = 0;
};
