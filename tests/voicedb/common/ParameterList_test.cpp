/*
 * Tests CParameterList, which parses text made of "name" = "value" lines into CParameterItem
 * entries and writes them back with ToText. Names are looked up ignoring ASCII case, duplicates
 * are kept, and the first match is the one found. Items can also be placed at an index. Round-trip
 * tests check that the escaping ToText writes is what the parser reads back.
 */
#include "voicedb/common/ParameterList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// GetItem returns null past the last item, which ends the loop; names come out in list order.
std::vector<std::string> Names(const CParameterList& list)
{
    std::vector<std::string> names;
    for (unsigned i = 0; const CParameterItem* item = list.GetItem(i); ++i) names.push_back(item->name);
    return names;
}

// When read is false, the line must produce no item, and name and value are not used.
struct LineCase {
    const char* line;
    bool read;
    const char* name;
    const char* value;
};

TEST(ParameterList, ReadsOneLine)
{
    // The separator between the quoted name and the value may be any run of '=', blanks and tabs,
    // or nothing at all. A backslash escapes only a quote: "a\"b" reads as a"b, while "a\b" keeps
    // its backslash. In "a\" the closing quote is removed first, which leaves a\.
    const LineCase cases[] = {
        {"\"Noise\" = \"64\"", true, "Noise", "64"},
        {"\"Noise\"==\"64\"", true, "Noise", "64"},
        {"\"Noise\"\t\"64\"", true, "Noise", "64"},
        {"\"Noise\"\"64\"", true, "Noise", "64"},
        {"\"\" = \"x\"", true, "", "x"},
        {"\"Noise\" = \"\"", true, "Noise", ""},
        // Only the last character of the value text goes: trailing blanks keep the quote.
        {"\"Noise\" = \"64\"  ", true, "Noise", "64\" "},
        // A value text ending in a quote but not starting with one loses its first character.
        {"\"Noise\" = 64\"", true, "Noise", "4"},
        {"\"Noise\" = \"\xC3\xA9", true, "Noise", ""},
        {"\"Noise\" = \xC3\xA9x\"", true, "Noise", "x"},
        {"\"V\" = \"a\\\"b\"", true, "V", "a\"b"},
        {"\"V\" = \"a\\b\"", true, "V", "a\\b"},
        {"\"V\" = \"a\\\"", true, "V", "a\\"},
        {"\"\xE5\xA3\xB0\" = \"\xE9\x9F\xB3\"", true, "\xE5\xA3\xB0", "\xE9\x9F\xB3"},
        // Lines that do not count.
        {" \"Noise\" = \"64\"", false, "", ""},
        {"[Section]", false, "", ""},
        {"\"Noise = 64", false, "", ""},
        {"\"Noise\" = ", false, "", ""},
        {"\"Noise\"", false, "", ""},
        {"\"Noise\" = 64", false, "", ""},
        {"\"Noise\" = \"", false, "", ""},
    };
    // Each line gets its own list; a line that is read must give exactly one item.
    for (const LineCase& c : cases) {
        CParameterList list(c.line);
        SCOPED_TRACE(c.line);
        if (!c.read) {
            EXPECT_EQ(list.GetItem(0), nullptr);
            continue;
        }
        ASSERT_NE(list.GetItem(0), nullptr);
        EXPECT_EQ(list.GetItem(0)->name, c.name);
        EXPECT_EQ(list.GetItem(0)->value, c.value);
        EXPECT_EQ(list.GetItem(1), nullptr);
    }
}

TEST(ParameterList, LineEndsReadAlike)
{
    // CR, LF and CRLF each end a line, and the blank lines in the last text are skipped, so every
    // text gives two items.
    for (const char* text : {"\"A\" = \"1\"\r\"B\" = \"2\"\r", "\"A\" = \"1\"\n\"B\" = \"2\"\n",
                             "\"A\" = \"1\"\r\n\"B\" = \"2\"\r\n", "\"A\" = \"1\"\r\n\r\n\n\"B\" = \"2\""}) {
        CParameterList list(text);
        ASSERT_EQ(list.GetCount(), 2u) << text;
        EXPECT_EQ(list.GetItem(0)->value, "1");
        EXPECT_EQ(list.GetItem(1)->value, "2");
    }
}

TEST(ParameterList, WritesTheLineForm)
{
    CParameterList list;
    EXPECT_STREQ(list.ToText(), "");
    list.SetValue("FORMAT", "1.0.0.0");
    const std::string text = list.ToText();
    EXPECT_EQ(text, "\"FORMAT\" = \"1.0.0.0\"\r\n");
    list.SetValue("V", "say \"hi\"\\");
    EXPECT_STREQ(list.ToText(), "\"FORMAT\" = \"1.0.0.0\"\r\n\"V\" = \"say \\\"hi\\\"\\\"\r\n");
}

TEST(ParameterList, ReadsBackWhatItWrote)
{
    // These values put quotes and backslashes next to each other and at the end, where the
    // escaping could be read back wrongly. Some also carry multibyte text.
    const char* values[] = {
        "", "64", "a\"b", "\"", "\"\"", "\\", "a\\", "\\\"", "a\\\\\"\\", "C:\\voices\\", "x = \"y\"",
        "\xE5\xA3\xB0\xE8\x89\xB2 \xC3\xA9\"\xE3\x81\x82\\", "\xF0\x9F\x8E\xB5",
    };
    CParameterList list;
    for (unsigned i = 0; i < std::size(values); ++i) list.SetValue("P" + std::to_string(i), values[i]);
    list.SetValue("\xE5\xA3\xB0\xE8\x89\xB2", "name");

    const std::string text = list.ToText();
    CParameterList reread(text.c_str());
    ASSERT_EQ(reread.GetCount(), list.GetCount());
    for (unsigned i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(reread.GetItem(i)->name, list.GetItem(i)->name);
        EXPECT_EQ(reread.GetItem(i)->value, list.GetItem(i)->value) << "value #" << i;
    }
    // Writing the reread list gives exactly the same text again.
    EXPECT_EQ(std::string(reread.ToText()), text);
}

TEST(ParameterList, LineBreaksInsideATextDoNotCutTheLine)
{
    CParameterList list;
    // The CR and LF inside the value come back as two spaces, and B is still read as its own
    // second item.
    list.SetValue("A", "one\r\ntwo");
    list.SetValue("B", "2");
    CParameterList reread(list.ToText());
    ASSERT_EQ(reread.GetCount(), 2u);
    EXPECT_EQ(reread.GetItem(0)->value, "one  two");
    EXPECT_EQ(reread.GetItem(1)->value, "2");
}

// The text returned by ToText stays unchanged through SetValue; only the next ToText replaces it.
TEST(ParameterList, ToTextPointerLivesUntilTheNextToText)
{
    CParameterList list("\"A\" = \"1\"");
    const char* first = list.ToText();
    list.SetValue("A", "2");
    EXPECT_STREQ(first, "\"A\" = \"1\"\r\n");
    EXPECT_STREQ(list.ToText(), "\"A\" = \"2\"\r\n");
}

// Parsing keeps both Noise and NOISE, and lookups return the first of them.
TEST(ParameterList, NamesCompareIgnoringAsciiCaseOnly)
{
    CParameterList list("\"Noise\" = \"1\"\r\n\"NOISE\" = \"2\"\r\n\"\xC3\xA9t\xC3\xA9\" = \"3\"");
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.FindItem("noise"), list.GetItem(0));
    EXPECT_EQ(list.FindItem("NOISE"), list.GetItem(0));
    EXPECT_EQ(list.FindItem("nois"), nullptr);
    EXPECT_EQ(list.FindItem("\xC3\xA9T\xC3\xA9"), list.GetItem(2));
    // Non-ASCII letters do not fold: "É" is not "é".
    EXPECT_EQ(list.FindItem("\xC3\x89t\xC3\xA9"), nullptr);

    // SetValue changes the first match only and adds no item.
    list.SetValue("noise", "9");
    EXPECT_EQ(list.GetItem(0)->value, "9");
    EXPECT_EQ(list.GetItem(1)->value, "2");
    EXPECT_EQ(list.GetCount(), 3u);
}

// AddItem always appends, so the count becomes 2, yet it returns the earlier item matching "a".
// Any index at or past the count, ~0u included, gives null.
TEST(ParameterList, AddItemAppendsButReturnsTheFirstMatch)
{
    CParameterList list("\"A\" = \"1\"");
    CParameterItem* item = list.AddItem("a");
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(item, list.GetItem(0));
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_EQ(list.GetItem(~0u), nullptr);
}

struct PlaceCase {
    unsigned index;
    const char* name;
    std::vector<std::string> expected;
};

// SetValueAt moves an existing item to the index if the index is below the count; otherwise the
// item stays where it is. A new name is inserted at the index, or appended when the index is at or
// past the count. For example, index 2 with "A" gives B, C, A.
TEST(ParameterList, SetValueAtPlacesTheItem)
{
    const PlaceCase cases[] = {
        {0, "C", {"C", "A", "B"}},
        {2, "A", {"B", "C", "A"}},
        {1, "B", {"A", "B", "C"}},
        {3, "A", {"A", "B", "C"}},  // not below the count: stays
        {9, "a", {"A", "B", "C"}},
        {0, "D", {"D", "A", "B", "C"}},
        {1, "D", {"A", "D", "B", "C"}},
        {3, "D", {"A", "B", "C", "D"}},
        {7, "D", {"A", "B", "C", "D"}},
    };
    // Each case starts from a fresh list of A, B and C.
    for (const PlaceCase& c : cases) {
        CParameterList list("\"A\" = \"1\"\n\"B\" = \"2\"\n\"C\" = \"3\"");
        EXPECT_EQ(list.SetValueAt(c.index, c.name, "new"), 0);
        EXPECT_EQ(Names(list), c.expected) << c.index << " " << c.name;
        EXPECT_EQ(list.FindItem(c.name)->value, "new");
        // The moved item keeps its identity and the others their values.
        if (CParameterItem* b = list.FindItem("B"); b != nullptr && std::string(c.name) != "B") {
            EXPECT_EQ(b->value, "2");
        }
    }
}

// MoveItem finds "b" ignoring case and returns the moved item, or null when no item matches.
// InsertItem returns the new item, whose value is empty.
TEST(ParameterList, MoveAndInsertReturnTheItem)
{
    CParameterList list("\"A\" = \"1\"\n\"B\" = \"2\"");
    CParameterItem* b = list.FindItem("B");
    EXPECT_EQ(list.MoveItem(0, "b"), b);
    EXPECT_EQ(list.GetItem(0), b);
    EXPECT_EQ(list.MoveItem(0, "missing"), nullptr);
    CParameterItem* z = list.InsertItem(1, "Z");
    EXPECT_EQ(list.GetItem(1), z);
    EXPECT_EQ(z->value, "");
}

// Parse replaces every item, and a null text leaves the list empty. The time is 0 on a new list
// and is kept through Parse.
TEST(ParameterList, ParseReplacesAndKeepsTime)
{
    CParameterList list("\"A\" = \"1\"");
    EXPECT_EQ(list.GetTime(), 0u);
    list.SetTime(1234);
    list.Parse("\"B\" = \"2\"");
    EXPECT_EQ(Names(list), std::vector<std::string>{"B"});
    list.Parse(static_cast<const char*>(nullptr));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetTime(), 1234u);
}

} // namespace
