/*
 * Tests the storage helpers and the saving of chunk arrays: turning child names into file names
 * and back, natural ordering, truncating a float to an integer, listing and removing folders, and
 * CChunkArray::Save. Each storage test builds an array in memory and names it with a path inside a
 * TempRoot. It marks children dirty through DirtyValue, then checks both the return code and what
 * appears on disk. Save writes the array's own .dat file and, in directory mode, one file per
 * changed child inside a folder named after the array. Later saves rewrite only marked children,
 * delete those marked removed, and keep the marks on anything that fails to write.
 */
#include "engine/db/ChunkArray.h"
#include "engine/db/ChunkFactory.h"
#include "engine/db/ChunkStorage.h"
#include "engine/db/Envelope.h"

#include "engine/db/ChunkBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cx;
using namespace cxtest;
namespace fs = std::filesystem;

TEST(ChunkStorage, EncodeChunkFileName)
{
    // Lowercase letters pass through unchanged. Every other byte becomes % followed by its decimal
    // value as a signed char and a closing %. So 'A' is 65, space is 32, 0xFF is -1 and 0xE9 is
    // -23. Digits are encoded too, so "x/1" becomes x%47%%49%.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},          {"A", "%65%"},   {"a b", "a%32%b"},     {"\xFF", "%-1%"},
        {"Ah", "%65%h"},         {"\xE9", "%-23%"}, {"", ""},            {"x/1", "x%47%%49%"},
    };
    for (const auto& [name, encoded] : cases)
        EXPECT_EQ(EncodeChunkFileName(name), encoded) << name;
}

TEST(ChunkStorage, DecodeChunkFileNameTakesBackOnlyWhatEncodingGives)
{
    // The last non-empty case covers both ends of the signed range, -128 and 127, which decode to
    // 0x80 and 0x7F.
    const std::pair<std::string, std::string> decoded[] = {
        {"abc", "abc"}, {"%65%h", "Ah"}, {"a%32%b", "a b"}, {"%-1%", "\xFF"}, {"%-128%%127%", "\x80\x7F"}, {"", ""},
    };
    for (const auto& [file, name] : decoded) {
        std::string back;
        EXPECT_TRUE(DecodeChunkFileName(file, back)) << file;
        EXPECT_EQ(back, name) << file;
    }
    // Spellings no name gives: a second name for one file must not exist.
    for (const char* file : {"A", "%65", "%%", "%065%", "%-0%", "%+5%", "%97%", "%128%", "%-129%", "%1000%", "a.b"}) {
        // Rejected spellings: an uppercase letter left raw, an unclosed or empty %..%, a leading
        // zero, -0, a + sign, %97% (because 'a' is always written plain), values outside
        // -128..127, and a raw '.'.
        std::string back;
        EXPECT_FALSE(DecodeChunkFileName(file, back)) << file;
    }
}

TEST(ChunkStorage, NaturalCompare)
{
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        int expected;
    };
    // Digit runs compare by value with leading zeros ignored, so a010 equals a10 and x9y equals
    // x09y. When case-sensitive, 'B' sorts before 'a' in byte order; otherwise case is folded. A
    // proper prefix sorts first. The byte 0xE9 sorts before 'a', so high bytes do not rank above
    // ASCII.
    const Case cases[] = {
        {"a2", "a10", true, -1},  {"a10", "a2", true, 1},     {"a010", "a10", true, 0}, {"B", "a", true, -1},
        {"B", "a", false, 1},     {"abc", "ABC", false, 0},   {"", "", true, 0},        {"a", "ab", true, -1},
        {"x9y", "x09y", true, 0}, {"a100", "a99", true, 1},   {"a1b2", "a1b10", true, -1},
        {"file", "file0", true, -1}, {"\xE9", "a", true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NaturalCompare(c.a, c.b, c.caseSensitive), c.expected) << c.a << " vs " << c.b;
}

TEST(ChunkStorage, FloatToIntTrunc)
{
    // The result is the truncated magnitude, so -3.75 gives 3. 16777215 (2^24 - 1) survives, but
    // 16777216 gives 0, as do infinity, NaN and a denormal.
    const std::pair<float, int32_t> cases[] = {
        {3.75f, 3},         {-3.75f, 3},      {0.5f, 0},       {16777216.0f, 0}, {16777215.0f, 16777215},
        {1.0f, 1},          {0.0f, 0},        {-0.0f, 0},      {1e-40f, 0},      {std::numeric_limits<float>::infinity(), 0},
        {std::nanf(""), 0}, {255.99f, 255},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FloatToIntTrunc(value), expected) << value;
}

TEST(ChunkStorage, ScanDirectoryListsSortsFiltersAndRemoves)
{
    TempRoot root;
    const std::string dir = (root.path() / "scan").string() + "/";
    fs::create_directories(dir + "sub10");
    fs::create_directories(dir + "sub9/deeper");
    for (const char* name : {"f2.dat", "f10.dat", "f1.txt", "sub9/deeper/x.dat", "sub9/y"})
        WriteFile(dir + name, Bytes{1});

    std::vector<std::string> list;
    // Only the top level is listed, and the count includes the "./" and "../" entries. Folders
    // carry a trailing slash. Digit runs order by value, so f2 precedes f10 and sub9 precedes
    // sub10. The files inside sub9 are not listed.
    EXPECT_EQ(ScanDirectorySorted(dir, list, &NaturalCompareExact), 7);
    const std::vector<std::string> expected = {"../", "./", "f1.txt", "f2.dat", "f10.dat", "sub9/", "sub10/"};
    EXPECT_EQ(list, expected);
    // A path ending in "." lists the same folder.
    EXPECT_EQ(ScanDirectorySorted(dir + ".", list, &NaturalCompareExact), 7);

    // A wildcard keeps only matching names and drops the dot entries. A null filter passes
    // everything the pattern allows.
    EXPECT_EQ(ScanDirectory(dir + "*.dat", list, nullptr, &NaturalCompareExact), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"f2.dat", "f10.dat"}));
    // The filter returns 1 to keep a name and 0 to drop it, relying on folder names ending in '/'.
    auto noDirs = [](const std::string& n) { return n.back() == '/' ? 0 : 1; };
    // With no comparator, only the three plain files remain once folders and dot entries are
    // dropped.
    EXPECT_EQ(ScanDirectory(dir, list, noDirs, nullptr), 3);
    // A missing folder yields 0 and also clears the entries left by the previous call.
    EXPECT_EQ(ScanDirectory(dir + "missing/", list, nullptr, nullptr), 0);
    EXPECT_TRUE(list.empty());

    EXPECT_EQ(IsDirectory(dir), 1);
    EXPECT_EQ(IsDirectory(dir + "sub9"), 1);
    EXPECT_EQ(IsDirectory(dir + "f1.txt"), 0);
    EXPECT_EQ(IsDirectory("/"), 1);

    // A link to a folder outside is removed as a link, never followed.
    fs::create_directories(root.path() / "outside");
    WriteFile(root.path() / "outside" / "keep", Bytes{1});
    fs::create_directory_symlink(root.path() / "outside", dir + "link");
    // Returns 1 once the tree, including the link itself, is gone.
    EXPECT_EQ(RemoveDirectoryTree(dir), 1);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(root.path() / "outside" / "keep"));
}

namespace {

// A chunk holding one number, registered with the factory so that arrays read it back.
class ValueChunk : public CChunk {
public:
    ValueChunk() : CChunk(ChunkTag("TVAL")) {}
    // A body too short for the word is reported as corrupt, and a failed write as failed.
    int ReadBody(CChunkStream& s) override { return s.ReadU32(value) ? kChunkOk : kChunkCorrupt; }
    int WriteBody(CChunkStream& s) override { return s.WriteU32(value) ? kChunkOk : kChunkFailed; }
    uint32_t value = 0;
};

std::unique_ptr<ValueChunk> DirtyValue(const char* name, uint32_t value)
{
    // The static initializer registers the TVAL creator once, on the first call, so arrays read
    // back from disk can rebuild ValueChunk children.
    static const bool registered = [] {
        ChunkFactory::Instance().Register([]() -> std::unique_ptr<CChunk> { return std::make_unique<ValueChunk>(); },
                                          ChunkTag("TVAL"));
        return true;
    }();
    (void)registered;
    auto e = std::make_unique<ValueChunk>();
    e->value = value;
    e->SetName(name);
    // The dirty mark is what makes Save write this child.
    e->SetDirtyMark(1);
    return e;
}

}  // namespace

TEST(ChunkStorage, SaveWritesNothingWhenClean)
{
    TempRoot root;
    CChunkArray array;
    array.SetName((root.path() / "clean").c_str());
    // Neither the array nor its envelope child is marked, so Save succeeds without creating
    // clean.dat.
    array.AddChild(std::make_unique<CEnvelope>(0));
    EXPECT_EQ(array.Save(0), kChunkOk);
    EXPECT_FALSE(fs::exists(root.path() / "clean.dat"));
}

TEST(ChunkStorage, DirectoryStorageKeepsChangedChildrenInFiles)
{
    TempRoot root;
    const std::string base = (root.path() / "store").string();
    CChunkArray array;
    array.SetName(base.c_str());
    // storageMode 1 makes Save keep each child in its own file inside a folder named after the
    // array, in addition to the array's .dat file.
    array.storageMode = 1;
    array.AddChild(DirtyValue("Env A", 1));
    auto sub = std::make_unique<CChunkArray>();
    sub->storageMode = 1;
    sub->SetName("sub");
    sub->AddChild(DirtyValue("inner", 2));
    array.AddChild(std::move(sub));
    array.AddChild(DirtyValue("gone", 3));

    ASSERT_EQ(array.Save(0), kChunkOk);
    EXPECT_TRUE(fs::exists(base + ".dat"));
    // "Env A" encodes to %69%nv%32%%65%, with 'E' as 69, space as 32 and 'A' as 65.
    EXPECT_TRUE(fs::exists(base + "/%69%nv%32%%65%"));
    // A nested array in the same mode gets its own sub.dat and its own folder sub/ inside the
    // parent's folder.
    EXPECT_TRUE(fs::exists(base + "/sub.dat"));
    EXPECT_TRUE(fs::exists(base + "/sub/inner"));
    EXPECT_TRUE(fs::exists(base + "/gone"));
    // A successful save clears every mark, so nothing is left to write.
    EXPECT_EQ(array.NeedsWrite(), 0);

    // The array's own file holds every child and reads back.
    {
        auto in = CChunkStream::Open(base + ".dat", "rb");
        CChunkArray reread;
        // The nested array comes back through the factory at index 1, holding its one child.
        ASSERT_EQ(reread.Read(*in), kChunkOk);
        ASSERT_EQ(reread.Count(), 3);
        auto* inner = dynamic_cast<CChunkArray*>(reread.ChildAt(1));
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(inner->Count(), 1);
        EXPECT_EQ(dynamic_cast<ValueChunk*>(inner->ChildAt(0))->value, 2u);
    }

    // A changed child is rewritten through ".new"; a removed one leaves disk and array.
    auto* changed = dynamic_cast<ValueChunk*>(array.ChildAt(0));
    changed->value = 5;
    changed->SetDirtyMark(1);
    // A child marked removed has its file deleted by the next Save and is dropped from the array,
    // leaving two children.
    array.ChildAt(2)->SetRemovedMark(1);
    ASSERT_EQ(array.Save(0), kChunkOk);
    EXPECT_FALSE(fs::exists(base + "/gone"));
    // The rewritten file goes first to a .new name, and no .new file may remain after a successful
    // save.
    EXPECT_FALSE(fs::exists(base + "/%69%nv%32%%65%.new"));
    EXPECT_EQ(array.Count(), 2);
    {
        auto in = CChunkStream::Open(base + "/%69%nv%32%%65%", "rb");
        ValueChunk reread;
        ASSERT_EQ(reread.Read(*in), kChunkOk);
        EXPECT_EQ(reread.value, 5u);
    }
}

TEST(ChunkStorage, ChildFileThatCannotBeWrittenIsReportedAndStaysMarked)
{
    TempRoot root;
    const std::string base = (root.path() / "store").string();
    CChunkArray array;
    array.SetName(base.c_str());
    array.storageMode = 1;
    array.AddChild(DirtyValue("blocked", 1));
    array.AddChild(DirtyValue("fine", 1));
    // Folders occupy both the child's file name and its .new name, so neither can be written.
    fs::create_directories(base + "/blocked");  // a folder where the child's file should go
    fs::create_directories(base + "/blocked.new");

    // The failure is reported, yet the other child is still written and loses its mark. The
    // blocked child keeps its mark, so a later Save retries only that one.
    EXPECT_EQ(array.Save(0), kChunkFailed);
    EXPECT_EQ(array.ChildAt(0)->DirtyMark(), 1);
    EXPECT_EQ(array.ChildAt(1)->DirtyMark(), 0);
    EXPECT_TRUE(fs::exists(base + "/fine"));
    EXPECT_EQ(array.NeedsWrite(), 1);

    // The array's own file cannot be created: Save fails and keeps the marks.
    CChunkArray nowhere;
    // The parent folders do not exist, so the .dat file cannot be created.
    nowhere.SetName((root.path() / "no" / "such" / "folder").c_str());
    nowhere.SetDirtyMark(1);
    EXPECT_EQ(nowhere.Save(0), kChunkFailed);
    EXPECT_EQ(nowhere.DirtyMark(), 1);

    // A tree whose root has no name has no place on disk (never the file-system root).
    CChunkArray unnamed;
    unnamed.storageMode = 1;
    unnamed.AddChild(DirtyValue("x", 1));
    // Without a name the array has no path. Save and a plain Write both fail rather than place
    // files at the file-system root, and the child stays marked.
    EXPECT_EQ(unnamed.Save(0), kChunkFailed);
    auto out = CChunkStream::Open(root.path() / "unnamed.bin", "wb");
    EXPECT_EQ(unnamed.Write(*out), kChunkFailed);
    EXPECT_EQ(unnamed.ChildAt(0)->DirtyMark(), 1);
}

TEST(ChunkStorage, LazyArraySavedOverItsOwnSourceFile)
{
    TempRoot root;
    const std::string base = (root.path() / "lazy").string();
    CChunkArray array;
    array.SetName(base.c_str());
    // With lazy set to 1, saving replaces the children with placeholders that point into the saved
    // file.
    array.lazy = 1;
    array.AddChild(DirtyValue("one", 1));
    array.AddChild(DirtyValue("two", 2));
    ASSERT_EQ(array.Save(0), kChunkOk);
    const Bytes first = ReadFile(base + ".dat");
    EXPECT_EQ(array.ChildAt(0)->Tag(), kTagPlaceholder);

    // Saved again with the old file as the source: the copy comes from the old file, which
    // is replaced only once the new one is whole.
    array.SetDirtyMark(1);
    // A placeholder holds no bytes of its own, so a save with no source stream fails, leaves the
    // file unchanged and keeps the array's mark.
    EXPECT_EQ(array.Save(0), kChunkFailed);  // no source
    EXPECT_EQ(ReadFile(base + ".dat"), first);
    EXPECT_EQ(array.DirtyMark(), 1);
    {
        auto source = CChunkStream::Open(base + ".dat", "rb");
        // The source is the very file being replaced. The result must be byte-identical, with no
        // leftover .dat.new.
        array.SetSourceStream(source.get());
        ASSERT_EQ(array.Save(0), kChunkOk);
        array.SetSourceStream(nullptr);
    }
    EXPECT_EQ(ReadFile(base + ".dat"), first);
    EXPECT_FALSE(fs::exists(base + ".dat.new"));
}
