// The ".udc" reader and writer and the word table's case-insensitive order.
#include "pronounce/user_dictionary/DictionaryText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DictionaryTextTest, SplitsLinesByTheFileRules)
{
    struct Case {
        const char* line;
        bool valid;
        const char* word;
        const char* pronunciation;
    };
    const Case cases[] = {
        {"hello\th @ l @U", true, "hello", "h @ l @U"},
        {"  \t hello \t  h @ l @U", true, "hello", "h @ l @U"},   // leading and separating blanks
        {"hello h @ l @U ", true, "hello", "h @ l @U "},          // a space separates too; the rest stays
        {"hello\th @\tl @U", false, "", ""},                       // a tab inside the pronunciation
        {"hello", false, "", ""},                                  // no pronunciation
        {"hello\t", false, "", ""},
        {"\th @", true, "h", "@"},                                 // the first field is the word
        {"", false, "", ""},
        {"he\x01llo\th @", false, "", ""},                         // a control byte in the word
        {"hello\th @\x1f", false, "", ""},
        {"caf\xc3\xa9\tk { f eI", true, "caf\xc3\xa9", "k { f eI"}, // UTF-8 passes as it is
        {"\x7f\t@", true, "\x7f", "@"},
    };
    for (const Case& c : cases) {
        std::string word = "x";
        std::string pronunciation = "y";
        EXPECT_EQ(SplitDictionaryLine(c.line, word, pronunciation), c.valid) << c.line;
        EXPECT_EQ(word, c.word) << c.line;
        EXPECT_EQ(pronunciation, c.pronunciation) << c.line;
    }
}

TEST(DictionaryTextTest, ReadsLinesEndedByCrOrLfAndWritesCrLf)
{
    CWordTable table;
    ReadDictionaryText("zoo\tz u:\r\n\r\nApple\t{ p l\rbadline\nabc\t@\nlast\tl0 { s t", table);
    std::vector<std::string> words;
    for (const CWordEntry& e : table.Entries()) words.push_back(e.word);
    EXPECT_EQ(words, (std::vector<std::string>{"abc", "Apple", "last", "zoo"}));
    EXPECT_EQ(WriteDictionaryText(table), "abc\t@\r\nApple\t{ p l\r\nlast\tl0 { s t\r\nzoo\tz u:\r\n");

    CWordTable again;
    ReadDictionaryText(WriteDictionaryText(table), again);
    EXPECT_EQ(again, table);
}

TEST(WordTableTest, WordsCompareIgnoringAsciiCase)
{
    CWordTable table;
    for (const char* w : {"delta", "Bravo", "alpha", "CHARLIE"}) table.DictInsert({w, "@"});
    ASSERT_NE(table.DictFind("ALPHA"), nullptr);
    EXPECT_EQ(table.DictFind("ALPHA")->word, "alpha");
    EXPECT_NE(table.DictFind("charlie"), nullptr);
    EXPECT_EQ(table.DictFind("echo"), nullptr);
    EXPECT_EQ(table.DictInsertPos("b"), 1u);
    EXPECT_EQ(table.DictInsertPos("BRAVO"), 1u);
    EXPECT_EQ(table.DictInsertPos("zulu"), 4u);
    EXPECT_TRUE(table.DictRemove("DELTA"));
    EXPECT_FALSE(table.DictRemove("delta"));
    EXPECT_EQ(table.Size(), 3u);
    // Bytes above ASCII are not folded: "é" and "É" are different words.
    EXPECT_NE(CWordTable::CompareWords("\xc3\xa9", "\xc3\x89"), 0);
    EXPECT_LT(CWordTable::CompareWords("abc", "abcd"), 0);
}

TEST(WordTableTest, KeepsBothOfAWordTwiceInFileOrder)
{
    CWordTable table;
    ReadDictionaryText("abc\tfirst\nABC\tsecond\n", table);
    ASSERT_EQ(table.Size(), 2u);
    EXPECT_EQ(table.Entries()[0].pronunciation, "first");
    EXPECT_EQ(table.Entries()[1].pronunciation, "second");
}

}  // namespace
