/*
 * Tests the platform file layer and its Windows-style result codes. It covers GetFileStatus,
 * reading and setting attributes and the read-only rule, SharedFile's dispositions and share
 * modes, and the hidden-name list kept in a folder's ".hidden" file. Conflicts between share modes
 * are checked across processes. A forked child tries the open and reports the result code as its
 * exit status.
 */
#include "platform/FileAttributes.h"
#include "platform/ResultCodes.h"
#include "platform/SharedFile.h"
#include "platform/TestMachineRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace cx;

namespace {

class Files : public cxtest::TestMachineRoot {
protected:
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // by the time the path is returned.
    std::filesystem::path Make(const std::string& name, const std::string& text = "data")
    {
        std::filesystem::path p = Root() / name;
        std::ofstream(p) << text;
        return p;
    }
};

// Only the low 8 bits of an exit status survive, so the compared result codes must fit in a byte;
// -1 marks a child that did not exit normally.
int ChildOpens(const std::filesystem::path& path, uint32_t access, uint32_t share)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        SharedFile f;
        ::_exit(f.Open(path, access, share, Disposition::OpenExisting));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(Files, StatusReportsSizeTimeAndMissingNames)
{
    auto p = Make("voice.map", "12345");
    FileStatus st;
    ASSERT_EQ(GetFileStatus(p, st), ERROR_SUCCESS);
    EXPECT_EQ(st.attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(st.size, 5u);
    // The seconds field is the nanosecond time truncated to whole seconds.
    EXPECT_EQ(st.lastWriteTime, st.lastWriteTimeNs / 1000000000);
    EXPECT_GT(st.lastWriteTime, 1'600'000'000);
    EXPECT_EQ(GetFileStatus(Root() / "missing.map", st), ERROR_FILE_NOT_FOUND);
    // A missing parent folder is reported as PATH_NOT_FOUND, a missing file in an existing folder
    // as FILE_NOT_FOUND.
    EXPECT_EQ(GetFileStatus(Root() / "nofolder" / "x.map", st), ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(GetFileStatus(Root(), st), ERROR_SUCCESS);
    EXPECT_NE(st.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(Files, ReadOnlyRefusesWritingEvenForRoot)
{
    auto p = Make("a.vvd");
    ASSERT_EQ(SetFileAttributes(p, FILE_ATTRIBUTE_READONLY), ERROR_SUCCESS);
    uint32_t attrs = 0;
    ASSERT_EQ(GetFileAttributes(p, attrs), ERROR_SUCCESS);
    EXPECT_EQ(attrs, FILE_ATTRIBUTE_READONLY);

    SharedFile f;
    EXPECT_EQ(f.Open(p, GENERIC_WRITE, FILE_SHARE_NONE, Disposition::OpenExisting), ERROR_ACCESS_DENIED);
    // CreateAlways would truncate, so it is refused even when only read access is asked for.
    EXPECT_EQ(f.Open(p, GENERIC_READ, FILE_SHARE_NONE, Disposition::CreateAlways), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteFile(p), ERROR_ACCESS_DENIED);
    // The refused opens and the refused delete left the four bytes of "data" in place.
    EXPECT_EQ(std::filesystem::file_size(p), 4u);
    ASSERT_EQ(f.Open(p, GENERIC_READ, FILE_SHARE_NONE, Disposition::OpenExisting), ERROR_SUCCESS);
    f.Close();

    ASSERT_EQ(SetFileAttributes(p, FILE_ATTRIBUTE_NORMAL), ERROR_SUCCESS);
    ASSERT_EQ(f.Open(p, GENERIC_WRITE, FILE_SHARE_NONE, Disposition::CreateAlways), ERROR_SUCCESS);
    EXPECT_EQ(f.Write("xy", 2), ERROR_SUCCESS);
    f.Close();
    // CreateAlways truncated the file before "xy" was written.
    EXPECT_EQ(std::filesystem::file_size(p), 2u);
    EXPECT_EQ(DeleteFile(p), ERROR_SUCCESS);
    EXPECT_EQ(DeleteFile(p), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, HiddenIsListedInTheFolderAndSurvivesOtherNames)
{
    auto a = Make("a.ved");
    auto b = Make("b.ved");
    ASSERT_EQ(SetFileAttributes(a, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), ERROR_SUCCESS);
    ASSERT_EQ(SetFileAttributes(b, FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);
    // Setting the same flag again must not add b a second time, as the expected list text shows.
    ASSERT_EQ(SetFileAttributes(b, FILE_ATTRIBUTE_HIDDEN), ERROR_SUCCESS);  // listed once
    uint32_t attrs = 0;
    ASSERT_EQ(GetFileAttributes(a, attrs), ERROR_SUCCESS);
    EXPECT_EQ(attrs, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    std::ifstream list(Root() / ".hidden");
    std::string all((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    // Names are kept in the order they were hidden, each followed by a newline.
    EXPECT_EQ(all, "a.ved\nb.ved\n");

    // Setting NORMAL clears both hidden and read-only on a, while b stays in the list.
    ASSERT_EQ(SetFileAttributes(a, FILE_ATTRIBUTE_NORMAL), ERROR_SUCCESS);
    ASSERT_EQ(GetFileAttributes(a, attrs), ERROR_SUCCESS);
    EXPECT_EQ(attrs, FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(GetFileAttributes(b, attrs), ERROR_SUCCESS);
    EXPECT_EQ(attrs, FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(SetFileAttributes(b, 0), ERROR_SUCCESS);
    // When the last name leaves the list, the .hidden file itself is removed.
    EXPECT_FALSE(std::filesystem::exists(Root() / ".hidden"));  // emptied list goes

    auto dot = Make(".dotfile");
    ASSERT_EQ(GetFileAttributes(dot, attrs), ERROR_SUCCESS);
    // A name starting with a dot counts as hidden without being in the list.
    EXPECT_EQ(attrs, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(SetFileAttributes(Root() / "gone", FILE_ATTRIBUTE_HIDDEN), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, ExclusiveSharingConflictsBetweenProcesses)
{
    auto p = Make("voice.map", "0123456789");
    SharedFile holder;
    ASSERT_EQ(holder.Open(p, GENERIC_READ, FILE_SHARE_NONE, Disposition::OpenExisting), ERROR_SUCCESS);
    // While the holder opens with no sharing, a child is refused even when it offers to share
    // reading.
    EXPECT_EQ(ChildOpens(p, GENERIC_READ, FILE_SHARE_NONE), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ChildOpens(p, GENERIC_READ, FILE_SHARE_READ), ERROR_SHARING_VIOLATION);
    // A truncating open that is refused leaves the holder's data alone.
    SharedFile writer;
    EXPECT_EQ(writer.Open(p, GENERIC_WRITE, FILE_SHARE_NONE, Disposition::CreateAlways), ERROR_SHARING_VIOLATION);
    // The refused CreateAlways did not truncate the holder's ten bytes.
    EXPECT_EQ(std::filesystem::file_size(p), 10u);
    holder.Close();

    EXPECT_EQ(ChildOpens(p, GENERIC_READ, FILE_SHARE_NONE), ERROR_SUCCESS);
    ASSERT_EQ(holder.Open(p, GENERIC_READ, FILE_SHARE_READ, Disposition::OpenExisting), ERROR_SUCCESS);
    EXPECT_EQ(ChildOpens(p, GENERIC_READ, FILE_SHARE_READ), ERROR_SUCCESS);
    // The holder now shares reading, so a child that wants exclusive use conflicts with the open
    // that already exists.
    EXPECT_EQ(ChildOpens(p, GENERIC_READ, FILE_SHARE_NONE), ERROR_SHARING_VIOLATION);

    char buf[16] = {};
    uint32_t got = 0;
    ASSERT_EQ(holder.Read(buf, sizeof buf, got), ERROR_SUCCESS);
    // Read reports the ten bytes that exist, although the buffer holds 16.
    EXPECT_EQ(got, 10u);
    // The holder opened for reading only, so Write is refused.
    EXPECT_EQ(holder.Write("x", 1), ERROR_ACCESS_DENIED);
    uint64_t size = 0;
    EXPECT_EQ(holder.Size(size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
}

TEST_F(Files, OpenDispositionsAndMissingPaths)
{
    SharedFile f;
    auto p = Root() / "new.map";
    EXPECT_EQ(f.Open(p, GENERIC_READ, FILE_SHARE_NONE, Disposition::OpenExisting), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(f.Open(Root() / "no" / "x", GENERIC_READ, FILE_SHARE_NONE, Disposition::OpenAlways),
              ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(f.Open(p, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_NONE, Disposition::CreateNew), ERROR_SUCCESS);
    f.Close();
    EXPECT_EQ(f.Open(p, GENERIC_READ, FILE_SHARE_NONE, Disposition::CreateNew), ERROR_FILE_EXISTS);
    // A folder cannot be opened as a file.
    EXPECT_EQ(f.Open(Root(), GENERIC_READ, FILE_SHARE_NONE, Disposition::OpenExisting), ERROR_ACCESS_DENIED);
    // An access mask of zero is rejected as a bad argument.
    EXPECT_EQ(f.Open(p, 0, FILE_SHARE_NONE, Disposition::OpenExisting), ERROR_INVALID_PARAMETER);
}

TEST(HiddenList, ReadsOnlyNamesItCanWriteBack)
{
    // One trailing CR is removed from each line. The name is then dropped if it is empty, still
    // ends in CR, is "." or "..", or holds a slash. A CR inside a name is kept, as in "a\rb".
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"voice.map\nvvoice1.vvd\r\n\n", {"voice.map", "vvoice1.vvd"}},
        {".\n..\nsub/name\nok\n", {"ok"}},
        {"\r\r\nname\r\r\n", {}},
        {"a\rb\n", {"a\rb"}},
    };
    for (const auto& c : cases) {
        const auto names = cx::ParseHiddenList(c.text);
        EXPECT_EQ(names, c.names) << c.text;
        // The names that survive must come back unchanged after formatting and parsing again.
        EXPECT_EQ(cx::ParseHiddenList(cx::FormatHiddenList(names)), names) << c.text;
    }
}
