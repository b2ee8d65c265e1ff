// Fixture of the file object's tests: a machine root with the stand-in voice database manager
// (singers Sakura 0/0, Alto 1/0, Bass 1/5; a soft attack and a wide vibrato) and the dynamics
// icons, a database manager over it, a file object wired to it and its own [System] group, a
// builder of rich songs, a writer of Standard MIDI File images, and a canonical text of a whole
// sequence for comparisons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/app/SequenceFileIO.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/model/Sequence.h"

namespace fileiotest {

// A Standard MIDI File image written event by event.
class Smf {
public:
    explicit Smf(int format = 1, int division = 480) : m_format(format), m_division(division) {}
    Smf& Track();
    Smf& Message(uint32_t delta, uint8_t status, uint8_t data1, uint8_t data2 = 0);
    Smf& Meta(uint32_t delta, uint8_t type, const std::string& data);
    Smf& Text(uint32_t delta, const std::string& text) { return Meta(delta, 0x01, text); }
    Smf& Lyric(uint32_t delta, const std::string& text) { return Meta(delta, 0x05, text); }
    Smf& Tempo(uint32_t delta, uint32_t tempo);
    Smf& Note(uint32_t delta, uint32_t length, uint8_t key, uint8_t velocity = 100, uint8_t channel = 0);
    std::vector<uint8_t> Bytes() const;

private:
    int m_format;
    int m_division;
    std::vector<std::vector<uint8_t>> m_tracks;
};

struct SongOptions {
    int tracks = 16;
    int notesPerTrack = 12;
    bool richIcons = true;
};

class FileIOTest : public icontest::DBFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A song of the options' size: lyrics in both languages, hand-edited phonemes, note icons,
    // user icons, dynamics icons, singer changes, every curve, mixer values and tempo changes.
    std::unique_ptr<CSequence> RichSong(const SongOptions& options = {});
    // Every track's text block and the master track's maps and mixer, as one text.
    std::string Describe(CSequence* sequence);
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    std::string WriteFile(const std::string& name, const std::string& text);
    static std::vector<uint8_t> ReadBytes(const std::string& path);
    std::unique_ptr<CSequenceFileIO> NewFileIO();

    std::unique_ptr<CArdelDBManager> database;
    tagSystemSettings system;
    std::unique_ptr<CSequenceFileIO> io;
    uint32_t userAttack = 0;
    uint32_t userDynamics = 0;
};

// Save options as the score window fills them.
tagMidiStreamSettings SaveOptions();

// "" for equal texts, else the first line that differs, with its number.
std::string FirstDifference(const std::string& a, const std::string& b);

}  // namespace fileiotest
