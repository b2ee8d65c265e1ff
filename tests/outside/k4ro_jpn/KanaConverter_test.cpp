// Kana to the Japanese voices' symbols, alone and through the library's record interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "outside/k4ro_jpn/KanaConverter.h"
#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/K4ro.h"

namespace {

// Joins the symbols with single spaces, adding a space only before the second and later symbols,
// so an empty vector gives "", which is how a syllable without kana compares.
std::string Join(const std::vector<std::string>& symbols)
{
    std::string out;
    for (const std::string& s : symbols) {
        out += (out.empty() ? "" : " ") + s;
    }
    return out;
}

// Every syllable through one converter, the end of input, and every result in order.
std::vector<std::string> Convert(const std::vector<std::string>& syllables)
{
    CKanaConverter c;
    for (const std::string& s : syllables) {
        c.Put(s);
    }
    // Finish marks the end of input; without it a trailing "ん" stays pending and "ほ", "ん" would
    // yield one result instead of two.
    c.Finish();
    std::vector<std::string> out;
    CKanaConverter::Result r;
    // Get returns false once no further result is ready; each result becomes one joined string, so
    // the output keeps one entry per result in the converter's order.
    while (c.Get(r)) {
        out.push_back(Join(r.symbols));
    }
    return out;
}

}  // namespace

TEST(KanaConverter, Syllables)
{
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    } cases[] = {
        {{"さ", "く", "ら"}, {"s a", "k M", "4 a"}},
        {{"サ", "ク", "ラ"}, {"s a", "k M", "4 a"}},                       // katakana
        {{"きゃ", "しゅ", "ちょ", "ふぁ", "てぃ"}, {"k' a", "S M", "tS o", "p\\ a", "t' i"}},
        {{"か", "ー", "-"}, {"k a", "a", "a"}},                              // long vowels
        {{"さ", "ん", "ぽ"}, {"s a", "m", "p o"}},                           // nasal before p
        {{"け", "ん", "と"}, {"k e", "n", "t o"}},
        {{"り", "ん", "ご"}, {"4' i", "N", "g o"}},
        {{"ほ", "ん"}, {"h o", "N\\"}},                                      // at the end
        {{"き", "っ", "て"}, {"k' i", "t", "t e"}},                          // geminate
        {{"は", "っ"}, {"h a", "a"}},
        {{"がっこう"}, {"g a k k o M"}},                                     // several morae at once
        {{"la", "漢"}, {"", ""}},                                            // no kana: no symbols
        {{"\x82\xb3"}, {"s a"}},                                             // Shift_JIS "さ"
    };
    for (const Case& c : cases) {
        // The message names only the first syllable of the case.
        EXPECT_EQ(Convert(c.in), c.out) << c.in.front();
    }
}

TEST(KanaConverter, NasalWaitsForTheNextSyllable)
{
    CKanaConverter c;
    CKanaConverter::Result r;
    c.Put("ま");
    // A syllable without a nasal is ready at once.
    ASSERT_TRUE(c.Get(r));
    c.Put("ん");
    // "ん" alone yields nothing: its symbol is chosen by what follows (m before "ま" and "ぽ", n
    // before "と", N before "ご").
    EXPECT_FALSE(c.Get(r));
    c.Put("ま");
    ASSERT_TRUE(c.Get(r));
    // The next syllable releases the held nasal first, then itself as a separate result that keeps
    // its source text.
    EXPECT_EQ(Join(r.symbols), "m");
    ASSERT_TRUE(c.Get(r));
    EXPECT_EQ(r.text, "ま");
}

TEST(KanaLibrary, RecordsAndHandles)
{
    cx::DynamicLibrary library("K4RO_JPN.DLL");
    ASSERT_TRUE(library.IsLoaded()) << library.Error();
    auto create = library.Bind<k4roCreateFunc>("k4roCreate");
    auto remove = library.Bind<k4roDeleteFunc>("k4roDelete");
    auto put = library.Bind<k4roPutFunc>("k4roPut");
    auto get = library.Bind<k4roGetFunc>("k4roGet");
    auto version = library.Bind<k4roGetVersionStringFunc>("k4roGetVersionString");
    ASSERT_TRUE(create && remove && put && get && version);
    // Bind gives null for a name the library does not export.
    EXPECT_EQ(library.Bind<void*>("k4roCreateWithoutUDC"), nullptr);  // five exports only
    EXPECT_NE(std::string(version()), "");

    const int a = create(0);
    const int b = create(0);
    // Two instances are created here and the third call reports K4RO_NO_INSTANCE.
    EXPECT_EQ(create(0), K4RO_NO_INSTANCE);
    EXPECT_EQ(remove(5), K4RO_BAD_HANDLE);
    k4ro_in in{};
    std::strcpy(in.text, "ぴょ");
    ASSERT_EQ(put(a, &in), K4RO_OK);
    k4ro_out out{};
    ASSERT_EQ(get(a, &out), K4RO_OK);
    EXPECT_EQ(out.count, 2);
    // Each phoneme entry keeps its trailing space as the library writes it; out.syllable holds the
    // source text.
    EXPECT_STREQ(out.phoneme[0], "p' ");  // joined without separator by the caller: "p' o"
    EXPECT_STREQ(out.phoneme[1], "o");
    EXPECT_STREQ(out.syllable[0], "ぴょ");
    // Once a record is taken, the next get has nothing until more input arrives.
    EXPECT_EQ(get(a, &out), K4RO_NOTHING_READY);
    std::strcpy(in.text, "ん");
    put(a, &in);
    EXPECT_EQ(get(a, &out), K4RO_NOTHING_READY);
    // A null input record acts as the end of input.
    EXPECT_EQ(put(a, nullptr), K4RO_OK);  // the end of input resolves it
    ASSERT_EQ(get(a, &out), K4RO_OK);
    EXPECT_STREQ(out.phoneme[0], "N\\");
    EXPECT_EQ(get(b, &out), K4RO_NOTHING_READY);  // instances are apart
    EXPECT_EQ(remove(a), K4RO_OK);
    EXPECT_EQ(remove(a), K4RO_BAD_HANDLE);
    EXPECT_EQ(remove(b), K4RO_OK);
}
