/*
 * Exercises the copy dialog headless under the test application. The tests cover how fields set
 * before show reach the spin controls, how OnOK checks the typed values and writes them back only
 * when it ends the dialog, how a modal run ends, and how the voice database manager reaches the
 * dialog through the installed cell chooser. SetUp swaps in a message box handler that records
 * each text and caption, so warnings can be compared and never block a run. Zero-delay timers
 * drive modal runs from inside the dialog's own event loop.
 */
#include "voicedb/gui/VirtualDBCopyDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "voicedb/TestApplication.h"
#include "voicedb/VoiceDBManager.h"

namespace {

class CopyDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }

    void SetUp() override
    {
        // The handler records the text and caption and answers IDOK at once. The previous handler
        // is kept so TearDown can put it back for later suites.
        m_previous = cx::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t) {
            m_boxes.push_back(text);
            m_captions.push_back(caption);
            return cx::IDOK;
        });
    }
    void TearDown() override { cx::SetMessageBoxHandler(m_previous); }

    // Control answers null for an unknown id (see the 9999 check below), so only ids of existing
    // spin controls may be passed here.
    static void SetValue(CVirtualDBCopyDlg& dlg, int id, int value) { dlg.Control(id)->setValue(value); }

    cx::MessageBoxHandler m_previous;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_captions;
};

// A default dialog has the copy caption and read-only source controls, and show copies the four
// public fields into the controls. SetMode with true sets the title and enables the source side.
TEST_F(CopyDlgTest, InitShowsValuesCaptionAndSourceState)
{
    CVirtualDBCopyDlg dlg;
    EXPECT_EQ(dlg.m_caption, "VirtualDB Copy");
    EXPECT_FALSE(dlg.m_sourceEditable);
    dlg.m_sourceBank = 3;
    dlg.m_sourceProgram = 5;
    dlg.m_destBank = -1;
    dlg.m_destProgram = 127;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "VirtualDB Copy");
    EXPECT_FALSE(dlg.Control(CVirtualDBCopyDlg::IDC_SOURCE_BANK)->isEnabled());
    EXPECT_FALSE(dlg.Control(CVirtualDBCopyDlg::IDC_SOURCE_PROGRAM_SPIN)->isEnabled());
    EXPECT_TRUE(dlg.Control(CVirtualDBCopyDlg::IDC_DEST_BANK)->isEnabled());
    EXPECT_EQ(dlg.Control(CVirtualDBCopyDlg::IDC_SOURCE_BANK)->text(), "3");
    EXPECT_EQ(dlg.Control(CVirtualDBCopyDlg::IDC_SOURCE_PROGRAM)->text(), "5");
    EXPECT_EQ(dlg.Control(CVirtualDBCopyDlg::IDC_DEST_BANK)->text(), "-1");
    EXPECT_EQ(dlg.Control(CVirtualDBCopyDlg::IDC_DEST_PROGRAM)->text(), "127");
    dlg.hide();

    CVirtualDBCopyDlg named;
    named.SetMode("VirtualDB New", true);
    named.show();
    EXPECT_EQ(named.windowTitle().toStdString(), "VirtualDB New");
    EXPECT_TRUE(named.Control(CVirtualDBCopyDlg::IDC_SOURCE_BANK)->isEnabled());
    EXPECT_TRUE(named.Control(CVirtualDBCopyDlg::IDC_SOURCE_PROGRAM)->isEnabled());
    EXPECT_EQ(named.Control(9999), nullptr);
}

TEST_F(CopyDlgTest, OkChecksRangeThenSameCell)
{
    struct Case {
        int values[4];  // source bank, source program, destination bank, destination program
        const char* box;  // message shown, or null when the dialog ends
    };
    // Values go into the controls, not the fields, and OnOK judges them. Any value above 127 gives
    // "range over!!", equal source and destination give "same value!!", and otherwise the dialog
    // closes accepted. For example, {128, 5, 128, 5} is both out of range and the same cell, yet
    // only the range box appears.
    const Case cases[] = {
        {{3, 5, 3, 5}, "same value!!"},
        {{3, 5, 3, 128}, "range over!!"},
        {{128, 5, 128, 5}, "range over!!"},  // range is checked before sameness
        {{3, 200, 4, 5}, "range over!!"},
        {{3, 5, 127, 127}, nullptr},
        {{3, 5, -1, 5}, nullptr},  // negative values are the caller's to refuse
        {{0, 0, 0, 1}, nullptr},
    };
    const int ids[4] = {CVirtualDBCopyDlg::IDC_SOURCE_BANK, CVirtualDBCopyDlg::IDC_SOURCE_PROGRAM,
                        CVirtualDBCopyDlg::IDC_DEST_BANK, CVirtualDBCopyDlg::IDC_DEST_PROGRAM};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values[0] << "," << c.values[1] << " -> " << c.values[2] << ","
                                        << c.values[3]);
        // m_boxes is shared by every case, so it is cleared here and the size check counts only
        // this case's box.
        m_boxes.clear();
        // A fresh dialog for each case, because an accepted case leaves its dialog hidden with a
        // result already set.
        CVirtualDBCopyDlg dlg;
        dlg.SetMode("VirtualDB Copy", true);
        dlg.show();
        for (int i = 0; i < 4; ++i) SetValue(dlg, ids[i], c.values[i]);
        const bool ended = dlg.OnOK();
        if (c.box != nullptr) {
            EXPECT_FALSE(ended);
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0], c.box);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.m_destProgram, 0);  // values only taken when the dialog ends
        } else {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_FALSE(dlg.isVisible());
            // On success the dialog is hidden with QDialog::Accepted, and each typed value has
            // been copied back into its public field.
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.m_sourceBank, c.values[0]);
            EXPECT_EQ(dlg.m_sourceProgram, c.values[1]);
            EXPECT_EQ(dlg.m_destBank, c.values[2]);
            EXPECT_EQ(dlg.m_destProgram, c.values[3]);
        }
    }
}

// The arrows stop at 0 and 127, but typed digits are not limited. OnOK must therefore catch 128
// itself.
TEST_F(CopyDlgTest, UpDownStaysWithinCellRangeButTypingDoesNot)
{
    CVirtualDBCopyDlg dlg;
    dlg.m_destProgram = 127;
    dlg.show();
    QSpinBox* program = dlg.Control(CVirtualDBCopyDlg::IDC_DEST_PROGRAM_SPIN);
    program->stepUp();
    EXPECT_EQ(program->value(), 127);
    program->setValue(0);
    program->stepDown();
    EXPECT_EQ(program->value(), 0);

    // Selecting first makes the typed keys replace the shown 127 rather than join it.
    program->selectAll();
    QTest::keyClicks(program, "128");
    EXPECT_EQ(program->value(), 128);
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "range over!!");
}

TEST_F(CopyDlgTest, ModalRunEndsWithOkOrCancel)
{
    {
        CVirtualDBCopyDlg dlg;
        dlg.m_sourceBank = 1;
        dlg.m_sourceProgram = 2;
        // The timer fires once DoModal's loop is running. The first click meets the same-cell
        // check and leaves the loop running. The second click, with program 9, ends the run
        // accepted.
        QTimer::singleShot(0, &dlg, [&dlg] {
            dlg.Control(CVirtualDBCopyDlg::IDC_DEST_BANK)->setValue(1);
            dlg.Control(CVirtualDBCopyDlg::IDC_DEST_PROGRAM)->setValue(2);
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);  // same cell: stays open
            dlg.Control(CVirtualDBCopyDlg::IDC_DEST_PROGRAM)->setValue(9);
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
        EXPECT_EQ(m_boxes, std::vector<std::string>{"same value!!"});
        // The warning box carries the dialog's own caption.
        EXPECT_EQ(m_captions, std::vector<std::string>{"VirtualDB Copy"});
        EXPECT_EQ(dlg.m_destBank, 1);
        EXPECT_EQ(dlg.m_destProgram, 9);
    }
    {
        CVirtualDBCopyDlg dlg;
        dlg.m_destBank = 4;
        // Cancel ends the run without copying the typed 7, so m_destBank keeps the 4 set before
        // the run.
        QTimer::singleShot(0, &dlg, [&dlg] {
            dlg.Control(CVirtualDBCopyDlg::IDC_DEST_BANK)->setValue(7);
            QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
        EXPECT_EQ(dlg.m_destBank, 4);
    }
}

// Answers the dialog that the next modal run shows: puts a destination in and presses a button.
void AnswerNextDialog(std::string* caption, bool* sourceEnabled, int bank, int program, bool ok)
{
    // The lambda captures the pointers and numbers by value, so it still holds them when the next
    // modal loop runs it after this function has returned. A failed ASSERT_NE returns only from
    // the lambda.
    QTimer::singleShot(0, [=] {
        auto* dlg = qobject_cast<CVirtualDBCopyDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        *caption = dlg->windowTitle().toStdString();
        *sourceEnabled = dlg->Control(CVirtualDBCopyDlg::IDC_SOURCE_BANK)->isEnabled();
        // The source bank and program that ChooseCell was given, 2 and 3, are expected in the
        // source controls.
        EXPECT_EQ(dlg->Control(CVirtualDBCopyDlg::IDC_SOURCE_BANK)->value(), 2);
        EXPECT_EQ(dlg->Control(CVirtualDBCopyDlg::IDC_SOURCE_PROGRAM)->value(), 3);
        dlg->Control(CVirtualDBCopyDlg::IDC_DEST_BANK)->setValue(bank);
        dlg->Control(CVirtualDBCopyDlg::IDC_DEST_PROGRAM)->setValue(program);
        QTest::mouseClick(ok ? dlg->OkButton() : dlg->CancelButton(), Qt::LeftButton);
    });
}

TEST_F(CopyDlgTest, TheManagerAsksForACellThroughTheInstalledDialog)
{
    CVoiceDBManager::SetCellChooser(nullptr);
    int bank = 7;
    int program = 7;
    EXPECT_FALSE(CVoiceDBManager::ChooseCell("VirtualDB New", 2, 3, &bank, &program));  // nobody to ask
    EXPECT_EQ(bank, 7);

    // Once the dialog is installed as the chooser, ChooseCell opens it with the given caption and
    // source cell. The chosen destination comes back through the pointers only when OK is pressed.
    InstallCellCopyDialog();
    std::string caption;
    bool sourceEnabled = true;
    AnswerNextDialog(&caption, &sourceEnabled, 2, 9, true);
    EXPECT_TRUE(CVoiceDBManager::ChooseCell("VirtualDB New", 2, 3, &bank, &program));
    EXPECT_EQ(caption, "VirtualDB New");
    // The manager's dialog shows the source cell read-only, even though SetMode could make it
    // editable.
    EXPECT_FALSE(sourceEnabled);
    EXPECT_EQ(bank, 2);
    EXPECT_EQ(program, 9);

    AnswerNextDialog(&caption, &sourceEnabled, 4, 4, false);
    EXPECT_FALSE(CVoiceDBManager::ChooseCell("ExpDB New", 2, 3, &bank, &program));
    EXPECT_EQ(caption, "ExpDB New");
    EXPECT_EQ(bank, 2);  // untouched after Cancel
    EXPECT_EQ(program, 9);
    // Cleared so no later test meets a chooser that opens a dialog.
    CVoiceDBManager::SetCellChooser(nullptr);
}

}  // namespace
