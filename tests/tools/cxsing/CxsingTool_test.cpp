// The built cxsing program on hostile scores and unlucky machines: numbers out of range, a
// byte-order mark, a singer or phonemes the machine does not have (warnings, errors with
// --strict), a first note without a beat of rest, a full disk, a read-only file system and a
// file size limit. Each case checks the exit code, the message's line or file and reason, that
// a WAVE file that was there survives a failed run and that no temporary file is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/ReplaceFile.h"
#include "platform/TestMachineRoot.h"
#include "support/DatabaseManagerSetup.h"
#include "support/FaultyFolder.h"
#include "support/FolderContents.h"

namespace {

namespace fs = std::filesystem;

// Bytes written to the output file before each run; finding them unchanged afterwards shows that
// the run did not replace the file.
const std::string kOldWave = "the phrase sung before";

class CxsingTool : public cxtest::TestMachineRoot {
protected:
    // Writes the score text to a file in the machine root, replacing any file of that name.
    fs::path Score(const std::string& name, const std::string& text)
    {
        const fs::path path = Root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// For each case the exit code, a line of output, whether s.wav was replaced and the lack of any
// leftover temporary file are checked. The first error, 500000000.5 s, is (1e9 + 1) beats at 0.5 s
// a beat. Without --strict a missing singer or unknown phoneme is only a warning, exit code 0, and
// the file is written; with --strict it is an error, exit code 1, and the old file stays.
TEST_F(CxsingTool, ScoresItCannotSingAreToldByLineAndNothingIsWritten)
{
    cxtest::InstallSyntheticSingers();
    const std::string phrase = "note A3 1 1 sa s a\n";
    const struct {
        const char* what;
        std::string score;
        std::vector<std::string> options;
        int exitCode;
        std::string message;  // in the output
        bool writes;          // the WAVE file is replaced
    } cases[] = {
        {"a start far beyond the end", "note A3 1e9 1 sa s a\n", {}, 1,
         "line 1: the note ends 500000000.5 s in; a score lasts at most 1800 s (30 minutes)", false},
        {"a byte-order mark", "\xEF\xBB\xBFtempo 120\n" + phrase, {}, 0, "at 44100 Hz", true},
        {"a singer not installed", "singer 99 99\n" + phrase, {}, 0,
         "warning: " + (Root() / "s.txt").string() + ": line 1: no singer is installed at bank 99, program 99", true},
        {"a singer not installed, strict", "singer 99 99\n" + phrase, {"--strict"}, 1,
         "error: " + (Root() / "s.txt").string() + ": line 1: no singer is installed", false},
        {"unknown phonemes", "tempo 120\nnote A3 1 1 sa zz qq\n", {}, 0,
         "line 2: the singer has no phoneme \"zz\", \"qq\"", true},
        {"unknown phonemes, strict", "tempo 120\nnote A3 1 1 sa zz qq\n", {"--strict"}, 1,
         "line 2: the singer has no phoneme \"zz\", \"qq\"", false},
        {"a first note at beat 0", "note A3 0 1 sa s a\n", {}, 1,
         "the first note starts at beat 0 (line 1): a score needs a beat of rest before its first note", false},
    };
    // Every case writes to the same path, which is refilled with kOldWave before each run so that
    // one case's output cannot pass for the next case's.
    const fs::path out = Root() / "s.wav";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(out, std::ios::binary) << kOldWave;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", out.string(), Score("s.txt", c.score).string()});
        const cxtest::ToolRun run = cxtest::RunProgram("cxsing", args, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        std::ifstream in(out, std::ios::binary);
        const std::string wave((std::istreambuf_iterator<char>(in)), {});
        // The old bytes must be there exactly when the case is not meant to write.
        EXPECT_EQ(wave == kOldWave, !c.writes) << wave.size() << " bytes";
        // A temporary file of the replace step must be gone after a run whether it succeeded or
        // failed.
        for (const auto& entry : fs::directory_iterator(Root())) {
            EXPECT_FALSE(cx::IsReplaceTemp(entry.path().filename().string())) << entry.path();
        }
    }
}

// Each fault gets a folder of its own; a fault the machine cannot set up is reported as skipped
// and the loop goes on to the next one.
TEST_F(CxsingTool, AWaveFileThatCannotBeWrittenLeavesTheOldOneAndSaysWhy)
{
    cxtest::InstallSyntheticSingers();
    const fs::path score = Score("s.txt", "note A3 1 1 sa s a\n");
    using cxtest::WriteFault;
    const struct {
        const char* what;
        WriteFault fault;
        const char* reason;
    } cases[] = {
        {"a full disk", WriteFault::kFullDisk, "the disk is full"},
        {"a read-only file system", WriteFault::kReadOnly, "the file system is read-only"},
        {"a file size limit", WriteFault::kSizeLimit, "the file would exceed the file size limit"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = Root() / ("out-" + std::to_string(n++));
        cxtest::FaultyFolder place(folder, c.fault, 32 * 1024, 20000);
        if (!place.Available()) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << place.Why() << "\n";
            continue;
        }
        // The old file is put in through View(), while the program is given the folder's own path,
        // where the fault applies.
        std::ofstream(place.View() / "s.wav", std::ios::binary) << kOldWave;
        cxtest::RunOptions options;
        options.withErrors = true;
        const cxtest::ToolRun run = place.Run("cxsing", {"-o", (folder / "s.wav").string(), score.string()}, options);
        // The run must fail with exit code 1 and must not be ended by a signal, even under the
        // file size limit.
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_EQ(run.signal, 0) << run.out;
        EXPECT_NE(run.out.find("cannot write " + (folder / "s.wav").string() + ": " + c.reason), std::string::npos)
            << run.out;
        // Afterwards the folder holds only s.wav with its old bytes: no partial wave and no
        // temporary file.
        EXPECT_EQ(cxtest::FolderContents(place.View()), (std::map<std::string, std::string>{{"s.wav", kOldWave}}));
    }
}

}  // namespace
