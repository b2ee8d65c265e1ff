/*
 * Exercises CVoiceDBManager through ManagerFixture: Init with its folder paths and watcher thread,
 * the byte layout of the saved voice and expression maps, refusal of out-of-range cells, the check
 * of cells loaded at start-up, the search for an empty voice cell, folder settings and file
 * helpers, and rereading the voice map after another process stamps an update. Most tests call
 * Init before touching cells; the rest test cells before Init or call static helpers that need no
 * initialised manager. A map image is 32 header bytes followed by 128 × 128 cells of eight bytes,
 * which gives the size 131104 and the cell offsets used below.
 */
#include "voicedb/VoiceDBManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "ManagerFixture.h"
#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/SharedFile.h"
#include "voicedb/FileWorker.h"
#include "voicedb/common/RegistryRoutines.h"

namespace fs = std::filesystem;

namespace {

using cxtest::ManagerFixture;

// Adds nothing to ManagerFixture; it gives these tests one named suite.
class VoiceDBManagerTest : public ManagerFixture {};

TEST_F(VoiceDBManagerTest, InitTakesTheFoldersAsFullPathsAndStartsItsThreads)
{
    // The manager starts uninitialised, so IsInitialised is false until the first Init.
    CVoiceDBManager& manager = Manager();
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_EQ(manager.Init(), 0);
    EXPECT_TRUE(manager.IsInitialised());
    // The folders come back canonicalised with a trailing slash, so a relative or linked
    // m_voiceDir still compares equal, and the map file names are appended straight after that
    // slash.
    const std::string voiceDir = fs::canonical(m_voiceDir).string() + "/";
    EXPECT_EQ(manager.GetVoiceDir(), voiceDir);
    EXPECT_EQ(manager.GetVoiceMapPath(), voiceDir + "voice.map");
    EXPECT_EQ(manager.GetExpDir(), fs::canonical(m_expDir).string() + "/");
    EXPECT_EQ(manager.GetExpMapPath(), manager.GetExpDir() + "expression.map");
    ASSERT_NE(manager.GetChangeWatch(), nullptr);
    EXPECT_EQ(manager.GetChangeWatch()->GetPollInterval(), 100u);
    EXPECT_TRUE(FileWorkerRunning());

    // The watcher pointer is kept so the repeated Init can be shown to reuse it rather than make a
    // new one.
    CThreadControl* watch = manager.GetChangeWatch();
    EXPECT_EQ(manager.Init(), 0);  // a second Init does nothing
    EXPECT_EQ(manager.GetChangeWatch(), watch);

    // Destroying the manager must stop the file worker thread that Init started.
    m_manager.reset();
    EXPECT_FALSE(FileWorkerRunning());
}

TEST_F(VoiceDBManagerTest, SavedMapsAreByteExact)
{
    CVoiceDBManager& manager = Manager();
    manager.Init();
    // No map file exists until the first save; SetVoiceCell with save true writes it.
    EXPECT_FALSE(fs::exists(VoiceMapPath()));
    ASSERT_EQ(manager.SetVoiceCell(3, 5, 7, true), 0);
    const std::string voice = FileBytes(VoiceMapPath());
    // 32 header bytes plus 16384 cells of 8 bytes: 32 + 16384 × 8 = 131104.
    ASSERT_EQ(voice.size(), 131104u);
    EXPECT_EQ(voice.substr(0, 32), "CANTORIXVOICEMAP0000000000000000");
    // Cell (3, 5) sits at 32 + (3 × 128 + 5) × 8 = 3144; its first four bytes hold the number
    // little-endian and the next four the reserved word, here zero.
    EXPECT_EQ(voice.substr(3144, 8), std::string("\x07\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(CellAt(voice, 3, 5), 7);
    // The saved file gets the read-only and hidden attributes, yet the later saves in this test
    // still overwrite it.
    uint32_t attributes = 0;
    ASSERT_EQ(cx::GetFileAttributes(VoiceMapPath(), attributes), 0);
    EXPECT_TRUE(attributes & cx::FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(attributes & cx::FILE_ATTRIBUTE_HIDDEN);

    ASSERT_EQ(manager.SetExpCell(0, 1, 9, true), 0);
    const std::string expression = FileBytes(ExpMapPath());
    ASSERT_EQ(expression.size(), 131104u);
    // The expression header differs from the voice one and holds two zero bytes, so it is compared
    // as an exact 32-byte string.
    EXPECT_EQ(expression.substr(0, 32), std::string("CANTORIXEXPCEMAP\0\0" "00000000000000", 32));
    EXPECT_EQ(CellAt(expression, 0, 1), 9);

    // Without save only memory changes; the next save carries it.
    ASSERT_EQ(manager.SetVoiceCell(127, 127, 12, false), 0);
    // (127, 127) is the last cell, at 32 + 16383 × 8 = 131096, the final eight bytes of the file.
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 127, 127), 0);
    ASSERT_EQ(manager.SetVoiceCell(0, 0, 1, true), 0);
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 127, 127), 12);
}

TEST_F(VoiceDBManagerTest, OutOfRangeCellsAreRefusedAndChangeNothing)
{
    CVoiceDBManager& manager = Manager();
    manager.Init();
    ASSERT_EQ(manager.SetVoiceCell(0, 0, 4, true), 0);
    ASSERT_EQ(manager.SetExpCell(0, 0, 4, true), 0);
    const std::string voiceBefore = FileBytes(VoiceMapPath());
    const std::string expBefore = FileBytes(ExpMapPath());
    // The write time is taken so the refused saves below can be shown not to rewrite the file at
    // all, not even with the same bytes.
    const auto voiceTime = fs::last_write_time(VoiceMapPath());

    const struct {
        int bank, program;
    } cells[] = {{-1, 0}, {0, -1}, {128, 0}, {0, 128}, {-1, 128}, {1000, 5}};
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.bank << "," << c.program);
        // 55 is preloaded so the test proves a refused read writes 0 into the output rather than
        // leaving it as it was.
        int number = 55;
        EXPECT_EQ(manager.GetVoiceCell(c.bank, c.program, &number), 1);
        EXPECT_EQ(number, 0);
        number = 55;
        EXPECT_EQ(manager.GetExpCell(c.bank, c.program, &number), 1);
        EXPECT_EQ(number, 0);
        EXPECT_EQ(manager.SetVoiceCell(c.bank, c.program, 9, true), 1);
        EXPECT_EQ(manager.SetExpCell(c.bank, c.program, 9, true), 1);
        EXPECT_EQ(manager.SetVoiceCell(c.bank, c.program, 9, false), 1);
    }
    EXPECT_EQ(FileBytes(VoiceMapPath()), voiceBefore);
    EXPECT_EQ(FileBytes(ExpMapPath()), expBefore);
    EXPECT_EQ(fs::last_write_time(VoiceMapPath()), voiceTime);
    // Scanning memory shows the refused sets also left every in-memory cell untouched, not only
    // the file.
    for (int b = 0; b < kMapBanks; ++b) {
        for (int p = 0; p < kMapPrograms; ++p) {
            const int expected = (b == 0 && p == 0) ? 4 : 0;
            ASSERT_EQ(manager.GetVoiceMap()[b][p].number, expected);
            ASSERT_EQ(manager.GetExpMap()[b][p].number, expected);
        }
    }

    int number = 1;
    // Valid but empty cells answer differently in the two maps: GetExpCell gives 7, GetVoiceCell
    // gives 0, and both write 0.
    EXPECT_EQ(manager.GetExpCell(5, 5, &number), 7);  // an empty expression cell
    EXPECT_EQ(number, 0);
    EXPECT_EQ(manager.GetVoiceCell(5, 5, &number), 0);
    EXPECT_EQ(number, 0);
}

TEST_F(VoiceDBManagerTest, LoadedMapsKeepTheReservedWordsAndInitChecksTheirCells)
{
    // Init checks the cells it loads against the registrations: a cell whose virtual voice or
    // expression is not registered anywhere is emptied and the map saved at once.
    CellMap expression{};
    // Number 44 with reserved word 7; 44 is registered nowhere, so Init must clear this cell.
    expression[4][4] = {44, 7};
    // Only the bytes before MapCellOffset(4, 5) are written below, so the file ends right after
    // cell (4, 4).
    const auto expImage = BuildMapImage(MapKind::Expression, expression);
    // A short file: the cells beyond its end are empty.
    WriteOutside(ExpMapPath(), std::string(expImage.begin(), expImage.begin() + MapCellOffset(4, 5)));

    CVoiceDBManager& manager = Manager();
    ASSERT_EQ(manager.Init(), 0);
    int number = 0;
    // 7 is the empty-cell answer, so Init emptied (4, 4).
    EXPECT_EQ(manager.GetExpCell(4, 4, &number), 7);
    // The save Init made rewrote the short file at full size with that cell zeroed.
    EXPECT_EQ(CellAt(FileBytes(ExpMapPath()), 4, 4), 0);
    EXPECT_EQ(FileBytes(ExpMapPath()).size(), 131104u);

    // A map read after start-up (another process changed it) is taken as it stands.
    CellMap voice{};
    // A non-zero reserved word checks that reading keeps the second four bytes of a cell as they
    // are.
    voice[1][2] = {21, 0xDEADBEEFu};
    voice[127][0] = {3, 0};
    auto image = BuildMapImage(MapKind::Voice, voice);
    image[0] = 'X';  // the header is not checked on reading
    WriteOutside(VoiceMapPath(), std::string(image.begin(), image.end()));
    // The stamp is set 30 seconds past now so it is newer than any the manager has seen;
    // WaitForStamp blocks until the watcher has picked it up, so RefreshVoiceMap then rereads the
    // file.
    const uint32_t stamp = static_cast<uint32_t>(cx::UnixTimeNow()) + 30;
    WriteStamp(kUpdateEditValue, stamp);
    ASSERT_TRUE(WaitForStamp(manager, stamp));
    manager.RefreshVoiceMap();
    EXPECT_EQ(manager.GetVoiceCell(1, 2, &number), 0);
    EXPECT_EQ(number, 21);
    EXPECT_EQ(manager.GetVoiceMap()[1][2].reserved, 0xDEADBEEFu);

    ASSERT_EQ(manager.SetVoiceCell(0, 0, 5, true), 0);
    const std::string saved = FileBytes(VoiceMapPath());
    // Saving writes the header in full again, replacing the X put in above.
    EXPECT_EQ(saved.substr(0, 32), "CANTORIXVOICEMAP0000000000000000");
    // 0x15 is 21, followed by the reserved word in little-endian order.
    EXPECT_EQ(saved.substr(MapCellOffset(1, 2), 8), std::string("\x15\0\0\0\xEF\xBE\xAD\xDE", 8));
    EXPECT_EQ(CellAt(saved, 127, 0), 3);
}

TEST_F(VoiceDBManagerTest, FindEmptyVoiceCellSearchesAnyBankOrOne)
{
    CVoiceDBManager& manager = Manager();
    // Banks 0 and 5 are filled in every program, bank 1 only in programs 0 to 9; save false keeps
    // this in memory, and no Init is made.
    for (int p = 0; p < kMapPrograms; ++p) manager.SetVoiceCell(0, p, 1, false);
    for (int p = 0; p < 10; ++p) manager.SetVoiceCell(1, p, 1, false);
    for (int p = 0; p < kMapPrograms; ++p) manager.SetVoiceCell(5, p, 1, false);

    // Bank -1 searches every bank and finds the first free cell, (1, 10); a given bank is searched
    // alone, and a full or out-of-range one (0, 5, 128, -7) answers 1 with both outputs set to -1.
    const struct {
        int bank;
        int result, foundBank, foundProgram;
    } cases[] = {
        {-1, 0, 1, 10}, {0, 1, -1, -1}, {1, 0, 1, 10}, {2, 0, 2, 0},
        {5, 1, -1, -1}, {127, 0, 127, 0}, {128, 1, -1, -1}, {-7, 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        int bank = c.bank;
        // 99 is preloaded so the test proves a failed search overwrites the program with -1.
        int program = 99;
        EXPECT_EQ(manager.FindEmptyVoiceCell(&bank, &program), c.result);
        EXPECT_EQ(bank, c.foundBank);
        EXPECT_EQ(program, c.foundProgram);
    }
}

TEST_F(VoiceDBManagerTest, ReadFolderSettingDefaultsOnlyAMissingValue)
{
    const char* key = "Software\\CANTORIX\\DATABASE\\TEST";
    // Missing: written as "./" (two characters, no terminating zero) and returned.
    EXPECT_EQ(CVoiceDBManager::ReadFolderSetting(key, "Dir"), "./");
    // The buffer is zeroed first because the stored value has no terminator of its own.
    char stored[8] = {};
    EXPECT_EQ(RegReadValue(key, "Dir", stored, sizeof stored, cx::REG_SZ), 0);
    EXPECT_STREQ(stored, "./");

    // A long configured path is read whole and stays as it is.
    std::string longPath = "/data";
    while (longPath.size() < 1000) longPath += "/a_rather_long_folder_name";
    // The loop adds 26-character pieces to the 5 of "/data" until at least 1000 are reached: 5 +
    // 39 × 26 = 1019 characters.
    SetString(key, "Long", longPath);
    EXPECT_EQ(CVoiceDBManager::ReadFolderSetting(key, "Long"), longPath);
    // 2048 bytes hold the 1019 characters and the terminator.
    std::vector<char> back(2048, 0);
    ASSERT_EQ(RegReadValue(key, "Long", back.data(), uint32_t(back.size()), cx::REG_SZ), 0);
    EXPECT_EQ(std::string(back.data()), longPath);

    // An empty setting must not name the root of the file system.
    SetString(key, "Empty", "");
    // An empty value falls back to "./" like a missing one, rather than becoming "/" through
    // NormaliseFolder.
    EXPECT_EQ(CVoiceDBManager::ReadFolderSetting(key, "Empty"), "./");

    // NormaliseFolder turns backslashes into slashes and adds a trailing slash only when none is
    // there.
    EXPECT_EQ(CVoiceDBManager::NormaliseFolder("C:\\voices\\a"), "C:/voices/a/");
    EXPECT_EQ(CVoiceDBManager::NormaliseFolder("/x/"), "/x/");
    EXPECT_EQ(CVoiceDBManager::NormaliseFolder(""), "/");
}

TEST_F(VoiceDBManagerTest, AMissingFolderSettingMeansTheCurrentFolder)
{
    // With the value gone, Init falls back to "./", which resolves against the current folder, so
    // the test moves into m_voiceDir around Init.
    ASSERT_EQ(RegDeleteValueName(kVoiceKey, kVoiceDirValue), 0);
    const fs::path previous = fs::current_path();
    fs::current_path(m_voiceDir);
    CVoiceDBManager& manager = Manager();
    manager.Init();
    // Restored right after Init; the voice folder was already resolved to an absolute path by
    // then.
    fs::current_path(previous);
    EXPECT_EQ(manager.GetVoiceDir(), fs::canonical(m_voiceDir).string() + "/");
    char stored[8] = {};
    // Init also stored the default as a value.
    EXPECT_EQ(RegReadValue(kVoiceKey, kVoiceDirValue, stored, sizeof stored, cx::REG_SZ), 0);
    EXPECT_STREQ(stored, "./");
}

TEST_F(VoiceDBManagerTest, FolderOperations)
{
    const std::string base = (Root() / "ops").string();
    // MakeFolderChain makes every missing parent, and knows a folder that exists.
    EXPECT_EQ(CVoiceDBManager::MakeFolderChain(base + "/a/b/c"), 0);
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    // The same chain written with backslashes and a trailing one is recognised as existing and
    // answers 13, not 0.
    EXPECT_EQ(CVoiceDBManager::MakeFolderChain(base + "\\a\\b\\c\\"), 13);
    WriteOutside(base + "/file", "x");
    EXPECT_EQ(CVoiceDBManager::MakeFolderChain(base + "/file/sub"), 1);  // cannot be made

    // FindFileByExtension: files only, extension ignoring case, first in name order.
    const std::string voice = base + "/V1";
    fs::create_directories(voice + "/folder.ddb");
    WriteOutside(voice + "/b.DDB", "b");
    WriteOutside(voice + "/c.ddb", "c");
    WriteOutside(voice + "/a.vvd", "a");
    std::string name;
    EXPECT_EQ(CVoiceDBManager::FindFileByExtension(voice, ".ddb", &name), 0);
    EXPECT_EQ(name, "b.DDB");
    // A trailing slash on the folder is accepted; no .ved file answers 1, and a missing folder 6.
    EXPECT_EQ(CVoiceDBManager::FindFileByExtension(voice + "/", ".ved", &name), 1);
    EXPECT_EQ(CVoiceDBManager::FindFileByExtension(base + "/missing", ".ddb", &name), 6);

    // LookUpFile: by name in a folder, or the folder itself.
    uint32_t time = 0;
    std::string found;
    // LookUpFile hands back the name found and the file's time, which must match what
    // FileTimeValue reads for the same file.
    EXPECT_EQ(CVoiceDBManager::LookUpFile(voice, "c.ddb", &found, &time), 0);
    EXPECT_EQ(found, "c.ddb");
    uint32_t expected = 0;
    ASSERT_TRUE(FileTimeValue(voice + "/c.ddb", &expected));
    EXPECT_EQ(time, expected);
    EXPECT_EQ(CVoiceDBManager::LookUpFile(voice, "nothing", &found, &time), 9);
    // With no name it looks up the folder itself; the trailing slash is dropped, so the name found
    // is V1.
    EXPECT_EQ(CVoiceDBManager::LookUpFile(voice + "/", nullptr, &found, nullptr), 0);
    EXPECT_EQ(found, "V1");
    EXPECT_EQ(CVoiceDBManager::LookUpFile(base + "/missing", nullptr, nullptr, nullptr), 9);

    // RemoveFolder: a subfolder stops a plain removal (its files go all the same).
    ASSERT_EQ(cx::SetFileAttributes(voice + "/a.vvd", cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN), 0);
    // The plain removal still deletes the files, then stops at the subfolder, answers -95 and
    // leaves V1 in place.
    EXPECT_EQ(CVoiceDBManager::RemoveFolder(voice, false), -95);
    EXPECT_TRUE(fs::is_directory(voice + "/folder.ddb"));
    EXPECT_FALSE(fs::exists(voice + "/b.DDB"));
    EXPECT_FALSE(fs::exists(voice + "/a.vvd"));
    WriteOutside(voice + "/folder.ddb/inner", "i");
    // The recursive removal takes the subfolder with its file; a second call on the now missing
    // folder answers 6.
    EXPECT_EQ(CVoiceDBManager::RemoveFolder(voice, true), 0);
    EXPECT_FALSE(fs::exists(voice));
    EXPECT_EQ(CVoiceDBManager::RemoveFolder(voice, true), 6);
}

TEST_F(VoiceDBManagerTest, FolderChecksLookInTheManagersFolders)
{
    CVoiceDBManager& manager = Manager();
    manager.Init();
    fs::create_directories(m_voiceDir + "/V1");
    fs::create_directories(m_expDir + "/Soft");
    // VexpFolderExists(3) finds vexp3 in the expression folder: the number is appended to the
    // name.
    fs::create_directories(m_expDir + "/vexp3");
    EXPECT_EQ(manager.VoiceFolderExists("V1"), 0);
    EXPECT_EQ(manager.VoiceFolderExists("V2"), 6);
    EXPECT_EQ(manager.ExpFolderExists("Soft"), 0);
    EXPECT_EQ(manager.ExpFolderExists("Hard"), 6);
    EXPECT_EQ(manager.VexpFolderExists(3), 0);
    EXPECT_EQ(manager.VexpFolderExists(4), 6);
}

TEST_F(VoiceDBManagerTest, RefreshReadsTheMapOnlyWhenStampAndFileChanged)
{
    CVoiceDBManager& manager = Manager();
    manager.Init();
    // The save makes the file on disk match memory, the baseline the refresh compares against.
    ASSERT_EQ(manager.SetVoiceCell(3, 5, 7, true), 0);

    // Only the stamp moved; the file is as this process wrote it: the map stays in memory.
    const uint32_t now = static_cast<uint32_t>(cx::UnixTimeNow());
    // (9, 9) is set in memory only; finding it after the refresh shows the file was not reread.
    manager.SetVoiceCell(9, 9, 99, false);
    WriteStamp(kUpdateEditValue, now + 10);
    ASSERT_TRUE(WaitForStamp(manager, now + 10));
    manager.RefreshVoiceMap();
    int number = 0;
    manager.GetVoiceCell(9, 9, &number);
    EXPECT_EQ(number, 99);

    // Another process rewrote the file, but has not stamped yet: nothing is read.
    CellMap other{};
    other[3][5].number = 8;
    const auto image = BuildMapImage(MapKind::Voice, other);
    // The file now differs, but the stamp is still now + 10, which the manager has already seen,
    // so the refresh leaves memory alone.
    WriteOutside(VoiceMapPath(), std::string(image.begin(), image.end()));
    manager.RefreshVoiceMap();
    manager.GetVoiceCell(3, 5, &number);
    EXPECT_EQ(number, 7);

    // Only with both a new stamp and a changed file is the map reread, and the unsaved (9, 9) is
    // lost.
    WriteStamp(kUpdateEditValue, now + 20);
    ASSERT_TRUE(WaitForStamp(manager, now + 20));
    manager.RefreshVoiceMap();
    manager.GetVoiceCell(3, 5, &number);
    EXPECT_EQ(number, 8);
    manager.GetVoiceCell(9, 9, &number);
    EXPECT_EQ(number, 0);
}

TEST_F(VoiceDBManagerTest, AMapThatCannotBeReadLeavesTheMapInMemoryAsItWas)
{
    CVoiceDBManager& manager = Manager();
    manager.Init();
    ASSERT_EQ(manager.SetVoiceCell(3, 5, 7, true), 0);
    ASSERT_EQ(manager.SetVoiceCell(100, 1, 2, true), 0);

    CellMap other{};
    other[3][5].number = 8;
    const auto image = BuildMapImage(MapKind::Voice, other);
    WriteOutside(VoiceMapPath(), std::string(image.begin(), image.end()));
    const uint32_t now = static_cast<uint32_t>(cx::UnixTimeNow());
    WriteStamp(kUpdateEditValue, now + 30);
    ASSERT_TRUE(WaitForStamp(manager, now + 30));

    {
        // Held by another program for the whole (virtual) three minutes.
        cx::SharedFile holder;
        // FILE_SHARE_NONE makes the manager's open fail for as long as holder stays open.
        ASSERT_EQ(holder.Open(VoiceMapPath(), cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);
        // The manual clock, kept installed until the block ends, lets the refresh's three-minute
        // wait run out without real delay.
        cx::ManualClock clock;
        auto installed = clock.Install();
        manager.RefreshVoiceMap();
        int number = 0;
        manager.GetVoiceCell(3, 5, &number);
        // The failed read left both cells as they were, including (100, 1), which the new file
        // does not hold.
        EXPECT_EQ(number, 7);
        manager.GetVoiceCell(100, 1, &number);
        EXPECT_EQ(number, 2);
    }
    // Once it can be read, the next call takes it.
    manager.RefreshVoiceMap();
    int number = 0;
    // No new stamp is written, yet this call reads the file: the failed attempt did not count as
    // having taken it.
    manager.GetVoiceCell(3, 5, &number);
    EXPECT_EQ(number, 8);

    // A map that is not a file at all: the read fails, the map stays, and a save writes it whole.
    manager.SetVoiceCell(3, 5, 7, false);
    // A folder in the map's place makes the read fail even though nothing holds it open.
    fs::remove(VoiceMapPath());
    fs::create_directory(VoiceMapPath());
    WriteStamp(kUpdateEditValue, now + 40);
    ASSERT_TRUE(WaitForStamp(manager, now + 40));
    manager.RefreshVoiceMap();
    manager.GetVoiceCell(3, 5, &number);
    EXPECT_EQ(number, 7);
    // The folder must go before SaveVoiceMap can write a file there; the save writes memory, with
    // the 7 set just above.
    fs::remove(VoiceMapPath());
    ASSERT_EQ(manager.SaveVoiceMap(), 0);
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 3, 5), 7);
}

}  // namespace
