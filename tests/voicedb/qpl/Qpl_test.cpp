// The manager library through its C interface, loaded and bound as its callers do.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <cstring>
#include <filesystem>
#include <string>

#include "QplFixture.h"
#include "platform/Clock.h"
#include "support/PeerProcess.h"

namespace fs = std::filesystem;

namespace {

using cxtest::QplFixture;

// Tests run against the library entries that m_q holds from QplFixture; the helpers read the
// manager's registry key directly, so a test can see what a call left behind without going through
// the library.
class QplTest : public QplFixture {
protected:
    // Installs a voice through the library: its ID is also its base name.
    int Install(const std::string& id, uint32_t language, const std::string& name, const std::string& extra = "")
    {
        // The source folder comes from InstallerLeavesVoice, and AddVoice's code is returned
        // unchanged so tests can assert on it.
        const std::string source = InstallerLeavesVoice(id, language, name, extra);
        return m_q.AddVoice(source.c_str(), id.c_str(), id.c_str());
    }

    std::vector<std::string> ParameterNames(const QPLParameterTable* table)
    {
        std::vector<std::string> names;
        // Rows end at the first row whose name is null, and that row is not collected, so a table
        // whose rowCount counts it yields rowCount - 1 names.
        for (const QPLParameterRow* row = table->rows; row->name != nullptr; ++row) names.push_back(row->name);
        return names;
    }

    static bool HasValue(const char* name)
    {
        uint8_t bytes[4];
        // Only a 4-byte DWORD read that answers 0 counts as present; a missing value gives false.
        return RegReadValue(kDBManagerKey, name, bytes, sizeof bytes, cx::REG_DWORD) == 0;
    }

    static uint32_t Dword(const char* name)
    {
        uint32_t value = 0;
        // The read's result is ignored: a missing value leaves the starting zero, so 0 means
        // absent or zero.
        RegReadValue(kDBManagerKey, name, &value, sizeof value, cx::REG_DWORD);
        return value;
    }
};

TEST_F(QplTest, OnlyTheThirtyEntriesAreVisible)
{
    EXPECT_TRUE(m_missing.empty());
    // RTLD_NOLOAD returns a handle only when the library is already loaded, so this also proves
    // the fixture loaded it; the dlclose below drops the reference taken here.
    void* handle = ::dlopen(QPL_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // Neither named symbol may resolve, so the library exposes its C entries and nothing more.
    EXPECT_EQ(::dlsym(handle, "_ZN15CVoiceDBManager4InitEv"), nullptr);
    EXPECT_EQ(::dlsym(handle, "FileWorkerStart"), nullptr);
    ::dlclose(handle);
}

TEST_F(QplTest, EveryCallBeforeInitAnswersAsBeforeInit)
{
    // The preset text lets the end of the test prove that no call before Init wrote into the
    // buffer.
    char buffer[64] = "untouched";
    EXPECT_EQ(m_q.GetVersionString(), nullptr);
    int x = 3, y = 4;
    EXPECT_EQ(m_q.ActivateDialog(reinterpret_cast<void*>(1), &x, &y), 0);
    EXPECT_EQ(m_q.GetVirtualVoiceName(0, 0, buffer, sizeof buffer), 1);

    // Out-pointers start at a non-null dummy, so the checks that follow prove that the library
    // wrote null into them.
    QPLVoiceTable* voices = reinterpret_cast<QPLVoiceTable*>(1);
    EXPECT_EQ(m_q.GetAllVoice(&voices), 7);
    EXPECT_EQ(voices, nullptr);
    QPLParameterTable* parameters = reinterpret_cast<QPLParameterTable*>(1);
    EXPECT_EQ(m_q.GetVirtualVoiceParameters(0, 0, &parameters), 7);
    EXPECT_EQ(parameters, nullptr);
    EXPECT_EQ(m_q.SetVirtualVoiceParameters(0, 0, nullptr), 7);
    EXPECT_EQ(m_q.SetVirtualVoiceName(0, 0, "x"), 7);
    QPLExpInfo info = nullptr;
    EXPECT_EQ(m_q.GetVirtualExpInfo(0, 0, &info), 7);
    QPLExpItems items = nullptr;
    EXPECT_EQ(m_q.GetVirtualExpItems(2, 0, 0, &items), 7);
    EXPECT_EQ(m_q.SetVirtualExpItemCaption(2, 0, 0, 0, "c"), 7);
    EXPECT_EQ(m_q.DeleteVirtualExpItem(2, 0, 0, 0), 7);
    // With a data file that does not exist the answer is 9 even before Init; with one that exists
    // it is 7 like the other table calls, so the file is checked before the state.
    EXPECT_EQ(m_q.CreateVirtualExpItem(2, 0, 0, 1, "t", "/no/such/file.wav", "c", "", ""), 9);
    const std::string data = (Root() / "item.wav").string();
    WriteFile(data, "W");
    EXPECT_EQ(m_q.CreateVirtualExpItem(2, 0, 0, 1, "t", data.c_str(), "c", "", ""), 7);

    const struct {
        const char* name;
        int result;
    } notInitialised[] = {
        {"AddVoice", m_q.AddVoice("/x", "v", "v")},
        {"DeleteVoice", m_q.DeleteVoice("v")},
        {"GetVoice", m_q.GetVoice(0, 0, buffer, sizeof buffer)},
        {"GetVoiceParameters", m_q.GetVoiceParameters(0, 0, &parameters)},
        {"CreateVirtualVoice", m_q.CreateVirtualVoice("v", 0, 0)},
        {"CopyVirtualVoice", m_q.CopyVirtualVoice(0, 0, 0, 1, nullptr)},
        {"MoveVirtualVoice", m_q.MoveVirtualVoice(0, 0, 0, 1)},
        {"DeleteVirtualVoice", m_q.DeleteVirtualVoice(0, 0)},
        {"DeleteVirtualVoiceCompulsion", m_q.DeleteVirtualVoiceCompulsion(0, 0)},
        {"BackupAllVoice", m_q.BackupAllVoice()},
        {"UndoAllVoice", m_q.UndoAllVoice(1)},
        {"AddExp", m_q.AddExp(0, 0, "/x", "E")},
        {"DeleteExp", m_q.DeleteExp("E")},
        {"GetExpDB", m_q.GetExpDB(0, 0, buffer, sizeof buffer)},
    };
    // Each call in the table answers -4 before Init; the name streamed with a failure says which
    // one.
    for (const auto& c : notInitialised) EXPECT_EQ(c.result, -4) << c.name;
    EXPECT_STREQ(buffer, "untouched");
    // The edit-locked calls took the lock and gave it back.
    EXPECT_FALSE(HasValue(kUnderEditValue));
    // Freeing null answers 0 in any state, and Delete is called here while never initialised
    // without breaking the Init that follows.
    EXPECT_EQ(m_q.DeleteVirtualExpItems(nullptr), 0);
    EXPECT_EQ(m_q.DeleteVirtualExpInfo(nullptr), 0);
    m_q.Delete();

    // A second Init right after the first is also accepted with 0.
    EXPECT_EQ(m_q.Init(), 0);
    EXPECT_EQ(m_q.Init(), 0);
    const char* version = m_q.GetVersionString();
    ASSERT_NE(version, nullptr);
    // rfind at position 0 succeeds only on a prefix, so this checks that the string starts with
    // the version and build text.
    EXPECT_EQ(std::string(version).rfind("Version 0.0.2.0 Bult 20", 0), 0u) << version;
    // Without a QApplication in the process the dialog cannot run.
    EXPECT_EQ(m_q.ActivateDialog(reinterpret_cast<void*>(1), &x, &y), 0);
    EXPECT_EQ(m_q.ActivateDialog(nullptr, &x, &y), 0);
    // x and y keep their earlier values, so a dialog that is refused writes no position back.
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST_F(QplTest, VoicesAndVirtualVoicesThroughTheLibrary)
{
    ASSERT_EQ(m_q.Init(), 0);
    // The extra text adds a row to alto's parameters; the reset further down expects that "singing
    // style" row to return.
    ASSERT_EQ(Install("alto", 0, "Alto", "\"singing style\" = \"2\"\r\n"), 0);
    ASSERT_EQ(Install("bass", 1, "Bass"), 0);
    EXPECT_FALSE(HasValue(kUnderEditValue));
    // After the installs the edit lock value is gone and the update stamp is non-zero.
    const uint32_t stamp = Dword(kUpdateEditValue);
    EXPECT_NE(stamp, 0u);

    QPLVoiceTable* voices = nullptr;
    ASSERT_EQ(m_q.GetAllVoice(&voices), 0);
    ASSERT_NE(voices, nullptr);
    // Two voices give three rows: the last has a null ID and name and ends the table.
    ASSERT_EQ(voices->rowCount, 3);
    EXPECT_STREQ(voices->rows[0].voiceID, "alto");
    EXPECT_STREQ(voices->rows[0].voiceName, "Alto");
    EXPECT_EQ(voices->rows[0].voiceNumber, 0);
    EXPECT_STREQ(voices->rows[1].voiceID, "bass");
    EXPECT_EQ(voices->rows[1].voiceNumber, 1);
    EXPECT_EQ(voices->rows[2].voiceID, nullptr);
    EXPECT_EQ(voices->rows[2].voiceName, nullptr);

    char path[512];
    ASSERT_EQ(m_q.GetVoice(1, 0, path, sizeof path), 0);
    // The path is the canonical voice folder, then the voice ID as both folder and base name, with
    // .ddb.
    EXPECT_EQ(std::string(path), fs::canonical(m_voiceDir).string() + "/bass/bass.ddb");
    // Four bytes cannot hold the path, so the call answers 8; voice number 5 does not exist and
    // answers 7.
    EXPECT_EQ(m_q.GetVoice(1, 0, path, 4), 8);
    EXPECT_EQ(m_q.GetVoice(5, 0, path, sizeof path), 7);

    // The voice's and the virtual voice's parameters share one table.
    QPLParameterTable* own = nullptr;
    QPLParameterTable* virt = nullptr;
    ASSERT_EQ(m_q.GetVoiceParameters(0, 0, &own), 0);
    ASSERT_EQ(m_q.GetVirtualVoiceParameters(0, 0, &virt), 0);
    EXPECT_EQ(own, virt);
    const auto names = ParameterNames(virt);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "ID");
    // rowCount also counts the null-named end row, hence one more than the names collected.
    EXPECT_EQ(virt->rowCount, static_cast<int32_t>(names.size() + 1));

    // Names: copied as they stand; a name must fit with its zero.
    ASSERT_EQ(m_q.SetVirtualVoiceName(0, 0, "Al%to"), 0);
    char name[6];
    // "Al%to" has five characters, so a five-byte buffer has no room for the zero and answers 1;
    // six bytes fit and answer 0.
    EXPECT_EQ(m_q.GetVirtualVoiceName(0, 0, name, 5), 1);
    ASSERT_EQ(m_q.GetVirtualVoiceName(0, 0, name, 6), 0);
    EXPECT_STREQ(name, "Al%to");

    // Copy: a destination of -1 in either value is not given (first empty cell of the bank).
    ASSERT_EQ(m_q.CopyVirtualVoice(0, 0, -1, 5, "Copy"), 0);
    // Cell 1 is bank 0's first empty cell after the source at 0, which is why the copy is found
    // there and not at 5.
    EXPECT_EQ(NameOf(0, 1), "Copy");
    EXPECT_EQ(NameOf(0, 5), "");
    // A null name keeps the source's name; copying again onto the now filled cell 9 answers 11.
    ASSERT_EQ(m_q.CopyVirtualVoice(0, 0, 0, 9, nullptr), 0);
    EXPECT_EQ(NameOf(0, 9), "Al%to");
    EXPECT_EQ(m_q.CopyVirtualVoice(0, 0, 0, 9, nullptr), 11);
    // Moving empties the old cell, and the name goes with it.
    ASSERT_EQ(m_q.MoveVirtualVoice(0, 9, 0, 20), 0);
    EXPECT_EQ(NameOf(0, 9), "");
    EXPECT_EQ(NameOf(0, 20), "Al%to");
    // A new virtual voice takes its voice's name, here "Bass" in bank 1 cell 7; the same voice in
    // bank 0 answers -3.
    ASSERT_EQ(m_q.CreateVirtualVoice("bass", 1, 7), 0);
    EXPECT_EQ(NameOf(1, 7), "Bass");
    EXPECT_EQ(m_q.CreateVirtualVoice("bass", 0, 7), -3);

    // Parameters: the rows given replace the file; a first row without a name resets the
    // virtual voice to its voice's own parameters.
    QPLParameterRow rows[] = {{const_cast<char*>("VOICENAME"), const_cast<char*>("Set")},
                              {const_cast<char*>("Noise"), const_cast<char*>("5")},
                              {const_cast<char*>("Noise"), const_cast<char*>("6")},
                              {nullptr, nullptr}};
    QPLParameterTable table{0, rows, 99};
    ASSERT_EQ(m_q.SetVirtualVoiceParameters(0, 1, &table), 0);
    ASSERT_EQ(m_q.GetVirtualVoiceParameters(0, 1, &virt), 0);
    // ID and FORMAT come first, then the given names in order; the repeated Noise is stored once
    // and carries the later value 6.
    EXPECT_EQ(ParameterNames(virt), (std::vector<std::string>{"ID", "FORMAT", "VOICENAME", "Noise"}));
    EXPECT_STREQ(virt->rows[3].value, "6");
    QPLParameterRow none[] = {{nullptr, nullptr}};
    QPLParameterTable reset{0, none, 1};
    ASSERT_EQ(m_q.SetVirtualVoiceParameters(0, 1, &reset), 0);
    // The reset brings back the voice's own name and, below, the row added by the install's extra
    // text.
    EXPECT_EQ(NameOf(0, 1), "Alto");
    ASSERT_EQ(m_q.GetVirtualVoiceParameters(0, 1, &virt), 0);
    const auto resetNames = ParameterNames(virt);
    EXPECT_NE(std::find(resetNames.begin(), resetNames.end(), "singing style"), resetNames.end());

    // Deleting: the last virtual voice of a bank needs compulsion.
    ASSERT_EQ(m_q.DeleteVirtualVoice(0, 20), 0);
    EXPECT_EQ(m_q.DeleteVirtualVoice(1, 7), 0);
    // After cell 7 goes, cell 0 is the last in bank 1, so the plain delete answers -2 and only the
    // compulsion call removes it; GetVoice then answers 7.
    EXPECT_EQ(m_q.DeleteVirtualVoice(1, 0), -2);
    EXPECT_EQ(m_q.DeleteVirtualVoiceCompulsion(1, 0), 0);
    EXPECT_EQ(m_q.GetVoice(1, 0, path, sizeof path), 7);

    ASSERT_EQ(m_q.DeleteVoice("bass"), 0);
    ASSERT_EQ(m_q.GetAllVoice(&voices), 0);
    // Without bass the table holds one voice plus its end row.
    EXPECT_EQ(voices->rowCount, 2);
}

TEST_F(QplTest, EveryPrintableByteAndUtf8TextRoundTripThroughAVirtualVoiceName)
{
    ASSERT_EQ(m_q.Init(), 0);
    ASSERT_EQ(Install("alto", 0, "Alto"), 0);
    std::string printable;
    // Every byte from space (0x20) to tilde (0x7E) goes into one name, alongside names mixing
    // angle brackets, semicolons, backslashes and UTF-8 text.
    for (int c = 0x20; c < 0x7F; ++c) printable += char(c);
    for (const std::string& name : {printable, std::string("Alto<soft>"), std::string("\\<;\\;<"),
                                    std::string("ソプラノ<弱>「声」;"), std::string("<")}) {
        ASSERT_EQ(m_q.SetVirtualVoiceName(0, 0, name.c_str()), 0) << name;
        // NameOf reads the stored name back, and it must match the text given byte for byte.
        EXPECT_EQ(NameOf(0, 0), name);
    }
}

TEST_F(QplTest, ANameThatIsMissingGivesOneANullNameIsAnEmptyOne)
{
    ASSERT_EQ(m_q.Init(), 0);
    ASSERT_EQ(Install("alto", 0, "Alto"), 0);
    char harmonics[] = "Harmonics";
    char twelve[] = "12";
    QPLParameterRow rows[] = {{harmonics, twelve}, {nullptr, nullptr}};
    const QPLParameterTable table{0, rows, 2};
    // The rows given carry no VOICENAME, so afterwards the name Get answers 1 and leaves the
    // buffer as it was.
    ASSERT_EQ(m_q.SetVirtualVoiceParameters(0, 0, &table), 0);
    char buffer[64] = "untouched";
    EXPECT_EQ(m_q.GetVirtualVoiceName(0, 0, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "untouched");

    // A null name is stored as an empty one, which reads back as "" with answer 0.
    EXPECT_EQ(m_q.SetVirtualVoiceName(0, 0, nullptr), 0);
    EXPECT_EQ(m_q.GetVirtualVoiceName(0, 0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(QplTest, AVirtualVoiceWithoutParametersHandsOutTheTableUnchanged)
{
    ASSERT_EQ(m_q.Init(), 0);
    ASSERT_EQ(Install("alto", 0, "Alto"), 0);
    QPLParameterTable* before = nullptr;
    ASSERT_EQ(m_q.GetVirtualVoiceParameters(0, 0, &before), 0);
    // The rows pointer is kept so the checks below can prove that a failed read leaves the very
    // same table in place.
    const QPLParameterRow* rows = before->rows;
    // A virtual voice file with nothing in it.
    int number = 0;
    {
        // A second manager in this process looks up the cell's file number; its scope ends before
        // the library is used again.
        CVoiceDBManager probe;
        ASSERT_EQ(probe.Init(), 0);
        probe.GetVoiceCell(0, 0, &number);
    }
    ASSERT_NE(number, 0);
    // The virtual voice's file, named by that number under the canonical voice folder, is
    // overwritten with nothing.
    WriteOutside(fs::canonical(m_voiceDir).string() + "/vvoice" + std::to_string(number) + ".vvd", "");
    QPLParameterTable* after = nullptr;
    // The read answers 7 and hands back the earlier table: the same pointer and the same rows
    // array.
    EXPECT_EQ(m_q.GetVirtualVoiceParameters(0, 0, &after), 7);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->rows, rows);
}

TEST_F(QplTest, EditLockedCallsAnswerMinusNinetyThreeWhileAnotherProcessHoldsTheLock)
{
    ASSERT_EQ(m_q.Init(), 0);
    const std::string source = InstallerLeavesVoice("alto", 0, "Alto");
    cxtest::PeerProcess peer(VOICEDB_PEER_PATH, {});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Ask("init"), "0");
    ASSERT_EQ(peer.Ask("takelock"), "1");
    // While the peer holds the lock, the registry carries a non-zero under-edit value.
    const uint32_t held = Dword(kUnderEditValue);
    ASSERT_NE(held, 0u);

    // Both locked calls answer -93 without changing the lock value or the source folder's database
    // file.
    EXPECT_EQ(m_q.AddVoice(source.c_str(), "alto", "alto"), -93);
    EXPECT_EQ(m_q.DeleteVoice("alto"), -93);
    EXPECT_EQ(Dword(kUnderEditValue), held);
    EXPECT_TRUE(fs::exists(source + "/alto.ddb"));

    ASSERT_EQ(peer.Ask("releaselock"), "ok");
    // Once the peer has released the lock, the same install succeeds and clears the lock value
    // again.
    EXPECT_EQ(m_q.AddVoice(source.c_str(), "alto", "alto"), 0);
    EXPECT_FALSE(HasValue(kUnderEditValue));
}

TEST_F(QplTest, UndoWithRestoreStampsAndWaits)
{
    ASSERT_EQ(m_q.Init(), 0);
    ASSERT_EQ(Install("alto", 0, "Alto"), 0);
    // The backup comes before the change so that the undo has something to restore.
    ASSERT_EQ(m_q.BackupAllVoice(), 0);
    ASSERT_EQ(m_q.SetVirtualVoiceName(0, 0, "Changed"), 0);
    // The stamp is removed before each undo, so HasValue shows whether that undo wrote it.
    RegDeleteValueName(kDBManagerKey, kUpdateEditValue);
    const auto start = std::chrono::steady_clock::now();
    // With 0x101 the undo restores the backed-up name, writes the update stamp, and takes at least
    // 100 ms.
    ASSERT_EQ(m_q.UndoAllVoice(0x101), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(HasValue(kUpdateEditValue));
    EXPECT_EQ(NameOf(0, 0), "Alto");
    // Nothing left to undo: a discard answers 7 and stamps nothing.
    RegDeleteValueName(kDBManagerKey, kUpdateEditValue);
    EXPECT_EQ(m_q.UndoAllVoice(0), 7);
    EXPECT_FALSE(HasValue(kUpdateEditValue));
}

// A VOICENAME line, a [Common] block, then sections of comma-separated records; of each record the
// test reads the second field as number, the fourth as file and the fifth as caption. It reaches
// the .ved file through Scrambled.
const char* const kInfo =
    "\"VOICENAME\" = \"Exp\"\r\n"
    "[Common]\r\n"
    "\"key\" = \"v\"\r\n"
    "[NOTEATTACK]\r\n"
    "0,1,\"t\",\"a.wav\",\"fixed\",\"x\",\"y\",0\r\n"
    "0,2,\"t\",\"b.wav\",\"free\",\"x\",\"y\",1\r\n"
    "[VIBRATO]\r\n"
    "0,3,\"v\",\"a.wav\",\"vib\",\"x\",\"y\",1\r\n";

TEST_F(QplTest, ExpressionDatabasesAndTheirItemsThroughTheLibrary)
{
    ASSERT_EQ(m_q.Init(), 0);
    // The expression is marked installed in its registry key before AddExp is called.
    SetDword(ExpKeyOf("soft"), "Installed", 1);
    const std::string source = (Root() / "exp-soft").string();
    WriteFile(source + "/soft.ddb", "EXP DDB");
    WriteFile(source + "/soft.ved", Scrambled(kInfo));
    WriteFile(source + "/a.wav", "A");
    WriteFile(source + "/b.wav", "B");
    ASSERT_EQ(m_q.AddExp(2, 3, source.c_str(), "soft"), 0);

    char path[512];
    ASSERT_EQ(m_q.GetExpDB(2, 3, path, sizeof path), 0);
    EXPECT_EQ(fs::path(path).filename(), "soft.ddb");

    QPLExpInfo info = nullptr;
    // info points at items ended by one with category 0 and a null name; [Common] is not among
    // them, so NOTEATTACK comes first with category 2 and VIBRATO second with 5.
    ASSERT_EQ(m_q.GetVirtualExpInfo(2, 3, &info), 0);
    ASSERT_NE(info, nullptr);
    QPLExpItem* items = *info;
    ASSERT_EQ(items[0].category, 2);
    EXPECT_STREQ(items[0].name, "NOTEATTACK");
    ASSERT_EQ(items[0].recordCount, 2);
    EXPECT_EQ(items[0].records[1].number, 2);
    EXPECT_STREQ(items[0].records[1].caption, "free");
    EXPECT_EQ(fs::path(items[0].records[0].file).filename(), "a.wav");
    // The record's file comes back as an absolute path ending in a.wav.
    EXPECT_TRUE(fs::path(items[0].records[0].file).is_absolute());
    EXPECT_EQ(items[1].category, 5);
    EXPECT_EQ(items[2].category, 0);
    EXPECT_EQ(items[2].name, nullptr);
    EXPECT_EQ(m_q.DeleteVirtualExpInfo(info), 0);

    // One category on its own; the others are freed inside (the sanitizer sees any leak).
    for (int category : {5, 2}) {
        QPLExpItems item = nullptr;
        ASSERT_EQ(m_q.GetVirtualExpItems(category, 2, 3, &item), 0) << category;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->category, category);
        // NOTEATTACK holds two records, VIBRATO one.
        EXPECT_EQ(item->recordCount, category == 2 ? 2 : 1);
        EXPECT_EQ(m_q.DeleteVirtualExpItems(item), 0);
    }
    QPLExpItems missing = reinterpret_cast<QPLExpItems>(1);
    // Category 3 has no section, so the call answers 7 and nulls the out-pointer.
    EXPECT_EQ(m_q.GetVirtualExpItems(3, 2, 3, &missing), 7);
    EXPECT_EQ(missing, nullptr);

    ASSERT_EQ(m_q.SetVirtualExpItemCaption(2, 2, 3, 1, "renamed"), 0);
    const std::string data = (Root() / "c.wav").string();
    WriteFile(data, "C");
    // Record 1 of NOTEATTACK takes the new caption, and the created item is appended as a third
    // record.
    ASSERT_EQ(m_q.CreateVirtualExpItem(2, 2, 3, 9, "n", data.c_str(), "new", "", ""), 0);
    QPLExpItems attack = nullptr;
    ASSERT_EQ(m_q.GetVirtualExpItems(2, 2, 3, &attack), 0);
    ASSERT_EQ(attack->recordCount, 3);
    EXPECT_STREQ(attack->records[1].caption, "renamed");
    EXPECT_STREQ(attack->records[2].caption, "new");
    m_q.DeleteVirtualExpItems(attack);
    EXPECT_EQ(m_q.DeleteVirtualExpItem(2, 2, 3, 0), -3);  // protected
    // The record just created, at index 2, can be deleted.
    EXPECT_EQ(m_q.DeleteVirtualExpItem(2, 2, 3, 2), 0);

    ASSERT_EQ(m_q.DeleteExp("soft"), 0);
    // Once the expression is removed, its database lookup answers 7.
    EXPECT_EQ(m_q.GetExpDB(2, 3, path, sizeof path), 7);
}

TEST_F(QplTest, CallsFromSeveralThreadsAreServedOneWholeRequestAtATime)
{
    ASSERT_EQ(m_q.Init(), 0);
    ASSERT_EQ(Install("alto", 0, "Alto"), 0);
    std::atomic<bool> stop{false};
    // Counts any answer a reader sees that could not come from one whole request served at a time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            char path[512];
            while (!stop) {
                // The writer never touches cell 0, so it must always answer 0 with alto.ddb.
                const int rc = m_q.GetVoice(0, 0, path, sizeof path);
                if (rc != 0 || fs::path(path).filename() != "alto.ddb") ++wrong;
                // Cell 1 is copied, renamed and deleted over and over, so it may exist (0) or not
                // (7), but nothing else.
                const int other = m_q.GetVoice(0, 1, path, sizeof path);
                if (other != 0 && other != 7) ++wrong;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(m_q.CopyVirtualVoice(0, 0, 0, 1, nullptr), 0);
        ASSERT_EQ(m_q.SetVirtualVoiceName(0, 1, ("n" + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(m_q.DeleteVirtualVoice(0, 1), 0);
    }
    // Readers stop only after all twenty rounds, and they are joined before wrong is read.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(QplTest, TheDialogRunsThroughTheLibraryWhereAnApplicationExists)
{
    ASSERT_EQ(m_q.Init(), 0);
    ASSERT_EQ(Install("alto", 0, "Alto"), 0);
    int argc = 1;
    char name[] = "test_qpl";
    char* argv[] = {name, nullptr};
    // A QApplication in this process is what lets ActivateDialog show its dialog, unlike in the
    // test before Init.
    QApplication app(argc, argv);
    QWidget owner;
    int x = 5, y = 6;
    int second = -1;
    int secondX = 50, secondY = 60;
    // The timer fires only once an event loop runs, here the first ActivateDialog's, so the nested
    // call meets a dialog already open.
    QTimer::singleShot(0, [&] {
        second = m_q.ActivateDialog(&owner, &secondX, &secondY);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The close is queued rather than done here so the nested call has returned first;
            // closing the dialog ends the first call.
            if (widget->objectName() == "CVirtualDBDlg") QTimer::singleShot(0, widget, [widget] { widget->close(); });
        }
    });
    // Both calls answer 1, and neither writes its position pointers.
    EXPECT_EQ(m_q.ActivateDialog(&owner, &x, &y), 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(secondX, 50);
    EXPECT_EQ(secondY, 60);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

}  // namespace
