// Sung vowels keep their fundamental: in the demo song, the phrases and songs of open vowels
// (whose first formant lies far above the sung pitch) from F3 to A4, no vowel's fundamental
// lies 20 dB under its strongest harmonic, and a tracker that searches the whole voice range
// hears every note within 30 cents of its key.
#include <gtest/gtest.h>

#include "tests/sound/SoundFixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cxtest::sound;

// Legato notes of half a second from F3 up to A4 and down again, one syllable each.
std::string OpenVowelScore(int language, const std::vector<std::pair<std::string, std::string>>& syllables)
{
    static const char* kKeys[] = {"F3", "A3", "C4", "E4", "G4", "A4", "F4", "D4", "B3", "G3"};
    std::ostringstream text;
    text << "tempo 120\nsinger " << language << " 0\n";
    for (size_t i = 0; i < syllables.size(); ++i)
        text << "note " << kKeys[i % std::size(kKeys)] << ' ' << 1 + i << " 1 " << syllables[i].first << ' '
             << syllables[i].second << '\n';
    return text.str();
}

void ExpectFundamentalAndPitch(const Sung& song)
{
    const auto missing = MissingFundamentals(song.wave, song.notes);
    EXPECT_TRUE(missing.empty()) << Report(song.name + " missing fundamental", missing);
    const auto off = PitchErrors(song.wave, song.notes);
    EXPECT_TRUE(off.empty()) << Report(song.name + " off pitch", off);
}

TEST_F(Sound, SungVowelsKeepTheirFundamental)
{
    for (uint32_t rate : {44100u, 48000u})
        for (const Sung* song : Shipped(rate))
            ExpectFundamentalAndPitch(*song);

    ExpectFundamentalAndPitch(Score("open-vowels-japanese",
                                    OpenVowelScore(0, {{"a", "a"}, {"o", "o"}, {"sa", "s a"}, {"ko", "k o"},
                                                       {"ta", "t a"}, {"no", "n o"}, {"ha", "h a"}, {"mo", "m o"},
                                                       {"ra", "4 a"}, {"to", "t o"}})));
    ExpectFundamentalAndPitch(Score("open-vowels-english",
                                    OpenVowelScore(1, {{"far", "f Q@"}, {"call", "k O: l"}, {"hot", "h Q t"},
                                                       {"up", "V p"}, {"cat", "k { t"}, {"law", "l O:"},
                                                       {"son", "s V n"}, {"saw", "s O:"}, {"on", "Q n"},
                                                       {"car", "k Q@"}})));
}

}  // namespace
