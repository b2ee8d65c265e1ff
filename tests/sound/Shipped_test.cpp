// The demo song and the shipped phrases are sung whole: every track and phrase gives a file
// that reaches past its last note and sounds in every note.
#include <gtest/gtest.h>

#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

TEST_F(Sound, TheShippedSongsAreSungWholeAtEveryRate)
{
    for (uint32_t rate : {44100u, 48000u}) {
        for (const Sung* song : Shipped(rate)) {
            ASSERT_FALSE(song->notes.empty()) << song->name;
            EXPECT_EQ(song->wave.rate, double(rate)) << song->name;
            EXPECT_GT(song->wave.Seconds(), song->notes.back().end) << song->name;
            for (const Note& note : song->notes) {
                EXPECT_GT(HeldLevelDb(song->wave, note), -40.0) << song->name << " at " << note.start << " s";
            }
        }
    }
}

}  // namespace
