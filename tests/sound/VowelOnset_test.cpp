// A singer puts a note's consonant before the beat and its vowel on it: in the demo song, the
// phrases and songs of every voiced kana row (legato, and each syllable after a rest), the
// vowel of every note of 300 ms or more is within 6 dB of its held level by a median of 80 ms
// after the note's start and never later than 150 ms, and a nasal or glide onset sounds
// roughly 6-15 dB under its vowel, not 35-40.
#include <gtest/gtest.h>

#include "tests/sound/SoundFixture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cxtest::sound;

struct Kana {
    const char* syllable;
    const char* phonemes;
};

// The voiced rows: nasals, voiced plosives and affricates, the flap and the glides.
const Kana kVoicedRows[] = {
    {"ma", "m a"},   {"mi", "m' i"},  {"mu", "m M"},  {"me", "m e"},  {"mo", "m o"},  {"na", "n a"},
    {"ni", "J i"},   {"nu", "n M"},   {"ne", "n e"},  {"no", "n o"},  {"ga", "g a"},  {"gi", "g' i"},
    {"gu", "g M"},   {"ge", "g e"},   {"go", "g o"},  {"za", "dz a"}, {"ji", "dZ i"}, {"zu", "dz M"},
    {"ze", "dz e"},  {"zo", "dz o"},  {"da", "d a"},  {"de", "d e"},  {"do", "d o"},  {"ba", "b a"},
    {"bi", "b' i"},  {"bu", "b M"},   {"be", "b e"},  {"bo", "b o"},  {"ra", "4 a"},  {"ri", "4' i"},
    {"ru", "4 M"},   {"re", "4 e"},   {"ro", "4 o"},  {"ya", "j a"},  {"yu", "j M"},  {"yo", "j o"},
    {"wa", "w a"},
};
// Syllables whose consonant is a nasal or a glide, as our scores and the demo song write them.
const std::set<std::string> kNasalsAndGlides = {"ma", "mi", "mu", "me", "mo", "na", "ni", "nu", "ne", "no",
                                                "ya", "yu", "yo", "wa", "ま", "み", "む", "め", "も", "な",
                                                "に", "ぬ", "ね", "の", "や", "ゆ", "よ", "わ"};

// Every voiced row, one syllable a note of `beats` beats at 150 BPM (0.4 s a beat), with
// `rest` beats of rest between the notes.
std::string KanaScore(double beats, double rest)
{
    static const char* kKeys[] = {"C4", "D4", "E4", "G4", "A4", "F4", "A3", "B3"};
    std::ostringstream text;
    text << "tempo 150\nsinger 0 0\n";
    double at = 1.0;
    for (size_t i = 0; i < std::size(kVoicedRows); ++i, at += beats + rest)
        text << "note " << kKeys[i % std::size(kKeys)] << ' ' << at << ' ' << beats << ' '
             << kVoicedRows[i].syllable << ' ' << kVoicedRows[i].phonemes << '\n';
    return text.str();
}

void ExpectVowelsOnTime(const Sung& song)
{
    const auto late = LateVowels(song.wave, song.notes);
    EXPECT_TRUE(late.empty()) << Report(song.name + " late vowel", late);
    EXPECT_LE(MedianVowelOnsetMs(song.wave, song.notes), 80.0) << song.name;
}

double LevelAt(const Wave& wave, double seconds, double frame)
{
    const auto levels = FrameLevelsDb(wave, frame, seconds, seconds + frame);
    return levels.empty() ? kSilentDb : levels.front();
}

TEST_F(Sound, VowelsArriveOnTheBeat)
{
    for (uint32_t rate : {44100u, 48000u})
        for (const Sung* song : Shipped(rate))
            ExpectVowelsOnTime(*song);
    ExpectVowelsOnTime(Score("voiced-kana-legato", KanaScore(1.0, 0.0)));
    ExpectVowelsOnTime(Score("voiced-kana-slow", KanaScore(1.5, 0.0)));
    ExpectVowelsOnTime(Score("voiced-kana-after-rests", KanaScore(1.0, 1.0)));
}

TEST_F(Sound, NasalsAndGlidesAreSungUnderTheirVowel)
{
    for (const Sung* song : {&Demo(0), &Score("voiced-kana-legato", KanaScore(1.0, 0.0)),
                             &Score("voiced-kana-slow", KanaScore(1.5, 0.0))}) {
        for (size_t i = 1; i < song->notes.size(); ++i) {
            const Note& note = song->notes[i];
            // Legato notes: after a rest the consonant has no vowel before it to dip from.
            if (!kNasalsAndGlides.count(note.lyric) || song->notes[i - 1].end < note.start - 0.03)
                continue;
            EXPECT_LE(OnsetDipDb(song->wave, note), 15.0) << song->name << ": " << note.lyric << " at "
                                                               << note.start << " s";
        }
    }
    // After a rest the consonant sounds before the beat, near its vowel's level.
    const Sung& rests = Score("voiced-kana-after-rests", KanaScore(1.0, 1.0));
    for (const Note& note : rests.notes) {
        if (!kNasalsAndGlides.count(note.lyric))
            continue;
        double consonant = kSilentDb;
        for (double t = note.start - 0.1; t < note.start; t += 0.01)
            consonant = std::max(consonant, LevelAt(rests.wave, t, 0.02));
        EXPECT_GT(consonant, HeldLevelDb(rests.wave, note) - 15.0) << note.lyric << " at " << note.start << " s";
    }
}

}  // namespace
