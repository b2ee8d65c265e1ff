// The records of the sequence model's streams: entry headers, the event records a track's
// entries designate, master-track entries, the editor's flat-copy entries, MIDI messages and
// time signatures. Plain little-endian structures with fixed-width fields; no behaviour.
#pragma once

#include <cstdint>

// Entry kinds and cursor states share one code space.
inline constexpr uint32_t kStatusBeforeFirst = 0xF1;  // 241
inline constexpr uint32_t kStatusAfterLast = 0xF2;    // 242
inline constexpr uint16_t kEventMidi = 0xF3;          // 243
inline constexpr uint16_t kEventIcon = 0xF4;          // 244
inline constexpr uint16_t kEventNote = 0xF5;          // 245
inline constexpr uint32_t kMasterTimeSignature = 0xF6;  // 246
inline constexpr uint32_t kMasterTempo = 0xF7;          // 247
inline constexpr uint32_t kMasterKeySignature = 0xF8;   // 248
inline constexpr uint16_t kEventSinger = 0xF9;        // 249

// Clocks of a stream never pass this value: the end mark stands there.
inline constexpr uint32_t kMaxClock = 0x7FFFFFFF;
// Second word of the end mark; no entry may carry it.
inline constexpr uint32_t kEndMarkWord = 0xFFFFFFFE;

#pragma pack(push, 1)

struct tagEventEntryHdr {
    uint32_t delta;  // ticks after the previous entry
    uint32_t word;   // kind or id, as the stream's user defines it
};
static_assert(sizeof(tagEventEntryHdr) == 8);

// A track's stream entry: the second word is the event's id in the track's record table.
struct tagEventEntry {
    uint32_t delta;
    uint32_t id;
};
static_assert(sizeof(tagEventEntry) == 8);

struct tagEventHeader {
    uint16_t kind;     // 243, 244, 245 or 249
    uint16_t subKind;  // MIDI status byte, or 0
    uint32_t size;     // body bytes after the header
};
static_assert(sizeof(tagEventHeader) == 8);

struct tagCsqEventAnote {
    tagEventHeader header;
    uint32_t length;         // ticks
    uint16_t noteNumber;     // 0..127
    uint16_t dynamics;       // velocity 0..127
    uint16_t attribute;      // kept as is
    uint16_t reserved;
    uint32_t lyricHandle;    // 0 for none
    uint32_t noteHeadHandle;
    uint32_t noteTailHandle;
    uint32_t vibratoHandle;
    int32_t vibratoDelay;    // ticks from the note start to the vibrato start
};
static_assert(sizeof(tagCsqEventAnote) == 40);

struct tagCsqEventAicon {
    tagEventHeader header;
    uint32_t word;        // the editor's: vertical position (low 16), attribute (high 16)
    uint32_t iconHandle;  // a dynamics icon object
};
static_assert(sizeof(tagCsqEventAicon) == 16);

struct tagCsqEventSinger {
    tagEventHeader header;
    uint16_t value;
    uint16_t reserved;
    uint32_t iconHandle;  // a singer icon object
};
static_assert(sizeof(tagCsqEventSinger) == 16);

struct tagCsqEventMidi {
    tagEventHeader header;  // sub-kind = status byte
    uint8_t data1;
    uint8_t data2;
    uint8_t reserved[2];
};
static_assert(sizeof(tagCsqEventMidi) == 12);

// Any event record; room for the largest (a note).
union tagChartSeqEvent {
    tagEventHeader header;
    tagCsqEventAnote note;
    tagCsqEventAicon icon;
    tagCsqEventSinger singer;
    tagCsqEventMidi midi;
};
static_assert(sizeof(tagChartSeqEvent) == 40);

struct tagMidiChannelMessage {
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};
static_assert(sizeof(tagMidiChannelMessage) == 3);

struct tagMasterEventEntry {
    uint32_t delta;
    uint32_t kind;           // 246, 247 or 248
    uint32_t aux;            // carried, never read
    uint32_t value;          // tempo (us per quarter), time signature (low two bytes), key
    uint32_t previousValue;  // tempo change: the tempo in force before it
};
static_assert(sizeof(tagMasterEventEntry) == 20);

// The editor's flat copies: the third word is an id in the buffer's record table.
struct tagPexEventEntry {
    uint32_t delta;
    uint32_t kind;  // 245, 244, 249
    uint32_t id;
};
static_assert(sizeof(tagPexEventEntry) == 12);

struct tagPexControllerEntry {
    uint32_t delta;
    uint32_t id;
    uint32_t value;
};
static_assert(sizeof(tagPexControllerEntry) == 12);

struct tagTimeSignature {
    uint8_t numerator;
    uint8_t denominator;  // power of two: 4/4 = {4, 2}
};
static_assert(sizeof(tagTimeSignature) == 2);

#pragma pack(pop)

// Body size of a record of the given kind (after the 8-byte header), 0 for other kinds.
constexpr uint32_t EventRecordSize(uint32_t kind)
{
    switch (kind) {
    case kEventNote: return sizeof(tagCsqEventAnote);
    case kEventIcon: return sizeof(tagCsqEventAicon);
    case kEventSinger: return sizeof(tagCsqEventSinger);
    case kEventMidi: return sizeof(tagCsqEventMidi);
    default: return 0;
    }
}
