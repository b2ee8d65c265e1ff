// Held vowels keep their level: at one dynamics the held vowels of a song lie within about 12 dB
// of each other, and no held vowel steps by more than 3 dB between 20 ms frames, in the demo song,
// the phrases and songs of every kind of join.
#include <gtest/gtest.h>

#include "tests/sound/JoinSongs.h"
#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

constexpr double kHeldSpreadDb = 12.0;

TEST_F(Sound, HeldVowelsOfASongLieWithin12dBOfEachOtherAndDoNotStep)
{
    std::vector<const Sung*> songs = Shipped();
    for (const SongText& song : JoinSongs())
        songs.push_back(&Score(song.name, song.text));
    for (const Sung* song : songs) {
        EXPECT_LE(HeldLevelSpreadDb(song->wave, song->notes), kHeldSpreadDb) << song->name;
        const std::vector<Finding> steps = UnsteadyVowels(song->wave, song->notes);
        EXPECT_TRUE(steps.empty()) << song->name << "\n" << Report("unsteady vowel", steps);
    }
}

TEST_F(Sound, AStepMadeInsideASungVowelIsFound)
{
    // A vowel of the demo made to dip by 4 dB for 100 ms, 200 ms after its onset, on the 20 ms
    // frames the check measures.
    Sung made = Demo(0);
    const Note& note = made.notes[made.notes.size() / 2];
    ASSERT_GE(note.Length(), 0.4);
    const double from = note.start + VowelOnsetMs(made.wave, note) / 1000.0 + 0.2;
    for (size_t i = made.wave.At(from); i < made.wave.At(from + 0.1); ++i)
        made.wave.samples[i] = int16_t(made.wave.samples[i] * 0.63);
    const std::vector<Finding> dip = UnsteadyVowels(made.wave, made.notes);
    ASSERT_EQ(dip.size(), 1u) << Report("unsteady vowel", dip);
    EXPECT_EQ(dip[0].time, note.start);
    EXPECT_NEAR(dip[0].value, 4.0, 1.0);
}

}  // namespace
