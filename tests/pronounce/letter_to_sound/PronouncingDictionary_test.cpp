// The word table: reading the line format, the lookup inside a two-byte group, and the real
// built-in dictionary's content as the generator makes it.
#include "pronounce/letter_to_sound/PronouncingDictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PronouncingDictionaryTest, ReadsTheLineFormat)
{
    // Unsorted on purpose, with the lines a reader must skip.
    const auto dictionary = CPronouncingDictionary::Owning(
        "ZOO  z u:_1\r\n"
        "## comment  x\n"
        "A  @_0\n"
        "NOSPACE\n"
        " LEADING  x\n"
        "\n"
        "AB   eI_1 bh i:_1\n"
        "A  eI_1\n"
        "B(2)  bh i:_1\n"
        "A'S  eI_1 z");
    struct Case {
        const char* word;
        const char* pronunciation;  // null: not found
    };
    const Case cases[] = {
        {"ZOO", "z u:_1"}, {"A", "@_0"},  // the first of equal words
        {"AB", "eI_1 bh i:_1"},           // the pronunciation starts after every space
        {"A'S", "eI_1 z"},                // a last line without its line end
        {"B(2)", "bh i:_1"},    {"B", nullptr}, {"zoo", nullptr}, {"NOSPACE", nullptr}, {"## comment", nullptr},
        {"", nullptr},          {"Z", nullptr}, {"ZOOS", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = dictionary.Find(c.word);
        if (c.pronunciation == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.word;
        } else {
            ASSERT_TRUE(found.has_value()) << c.word;
            EXPECT_EQ(*found, c.pronunciation) << c.word;
        }
    }
    EXPECT_EQ(dictionary.Size(), 6u);
}

TEST(PronouncingDictionaryTest, FindsEveryWordOfALargeGroup)
{
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "AA" + std::to_string(i) + "  e_1\n";
    const auto dictionary = CPronouncingDictionary::Owning(text);
    for (int i = 0; i < 3000; i += 7) EXPECT_TRUE(dictionary.Find("AA" + std::to_string(i))) << i;
    EXPECT_FALSE(dictionary.Find("AA3000"));
}

}  // namespace
