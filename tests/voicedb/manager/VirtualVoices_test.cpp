// Creating, copying, moving, editing and deleting virtual voices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VoiceFixture.h"

namespace fs = std::filesystem;

namespace {

// Every test starts from an initialised manager with voice V1 installed and virtual voice 1 in
// cell (0, 0).
class VirtualVoicesTest : public cxtest::VoiceFixture {
protected:
    void SetUp() override
    {
        VoiceFixture::SetUp();
        Manager().Init();
        ASSERT_EQ(AddVoice("V1", 0, "one"), 1);  // cell (0, 0) holds virtual voice 1
    }
    // The folder path from GetVoiceDir is joined to the file name with no separator added.
    std::string VvdPath(int n) { return Manager().GetVoiceDir() + "vvoice" + std::to_string(n) + ".vvd"; }
    // The chooser is set on the class, not on an instance, so it is cleared here to keep one
    // test's chooser out of the next.
    void TearDown() override { CVoiceDBManager::SetCellChooser(nullptr); VoiceFixture::TearDown(); }
};

TEST_F(VirtualVoicesTest, CopyWithoutDestinationTakesTheFirstEmptyCellAndSmallestNumber)
{
    WriteFile(VvdPath(2), "stray");  // number 2 is taken by a file
    // Cell (0, 1) is emptied so that it is the first empty cell after (0, 0).
    Manager().SetVoiceCell(0, 1, 0, false);
    tagVoiceRequest request;
    request.newName = "Ärger";
    // With no destination given, the copy takes the first empty cell, (0, 1), and the smallest
    // number held by neither a cell nor a file, which is 3.
    ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, request), 0);
    EXPECT_EQ(request.number, 3);
    EXPECT_EQ(request.destinationBank, 0);
    EXPECT_EQ(request.destinationProgram, 1);
    EXPECT_EQ(Number(0, 1), 3);
    const std::string text = VirtualVoiceText(3);
    EXPECT_EQ(text.rfind("\"ID\" = \"CANTORIX VIRTUAL VOICE\"\r\n\"FORMAT\" = \"1.0.0.0\"\r\n", 0), 0u) << text;
    EXPECT_STREQ(Manager().GetVirtualVoiceName(0, 1), "Ärger");
    // The stray file is not registered; only the numbers the manager made appear under the voice's
    // key.
    EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")), (std::vector<std::string>{"vvoice1", "vvoice3"}));
}

TEST_F(VirtualVoicesTest, DestinationsOutsideTheMapAreRefusedBeforeAnythingIsWritten)
{
    const std::string map = FileBytes(VoiceMapPath());
    struct Case {
        int bank, program;
    } cases[] = {{128, 0}, {0, 128}, {-1, 5}, {5, -1}, {-7, -7}, {1000, 1000}};
    for (const Case& c : cases) {
        tagVoiceRequest request = RequestTo(c.bank, c.program);
        // Each is refused with 1 before any file, registry value or map byte is written, as the
        // checks after the loop show.
        EXPECT_EQ(Manager().CopyVirtualVoice(0, 0, request), 1) << c.bank << "," << c.program;
        EXPECT_FALSE(fs::exists(VvdPath(2))) << c.bank << "," << c.program;
    }
    EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")), std::vector<std::string>{"vvoice1"});
    EXPECT_EQ(FileBytes(VoiceMapPath()), map);
}

TEST_F(VirtualVoicesTest, CopyToAnOccupiedCellOrACancelledChoiceWritesNothing)
{
    tagVoiceRequest occupied = RequestTo(0, 0);
    // 11 means the destination cell is occupied; MoveVirtualVoice below gives the same answer.
    EXPECT_EQ(Manager().CopyVirtualVoice(0, 0, occupied), 11);

    tagVoiceRequest chosen;
    chosen.destinationGiven = 1;  // (-1, -1): the user chooses
    EXPECT_EQ(Manager().CopyVirtualVoice(0, 0, chosen), 1);  // no chooser: cancelled
    EXPECT_FALSE(fs::exists(VvdPath(2)));

    std::string caption;
    // The chooser gets a caption and three integers it ignores here, writes the chosen bank and
    // program, and returns true to accept them.
    CVoiceDBManager::SetCellChooser([&](const std::string& c, int, int, int* b, int* p) {
        caption = c;
        *b = 9;
        *p = 9;
        return true;
    });
    tagVoiceRequest dialog;
    dialog.destinationGiven = 1;
    EXPECT_EQ(Manager().CopyVirtualVoice(0, 0, dialog), 0);
    EXPECT_EQ(caption, "VirtualDB New");
    // The chosen cell (9, 9) gets the next free number, 2.
    EXPECT_EQ(Number(9, 9), 2);
}

TEST_F(VirtualVoicesTest, CreateVirtualVoiceNeedsTheVoicesBank)
{
    // -3 when the given bank is not V1's bank 0, and 6 for an unknown voice name.
    EXPECT_EQ(Manager().CreateVirtualVoice("V1", 1, 0), -3);
    EXPECT_EQ(Manager().CreateVirtualVoice("NOPE", 0, 3), 6);
    ASSERT_EQ(Manager().CreateVirtualVoice("V1", 0, 3), 0);
    EXPECT_EQ(Number(0, 3), 2);
    const std::string text = VirtualVoiceText(2);
    EXPECT_EQ(text.rfind("\"ID\" = \"CANTORIX VIRTUAL VOICE\"\r\n\"FORMAT\" = \"1.0.0.0\"\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\"Harmonics\" = \"10\""), std::string::npos);
}

TEST_F(VirtualVoicesTest, DeleteKeepsTheLastOfABankUnlessCompelled)
{
    // Without compulsion, deleting the last virtual voice of a bank is refused with -2 and its
    // file stays.
    EXPECT_EQ(Manager().DeleteVirtualVoice(0, 0, false), -2);
    EXPECT_TRUE(fs::exists(VvdPath(1)));
    // 7 for an empty cell and 1 for a program outside 0..127; only then does the compelled delete
    // succeed.
    EXPECT_EQ(Manager().DeleteVirtualVoice(0, 5, true), 7);
    EXPECT_EQ(Manager().DeleteVirtualVoice(0, 128, true), 1);
    EXPECT_EQ(Manager().DeleteVirtualVoice(0, 0, true), 0);
    EXPECT_FALSE(fs::exists(VvdPath(1)));
    EXPECT_TRUE(ValueNames(VvoiceKeyOf("V1")).empty());
    // The map on disk also shows cell (0, 0) cleared, not only the manager's copy of it.
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 0, 0), 0);
}

TEST_F(VirtualVoicesTest, ANumberHeldByTwoCellsGoesWithTheLastCell)
{
    // After CopyCell, number 1 is held by both (0, 0) and (0, 7).
    ASSERT_EQ(Manager().CopyCell(0, 0, 0, 7, true), 0);
    // Deleting one of two cells only clears that cell; the file and its registration stay while
    // another cell holds the number.
    EXPECT_EQ(Manager().DeleteVirtualVoice(0, 0, false), 0);
    EXPECT_EQ(Number(0, 0), 0);
    EXPECT_TRUE(fs::exists(VvdPath(1)));
    EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")), std::vector<std::string>{"vvoice1"});
    // Deleting the last cell that holds the number removes both the file and its registry value.
    EXPECT_EQ(Manager().DeleteVirtualVoice(0, 7, true), 0);
    EXPECT_FALSE(fs::exists(VvdPath(1)));
    EXPECT_TRUE(ValueNames(VvoiceKeyOf("V1")).empty());
}

TEST_F(VirtualVoicesTest, MoveAndCopyCell)
{
    tagVoiceRequest request;
    ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, request), 0);  // (0, 1) holds 2
    const std::string map = FileBytes(VoiceMapPath());
    // 11 for an occupied destination and 7 for an empty source; neither changes the map on disk.
    EXPECT_EQ(Manager().MoveVirtualVoice(0, 0, 0, 1), 11);
    EXPECT_EQ(Manager().CopyCell(0, 9, 0, 10, true), 7);
    EXPECT_EQ(FileBytes(VoiceMapPath()), map);

    // The move changes only which cell holds number 2; its file stays where it was.
    ASSERT_EQ(Manager().MoveVirtualVoice(0, 1, 3, 4), 0);
    EXPECT_EQ(Number(0, 1), 0);
    EXPECT_EQ(Number(3, 4), 2);
    EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 3, 4), 2);
    EXPECT_TRUE(fs::exists(VvdPath(2)));

    // The only virtual voice of a bank does not move, and the failed move leaves no trace.
    EXPECT_EQ(Manager().MoveVirtualVoice(3, 4, 5, 5), -2);
    EXPECT_EQ(Number(5, 5), 0);
    EXPECT_EQ(Number(3, 4), 2);
}

TEST_F(VirtualVoicesTest, WriteVirtualVoice)
{
    CParameterList list;
    ASSERT_EQ(Manager().ReadVirtualVoice(0, 0, list), 0);
    list.SetValue("VOICENAME", "名前");
    list.SetValue("singing style", "2");
    ASSERT_EQ(Manager().WriteVirtualVoice(0, 0, list), 0);
    EXPECT_STREQ(Manager().GetVirtualVoiceName(0, 0), "名前");
    EXPECT_NE(VirtualVoiceText(1).find("\"singing style\" = \"2\""), std::string::npos);
    // 7 for the empty cell (0, 9).
    EXPECT_EQ(Manager().WriteVirtualVoice(0, 9, list), 7);

    // An empty list takes the voice's own parameters.
    CParameterList empty;
    ASSERT_EQ(Manager().WriteVirtualVoice(0, 0, empty), 0);
    EXPECT_STREQ(Manager().GetVirtualVoiceName(0, 0), "one");
}

TEST_F(VirtualVoicesTest, WriteOfAnEmptyListLeavesTheFileWhenTheVoiceCannotBeRead)
{
    const std::string before = FileBytes(VvdPath(1));
    fs::remove(Manager().GetVoiceDir() + "V1/V1.vvd");
    CParameterList empty;
    // When the voice's own parameter file is gone, the empty-list write fails and leaves the
    // existing file byte for byte.
    EXPECT_NE(Manager().WriteVirtualVoice(0, 0, empty), 0);
    EXPECT_EQ(FileBytes(VvdPath(1)), before);
}

}  // namespace
