/*
 * Exercises CExpInfoDocument, which parses text into an ordered list of sections and writes it
 * back with ToText using CRLF line ends. Each section is either key/value, holding quoted "name" =
 * "value" lines, or records, holding eight comma-separated fields. Section and key lookups ignore
 * case, and indexes out of range give null. Mutators refuse items of the wrong kind for a section.
 * Several cases feed ToText output into a fresh document to check that escaping, renumbering and
 * the base path survive the round trip.
 */
#include "voicedb/ExpInfoDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a record from the seven fields after F0. F0 stays empty because SetRecord numbers it: an
// appended record gets its 1-based position and an overwritten one keeps its old number.
ExpInfoRecord MakeRecord(const char* f1, const char* f2, const char* f3, const char* f4, const char* f5,
                         const char* f6, const char* f7)
{
    ExpInfoRecord r;
    r.fields = {"", f1, f2, f3, f4, f5, f6, f7};
    return r;
}

// Mixes header-less key lines, a key/value Common section containing a comment line, and two
// record sections. The count of four sections and Common's single item show that the comment line
// adds nothing.
const char kSample[] =
    "\"Name\" = \"Demo\"\r\n"
    "[Common]\r\n"
    "\"Version\" = \"2\"\r\n"
    "// a comment\r\n"
    "[NOTEATTACK]\r\n"
    "1,10,\"t\",\"a.wav\",\"Soft\",\"x\",\"y\",1\r\n"
    "2,11,\"t\",\"b.wav\",\"Hard\",\"x\",\"y\",0\r\n"
    "[VIBRATO]\r\n"
    "1,20,\"\",\"v.wav\",\"Deep\",\"\",\"\",1\r\n";

TEST(ExpInfoDocument, ParsesSectionsInOrder)
{
    CExpInfoDocument doc(kSample);
    // The four sections are the unnamed one, Common, NOTEATTACK and VIBRATO; the first two are the
    // key/value ones.
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 4);
    EXPECT_EQ(doc.CountSections(ExpInfoSection::kKeyValue), 2);
    EXPECT_EQ(doc.CountSections(ExpInfoSection::kRecords), 2);
    EXPECT_EQ(doc.HasHeaderSections(), 1);
    // Text before the first header lands in section 0, whose name is empty.
    EXPECT_EQ(doc.GetSection(0)->name, "");
    EXPECT_EQ(doc.GetSection(3)->name, "VIBRATO");
    EXPECT_EQ(doc.GetSection(4), nullptr);
    EXPECT_EQ(doc.GetSection(-1), nullptr);

    // Both the section and the key match regardless of case, and an empty section name finds the
    // unnamed section.
    ASSERT_NE(doc.FindKeyItem("", "name"), nullptr);
    EXPECT_EQ(doc.FindKeyItem("", "name")->value, "Demo");
    EXPECT_EQ(doc.FindKeyItem("common", "VERSION")->value, "2");
    EXPECT_EQ(doc.FindKeyItem("Missing", "Version"), nullptr);
    EXPECT_EQ(doc.GetKeyItem(doc.FindSection("Common"), 0)->name, "Version");
    EXPECT_EQ(doc.GetKeyItem(doc.FindSection("Common"), 1), nullptr);
    // A record section never yields key items.
    EXPECT_EQ(doc.GetKeyItem(doc.FindSection("VIBRATO"), 0), nullptr);

    // Record indexes are zero-based positions, so 1 is the "2,11,..." line. All eight fields come
    // back as strings with their quotes removed.
    const ExpInfoRecord* hard = doc.GetRecord("noteattack", 1);
    ASSERT_NE(hard, nullptr);
    const std::array<std::string, 8> expected = {"2", "11", "t", "b.wav", "Hard", "x", "y", "0"};
    EXPECT_EQ(hard->fields, expected);
    EXPECT_EQ(doc.GetRecord("NOTEATTACK", 2), nullptr);
    EXPECT_EQ(doc.GetRecord("NOTEATTACK", -1), nullptr);
    // A key/value section never yields records.
    EXPECT_EQ(doc.GetRecord("Common", 0), nullptr);
    EXPECT_EQ(doc.GetRecord("VIBRATO", 0)->fields[2], "");
}

TEST(ExpInfoDocument, TextWithoutHeadersIsOneUnnamedSection)
{
    // Header-less LF text becomes one unnamed section, and ToText writes it with no header line
    // and with CRLF endings.
    CExpInfoDocument doc("\"A\" = \"1\"\n\"B\" = \"2\"\n");
    EXPECT_EQ(doc.HasHeaderSections(), 0);
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 1);
    EXPECT_STREQ(doc.ToText(), "\"A\" = \"1\"\r\n\"B\" = \"2\"\r\n");

    // A default-constructed document has no sections at all, not even an empty unnamed one.
    CExpInfoDocument empty;
    EXPECT_EQ(empty.CountSections(CExpInfoDocument::kAllSections), 0);
    EXPECT_STREQ(empty.ToText(), "");
}

// f2 is the expected fields[2], the first quoted field.
struct LineCase {
    const char* text;
    int records; // records read into VIBRATO
    const char* f2;
};

TEST(ExpInfoDocument, RecordLines)
{
    const LineCase cases[] = {
        {"1,5,\"\",\"f\",\"c\",\"d\",\"e\",1", 1, ""},
        {"1,5,\"a\\\"b\",\"f\",\"c\",\"d\",\"e\",1", 1, "a\"b"},
        {"1,5,\"a\\b\",\"f\",\"c\",\"d\",\"e\",1", 1, "a\\b"},
        {"1,5,\"a\\\\\",\"f\",\"c\",\"d\",\"e\",1", 1, "a\\"},
        {"1,5,\"\xE5\xA3\xB0\",\"f\",\"c\",\"d\",\"e\",1 trailing", 1, "\xE5\xA3\xB0"},
        {" 1,5,\"a\" junk ,\"f\",\"c\",\"d\",\"e\" junk ,12x", 1, "a"},
        // Dropped: six quoted fields, a blank before a quote, missing commas or quotes.
        {"1,5,\"a\",\"f\",\"c\",\"d\",\"e\"", 0, ""},
        {"1,5,\"a\",\"f\",\"c\",\"d\"", 0, ""},
        {"1,5, \"a\",\"f\",\"c\",\"d\",\"e\",1", 0, ""},
        {"1,5,\"a\", \"f\",\"c\",\"d\",\"e\",1", 0, ""},
        {"1;5,\"a\",\"f\",\"c\",\"d\",\"e\",1", 0, ""},
        {"1,5,\"a", 0, ""},
        {"1,5,\"a\\\",\"f\",\"c\",\"d\",\"e\",1", 0, ""},
        {"15", 0, ""},
        // A quoted line in a record section is ignored.
        {"\"k\" = \"v\"", 0, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The [VIBRATO] header makes the line parse as a record.
        CExpInfoDocument doc(("[VIBRATO]\r\n" + std::string(c.text) + "\r\n").c_str());
        const ExpInfoSection* vibrato = doc.FindSection("VIBRATO");
        ASSERT_NE(vibrato, nullptr);
        ASSERT_EQ(static_cast<int>(vibrato->records.size()), c.records);
        // A rejected record line never falls back to a key item.
        EXPECT_TRUE(vibrato->keyItems.empty());
        if (c.records == 1) {
            EXPECT_EQ(vibrato->records[0]->fields[2], c.f2);
        }
    }
    // F0 keeps its leading blank, and F7 stops at the first non-digit, so "12x" reads as "12".
    CExpInfoDocument flags("[VIBRATO]\n 1,5,\"a\" junk ,\"f\",\"c\",\"d\",\"e\" junk ,12x\n");
    EXPECT_EQ(flags.GetRecord("VIBRATO", 0)->fields[0], " 1");
    EXPECT_EQ(flags.GetRecord("VIBRATO", 0)->fields[7], "12");
}

TEST(ExpInfoDocument, KeyValueLines)
{
    struct Case {
        const char* line;
        bool read;
        const char* value;
    };
    // Anything between the key's closing quote and the value's opening quote is skipped, and so is
    // text after the value.
    const Case cases[] = {
        {"\"k\" = \"v\"", true, "v"},
        {"\"k\"=\t=\"v\" trailing \"x\"", true, "v"},
        {"\"k\" = \"a\\\"b\"", true, "a\"b"},
        {"\"k\" = \"a\\\\\"", true, "a\\"},
        // Older files hold values as they stand: a trailing backslash still reads.
        {"\"k\" = \"C:\\db\\\"", true, "C:\\db\\"},
        {"\"k\" = v", false, ""},
        {"\"k\" = \"v", false, ""},
        {"\"k = \"v\"", false, ""},
        {"\"k\"", false, ""},
        // A bare line in a key / value section is ignored.
        {"k,1,\"a\",\"f\",\"c\",\"d\",\"e\",1", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // With no header the line lands in section 0, the unnamed key/value section.
        CExpInfoDocument doc(c.line);
        const CParameterItem* item = doc.GetKeyItem(doc.GetSection(0), 0);
        ASSERT_EQ(item != nullptr, c.read);
        if (item != nullptr) {
            EXPECT_EQ(item->value, c.value);
        }
    }
}

TEST(ExpInfoDocument, HeaderLines)
{
    // Text after ']' is ignored, and a header without ']' is ignored.
    CExpInfoDocument doc(
        "[NOTEATTACK] ignored\r\n1,1,\"a\",\"f\",\"c\",\"d\",\"e\",1\r\n"
        "[VIBRATO\r\n"  // no closing bracket: ignored, still in NOTEATTACK
        "2,1,\"b\",\"f\",\"c\",\"d\",\"e\",1\r\n"
        "[Common]\r\n\"k\" = \"v\"\r\n"
        "[noteattack]\r\n"  // repeats a section: no second one, lines continue it
        "3,1,\"c\",\"f\",\"c\",\"d\",\"e\",1\r\n");
    // Parsing always opens an unnamed section 0 even when it stays empty, so two named sections
    // make three.
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 3);
    const ExpInfoSection* attack = doc.FindSection("NOTEATTACK");
    ASSERT_EQ(attack->records.size(), 3u);
    EXPECT_EQ(attack->records[2]->fields[2], "c");
    EXPECT_EQ(doc.FindSection("Common")->keyItems.size(), 1u);
}

TEST(ExpInfoDocument, ReadsBackWhatItWrote)
{
    // The strings stress escaping: lone quotes, runs of backslashes, a trailing backslash, commas
    // inside quotes, non-ASCII bytes and an embedded CR.
    const char* texts[] = {
        "", "plain", "a\"b", "\"", "\\", "a\\", "\\\"", "\\\\\"\\\\", "C:\\vexp\\3\\", "x,\"y\",z",
        "\xE5\xA3\xB0\xE8\x89\xB2 \"\xC3\xA9\" \\", "one\rtwo",
    };
    CExpInfoDocument doc;
    // Adding the unnamed section first keeps section order identical after re-reading.
    doc.AddSection("");
    // Each key name comes from the current item count, giving K0, K1 and so on without duplicates.
    for (const char* t : texts) doc.SetKeyValue("", "K" + std::to_string(doc.GetSection(0)->keyItems.size()), t);
    // Common does not exist yet; the three-section count below shows that SetKeyValue creates it.
    doc.SetKeyValue("Common", "\xE5\x90\x8D", "\xE5\xA3\xB0");
    doc.AddSection("NOTETRANSITION");
    for (const char* t : texts)
        ASSERT_NE(doc.SetRecord("NOTETRANSITION", -1, MakeRecord("7", t, t, t, t, t, "1")), nullptr);

    const std::string text = doc.ToText();
    CExpInfoDocument reread(text.c_str());
    ASSERT_EQ(reread.CountSections(CExpInfoDocument::kAllSections), 3);
    for (int s = 0; s < 3; ++s) {
        const ExpInfoSection* a = doc.GetSection(s);
        const ExpInfoSection* b = reread.GetSection(s);
        EXPECT_EQ(a->name, b->name);
        ASSERT_EQ(a->keyItems.size(), b->keyItems.size());
        for (size_t i = 0; i < a->keyItems.size(); ++i) {
            EXPECT_EQ(a->keyItems[i]->name, b->keyItems[i]->name);
            // A CR inside a value acts as a line break on re-read, so such items are not compared.
            if (a->keyItems[i]->value.find('\r') == std::string::npos) {
                EXPECT_EQ(a->keyItems[i]->value, b->keyItems[i]->value) << "item " << i;
            }
        }
        ASSERT_EQ(a->records.size(), b->records.size());
        for (size_t i = 0; i < a->records.size(); ++i) {
            if (a->records[i]->fields[2].find('\r') == std::string::npos) {
                EXPECT_EQ(a->records[i]->fields, b->records[i]->fields) << "record " << i;
            }
        }
    }
    // A line break inside a field becomes a blank instead of cutting the record.
    EXPECT_EQ(reread.GetRecord("NOTETRANSITION", 11)->fields[4], "one two");
    // Writing the re-read document gives the same text, so the output is stable.
    EXPECT_EQ(std::string(reread.ToText()), text);

    // Any line-end convention reads the same.
    for (const char* lineEnd : {"\n", "\r"}) {
        std::string converted;
        for (size_t i = 0; i < text.size(); ++i) {
            // Each CRLF is replaced by the chosen line end, and ++i skips its LF.
            if (text.compare(i, 2, "\r\n") == 0) {
                converted += lineEnd;
                ++i;
            } else {
                converted += text[i];
            }
        }
        CExpInfoDocument again(converted.c_str());
        EXPECT_EQ(std::string(again.ToText()), text);
    }
}

TEST(ExpInfoDocument, UnnamedSectionAfterOthersKeepsItsItems)
{
    CExpInfoDocument doc;
    doc.AddSection("VIBRATO");
    doc.SetRecord("VIBRATO", -1, MakeRecord("1", "", "v.wav", "Deep", "", "", "1"));
    doc.SetKeyValue("", "Name", "Demo");
    const std::string text = doc.ToText();
    // An unnamed section that is not first gets an explicit "[]" header, so re-reading puts Name
    // back there instead of into VIBRATO.
    EXPECT_EQ(text, "[VIBRATO]\r\n1,1,\"\",\"v.wav\",\"Deep\",\"\",\"\",1\r\n[]\r\n\"Name\" = \"Demo\"\r\n");
    CExpInfoDocument reread(text.c_str());
    ASSERT_NE(reread.FindKeyItem("", "Name"), nullptr);
    EXPECT_EQ(reread.FindKeyItem("", "Name")->value, "Demo");
    EXPECT_EQ(reread.GetRecord("VIBRATO", 0)->fields[4], "Deep");
}

TEST(ExpInfoDocument, ToTextRenumbersAfterDelete)
{
    CExpInfoDocument doc(kSample);
    doc.AddSection("NOTERELEASE");
    for (const char* caption : {"a", "b", "c"})
        doc.SetRecord("NOTERELEASE", -1, MakeRecord("1", "", "f", caption, "", "", "1"));
    EXPECT_EQ(doc.GetRecord("NOTERELEASE", 2)->fields[0], "3");
    EXPECT_TRUE(doc.DeleteRecord("NOTERELEASE", 0));
    // After one delete only indexes 0 and 1 remain, so index 2 fails.
    EXPECT_FALSE(doc.DeleteRecord("NOTERELEASE", 2));
    EXPECT_FALSE(doc.DeleteRecord("NOTERELEASE", -1));
    EXPECT_FALSE(doc.DeleteRecord("Common", 0));
    EXPECT_FALSE(doc.DeleteRecord("Missing", 0));
    const std::string text = doc.ToText();
    // ToText writes F0 from each record's position, so b and c become 1 and 2.
    EXPECT_NE(text.find("[NOTERELEASE]\r\n1,1,\"\",\"f\",\"b\",\"\",\"\",1\r\n2,1,\"\",\"f\",\"c\",\"\",\"\",1\r\n"),
              std::string::npos);
    // After ToText the stored F0 also matches the new position.
    EXPECT_EQ(doc.GetRecord("NOTERELEASE", 1)->fields[0], "2");
}

TEST(ExpInfoDocument, RecordsOnlyInRecordSections)
{
    CExpInfoDocument doc(kSample);
    const ExpInfoRecord r = MakeRecord("1", "a", "b", "c", "d", "e", "1");
    EXPECT_EQ(doc.SetRecord("Common", -1, r), nullptr);
    // The unnamed section is key/value, so it refuses records just as Common does.
    EXPECT_EQ(doc.SetRecord("", -1, r), nullptr);
    EXPECT_EQ(doc.SetRecord("Missing", -1, r), nullptr);
    EXPECT_EQ(doc.NewRecord(doc.FindSection("Common")), nullptr);
    EXPECT_EQ(doc.NewRecord(nullptr), nullptr);

    // An existing index is overwritten, F0 kept; otherwise a record is appended.
    ExpInfoRecord* replaced = doc.SetRecord("NOTEATTACK", 0, r);
    EXPECT_EQ(replaced, doc.GetRecord("NOTEATTACK", 0));
    EXPECT_EQ(replaced->fields[0], "1");
    EXPECT_EQ(replaced->fields[4], "c");
    // An index past the end appends, here at position 2 with F0 "3".
    ExpInfoRecord* appended = doc.SetRecord("NOTEATTACK", 9, r);
    EXPECT_EQ(appended, doc.GetRecord("NOTEATTACK", 2));
    EXPECT_EQ(appended->fields[0], "3");

    // Keys only in key / value sections.
    EXPECT_EQ(doc.AddKeyItem("VIBRATO", "k"), nullptr);
    EXPECT_EQ(doc.SetKeyValue("VIBRATO", "k", "v"), 0);
    EXPECT_TRUE(doc.FindSection("VIBRATO")->keyItems.empty());
    // A key that already exists, matched regardless of case, returns the existing item instead of
    // a duplicate.
    CParameterItem* item = doc.AddKeyItem("COMMON", "version");
    EXPECT_EQ(item, doc.FindKeyItem("Common", "Version"));
    EXPECT_EQ(doc.SetKeyValue("Common", "New", "1"), 0);
    EXPECT_EQ(doc.FindKeyItem("Common", "new")->value, "1");
    // The refused calls created no sections.
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 4);
}

TEST(ExpInfoDocument, AddSectionKindFollowsTheName)
{
    CExpInfoDocument doc;
    // A name matching Common in any case gives a key/value section, and any other name gives a
    // record section. Adding an existing name returns that section.
    EXPECT_EQ(doc.AddSection("common")->kind, ExpInfoSection::kKeyValue);
    EXPECT_EQ(doc.AddSection("Custom")->kind, ExpInfoSection::kRecords);
    EXPECT_EQ(doc.AddSection("COMMON"), doc.GetSection(0));
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 2);
}

TEST(ExpInfoDocument, BasePathGoesBeforeTheFileOnWrite)
{
    struct Case {
        const char* path;
        const char* stored;
    };
    const Case cases[] = {
        {"/db/vexp3", "/db/vexp3/"}, {"/db/vexp3/", "/db/vexp3/"}, {"C:\\db\\vexp3\\", "C:\\db\\vexp3\\"}, {"", "/"},
    };
    for (const Case& c : cases) {
        CExpInfoDocument doc("[VIBRATO]\r\n1,1,\"\",\"a.wav\",\"\",\"\",\"\",1\r\n");
        doc.SetBasePath(c.path);
        EXPECT_EQ(doc.GetBasePath(), c.stored);
        doc.SetBasePath(nullptr);
        EXPECT_EQ(doc.GetBasePath(), c.stored);

        CExpInfoDocument full(doc.ToText());
        // ToText puts the base path before fields[3], while the stored record keeps the bare file
        // name.
        EXPECT_EQ(full.GetRecord("VIBRATO", 0)->fields[3], std::string(c.stored) + "a.wav");
        EXPECT_EQ(doc.GetRecord("VIBRATO", 0)->fields[3], "a.wav");
    }
    CExpInfoDocument doc;
    doc.SetBasePath("/x");
    // Parse resets the base path to empty.
    doc.Parse("");
    EXPECT_EQ(doc.GetBasePath(), "");
}

TEST(ExpInfoDocument, ParseNullClearsAndTimeIsKept)
{
    CExpInfoDocument doc(kSample);
    EXPECT_EQ(doc.GetTime(), 0u);
    doc.SetTime(77);
    // A null text clears to zero sections, while empty text gives one unnamed section. The time
    // set before survives both calls.
    doc.Parse(static_cast<const char*>(nullptr));
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 0);
    doc.Parse("");
    EXPECT_EQ(doc.CountSections(CExpInfoDocument::kAllSections), 1);
    EXPECT_EQ(doc.GetTime(), 77u);
}

} // namespace
