/*
 * Keeps a song's tempo, time-signature and key changes as a stream of fixed-size entries,
 * alongside the initial values and mixer settings. From those changes it builds tempo,
 * time-signature and millisecond maps. It also converts between ticks and milliseconds at 480
 * ticks per quarter. Every stream operation is a no-op or returns 0 (or an end mark) while no
 * stream has been created, so Create must run before events are added. The map builders walk the
 * whole stream through ForEachEntry, which puts the cursor back where it was. The Search functions
 * take a map from GetSequenceTimeMap and a hint that the caller carries between calls.
 */
#include "seqlib/model/MasterTrack.h"

#include <algorithm>
#include <limits>

#include "seqlib/model/SequenceObject.h"

namespace {

constexpr uint32_t kEntrySize = sizeof(tagMasterEventEntry);
constexpr uint32_t kBlockSize = 2048;

// Clamps a 64-bit intermediate to 0xFFFFFFFF so every public conversion saturates instead of
// wrapping.
uint32_t Saturate32(uint64_t value)
{
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

uint64_t NonZeroTempo(uint32_t tempo)
{
    return tempo ? tempo : 1;
}

// Packs the low byte of an entry value into the first field and the next byte into the second.
tagTimeSignature SignatureOf(uint32_t value)
{
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
}

// Measure numbers are 16-bit in the map: a song longer than that many measures stops counting.
uint16_t AddMeasures(uint16_t measure, uint64_t more)
{
    return static_cast<uint16_t>(std::min<uint64_t>(uint64_t{measure} + more, 0xFFFF));
}

}  // namespace

// Goes through CopySettings, so the new track gets its own stream with the same entries.
CMasterTrack::CMasterTrack(const CMasterTrack& other)
{
    CopySettings(other);
}

CMasterTrack& CMasterTrack::operator=(const CMasterTrack& other)
{
    if (this != &other) {
        CopySettings(other);
    }
    return *this;
}

CMasterTrack::~CMasterTrack() = default;

// Copies every setting, then rebuilds the stream by appending each source entry in order. If the
// source has no stream, or Create fails, the copy ends with no stream.
void CMasterTrack::CopySettings(const CMasterTrack& other)
{
    m_modified = other.m_modified;
    m_initialTempo = other.m_initialTempo;
    m_initialKeySig = other.m_initialKeySig;
    m_initialTimeSig = other.m_initialTimeSig;
    m_outputMode = other.m_outputMode;
    m_preMeasure = other.m_preMeasure;
    m_masterAmplitude = other.m_masterAmplitude;
    m_masterPanpot = other.m_masterPanpot;
    m_masterMute = other.m_masterMute;
    m_tracks = other.m_tracks;
    m_amplitude = other.m_amplitude;
    m_panpot = other.m_panpot;
    m_mute = other.m_mute;
    m_solo = other.m_solo;
    // The copy owns a duplicate of the changes, never the source's stream.
    m_stream.reset();
    if (!other.m_stream) {
        return;
    }
    if (!Create()) {
        return;
    }
    CStreamBuffer& src = *other.m_stream;
    tagLocateMarker where;
    // The source's cursor is saved and restored so that copying does not move it.
    src.StoreLocation(&where);
    src.SeekToBegin();
    tagMasterEventEntry e;
    while (src.ReadNextEntry(&e)) {
        m_stream->AddEntry(&e);
    }
    src.RestoreLocation(&where, 1);
    m_stream->SeekToBegin();
}

int CMasterTrack::Create()
{
    auto stream = std::make_unique<CStreamBuffer>();
    if (!stream->Create(kEntrySize, kBlockSize, CExtendBuffer::kHeap)) {
        return 0;
    }
    m_stream = std::move(stream);
    return 1;
}

void CMasterTrack::RemoveAll()
{
    if (m_stream) {
        m_stream->Empty();
    }
}

void CMasterTrack::SeekToBegin()
{
    if (m_stream) {
        m_stream->SeekToBegin();
    }
}

void CMasterTrack::SeekToEnd()
{
    if (m_stream) {
        m_stream->SeekToEnd();
    }
}

uint32_t CMasterTrack::MoveTo(uint32_t clock)
{
    return m_stream ? m_stream->MoveTo(clock) : 0;
}

uint32_t CMasterTrack::GetPosition() const
{
    return m_stream ? m_stream->GetPosition() : 0;
}

void CMasterTrack::StoreLocation(tagLocateMarker* marker) const
{
    if (m_stream) {
        m_stream->StoreLocation(marker);
    }
}

void CMasterTrack::RestoreLocation(const tagLocateMarker* marker)
{
    if (m_stream) {
        m_stream->RestoreLocation(marker, 1);
    }
}

uint32_t CMasterTrack::SeekNext()
{
    tagMasterEventEntry e;
    if (!m_stream || !m_stream->ReadNextEntry(&e)) {
        return kEndMarkWord;
    }
    return e.kind;
}

uint32_t CMasterTrack::SeekPrev()
{
    tagMasterEventEntry e;
    if (!m_stream || !m_stream->ReadPrevEntry(&e)) {
        return 0xFFFFFFFF;
    }
    return e.kind;
}

// Seeks to the end before asking for the length, so the cursor is left at the end afterwards.
uint32_t CMasterTrack::GetLength()
{
    if (!m_stream) {
        return 0;
    }
    m_stream->SeekToEnd();
    return m_stream->GetStreamLength();
}

int CMasterTrack::ReadEvent(tagMasterEventEntry* entry)
{
    return m_stream ? m_stream->ReadEntry(entry) : 0;
}

int CMasterTrack::WriteEvent(const tagMasterEventEntry* entry)
{
    return m_stream ? m_stream->WriteEntry(entry) : 0;
}

int CMasterTrack::AddEvent(const tagMasterEventEntry* entry)
{
    return m_stream ? m_stream->AddEntry(entry) : 0;
}

int CMasterTrack::InsertEvent(const tagMasterEventEntry* entry)
{
    return m_stream ? m_stream->InsertEntry(entry, 1) : 0;
}

int CMasterTrack::RemoveEvent()
{
    return m_stream ? m_stream->RemoveEntry() : 0;
}

// Time is shifted only when clock lies within the stream; the cursor always ends at clock. The
// result is 1 even without a stream.
int CMasterTrack::InsertTime(uint32_t clock, uint32_t ticks)
{
    if (!m_stream) {
        return 1;
    }
    if (clock <= m_stream->GetStreamLength()) {
        m_stream->MoveTo(clock);
        m_stream->InsertTime(ticks);
    }
    m_stream->MoveTo(clock);
    return 1;
}

int CMasterTrack::RemoveTime(uint32_t clock, uint32_t ticks)
{
    if (!m_stream) {
        return 1;
    }
    uint32_t length = m_stream->GetStreamLength();
    if (clock < length) {
        m_stream->MoveTo(clock);
        // The removal stops at the stream's end. For example, length 1000, clock 800 and ticks 500
        // remove only 200 ticks.
        m_stream->RemoveTime(std::min(ticks, length - clock));
    }
    m_stream->MoveTo(clock);
    return 1;
}

// Saves the cursor, visits each entry from the start with the stream position after reading it,
// and restores the cursor, so callers see no movement.
template <typename F>
int CMasterTrack::ForEachEntry(F&& f)
{
    if (!m_stream) {
        return 1;
    }
    tagLocateMarker where;
    m_stream->StoreLocation(&where);
    m_stream->SeekToBegin();
    tagMasterEventEntry e;
    while (m_stream->ReadNextEntry(&e)) {
        f(e, m_stream->GetPosition());
    }
    m_stream->RestoreLocation(&where, 1);
    return 1;
}

// Starts with a segment at clock 0 with kDefaultTempo. A tempo entry at the same clock as the
// pending segment only replaces its tempo, so several entries on one clock collapse into one
// segment. An entry at a later clock closes the pending segment and opens a new one. The map
// always has at least one element.
int CMasterTrack::GetTempoMap(std::vector<tagTempoMap>& map)
{
    map.clear();
    tagTempoMap pending{0, 0, kDefaultTempo};
    int ok = ForEachEntry([&](const tagMasterEventEntry& e, uint32_t clock) {
        if (e.kind != kMasterTempo) {
            return;
        }
        if (clock > pending.startClock) {
            map.push_back(pending);
            pending = {clock, e.previousValue, e.value};
        } else {
            pending.tempo = e.value;
        }
    });
    map.push_back(pending);
    return ok;
}

// One element per tempo entry as stored, with no initial segment and no collapsing; an empty
// stream gives an empty map.
int CMasterTrack::GetTempoMap2(std::vector<tagTempoMap>& map)
{
    map.clear();
    return ForEachEntry([&](const tagMasterEventEntry& e, uint32_t clock) {
        if (e.kind == kMasterTempo) {
            map.push_back({clock, e.previousValue, e.value});
        }
    });
}

// Segments collapse as in GetTempoMap. Each new segment's start time adds the milliseconds of the
// previous segment, computed with TicksToTime3. Its carry keeps the sub-millisecond remainders, so
// rounding does not drift over many tempo changes.
int CMasterTrack::GetSequenceTimeMap(std::vector<tagSequenceTimeMap>& map)
{
    map.clear();
    tagSequenceTimeMap pending{kDefaultTempo, 0, 0};
    uint32_t carry = 0;
    int ok = ForEachEntry([&](const tagMasterEventEntry& e, uint32_t clock) {
        if (e.kind != kMasterTempo) {
            return;
        }
        if (clock > pending.startClock) {
            map.push_back(pending);
            uint32_t ms = TicksToTime3(clock - pending.startClock, pending.tempo, carry);
            pending = {e.value, clock, Saturate32(uint64_t{pending.startTime} + ms)};
        } else {
            pending.tempo = e.value;
        }
    });
    map.push_back(pending);
    return ok;
}

// One element per tempo entry. The time of each entry is accumulated from the previous entry's
// clock and tempo, starting from clock 0 at kDefaultTempo.
int CMasterTrack::GetSequenceTimeMap2(std::vector<tagSequenceTimeMap>& map)
{
    map.clear();
    uint32_t lastClock = 0;
    uint32_t lastTempo = kDefaultTempo;
    uint32_t time = 0;
    uint32_t carry = 0;
    return ForEachEntry([&](const tagMasterEventEntry& e, uint32_t clock) {
        if (e.kind != kMasterTempo) {
            return;
        }
        time = Saturate32(uint64_t{time} + TicksToTime3(clock - lastClock, lastTempo, carry));
        map.push_back({e.value, clock, time});
        lastClock = clock;
        lastTempo = e.value;
    });
}

// Measures are counted in whole measures of the signature in force since the last change. For
// example, at 4/4 (1920 ticks), a change at clock 4000 lands on measure 0 + 4000/1920 = 2. Changes
// on the same clock overwrite the pending signature.
int CMasterTrack::GetTimeSignatureMap(std::vector<tagTimeSignatureMap>& map)
{
    map.clear();
    tagTimeSignatureMap pending{0, m_initialTimeSig};
    uint32_t measureLength = CSequenceObject::MeasureLength(pending.timeSignature);
    uint32_t lastClock = 0;
    int ok = ForEachEntry([&](const tagMasterEventEntry& e, uint32_t clock) {
        if (e.kind != kMasterTimeSignature) {
            return;
        }
        if (clock > lastClock) {
            map.push_back(pending);
            pending.measure = AddMeasures(pending.measure, (clock - lastClock) / measureLength);
            lastClock = clock;
        }
        pending.timeSignature = SignatureOf(e.value);
        measureLength = CSequenceObject::MeasureLength(pending.timeSignature);
    });
    map.push_back(pending);
    return ok;
}

int CMasterTrack::GetTimeSignatureMap2(std::vector<tagTimeSignatureMap>& map)
{
    map.clear();
    uint16_t measure = 0;
    uint32_t measureLength = CSequenceObject::MeasureLength(m_initialTimeSig);
    uint32_t lastClock = 0;
    return ForEachEntry([&](const tagMasterEventEntry& e, uint32_t clock) {
        if (e.kind != kMasterTimeSignature) {
            return;
        }
        measure = AddMeasures(measure, (clock - lastClock) / measureLength);
        lastClock = clock;
        tagTimeSignature sig = SignatureOf(e.value);
        map.push_back({measure, sig});
        measureLength = CSequenceObject::MeasureLength(sig);
    });
}

// ticks*tempo/480 is microseconds, rounded to the nearest; the final /1000 truncates. 480 ticks at
// 500000 give 500000 us, that is 500 ms.
uint32_t CMasterTrack::TicksToTime(uint32_t ticks, uint32_t tempo)
{
    return Saturate32(((uint64_t{ticks} * tempo + 240) / 480) / 1000);
}

// Rounded to nearest. 500 ms at 500000 gives 240000000/500000 = 480 ticks.
uint32_t CMasterTrack::TimeToTicks(uint32_t ms, uint32_t tempo)
{
    uint64_t t = NonZeroTempo(tempo);
    return Saturate32((uint64_t{ms} * 480000 + t / 2) / t);
}

uint32_t CMasterTrack::TicksToTime2(uint32_t ticks, uint32_t tempo)
{
    return Saturate32((uint64_t{ticks} * tempo / 480) / 1000);
}

uint32_t CMasterTrack::TimeToTicks2(uint32_t ms, uint32_t tempo)
{
    return Saturate32(uint64_t{ms} * 480000 / NonZeroTempo(tempo));
}

// For example, 1 tick at 500000 is 1041 us: the call returns 1 and leaves 41 in carry, which is
// added to the next call.
uint32_t CMasterTrack::TicksToTime3(uint32_t ticks, uint32_t tempo, uint32_t& carry)
{
    uint64_t us = uint64_t{ticks} * tempo / 480 + carry;
    carry = static_cast<uint32_t>(us % 1000);
    return Saturate32(us / 1000);
}

namespace {

// The segment in force at key (a clock or a time, by the member given): the scan starts at the
// hint (or at 0 when the key lies before it) and stops at the first segment starting after the
// key; the hint is left on the segment used, or one past the end when the scan ran off it.
const tagSequenceTimeMap& FindSegment(const std::vector<tagSequenceTimeMap>& map, uint32_t key,
                                      uint32_t tagSequenceTimeMap::*start, int& hint)
{
    const int last = static_cast<int>(map.size()) - 1;
    hint = std::clamp(hint, 0, last);
    if (key < map[hint].*start) {
        hint = 0;
    }
    int i = hint;
    while (i <= last && map[i].*start <= key) {
        ++i;
    }
    // A key before the first segment still uses segment 0.
    const int used = std::max(i - 1, 0);
    hint = i > last ? last + 1 : used;
    return map[used];
}

}  // namespace

uint32_t CMasterTrack::SearchTimePosition(uint32_t clock, const std::vector<tagSequenceTimeMap>& map,
                                          int& hint)
{
    if (map.empty()) {
        hint = 0;
        return 0;
    }
    const tagSequenceTimeMap& seg = FindSegment(map, clock, &tagSequenceTimeMap::startClock, hint);
    // The min keeps the subtraction from wrapping when the clock lies before the first segment's
    // start.
    return Saturate32(uint64_t{seg.startTime} + TicksToTime(clock - std::min(clock, seg.startClock), seg.tempo));
}

uint32_t CMasterTrack::SearchTickPosition(uint32_t ms, const std::vector<tagSequenceTimeMap>& map,
                                          int& hint)
{
    if (map.empty()) {
        hint = 0;
        return 0;
    }
    const tagSequenceTimeMap& seg = FindSegment(map, ms, &tagSequenceTimeMap::startTime, hint);
    return Saturate32(uint64_t{seg.startClock} + TimeToTicks(ms - std::min(ms, seg.startTime), seg.tempo));
}

// exponent is the power of two of the note value: 0 gives a whole note (4*tpq), 1 a half, 2 a
// quarter, and 3 an eighth (480 >> 1 = 240). Shifts of 32 or more give 0 instead of undefined
// behaviour.
uint32_t CMasterTrack::GetTicksPerBeat(uint32_t exponent, uint32_t ticksPerQuarter)
{
    switch (exponent) {
    case 0: return Saturate32(uint64_t{ticksPerQuarter} * 4);
    case 1: return Saturate32(uint64_t{ticksPerQuarter} * 2);
    case 2: return ticksPerQuarter;
    default: return exponent - 2 >= 32 ? 0 : ticksPerQuarter >> (exponent - 2);
    }
}

// Adds the full length of each segment before the one holding measure, then the measures into that
// one. With 4/4 from measure 0 and 3/4 from measure 2, measure 3 gives 2*1920 + 1*1440 = 5280. The
// map from GetTimeSignatureMap is never empty, so map[i] is valid. The result is clamped to
// kMaxClock.
uint32_t CMasterTrack::MeasureToTicks(uint32_t measure)
{
    std::vector<tagTimeSignatureMap> map;
    GetTimeSignatureMap(map);
    uint64_t ticks = 0;
    size_t i = 0;
    auto lengthOf = [](const tagTimeSignature& sig) {
        return uint64_t{sig.numerator} * GetTicksPerBeat(sig.denominator, 480);
    };
    while (i + 1 < map.size() && map[i + 1].measure < measure) {
        ticks += uint64_t(map[i + 1].measure - map[i].measure) * lengthOf(map[i].timeSignature);
        ++i;
    }
    if (measure > map[i].measure) {
        ticks += uint64_t(measure - map[i].measure) * lengthOf(map[i].timeSignature);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(ticks, kMaxClock));
}
