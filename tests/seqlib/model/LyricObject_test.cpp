// Lyric objects: element entries of both format generations, rate sums, sharing a removed
// rate, syllable cutting, consonant advancements and the flat records.
#include <gtest/gtest.h>

#include "seqlib/model/LyricObject.h"
#include "seqlib/model/TypedFile.h"

namespace {

// Loads the section text into a typed file and builds a lyric object from section "h#0000",
// expecting 1. The object is returned by value.
CLyricObject Read(const std::string& sectionText, int version)
{
    CxTypedFile f;
    f.Load(sectionText.data(), sectionText.size(), 0);
    // Setting the version after Load lets one text be read under either entry syntax; 202 and 200
    // are the two generations used below.
    f.m_version = version;
    CLyricObject lyric;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(lyric.ConstructParameter(f, "h#0000"), 1);
    return lyric;
}

// Each case names an entry, the version to parse it under, and the expected lyric, symbols, rate,
// per-symbol advancements and edit mark.
TEST(LyricElement, EntriesOfBothGenerations)
{
    struct Case {
        const char* name;
        std::string entry;
        int version;
        std::string lyric, phonemes;
        float rate;
        std::vector<int> advancements;
        int mark;
    };
    // Under 202, fields missing after the rate still give 64 for a consonant and 0 for a vowel,
    // and an empty lyric with empty symbols reads back as "return" and "e". Under 200,
    // advancements take digits only, so "-5" leaves both at 0. A second group of fields replaces
    // the first.
    const std::vector<Case> cases = {
        {"doubled quote", R"("say ""hi""","s eI",1.000000,64,0,0)", 202, "say \"hi\"", "s eI", 1.0f, {64, 0}, 0},
        {"ends after the rate", "\"ka\",\"k \xE3\x81\x82\",1.0", 202, "ka", "k \xE3\x81\x82", 1.0f, {64, 0}, 0},
        {"edit mark", R"("ra","4 a",1.0,30,0,1)", 202, "ra", "4 a", 1.0f, {30, 0}, 1},
        {"negative advancement", R"("ra","4 a",1.0,-12,0,0)", 202, "ra", "4 a", 1.0f, {-12, 0}, 0},
        {"empty lyric and symbols", R"("","",1.0)", 202, "return", "e", 1.0f, {64}, 0},
        {"unquoted fields", " la , l a ,1.0,64,0,0", 202, "la", "l a", 1.0f, {64, 0}, 0},
        {"old format: digits only, later group wins", R"("a","k a",1.0,64,0,"b","s",1.0,12)", 200, "b", "s", 1.0f,
         {12}, 0},
        {"old format: no value gives 0", R"("ka","k a",1.0)", 200, "ka", "k a", 1.0f, {0, 0}, 0},
        {"old format: a sign ends the digits", R"("ka","k a",1.0,-5,7)", 200, "ka", "k a", 1.0f, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        CLyricElement e;
        // ASSERT inside the loop ends the whole test at the first entry that fails to parse, so
        // the checks below never read an unfilled element.
        ASSERT_EQ(CLyricObject::ConstructElement(e, c.entry, c.version), 1) << c.name;
        EXPECT_EQ(e.GetLyricString(), c.lyric) << c.name;
        EXPECT_EQ(e.GetPhonemeString(), c.phonemes) << c.name;
        EXPECT_FLOAT_EQ(e.GetDeltaRate(), c.rate) << c.name;
        std::vector<int> adv;
        // One value is collected per symbol, so the vector's length also checks how many symbols
        // the string was split into.
        for (int i = 0; i < e.GetPhonemeCharaCount(); ++i) {
            adv.push_back(e.GetConsonantAdvancement(i));
        }
        EXPECT_EQ(adv, c.advancements) << c.name;
        EXPECT_EQ(e.GetPhonemeEditMark(), c.mark) << c.name;
    }
}

TEST(LyricElement, WrittenEntry)
{
    CLyricElement e;
    e.SetLyricString("ka");
    e.SetPhonemeString("k a", 0);
    e.SetDeltaRate(1.0f);
    // Writing always emits six fields: the rate with six decimals, then the advancements derived
    // from "k a" (64 and 0), then mark 0.
    EXPECT_EQ(CLyricObject::DescribeElement(e), R"("ka","k a",1.000000,64,0,0)");
    e.SetLyricString("say \"hi\"");
    // The first 13 characters cover exactly the quoted lyric and its comma. The inner quotes come
    // out doubled, the same form the "doubled quote" case reads back.
    EXPECT_EQ(CLyricObject::DescribeElement(e).substr(0, 13), R"("say ""hi""",)");
}

TEST(LyricElement, RatesAndConsonants)
{
    CLyricElement e;
    // 1.5, 3/2 and a zero denominator are all refused with 0. Only 1/4 is taken, and it reads back
    // as 0.25.
    EXPECT_EQ(e.SetDeltaRate(1.5f), 0);
    EXPECT_EQ(e.SetDeltaRate(3u, 2u), 0);
    EXPECT_EQ(e.SetDeltaRate(1u, 0u), 0);
    EXPECT_EQ(e.SetDeltaRate(1u, 4u), 1);
    EXPECT_FLOAT_EQ(e.GetDeltaRate(), 0.25f);
    struct Case {
        std::string symbols;
        int language;
        std::vector<int> advancements;
    };
    // Languages 0 and 1 give 64 to consonants and 0 to vowels, while language 2 gives 0 to every
    // symbol. Runs of spaces separate symbols without producing empty ones, and "N\\" counts as
    // one symbol.
    const std::vector<Case> cases = {
        {"k a", 0, {64, 0}},
        {"N\\", 0, {64}},
        {"n @", 1, {64, 0}},  // a syllabic nasal before a vowel is a consonant
        {"m", 1, {0}},        // alone it carries the syllable
        {"s t r I N", 1, {64, 64, 64, 0, 64}},
        {"k a", 2, {0, 0}},
        {"  a   very_long_symbol_of_more_than_16  ", 0, {0, 0}},
    };
    for (const Case& c : cases) {
        e.SetPhonemeString(c.symbols, c.language);
        std::vector<int> adv;
        for (int i = 0; i < e.GetPhonemeCharaCount(); ++i) {
            adv.push_back(e.GetConsonantAdvancement(i));
        }
        EXPECT_EQ(adv, c.advancements) << c.symbols;
    }
    // The last case left the long symbol in place, so index 1 holds it cut to its first 16
    // characters.
    EXPECT_EQ(e.GetPhonemeChara(1), "very_long_symbol");  // cut to 16
    // The lyric's first character decides symbol 0's advancement.
    e.SetPhonemeString("k a", 0);
    // The symbols are set first, and only the lyric changes afterwards. This shows that
    // SetLyricString alone moves symbol 0 between 0 and 64.
    e.SetLyricString("\xE3\x81\x82");  // あ
    EXPECT_EQ(e.GetConsonantAdvancement(0), 0);
    e.SetLyricString("ka");
    EXPECT_EQ(e.GetConsonantAdvancement(0), 64);
}

TEST(LyricObject, RateSumIsRestoredOnReading)
{
    // Reading stops at the first missing index, so L4 is never read. The three rates of 0.5 add up
    // to 1.5, yet each reads back as 1/3 and the sum is exactly 1.0f.
    CLyricObject l = Read("[h#0000]\nL0=\"a\",\"a\",0.5\nL1=\"b\",\"b\",0.5\nL2=\"c\",\"c\",0.5\nL4=\"x\",\"x\",1\n", 202);
    ASSERT_EQ(l.GetElementCount(), 3);  // stops at the missing L3
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(l.GetElementAt(i)->GetDeltaRate(), 1.0f / 3, 1e-6);
        sum += l.GetElementAt(i)->GetDeltaRate();
    }
    EXPECT_EQ(sum, 1.0f);
    CLyricObject low = Read("[h#0000]\nL0=\"a\",\"a\",0.25\nL1=\"b\",\"b\",0.25\n", 202);
    // Here the two rates of 0.25 add up to only 0.5, and the last element takes the shortfall:
    // 0.25 and 0.75, not 0.5 each.
    EXPECT_FLOAT_EQ(low.GetElementAt(1)->GetDeltaRate(), 0.75f);
    // An empty L0 still counts as a successful read, since Read expects 1, and it gives no
    // elements.
    EXPECT_EQ(Read("[h#0000]\nL0=\n", 202).GetElementCount(), 0);
}

TEST(LyricObject, RemovingSharesTheRate)
{
    CLyricObject l;
    for (float r : {0.25f, 0.25f, 0.5f}) {
        l.AddNewElement()->SetDeltaRate(r);
    }
    // After the first 0.25 is removed, the remaining 0.25 and 0.5 are divided by their sum of
    // 0.75, giving 1/3 and 2/3.
    ASSERT_EQ(l.RemoveElementAt(0, 1), 1);
    ASSERT_EQ(l.GetElementCount(), 2);
    EXPECT_NEAR(l.GetElementAt(0)->GetDeltaRate(), 1.0f / 3, 1e-6);
    EXPECT_NEAR(l.GetElementAt(1)->GetDeltaRate(), 2.0f / 3, 1e-6);
    // An index past the end returns 0 and leaves both elements in place.
    EXPECT_EQ(l.RemoveElementAt(5, 1), 0);
    // The only element: nothing to share over, the object stays valid and empty.
    CLyricObject one;
    one.AddNewElement()->SetDeltaRate(1.0f);
    EXPECT_EQ(one.RemoveElementAt(0, 1), 1);
    EXPECT_EQ(one.GetElementCount(), 0);
    EXPECT_EQ(one.GetPhonemeEditMark(), 0);
}

TEST(LyricObject, SectionAndFlatRoundTrips)
{
    CLyricObject l;
    const struct {
        const char* lyric;
        const char* phonemes;
        float rate;
    } parts[] = {{"\xE3\x81\x8D\xE3\x82\x83", "k' a", 0.5f}, {"\"q\"", "k M", 0.25f}, {"n", "N\\", 0.25f}};
    for (const auto& p : parts) {
        CLyricElement* e = l.AddNewElement();
        e->SetPhonemeString(p.phonemes, 0);
        e->SetLyricString(p.lyric);
        e->SetDeltaRate(p.rate);
    }
    l.SetPhonemeEditMark(1);
    CxTypedFile f;
    ASSERT_EQ(l.DescribeParameter(f, "h#0000"), 1);
    // The section is formatted to text and parsed again as version 202. The flat record then
    // carries the result through a second round trip.
    const std::string text = f.Format1();
    CLyricObject back = Read(text, 202);
    ASSERT_EQ(back.GetElementCount(), 3);
    tagLyricObject flat;
    ASSERT_EQ(back.DescribeParameter(&flat), 1);
    CLyricObject fromFlat;
    ASSERT_EQ(fromFlat.ConstructParameter(&flat), 1);
    for (const CLyricObject* o : {&back, &fromFlat}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(o->GetElementAt(i)->GetLyricString(), parts[i].lyric);
            EXPECT_EQ(o->GetElementAt(i)->GetPhonemeString(), parts[i].phonemes);
            EXPECT_FLOAT_EQ(o->GetElementAt(i)->GetDeltaRate(), parts[i].rate);
            // The advancement is derived from the symbols and the lyric's first character, so it
            // is compared with the source element rather than a fixed value.
            EXPECT_EQ(o->GetElementAt(i)->GetConsonantAdvancement(0), l.GetElementAt(i)->GetConsonantAdvancement(0));
        }
        EXPECT_EQ(o->GetPhonemeEditMark(), 1);
    }
    CLyricObject copy(&l);
    EXPECT_EQ(copy.GetElementAt(2)->GetPhonemeString(), "N\\");
    // A lyric too long for the flat record is cut at a character boundary.
    CLyricElement longOne;
    // 30 ASCII bytes plus one three-byte character make 33 bytes. The record keeps the 30 and
    // drops the whole character rather than splitting its bytes.
    longOne.SetLyricString(std::string(30, 'a') + "\xE3\x81\x82");  // 33 bytes
    tagLyricSyllable s;
    longOne.DescribeParameter(&s);
    EXPECT_STREQ(s.text, std::string(30, 'a').c_str());
}

TEST(LyricObject, Syllables)
{
    struct Case {
        const char* name;
        int language;
        std::string text, syllable;
        size_t rest;
    };
    const std::string kya = "\xE3\x81\x8D\xE3\x82\x83";  // きゃ
    // The returned number is the count of input bytes taken. For example, a small kana turned full
    // size still counts its 3 input bytes, and "la la" takes 3 for "la ".
    const std::vector<Case> cases = {
        {"small kana alone becomes full size", 0, "\xE3\x82\x83\xE3\x81\x82", "\xE3\x82\x84", 3},
        {"kana with a small kana is one syllable", 0, kya + "\xE3\x81\x8F", kya, 6},
        {"ascii up to a space", 0, "la la", "la ", 3},
        {"ascii up to kana", 0, "la\xE3\x81\x82", "la", 2},
        {"empty", 0, "", "", 0},
        {"english up to a hyphen", 1, "hel-lo", "hel-", 4},
        {"english multibyte run", 1, "\xE6\xAD\x8C\xE3\x81\x86" "a", "\xE6\xAD\x8C\xE3\x81\x86", 6},
        {"other language", 5, "abc", "", 0},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        // Other languages start from "untouched", so a match shows the output is replaced,
        // including by "" for empty input. Language 5 expects no syllable, so its output starts
        // empty.
        if (c.language == 5) {
            out.clear();
        }
        EXPECT_EQ(CLyricObject::SyllabicateLyric(out, c.text, c.language), c.rest) << c.name;
        EXPECT_EQ(out, c.syllable) << c.name;
    }
    std::string longAscii(40, 'x');
    std::string out;
    // A run of 40 ASCII characters with no break is taken 32 bytes at a time.
    EXPECT_EQ(CLyricObject::SyllabicateLyricJpn(out, longAscii), 32u);
    EXPECT_EQ(CLyricObject::GetDefaultLyric(1), "Ooh");
    EXPECT_EQ(CLyricObject::GetDefaultPhoneme(7), "a");
    EXPECT_EQ(CLyricObject::IsVowel("\xE3\x82\xA2"), 1);  // ア
    EXPECT_EQ(CLyricObject::IsVowel("\xE3\x82\xAB"), 0);  // カ
}

}  // namespace
