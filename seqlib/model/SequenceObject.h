// One track of a song: its settings, its event stream (8-byte entries whose second word is an
// event id), the table of event records those ids resolve to, the icon and lyric objects the
// records refer to by 16-bit handle, and the track's control curves as break-point lists.
// The track owns all of them. Also the note-length helpers shared by the whole library.
// User-interface thread only; failures are 0 / null results.
#pragma once

#include <cstdint>

#include "seqlib/model/EventRecords.h"
#include "seqlib/model/SeqObject.h"

class TRUX_API CSequenceObject : public CObject {
public:
    // Note lengths by index 0..7: whole note (1920 ticks) down to a 128th (15 ticks).
    static constexpr int kNoteLengthCount = 8;

    // The length of note index (0..7; others give 0); dotted adds half, triplet then takes two
    // thirds (truncated).
    static uint32_t CalcNoteLength(int index, int dotted, int triplet);
    // numerator x the note length of the denominator exponent (4/4: 1920).
    static uint32_t CalcMeasureClock(int numerator, int exponent);
    // Ticks of one measure of sig, at least 1: a malformed signature (numerator 0, exponent
    // past a 128th) must not stop measure arithmetic with a division by zero.
    static uint32_t MeasureLength(const tagTimeSignature& sig);
};
