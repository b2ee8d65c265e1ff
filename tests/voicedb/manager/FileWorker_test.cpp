/*
 * These tests drive the file worker's free functions, which read, write and delete files while a
 * CFileWorker is alive. The fixture creates a CFileWorker before each test and destroys it after.
 * Protected writes leave the file read-only and hidden and return its time value. A read with a
 * matching time skips the file. Scrambled options store bytes XORed with kScrambleKey. Busy files
 * are waited for, measured on an installed manual clock, and a stop call ends the wait. The return
 * codes the tests pin down are 9 for a missing file, -3 for an empty path, 1 for a failed transfer
 * and 2 for a busy file.
 */
#include "voicedb/FileWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/PeerProcess.h"
#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/SharedFile.h"
#include "platform/TestMachineRoot.h"

namespace fs = std::filesystem;

namespace {

// Both fields zero: the tests show such a write keeps the file's attributes and does not clear
// read-only.
constexpr FileWorkerOptions kPlain{0, 0};
// First field set: writes end with the file read-only and hidden, and reads skip a file whose time
// equals the caller's.
constexpr FileWorkerOptions kProtected{1, 0};

class FileWorkerTest : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        // The base set-up runs first, and TearDown reverses the order, so the worker lives only
        // inside the test's machine root.
        TestMachineRoot::SetUp();
        m_worker = std::make_unique<CFileWorker>();
    }
    void TearDown() override
    {
        m_worker.reset();
        TestMachineRoot::TearDown();
    }

    std::string PathOf(const std::string& name) const { return (Root() / name).string(); }

    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file in binary; a file that cannot be opened yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Rewrites a file as another program would, with a last-write time that surely differs.
    static void RewriteOutside(const std::string& path, const std::string& bytes)
    {
        // The attributes are cleared first: a protected file is read-only, and the truncating open
        // below would otherwise fail.
        ASSERT_EQ(cx::SetFileAttributes(path, 0), 0);
        const auto before = fs::last_write_time(path);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        // The new time is set from the old time plus 2 s rather than left to the write, which
        // could fall on the same time value as before.
        fs::last_write_time(path, before + std::chrono::seconds(2));
    }

    static uint32_t Attributes(const std::string& path)
    {
        uint32_t attributes = 0;
        EXPECT_EQ(cx::GetFileAttributes(path, attributes), 0);
        // Only the read-only and hidden bits are kept, so other attribute bits cannot affect the
        // comparisons.
        return attributes & (cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN);
    }

    std::unique_ptr<CFileWorker> m_worker;
};

TEST_F(FileWorkerTest, ProtectedWriteCreatesAReadOnlyHiddenFileAndTracksItsTime)
{
    const std::string path = PathOf("voice.map");
    const std::string data = "0123456789";
    uint32_t time = 0;
    ASSERT_EQ(FileWorkerWrite(data.data(), uint32_t(data.size()), kProtected, path, &time), 0);
    EXPECT_EQ(FileBytes(path), data);
    EXPECT_EQ(Attributes(path), cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN);
    uint32_t fileTime = 0;
    ASSERT_TRUE(FileTimeValue(path, &fileTime));
    EXPECT_NE(time, 0u);
    // The time handed back by the write is the file's own time value, as FileTimeValue reads it.
    EXPECT_EQ(time, fileTime);

    // A second write over the protected file works and leaves it protected again.
    const std::string next = "abc";
    // This write succeeds although the file is read-only from the first write.
    ASSERT_EQ(FileWorkerWrite(next.data(), uint32_t(next.size()), kProtected, path, &time), 0);
    EXPECT_EQ(FileBytes(path), next);
    EXPECT_EQ(Attributes(path), cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN);

    // A plain write leaves a new file as it is.
    const std::string plain = PathOf("plain.txt");
    // A null time pointer is accepted.
    ASSERT_EQ(FileWorkerWrite(data.data(), uint32_t(data.size()), kPlain, plain, nullptr), 0);
    EXPECT_EQ(Attributes(plain), 0u);
}

TEST_F(FileWorkerTest, AnUnchangedProtectedFileIsNotReadAgain)
{
    const std::string path = PathOf("voice.map");
    const std::string data = "first content";
    uint32_t time = 0;
    ASSERT_EQ(FileWorkerWrite(data.data(), uint32_t(data.size()), kProtected, path, &time), 0);

    char buffer[32];
    // The 'x' filler shows which bytes a read actually wrote.
    std::memset(buffer, 'x', sizeof buffer);
    // The time still equals the file's, so the read returns 0 without touching the buffer.
    ASSERT_EQ(FileWorkerRead(buffer, sizeof buffer, kProtected, path, &time), 0);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");  // skipped: the caller has it already

    uint32_t zero = 0;
    // A zero time never matches, so the file is read, only its 13 bytes are copied, and the file's
    // time is returned.
    ASSERT_EQ(FileWorkerRead(buffer, sizeof buffer, kProtected, path, &zero), 0);
    EXPECT_EQ(std::string(buffer, data.size()), data);
    EXPECT_EQ(buffer[data.size()], 'x');  // the rest of the buffer is left alone
    EXPECT_EQ(zero, time);

    // The rewrite changes the time and clears the attributes, so the held time no longer matches.
    RewriteOutside(path, "second content");
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_EQ(FileWorkerRead(buffer, sizeof buffer, kProtected, path, &time), 0);
    EXPECT_STREQ(buffer, "second content");
    uint32_t fileTime = 0;
    ASSERT_TRUE(FileTimeValue(path, &fileTime));
    EXPECT_EQ(time, fileTime);
    // The read put the protection back that the outside rewrite removed.
    EXPECT_EQ(Attributes(path), cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(FileWorkerTest, MissingFilesAndEmptyPaths)
{
    const std::string missing = PathOf("nothing.vvd");
    char buffer[8] = {};
    std::string text;
    uint32_t time = 0;
    // A missing file gives 9 and leaves the time unchanged.
    EXPECT_EQ(FileWorkerRead(buffer, sizeof buffer, kProtected, missing, &time), 9);
    EXPECT_EQ(FileWorkerRead(text, kPlain, missing, nullptr), 9);
    EXPECT_EQ(FileWorkerDelete(missing), 9);
    EXPECT_EQ(time, 0u);

    // An empty path gives -3 for every call.
    EXPECT_EQ(FileWorkerRead(buffer, sizeof buffer, kProtected, "", &time), -3);
    EXPECT_EQ(FileWorkerRead(text, kPlain, "", nullptr), -3);
    EXPECT_EQ(FileWorkerWrite("a", 1, kProtected, "", &time), -3);
    EXPECT_EQ(FileWorkerDelete(""), -3);

    // Deleting clears the protection first.
    ASSERT_EQ(FileWorkerWrite("a", 1, kProtected, missing, &time), 0);
    // Delete succeeds on a read-only, hidden file.
    EXPECT_EQ(FileWorkerDelete(missing), 0);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(FileWorkerTest, ScrambledFilesHoldScrambledBytesAndReadBackWhole)
{
    const std::string path = PathOf("vvoice1.vvd");
    // The text mixes tab, CR, LF and blanks, which are at or below 0x20, with bytes above 0x7F.
    const std::string text = "\"VOICENAME\" = \"Mika \xE3\x83\x9F\xE3\x82\xAB\"\r\n\"Noise\" = \"64\"\r\n\t\"Path\" = \"a/b\\\\c\"\r\n";
    std::string source = text;
    uint32_t time = 0;
    ASSERT_EQ(FileWorkerWrite(source.data(), uint32_t(source.size()), kProtectedScrambled, path, &time), 0);
    // Scrambling works on a copy, not the caller's buffer.
    EXPECT_EQ(source, text);  // the caller's data stays plain

    const std::string stored = FileBytes(path);
    ASSERT_EQ(stored.size(), text.size());
    // Bytes at or below 0x20 are stored unchanged. Every other byte is stored XORed with the key
    // and must still land above 0x20.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto plain = static_cast<uint8_t>(text[i]);
        const auto onDisk = static_cast<uint8_t>(stored[i]);
        if (plain <= 0x20) {
            EXPECT_EQ(onDisk, plain) << i;
        } else {
            EXPECT_EQ(onDisk, plain ^ kScrambleKey) << i;
            EXPECT_GT(onDisk, 0x20) << i;
        }
    }

    std::string whole;
    uint32_t readTime = 0;
    // The whole-file read undoes the scrambling.
    ASSERT_EQ(FileWorkerRead(whole, kProtectedScrambled, path, &readTime), 0);
    EXPECT_EQ(whole, text);

    // A whole-file read appends, in 255-byte chunks, to what the text held.
    std::string big(1000, 'q');
    // 254 is the last index of the first 255-byte chunk and 255 is the first of the second, so the
    // markers catch a misjoined boundary; 1000 bytes is 3 × 255 + 235.
    big[254] = 'A';
    big[255] = 'B';
    const std::string bigPath = PathOf("big.ved");
    ASSERT_EQ(FileWorkerWrite(big.data(), uint32_t(big.size()), kProtectedScrambled, bigPath, nullptr), 0);
    // The text is not cleared first: the read appends after "head:".
    std::string appended = "head:";
    ASSERT_EQ(FileWorkerRead(appended, kProtectedScrambled, bigPath, nullptr), 0);
    EXPECT_EQ(appended, "head:" + big);
}

TEST(ScrambleBytes, LeavesControlBytesAndBlankAndUndoesItself)
{
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    std::vector<uint8_t> once = all;
    // Every byte value 0 to 255 is scrambled once.
    ScrambleBytes(once.data(), once.size());
    for (int i = 0; i <= 0x20; ++i) EXPECT_EQ(once[i], i) << i;  // blank, tab, CR, LF ...
    std::vector<uint8_t> twice = once;
    // Scrambling twice restores each byte whose first result stayed above 0x20.
    ScrambleBytes(twice.data(), twice.size());
    int lost = 0;
    for (int i = 0x21; i < 256; ++i) {
        if (once[i] > 0x20) {
            EXPECT_EQ(twice[i], i) << i;
        } else {
            ++lost;
            // A byte whose scrambled value would fall to 0x20 or below is not restored; only '<'
            // does so.
            EXPECT_EQ(i, '<');  // the one byte of text that the rule cannot keep
        }
    }
    EXPECT_EQ(lost, 1);
}

TEST_F(FileWorkerTest, AFailedTransferReportsAnErrorAndKeepsDataAndTime)
{
    // A folder where the file should be: its status is found, but reading it fails.
    const std::string folder = PathOf("voice.map");
    // A folder in the file's place: its status is found, so the code is 1 rather than 9.
    fs::create_directory(folder);
    char buffer[16];
    std::memset(buffer, 'k', sizeof buffer);
    uint32_t time = 12345;
    EXPECT_EQ(FileWorkerRead(buffer, sizeof buffer, kProtected, folder, &time), 1);
    EXPECT_EQ(time, 12345u);
    // On failure, both the time and the buffer keep their old contents.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'k'));
    std::string text = "kept";
    EXPECT_EQ(FileWorkerRead(text, kProtected, folder, &time), 1);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(time, 12345u);

    // A write into a missing folder.
    EXPECT_EQ(FileWorkerWrite("abc", 3, kProtected, PathOf("no/such/folder/voice.map"), &time), 1);
    // A failed write leaves the time as it was.
    EXPECT_EQ(time, 12345u);

    // A plain write over a read-only file.
    const std::string locked = PathOf("locked.vvd");
    ASSERT_EQ(FileWorkerWrite("old", 3, kProtected, locked, nullptr), 0);
    // A plain write does not clear read-only, so it fails with 1 and the old bytes stay.
    EXPECT_EQ(FileWorkerWrite("new", 3, kPlain, locked, &time), 1);
    EXPECT_EQ(FileBytes(locked), "old");
    EXPECT_EQ(time, 12345u);
}

TEST_F(FileWorkerTest, ABusyFileGivesUpAfterThreeMinutesOfTheClock)
{
    const std::string path = PathOf("expression.map");
    uint32_t time = 0;
    // The file is written plain, without read-only and hidden.
    ASSERT_EQ(FileWorkerWrite("old!", 4, kPlain, path, nullptr), 0);
    cx::SharedFile holder;
    // The handle is opened with no sharing, so the worker's own opens find the file busy.
    ASSERT_EQ(holder.Open(path, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);

    // The manual clock starts at 5000. The guard from Install is held for the rest of the test, so
    // waits are measured on this clock.
    cx::ManualClock clock(5000);
    auto installed = clock.Install();
    const uint32_t start = clock.Tick();
    EXPECT_EQ(FileWorkerWrite("new!", 4, kProtected, path, &time), 2);
    const uint32_t waited = clock.Tick() - start;
    EXPECT_GT(waited, kFileBusyTimeout);
    // The request gives up only once more than kFileBusyTimeout ticks have passed, and less than
    // 100 ticks later.
    EXPECT_LT(waited, kFileBusyTimeout + 100);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(FileBytes(path), "old!");
    char buffer[4] = {};
    EXPECT_EQ(FileWorkerRead(buffer, 4, kProtected, path, &time), 2);
    // Read and delete give up with the same code 2 as the write.
    EXPECT_EQ(FileWorkerDelete(path), 2);
    EXPECT_TRUE(fs::exists(path));

    // Released within the time, the request goes through.
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        const uint32_t from = clock.Tick();
        while (clock.Tick() - from < 60000) std::this_thread::yield();
        holder.Close();
        released = true;
    });
    EXPECT_EQ(FileWorkerWrite("new!", 4, kProtected, path, &time), 0);
    releaser.join();
    // The write's success came after the release, not before it.
    EXPECT_TRUE(released.load());
    EXPECT_EQ(FileBytes(path), "new!");
}

TEST_F(FileWorkerTest, AFileHeldByAnotherProcessIsWaitedFor)
{
    const std::string path = PathOf("voice.map");
    ASSERT_EQ(FileWorkerWrite("old!", 4, kPlain, path, nullptr), 0);
    cxtest::PeerProcess peer(VOICEDB_PEER_PATH, {});
    ASSERT_TRUE(peer.Started());
    // The peer answers "held" once it has the file open.
    ASSERT_EQ(peer.Ask("hold " + path), "held");

    auto write = std::async(std::launch::async, [&] { return FileWorkerWrite("new!", 4, kProtected, path, nullptr); });
    // After 300 ms the write is still pending, so it is waiting rather than failing.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(peer.Ask("unhold"), "ok");
    ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Once the peer lets go, the same request completes with 0.
    EXPECT_EQ(write.get(), 0);
    EXPECT_EQ(FileBytes(path), "new!");
    peer.CloseInput();
    // Closing the peer's input lets it end; it must exit with 0.
    EXPECT_EQ(peer.Wait(5000), 0);
}

TEST_F(FileWorkerTest, StoppingWakesTheWorkerFromTheBusyWaitAndJoinsIt)
{
    const std::string path = PathOf("voice.map");
    ASSERT_EQ(FileWorkerWrite("old!", 4, kPlain, path, nullptr), 0);
    cx::SharedFile holder;
    ASSERT_EQ(holder.Open(path, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);

    auto write = std::async(std::launch::async, [&] { return FileWorkerWrite("new!", 4, kProtected, path, nullptr); });
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const auto before = std::chrono::steady_clock::now();
    // Stop returns 0 within a second even while a request is in its busy wait.
    EXPECT_EQ(FileWorkerStop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_FALSE(FileWorkerRunning());
    ASSERT_EQ(write.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    // The interrupted write reports 2 and the file keeps its old bytes.
    EXPECT_EQ(write.get(), 2);
    EXPECT_EQ(FileBytes(path), "old!");

    // Without a worker a request fails at once instead of waiting for ever.
    char buffer[4];
    // With no worker running, the read fails at once with 1.
    EXPECT_EQ(FileWorkerRead(buffer, 4, kPlain, path, nullptr), 1);
    FileWorkerStart();
    EXPECT_TRUE(FileWorkerRunning());
    holder.Close();
    // After restarting and releasing the file, the same read succeeds.
    EXPECT_EQ(FileWorkerRead(buffer, 4, kPlain, path, nullptr), 0);
}

TEST_F(FileWorkerTest, WorkersCountTheirUsersAndRequestsFromManyThreadsAreServedOneByOne)
{
    {
        CFileWorker second;
        // A second CFileWorker finds the worker already running.
        EXPECT_TRUE(FileWorkerRunning());
    }
    // Destroying the second worker does not stop the worker.
    EXPECT_TRUE(FileWorkerRunning());  // the fixture's worker still uses it

    constexpr int kThreads = 4;
    // 4 threads run 20 rounds each, each thread on its own file, vvoice1.vvd to vvoice4.vvd.
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string path = PathOf("vvoice" + std::to_string(t + 1) + ".vvd");
            uint32_t time = 0;
            for (int round = 0; round < kRounds; ++round) {
                // Each round writes a distinct text; for example, thread 2 in round 5 writes the
                // number 2005.
                const std::string text = "\"N\" = \"" + std::to_string(t * 1000 + round) + "\"\r\n";
                if (FileWorkerWrite(text.data(), uint32_t(text.size()), kProtectedScrambled, path, &time) != 0) {
                    ++failures;
                }
                std::string back;
                uint32_t readTime = 0;
                // Each read must return exactly the text that this thread wrote just before.
                if (FileWorkerRead(back, kProtectedScrambled, path, &readTime) != 0 || back != text) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
