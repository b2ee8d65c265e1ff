// The editor's flat descriptions of a track's events: a note with its lyric and icons, a
// dynamics icon, a singer change, and in full descriptions of a track its MIDI messages. A
// CPexEventBuffer owns them (entry kinds 245, 244, 249, 243); copy
// and paste, undo steps and track snapshots travel through them. They never leave memory, so
// an icon is described by a copy of the icon object itself. No behaviour; any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "seqlib/icons/IconObject.h"
#include "seqlib/model/EventRecords.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/PexBuffers.h"

// An icon with the flag word (low 8 bits) of the item or part that held it.
struct tagPexIcon {
    uint32_t flags = 0;
    std::unique_ptr<CIconObject> icon;
};

struct tagPexNoteEvent : CPexRecord {
    uint16_t flags = 0;
    uint32_t length = 0;
    uint16_t noteNumber = 0;
    uint16_t dynamics = 0;
    uint16_t attribute = 0;
    tagLyricObject lyric;
    std::unique_ptr<tagPexIcon> headIcon;     // null: none, or left out
    std::unique_ptr<tagPexIcon> tailIcon;     // only in full descriptions
    std::unique_ptr<tagPexIcon> vibratoIcon;  // null: none, or left out
    int32_t vibratoDelay = 0;                 // with the vibrato only
};

struct tagPexDynamicsEvent : CPexRecord {
    uint16_t position = 0;  // vertical position on the piano roll, in note numbers
    tagPexIcon icon;
};

struct tagPexSingerEvent : CPexRecord {
    uint16_t value = 0;  // the singer's level in its lane
    tagPexIcon icon;
};

// A MIDI message of the track, kept as its record.
struct tagPexMidiEvent : CPexRecord {
    tagChartSeqEvent record{};
};
