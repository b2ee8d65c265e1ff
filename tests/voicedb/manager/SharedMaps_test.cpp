// Several processes at once, kills at any moment and damaged or unreadable maps: the manager
// loses no registration and saves no map over another's change.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/PeerProcess.h"
#include "VoiceFixture.h"
#include "platform/ReplaceFile.h"
#include "voicedb/FileWorker.h"
#include "voicedb/MapFile.h"

namespace fs = std::filesystem;

namespace {

// Minimal expression information for AddExp to install: a name, one key in [Common] and one
// NOTEATTACK record of eight comma-separated fields.
const char* const kExpInfo =
    "\"VOICENAME\" = \"Expr\"\r\n"
    "[Common]\r\n"
    "\"key\" = \"v\"\r\n"
    "[NOTEATTACK]\r\n"
    "0,1,\"t\",\"a.wav\",\"soft\",\"x\",\"y\",1\r\n";

class SharedMapsTest : public cxtest::VoiceFixture {
protected:
    // Counts entries directly in folder whose extension, dot included (".vvd"), equals extension.
    int CountFiles(const std::string& folder, const std::string& extension)
    {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == extension) ++count;
        }
        return count;
    }
};

TEST_F(SharedMapsTest, FourProcessesCopyingAtOnceLoseNothing)
{
    ASSERT_EQ(Manager().Init(), 0);
    AddVoice("V1", 0, "Alto");
    // The test process releases its manager so that only the peers work on the folder while they
    // copy.
    m_manager.reset();

    constexpr int kProcesses = 4;
    constexpr int kCopies = 30;
    std::vector<std::unique_ptr<cxtest::PeerProcess>> peers;
    for (int i = 0; i < kProcesses; ++i) {
        peers.push_back(std::make_unique<cxtest::PeerProcess>(VOICEDB_PEER_PATH, std::vector<std::string>{}));
        ASSERT_TRUE(peers.back()->Started());
        // Every peer initialises before any of them starts copying.
        ASSERT_EQ(peers.back()->Ask("init"), "0");
    }
    // All commands go out before any answer is read, so the four peers copy at the same time; each
    // answers with the number of copies it made.
    for (auto& peer : peers) peer->WriteLine("copy 0 0 " + std::to_string(kCopies));
    for (auto& peer : peers) EXPECT_EQ(peer->ReadLine(60000), std::to_string(kCopies));
    // Destroying the peers ends their processes before the folder is checked.
    peers.clear();

    ASSERT_EQ(Manager().Init(), 0);
    std::set<int> numbers;
    for (int p = 0; p < 128; ++p) {
        if (Number(0, p) != 0) numbers.insert(Number(0, p));
    }
    // The original voice plus 4 × 30 copies gives 121 distinct numbers, which fits in the 128
    // programs of bank 0.
    const size_t expected = 1 + kProcesses * kCopies;
    EXPECT_EQ(numbers.size(), expected);
    // A lost registration would show as a shortfall in the cell numbers, the .vvd files or the
    // registry values under V1's key.
    EXPECT_EQ(CountFiles(Manager().GetVoiceDir(), ".vvd"), int(expected));
    EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")).size(), expected);
    for (int n : numbers) EXPECT_TRUE(fs::exists(Manager().VirtualVoicePath(n))) << n;
}

// A writer killed at any moment of a map save: the map on the disk is always one of the maps
// it saved whole, never a piece of one.
TEST_F(SharedMapsTest, AWriterKilledWhileSavingNeverLeavesATornMap)
{
    const std::string path = VoiceMapPath();
    // The number goes in the first and the last cell, so a cut-off map or one mixed from two saves
    // shows a wrong length, an empty last cell or two different values.
    const auto imageOf = [](int number) {
        CellMap cells{};
        cells[0][0].number = number;
        cells[127][127].number = number;
        return BuildMapImage(MapKind::Voice, cells);
    };
    const std::vector<uint8_t> first = imageOf(1);
    // Starting from number 1 means any later value above 1 was saved by a killed child.
    ASSERT_EQ(cx::ReplaceFile(path, first.data(), first.size()), 0);

    // CANTORIX_STRESS_KILLS runs more of them (a stress run outside the test command).
    const char* stress = std::getenv("CANTORIX_STRESS_KILLS");
    // An unset, non-numeric or non-positive value (atoi gives 0 or less) falls back to 60 kills.
    const int kKills = stress != nullptr && std::atoi(stress) > 0 ? std::atoi(stress) : 60;
    // The kills fall anywhere within about two saves, however fast this disk saves.
    int64_t saveUs = 0;
    {
        CFileWorker worker;
        const auto before = std::chrono::steady_clock::now();
        // The average of five saves scales the kill delays to the speed of this disk.
        for (int i = 0; i < 5; ++i) FileWorkerWrite(first.data(), uint32_t(first.size()), FileWorkerOptions{1, 0}, path, nullptr);
        saveUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count() / 5;
    }
    std::mt19937 random(12345);
    // For example, with one save taking 3000 µs the delay is drawn from 0 to 26000 µs.
    std::uniform_int_distribution<int64_t> delayUs(0, 2 * saveUs + 20000);  // a fresh writer starts slowly
    int torn = 0;
    int saved = 0;  // kills that came after the writer had saved at least once
    const auto start = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kKills; ++kill) {
        int ready[2];
        // The pipe tells the parent that the child is running, so the delay counts from the start
        // of the child's saves rather than from fork.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CFileWorker worker;
            ::close(ready[0]);
            (void)!::write(ready[1], "r", 1);  // the saves begin now
            // The child saves forever with growing numbers and never returns; only SIGKILL ends
            // it.
            for (int n = 2;; ++n) {
                const std::vector<uint8_t> image = imageOf(n);
                uint32_t time = 0;
                FileWorkerWrite(image.data(), uint32_t(image.size()), FileWorkerOptions{1, 0}, path, &time);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string bytes = FileBytes(path);
        // A whole map has exactly kMapFileSize bytes, the voice header and equal positive values
        // in its first and last cells.
        const bool whole = bytes.size() == kMapFileSize && bytes.compare(0, 16, "CANTORIXVOICEMAP") == 0 &&
                           CellAt(bytes, 0, 0) == CellAt(bytes, 127, 127) && CellAt(bytes, 0, 0) > 0;
        if (!whole) ++torn;
        if (whole && CellAt(bytes, 0, 0) > 1) ++saved;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(torn, 0) << "of " << kKills << " kills in " << seconds << " s";
    // With 60 kills, more than 15 must come after a finished save; otherwise most kills landed
    // before the child's first save and tested little.
    EXPECT_GT(saved, kKills / 4) << "the kills must find the writer saving";
    std::printf("%d kills (%d after a save) in %.2f s, %d torn maps; one save takes %lld us\n", kKills, saved,
                seconds, torn, static_cast<long long>(saveUs));

    // What the killed writers left in the folder goes with the next save.
    CFileWorker worker;
    ASSERT_EQ(FileWorkerWrite(first.data(), uint32_t(first.size()), FileWorkerOptions{1, 0}, path, nullptr), 0);
    for (const auto& entry : fs::directory_iterator(m_voiceDir)) {
        EXPECT_FALSE(cx::IsReplaceTemp(entry.path().filename().string())) << entry.path();
    }
}

TEST_F(SharedMapsTest, ADamagedExpressionMapKeepsTheExpressionsRegistration)
{
    ASSERT_EQ(Manager().Init(), 0);
    // AddExp installs the expression at cell (0, 3), and GetExpCell reads back the number it was
    // given.
    ASSERT_EQ(Manager().AddExp(0, 3, InstallerLeavesExp("E", kExpInfo), "E"), 0);
    int number = 0;
    ASSERT_EQ(Manager().GetExpCell(0, 3, &number), 0);
    m_manager.reset();

    struct Damage {
        const char* what;
        std::string map;
    };
    CellMap strayCells{};
    strayCells[0][0].number = 99;  // a cell whose virtual expression file is missing
    const std::vector<uint8_t> stray = BuildMapImage(MapKind::Expression, strayCells);
    // An empty map, 4000 zero bytes (shorter than a whole image) and a full-size map naming a
    // missing file.
    const Damage damages[] = {
        {"zero-length", ""},
        {"cut short", std::string(4000, '\0')},
        {"a cell pointing to a missing file", std::string(stray.begin(), stray.end())},
    };
    for (const Damage& d : damages) {
        WriteOutside(ExpMapPath(), d.map);
        testing::internal::CaptureStderr();
        // Init still succeeds with each damaged map.
        ASSERT_EQ(Manager().Init(), 0) << d.what;
        const std::string said = testing::internal::GetCapturedStderr();
        // The expression's registry entry must still list its own number and nothing else.
        EXPECT_EQ(ValueNames(ExpKeyOf("E") + "\\vexp"), std::vector<std::string>{"vexp" + std::to_string(number)})
            << d.what;
        int held = 0;
        for (int p = 0; p < 128; ++p) {
            int n = 0;
            Manager().GetExpCell(0, p, &n);
            if (n == number) ++held;
            EXPECT_NE(n, 99) << d.what;
        }
        // After Init, exactly one cell of bank 0 holds the expression's number, not necessarily
        // (0, 3), and no cell holds the missing number 99.
        EXPECT_EQ(held, 1) << d.what;
        char path[512];
        int cell = -1;
        for (int p = 0; p < 128 && cell < 0; ++p) {
            if (Manager().GetExpDB(0, p, path, sizeof path) == 0) cell = p;
        }
        EXPECT_GE(cell, 0) << d.what;
        // Only maps shorter than a whole image must be reported on stderr, and the report names
        // the file.
        if (d.map.size() < kMapFileSize) {
            EXPECT_NE(said.find("expression.map"), std::string::npos) << d.what << said;
        }
        m_manager.reset();
    }
}

TEST_F(SharedMapsTest, AnUnreadableMapTakesOnlyItsOwnHalfDown)
{
    ASSERT_EQ(Manager().Init(), 0);
    AddVoice("V1", 0, "Alto");
    ASSERT_EQ(Manager().AddExp(0, 0, InstallerLeavesExp("E", kExpInfo), "E"), 0);
    m_manager.reset();

    const struct {
        const char* what;
        std::string map;
        bool voicesWork;
    } cases[] = {
        {"voice map unreadable", VoiceMapPath(), false},
        {"expression map unreadable", ExpMapPath(), true},
    };
    for (const auto& c : cases) {
        // A map that exists but cannot be read: a folder in its place.
        const std::string saved = FileBytes(c.map);
        cx::SetFileAttributes(c.map, 0);
        fs::remove(c.map);
        fs::create_directory(c.map);

        testing::internal::CaptureStderr();
        // One unreadable map makes Init return 1 and print a "cannot read <name>: " message naming
        // that map.
        EXPECT_EQ(Manager().Init(), 1) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("cannot read "), std::string::npos) << said;
        EXPECT_NE(said.find(fs::path(c.map).filename().string() + ": "), std::string::npos) << said;

        char path[512];
        std::vector<tagVoiceEntry> voices;
        // The list of voices still comes back in both cases.
        EXPECT_EQ(Manager().GetAllVoice(voices), 0) << c.what;
        // GetVoice and GetExpDB answer 7 when their own map cannot be read; the readable half
        // answers 0.
        EXPECT_EQ(Manager().GetVoice(0, 0, path, sizeof path), c.voicesWork ? 0 : 7) << c.what;
        EXPECT_EQ(Manager().GetExpDB(0, 0, path, sizeof path), c.voicesWork ? 7 : 0) << c.what;
        // Changes to the unreadable half are refused and write nothing over it; the other goes on.
        tagVoiceRequest request;
        // With the voice map unreadable, CopyVirtualVoice is refused with 1 and SetExpCell
        // succeeds; with the expression map unreadable, it is the other way round.
        EXPECT_EQ(Manager().CopyVirtualVoice(0, 0, request), c.voicesWork ? 0 : 1) << c.what;
        EXPECT_EQ(Manager().SetExpCell(0, 5, 1, true), c.voicesWork ? 1 : 0) << c.what;
        EXPECT_TRUE(fs::is_directory(c.map)) << c.what;

        // Readable again, the half comes back at the next call.
        fs::remove(c.map);
        WriteFile(c.map, saved);
        Manager().RefreshVoiceMap();
        // After RefreshVoiceMap neither map reports a problem, and both lookups answer again.
        EXPECT_EQ(Manager().VoiceMapProblem() + Manager().ExpMapProblem(), 0) << c.what;
        EXPECT_EQ(Manager().GetVoice(0, 0, path, sizeof path), 0) << c.what;
        EXPECT_EQ(Manager().GetExpDB(0, 0, path, sizeof path), 0) << c.what;
        m_manager.reset();
    }
}

}  // namespace
