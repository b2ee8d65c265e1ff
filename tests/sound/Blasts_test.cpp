// No note join blasts: at normal dynamics no sample reaches full scale and no 20 ms frame stands
// more than 12 dB above the median of the sung second around it, in the demo song, the phrases
// and songs of every kind of join.
#include <gtest/gtest.h>

#include "tests/sound/JoinSongs.h"
#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

void ExpectNoBlasts(const Sung& song)
{
    EXPECT_EQ(ClippedSamples(song.wave), 0u) << song.name;
    EXPECT_EQ(Report(song.name, Blasts(song.wave)), "");
}

TEST_F(Sound, TheShippedSongsHaveNoBlasts)
{
    for (uint32_t rate : {44100u, 48000u})
        for (const Sung* song : Shipped(rate))
            ExpectNoBlasts(*song);
}

TEST_F(Sound, NoJoinBlasts)
{
    for (const SongText& song : JoinSongs())
        ExpectNoBlasts(Score(song.name, song.text));
}

}  // namespace
