// Held vowels keep their level: at one dynamics the held vowels of a song lie within about 12 dB
// of each other, in the demo song, the phrases and songs of every kind of join.
#include <gtest/gtest.h>

#include "tests/sound/JoinSongs.h"
#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

constexpr double kHeldSpreadDb = 12.0;

TEST_F(Sound, HeldVowelsOfASongLieWithin12dBOfEachOther)
{
    std::vector<const Sung*> songs = Shipped();
    for (const SongText& song : JoinSongs())
        songs.push_back(&Score(song.name, song.text));
    for (const Sung* song : songs)
        EXPECT_LE(HeldLevelSpreadDb(song->wave, song->notes), kHeldSpreadDb) << song->name;
}

}  // namespace
