// No pops at legato joins: no 10 ms frame stands more than 8 dB above both frames 30 ms before
// and after it where all three sound, in the demo song, the phrases and songs of every kind of
// join.
#include <gtest/gtest.h>

#include "tests/sound/JoinSongs.h"
#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

TEST_F(Sound, TheShippedSongsHaveNoPops)
{
    for (uint32_t rate : {44100u, 48000u})
        for (const Sung* song : Shipped(rate))
            EXPECT_EQ(Report(song->name, Pops(song->wave)), "");
}

TEST_F(Sound, NoPopsAtJoins)
{
    for (const SongText& song : JoinSongs())
        EXPECT_EQ(Report(song.name, Pops(Score(song.name, song.text).wave)), "");
}

}  // namespace
