// Songs of our own that sing every kind of join a song has: legato between every ordered pair of
// vowels (Japanese at three pitches, English), leaps of an octave up and down, the same vowel
// repeated, the syllables of every kana row, English consonant clusters, and a kana phrase sung
// three times with rests between. Plain texts in cxsing's score form.
#pragma once

#include <string>
#include <vector>

namespace cxtest::sound {

struct SongText {
    std::string name;  // unique: the fixture keeps each render under it
    std::string text;
};

std::vector<SongText> JoinSongs();

}  // namespace cxtest::sound
