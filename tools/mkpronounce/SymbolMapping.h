// The mapping from the source dictionary's phones to the system's English phonetic symbols:
// the one table and the few phonological rules that the pronouncing dictionary is made with.
// Pure functions of their arguments; any thread; an unknown phone gives an empty result.
#pragma once

#include <string>
#include <vector>

namespace mkpronounce {

// One syllable as the source gives it: its phones (lower-case, no stress) and whether it is
// stressed.
struct SourceSyllable {
    std::vector<std::string> phones;
    bool stressed = false;
};

// The word's pronunciation in the system's symbols: symbols separated by single spaces, every
// vowel with "_1" (stressed syllable) or "_0". Empty when a phone has no mapping or a
// syllable has no vowel.
std::string MapPronunciation(const std::vector<SourceSyllable>& syllables);

}  // namespace mkpronounce
