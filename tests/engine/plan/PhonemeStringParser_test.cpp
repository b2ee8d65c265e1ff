// The phoneme-string parsers against the synthetic singer's dictionaries: nucleus choice, the
// refusals, the usable-symbol check and the substitution of a nucleus the voice has no timbre
// data for.
#include "engine/plan/PhonemeStringParser.h"
#include "tests/engine/plan/SingerVoices.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace cx {
namespace {

using cxtest::SingerVoices;

// Builds parser input with one extra default item after the symbols; the parsed count equals the
// symbol count, so it adds no item. Each advance is advance + index (64, 65, ...), so a test can
// tell which item kept which advance.
std::vector<CNotePhonemeItem> Items(const std::vector<std::string>& symbols, uint32_t advance = 64)
{
    std::vector<CNotePhonemeItem> items(symbols.size() + 1);
    for (size_t i = 0; i < symbols.size(); ++i) {
        items[i].advance = advance + uint32_t(i);
        std::copy(symbols[i].begin(), symbols[i].end(), items[i].symbol.begin());
    }
    return items;
}

// Language 0 opens the Japanese voice and any other value the English one; the result is null when
// the voice cannot be opened.
const CPhonemeDictionary* DictionaryOf(uint8_t language)
{
    CVoiceDbFile* db = SingerVoices::Get().Open(language == 0 ? SingerVoices::kJapanese : SingerVoices::kEnglish);
    return db != nullptr ? db->Dictionary() : nullptr;
}

struct ParseCase {
    friend void PrintTo(const ParseCase& c, std::ostream* os)
    {
        *os << (c.language == 0 ? "japanese" : "english");
        for (const auto& s : c.symbols)
            *os << " " << s;
    }
    uint8_t language;
    std::vector<std::string> symbols;
    // 0 when exactly one nucleus was found; in the cases below 1 marks a special symbol, an empty
    // English note or a missing language or dictionary, 2 two vowels, and 3 no nucleus candidate.
    int result;
    int nucleus;  // index of the nucleus item when the result is 0
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ChoosesOneNucleus)
{
    const ParseCase& c = GetParam();
    CPhonemeStringParser parser(DictionaryOf(c.language), c.language);
    const auto items = Items(c.symbols);
    ASSERT_EQ(parser.Parse(items), c.result);
    if (c.result != 0)
        return;
    // A successful parse keeps every symbol as one item in the input order.
    ASSERT_EQ(parser.Items().Count(), int32_t(c.symbols.size()));
    int i = 0;
    for (const CPhonemeItem* item = parser.Items().First(); item != nullptr; item = item->Next(), ++i) {
        EXPECT_EQ(item->Name(), c.symbols[size_t(i)]);
        if (i == c.nucleus) {
            EXPECT_EQ(item->role, CPhonemeItem::kNucleus) << item->Name();
        } else {
            EXPECT_EQ(item->role, CPhonemeItem::kConsonant) << item->Name();
            // Consonants keep the advance they were given: 64 plus their index.
            EXPECT_EQ(item->consonantAdvancement, 64u + uint32_t(i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Singer, ParseTest,
    ::testing::Values(ParseCase{1, {"k", "{", "t"}, 0, 1},
                      ParseCase{1, {"s", "m"}, 0, 1},         // no vowel: the nasal is the nucleus
                      ParseCase{1, {"n", "m"}, 0, 1},         // the later candidate wins
                      ParseCase{1, {"Asp", "n"}, 0, 0},       // the first candidate before the nasals
                      ParseCase{1, {"p", "l0"}, 0, 1},        // the third candidate
                      ParseCase{1, {"p", "t"}, 3, -1},        // no nucleus at all
                      ParseCase{1, {"Sil"}, 1, -1},           // a special symbol
                      ParseCase{1, {"?", "{"}, 1, -1},
                      ParseCase{1, {}, 1, -1},                // an empty English note
                      ParseCase{1, {"eI1", "@U"}, 2, -1},     // two vowels
                      ParseCase{0, {"k", "a"}, 0, 1},
                      ParseCase{0, {"k", "a", "i"}, 2, -1},   // two vowels
                      ParseCase{0, {"*out"}, 1, -1},
                      ParseCase{0, {"a", "*out"}, 1, -1},
                      ParseCase{0, {"SILENCE", "a"}, 1, -1},
                      ParseCase{0, {"s", "*in", "N"}, 0, 1},  // the first candidate wins over later groups
                      ParseCase{0, {"N\\"}, 0, 0},
                      ParseCase{0, {"k", "t"}, 3, -1},
                      ParseCase{0, {}, 3, -1}));              // an empty Japanese note

// A consonant chosen as nucleus has its advancement set to 0, while a vowel nucleus keeps the
// value it came with.
TEST(PhonemeStringParser, CandidateNucleusLosesItsAdvancement)
{
    CPhonemeStringParser parser(DictionaryOf(1), 1);
    ASSERT_EQ(parser.Parse(Items({"s", "m"}, 90)), 0);
    EXPECT_EQ(parser.Items().Last()->consonantAdvancement, 0u);
    EXPECT_EQ(parser.Items().First()->consonantAdvancement, 90u);
    // A vowel keeps the advancement it came with.
    CPhonemeStringParser vowel(DictionaryOf(0), 0);
    ASSERT_EQ(vowel.Parse(Items({"k", "a"}, 90)), 0);
    EXPECT_EQ(vowel.Items().Last()->consonantAdvancement, 91u);
}

// Language 2 is neither Japanese nor English: parsing fails with 1, no symbol is usable or a
// vowel, and the timbre check and substitution do nothing.
TEST(PhonemeStringParser, WithoutLanguageOrDictionary)
{
    CPhonemeStringParser noLanguage(DictionaryOf(0), 2);
    EXPECT_FALSE(noLanguage.HasLanguage());
    EXPECT_EQ(noLanguage.Parse(Items({"k", "a"})), 1);
    EXPECT_FALSE(noLanguage.IsUsableSymbol("a"));
    EXPECT_FALSE(noLanguage.IsVowel("a"));
    EXPECT_FALSE(noLanguage.CheckNucleusTimbre());
    EXPECT_EQ(noLanguage.SubstituteNucleus(), 0);

    CPhonemeStringParser noDictionary(nullptr, 0);
    EXPECT_EQ(noDictionary.Parse(Items({"k", "a"})), 1);
    CPhonemeStringParser noItems(DictionaryOf(0), 0);
    // A null dictionary or an empty item list also makes Parse return 1.
    EXPECT_EQ(noItems.Parse({}), 1);
}

TEST(PhonemeStringParser, UsableSymbolsAndVowels)
{
    struct Case {
        uint8_t language;
        const char* symbol;
        bool usable, vowel;
    };
    // Null and empty strings are never usable; "{" is a vowel only in the English dictionary and
    // "a" only in the Japanese one.
    const Case cases[] = {
        {0, "a", true, true},      {0, "k", true, false},       {0, "N\\", true, true},
        {0, "*in", true, false},   {0, "SILENCE", false, false}, {0, "*out", false, false},
        {0, "{", false, false},    {0, "", false, false},        {0, nullptr, false, false},
        {1, "{", true, true},      {1, "l0", true, true},        {1, "eI1", true, true},
        {1, "Sil", false, false},  {1, "a", false, false},       {1, "Asp", true, false},
    };
    for (const Case& c : cases) {
        CPhonemeStringParser parser(DictionaryOf(c.language), c.language);
        EXPECT_EQ(parser.IsUsableSymbol(c.symbol), c.usable) << int(c.language) << " " << (c.symbol ? c.symbol : "(null)");
        EXPECT_EQ(parser.IsVowel(c.symbol), c.vowel) << int(c.language) << " " << (c.symbol ? c.symbol : "(null)");
    }
}

// SubstituteNucleus returns 1 until a voice database is set; with one, a nucleus without timbre
// data is replaced by the next vowel in the dictionary that has data, and failing that by an
// earlier one.
TEST(PhonemeStringParser, NucleusSubstitution)
{
    struct Case {
        std::set<std::string> without;  // phonemes whose timbre models are left out
        std::vector<std::string> note;
        int result;
        const char* nucleus;
        bool timbreBefore;
    };
    const Case cases[] = {
        {{}, {"k", "e"}, 0, "e", true},
        {{"e"}, {"k", "e"}, 0, "i", false},                             // the next vowel with data
        {{"e", "i", "o", "M", "n", "J", "m", "N", "m'", "N'", "N\\"}, {"k", "e"}, 0, "a", false},  // then earlier
        {{"a", "e", "i", "o", "M", "n", "J", "m", "N", "m'", "N'", "N\\"}, {"k", "e"}, 1, "e", false},
        {{"a", "e", "i", "o", "M", "n", "J", "m", "N", "m'", "N'", "N\\"}, {"k", "a"}, 0, "a", false},  // the first entry
    };
    for (const Case& c : cases) {
        auto db = SingerVoices::Get().JapaneseWithout(c.without);
        ASSERT_NE(db, nullptr);
        CPhonemeStringParser parser(db->Dictionary(), 0);
        // Every note here is one consonant and one vowel, so the nucleus is the last item.
        ASSERT_EQ(parser.Parse(Items(c.note)), 0);
        EXPECT_EQ(parser.SubstituteNucleus(), 1) << "without a voice";
        parser.SetVoiceDb(db.get());
        EXPECT_EQ(parser.CheckNucleusTimbre(), c.timbreBefore) << c.nucleus;
        EXPECT_EQ(parser.SubstituteNucleus(), c.result) << c.nucleus;
        EXPECT_STREQ(parser.Items().Last()->Name(), c.nucleus);
    }
}

// 130 filler phonemes push the vowels to index 128 or above; English still finds their timbre
// data, Japanese does not.
TEST(PhonemeStringParser, HighDictionaryIndicesCountForEnglishOnly)
{
    // 130 phonemes before the voice's own: every vowel lies at index 130 or beyond.
    for (uint8_t language : {CPhonemeStringParser::kJapanese, CPhonemeStringParser::kEnglish}) {
        SCOPED_TRACE(int(language));
        const bool english = language == CPhonemeStringParser::kEnglish;
        auto db = SingerVoices::Get().BehindFillers(english ? SingerVoices::kEnglish : SingerVoices::kJapanese, 130);
        ASSERT_NE(db, nullptr);
        const char* vowel = english ? "@" : "a";
        ASSERT_GE(db->Dictionary()->IndexOfName(vowel), 128);
        CPhonemeStringParser parser(db->Dictionary(), language);
        EXPECT_TRUE(parser.IsUsableSymbol(vowel));
        ASSERT_EQ(parser.Parse(Items({english ? "h" : "k", vowel})), 0);
        parser.SetVoiceDb(db.get());
        // The Japanese timbre check takes only indices below 128.
        EXPECT_EQ(parser.CheckNucleusTimbre(), english);
    }
    // Index 255 names no phoneme.
    auto db = SingerVoices::Get().BehindFillers(SingerVoices::kEnglish, 255);
    ASSERT_NE(db, nullptr);
    const CPhonemeDictionary* plain = DictionaryOf(CPhonemeStringParser::kEnglish);
    ASSERT_NE(plain, nullptr);
    const std::string first = plain->GetName(0), second = plain->GetName(1);
    ASSERT_EQ(db->Dictionary()->IndexOfName(first.c_str()), 255);
    CPhonemeStringParser parser(db->Dictionary(), CPhonemeStringParser::kEnglish);
    EXPECT_FALSE(parser.IsUsableSymbol(first.c_str())) << first;
    EXPECT_TRUE(parser.IsUsableSymbol(second.c_str())) << second;
}

// The timbre check skips an item that directly follows a nucleus, so a nucleus without data is
// only caught when some other item precedes it.
TEST(PhonemeStringParser, TimbreCheckSkipsTheItemAfterANucleus)
{
    // "e" lacks timbre data; it is only looked at when it is a nucleus that is examined.
    auto db = SingerVoices::Get().JapaneseWithout({"e"});
    ASSERT_NE(db, nullptr);
    CPhonemeStringParser parser(db->Dictionary(), 0);
    ASSERT_EQ(parser.Parse(Items({"k", "a"})), 0);
    // A second nucleus right after the first one is passed over.
    parser.Items().Add("e");
    parser.Items().Last()->role = CPhonemeItem::kNucleus;
    parser.SetVoiceDb(db.get());
    // The "e" right after nucleus "a" is skipped, so the check passes.
    EXPECT_TRUE(parser.CheckNucleusTimbre());
    parser.Items().Add("k");
    parser.Items().Add("e");
    parser.Items().Last()->role = CPhonemeItem::kNucleus;
    // This "e" follows the consonant "k", so it is examined and the check fails.
    EXPECT_FALSE(parser.CheckNucleusTimbre());
}

}  // namespace
}  // namespace cx
