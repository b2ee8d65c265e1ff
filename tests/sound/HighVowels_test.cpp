// Sung high (C5 to E5, where the first formant of "i" and of the nasals lies under the
// fundamental), the vowels next to "i", the nasals and the voiced plosives keep the level of the
// others: held vowels within 12 dB of each other, no held vowel stepping by more than 3 dB
// between 20 ms frames, and no blast at the joins.
#include <gtest/gtest.h>

#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

constexpr const char* kHighSong = R"(tempo 120
singer 0 0
note C5 1 1 ki k' i
note C5 2 1 mi m' i
note D5 3 1 ni J i
note C5 4 1 na n a
note B4 5 1 mu m M
note C5 6 1 ri 4' i
note E5 7 1 o o
note D5 8 1 i i
note C5 9 1 e e
note A4 10 1 gi g' i
note C5 11 1 ba b a
note C5 12 2 n N
)";

TEST_F(Sound, VowelsSungHighBesideIAndNasalsKeepTheLevelOfTheOthers)
{
    const Sung& song = Score("high vowels", kHighSong);
    EXPECT_LE(HeldLevelSpreadDb(song.wave, song.notes), 12.0);
    const auto steps = UnsteadyVowels(song.wave, song.notes);
    EXPECT_TRUE(steps.empty()) << Report("unsteady vowel", steps);
    const auto blasts = Blasts(song.wave);
    EXPECT_TRUE(blasts.empty()) << Report("blast", blasts);
}

}  // namespace
