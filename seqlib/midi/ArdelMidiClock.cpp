/*
 * Converts between ticks and milliseconds for a track's encoding, using the master track's
 * sequence time map closed by a terminator entry. Segments leaves that terminator out, so every
 * search walks only real tempo segments. Each search finds the segment in force at a key, then
 * adds the converted distance past that segment's start to its other-clock start, clamped to 32
 * bits. The running info caches its segment index and only moves forward, so calls must come with
 * rising ticks.
 */
#include "seqlib/midi/ArdelMidiClock.h"

#include <algorithm>

CSequenceTimeMap CArdelMidiClock::CreateSequenceTimeMap(CMasterTrack* master)
{
    CSequenceTimeMap map;
    // A null master or a failed read gives an empty map, which the searches treat as the default
    // tempo from 0.
    if (!master || !master->GetSequenceTimeMap(map)) {
        return {};
    }
    map.push_back(kTerminator);
    return map;
}

int CArdelMidiClock::Segments(const CSequenceTimeMap* map)
{
    if (!map) {
        return 0;
    }
    int n = static_cast<int>(map->size());
    if (n > 0 && (*map)[n - 1].startClock == kTerminator.startClock && (*map)[n - 1].tempo == 0) {
        --n;
    }
    return n;
}

namespace {

// The entry in force at key: the last one whose start (by the member given) is at or before it.
int FindEntry(const CSequenceTimeMap& map, int count, uint32_t key, uint32_t tagSequenceTimeMap::*start, int index)
{
    // The index is only a hint: a key before the hinted entry restarts at 0. Example: starts 0,
    // 1000, 5000 ms, hint 2, key 3000 gives 0, then walks to entry 1.
    int i = std::clamp(index, 0, count - 1);
    if (key < map[i].*start) {
        i = 0;
    }
    while (i + 1 < count && map[i + 1].*start <= key) {
        ++i;
    }
    return i;
}

uint32_t Saturate(uint64_t v)
{
    // Clamps rather than wraps, so a far position reads as the largest value.
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

}  // namespace

uint32_t CArdelMidiClock::SearchTickPosition(uint32_t ms, const CSequenceTimeMap* map, int index)
{
    const int count = Segments(map);
    if (count == 0) {
        return CMasterTrack::TimeToTicks2(ms, CMasterTrack::kDefaultTempo);
    }
    const tagSequenceTimeMap& e = (*map)[FindEntry(*map, count, ms, &tagSequenceTimeMap::startTime, index)];
    // For a key before the segment's start the distance is 0, avoiding unsigned underflow.
    const uint32_t from = std::min(ms, e.startTime);
    return Saturate(uint64_t{e.startClock} + CMasterTrack::TimeToTicks2(ms - from, e.tempo));
}

uint32_t CArdelMidiClock::SearchTimePosition(uint32_t tick, const CSequenceTimeMap* map, int index)
{
    const int count = Segments(map);
    if (count == 0) {
        return CMasterTrack::TicksToTime2(tick, CMasterTrack::kDefaultTempo);
    }
    const tagSequenceTimeMap& e = (*map)[FindEntry(*map, count, tick, &tagSequenceTimeMap::startClock, index)];
    const uint32_t from = std::min(tick, e.startClock);
    return Saturate(uint64_t{e.startTime} + CMasterTrack::TicksToTime2(tick - from, e.tempo));
}

void CArdelMidiClock::ResetRealTimeInfo(tagArdelMidiRealtimeInfo& info)
{
    info.index = 0;
    info.tick = 0;
    info.time = 0;
}

void CArdelMidiClock::InitializeRealTimeInfo(tagArdelMidiRealtimeInfo& info)
{
    const CSequenceTimeMap* map = info.map;
    info = {};
    info.dynamics = 0;
    info.map = map;
}

void CArdelMidiClock::CopyRealTimeMapInfo(tagArdelMidiRealtimeInfo& to, const tagArdelMidiRealtimeInfo& from)
{
    to.index = from.index;
    to.map = from.map;
}

int CArdelMidiClock::UpdateRealTimeInfo(tagArdelMidiRealtimeInfo& info, uint32_t tick)
{
    // A backward tick leaves the info unchanged.
    if (tick < info.tick) {
        return 0;
    }
    const int count = Segments(info.map);
    if (count == 0) {
        info.tick = tick;
        info.time = CMasterTrack::TicksToTime(tick, CMasterTrack::kDefaultTempo);
        return 1;
    }
    const CSequenceTimeMap& map = *info.map;
    info.index = std::clamp(info.index, 0, count - 1);
    // A tick equal to the next entry's start stays in the earlier entry, unlike FindEntry.
    while (info.index + 1 < count && tick > map[info.index + 1].startClock) {
        ++info.index;
    }
    const tagSequenceTimeMap& e = map[info.index];
    info.tick = tick;
    info.time = Saturate(uint64_t{e.startTime} + CMasterTrack::TicksToTime(tick - std::min(tick, e.startClock), e.tempo));
    return 1;
}

int CArdelMidiClock::IntersectTime(long& start, long& end, long a0, long a1, long b0, long b1)
{
    start = std::max(a0, b0);
    end = std::min(a1, b1);
    return start < end ? 1 : 0;
}
