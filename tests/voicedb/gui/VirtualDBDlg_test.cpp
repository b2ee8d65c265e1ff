// The manager's virtual voice dialog, run headless over a manager with installed voices.
#include "voicedb/gui/VirtualDBDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "voicedb/TestApplication.h"
#include "voicedb/gui/VirtualDBCopyDlg.h"
#include "voicedb/manager/VoiceFixture.h"

namespace {

// Runs the virtual voice dialog over a fixture manager. Init must succeed in SetUp before any
// voice can be added.
class VirtualDBDlgTest : public cxtest::VoiceFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }

    void SetUp() override
    {
        VoiceFixture::SetUp();
        ASSERT_EQ(Manager().Init(), 0);
    }

    // Two voices: alto (bank 0, with items the dialog does not edit) and bass (bank 1).
    void InstallTwo()
    {
        // The alto voice carries two extra items. The dialog shows Noise but has no control for
        // "singing style", which the Replace test uses to prove such items survive.
        const std::string alto =
            InstallerLeavesVoice("alto", 0, "Alto", "\"singing style\" = \"3\"\r\n\"Noise\" = \"40\"\r\n");
        ASSERT_EQ(Manager().AddVoice(alto, "alto", "alto"), 0);
        const std::string bass = InstallerLeavesVoice("bass", 1, "Bass");
        ASSERT_EQ(Manager().AddVoice(bass, "bass", "bass"), 0);
    }

    // OnInitDialog is called directly, so the list and controls fill without the dialog ever being
    // shown.
    std::unique_ptr<CVirtualDBDlg> Open()
    {
        auto dialog = std::make_unique<CVirtualDBDlg>();
        dialog->AttachManager(&Manager(), 7, 8);
        dialog->OnInitDialog();
        return dialog;
    }

    // Marker strings stand in for a failed read or a missing item, so the failure shows up in the
    // assertion message itself.
    std::string Value(int bank, int program, const char* name)
    {
        CParameterList list;
        if (Manager().ReadVirtualVoice(bank, program, list) != 0) return "<unreadable>";
        const CParameterItem* item = list.FindItem(name);
        return item != nullptr ? item->value : "<none>";
    }

};


TEST_F(VirtualDBDlgTest, ListsEveryVirtualVoiceAndShowsTheFirst)
{
    InstallTwo();
    ASSERT_EQ(Manager().CreateVirtualVoice("alto", 0, 9), 0);
    auto dialog = Open();
    QTreeWidget* list = dialog->VoiceList();
    // One row per occupied cell, ordered by bank and then program: (0,0) and (0,9) both show Alto,
    // and (1,0) shows Bass. The fourth column repeats the third.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const char* const rows[3][3] = {{"0", "0", "Alto"}, {"0", "9", "Alto"}, {"1", "0", "Bass"}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(list->topLevelItem(r)->text(c).toStdString(), rows[r][c]);
        EXPECT_EQ(list->topLevelItem(r)->text(3), list->topLevelItem(r)->text(2));
    }
    // RowOfCell gives the row index of a cell, or -1 when no row holds it.
    EXPECT_EQ(dialog->RowOfCell(0, 9), 1);
    EXPECT_EQ(dialog->RowOfCell(0, 5), -1);
    EXPECT_EQ(dialog->CurrentBank(), 0);
    EXPECT_EQ(dialog->CurrentProgram(), 0);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_EQ(dialog->VoiceDirEdit()->text(), "alto");
    EXPECT_EQ(dialog->Spin(0)->value(), 10);  // Harmonics
    EXPECT_EQ(dialog->Spin(1)->value(), 40);  // Noise
    EXPECT_EQ(dialog->Spin(0)->maximum(), 127);
    // With a current row these button ids are enabled. The empty-dialog test shows 1000 disabled
    // when there is no row.
    for (int id : {1000, 1001, 1002, 1005, 1015}) EXPECT_TRUE(dialog->Button(id)->isEnabled()) << id;

    // A click on another row shows that cell; a click on the current one reads nothing again.
    dialog->OnClickVoiceList(list->topLevelItem(2));
    EXPECT_EQ(dialog->CurrentBank(), 1);
    EXPECT_EQ(dialog->VoiceDirEdit()->text(), "bass");
    // Typed text that survives a second click on the same row proves the click skipped the
    // re-read.
    dialog->VoiceDirEdit()->setText("typed");
    dialog->OnClickVoiceList(list->topLevelItem(2));
    EXPECT_EQ(dialog->VoiceDirEdit()->text(), "typed");
}

// With no rows, CurrentBank stays -1, and Replace and Delete do nothing, not even move the current
// cell.
TEST_F(VirtualDBDlgTest, WithoutVirtualVoicesNothingIsCurrent)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->VoiceList()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog->CurrentBank(), -1);
    EXPECT_FALSE(dialog->Button(1000)->isEnabled());
    dialog->OnReplace();
    dialog->OnDelete();
    EXPECT_EQ(dialog->CurrentBank(), -1);
}

TEST_F(VirtualDBDlgTest, ReplaceChangesOnlyWhatTheDialogEdits)
{
    InstallTwo();
    auto dialog = Open();
    dialog->Spin(0)->setValue(99);
    dialog->Spin(16)->setValue(5);  // Resonance4 Amplitude
    dialog->OnReplace();
    // Only the dialog's values change. Harmonics and Resonance4 Amplitude take the new numbers,
    // while Noise, the name and the id string keep what was installed.
    EXPECT_EQ(Value(0, 0, "Harmonics"), "99");
    EXPECT_EQ(Value(0, 0, "Resonance4 Amplitude"), "5");
    EXPECT_EQ(Value(0, 0, "Noise"), "40");
    EXPECT_EQ(Value(0, 0, "VOICENAME"), "Alto");
    EXPECT_EQ(Value(0, 0, "VOICEIDSTR"), "alto");
    // Items the dialog does not show are kept.
    EXPECT_EQ(Value(0, 0, "singing style"), "3");
    CParameterList list;
    ASSERT_EQ(Manager().ReadVirtualVoice(0, 0, list), 0);
    // The written list starts with ID followed by FORMAT.
    EXPECT_EQ(list.GetItem(0)->name, "ID");
    EXPECT_EQ(list.GetItem(1)->name, "FORMAT");
}

TEST_F(VirtualDBDlgTest, NewCopyAndDeleteMoveTheCurrentCellButNotTheRows)
{
    InstallTwo();
    auto dialog = Open();
    // New: the first empty cell of the current cell's bank.
    dialog->OnNew();
    // Alto holds (0,0), so the first empty cell of bank 0 is program 1. The new voice copies
    // alto's items, including the one the dialog does not show.
    EXPECT_EQ(dialog->CurrentBank(), 0);
    EXPECT_EQ(dialog->CurrentProgram(), 1);
    EXPECT_EQ(Value(0, 1, "singing style"), "3");
    EXPECT_EQ(dialog->VoiceList()->topLevelItemCount(), 2);  // rows are filled once

    // New with Custom: the manager asks for the cell.
    CVoiceDBManager::SetCellChooser([](const std::string& caption, int, int, int* bank, int* program) {
        EXPECT_EQ(caption, "VirtualDB New");
        *bank = 0;
        *program = 30;
        return true;
    });
    // With button 1015 checked, OnNew asks the cell chooser instead of taking the first empty
    // cell. The chooser answers (0,30).
    dialog->Button(1015)->setChecked(true);
    dialog->OnNew();
    CVoiceDBManager::SetCellChooser(nullptr);
    EXPECT_EQ(dialog->CurrentProgram(), 30);
    EXPECT_EQ(Value(0, 30, "VOICENAME"), "Alto");

    // Copy: the copy dialog asks for the destination.
    QTimer::singleShot(0, [] {
        auto* copy = qobject_cast<CVirtualDBCopyDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->Control(CVirtualDBCopyDlg::IDC_SOURCE_BANK)->isEnabled());
        copy->Control(CVirtualDBCopyDlg::IDC_DEST_PROGRAM)->setValue(40);
        copy->OkButton()->click();
    });
    dialog->OnCopy();
    EXPECT_EQ(dialog->CurrentProgram(), 40);
    // The copy holds the same virtual voice number as its source.
    EXPECT_EQ(Number(0, 40), Number(0, 30));

    // Delete: the row stays; the last of a bank is refused and nothing moves.
    dialog->OnDelete();
    EXPECT_EQ(Number(0, 40), 0);
    EXPECT_EQ(dialog->CurrentProgram(), 40);
    // Row 1 is (1,0), the only voice in bank 1, so this delete is refused and the cell keeps its
    // number.
    dialog->OnClickVoiceList(dialog->VoiceList()->topLevelItem(1));
    dialog->OnDelete();
    EXPECT_NE(Number(1, 0), 0);
    EXPECT_EQ(dialog->VoiceList()->topLevelItemCount(), 2);
}

TEST_F(VirtualDBDlgTest, ActivateRunsOneDialogAndASecondCallBringsItToTheFront)
{
    InstallTwo();
    QWidget owner;
    int x = 11, y = 12;
    std::atomic<int> secondResult{-1};
    int secondX = 21, secondY = 22;
    bool sawDialog = false;
    // Runs inside the modal run of the first Activate call. There, OpenVirtualDBDialog gives the
    // running dialog, parented to the owner and placed at the first caller's x.
    QTimer::singleShot(0, [&] {
        CVirtualDBDlg* open = OpenVirtualDBDialog();
        sawDialog = open != nullptr && open->parentWidget() == &owner && open->X() == 11;
        // A second call while the dialog runs answers true and leaves its position arguments as
        // they were.
        secondResult = ActivateVirtualDBDialog(Manager(), &owner, &secondX, &secondY) ? 1 : 0;
        // Another thread may ask too: it is answered at once.
        std::thread other([&] { EXPECT_TRUE(ActivateVirtualDBDialog(Manager(), &owner, &secondX, &secondY)); });
        other.join();
        // A nested zero-delay timer accepts the dialog after this callback returns, which ends the
        // first call.
        QTimer::singleShot(0, [] { OpenVirtualDBDialog()->accept(); });
    });
    EXPECT_TRUE(ActivateVirtualDBDialog(Manager(), &owner, &x, &y));
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(secondResult, 1);
    EXPECT_EQ(secondX, 21);
    EXPECT_EQ(secondY, 22);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
    // Once the run has ended, no dialog is reported open.
    EXPECT_EQ(OpenVirtualDBDialog(), nullptr);

    // A first call off the application's thread shows nothing.
    std::thread off([&] { EXPECT_FALSE(ActivateVirtualDBDialog(Manager(), &owner, &x, &y)); });
    off.join();
}

}  // namespace
