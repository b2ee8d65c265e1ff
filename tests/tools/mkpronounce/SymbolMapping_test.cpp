// The source phones of syllabified words turn into the system's symbols by the one table and
// the four rules (r-coloured vowels, released stops, clear and dark l, voiced h).
#include "tools/mkpronounce/SymbolMapping.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using mkpronounce::SourceSyllable;

// "hh ax 0 | l ow 1": phones and a stress digit per syllable.
std::vector<SourceSyllable> Parse(const std::string& text)
{
    std::vector<SourceSyllable> syllables(1);
    std::istringstream in(text);
    for (std::string token; in >> token;) {
        if (token == "|") {
            syllables.emplace_back();
        } else if (token == "0" || token == "1") {
            syllables.back().stressed = token == "1";
        } else {
            syllables.back().phones.push_back(token);
        }
    }
    return syllables;
}

TEST(SymbolMappingTest, MapsWordsByTheTableAndTheRules)
{
    struct Case {
        const char* word;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"hello", "hh ax 0 | l ow 1", "h @_0 l0 @U_1"},
        {"star", "s t aa r 1", "s t Q@_1"},             // r closing the syllable colours the vowel
        {"bearing", "b eh 1 | r ih ng 0", "bh e_1 r I_0 N"},  // r opening the next does not
        {"poor", "p uh r 1", "ph U@_1"},
        {"near", "n ih r 1", "n I@_1"},
        {"pour", "p ao r 1", "ph O@_1"},
        {"tree", "t r iy 1", "th r i:_1"},              // aspirated at a stressed onset
        {"spin", "s p ih n 1", "s p I_1 n"},            // not after s
        {"kitten", "k ih 1 | t ax n 0", "kh I_1 t @_0 n"},  // not at an unstressed onset
        {"potato", "p ax 0 | t ey 1 | t ow 0", "ph @_0 th eI_1 t @U_0"},  // word-initial too
        {"dog", "d ao g 1", "dh O:_1 g"},
        {"rob", "r aa b 1", "r Q_1 b"},
        {"feel", "f iy l 1", "f i:_1 l"},               // dark l after the vowel
        {"list", "l ih s t 1", "l0 I_1 s t"},           // clear l before it
        {"ahead", "ax 0 | hh eh d 1", "@_0 hv e_1 d"},  // h after a vowel is voiced
        {"hat", "hh ae t 1", "h {_1 t"},
        {"thing", "th ih ng 1", "T I_1 N"},
        {"church", "ch er ch 1", "tS @r_1 tS"},
        {"judge", "jh ah jh 1", "dZ V_1 dZ"},
        {"yes", "y eh s 1", "j e_1 s"},
        {"measure", "m eh 1 | zh er 0", "m e_1 Z @r_0"},
        {"boy", "b oy 1", "bh OI_1"},
        {"loud", "l aw d 1", "l0 aU_1 d"},
        {"no vowel", "s t 1", ""},
        {"unknown phone", "q ax 1", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mkpronounce::MapPronunciation(Parse(c.source)), c.expected) << c.word;
    }
}

}  // namespace
