// Every text a user can give survives the trip through the scrambled voice database files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voicedb/ExpInfoDocument.h"
#include "voicedb/FileWorker.h"
#include "voicedb/common/ParameterList.h"

namespace {

// ScrambleBytes is applied twice and the test expects the text back unchanged, so it relies on the
// transform being its own inverse.
std::string ThroughScrambling(std::string text)
{
    ScrambleBytes(text.data(), text.size());
    ScrambleBytes(text.data(), text.size());
    return text;
}

std::vector<std::string> HardTexts()
{
    std::string printable;
    // Every printable ASCII character, from space (0x20) up to '~' (0x7E).
    for (int c = 0x20; c < 0x7F; ++c) printable += char(c);
    // The other texts combine '<', ';', backslashes and double quotes in awkward orders, including
    // a final backslash, plus non-ASCII UTF-8.
    return {printable,
            "Alto<soft>",
            "<",
            ";",
            "\\;",
            "\\<",
            "\\\\<;\\",
            "a\\\"b<\"",
            "ends in a backslash\\",
            "<\\",
            "ソプラノ<声>;",
            "\"quoted\"<\\\\;>"};
}

TEST(TextRoundTrip, ParameterValuesSurviveScrambling)
{
    for (const std::string& value : HardTexts()) {
        CParameterList list;
        list.SetValue("VOICENAME", value);
        const std::string text = list.ToText();
        // No '<' may appear in the written text, so every '<' in a value must be written in
        // escaped form.
        EXPECT_EQ(text.find('<'), std::string::npos) << value;
        CParameterList back(ThroughScrambling(text).c_str());
        ASSERT_NE(back.FindItem("VOICENAME"), nullptr) << value;
        EXPECT_EQ(back.FindItem("VOICENAME")->value, value);
    }
}

TEST(TextRoundTrip, ExpressionInformationSurvivesScrambling)
{
    for (const std::string& value : HardTexts()) {
        CExpInfoDocument doc("[Common]\r\n[NOTEATTACK]\r\n");
        doc.SetKeyValue("Common", "Caption", value);
        ExpInfoRecord record;
        // The value goes into fields 2, 4 and 5, and field 3 holds a file name containing '<' and
        // ';'.
        record.fields = {"", "1", value, "a<b;.wav", value, value, "", "1"};
        ASSERT_NE(doc.SetRecord("NOTEATTACK", -1, record), nullptr);
        const std::string text = doc.ToText();
        EXPECT_EQ(text.find('<'), std::string::npos) << value;
        CExpInfoDocument back(ThroughScrambling(text).c_str());
        ASSERT_NE(back.FindKeyItem("Common", "Caption"), nullptr) << value;
        EXPECT_EQ(back.FindKeyItem("Common", "Caption")->value, value);
        const ExpInfoRecord* read = back.GetRecord("NOTEATTACK", 0);
        ASSERT_NE(read, nullptr) << value;
        EXPECT_EQ(read->fields[2], value);
        // The file name comes back exactly as given.
        EXPECT_EQ(read->fields[3], "a<b;.wav");
        EXPECT_EQ(read->fields[4], value);
        EXPECT_EQ(read->fields[5], value);
    }
}

TEST(TextRoundTrip, TextWrittenBeforeReadsAsBefore)
{
    // What the writers produced before "<" was escaped: no stand-in after a backslash.
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"\"N\" = \"a;b\"", "a;b"},
        {"\"N\" = \"C:\\voices\\alto\"", "C:\\voices\\alto"},
        {"\"N\" = \"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"N\" = \"Alto soft>\"", "Alto soft>"},
        {"\"N\" = \"trailing\\\"", "trailing\\"},
    };
    for (const auto& c : cases) {
        // Older text: an escaped quote inside a value reads as a quote, other backslashes stay
        // literal, and a backslash right before the closing quote stays a backslash.
        CParameterList list(c.line);
        ASSERT_NE(list.FindItem("N"), nullptr) << c.line;
        EXPECT_EQ(list.FindItem("N")->value, c.value) << c.line;
    }
    // In the expression format, a doubled backslash in older text is kept as two backslashes, not
    // collapsed into one.
    CExpInfoDocument doc("[Common]\r\n\"N\" = \"a;b \\\\ c\"\r\n");
    ASSERT_NE(doc.FindKeyItem("Common", "N"), nullptr);
    EXPECT_EQ(doc.FindKeyItem("Common", "N")->value, "a;b \\\\ c");
}

}  // namespace
