// The Track Manager: the play-mode menu's greyed entry at the maximum, the waiting-time controls
// following the play modes, renaming in place, and the waiting time refused at OK.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <cstring>

#include "editor/app/TrackManagerDlg.h"
#include "editor/controls/ControlsTest.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/TextField.h"

namespace {

TrackManagerRecord Record(const char* name, int playMode)
{
    TrackManagerRecord r;
    r.playMode = playMode;
    CopyTextField(r.name, sizeof r.name, name);
    return r;
}

class TrackManagerTest : public cxtest::ControlsTest {
protected:
    // Five tracks, the first four playing with synthesis.
    void Fill(CTrackManagerDlg& dlg)
    {
        // Mode 1 is the mode behind command 33000 (see PlayModesAndCommandIds). A waiting time of
        // 700 lies inside the 200 to 2000 range that OnOK checks, so OK passes while the options
        // stay untouched.
        dlg.m_records = {Record("Voice1", 1), Record("Voice2", 1), Record("Voice3", 1), Record("Voice4", 1),
                         Record("Voice5", 0)};
        dlg.m_waitingTime = 700;
        dlg.m_chaseEvent = 1;
        // A fatal assertion inside this void helper only returns from Fill. The calling test keeps
        // running after it fails.
        ASSERT_TRUE(dlg.Initialize());
    }
    // Finds the action whose data holds the command id, or returns nullptr when no entry carries
    // it.
    static QAction* Entry(QMenu& menu, int id)
    {
        for (QAction* a : menu.actions()) {
            if (a->data().toInt() == id) return a;
        }
        return nullptr;
    }
};

TEST(TrackListCommands, PlayModesAndCommandIds)
{
    // Each pair maps a play mode to its command id. Any mode other than 0 or 1, such as -1 or 7,
    // gives 33002. In reverse, 33002 and an unknown id such as 1 both give -1.
    const int modes[][2] = {{0, 33001}, {1, 33000}, {-1, 33002}, {7, 33002}};
    for (const auto& m : modes) EXPECT_EQ(CTrackListCtrl::PlayModeToCommandId(m[0]), m[1]) << m[0];
    const int commands[][2] = {{33001, 0}, {33000, 1}, {33002, -1}, {1, -1}};
    for (const auto& c : commands) EXPECT_EQ(CTrackListCtrl::CommandIdToPlayMode(c[0]), c[1]) << c[0];
}

// Four tracks already use mode 1. The fifth track's menu therefore greys the 33000 entry and
// checks 33001, its own mode. Row 0 is one of the four, so its 33000 entry stays enabled and
// checked.
TEST_F(TrackManagerTest, PlayWithSynthesisIsGreyedAtTheMaximum)
{
    CTrackManagerDlg dlg;
    Fill(dlg);
    CTrackListCtrl* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 5);
    // The first column shows the one-based row number with a leading space, so index 4 reads " 5".
    EXPECT_EQ(list->topLevelItem(4)->text(0), " 5");
    EXPECT_EQ(list->ModeImages()[0].size(), QSize(16, 16));

    auto fifth = list->MakePlayModeMenu(4);
    ASSERT_TRUE(fifth);
    EXPECT_FALSE(Entry(*fifth, 33000)->isEnabled());
    EXPECT_TRUE(Entry(*fifth, 33001)->isChecked());
    auto first = list->MakePlayModeMenu(0);
    EXPECT_TRUE(Entry(*first, 33000)->isEnabled()) << "one of the four";
    EXPECT_TRUE(Entry(*first, 33000)->isChecked());
    // Row 5 is past the last of the five rows, so no menu is made.
    EXPECT_FALSE(list->MakePlayModeMenu(5));
}

TEST_F(TrackManagerTest, TheLastSynthesisTrackOffDisablesTheWaitingTime)
{
    CTrackManagerDlg dlg;
    Fill(dlg);
    EXPECT_TRUE(dlg.WaitSpin()->isEnabled());
    cxtest::Signals got;
    got.Listen(dlg.List(), &CTrackListCtrl::notify);
    // Rows 0 to 2 switch to mode 0. Row 3 still plays with synthesis, so the waiting-time spin
    // stays enabled.
    for (int i = 0; i < 3; ++i) dlg.List()->OnPlayModeCommand(i, 33001);
    EXPECT_TRUE(dlg.WaitSpin()->isEnabled());
    // Command 33002 sets mode -1. No track is left on mode 1, so both the spin and the chase box
    // are disabled.
    dlg.List()->OnPlayModeCommand(3, 33002);
    EXPECT_FALSE(dlg.WaitSpin()->isEnabled());
    EXPECT_FALSE(dlg.ChaseBox()->isEnabled());
    // The list notifies once for each of the four commands.
    EXPECT_EQ(got.got.size(), 4u);
    EXPECT_EQ(got.got[0], std::make_pair(1143, 0x1000));

    // OnOK writes the list back into m_records. Only an edited row gets changed set to 1.
    // m_modified stays 0 because neither the waiting time nor the chase box was changed.
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_records[3].playMode, -1);
    EXPECT_EQ(dlg.m_records[3].changed, 1u);
    EXPECT_EQ(dlg.m_records[4].changed, 0u);
    EXPECT_EQ(dlg.m_modified, 0) << "the options were not touched";
    EXPECT_EQ(dlg.m_waitingTime, 700);
}

TEST_F(TrackManagerTest, RenamingInPlace)
{
    CTrackManagerDlg dlg;
    Fill(dlg);
    CTrackListCtrl* list = dlg.List();
    list->BeginRename(1);
    ASSERT_NE(list->RenameEdit(), nullptr);
    EXPECT_EQ(list->RenameEdit()->text(), "Voice2");
    // The edit starts with the current name and a limit of 31 characters, which matches the
    // 31-byte strlen checked below.
    EXPECT_EQ(list->RenameEdit()->maxLength(), 31);
    list->RenameEdit()->End(CInPlaceEdit::kEnter, true);
    // Pressing Enter on text that was never modified leaves changed at 0.
    EXPECT_EQ(list->GetRecord(1)->changed, 0u) << "an unchanged text is no rename";

    list->BeginRename(2);
    // Raising the edit's own limit lets 40 characters in. The stored name is still cut to 31, and
    // the tree item shows the cut name.
    list->RenameEdit()->setMaxLength(64);  // a pasted name longer than the limit
    list->RenameEdit()->setText(QString(40, QLatin1Char('n')));
    list->RenameEdit()->setModified(true);
    list->RenameEdit()->End(CInPlaceEdit::kEnter, true);
    EXPECT_EQ(std::strlen(list->GetRecord(2)->name), 31u);
    EXPECT_EQ(list->GetRecord(2)->changed, 1u);
    EXPECT_EQ(list->topLevelItem(2)->text(1), QString(31, QLatin1Char('n')));

    list->BeginRename(0);
    list->RenameEdit()->setText(QStringLiteral("ソプラノの歌声ソプラノの歌声"));  // 14 characters, 42 bytes
    list->RenameEdit()->setModified(true);
    list->RenameEdit()->End(CInPlaceEdit::kEnter, true);
    // Each of these characters takes 3 bytes in UTF-8. Ten characters fill 30 bytes, and an
    // eleventh would need 33, more than the 31 allowed. The name is therefore cut after ten whole
    // characters, never in the middle of one.
    EXPECT_EQ(ReadTextField(list->GetRecord(0)->name, 32), "ソプラノの歌声ソプラ") << "cut at a character";
}

TEST_F(TrackManagerTest, WaitingTimeRefusedOutsideItsRange)
{
    CTrackManagerDlg dlg;
    Fill(dlg);
    // The value is typed into the spin's buddy edit. 199 is below the minimum of 200, so OnOK
    // returns false and shows exactly one box.
    dlg.WaitSpin()->Buddy()->setText("199");
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid Parameter !\n\nmin : 200, max : 2000");
    dlg.WaitSpin()->Buddy()->setText("1500");
    // Clicking the chase box turns it from 1 to 0. That change alone sets m_modified to 1 when OK
    // is accepted.
    dlg.ChaseBox()->click();
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 1);
    EXPECT_EQ(dlg.m_waitingTime, 1500);
    EXPECT_EQ(dlg.m_chaseEvent, 0);
}

}  // namespace
