// Expression databases, their virtual expressions and the items of those.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VoiceFixture.h"

namespace fs = std::filesystem;

namespace {

// Expression information with a name, a Common section holding one key, two NOTEATTACK records and
// an empty VIBRATO section. The two records differ in their fifth field. Later tests find record 0
// refused as protected and record 1 editable.
const char* const kInfo =
    "\"VOICENAME\" = \"表情\"\r\n"
    "[Common]\r\n"
    "\"key\" = \"v\"\r\n"
    "[NOTEATTACK]\r\n"
    "0,1,\"t\",\"a.wav\",\"固定\",\"x\",\"y\",0\r\n"
    "0,2,\"t\",\"b.wav\",\"free\",\"x\",\"y\",1\r\n"
    "[VIBRATO]\r\n";

class ExpDbTest : public cxtest::VoiceFixture {
protected:
    void TearDown() override
    {
        // Clears any chooser a test installed, so it cannot answer in a later test.
        CVoiceDBManager::SetCellChooser(nullptr);
        VoiceFixture::TearDown();
    }

    std::string InstallerLeavesExp(const std::string& name, const std::string& info = kInfo)
    {
        return VoiceFixture::InstallerLeavesExp(name, info);
    }

    // An item data file somewhere outside.
    std::string DataFile(const std::string& folder, const std::string& name, const std::string& bytes)
    {
        const std::string path = (Root() / folder / name).string();
        WriteFile(path, bytes);
        return path;
    }

    std::string ExpDir() { return Manager().GetExpDir(); }
    // .ved files are stored scrambled. Scrambled is applied both when reading and when writing
    // them, so the tests compare plain text.
    std::string VexpText(int n) { return Scrambled(FileBytes(ExpDir() + "vexp" + std::to_string(n) + ".ved")); }
    int ExpNumber(int bank, int program)
    {
        int number = 0;
        Manager().GetExpCell(bank, program, &number);
        return number;
    }
};

TEST_F(ExpDbTest, OperationsBeforeInit)
{
    char buffer[16];
    // Every expression call answers -4 before Init.
    EXPECT_EQ(Manager().AddExp(0, 0, "/x", "E"), -4);
    EXPECT_EQ(Manager().DeleteExp("E"), -4);
    EXPECT_EQ(Manager().GetExpDB(0, 0, buffer, sizeof buffer), -4);
}

TEST_F(ExpDbTest, AddExpCopiesMovesAndRegisters)
{
    Manager().Init();
    const std::string name = "表情DB";
    const std::string source = InstallerLeavesExp(name);
    // AddExp copies each data file into vexp1 and moves it into the expression folder, which
    // leaves the source without it. It also records vexp1 under the expression's registry key.
    ASSERT_EQ(Manager().AddExp(2, 3, source, name), 0);
    EXPECT_EQ(ExpNumber(2, 3), 1);
    EXPECT_EQ(CellAt(FileBytes(ExpMapPath()), 2, 3), 1);
    for (const char* f : {"a.wav", "b.wav"}) {
        EXPECT_TRUE(fs::exists(ExpDir() + "vexp1/" + f)) << f;
        EXPECT_TRUE(fs::exists(ExpDir() + name + "/" + f)) << f;
        EXPECT_FALSE(fs::exists(source + "/" + f)) << f;
    }
    EXPECT_EQ(ValueNames(ExpKeyOf(name) + "\\vexp"), std::vector<std::string>{"vexp1"});
    EXPECT_NE(VexpText(1).find("[NOTEATTACK]"), std::string::npos);
    EXPECT_NE(VexpText(1).find("\"VOICENAME\" = \"表情\""), std::string::npos);

    char path[512];
    ASSERT_EQ(Manager().GetExpDB(2, 3, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), ExpDir() + name + "/" + name + ".ddb");

    const std::string again = InstallerLeavesExp(name);
    // A second install under the same name answers 11 and leaves the new cell empty.
    EXPECT_EQ(Manager().AddExp(4, 4, again, name), 11);
    EXPECT_EQ(ExpNumber(4, 4), 0);
}

TEST_F(ExpDbTest, AddExpRefusals)
{
    Manager().Init();
    const std::string source = InstallerLeavesExp("E");
    const std::string noVed = (Root() / "noved").string();
    WriteFile(noVed + "/E.ddb", "x");
    const std::string flat = (Root() / "flat").string();
    WriteFile(flat + "/E.ved", Scrambled("\"VOICENAME\" = \"x\"\r\n"));
    struct Case {
        const char* what;
        int bank, program;
        std::string folder, name;
        int expected;
    } cases[] = {
        {"bank 128", 128, 0, source, "E", -3},
        {"program -1 alone", 0, -1, source, "E", -3},
        {"bank -1 alone", -1, 5, source, "E", -3},
        {"empty folder", 0, 0, "", "E", -3},
        {"empty name", 0, 0, source, "", -3},
        {"no registry key", 0, 0, source, "NOPE", 7},
        {"no information file", 0, 0, noVed, "E", 1},
        {"missing folder", 0, 0, (Root() / "none").string(), "E", 6},
        {"information without sections", 0, 0, flat, "E", -3},
    };
    for (const Case& c : cases) EXPECT_EQ(Manager().AddExp(c.bank, c.program, c.folder, c.name), c.expected) << c.what;
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1"));
    EXPECT_TRUE(fs::exists(source + "/a.wav"));
}

TEST_F(ExpDbTest, AddExpLetsTheUserChooseTheCell)
{
    Manager().Init();
    const std::string source = InstallerLeavesExp("E");
    // With bank and program -1, the cell chooser is asked. The caption is "ExpDB New" and the
    // chosen (7,8) is filled.
    EXPECT_EQ(Manager().AddExp(-1, -1, source, "E"), 1);  // cancelled
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1"));
    EXPECT_TRUE(fs::exists(source + "/a.wav"));

    std::string caption;
    CVoiceDBManager::SetCellChooser([&](const std::string& c, int, int, int* b, int* p) {
        caption = c;
        *b = 7;
        *p = 8;
        return true;
    });
    ASSERT_EQ(Manager().AddExp(-1, -1, source, "E"), 0);
    EXPECT_EQ(caption, "ExpDB New");
    EXPECT_EQ(ExpNumber(7, 8), 1);
    // The cache was left empty: (-1, -1) is no cell to edit.
    EXPECT_EQ(Manager().SetVirtualExpItemCaption(2, -1, -1, 1, "x"), 1);
    CExpInfoDocument info;
    EXPECT_EQ(Manager().GetVirtualExpInfo(7, 8, info), 0);
}

TEST_F(ExpDbTest, AddExpFromItsOwnFolderKeepsTheFiles)
{
    Manager().Init();
    InstallerLeavesExp("E");
    const std::string folder = ExpDir() + "E";
    fs::rename(Root() / "exp-E", folder);
    // When the source already is the destination folder, its files stay where they are and copies
    // still go to vexp1.
    ASSERT_EQ(Manager().AddExp(0, 0, folder, "E"), 0);
    for (const char* f : {"E.ddb", "E.ved", "a.wav", "b.wav"}) {
        EXPECT_TRUE(fs::exists(folder + "/" + f)) << f;
        EXPECT_TRUE(fs::exists(ExpDir() + "vexp1/" + f)) << f;
    }
    EXPECT_EQ(FileBytes(folder + "/a.wav"), "A");
}

TEST_F(ExpDbTest, AFileThatCannotBeCopiedLeavesNothingBehind)
{
    Manager().Init();
    const std::string source = InstallerLeavesExp("E");
    fs::create_symlink(source + "/nowhere", source + "/c-broken");  // listed after a.wav and b.wav
    // The copy fails with -97 and everything is rolled back: no folders, no cell and no
    // registration. The file that was moved earlier is back at the source.
    EXPECT_EQ(Manager().AddExp(0, 0, source, "E"), -97);
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1"));
    EXPECT_FALSE(fs::exists(ExpDir() + "E"));
    EXPECT_EQ(FileBytes(source + "/a.wav"), "A");
    EXPECT_EQ(ExpNumber(0, 0), 0);
    EXPECT_TRUE(ValueNames(ExpKeyOf("E") + "\\vexp").empty());
}

TEST_F(ExpDbTest, GetExpDBAnswers)
{
    Manager().Init();
    ASSERT_EQ(Manager().AddExp(0, 0, InstallerLeavesExp("E"), "E"), 0);
    const std::string path = ExpDir() + "E/E.ddb";
    const unsigned length = unsigned(path.size());
    const auto get = [this](int bank, int program, char* buffer, unsigned size) {
        return Manager().GetExpDB(bank, program, buffer, size);
    };
    // The buffer must hold the path plus a terminator. length + 1 answers 0, while exactly length
    // or anything smaller answers 8. An empty cell answers 7 and bank 128 answers 1.
    ExpectPathAnswers(get, path,
                      {
                          {"one byte to spare", 0, 0, length + 1, 0},
                          {"exactly the path", 0, 0, length, 8},
                          {"buffer of 8", 0, 0, 8, 8},
                          {"buffer of 0", 0, 0, 0, 8},
                          {"empty cell", 0, 1, 512, 7},
                          {"bank 128", 128, 0, 512, 1},
                      });
    char buffer[512];
    // Installed set to 0 gives -3, and a missing Installed value gives -99.
    SetDword(ExpKeyOf("E"), "Installed", 0);
    EXPECT_EQ(Manager().GetExpDB(0, 0, buffer, sizeof buffer), -3);
    RegDeleteValueName(ExpKeyOf("E").c_str(), "Installed");
    EXPECT_EQ(Manager().GetExpDB(0, 0, buffer, sizeof buffer), -99);
}

TEST_F(ExpDbTest, ItemsAreCreatedCaptionedAndDeleted)
{
    Manager().Init();
    ASSERT_EQ(Manager().AddExp(0, 0, InstallerLeavesExp("E"), "E"), 0);
    const std::string icon = DataFile("mine", "アイコン.wav", "ICON");

    struct Create {
        const char* what;
        int category, bank, program;
        std::string file;
        int expected;
    } creates[] = {
        {"missing file", 2, 0, 0, (Root() / "mine/none.wav").string(), 9},
        {"empty cell", 2, 0, 1, icon, 7},
        {"out of map", 2, 0, 128, icon, 1},
        {"Common holds no records", 1, 0, 0, icon, 0},
        {"category not in the table", 9, 0, 0, icon, 0},
        {"section missing", 3, 0, 0, icon, 0},
        {"note attack", 2, 0, 0, icon, 0},
    };
    for (const Create& c : creates) {
        // Category 2 is NOTEATTACK. A missing file answers 9, an empty cell 7 and an out-of-map
        // cell 1. Common, category 9 and a category with no section answer 0 but add nothing. Only
        // the last case appends record 2 and copies its data file into vexp1.
        EXPECT_EQ(Manager().CreateVirtualExpItem(c.category, c.bank, c.program, 42, "t1", c.file, "私の", "t4", "t5"),
                  c.expected)
            << c.what;
    }
    EXPECT_EQ(FileBytes(ExpDir() + "vexp1/アイコン.wav"), "ICON");
    const std::string text = VexpText(1);
    EXPECT_NE(text.find(",42,\"t1\",\"アイコン.wav\",\"私の\",\"t4\",\"t5\",1"), std::string::npos) << text;
    // The rewritten text starts with VOICENAME, followed by the ID and FORMAT lines.
    EXPECT_EQ(text.rfind("\"VOICENAME\" = \"表情\"\r\n\"ID\" = \"CANTORIX VIRTUAL VOICE\"\r\n\"FORMAT\" = \"1.0.0.0\"", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("\"key\" = \"v\"\r\n0,"), std::string::npos);  // nothing added to Common

    CExpInfoDocument info;
    ASSERT_EQ(Manager().GetVirtualExpInfo(0, 0, info), 0);
    ASSERT_NE(info.GetRecord("NOTEATTACK", 2), nullptr);
    // GetVirtualExpInfo gives the data file field as a full path inside vexp1.
    EXPECT_EQ(info.GetRecord("NOTEATTACK", 2)->fields[3], ExpDir() + "vexp1/アイコン.wav");

    struct Caption {
        const char* what;
        int category, index, expected;
    } captions[] = {
        {"protected", 2, 0, -3}, {"past the end", 2, 3, 1}, {"Common", 1, 0, 1}, {"category 6", 6, 0, 1},
        {"free", 2, 1, 0},
    };
    for (const Caption& c : captions) {
        const std::string before = FileBytes(ExpDir() + "vexp1.ved");
        EXPECT_EQ(Manager().SetVirtualExpItemCaption(c.category, 0, 0, c.index, "新しい"), c.expected) << c.what;
        if (c.expected != 0) {
            // Every refused caption leaves the .ved byte for byte as it was.
            EXPECT_EQ(FileBytes(ExpDir() + "vexp1.ved"), before) << c.what;
        }
    }
    EXPECT_NE(VexpText(1).find("\"b.wav\",\"新しい\""), std::string::npos);

    struct Delete {
        const char* what;
        int category, index, expected;
    } deletes[] = {
        {"protected", 2, 0, -3}, {"past the end", 2, 3, 7}, {"category 0", 0, 0, 1}, {"icon", 2, 2, 0},
    };
    // A protected item answers -3, an index past the end 7 and category 0 answers 1. Deleting the
    // icon item also removes its data file.
    for (const Delete& c : deletes) EXPECT_EQ(Manager().DeleteVirtualExpItem(c.category, 0, 0, c.index), c.expected) << c.what;
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1/アイコン.wav"));
    EXPECT_EQ(VexpText(1).find("アイコン"), std::string::npos);
}

TEST_F(ExpDbTest, ItemsSharingADataFileNameKeepItUntilTheLastGoes)
{
    Manager().Init();
    ASSERT_EQ(Manager().AddExp(0, 0, InstallerLeavesExp("E"), "E"), 0);
    // Two items in categories 2 and 5 share the data file name same.wav in vexp1. The file is
    // removed only when the last item naming it is deleted.
    ASSERT_EQ(Manager().CreateVirtualExpItem(2, 0, 0, 1, "", DataFile("one", "same.wav", "1"), "c1", "", ""), 0);
    ASSERT_EQ(Manager().CreateVirtualExpItem(5, 0, 0, 2, "", DataFile("two", "same.wav", "2"), "c2", "", ""), 0);
    ASSERT_EQ(Manager().DeleteVirtualExpItem(2, 0, 0, 2), 0);
    EXPECT_TRUE(fs::exists(ExpDir() + "vexp1/same.wav"));
    ASSERT_EQ(Manager().DeleteVirtualExpItem(5, 0, 0, 0), 0);  // not broken: its file is there
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1/same.wav"));
}

TEST_F(ExpDbTest, DeleteExpRemovesEverything)
{
    Manager().Init();
    ASSERT_EQ(Manager().AddExp(0, 5, InstallerLeavesExp("E"), "E"), 0);
    // An empty name answers -3 and an unknown name 7. Success clears the cell in memory and in the
    // map file, removes the files, folders and registrations, and resets the cached cell to
    // (-1,-1).
    EXPECT_EQ(Manager().DeleteExp(""), -3);
    EXPECT_EQ(Manager().DeleteExp("NOPE"), 7);
    ASSERT_EQ(Manager().DeleteExp("E"), 0);
    EXPECT_EQ(ExpNumber(0, 5), 0);
    EXPECT_EQ(CellAt(FileBytes(ExpMapPath()), 0, 5), 0);
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1.ved"));
    EXPECT_FALSE(fs::exists(ExpDir() + "vexp1"));
    EXPECT_FALSE(fs::exists(ExpDir() + "E"));
    EXPECT_FALSE(vdb::KeyExists(ExpKeyOf("E") + "\\vexp"));
    int bank = 0, program = 0;
    Manager().GetExpCacheCell(&bank, &program);
    EXPECT_EQ(bank, -1);
    EXPECT_EQ(program, -1);
    // It can be installed again.
    EXPECT_EQ(Manager().AddExp(0, 5, InstallerLeavesExp("E"), "E"), 0);
}

TEST_F(ExpDbTest, CheckExpMapEmptiesCellsWhoseFileIsGone)
{
    Manager().Init();
    ASSERT_EQ(Manager().AddExp(0, 0, InstallerLeavesExp("E"), "E"), 0);
    ASSERT_EQ(Manager().AddExp(0, 1, InstallerLeavesExp("F"), "F"), 0);
    EXPECT_EQ(Manager().CheckExpMap(true), 0);
    // A cell whose .ved is gone is emptied and its registration removed, while (0,1) keeps number
    // 2. After the second file is removed the check answers -92, yet the cell is still emptied in
    // the map file.
    fs::remove(ExpDir() + "vexp1.ved");
    EXPECT_EQ(Manager().CheckExpMap(true), 0);
    EXPECT_EQ(ExpNumber(0, 0), 0);
    EXPECT_EQ(ExpNumber(0, 1), 2);
    EXPECT_TRUE(ValueNames(ExpKeyOf("E") + "\\vexp").empty());
    fs::remove(ExpDir() + "vexp2.ved");
    EXPECT_EQ(Manager().CheckExpMap(true), -92);
    EXPECT_EQ(CellAt(FileBytes(ExpMapPath()), 0, 1), 0);
}

}  // namespace
