// The keyword header parser: assignment by type, line syntax, byte limit and its messages.
#include "engine/db/KeywordTable.h"

#include "engine/ddb/DdbFixture.h"

namespace cx {
namespace {

using KeywordTableTest = test::DdbTest;

TEST(KeywordTable, AssignSetsTheFirstKeywordOfThatNameByItsType)
{
    CKeywordTable table;
    std::string text;
    float rate = 0;
    int32_t count = 0, flag = 7;
    table.AddString("Name", &text, "Undefined");
    table.AddFloat("Rate", &rate, 1.5f);
    table.AddInt("Count", &count, 3);
    table.AddBool("Flag", &flag, 1);
    // Each Add stores its default at once. This second "Count" therefore writes 9 into flag,
    // replacing Flag's default of 1, but Assign only ever reaches the first "Count".
    table.AddInt("Count", &flag, 9);  // a second keyword of the same name is never reached
    EXPECT_EQ(text, "Undefined");
    EXPECT_EQ(rate, 1.5f);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(flag, 9);

    // Assign returns whether the key was found and also stores that result in table.found.
    // Matching is byte for byte, so "name" misses "Name", and the float value parses despite its
    // trailing newline.
    struct Case {
        const char* key;
        const char* value;
        int found;
    } cases[] = {
        {"Name", "Alto", 1}, {"Rate", "22050.5\n", 1}, {"Count", "-12", 1}, {"Flag", "false", 1},
        {"name", "x", 0},  // byte for byte
        {"Missing", "1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.Assign(c.key, c.value), c.found) << c.key;
        EXPECT_EQ(table.found, c.found);
    }
    EXPECT_EQ(text, "Alto");
    EXPECT_EQ(rate, 22050.5f);
    EXPECT_EQ(count, -12);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(table.boolError, 0);
    table.Assign("Flag", "true");
    EXPECT_EQ(flag, 1);
    // "yes" is not a boolean word, so flag keeps 1 and boolError is set.
    table.Assign("Flag", "yes");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(table.boolError, 1);
    EXPECT_EQ(table.errorFlag, 0);  // Assign alone never sets the error flag
}

TEST_F(KeywordTableTest, ParseStopsAtTheByteLimitAndLeavesTheStreamThere)
{
    // The header covers a comment line, a quoted value after leading spaces, an unquoted value
    // after a tab that keeps its line end, a key with no "=", and an escaped backslash inside
    // quotes.
    const std::string header = "# comment\n  A = \"one\"\n\tB=two\nC \"x\\\\y\"\n";
    const std::string after = "D = 4\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), after.begin(), after.end());
    auto stream = CChunkStream::Open(Write("h.txt", bytes), "rb");
    CKeywordTable table;
    std::string a, b, c, d;
    table.AddString("A", &a, "");
    table.AddString("B", &b, "");
    table.AddString("C", &c, "");
    table.AddString("D", &d, "-");
    // The byte limit stops parsing before "D = 4", so d keeps its default and the stream is left
    // exactly at the limit.
    EXPECT_EQ(table.Parse(*stream, int64_t(header.size())), 0);
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "two\n");
    EXPECT_EQ(c, "x\\y");
    EXPECT_EQ(d, "-");
    EXPECT_EQ(stream->Position(), int64_t(header.size()));

    // A default-constructed stream has no file, so Parse reports the error, returns 1 and sets
    // errorFlag.
    CChunkStream none;
    testing::internal::CaptureStderr();
    EXPECT_EQ(table.Parse(none, 100), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening file\n");
    EXPECT_EQ(table.errorFlag, 1);
}

TEST_F(KeywordTableTest, UnknownKeywordsAreReportedWithTheirLineAndParsingGoesOn)
{
    const std::string header = "X 1\nName = \"ok\"\n\n# c\nY\n";
    auto stream = CChunkStream::Open(Write("h.txt", std::vector<uint8_t>(header.begin(), header.end())), "rb");
    CKeywordTable table;
    std::string name;
    table.AddString("Name", &name, "");
    testing::internal::CaptureStderr();
    table.Parse(*stream, int64_t(header.size()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              // a key ends only at a space, tab or "=": a bare one keeps its line end
              "Line 1: error: unknown keyword 'X'\nLine 5: error: unknown keyword 'Y\n'\n");
    EXPECT_EQ(table.errorFlag, 1);
    EXPECT_EQ(name, "ok");
}

}  // namespace
}  // namespace cx
