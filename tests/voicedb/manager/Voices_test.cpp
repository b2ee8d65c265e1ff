// Installing, listing and removing voices.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "VoiceFixture.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing to VoiceFixture; it gives these tests one named suite.
class VoicesTest : public cxtest::VoiceFixture {};

TEST_F(VoicesTest, EveryOperationAnswersMinusFourBeforeInit)
{
    // Init is never called, so every voice operation answers -4 and the reads work on the empty
    // maps.
    CVoiceDBManager& m = Manager();
    char buffer[64];
    std::vector<tagVoiceEntry> voices;
    tagVoiceRequest request;
    CParameterList list;
    EXPECT_EQ(m.AddVoice("/x", "a", "a"), -4);
    EXPECT_EQ(m.DeleteVoice("a"), -4);
    EXPECT_EQ(m.GetVoice(0, 0, buffer, sizeof buffer), -4);
    EXPECT_EQ(m.GetAllVoice(voices), -4);
    EXPECT_EQ(m.CreateVirtualVoice("a", 0, 0), -4);
    EXPECT_EQ(m.CopyVirtualVoice(0, 0, request), -4);
    EXPECT_EQ(m.MoveVirtualVoice(0, 0, 0, 1), -4);
    EXPECT_EQ(m.CopyCell(0, 0, 0, 1, true), -4);
    EXPECT_EQ(m.DeleteVirtualVoice(0, 0, true), -4);
    // These find every cell empty instead.
    EXPECT_EQ(m.ReadVirtualVoice(0, 0, list), 7);
    EXPECT_EQ(m.WriteVirtualVoice(0, 0, list), 7);
    EXPECT_EQ(m.GetVirtualVoiceName(0, 0), nullptr);
}

TEST_F(VoicesTest, AddVoiceMovesTheFilesAndMakesTheFirstVirtualVoiceInTheLanguageBank)
{
    Manager().Init();
    const std::string id = "歌声α";  // non-ASCII IDs and names survive the scrambling
    const std::string source = InstallerLeavesVoice(id, 1, "ソプラノ");
    // The arguments are the source folder, the base name of the files and the voice ID; here the
    // base name and the ID are the same.
    ASSERT_EQ(Manager().AddVoice(source, id, id), 0);

    // The files move into a folder named after the ID under the voice folder, and the source's
    // .ddb is gone.
    const std::string folder = Manager().GetVoiceDir() + id + "/";
    EXPECT_TRUE(fs::exists(folder + id + ".ddb"));
    EXPECT_TRUE(fs::exists(folder + id + ".vvd"));
    EXPECT_FALSE(fs::exists(source + "/" + id + ".ddb"));
    // Language value 1 picks bank 1, and the first virtual voice, number 1, lands in program 0,
    // the bank's first free cell.
    EXPECT_EQ(Number(1, 0), 1);  // bank 1: English
    EXPECT_EQ(Number(0, 0), 0);
    // The registration is a value named vvoice followed by the number, under the voice's vvoice
    // key.
    EXPECT_EQ(ValueNames(VvoiceKeyOf(id)), std::vector<std::string>{"vvoice1"});
    // vvoice1.vvd is scrambled; unscrambled, it carries the voice name from the installer's .vvd
    // and the voice ID.
    const std::string text = VirtualVoiceText(1);
    EXPECT_NE(text.find("\"VOICENAME\" = \"ソプラノ\""), std::string::npos);
    EXPECT_NE(text.find("\"VOICEIDSTR\" = \"" + id + "\""), std::string::npos);
    EXPECT_STREQ(Manager().GetVirtualVoiceName(1, 0), "ソプラノ");

    char path[512];
    ASSERT_EQ(Manager().GetVoice(1, 0, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), folder + id + ".ddb");

    // Installed already: its bank holds a virtual voice whose voice has readable parameters.
    const std::string again = InstallerLeavesVoice(id, 1, "ソプラノ");
    EXPECT_EQ(Manager().AddVoice(again, id, id), 11);
}

TEST_F(VoicesTest, AddVoiceRefusesBadInstallations)
{
    Manager().Init();
    const std::string source = InstallerLeavesVoice("V1", 0, "one");
    // NOID's parameters lack the ID line, so its case answers -3 although its key and database
    // exist.
    WriteFile(source + "/NOID.ddb", "x");
    WriteFile(source + "/NOID.vvd", Scrambled("\"VOICENAME\" = \"n\"\r\n"));
    SetDword(VoiceKeyOf("NOID"), "Installed", 1);
    struct Case {
        const char* what;
        std::string folder, base, id;
        int expected;
    } cases[] = {
        {"empty folder", "", "V1", "V1", -3},
        {"empty base name", source, "", "V1", -3},
        {"empty ID", source, "V1", "", -3},
        {"no registry key", source, "V1", "V9", 7},
        {"no database", source, "MISSING", "V1", 9},
        {"parameters without ID", source, "NOID", "NOID", -3},
    };
    for (const Case& c : cases) EXPECT_EQ(Manager().AddVoice(c.folder, c.base, c.id), c.expected) << c.what;
    // Every refused case must leave no voice folder and no map behind, so nothing was moved or
    // saved.
    EXPECT_FALSE(fs::exists(Manager().GetVoiceDir() + "V1"));
    EXPECT_FALSE(fs::exists(VoiceMapPath()));
}

TEST_F(VoicesTest, AddVoiceFromTheVoiceFolderItselfKeepsTheFiles)
{
    // An installer that leaves the files in their final place: moving a file onto itself must not
    // delete it first.
    Manager().Init();
    InstallerLeavesVoice("V1", 0, "one");
    const std::string folder = Manager().GetVoiceDir() + "V1";
    fs::create_directories(folder);
    fs::rename(Root() / "inst-V1" / "V1.ddb", folder + "/V1.ddb");
    fs::rename(Root() / "inst-V1" / "V1.vvd", folder + "/V1.vvd");
    ASSERT_EQ(Manager().AddVoice(folder, "V1", "V1"), 0);
    EXPECT_EQ(FileBytes(folder + "/V1.ddb"), "DDB of V1");
    EXPECT_TRUE(fs::exists(folder + "/V1.vvd"));
    char path[512];
    // Language 0 picks bank 0, so the voice is found at (0, 0).
    EXPECT_EQ(Manager().GetVoice(0, 0, path, sizeof path), 0);
}

TEST_F(VoicesTest, AddVoiceWithAFullBankGivesTheFilesBack)
{
    Manager().Init();
    // Bank 0 is filled in memory with numbers 500 to 627, so language 0 has no free cell.
    for (int p = 0; p < 128; ++p) Manager().SetVoiceCell(0, p, 500 + p, false);
    const std::string source = InstallerLeavesVoice("V1", 0, "one");
    // The full bank answers 1, the files go back to the source, and the voice folder is removed.
    EXPECT_EQ(Manager().AddVoice(source, "V1", "V1"), 1);
    EXPECT_EQ(FileBytes(source + "/V1.ddb"), "DDB of V1");
    EXPECT_TRUE(fs::exists(source + "/V1.vvd"));
    EXPECT_FALSE(fs::exists(Manager().GetVoiceDir() + "V1"));
}

TEST_F(VoicesTest, GetVoiceAnswers)
{
    Manager().Init();
    AddVoice("V1", 0, "one");
    const std::string path = Manager().GetVoiceDir() + "V1/V1.ddb";
    // length counts no terminator: a buffer of length + 1 fits, one of exactly length does not.
    const unsigned length = unsigned(path.size());
    const auto get = [this](int bank, int program, char* buffer, unsigned size) {
        return Manager().GetVoice(bank, program, buffer, size);
    };
    // Buffers too small answer 8, and empty or out-of-range cells answer 7, all without writing a
    // byte.
    ExpectPathAnswers(get, path,
                      {
                          {"fits with one byte to spare", 0, 0, length + 1, 0},
                          {"exactly as long as the path", 0, 0, length, 8},
                          {"buffer of 8", 0, 0, 8, 8},
                          {"buffer of 0", 0, 0, 0, 8},
                          {"empty cell", 0, 1, 512, 7},
                          {"bank 128", 128, 0, 512, 7},
                          {"program -1", 0, -1, 512, 7},
                      });

    char buffer[512];
    // Installed set to 0 answers -3, a missing Installed value -99, and a number registered
    // nowhere -3 again.
    SetDword(VoiceKeyOf("V1"), "Installed", 0);
    EXPECT_EQ(Manager().GetVoice(0, 0, buffer, sizeof buffer), -3);
    RegDeleteValueName(VoiceKeyOf("V1").c_str(), "Installed");
    EXPECT_EQ(Manager().GetVoice(0, 0, buffer, sizeof buffer), -99);
    SetDword(VoiceKeyOf("V1"), "Installed", 1);
    RegDeleteValueName(VvoiceKeyOf("V1").c_str(), "vvoice1");
    EXPECT_EQ(Manager().GetVoice(0, 0, buffer, sizeof buffer), -3);  // number registered nowhere
}

TEST_F(VoicesTest, VoiceNumberComesFromTheLanguageValue)
{
    // J has no language value and gets 0; B's 128 lies outside the banks, and S's string value is
    // not read as a number, so both get -1.
    SetDword(VoiceKeyOf("J"), "Installed", 1);
    SetDword(VoiceKeyOf("E"), kVoiceLanguageValue, 1);
    SetDword(VoiceKeyOf("B"), kVoiceLanguageValue, 128);
    SetString(VoiceKeyOf("S").c_str(), kVoiceLanguageValue, "1");
    EXPECT_EQ(CVoiceDBManager::GetVoiceNumber("J"), 0);  // no value: Japanese
    EXPECT_EQ(CVoiceDBManager::GetVoiceNumber("E"), 1);
    EXPECT_EQ(CVoiceDBManager::GetVoiceNumber("B"), -1);
    EXPECT_EQ(CVoiceDBManager::GetVoiceNumber("S"), -1);
}

TEST_F(VoicesTest, GetAllVoiceOrdersByNumberThenNameIgnoringCase)
{
    Manager().Init();
    std::vector<tagVoiceEntry> list;
    // With no voices installed the list answers 7.
    EXPECT_EQ(Manager().GetAllVoice(list), 7);
    // Registry order is by voice ID: k1 .. k5.
    AddVoice("k1", 5, "b");
    AddVoice("k2", 3, "A");
    AddVoice("k3", 4, "b");
    AddVoice("k4", 4, "A");
    AddVoice("k5", 4, "a");  // reached after "A": goes before it
    ASSERT_EQ(Manager().GetAllVoice(list), 0);
    std::vector<std::string> order;
    for (const auto& e : list) order.push_back(e.voiceID + ":" + e.voiceName + ":" + std::to_string(e.voiceNumber));
    // Bank 4 holds three voices: b goes last, and a and A, equal ignoring case, come out k5 before
    // k4.
    EXPECT_EQ(order, (std::vector<std::string>{"k2:A:3", "k5:a:4", "k4:A:4", "k3:b:4", "k1:b:5"}));

    // A voice without its folder is not listed.
    SetDword(VoiceKeyOf("k9"), "Installed", 1);
    // k9 has a key with Installed but no folder, so the list stays at five.
    ASSERT_EQ(Manager().GetAllVoice(list), 0);
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(VoicesTest, DeleteVoiceRemovesItsVirtualVoicesAndPassesOverForeignValues)
{
    Manager().Init();
    const int first = AddVoice("V1", 0, "one");
    AddVoice("V2", 0, "two");
    tagVoiceRequest copy;
    // An empty request lets the copy choose its cell; copy.destinationProgram and copy.number then
    // tell where it went and its number.
    ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, copy), 0);  // a second virtual voice of V1
    ASSERT_EQ(Manager().CopyCell(0, 0, 5, 5, true), 0);     // and a second cell of the first
    // Values under the vvoice key that do not have the vvoice-number form must be passed over.
    SetString(VvoiceKeyOf("V1").c_str(), "other", "x");
    SetString(VvoiceKeyOf("V1").c_str(), "vv", "x");
    ASSERT_EQ(first, 1);

    // Every cell holding V1's virtual voices empties, including the copied cell (5, 5), while V2's
    // cell (0, 1) stays.
    ASSERT_EQ(Manager().DeleteVoice("V1"), 0);
    EXPECT_EQ(Number(0, 0), 0);
    EXPECT_EQ(Number(5, 5), 0);
    EXPECT_EQ(Number(0, copy.destinationProgram), 0);
    EXPECT_NE(Number(0, 1), 0);  // V2's stays
    EXPECT_FALSE(fs::exists(Manager().GetVoiceDir() + "vvoice1.vvd"));
    EXPECT_FALSE(fs::exists(Manager().GetVoiceDir() + "vvoice" + std::to_string(copy.number) + ".vvd"));
    EXPECT_FALSE(vdb::KeyExists(VvoiceKeyOf("V1")));
    EXPECT_FALSE(fs::exists(Manager().GetVoiceDir() + "V1"));
    EXPECT_TRUE(vdb::KeyExists(VoiceKeyOf("V1")));  // the installer's key stays
    char buffer[512];
    EXPECT_EQ(Manager().GetVoice(0, 1, buffer, sizeof buffer), 0);

    // An empty ID answers -3, an unknown one 7.
    EXPECT_EQ(Manager().DeleteVoice(""), -3);
    EXPECT_EQ(Manager().DeleteVoice("NOPE"), 7);
}

TEST_F(VoicesTest, DeleteVoiceOfARegistrationWithoutACellEnds)
{
    Manager().Init();
    AddVoice("V1", 0, "one");
    // vvoice77 names a number no cell holds; deletion must still end and remove the key.
    SetString(VvoiceKeyOf("V1").c_str(), "vvoice77", "");
    SetString(VvoiceKeyOf("V1").c_str(), "vvoiceXY", "");  // names no number
    EXPECT_EQ(Manager().DeleteVoice("V1"), 0);
    EXPECT_FALSE(vdb::KeyExists(VvoiceKeyOf("V1")));
}

}  // namespace

namespace {

// Its own suite for CheckVoiceMap, on the same fixture.
class VoiceMapCheckTest : public cxtest::VoiceFixture {};

TEST_F(VoiceMapCheckTest, CellsWithoutFilesGoAndRegisteredNumbersFindACell)
{
    Manager().Init();
    AddVoice("V1", 0, "one");
    tagVoiceRequest copy;
    ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, copy), 0);  // (0, 1) holds 2
    Manager().SetVoiceCell(0, 1, 0, true);                  // registered, in no cell
    // 44 has neither a file nor a registration, so the check must empty (3, 3).
    Manager().SetVoiceCell(3, 3, 44, true);                 // a cell without file or registration
    // With true, the check also places a registered number that no cell holds: 2 goes back into
    // (0, 1) and is saved.
    EXPECT_EQ(Manager().CheckVoiceMap(true), 0);
    EXPECT_EQ(Number(3, 3), 0);
    EXPECT_EQ(Number(0, 1), 2);
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 0, 1), 2);

    // With both virtual voice files gone, the check with true answers -92; with false it answers
    // 0, empties (0, 0) and removes V1's registrations.
    fs::remove(Manager().GetVoiceDir() + "vvoice1.vvd");
    fs::remove(Manager().GetVoiceDir() + "vvoice2.vvd");
    EXPECT_EQ(Manager().CheckVoiceMap(true), -92);
    EXPECT_EQ(Manager().CheckVoiceMap(false), 0);
    EXPECT_EQ(Number(0, 0), 0);
    EXPECT_TRUE(ValueNames(VvoiceKeyOf("V1")).empty());
}

}  // namespace
