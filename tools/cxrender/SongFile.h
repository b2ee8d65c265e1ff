// A song read from a Standard MIDI File whose notes carry lyric meta events, built into a
// sequence as the editor converts a plain file: the master track from the tempo, time-signature
// and key events; one track per MIDI track that holds notes, with a singer change at its start
// (bank select LSB before the first program change gives the language, the program change the
// singer's program; a track that names neither sings in the language of its lyrics), its notes
// (each note-on paired with the first later release of its key; notes of a track never overlap:
// a later note cuts the earlier short, a second note at the same time is dropped) and their
// lyrics (one element per syllable, "-" continuing a word). The whole song is moved behind a
// lead-in of whole measures that is at least the encoder's presend time long, as the editor
// keeps pre-measures, so that the first note can be sent ahead of its moment.
//
// Owns the sequence it builds. One thread at a time. Failures are a false result with a message
// for the user (a file that is not a Standard MIDI File, no notes, no lyrics); nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/Sequence.h"
#include "seqlib/model/TextEncoding.h"

class CArdelDBManager;

namespace cx::render {

// A note as the file gives it (ticks of 480 a quarter, lead-in not included).
struct SongNote {
    uint32_t tick = 0;
    uint32_t length = 0;
    int key = 60;
    std::string lyric;  // the file's lyric texts at the note, joined; empty: the default lyric
};

struct SongTrack {
    std::string name;  // the track name event's text, else "Track N"
    int language = 0;  // 0 Japanese, 1 English
    int program = 0;
    int notes = 0;
    int lyrics = 0;          // notes that carry a lyric of the file
    std::string singer;      // the installed singer that sings it
    bool singerFound = true;  // false: no singer of the wanted language and program
    std::vector<SongNote> sung;  // the notes sung, in time order
};

class SongFile {
public:
    static constexpr int kMaxTracks = 16;

    SongFile();
    ~SongFile();
    SongFile(const SongFile&) = delete;
    SongFile& operator=(const SongFile&) = delete;

    // Reads the file's image: false for a file that is not a Standard MIDI File or holds no
    // notes or no lyrics.
    bool Parse(const std::vector<uint8_t>& image);
    // Builds the parsed song; the singers come from the database manager's voice database (it
    // must be open). presendMs: the encoder's presend time.
    bool Build(CArdelDBManager& singers, uint32_t presendMs);
    const std::string& Error() const { return m_error; }
    // Remarks about what was changed or assumed (dropped notes, singers not found).
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    CSequence* Sequence() const { return m_sequence.get(); }
    const std::vector<SongTrack>& Tracks() const { return m_tracks; }
    // The lead-in before the file's time 0, in ticks (480 a quarter) and in ms.
    uint32_t LeadInTicks() const { return m_leadInTicks; }
    uint32_t LeadInMs() const { return m_leadInMs; }
    // A tick of the file (480 a quarter) in ms of the song, lead-in included.
    uint32_t TickToMs(uint32_t fileTick) const;

private:
    struct Parsed;
    bool Fail(const std::string& message);

    std::unique_ptr<Parsed> m_parsed;
    std::unique_ptr<CSequence> m_sequence;
    std::vector<SongTrack> m_tracks;
    std::vector<std::string> m_warnings;
    std::string m_error;
    uint32_t m_leadInTicks = 0;
    uint32_t m_leadInMs = 0;
};

}  // namespace cx::render
