// Damaged input and failed saves: files cut short or with bytes changed open with a message or
// a sequence and never disturb the song that is open; a save that cannot finish leaves the old
// file byte for byte, and a save killed half-way leaves the old or the new file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "FileIOFixture.h"
#include "seqlib/model/CsqEvent.h"

using namespace fileiotest;

namespace {

// Runs body in a child process; its exit code, or -signal when it was killed.
int InChild(const std::function<int()>& body)
{
    // The child shares nothing with the parent after fork. Messages it collects, limits it sets
    // and a user it switches to stay in the child, and only its exit code comes back.
    const pid_t pid = ::fork();
    // _exit skips atexit handlers and stdio flushing, so the child cannot run the test framework's
    // shutdown or write its output a second time.
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit returns its code, 0 to 255. A killed child returns the negative signal number,
    // for example -9 for SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

TEST_F(FileIOTest, ASequenceFileCutOrChangedAnywhereOpensOrIsRefused)
{
    std::unique_ptr<CSequence> song = RichSong({2, 3, true});
    const std::string path = (Root() / "song.mid").string();
    ASSERT_EQ(io->SaveFile(path, song.get(), SaveOptions()), 1);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // A file of more than 1000 bytes gives the two loops below many cuts and changes to try.
    ASSERT_GT(bytes.size(), 1000u);
    // The song that is open, and the application's pre-measure, stay as they are.
    std::unique_ptr<CSequence> open = RichSong({1, 2, false});
    // These are distinct, non-default pre-measure values, so any change an open makes to the
    // settings shows up in the comparison with settingsBefore.
    system.preMeasure = 7;
    system.storedPreMeasure = 5;
    const std::string openBefore = Describe(open.get());
    const tagSystemSettings settingsBefore = system;
    int opened = 0, refused = 0;
    // Each image is opened on its own. A refused open must leave a message and the settings
    // untouched; an accepted one is counted.
    auto attempt = [&](const std::vector<uint8_t>& image) {
        boxes.texts.clear();
        std::unique_ptr<CSequence> s = io->OpenImage(image.data(), image.size());
        if (s) {
            ++opened;
            // Restoring the settings after a success means every attempt starts from the same
            // settings, so a refusal that follows is compared fairly.
            system = settingsBefore;  // an open that succeeds takes the file's pre-measure
        } else {
            ++refused;
            EXPECT_FALSE(boxes.texts.empty());
            EXPECT_EQ(system, settingsBefore);
        }
    };
    // Every prefix of the file, from 0 bytes up to one byte short of the whole, is tried; the
    // complete file is not.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    // Every third byte is changed, one change per copy. The XOR mask moves with the position: at
    // byte 3 it is 0x5D, at byte 6 it is 0x60.
    for (size_t at = 0; at < bytes.size(); at += 3) {
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= static_cast<uint8_t>(0x5A + at);
        attempt(changed);
    }
    // Both outcomes must occur: some damage still yields a sequence, some is refused.
    EXPECT_GT(refused, 0);
    EXPECT_GT(opened, 0);
    // None of the hundreds of opens may touch the song that was already open.
    EXPECT_EQ(Describe(open.get()), openBefore);
}

TEST_F(FileIOTest, DamagedHeadersAndTextsAreRefusedWithTheirMessages)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::string message;
        std::string reason = {};  // what follows the message: why the file cannot be read
    };
    // In a Standard MIDI File header the time division is the big-endian word at bytes 12 and 13,
    // after "MThd", the 4-byte length, the format and the track count.
    auto withDivision = [](uint16_t division) {
        std::vector<uint8_t> b = Smf(1).Track().Track().Note(0, 480, 60).Bytes();
        b[12] = static_cast<uint8_t>(division >> 8);
        b[13] = static_cast<uint8_t>(division);
        return b;
    };
    // Wraps the text in one piece numbered 0 in the file's second track, the form in which the
    // editor stores a track as text.
    auto editorFile = [](const std::string& text) {
        Smf smf(1);
        smf.Track().Track().Text(0, "KX:0000:" + text);
        return smf.Bytes();
    };
    const std::string invalid = "Cannot open the specified file.\n\n-> Invalid File";
    std::vector<uint8_t> longChunk = Smf(1).Track().Bytes();
    // After the 14-byte header come "MTrk" at bytes 14 to 17 and the big-endian length at bytes 18
    // to 21. Byte 21 is therefore the length's low byte.
    longChunk[21] = 0x7F;  // the track claims more bytes than there are
    // A track whose last event breaks off.
    const std::vector<uint8_t> brokenEvent = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0,
                                              'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x00, 0x90, 60};
    // A message is matched only as a prefix: the reason may go on, as in "claims", followed by
    // counts. The editor-file case has no reason, only its message.
    const Case cases[] = {
        {"a division of 0", withDivision(0), invalid, "\n\nits time division is 0"},
        {"a timecode division", withDivision(0xE728), invalid, "\n\nits time division counts timecode frames"},
        {"a chunk past the end", longChunk, invalid, "\n\nit is cut short: the track chunk at byte 14 claims"},
        {"no MIDI at all", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, invalid,
         "\n\nit is not a MIDI file (it does not begin with \"MThd\")"},
        {"an event that breaks off", brokenEvent, invalid, "\n\ntrack 1 is damaged"},
        {"positions running backwards",
         editorFile("[Common]\nVersion=QBK202\n[EventList]\n100=EOS\n50=ID#0000\n[ID#0000]\nType=Singer\n"),
         "Invalid CANTORIX MIDI file !"},
        {"an empty image", {}, invalid, "\n\nthe file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.texts.clear();
        EXPECT_EQ(io->OpenImage(c.image.data(), c.image.size()), nullptr);
        ASSERT_FALSE(boxes.texts.empty());
        // rfind with a start of 0 tests whether the last message begins with message plus reason.
        EXPECT_EQ(boxes.texts.back().rfind(c.message + c.reason, 0), 0u) << boxes.texts.back();
    }
}

TEST_F(FileIOTest, ABlockFileCutAnywhereGivesTracksOrNone)
{
    std::unique_ptr<CSequence> song = RichSong({3, 3, true});
    const std::string path = (Root() / "song.qbk").string();
    ASSERT_EQ(io->SaveBlockFile(path, song.get()), 1);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const std::string cutPath = (Root() / "cut.qbk").string();
    size_t most = 0;
    // Cuts fall every 7 bytes. A cut file may yield fewer tracks but never more than the three
    // saved.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        WriteFile("cut.qbk", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        std::vector<std::unique_ptr<CSequenceObject>> tracks = io->LoadBlockFile(cutPath);
        EXPECT_LE(tracks.size(), 3u);
        most = std::max(most, tracks.size());
        // Messages are cleared on each round, so the boxes do not fill up across hundreds of
        // loads.
        boxes.texts.clear();
    }
    // Since the loop never loads the whole file, reaching 3 shows that a file cut short near its
    // end still yields all three tracks.
    EXPECT_EQ(most, 3u);
    // A file that does not exist yields an empty list of tracks.
    EXPECT_TRUE(io->LoadBlockFile((Root() / "missing.qbk").string()).empty());
}

TEST_F(FileIOTest, ASaveThatCannotFinishLeavesTheOldFile)
{
    std::unique_ptr<CSequence> oldSong = RichSong({2, 3, true});
    std::unique_ptr<CSequence> newSong = RichSong({8, 30, true});
    const std::filesystem::path folder = Root() / "songs";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "song.mid").string();
    const std::string block = (folder / "song.qbk").string();
    ASSERT_EQ(io->SaveFile(path, oldSong.get(), SaveOptions()), 1);
    ASSERT_EQ(io->SaveBlockFile(block, oldSong.get()), 1);
    const std::vector<uint8_t> oldBytes = ReadBytes(path);
    const std::vector<uint8_t> oldBlock = ReadBytes(block);

    // A selector other than the format-1 writer's saves nothing and says so.
    tagMidiStreamSettings format0 = SaveOptions();
    format0.format = 0;
    boxes.texts.clear();
    // The failed save returns 0 and shows exactly one message, prefixed as below, and the file on
    // disk keeps its old bytes.
    EXPECT_EQ(io->SaveFile(path, newSong.get(), format0), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].rfind("Failed to save Cantorix MIDI file !\n\n-> ", 0), 0u);
    EXPECT_EQ(ReadBytes(path), oldBytes);

    // A file-size limit stops the writers half-way.
    const int limited = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 2048 bytes on any file the child writes. Ignoring SIGXFSZ makes
        // a write past the limit fail with an error instead of killing the child, so the writers
        // see the failure.
        rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        boxes.texts.clear();
        const int saved = io->SaveFile(path, newSong.get(), SaveOptions());
        const bool told = !boxes.texts.empty() && boxes.texts[0].rfind("Failed to save Cantorix MIDI file !", 0) == 0;
        const int blockSaved = io->SaveBlockFile(block, newSong.get());
        // The child reports 0 only when both saves failed and the MIDI save showed its message.
        // The parent then checks on disk that both old files are intact.
        return saved == 0 && told && blockSaved == 0 ? 0 : 1;
    });
    EXPECT_EQ(limited, 0);
    EXPECT_EQ(ReadBytes(path), oldBytes);
    EXPECT_EQ(ReadBytes(block), oldBlock);

    // A folder the user may not write to.
    std::filesystem::permissions(Root(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    // The folder keeps read and search but loses write for everyone, so no file, temporary or
    // final, can be created or replaced in it. The root above it lets others search through to the
    // folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const int readOnly = InChild([&] {
        // The superuser writes anywhere: the save runs as nobody.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            // 2 sets apart a child that could not drop its privileges from one whose save went
            // wrong.
            return 2;
        }
        boxes.texts.clear();
        const int saved = io->SaveFile(path, newSong.get(), SaveOptions());
        const bool told = boxes.texts.size() == 1 && boxes.texts[0].rfind("Failed to save Cantorix MIDI file !", 0) == 0;
        return saved == 0 && told && io->SaveBlockFile(block, newSong.get()) == 0 ? 0 : 1;
    });
    EXPECT_EQ(readOnly, 0);
    // Owner write is restored before the checks, so the fixture can clean up the folder
    // afterwards.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadBytes(path), oldBytes);
    EXPECT_EQ(ReadBytes(block), oldBlock);
    // The folder holds only the two original files: a failed save leaves no temporary or partial
    // file behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(entry.path().filename() == "song.mid" || entry.path().filename() == "song.qbk") << entry.path();
    }
}

TEST_F(FileIOTest, ASaveKilledHalfWayLeavesTheOldOrTheNewFile)
{
    std::unique_ptr<CSequence> a = RichSong({2, 3, true});
    std::unique_ptr<CSequence> b = RichSong({6, 40, true});
    const std::string aPath = (Root() / "a.mid").string(), bPath = (Root() / "b.mid").string();
    // Each song is saved once on its own to learn its exact bytes; song.mid then starts as a's
    // file.
    ASSERT_EQ(io->SaveFile(aPath, a.get(), SaveOptions()), 1);
    ASSERT_EQ(io->SaveFile(bPath, b.get(), SaveOptions()), 1);
    const std::vector<uint8_t> aBytes = ReadBytes(aPath), bBytes = ReadBytes(bPath);
    const std::string path = (Root() / "song.mid").string();
    ASSERT_EQ(io->SaveFile(path, a.get(), SaveOptions()), 1);
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child saves in a loop without end, b first (i is 0), then a, until it is killed.
            for (int i = 0;; ++i) {
                io->SaveFile(path, i % 2 ? a.get() : b.get(), SaveOptions());
            }
        }
        // The wait grows by 97 ms each round, from 150 ms to 635 ms in round 5, so the kills land
        // at different points of a save.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 97 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::vector<uint8_t> now = ReadBytes(path);
        // After a kill the file must be exactly one of the two whole files, never a mixture or a
        // truncation.
        EXPECT_TRUE(now == aBytes || now == bBytes) << "round " << round << ": " << now.size() << " bytes";
    }
    // And the next save still puts the new file in place.
    ASSERT_EQ(io->SaveFile(path, a.get(), SaveOptions()), 1);
    EXPECT_EQ(ReadBytes(path), aBytes);
}
