/*
 * Randomly shifts the note-ons in a clock region of a track's sequence and writes pitch-bend
 * fluctuation over the same region. SetSpread must come first: it sets the region and the song
 * start that no shift may cross. ShiftNoteOns walks the notes with a CCsqEventAnote cursor, moves
 * each by a Gaussian amount while its end stays, and fits the previous note's length where the two
 * meet. ApplyPitchFluctuation replaces the region's pitch-bend points with samples of a pattern
 * table taken from a random phase.
 */
#include "editor/app/NoteRandomizer.h"

#include <algorithm>
#include <cmath>

#include "editor/app/FluctuationTables.h"
#include "editor/app/RandomGenerator.h"
#include "editor/model/EditTrack.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/CsqEvent.h"

namespace {

// shift × length / 480, rounded to the nearest clock (halves away from zero).
int32_t ScaleShift(int32_t shift, uint32_t length)
{
    const int64_t product = static_cast<int64_t>(shift) * length;
    // Example: shift -7 on a 120-clock note is -840, less 240 is -1080, divided by 480 gives -2,
    // as -1.75 rounds.
    const int64_t half = product < 0 ? -240 : 240;
    return static_cast<int32_t>((product + half) / 480);
}

}  // namespace

CNoteRandomizer::CNoteRandomizer(SeedSource seeds) : m_seeds(std::move(seeds)) {}

uint32_t CNoteRandomizer::NextSeed()
{
    return m_seeds ? m_seeds() : CRandomGenerator::TimeSeed();
}

void CNoteRandomizer::SetSpread(uint32_t regionStart, uint32_t regionLength, uint32_t songStart)
{
    m_regionStart = regionStart;
    m_regionLength = regionLength;
    m_songStart = songStart;
}

int32_t CNoteRandomizer::ComputeShift(int32_t shift, uint32_t position, uint32_t length) const
{
    // Shorter notes move less: a 240-clock note gets half the drawn shift.
    if (length < 480) shift = ScaleShift(shift, length);
    if (static_cast<int64_t>(position) + shift < static_cast<int64_t>(m_songStart)) {
        // A note may land on the song start but not before it: at 100 with a song start of 0, a
        // shift of -150 becomes -100.
        shift = static_cast<int32_t>(static_cast<int64_t>(m_songStart) - position);
    }
    // The end stays, so the new length is length - shift; a shift that would leave less than
    // kMinimumLength is dropped, not reduced.
    if (static_cast<int64_t>(length) - shift < static_cast<int64_t>(kMinimumLength)) return 0;
    return shift;
}

int32_t CNoteRandomizer::ComputeShiftAfter(int32_t shift, uint32_t position, uint32_t length, uint32_t prevPosition,
                                           uint32_t prevLength) const
{
    const int32_t s = ComputeShift(shift, position, length);
    const int64_t start = static_cast<int64_t>(position) + s;
    if (s == 0 || start <= prevPosition) return 0;
    if (start >= static_cast<int64_t>(prevPosition) + prevLength) return s;
    // Landing inside the previous note is allowed only when the previous note then keeps at least
    // kMinimumLength.
    return start - prevPosition >= kMinimumLength ? s : 0;
}

void CNoteRandomizer::FitVibrato(CSequenceObject* sequence, tagCsqEventAnote& note)
{
    if (note.vibratoHandle == 0 || sequence == nullptr) return;
    // The delay is held to 0..length-1, and a zero-length note gets delay 0.
    if (note.vibratoDelay < 0) note.vibratoDelay = 0;
    if (note.length == 0) {
        note.vibratoDelay = 0;
    } else if (static_cast<uint32_t>(note.vibratoDelay) >= note.length) {
        note.vibratoDelay = static_cast<int32_t>(note.length - 1);
    }
    CIconObject* icon = sequence->LookupIconObject(note.vibratoHandle);
    if (icon == nullptr) return;
    const uint32_t delay = static_cast<uint32_t>(note.vibratoDelay);
    const uint32_t length = icon->GetLength();
    // An icon that fits after the delay keeps its length; otherwise it is cut to the rest of the
    // note: delay 100 and icon 400 on a 480-clock note give 380.
    if (length > 0 && static_cast<uint64_t>(delay) + length <= note.length) return;
    icon->SetLength(note.length - delay);
}

int CNoteRandomizer::ShiftNoteOns(CSequenceObject* sequence, int level)
{
    if (sequence == nullptr) return 0;
    CCsqEventAnote cursor;
    if (!cursor.Attach(sequence)) return 0;
    cursor.MoveTo(m_regionStart);
    CRandomGenerator generator(NextSeed());
    if (!generator.SetLevel(level)) return 0;
    const uint64_t end = static_cast<uint64_t>(m_regionStart) + m_regionLength;

    // Moves the note under the cursor by s: its end stays, the cursor ends on it at its new place.
    auto apply = [&](int32_t s, tagChartSeqEvent record) {
        const uint32_t position = cursor.GetPosition();
        // Start 1000, length 480 and s 30 give start 1030, length 450, end still 1480.
        record.note.length = static_cast<uint32_t>(static_cast<int64_t>(record.note.length) - s);
        FitVibrato(sequence, record.note);
        // The note is removed and inserted again at its new clock rather than edited in place,
        // which leaves the cursor on it.
        if (!cursor.Remove(0)) return false;
        cursor.MoveTo(static_cast<uint32_t>(static_cast<int64_t>(position) + s));
        return cursor.Insert(&record, 1) != 0;
    };

    uint32_t prevId = 0;
    uint32_t prevPosition = 0;
    uint32_t prevLength = 0;
    bool havePrevious = false;
    // A note just before the region becomes the previous note unmoved, so the first note inside
    // the region is checked against it.
    if (cursor.GetPrev() == kEventNote && cursor.GetPosition() < m_regionStart) {
        havePrevious = true;
        prevId = cursor.GetEventID();
        prevPosition = cursor.GetPosition();
        prevLength = cursor.GetNoteLength();
    } else {
        // Otherwise the walk restarts from the first event; a note there before the region's end
        // is shifted with no neighbour to respect.
        if (cursor.GetStatus() != kStatusBeforeFirst) cursor.SeekToBegin();
        if (cursor.GetNext() == kEventNote && cursor.GetPosition() < end) {
            const tagChartSeqEvent record = *sequence->QueryEventID(cursor.GetEventID());
            const int32_t s = ComputeShift(generator.GaussianInt(), cursor.GetPosition(), record.note.length);
            if (s != 0 && !apply(s, record)) return 0;
            havePrevious = true;
            prevId = cursor.GetEventID();
            prevPosition = cursor.GetPosition();
            prevLength = cursor.GetNoteLength();
        } else {
            return 1;
        }
    }
    while (havePrevious) {
        if (cursor.GetNext() != kEventNote || cursor.GetPosition() >= end) break;
        const tagChartSeqEvent record = *sequence->QueryEventID(cursor.GetEventID());
        const uint32_t position = cursor.GetPosition();
        const int32_t s =
            ComputeShiftAfter(generator.GaussianInt(), position, record.note.length, prevPosition, prevLength);
        if (s != 0) {
            if (!apply(s, record)) return 0;
            const uint32_t start = cursor.GetPosition();
            // Example: the previous note at 960, length 480, ends at 1440; a note moved to 1420
            // cuts it to 460, and with attribute bit 0 a note moved to 1460 stretches it to 500.
            if (start < static_cast<uint64_t>(prevPosition) + prevLength || (record.note.attribute & 1u)) {
                if (tagChartSeqEvent* previous = sequence->QueryEventID(prevId)) {
                    previous->note.length = start - prevPosition;
                    FitVibrato(sequence, previous->note);
                }
            }
        }
        prevId = cursor.GetEventID();
        prevPosition = cursor.GetPosition();
        prevLength = cursor.GetNoteLength();
    }
    return 1;
}

int CNoteRandomizer::ApplyToEvent(CEditTrack* track, int shiftLevel)
{
    // Levels 0..4 index kLevelTable; the track's items are rebuilt only after a complete run.
    if (track == nullptr || shiftLevel < 0 || shiftLevel > 4) return 0;
    if (!ShiftNoteOns(track->GetSequenceObject(), kLevelTable[shiftLevel])) return 0;
    track->BuildItems();
    return 1;
}

const double* CNoteRandomizer::PatternTable(int pattern, int& length)
{
    switch (pattern) {
    case 1: length = kFluctuationPattern1Length; return kFluctuationPattern1;
    case 2: length = kFluctuationPattern2Length; return kFluctuationPattern2;
    case 3: length = kFluctuationPattern3Length; return kFluctuationPattern3;
    default: length = 0; return nullptr;
    }
}

int CNoteRandomizer::GenerateFluctuation(CBreakPointList& list, int pattern, int amplitude, int step)
{
    // A step below 1 would never advance the clock.
    if (step < 1) return 0;
    if (pattern == 0) {
        CRandomGenerator chooser(NextSeed());
        pattern = chooser.UniformInt(3) + 1;
    }
    int length = 0;
    const double* table = PatternTable(pattern, length);
    if (table == nullptr) return 0;
    CRandomGenerator phase(NextSeed());
    const int offset = phase.UniformInt(length - 1);
    m_lastPattern = pattern;
    m_lastOffset = offset;
    const uint64_t end = static_cast<uint64_t>(m_regionStart) + m_regionLength;
    for (uint64_t clock = m_regionStart; clock < end; clock += static_cast<uint64_t>(step)) {
        // Each point is amplitude times the table entry at (clock + offset) mod length, truncated
        // into int16; step 30 over 100 clocks gives points at offsets 0, 30, 60 and 90.
        const double value = amplitude * table[(clock + static_cast<uint64_t>(offset)) % static_cast<uint64_t>(length)];
        list.push_back({static_cast<uint32_t>(clock), static_cast<int16_t>(static_cast<int>(value)), 0});
    }
    return 1;
}

CBreakPointList::iterator CNoteRandomizer::SetBreakPointFrom(CBreakPointList& list, CBreakPointList::iterator hint,
                                                            const tagBreakPoint& point)
{
    // hint: the last point at or before an earlier clock, or end() for none.
    auto last = hint;
    // The scan starts just past the hint, or at the front when there is none, and leaves last on
    // the final point at or before the new clock.
    auto it = last == list.end() ? list.begin() : std::next(last);
    while (it != list.end() && it->clock <= point.clock) last = it++;
    // A point at the same clock only takes the new value, so each clock keeps one point.
    if (last != list.end() && last->clock == point.clock) {
        last->value = point.value;
        return last;
    }
    return list.insert(last == list.end() ? list.begin() : std::next(last), point);
}

void CNoteRandomizer::SetBreakPoint(CBreakPointList& list, const tagBreakPoint& point)
{
    SetBreakPointFrom(list, list.end(), point);
}

int CNoteRandomizer::ApplyPitchFluctuation(CEditTrack* track, int resolution, int pattern, int value)
{
    if (track == nullptr || value < 0 || value > 4 || pattern < 0 || pattern > 3) return 0;
    CBreakPointList generated;
    // Generating first means m_lastPattern and m_lastOffset change even when the track has no
    // list.
    if (!GenerateFluctuation(generated, pattern, kAmplitudeTable[value], resolution)) return 0;
    CBreakPointList* list = track->GetPitchBendBreakPointList();
    if (list == nullptr) return 0;
    // The region's end is exclusive: a point the user put at the end clock stays.
    const uint64_t end = static_cast<uint64_t>(m_regionStart) + m_regionLength;
    list->remove_if([&](const tagBreakPoint& p) { return p.clock >= m_regionStart && p.clock < end; });
    if (generated.empty()) return 1;
    // No point is left inside the region and the new points rise through it: they all go, in
    // one piece, before the first point past the first of them.
    const uint32_t first = generated.front().clock;
    const auto at = std::find_if(list->begin(), list->end(), [first](const tagBreakPoint& p) { return p.clock > first; });
    list->splice(at, generated);
    return 1;
}
