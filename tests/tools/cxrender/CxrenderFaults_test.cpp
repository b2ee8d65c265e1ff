// cxrender on an unlucky machine and on hostile songs: a full disk, a read-only file system, a
// file size limit, a second render into a folder, a song too long for a WAVE file, notes
// without a release, lyrics in no known encoding, a killed render's temporary file, a start
// through PATH from another folder. Each case checks the exit code, that the message names the
// file and the reason, that the files that were in the folder survive (or were all replaced),
// and that no temporary file is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/FolderContents.h"
#include "support/KilledWriter.h"
#include "support/SmallDisk.h"
#include "tests/tools/cxrender/RenderFixture.h"

namespace {

namespace fs = std::filesystem;

// A format-0 file at 120 BPM: the body's events, then the end of the track.
std::vector<uint8_t> Song(std::vector<uint8_t> body)
{
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                 static_cast<uint8_t>(body.size())};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// One note of a beat, its lyric given as bytes, after `wait` (a variable-length delta).
std::vector<uint8_t> OneNote(std::vector<uint8_t> lyric, std::vector<uint8_t> wait = {0x00})
{
    std::vector<uint8_t> body = wait;
    body.insert(body.end(), {0xFF, 0x05, static_cast<uint8_t>(lyric.size())});
    body.insert(body.end(), lyric.begin(), lyric.end());
    body.insert(body.end(), {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
    return Song(body);
}

const std::map<std::string, std::string> kOldFiles = {{"01-Track-0.wav", "the track sung before"},
                                                      {"mixdown.wav", "the mixdown made before"}};

void Put(const fs::path& folder, const std::map<std::string, std::string>& files)
{
    fs::create_directories(folder);
    for (const auto& [name, text] : files) std::ofstream(folder / name, std::ios::binary) << text;
}


class CxrenderFaults : public cxtest::RenderMachine {};

TEST_F(CxrenderFaults, AFailedRenderSaysWhichFileAndWhyAndLeavesTheFolderAsItWas)
{
    InstallSingers();
    const fs::path sung = Write("one-note.mid", OneNote({'l', 'a'}));
    // A note 2^28 - 1 ticks in: some 78 hours of song.
    const fs::path endless = Write("endless.mid", OneNote({'l', 'a'}, {0xFF, 0xFF, 0xFF, 0x7F}));
    const fs::path unreleased = Write("unreleased.mid", Song({0x00, 0xFF, 0x05, 2, 'l', 'a', 0x00, 0x90, 60, 100}));
    enum Place { kFolder, kFullDisk, kReadOnlyDisk, kReadOnlyNewFolder, kSizeLimit, kLockedFolder };
    const struct {
        const char* what;
        Place place;
        fs::path song;
        std::vector<std::string> message;  // each piece must be in the output
    } cases[] = {
        {"a full disk", kFullDisk, sung, {"Cannot write ", "01-Track-0.wav: the disk is full"}},
        {"a read-only file system", kReadOnlyDisk, sung, {"Cannot write ", "01-Track-0.wav: the file system is read-only"}},
        {"a new folder on a read-only file system", kReadOnlyNewFolder, sung,
         {"Cannot make the folder ", "/new: the file system is read-only"}},
        {"a file size limit", kSizeLimit, sung, {"Cannot write ", "01-Track-0.wav: the file would exceed the file size limit"}},
        {"another render in the folder", kLockedFolder, sung, {"Another render is writing into "}},
        {"a song longer than a WAVE file holds", kFolder, endless, {"The song lasts 77:40:", "4 GB", "Nothing was written"}},
        {"notes without a release", kFolder, unreleased,
         {"The song has no notes: its 1 note(s) have no release (note-off)"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = Root() / ("out-" + std::to_string(n++));
        std::unique_ptr<cxtest::SmallDisk> disk;
        fs::path view = folder;  // where the test sees the output folder
        fs::path out = folder;   // where the program is told to write
        if (c.place == kFullDisk || c.place == kReadOnlyDisk || c.place == kReadOnlyNewFolder) {
            disk = std::make_unique<cxtest::SmallDisk>(folder, 64 * 1024);
            if (!disk->Available()) {
                std::cout << "[  SKIPPED ] " << c.what << ": " << disk->Why() << "\n";
                continue;
            }
            view = disk->View();
        }
        Put(view, kOldFiles);
        if (c.place == kReadOnlyDisk || c.place == kReadOnlyNewFolder) {
            ASSERT_TRUE(disk->MakeReadOnly());
        }
        if (c.place == kReadOnlyNewFolder) out = folder / "new";
        cxtest::RunOptions options;
        options.withErrors = true;
        if (c.place == kSizeLimit) options.fileSizeLimit = 100000;
        const int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (c.place == kLockedFolder) {
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        const std::vector<std::string> args = {"-o", out.string(), c.song.string()};
        const cxtest::ToolRun run = disk ? disk->Run("cxrender", args, options) : cxtest::RunProgram("cxrender", args, options);
        ::close(lock);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_EQ(run.signal, 0) << run.out;
        for (const std::string& piece : c.message) EXPECT_NE(run.out.find(piece), std::string::npos) << piece << "\n" << run.out;
        // Nothing but the old files, untouched: no partial file, no temporary file.
        EXPECT_EQ(cxtest::FolderContents(view), kOldFiles);
    }
}

TEST_F(CxrenderFaults, ARenderThroughPathFromAnotherFolderReplacesTheFilesAndClearsAKilledRendersLeftovers)
{
    InstallSingers();
    // Lyric bytes that are neither UTF-8 nor the Japanese code page.
    const fs::path song = Write("undecodable.mid", OneNote({0xFF, 0xFE, 'l', 'a'}));
    const fs::path folder = Root() / "out";
    Put(folder, kOldFiles);
    cxtest::KilledWriterTemp(folder / "01-Track-0.wav");
    const fs::path elsewhere = Root() / "elsewhere";
    fs::create_directories(elsewhere);

    cxtest::RunOptions options;
    options.withErrors = true;
    options.throughPath = true;
    options.folder = elsewhere.string();
    const cxtest::ToolRun run = cxtest::RunProgram("cxrender", {"-o", folder.string(), song.string()}, options);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The icon database is found beside the program, however it was started.
    EXPECT_EQ(run.out.find("File not found"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"Track 0\": the lyric at 0:00.000 (tick 0) is neither UTF-8 nor Japanese text"),
              std::string::npos)
        << run.out;
    const auto after = cxtest::FolderContents(folder);
    ASSERT_EQ(after.size(), 2u) << run.out;
    for (const auto& [name, old] : kOldFiles) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_GT(after.at(name).size(), 44u * 1000) << name;
        EXPECT_EQ(after.at(name).compare(0, 4, "RIFF"), 0) << name;
    }
}

}  // namespace
