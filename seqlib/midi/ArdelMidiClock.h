// The two clocks of the engine stream: ticks (480 per quarter note) for positions in a buffer or
// a MIDI file, milliseconds from the song start for what the engine sees. A sequence time map
// (one entry per tempo segment, closed by the terminator {0, 0xFFFFFFFF, 0xFFFFFFFF}) converts
// between them, truncating; the running info is the clock of one track's encoding as it walks
// forward. No state of its own; any thread for separate maps and infos.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/model/MasterTrack.h"

using CSequenceTimeMap = std::vector<tagSequenceTimeMap>;

// The running clock of one track's encoding.
struct tagArdelMidiRealtimeInfo {
    int32_t index = 0;                    // current time-map entry
    const CSequenceTimeMap* map = nullptr;
    uint32_t tick = 0;
    uint32_t time = 0;                    // ms
    uint32_t noteTick = 0;                // start tick of the last note segment written
    int32_t channel = 0;
    int32_t dynamics = 72;                // running dynamics value
};

class TRUX_API CArdelMidiClock {
public:
    static constexpr tagSequenceTimeMap kTerminator{0, 0xFFFFFFFF, 0xFFFFFFFF};

    // The master track's sequence time map with the terminator; empty when it cannot be read.
    static CSequenceTimeMap CreateSequenceTimeMap(CMasterTrack* master);

    // Tick of a time and time of a tick, searching from entry index (from the start when the
    // key lies before that entry). An empty map counts as the default tempo from 0.
    static uint32_t SearchTickPosition(uint32_t ms, const CSequenceTimeMap* map, int index);
    static uint32_t SearchTimePosition(uint32_t tick, const CSequenceTimeMap* map, int index);

    static void ResetRealTimeInfo(tagArdelMidiRealtimeInfo& info);       // index, tick, time to 0
    static void InitializeRealTimeInfo(tagArdelMidiRealtimeInfo& info);  // all but the map to 0
    static void CopyRealTimeMapInfo(tagArdelMidiRealtimeInfo& to, const tagArdelMidiRealtimeInfo& from);
    // 0 for a tick before the current one; else moves the info to the tick, 1.
    static int UpdateRealTimeInfo(tagArdelMidiRealtimeInfo& info, uint32_t tick);

    // start = max(a0, b0), end = min(a1, b1); whether start < end.
    static int IntersectTime(long& start, long& end, long a0, long a1, long b0, long b1);

private:
    // Entries in use (without the terminator).
    static int Segments(const CSequenceTimeMap* map);
};
