// The built cxrender program against machine roots of the test's own: what it refuses, with its
// message on standard error and a non-zero exit code (never a crash), and the demo song sung
// into the folder it is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/cxrender/RenderFixture.h"

namespace {

namespace fs = std::filesystem;

class CxrenderTool : public cxtest::RenderMachine {};

// A format-0 file of one note at 120 BPM, with the lyric given (none when empty).
std::vector<uint8_t> OneNote(const std::string& lyric)
{
    // With an empty lyric, no lyric event is written and the file is still valid MIDI.
    std::vector<uint8_t> body;
    if (!lyric.empty()) {
        // This is a lyric meta event at delta 0. Its length takes one byte, and as a
        // variable-length quantity one byte holds lengths up to 127.
        body.insert(body.end(), {0x00, 0xFF, 0x05, static_cast<uint8_t>(lyric.size())});
        body.insert(body.end(), lyric.begin(), lyric.end());
    }
    // Note on for key 60 at velocity 100. After a delta of 0x83 0x60 = 3·128 + 96 = 480 ticks
    // comes the note off, then the end of the track.
    body.insert(body.end(), {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    // The header has length 6, format 0, one track and a division of 0x01E0 = 480 ticks per
    // quarter note, so the note lasts one beat. The track length is written only in its lowest
    // byte, so the body must stay under 256 bytes.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                 static_cast<uint8_t>(body.size())};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST_F(CxrenderTool, RefusesWhatItCannotSingWithAMessageAndAnExitCode)
{
    const fs::path noLyrics = Write("no-lyrics.mid", OneNote(""));
    const fs::path text = Write("text.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    const fs::path sung = Write("one-note.mid", OneNote("la"));
    const fs::path folder = Root();
    // The fixture can only add to the machine, so the cases are ordered from bare to manager only
    // to singers.
    enum Machine { kBare, kManagerOnly, kSingers };
    const struct {
        const char* what;
        Machine machine;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no song named", kBare, {}, 2, "usage: cxrender"},
        {"an unknown option", kBare, {"--loud", sung.string()}, 2, "usage: cxrender"},
        {"a missing file", kBare, {(folder / "missing.mid").string()}, 1, "File not found !"},
        {"a folder", kBare, {folder.string()}, 1, "File not found !"},
        {"not a MIDI file", kBare, {text.string()}, 1, "is not a Standard MIDI File"},
        {"no lyrics", kBare, {noLyrics.string()}, 1, "has no lyrics"},
        {"a rate the engine has not", kBare, {"--rate", "22050", sung.string()}, 1, "44100, 48000 or 96000"},
        {"no manager installed", kBare, {sung.string()}, 1, "Cannot open the singer database"},
        {"no singers installed", kManagerOnly, {sung.string()}, 1, "No singer is installed"},
        {"no such device", kSingers, {"--play", "--device", "Nowhere", "-o", (folder / "o").string(), sung.string()},
         1, "No audio output device is named \"Nowhere\""},
    };
    Machine current = kBare;
    for (const auto& c : cases) {
        // The machine changes only when a case needs the next state. Moving back to a barer
        // machine is never done.
        if (c.machine != current) {
            if (c.machine == kManagerOnly) RegisterManager();
            if (c.machine == kSingers) InstallSingers();
            current = c.machine;
        }
        const cxtest::ToolRun run = cxtest::RunProgram("cxrender", c.args, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ":\n" << run.out;
        // Each case checks its exit code and one piece of its message. A rate outside 44100, 48000
        // and 96000 gives exit code 1 rather than usage error 2.
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << ":\n" << run.out;
    }
}

TEST_F(CxrenderTool, SingsTheDemoSongIntoTheFolderAndSaysWhereTheFilesAre)
{
    InstallSingers();
    const fs::path out = Root() / "songs" / "twinkle";
    const cxtest::ToolRun run = cxtest::RunProgram("cxrender", {"-o", out.string(), CX_DEMO_SONG}, true);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The track named "Japanese verse" becomes 01-Japanese-verse.wav, numbered in track order,
    // with a space becoming a hyphen.
    EXPECT_NE(run.out.find("The WAVE files are in " + out.string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Japanese verse"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("100%"), std::string::npos) << run.out;
    for (const char* name : {"01-Japanese-verse.wav", "02-English-verse.wav", "mixdown.wav"}) {
        // Each file must be larger than 44 × 44100 = 1,940,400 bytes.
        EXPECT_GT(fs::file_size(out / name), 44u * 44100u) << name;
    }
    // Nothing else is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

}  // namespace
