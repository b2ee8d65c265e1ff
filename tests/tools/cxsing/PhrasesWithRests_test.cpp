// Songs of many phrases with rests of several lengths between them, sung to their end through
// libZGN.so's exports by the synthetic singer: every note sounds, every rest is silent, at the
// engine's own rate and through the rate converter.
#include "tests/engine/zgn/ZgnLibrary.h"
#include "tests/support/PhraseSong.h"
#include "tools/cxsing/ScoreRenderer.h"

#include <sstream>

namespace cx::test {
namespace {

class PhrasesWithRestsTest : public ZgnLibraryTest {};

TEST_F(PhrasesWithRestsTest, EveryPhraseIsSungAndEveryRestIsSilent)
{
    struct Case {
        std::vector<double> rests;  // beats
        int32_t rate;
    };
    const Case cases[] = {{{2, 2}, 44100}, {{0.5, 1, 2, 4}, 48000}};
    for (const Case& c : cases) {
        const cxtest::PhraseSong song = cxtest::PhraseSong::WithRests(c.rests);
        SCOPED_TRACE(testing::Message() << c.rests.size() + 1 << " phrases at " << c.rate << " Hz");
        std::istringstream text(song.ScoreText());
        Score score;
        std::string error;
        ASSERT_TRUE(ReadScore(text, score, error)) << error;
        std::vector<int16_t> samples;
        ASSERT_TRUE(ScoreRenderer(zgn).Render(ScoreStream(score), c.rate, samples, error)) << error;
        EXPECT_EQ(song.Faults(samples.data(), samples.size(), c.rate), "");
    }
}

}  // namespace
}  // namespace cx::test
