// The demo converter on files it cannot read and places it cannot write: each case checks the
// exit code, that the message names the file and the reason (not MIDI at all, cut short, a full
// disk, a file size limit, a read-only file system), that a file that was there survives byte
// for byte and that no temporary file is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/TestMachineRoot.h"
#include "support/DatabaseManagerSetup.h"
#include "support/FaultyFolder.h"
#include "support/FolderContents.h"

namespace {

namespace fs = std::filesystem;

class CxdemoseqTool : public cxtest::TestMachineRoot {};

TEST_F(CxdemoseqTool, WhatItCannotReadOrWriteIsToldAndTheOldFileStays)
{
    cxtest::InstallSyntheticSingers();
    std::ifstream in(CX_DEMO_SONG, std::ios::binary);
    const std::string song((std::istreambuf_iterator<char>(in)), {});
    const fs::path text = Root() / "text.mid";
    const fs::path cut = Root() / "cut.mid";
    std::ofstream(text, std::ios::binary) << "not MIDI at all";
    std::ofstream(cut, std::ios::binary) << song.substr(0, song.size() / 2);
    using cxtest::WriteFault;
    const struct {
        const char* what;
        fs::path in;
        std::optional<WriteFault> fault;  // none: an ordinary folder
        std::string message;
        const char* reason = nullptr;  // after the output file's name
    } cases[] = {
        {"not MIDI at all", text, std::nullopt,
         "Cannot open the specified file.\n\n-> Invalid File\n\n" + text.string() +
             ": it is not a MIDI file (it does not begin with \"MThd\")"},
        {"cut short", cut, std::nullopt, "\n\n" + cut.string() + ": it is cut short: the track chunk at byte "},
        {"a full disk", CX_DEMO_SONG, WriteFault::kFullDisk,
         "Failed to save Cantorix MIDI file !\n\n-> Disk Full\n\n", "the disk is full"},
        {"a file size limit", CX_DEMO_SONG, WriteFault::kSizeLimit,
         "Failed to save Cantorix MIDI file !\n\n-> Disk Full\n\n", "the file would exceed the file size limit"},
        {"a read-only file system", CX_DEMO_SONG, WriteFault::kReadOnly,
         "Failed to save Cantorix MIDI file !\n\n-> Access Denied\n\n", "the file system is read-only"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = Root() / ("out-" + std::to_string(n++));
        std::optional<cxtest::FaultyFolder> place;
        if (c.fault) place.emplace(folder, *c.fault, 8 * 1024, 4096);
        if (place && !place->Available()) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << place->Why() << "\n";
            continue;
        }
        const fs::path view = place ? place->View() : folder;
        fs::create_directories(view);
        std::ofstream(view / "song.mid", std::ios::binary) << "the song converted before";
        cxtest::RunOptions options;
        options.withErrors = true;
        const std::vector<std::string> args = {c.in.string(), (folder / "song.mid").string()};
        const cxtest::ToolRun run =
            place ? place->Run("cxdemoseq", args, options) : cxtest::RunProgram("cxdemoseq", args, options);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_EQ(run.signal, 0) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        if (c.reason != nullptr) {
            EXPECT_NE(run.out.find((folder / "song.mid").string() + ": " + c.reason), std::string::npos) << run.out;
        }
        EXPECT_EQ(cxtest::FolderContents(view),
                  (std::map<std::string, std::string>{{"song.mid", "the song converted before"}}));
    }
}

}  // namespace
