// The Import Options dialog over its options: rows and boxes, the prompt, Space on selected
// rows, the offset's up-down buttons and OK's checks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "FileIOFixture.h"
#include "editor/app/ImportOptionsDlg.h"
#include "voicedb/TestApplication.h"

using namespace fileiotest;

// Starts the application once for the suite before any dialog widget is created; the file-IO
// fixture supplies the database and captured message boxes.
class ImportDialogTest : public FileIOTest {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
};

TEST_F(ImportDialogTest, TheDialogShowsAndFeedsItsOptions)
{
    Smf smf(1);
    smf.Track();
    for (int t = 0; t < 5; ++t) {
        // Each track carries a name event and two notes, the second on channel 2. This is what
        // gives two notes and the multi-channel remark below.
        smf.Track().Meta(0, 0x03, "voice " + std::to_string(t)).Note(0, 480, 60).Note(0, 480, 62, 90, 2);
    }
    CMidiFileImage image;
    const std::vector<uint8_t> bytes = smf.Bytes();
    ASSERT_EQ(image.Parse(bytes.data(), bytes.size()), 0);
    CImportOptions options(CImportOptions::kModeImport | CImportOptions::kModeOffset, image, 3, *database);
    ASSERT_TRUE(options.Init());
    CImportOptionsDlg dialog(nullptr, database.get());
    dialog.Attach(options);
    EXPECT_EQ(dialog.windowTitle(), "Import Options");
    EXPECT_EQ(dialog.Prompt()->text(), "Select tracks to import (max 3 tracks).");
    QTreeWidget* list = dialog.List();
    // Six rows: the empty first track plus five named ones. With a maximum of 3, rows 1 to 3 start
    // ticked and row 4 does not.
    ASSERT_EQ(list->topLevelItemCount(), 6);
    EXPECT_EQ(list->topLevelItem(1)->text(1), "voice 0");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "2");
    EXPECT_EQ(list->topLevelItem(1)->text(3), "Multi channel used");
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(4)->checkState(0), Qt::Unchecked);
    // Space toggles every selected row.
    list->clearSelection();
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(4)->setSelected(true);
    // Rows 1 and 4 swap states, leaving rows 2, 3 and 4 ticked, still 3 in all.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(4)->checkState(0), Qt::Checked);
    EXPECT_EQ(options.CountTicked(), 3);
    // The offset: steps stay in range, letters are refused and the box shows 0 again.
    dialog.OffsetEdit()->setText("997");
    // 997 + 1 + 1 would be 999, but stepping stops at 998, the largest offset OK accepts.
    dialog.OnStep(1);
    dialog.OnStep(1);
    EXPECT_EQ(dialog.OffsetEdit()->text(), "998");
    dialog.OffsetEdit()->setText("12a");
    boxes.texts.clear();
    // The bad offset rejects the dialog with one message and resets the box to 0. The dialog stays
    // open for a second OK, which then accepts.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Invalid offset.");
    EXPECT_EQ(dialog.OffsetEdit()->text(), "0");
    dialog.OffsetEdit()->setText("12");
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(options.GetOffset(), 12);
    EXPECT_EQ(options.GetRecords()[1].notTicked, 1);
    EXPECT_EQ(options.GetRecords()[4].notTicked, 0);
}
