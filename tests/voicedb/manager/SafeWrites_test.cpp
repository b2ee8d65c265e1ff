// What a failed write, a full disk, a file in use and a user without write access do to the
// manager's files: nothing that was there is lost, and reading goes on; a database replaced by a
// move or copy is never shortened under an engine that has it mapped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/KilledWriter.h"
#include "support/PeerProcess.h"
#include "VoiceFixture.h"
#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"
#include "platform/SharedFile.h"
#include "voicedb/FileWorker.h"
#include "voicedb/Registrations.h"

namespace fs = std::filesystem;

namespace {

// Both constants go to the FileWorker calls as options; they differ only in the first field, which
// these tests set to 1 for map files and 0 for a plain file.
constexpr FileWorkerOptions kUnprotected{0, 0};
constexpr FileWorkerOptions kProtectedOnly{1, 0};

using cxtest::FileSizeLimit;

// Collects the bare names, not paths, of entries directly in folder that cx::IsReplaceTemp
// recognises as temporary files of a replacing write; subfolders are not searched. The tests
// expect it to come back empty after every write, whether that write failed or not.
std::vector<std::string> TempFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (cx::IsReplaceTemp(name)) names.push_back(name);
    }
    return names;
}

using cxtest::DeadPid;

class SafeWritesTest : public cxtest::VoiceFixture {
protected:
    // Full path of a file directly in the fixture's voice folder.
    std::string PathOf(const std::string& name) const { return m_voiceDir + "/" + name; }
};

TEST_F(SafeWritesTest, AWriteThatFailsMidwayLeavesTheOldFileByteForByte)
{
    CFileWorker worker;
    struct Case {
        const char* what;
        const char* name;
        FileWorkerOptions options;
        size_t newSize;
    };
    // Every new size (131104, 20000 and 5000 bytes) is above the 1000-byte limit set below, so
    // each write runs out of room, while the short old text fits.
    const Case cases[] = {
        {"voice map", "voice.map", kProtectedOnly, 131104},
        {"virtual voice", "vvoice1.vvd", kProtectedScrambled, 20000},
        {"plain file", "regtmp", kUnprotected, 5000},
    };
    for (const Case& c : cases) {
        const std::string path = PathOf(c.name);
        const std::string old = std::string(c.what) + " as it was\r\n";
        uint32_t time = 0;
        ASSERT_EQ(FileWorkerWrite(old.data(), uint32_t(old.size()), c.options, path, &time), 0) << c.what;
        const std::string before = FileBytes(path);
        uint32_t attributes = 0;
        // Attributes and the time returned through time are kept so the failed write can be shown
        // to leave them unchanged as well as the bytes.
        cx::GetFileAttributes(path, attributes);
        const uint32_t timeBefore = time;

        const std::string big(c.newSize, 'n');
        int rc = 0;
        {
            // The limit is scoped to this block so that it is lifted before the retry further
            // down.
            FileSizeLimit limit(1000);
            rc = FileWorkerWrite(big.data(), uint32_t(big.size()), c.options, path, &time);
        }
        // FileWorkerWrite reports the refused write as 1, with ERROR_DISK_FULL as its last error.
        EXPECT_EQ(rc, 1) << c.what;
        EXPECT_EQ(FileWorkerLastError(), cx::ERROR_DISK_FULL) << c.what;
        EXPECT_EQ(FileBytes(path), before) << c.what;
        uint32_t after = 0;
        cx::GetFileAttributes(path, after);
        EXPECT_EQ(after, attributes) << c.what;
        EXPECT_EQ(time, timeBefore) << c.what;
        EXPECT_TRUE(TempFilesIn(m_voiceDir).empty()) << c.what;

        // With room again the same write goes through whole.
        ASSERT_EQ(FileWorkerWrite(big.data(), uint32_t(big.size()), c.options, path, &time), 0) << c.what;
        EXPECT_EQ(FileBytes(path).size(), big.size()) << c.what;
    }
}

TEST_F(SafeWritesTest, AFailedRenameOrSaveKeepsTheVirtualVoiceAndTheMap)
{
    // Init must succeed before AddVoice, which returns the new virtual voice number, always
    // positive on success.
    ASSERT_EQ(Manager().Init(), 0);
    const int number = AddVoice("V1", 0, "Alto");
    ASSERT_GT(number, 0);
    const std::string voiceFile = Manager().VirtualVoicePath(number);
    const std::string voiceBefore = FileBytes(voiceFile);
    const std::string mapBefore = FileBytes(VoiceMapPath());

    CParameterList list;
    ASSERT_EQ(Manager().ReadVirtualVoice(0, 0, list), 0);
    // A 4000-character name makes the rewritten voice file larger than the 2000-byte limit set
    // below.
    list.SetValue("VOICENAME", std::string(4000, 'L'));
    {
        FileSizeLimit limit(2000);
        EXPECT_EQ(Manager().WriteVirtualVoice(0, 0, list), 1);
        // The map rewrite also fails under that limit, since a whole map image is 131104 bytes.
        EXPECT_EQ(Manager().SetVoiceCell(0, 5, number, true), 1);
    }
    EXPECT_EQ(FileBytes(voiceFile), voiceBefore);
    EXPECT_EQ(FileBytes(VoiceMapPath()), mapBefore);
    EXPECT_TRUE(TempFilesIn(m_voiceDir).empty());
    CParameterList back;
    // Reading back shows the old file still parses whole: the name is the original one and a
    // parameter the edit never touched is still present.
    ASSERT_EQ(Manager().ReadVirtualVoice(0, 0, back), 0);
    ASSERT_NE(back.FindItem("VOICENAME"), nullptr);
    EXPECT_EQ(back.FindItem("VOICENAME")->value, "Alto");
    EXPECT_NE(back.FindItem("Harmonics"), nullptr);
}

TEST_F(SafeWritesTest, AKilledWritersTemporaryFileGoesAtTheNextWriteALiveOneStays)
{
    CFileWorker worker;
    const std::string path = PathOf("voice.map");
    ASSERT_EQ(FileWorkerWrite("old", 3, kProtectedOnly, path, nullptr), 0);
    // A temporary file's name is a leading dot, the target name, the replace mark, the writer's
    // process id and a serial number; this one names a process that no longer exists.
    const std::string stale = PathOf(".voice.map" + std::string(cx::kReplaceTempMark) + std::to_string(DeadPid()) + "-0");
    // This one carries the test's own process id, so its writer counts as alive.
    const std::string live = PathOf(".voice.map" + std::string(cx::kReplaceTempMark) + std::to_string(::getpid()) + "-9999");
    WriteFile(stale, "torn");
    WriteFile(live, "busy");
    cx::SharedFile holder;  // a writer in progress holds its temporary file
    // Opening it with no sharing keeps it held while the next write runs.
    ASSERT_EQ(holder.Open(live, cx::GENERIC_WRITE, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);

    // This write removes the dead writer's leftover but leaves the live one.
    ASSERT_EQ(FileWorkerWrite("new", 3, kProtectedOnly, path, nullptr), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(FileBytes(path), "new");

    // The backup and the folder listings never take a temporary file for one of the folder's own.
    std::vector<std::string> names;
    ASSERT_TRUE(vdb::ListFiles(m_voiceDir, names));
    // The live temporary file still exists at this point, so the single name shows that ListFiles
    // passes over it.
    EXPECT_EQ(names, std::vector<std::string>{"voice.map"});
}

TEST_F(SafeWritesTest, ReadingNeedsNoFreeSpace)
{
    CFileWorker worker;
    // Two protected files: a read that unprotected one of them would rewrite the folder's
    // ".hidden" list, which a full disk refuses.
    for (const char* name : {"vvoice1.vvd", "vvoice2.vvd"}) {
        const std::string text = std::string("\"VOICENAME\" = \"") + name + "\"\r\n";
        ASSERT_EQ(FileWorkerWrite(text.data(), uint32_t(text.size()), kProtectedScrambled, PathOf(name), nullptr), 0);
    }
    // FileSizeLimit(0) lets no file grow for as long as full lives, which is to the end of the
    // test.
    FileSizeLimit full(0);
    for (const char* name : {"vvoice1.vvd", "vvoice2.vvd"}) {
        std::string text;
        uint32_t time = 0;
        // A return of 0, the name in the text and a nonzero time show that the read completed in
        // full.
        EXPECT_EQ(FileWorkerRead(text, kProtectedScrambled, PathOf(name), &time), 0) << name;
        EXPECT_NE(text.find(name), std::string::npos) << name;
        EXPECT_NE(time, 0u) << name;
    }
}

TEST_F(SafeWritesTest, UnprotectedRequestsGoStraightOnPastAFileInUse)
{
    CFileWorker worker;
    const std::string source = InstallerLeavesVoice("V1", 0, "Alto");
    const std::string parameters = source + "/V1.vvd";
    cx::SharedFile holder;
    // Holding the file with no sharing makes any other open of it fail with a sharing violation.
    ASSERT_EQ(holder.Open(parameters, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);

    const auto start = std::chrono::steady_clock::now();
    std::string text;
    // A file in use gives 2, with ERROR_SHARING_VIOLATION as the last error.
    EXPECT_EQ(FileWorkerRead(text, kUnprotected, parameters, nullptr), 2);
    EXPECT_EQ(FileWorkerLastError(), cx::ERROR_SHARING_VIOLATION);
    ASSERT_EQ(Manager().Init(), 0);
    // AddVoice reports the same 2 when its source file is held.
    EXPECT_EQ(Manager().AddVoice(source, "V1", "V1"), 2);
    // Both calls must give up at once rather than wait and retry; two seconds bounds the pair.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The refused AddVoice neither removed nor moved its source.
    EXPECT_TRUE(fs::exists(parameters));

    holder.Close();
    // Once the holder lets go, the same request succeeds.
    EXPECT_EQ(Manager().AddVoice(source, "V1", "V1"), 0);
}

TEST_F(SafeWritesTest, AUserWhoCanOnlyReadTheMachineRootSeesEveryVoice)
{
    ASSERT_EQ(Manager().Init(), 0);
    AddVoice("V1", 0, "Alto");
    AddVoice("V2", 1, "Bass");
    // The fixture's manager is released so that only the peer process has the folder open.
    m_manager.reset();

    // Others may read and list everything, write nothing.
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        // 0555 and 0444 take write permission from the owner too, so even a reader running as the
        // same user cannot write.
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
    }
    fs::permissions(Root(), fs::perms(0555));
    struct Restore {
        fs::path root;
        // Puts owner read, write and search back on the root folder alone, and does so even when
        // an assertion ends the test early.
        ~Restore() { fs::permissions(root, fs::perms::owner_all, fs::perm_options::add); }
    } restore{Root()};
    // Root ignores file permissions, so as root the peer runs as user id 65534; otherwise -1
    // leaves it as the current user.
    const bool root = ::geteuid() == 0;
    cxtest::PeerProcess reader(VOICEDB_PEER_PATH, {}, root ? 65534 : -1);  // as root: the user "nobody"
    ASSERT_TRUE(reader.Started());
    EXPECT_EQ(reader.Ask("init"), "0");
    // The answer gives the count and then the names, so both voices must be visible to the reader.
    EXPECT_EQ(reader.Ask("allvoice"), "2 Alto Bass");
    reader.CloseInput();
    // Closing its input ends the peer, which must then exit with 0 within the 5000 passed to Wait.
    EXPECT_EQ(reader.Wait(5000), 0);
}

// A folder on another file system than the machine root (the memory file system), removed
// with the object; empty when there is none.
class OtherFileSystemFolder {
public:
    // Creates the folder only when /dev/shm is on a different device than near; if either stat
    // fails or the devices match, path() stays empty and callers skip the cross-file-system cases.
    explicit OtherFileSystemFolder(const std::string& near)
    {
        char pattern[] = "/dev/shm/cxmove-XXXXXX";
        struct stat a {}, b {};
        if (::stat(near.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return;
        // mkdtemp replaces the XXXXXX of pattern in place, which is why pattern is a writable
        // array.
        if (::mkdtemp(pattern)) m_path = pattern;
    }
    ~OtherFileSystemFolder()
    {
        // Errors are ignored because the error_code overload of remove_all does not throw, and a
        // destructor must not throw.
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    // Copying is deleted because every copy would remove the same folder.
    OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
    OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The file's bytes through a read-only mapping, as an engine reads a database.
class MappedBytes {
public:
    // Maps the whole file read-only; an empty file or any failed step leaves no mapping, and Read
    // then returns an empty string.
    explicit MappedBytes(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
            // The descriptor is closed right after this line, since a mapping stays valid without
            // its descriptor.
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                m_data = static_cast<const char*>(p);
                m_size = size_t(st.st_size);
            }
        }
        if (fd >= 0) ::close(fd);
    }
    ~MappedBytes()
    {
        if (m_data) ::munmap(const_cast<char*>(m_data), m_size);
    }
    // Copying is deleted so that one mapping is never unmapped twice.
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    // Every byte, read now (a file shortened in place would fault here).
    std::string Read() const { return m_data ? std::string(m_data, m_size) : std::string(); }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
};

TEST_F(SafeWritesTest, MovesAndCopiesReplaceAMappedDatabaseWithoutShorteningIt)
{
    // Built beside the voice folder, so the "across file systems" cases get a source on another
    // device.
    OtherFileSystemFolder other(m_voiceDir);
    // Sources on the same file system sit in a folder under the test root, outside the voice
    // folder.
    const std::string sameFolder = (Root() / "incoming").string();
    fs::create_directories(sameFolder);
    struct Case {
        const char* what;
        bool move;
        bool acrossFileSystems;
    };
    const Case cases[] = {
        {"move", true, false},
        {"move across file systems", true, true},
        {"copy", false, false},
        {"copy across file systems", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.acrossFileSystems && other.path().empty()) {
            std::printf("no second file system: %s not run\n", c.what);
            continue;
        }
        const std::string target = PathOf("singer.ddb");
        const std::string source = (c.acrossFileSystems ? other.path() : sameFolder) + "/singer.ddb";
        // The old database is 256 KiB and the new one a few bytes, so a target shortened in place
        // would leave the mapping far longer than the file.
        const std::string old(256 * 1024, 'o');
        WriteOutside(target, old);
        WriteOutside(source, "new, and much shorter");
        // The mapping is taken before the replace, the way an engine that opened the old database
        // would hold it.
        const MappedBytes engine(target);

        ASSERT_TRUE(c.move ? vdb::MoveFileReplacing(source, target) : vdb::CopyFileReplacing(source, target));
        EXPECT_EQ(FileBytes(target), "new, and much shorter");
        // Getting all 256 KiB of old content back shows that the mapped file was replaced by
        // another file, not rewritten in place.
        EXPECT_EQ(engine.Read(), old);  // the engine keeps the database it opened
        // A move removes its source; a copy leaves it.
        EXPECT_EQ(fs::exists(source), !c.move);
        EXPECT_TRUE(TempFilesIn(m_voiceDir).empty());
    }
}

TEST_F(SafeWritesTest, AMoveAcrossFileSystemsThatFailsMidwayKeepsBothFiles)
{
    OtherFileSystemFolder other(m_voiceDir);
    if (other.path().empty()) GTEST_SKIP() << "no second file system";
    const std::string target = PathOf("singer.ddb");
    const std::string source = other.path() + "/singer.ddb";
    WriteOutside(target, "the installed database");
    // The 20000-byte source cannot be written in full under the 1000-byte limit below, so copying
    // it across devices fails partway.
    const std::string incoming(20000, 'n');
    WriteOutside(source, incoming);
    bool moved = true;
    {
        FileSizeLimit limit(1000);
        moved = vdb::MoveFileReplacing(source, target);
    }
    EXPECT_FALSE(moved);
    // Neither side loses anything: the target keeps its old content and the source stays whole.
    EXPECT_EQ(FileBytes(target), "the installed database");
    EXPECT_EQ(FileBytes(source), incoming);
    EXPECT_TRUE(TempFilesIn(m_voiceDir).empty());
}

}  // namespace
