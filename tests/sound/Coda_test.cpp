// An English coda takes about its own consonants' length at the end of the note and the vowel
// holds the rest: in the demo song, the phrases and songs of words ending in one or two
// consonants, sung legato and before rests, no note holds a silence longer than a plosive's
// closure (60 ms), and every note of 300 ms or more holds its vowel for at least half its length.
#include <gtest/gtest.h>

#include "tests/sound/SoundFixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cxtest::sound;

struct Word {
    const char* lyric;
    const char* phonemes;
};

// Words with a coda of one to three consonants, each followed by a word that begins with one.
const Word kCodaWords[] = {{"soft", "s O: f t"}, {"milk", "m I l k"},  {"night", "n aI t"},
                           {"world", "w @r l d"}, {"first", "f @r s t"}, {"cars", "k Q@ z"},
                           {"fifth", "f I f T"},  {"songs", "s O: N z"}, {"cold", "k @U l d"},
                           {"both", "b @U T"},    {"best", "b e s t"},   {"hands", "h { n d z"}};

// The words, one a note of one beat at 150 BPM, `rest` beats apart.
std::string CodaScore(double rest)
{
    static const char* kKeys[] = {"C4", "D4", "E4", "G4", "A4", "F4", "A3", "B3"};
    std::ostringstream text;
    text << "tempo 150\nsinger 1 0\n";
    double at = 1.0;
    for (size_t i = 0; i < std::size(kCodaWords); ++i, at += 1.0 + rest)
        text << "note " << kKeys[i % std::size(kKeys)] << ' ' << at << " 1 " << kCodaWords[i].lyric << ' '
             << kCodaWords[i].phonemes << '\n';
    return text.str();
}

void ExpectNoSilenceInNotes(const Sung& song)
{
    const auto silences = SilencesInNotes(song.wave, song.notes);
    EXPECT_TRUE(silences.empty()) << Report(song.name + " silence", silences);
}

void ExpectVowelsHeld(const Sung& song)
{
    for (const Note& note : song.notes) {
        if (note.Length() >= 0.3) {
            EXPECT_GE(VowelHoldMs(song.wave, note), 500.0 * note.Length())
                << song.name << ": " << note.lyric << " at " << note.start << " s";
        }
    }
}

TEST_F(Sound, CodasLeaveTheNoteToTheVowel)
{
    for (uint32_t rate : {44100u, 48000u}) {
        for (const Sung* song : Shipped(rate))
            ExpectNoSilenceInNotes(*song);
        ExpectVowelsHeld(Demo(1, rate));
    }
    const Sung& legato = Score("coda-words-legato", CodaScore(0.0));
    ExpectNoSilenceInNotes(legato);
    ExpectVowelsHeld(legato);
    ExpectNoSilenceInNotes(Score("coda-words-after-rests", CodaScore(1.0)));
}

}  // namespace
