#include "voicedb/common/SpanOfChars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SpanCase {
    const char* text;
    const char* set;
    int expected;
};

TEST(SpanOfChars, LeadingRunOfSetCharacters)
{
    const SpanCase cases[] = {
        {"  = \"64\"", "= \t", 4},
        {"==\"64\"", "= \t", 2},
        {"\t\"64\"", "= \t", 1},
        {"\"64\"", "= \t", 0},
        {"123,abc", "0123456789", 3},
        {"007", "0123456789", 3},
        {"abc", "", 0},
        {"", "= \t", 0},
        {nullptr, "= \t", 0},
        {"abc", nullptr, 0},
        // Multibyte characters match as whole sequences: "é" (C3 A9) and "è"
        // (C3 A8) share their lead byte but are different characters.
        {"\xC3\xA9\xC3\xA9x", "\xC3\xA9", 4},
        {"\xC3\xA8", "\xC3\xA9", 0},
        {"\xE3\x81\x82=", "=\xE3\x81\x82", 4},
    };
    for (const SpanCase& c : cases)
        EXPECT_EQ(SpanOfChars(c.text, c.set), c.expected)
            << "text=" << (c.text ? c.text : "(null)") << " set=" << (c.set ? c.set : "(null)");
}

TEST(SpanOfChars, StopsAtTheViewEnd)
{
    const std::string text = "==x";
    EXPECT_EQ(SpanOfChars(std::string_view(text).substr(0, 1), "="), 1);
}

struct BoundCase {
    const char* text;
    int first;
    int last;
};

TEST(SpanOfChars, Utf8CharacterBounds)
{
    const BoundCase cases[] = {
        {"", 0, 0},
        {"ab", 1, 1},
        {"\xC3\xA9x\xE3\x81\x82", 2, 3},
        {"\xF0\x9F\x8E\xB5", 4, 4},
        // Truncated or stray bytes count one by one, never past the text.
        {"\xE3\x81", 1, 1},
        {"\x81\x82", 1, 1},
        {"\xE3\"", 1, 1},
    };
    for (const BoundCase& c : cases) {
        EXPECT_EQ(Utf8CharLength(c.text), c.first) << c.text;
        EXPECT_EQ(Utf8LastCharLength(c.text), c.last) << c.text;
    }
}

} // namespace
