// Voiceless consonants sound like breath, not a tone at the frame rate: in every voiceless
// stretch of the demo song, both phrases and songs full of "s", "sh", "h", "f", "th" and "ts",
// at 44,100 and 48,000 Hz, the noise's autocorrelation at the step length stands less than 0.3
// above its median at lags 200-300.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sound/SoundFixture.h"

namespace {

using namespace cxtest::sound;

const char* kVoicelessKana = "tempo 90\nsinger 0 0\n"
                             "note A4 1 1 sa s a\nnote B4 2 1 shi S i\nnote A4 3 1 su s M\nnote G4 4 1 se s e\n"
                             "note A4 5 1 so s o\nnote A4 7 1 ha h a\nnote B4 8 1 hi C i\nnote A4 9 1 fu p\\ M\n"
                             "note G4 10 1 tsu ts M\nnote F4 11 2 chi tS i\n";
const char* kHissingEnglish = "tempo 90\nsinger 1 0\n"
                              "note A3 1 1 sing s I N\nnote B3 2 1 soft s O: f t\nnote A3 3 1 songs s O: N z\n"
                              "note G3 5 1 she S i:\nnote A3 6 1 fish f I S\nnote B3 7 1 thin T I n\n"
                              "note A3 8 2 hiss h I s\n";

TEST_F(Sound, VoicelessNoiseDoesNotRepeatWithTheStep)
{
    for (uint32_t rate : {44100u, 48000u}) {
        std::vector<const Sung*> songs = Shipped(rate);
        songs.push_back(&Score("voiceless kana", kVoicelessKana, rate));
        songs.push_back(&Score("hissing English", kHissingEnglish, rate));
        // The engine steps 256 samples at 44,100 Hz, whatever rate it delivers.
        const double step = 256.0 * rate / 44100.0;
        for (const Sung* song : songs) {
            EXPECT_EQ(Report(song->name, StepPeriodicNoise(song->wave, step)), "") << rate << " Hz";
        }
    }
}

}  // namespace
