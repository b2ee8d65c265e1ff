// The master track's events as a list in stream order with their absolute clocks, for edits
// that take several events at once: read the whole stream, change the list, write it back.
// Writing keeps every event (key signatures too) and the order of events at one clock. Also the
// time-signature words and map merging the edits share. Plain functions; the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/model/MasterTrack.h"

struct MasterEvent {
    uint32_t clock = 0;
    tagMasterEventEntry entry{};
    bool Is(uint32_t kind) const { return entry.kind == kind; }
    bool Selected() const { return (entry.aux & 1) != 0; }
    void Select(bool on) { entry.aux = on ? (entry.aux | 1u) : (entry.aux & ~1u); }
};

using MasterEventList = std::vector<MasterEvent>;

MasterEventList ReadMasterEvents(CMasterTrack& master);
// Replaces the stream's events by the list (sorted by clock, stable); 0 when an event cannot
// be stored.
int WriteMasterEvents(CMasterTrack& master, MasterEventList events);
// Inserts after the events already at the clock; returns the new event's index.
size_t InsertMasterEvent(MasterEventList& events, uint32_t clock, const tagMasterEventEntry& entry);
// Time-signature words: numerator in the low byte, denominator exponent in the next.
inline uint32_t SignatureWord(tagTimeSignature sig)
{
    return static_cast<uint32_t>(sig.numerator | (sig.denominator << 8));
}
inline tagTimeSignature SignatureOfWord(uint32_t word)
{
    return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF)};
}
// Puts an entry into a time-signature map in measure order, replacing one at the same measure.
void MergeSignatureEntry(std::vector<tagTimeSignatureMap>& map, const tagTimeSignatureMap& entry);

// Each event of the kind gets the value of the one before it as its preceding value (the
// first 0).
void RenumberPreceding(MasterEventList& events, uint32_t kind);
