/*
 * Converts between screen units, ticks, grid steps, quantize units and song positions. The linear
 * conversions scale by the fixed 480 ticks per quarter note and by the three resolutions; Screen,
 * Grid and Unit turn a zero resolution into 1. The song-position conversions walk the copied
 * time-signature map with WalkElements, which gives each element a start tick built from the
 * measure lengths of the elements before it. Update, and Create when given a master track, copy
 * the map in; every later conversion reads only that copy.
 */
#include "seqlib/model/GridManager.h"

#include <algorithm>
#include <limits>

#include "seqlib/model/SequenceObject.h"

namespace {

constexpr int64_t kTicksPerQuarter = 480;

// Saturates rather than wraps, so a 64-bit intermediate far outside the 32-bit range becomes
// INT32_MIN or INT32_MAX.
int32_t Clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

uint32_t ClampClock(int64_t v)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kMaxClock));
}

// The denominator is capped at 7 before CalcNoteLength is called, and the result is raised to at
// least 1, so callers can divide by it.
uint32_t BeatLength(const tagTimeSignature& sig)
{
    return std::max<uint32_t>(1, CSequenceObject::CalcNoteLength(std::min<int>(sig.denominator, 7), 0, 0));
}

// Start clock of every element of the map: each starts where the previous one's measures end.
template <typename F>
void WalkElements(const std::vector<tagTimeSignatureMap>& map, F&& f)
{
    // With elements at measures 0 and 4, the second starts at 4 × MeasureLength(first signature).
    // The callback returns false to stop the walk early.
    int64_t start = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        if (i > 0) {
            start += int64_t(map[i].measure - map[i - 1].measure) *
                     CSequenceObject::MeasureLength(map[i - 1].timeSignature);
        }
        if (!f(map[i], start)) {
            break;
        }
    }
}

}  // namespace

CGridManager::CGridManager()
{
    // Seeds the map with one default element at measure 0, so lookups have an element in force
    // before Update runs.
    m_timeSigMap.push_back({0, {4, 2}});
}

// Resets only the three resolutions; the time-signature map is left as it is.
int CGridManager::Create()
{
    m_screenResolution = 96;
    m_gridResolution = 60;
    m_unitResolution = 60;
    return 1;
}

int CGridManager::Create(CMasterTrack* master, const tagGridResolution* resolution, uint16_t unitResolution)
{
    SetGridResolution(resolution);
    m_unitResolution = unitResolution;
    return Update(master);
}

int CGridManager::Update(CMasterTrack* master)
{
    // A null master leaves the current map unchanged and still reports success.
    if (master) {
        master->GetTimeSignatureMap(m_timeSigMap);
    }
    return 1;
}

void CGridManager::SetGridResolution(const tagGridResolution* resolution)
{
    if (resolution) {
        m_screenResolution = resolution->screenResolution;
        m_gridResolution = resolution->gridResolution;
    }
}

void CGridManager::GetGridResolution(tagGridResolution* resolution) const
{
    if (resolution) {
        *resolution = {m_screenResolution, m_gridResolution};
    }
}

tagTimeSignature CGridManager::GetTimeSignature(int32_t measure) const
{
    tagTimeSignature sig{4, 2};
    // Keeps the last element whose measure is at or before the requested one. The scan stops at
    // the first element past it, so the map is expected in ascending measure order.
    for (const auto& e : m_timeSigMap) {
        if (e.measure > measure) {
            break;
        }
        sig = e.timeSignature;
    }
    return sig;
}

int32_t CGridManager::ScreenToClock(int32_t x, int32_t* remainder) const
{
    // Splits x into whole quarters and a rest so the multiplication stays small. With s = 96 and x
    // = 100: q = 1, r = 4, part = 20, clock 500, remainder 0. With s = 7 and x = 10: part = 205,
    // and the remainder is the 1 screen unit left after mapping 205 ticks back (2 units).
    const int64_t s = Screen();
    const int64_t q = x / s;
    const int64_t r = x % s;
    const int64_t part = r * kTicksPerQuarter / s;
    if (remainder) {
        *remainder = static_cast<int32_t>(r - (s * part) / kTicksPerQuarter);
    }
    return Clamp32(q * kTicksPerQuarter + part);
}

int32_t CGridManager::ClockToScreen(int32_t clock) const
{
    // Inverse of ScreenToClock: with s = 96, clock 500 gives 96 + 20 × 96 / 480 = 100.
    const int64_t s = Screen();
    return Clamp32(int64_t{clock} / kTicksPerQuarter * s + (int64_t{clock} % kTicksPerQuarter) * s / kTicksPerQuarter);
}

int32_t CGridManager::GridToClock(int32_t grid) const
{
    return Clamp32(int64_t{grid} * Grid());
}

int32_t CGridManager::ClockToGrid(int32_t clock, int32_t* remainder) const
{
    // Truncating division, so a negative clock gives a negative remainder.
    if (remainder) {
        *remainder = clock % Grid();
    }
    return clock / Grid();
}

uint32_t CGridManager::UnitsToClocks(uint32_t units) const
{
    // Saturates at 0xFFFFFFFF instead of wrapping.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{units} * Unit(), 0xFFFFFFFFu));
}

uint32_t CGridManager::ClocksToUnits(uint32_t clock, uint32_t* remainder) const
{
    if (remainder) {
        *remainder = clock % Unit();
    }
    return clock / Unit();
}

int32_t CGridManager::ScreenToGrid(int32_t x, int32_t* remainder) const
{
    int32_t screenRest = 0;
    // The remainder is the screen units past the grid line. With s = 96 and grid 60, x = 100 gives
    // clock 500 and grid 8; the 20 ticks past the line map to 4 units.
    const int32_t clock = ScreenToClock(x, &screenRest);
    if (remainder) {
        *remainder = screenRest + ClockToScreen(clock % Grid());
    }
    return clock / Grid();
}

int32_t CGridManager::PointsToUnits(int32_t x, int32_t* remainder) const
{
    int32_t screenRest = 0;
    const int32_t clock = ScreenToClock(x, &screenRest);
    const int32_t unit = static_cast<int32_t>(std::min<uint32_t>(Unit(), 0x7FFFFFFF));
    if (remainder) {
        *remainder = screenRest + ClockToScreen(clock % unit);
    }
    return clock / unit;
}

int32_t CGridManager::GridToScreen(int32_t grid) const
{
    return ClockToScreen(GridToClock(grid));
}

int32_t CGridManager::UnitsToPoints(int32_t units) const
{
    return ClockToScreen(Clamp32(int64_t{units} * Unit()));
}

void CGridManager::ClockToSongPosition(uint32_t clock, tagSongPosition& position) const
{
    tagTimeSignatureMap inForce{0, {4, 2}};
    int64_t inForceStart = 0;
    // The walk stops at the first element that starts after clock, so an element that starts
    // exactly at clock takes effect. Measure, beat and tick then count from that element's start.
    WalkElements(m_timeSigMap, [&](const tagTimeSignatureMap& e, int64_t start) {
        if (start > clock) {
            return false;
        }
        inForce = e;
        inForceStart = start;
        return true;
    });
    const int64_t rest = int64_t{clock} - inForceStart;
    const int64_t measureLength = CSequenceObject::MeasureLength(inForce.timeSignature);
    const int64_t r = rest % measureLength;
    const int64_t beat = BeatLength(inForce.timeSignature);
    position.measure = Clamp32(inForce.measure + rest / measureLength);
    position.beat = static_cast<int32_t>(r / beat);
    position.tick = static_cast<int32_t>(r % beat);
}

uint32_t CGridManager::SongPositionToClock(const std::vector<tagTimeSignatureMap>& map, int32_t measure,
                                           int32_t beat, int32_t tick)
{
    tagTimeSignatureMap inForce{0, {4, 2}};
    int64_t inForceStart = 0;
    // Here the element is chosen by measure number, not by tick. Beat and tick are not checked
    // against the measure length, so a large beat spills into later measures; totals below 0 or
    // above kMaxClock are clamped to those bounds.
    WalkElements(map, [&](const tagTimeSignatureMap& e, int64_t start) {
        if (e.measure > measure) {
            return false;
        }
        inForce = e;
        inForceStart = start;
        return true;
    });
    const int64_t clock = inForceStart +
                          int64_t(measure - inForce.measure) * CSequenceObject::MeasureLength(inForce.timeSignature) +
                          int64_t{beat} * BeatLength(inForce.timeSignature) + tick;
    return ClampClock(clock);
}

uint32_t CGridManager::SongPositionToClock(int32_t measure, int32_t beat, int32_t tick) const
{
    return SongPositionToClock(m_timeSigMap, measure, beat, tick);
}

uint32_t CGridManager::SongPositionToClock(const tagSongPosition& position) const
{
    return SongPositionToClock(m_timeSigMap, position.measure, position.beat, position.tick);
}

void CGridManager::ScreenToSongPosition(int32_t x, tagSongPosition& position) const
{
    // Negative x and negative clocks are both treated as 0, so the position never lies before the
    // song start.
    ClockToSongPosition(static_cast<uint32_t>(std::max(0, ScreenToClock(std::max(0, x)))), position);
}

int32_t CGridManager::SongPositionToScreen(const tagSongPosition& position) const
{
    return SongPositionToScreen(position.measure, position.beat, position.tick);
}

int32_t CGridManager::SongPositionToScreen(int32_t measure, int32_t beat, int32_t tick) const
{
    return ClockToScreen(static_cast<int32_t>(SongPositionToClock(measure, beat, tick)));
}

int32_t CGridManager::PointInMeasure(int32_t x, int32_t* offset) const
{
    tagSongPosition pos{};
    ScreenToSongPosition(x, pos);
    // Offset from the left edge of the measure, in screen units.
    if (offset) {
        *offset = x - SongPositionToScreen(pos.measure, 0, 0);
    }
    return pos.measure;
}

int CGridManager::CompareSongPosition(const tagSongPosition& a, const tagSongPosition& b)
{
    // Compares field by field (measure, then beat, then tick) without normalizing, so the measure
    // alone decides whenever the measures differ.
    auto cmp = [](int32_t l, int32_t r) { return l < r ? -1 : (l > r ? 1 : 0); };
    if (int c = cmp(a.measure, b.measure)) {
        return c;
    }
    if (int c = cmp(a.beat, b.beat)) {
        return c;
    }
    return cmp(a.tick, b.tick);
}
