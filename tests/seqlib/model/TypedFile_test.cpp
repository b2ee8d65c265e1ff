// Section text files: the line rules, both written forms read back, old CP932 files, and
// saves that fail without harming the file already there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TestMachineRoot.h"
#include "seqlib/model/File.h"
#include "seqlib/model/TypedFile.h"
#include "support/KilledWriter.h"

namespace {

// The file is read as binary, so a comparison of saved bytes sees every CR and LF.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A failed load is recorded by EXPECT_EQ, but the parsed object is still returned.
CxTypedFile Parse(const std::string& text, unsigned flags = 0)
{
    CxTypedFile f;
    EXPECT_EQ(f.Load(text.data(), text.size(), flags), 1);
    return f;
}

TEST(TypedFile, LineRules)
{
    struct Case {
        const char* name;
        std::string text;
        unsigned flags;
        std::string section, key, expected;  // expected "<none>" when there is no such entry
    };
    // Keys and values lose their surrounding spaces and a CR; flag 1 makes ';' start a note, and
    // in that mode a line starting with ';' makes no entry.
    const std::vector<Case> cases = {
        {"comment mode cuts the note", "[S]\n  key =  value ; note\r\n", 1, "S", "key", "value"},
        {"without comments the note stays", "[S]\n  key =  value ; note\r\n", 0, "S", "key", "value ; note"},
        {"comment line", "[S]\n;k=v\n", 1, "S", ";k", "<none>"},
        {"text after the bracket", "[Name] more text\nk=v\n", 0, "Name", "k", "v"},
        {"bracket without a close is ignored", "[S]\n[Open\nk=v\n", 0, "S", "k", "v"},
        {"line beginning with equals", "[S]\n=x\n", 0, "S", "", "<none>"},
        {"key with only an equals sign", "[S]\nk=\n", 0, "S", "k", ""},
        {"further equals signs stay in the value", "[S]\nk = a=b\n", 0, "S", "k", "a=b"},
        {"entries before a section are ignored", "k=v\n[S]\n", 0, "S", "k", "<none>"},
        {"no line end at the end", "[S]\nk=v", 0, "S", "k", "v"},
        {"empty file", "", 0, "S", "k", "<none>"},
    };
    for (const Case& c : cases) {
        CxTypedFile f = Parse(c.text, c.flags);
        std::string value;
        // GetEntryMap gives nullptr for a section that does not exist, so the lookup is skipped.
        CxEntryMap* map = f.GetEntryMap(c.section);
        bool found = map && map->Lookup(c.key, value);
        EXPECT_EQ(found ? value : "<none>", c.expected) << c.name;
    }
}

TEST(TypedFile, OrderRepeatsAndDefaults)
{
    // A repeated section joins the first one; a repeated key keeps its first place but takes the
    // last value, so x shows 3 before y.
    CxTypedFile f = Parse("[A]\nx=1\ny=2\nx=3\n[B]\nz=4\n[A]\nw=5\n");
    EXPECT_EQ(f.GetSectionCount(), 2);
    EXPECT_EQ(f.Format2(), "[A]\nx=3\ny=2\nw=5\n[B]\nz=4\n");
    // The default is used only when the section is missing; a missing key in an existing section
    // gives "", and a nullptr default also gives "".
    EXPECT_EQ(f.ReadAt("Missing", "k", "dflt"), "dflt");
    EXPECT_EQ(f.ReadAt("Missing", "k", nullptr), "");
    EXPECT_EQ(f.ReadAt("A", "missing", "dflt"), "");
    // Each removal succeeds once and returns 0 after that.
    EXPECT_EQ(f.RemoveEntry("A", "y"), 1);
    EXPECT_EQ(f.RemoveEntry("A", "y"), 0);
    EXPECT_EQ(f.RemoveSection("B"), 1);
    EXPECT_EQ(f.RemoveSection("B"), 0);
    EXPECT_EQ(f.Format2(), "[A]\nx=3\nw=5\n");
}

// Large sections are found through a hash index, small ones in order: a model of ordered
// names follows random writes, rewrites and removals across both sizes, in sections and in
// entries alike.
TEST(TypedFile, LargeSectionsAgreeWithAnOrderedModel)
{
    CxTypedFile f;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> model;
    auto find = [](auto& list, const std::string& name) {
        return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; });
    };
    uint32_t seed = 12345;
    // A fixed linear congruential sequence makes every run repeat the same steps.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 6000; ++step) {
        // Few sections, many keys: sections cross the small size both ways.
        const std::string section = "S" + std::to_string(next(step < 3000 ? 12 : 3));
        const std::string key = std::to_string(next(step < 3000 ? 40 : 6));
        const uint32_t what = next(10);
        // Six tenths of the steps write, three tenths remove an entry and one tenth removes a
        // whole section.
        if (what < 6) {
            const std::string value = "v" + std::to_string(step);
            EXPECT_EQ(f.WriteAt(section, key, value), 1);
            auto s = find(model, section);
            if (s == model.end()) {
                model.push_back({section, {}});
                s = model.end() - 1;
            }
            auto e = find(s->second, key);
            if (e == s->second.end()) {
                s->second.emplace_back(key, value);
            } else {
                e->second = value;
            }
        } else if (what < 9) {
            auto s = find(model, section);
            const bool had = s != model.end() && find(s->second, key) != s->second.end();
            EXPECT_EQ(f.RemoveEntry(section, key), had ? 1 : 0);
            if (had) {
                s->second.erase(find(s->second, key));
            }
        } else {
            auto s = find(model, section);
            EXPECT_EQ(f.RemoveSection(section), s != model.end() ? 1 : 0);
            if (s != model.end()) {
                model.erase(s);
            }
        }
        // Each probe checks both defaults: "none" for a missing section and "" for a missing key
        // in a section that exists.
        for (const std::string probe : {"0", "5", "17", "39"}) {
            auto s = find(model, section);
            std::string expected = s == model.end() ? "none" : "";
            if (s != model.end()) {
                auto e = find(s->second, probe);
                expected = e == s->second.end() ? "" : e->second;
            }
            ASSERT_EQ(f.ReadAt(section, probe, "none"), expected) << "step " << step;
        }
    }
    std::string text;
    for (const auto& [section, entries] : model) {
        text += "[" + section + "]\n";
        for (const auto& [key, value] : entries) {
            text += key + "=" + value + "\n";
        }
    }
    // Format2 keeps sections and keys in the order they were first written, and parsing that text
    // gives the same text back.
    EXPECT_EQ(f.Format2(), text);
    EXPECT_EQ(Parse(text).Format2(), text);
}

TEST(TypedFile, FirstFormatAndRecentFileList)
{
    CxTypedFile f;
    f.WriteAt("Main", "Key", "Value");
    f.WriteAt("Main", "Empty", "");
    f.WriteAt("Recent File List", "File1", "song.mid");
    f.WriteAt("Recent File List", "File2", "");
    // In Format1 lines end in CRLF, " = " separates key and value, and a blank line separates
    // sections; in "Recent File List" the separator is a bare '=' and the empty File2 is left out.
    EXPECT_EQ(f.Format1(), "[Main]\r\nKey = Value\r\nEmpty = \r\n\r\n[Recent File List]\r\nFile1=song.mid\r\n");
}

TEST(TypedFile, BothFormatsReadBack)
{
    CxTypedFile f;
    f.WriteAt("Common", "Version", "QBK202");
    f.WriteAt("Common", "Name", "Ünïcode 歌");
    f.WriteAt("ID#0001", "Lyric", "a = b");
    f.WriteAt("ID#0001", "Empty", "");
    // Both forms read back the same entries: the spaces inside "a = b" and the non-ASCII name
    // survive, and so does the empty value.
    for (const std::string& text : {f.Format1(), f.Format2()}) {
        CxTypedFile back = Parse(text);
        EXPECT_EQ(back.Format2(), f.Format2());
    }
}

TEST(TypedFile, OldShiftJisFilesAreConverted)
{
    // "[歌詞]\r\n音=ら\r\n" in CP932, and a byte that is not CP932 at the end.
    const std::string cp932 = "[\x89\xCC\x8E\x8C]\r\n\x89\xB9=\x82\xE7\r\nbad=\x82\r\n";
    // Text that is not valid UTF-8 is read as CP932, and a byte that has no CP932 meaning becomes
    // U+FFFD.
    CxTypedFile f = Parse(cp932);
    EXPECT_EQ(f.ReadAt("歌詞", "音", nullptr), "ら");
    EXPECT_EQ(f.ReadAt("歌詞", "bad", nullptr), "\xEF\xBF\xBD");
    // Valid UTF-8 stays as it is.
    CxTypedFile g = Parse("[歌詞]\n音=ら\n");
    EXPECT_EQ(g.ReadAt("歌詞", "音", nullptr), "ら");
}

TEST(TypedFile, StaticHelpers)
{
    // Characters that are not hex digits are skipped, so "1f-A" gives 0x1FA; only the first eight
    // digits count, so "123456789" gives 0x12345678.
    EXPECT_EQ(CxTypedFile::ahextol("1f-A"), 0x1FA);
    EXPECT_EQ(CxTypedFile::ahextol("123456789"), 0x12345678);
    // The sixteen digits are the IEEE double's bit pattern, and 3FF0000000000000 is 1.0.
    EXPECT_EQ(CxTypedFile::ahextodouble("3FF0000000000000"), 1.0);
    char out[16];
    const std::string src = "  abc , def";
    // ExtractString skips the leading spaces, cuts the spaces before ',', and returns the index
    // after the delimiter, 7; at the end of the text it returns the text's size.
    size_t next = CxTypedFile::ExtractString(out, sizeof out, src, ',');
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(next, 7u);
    next = CxTypedFile::ExtractString(out, sizeof out, src, ',', next);
    EXPECT_STREQ(out, "def");
    EXPECT_EQ(next, src.size());
    char small[4];
    // The output is cut to fit with its terminator, which leaves 3 characters in 4 bytes.
    CxTypedFile::ExtractString(small, sizeof small, "abcdef", ',');
    EXPECT_STREQ(small, "abc");
    int32_t whole = 0;
    uint32_t fraction = 0;
    // The fraction is 0.5 scaled by 2^32, which gives 0x80000000.
    CxTypedFile::ftofix(whole, fraction, 2.5);
    EXPECT_EQ(whole, 2);
    EXPECT_EQ(fraction, 0x80000000u);
    // Only the absence of undefined behaviour is checked here; no result is compared.
    CxTypedFile::ftofix(whole, fraction, 1e300);  // saturates, no undefined conversion
}

class TypedFileDisk : public cxtest::TestMachineRoot {};

TEST_F(TypedFileDisk, SaveLoadAndFailedSaves)
{
    const auto path = Root() / "icons.aic";
    CxTypedFile f;
    f.WriteAt("Common", "Caption", "Soft");
    ASSERT_EQ(f.SaveAs(path.string()), 1);
    const std::string saved = ReadFile(path);
    CxTypedFile back;
    // Loading by path records the path, and loading a file that does not exist returns 0.
    ASSERT_EQ(back.Load(path.string(), 0), 1);
    EXPECT_EQ(back.ReadAt("Common", "Caption", nullptr), "Soft");
    EXPECT_EQ(back.GetPathName(), path.string());
    EXPECT_EQ(back.Load((Root() / "missing").string(), 0), 0);

    // A save into a folder that does not exist fails.
    EXPECT_EQ(f.SaveAs((Root() / "no" / "such.aic").string()), 0);

    // A write that fails half-way leaves the old file whole and no temporary file behind.
    f.SetPathName(path.string());
    // The 100000-byte value cannot fit under a 4096-byte file size limit, so the save fails
    // part-way through.
    f.WriteAt("Parameter", "Long", std::string(100000, 'x'));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so going over the limit makes the write fail instead of ending the
    // process; the limit and the handler are restored right after Save.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = f.Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), saved);
    // The old file is the only entry in the root, so no temporary file was left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Root())) {
        ++files;
    }
    EXPECT_EQ(files, 1);

    // What a killed save left beside the file goes at the next save, and the file keeps the
    // permissions the user gave it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // KilledWriterTemp leaves a file like the one a killed save would leave beside path.
    const auto stale = cxtest::KilledWriterTemp(path);
    f.WriteAt("Parameter", "Long", "short");
    // The next successful save removes that leftover and keeps the owner-only permissions set just
    // before.
    ASSERT_EQ(f.Save(), 1);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    CxTypedFile again;
    ASSERT_EQ(again.Load(path.string(), 0), 1);
    EXPECT_EQ(again.ReadAt("Parameter", "Long", nullptr), "short");

    // Writing into an open file that cannot take it reports a failure instead of throwing, also
    // for a text small enough to wait in the stream's buffer.
    CFile full;
    // Every write to /dev/full fails; the check runs only where the device can be opened, and Save
    // must return 0 even when the text would first sit in a buffer.
    if (full.Open("/dev/full", CFile::modeWrite)) {
        EXPECT_EQ(f.Save(full), 0);
    }
}

TEST_F(TypedFileDisk, DirFindsByAttribute)
{
    std::ofstream(Root() / "a.aic").put('x');
    std::filesystem::create_directory(Root() / "sub");
    std::string name;
    // The third flag matches plain files and the fourth matches folders; the name comes back
    // without its folder.
    EXPECT_EQ(CxTypedFile::Dir((Root() / "*.aic").string(), &name, 1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(name, "a.aic");
    // No folder matches *.aic, so the call returns 0, while "s*" with the folder flag finds "sub".
    EXPECT_EQ(CxTypedFile::Dir((Root() / "*.aic").string(), nullptr, 0, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(CxTypedFile::Dir((Root() / "s*").string(), &name, 0, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(name, "sub");
}

}  // namespace
