// The small modal dialogs of the score window and the time ruler: their start checks, the values
// they refuse with which message, the pairs they keep in order, and what they hand back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

#include "editor/app/BeatChangeDlg.h"
#include "editor/app/DeleteBarsDlg.h"
#include "editor/app/DynamicsModeDlg.h"
#include "editor/app/GlobalTempoDlg.h"
#include "editor/app/HostTempoIntervalDlg.h"
#include "editor/app/InsertBarsDlg.h"
#include "editor/app/PreMeasureDlg.h"
#include "editor/app/VibratoSettingDlg.h"
#include "editor/controls/ControlsTest.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/MasterTrack.h"

namespace {

class SmallDialogsTest : public cxtest::ControlsTest {
protected:
    // setText clears QLineEdit's modified flag, so the flag is set again to make the text look
    // typed.
    static void Type(CUpDownCtrl* spin, const QString& text)
    {
        spin->Buddy()->setText(text);
        spin->Buddy()->setModified(true);
    }
};

// The largest count is 999 minus the highest measure, capped at 32; e.g. a highest of 990 allows
// 9, of 999 allows 0, of 20 allows 32.
TEST_F(SmallDialogsTest, InsertBarsChecksTheCallersValuesFirst)
{
    struct Case {
        int position, count, highest;
        bool starts;
        const char* message;
        int maxCount;
    } cases[] = {
        {10, 1, 990, true, nullptr, 9},
        {10, 9, 990, true, nullptr, 9},
        {10, 10, 990, false, "Number of bars is invalid.", 9},
        {10, 1, 999, false, "Number of bars is invalid.", 0},  // no bar fits after measure 999
        {10, 32, 20, true, nullptr, 32},
        {10, 33, 20, false, "Number of bars is invalid.", 32},
        {-1, 1, 20, false, "You cannot insert bars at the specified position.", 32},
        {1000, 1, 20, false, "You cannot insert bars at the specified position.", 32},
    };
    for (const Case& c : cases) {
        // The message boxes are cleared for each case, so each refused start must add exactly one.
        m_boxes.clear();
        CInsertBarsDlg dlg;
        dlg.m_position = c.position;
        dlg.m_count = c.count;
        dlg.m_lowest = 0;
        dlg.m_highest = c.highest;
        if (c.starts) {
            ASSERT_TRUE(dlg.Initialize());
            EXPECT_TRUE(m_boxes.empty());
        } else {
            // A refused start returns IDCANCEL from DoModal without showing the dialog.
            EXPECT_EQ(dlg.DoModal(), cx::IDCANCEL) << c.position << " " << c.count;
            EXPECT_FALSE(dlg.isVisible());
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0], c.message);
        }
        EXPECT_EQ(dlg.m_maxCount, c.maxCount);
        // The static check must agree with the dialog's own start check for every case.
        EXPECT_EQ(CInsertBarsDlg::IsValid(c.position, c.count, c.highest), c.starts);
    }
}

// The position spin runs from lowest + 1 to highest + 1 because measures are shown 1-based; with 3
// and 40 that is 4 to 41.
TEST_F(SmallDialogsTest, InsertBarsRefusesTypedValuesOutsideTheSpins)
{
    CInsertBarsDlg dlg;
    dlg.m_position = 4;
    dlg.m_count = 2;
    dlg.m_lowest = 3;
    dlg.m_highest = 40;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.PositionSpin()->GetLower(), 4);
    EXPECT_EQ(dlg.PositionSpin()->GetUpper(), 41);
    EXPECT_EQ(dlg.PositionSpin()->value(), 5) << "measures are shown 1-based";
    EXPECT_EQ(dlg.CountSpin()->GetUpper(), 32);
    Type(dlg.PositionSpin(), "42");
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(m_boxes.size(), 1u);
    // The message names the spin's shown range, not the 0-based one.
    EXPECT_EQ(m_boxes[0], "Invalid Measure !\n\nmin : 4, max : 41");
    Type(dlg.PositionSpin(), "12");
    Type(dlg.CountSpin(), "0");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(m_boxes.back(), "Invalid Length !\n\nmin : 1, max : 32");
    Type(dlg.CountSpin(), "7");
    EXPECT_TRUE(dlg.OnOK());
    // The typed 12 is stored 0-based as 11.
    EXPECT_EQ(dlg.m_position, 11);
    EXPECT_EQ(dlg.m_count, 7);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Rebalance with lowest 0 and highest end 10 clamps the pair into range and keeps start below end
// by moving the value that was not edited.
TEST(DeleteBarsRebalance, KeepsThePairInBoundsAndInOrder)
{
    struct Case {
        int start, end;
        bool fromChanged;
        int wantStart, wantEnd;
    } cases[] = {
        {5, 5, true, 5, 6},     // From moved up to To: To follows one later
        {5, 5, false, 4, 5},    // To moved down to From: From follows one earlier
        {9, 3, true, 9, 10},
        {9, 3, false, 2, 3},
        {-4, 2, true, 0, 2},    // below the lowest
        {3, 0, false, 0, 1},    // an end at or below the lowest becomes lowest + 1
        {12, 20, true, 9, 10},  // past the highest end
        {1, 20, false, 1, 10},
    };
    for (const Case& c : cases) {
        int start = c.start, end = c.end;
        CDeleteBarsDlg::Rebalance(start, end, 0, 10, c.fromChanged);
        EXPECT_EQ(start, c.wantStart) << c.start << "," << c.end << " from " << c.fromChanged;
        EXPECT_EQ(end, c.wantEnd) << c.start << "," << c.end << " from " << c.fromChanged;
    }
}

TEST_F(SmallDialogsTest, DeleteBarsFollowsAndRefuses)
{
    {
        // An end of 1000 is refused at start with one message and IDCANCEL.
        CDeleteBarsDlg refused;
        refused.m_start = 2;
        refused.m_end = 1000;
        EXPECT_EQ(refused.DoModal(), cx::IDCANCEL);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], "You cannot delete bars at the specified position.");
    }
    CDeleteBarsDlg dlg;
    dlg.m_start = 2;
    dlg.m_end = 4;
    dlg.m_lowest = 1;
    dlg.m_highestEnd = 20;
    ASSERT_TRUE(dlg.Initialize());
    // With lowest 1 and highest end 20, From shows 2 to 20 and To 3 to 21, one above the stored
    // values.
    EXPECT_EQ(dlg.FromSpin()->GetLower(), 2);
    EXPECT_EQ(dlg.FromSpin()->GetUpper(), 20);
    EXPECT_EQ(dlg.ToSpin()->GetLower(), 3);
    EXPECT_EQ(dlg.ToSpin()->GetUpper(), 21);
    // The spins start at the stored pair plus one, From 3 and To 5.
    dlg.FromSpin()->stepBy(2);  // From 3 -> 5 reaches To
    EXPECT_EQ(dlg.FromSpin()->value(), 5);
    EXPECT_EQ(dlg.ToSpin()->value(), 6);
    dlg.ToSpin()->stepBy(-3);  // To 6 -> 3 passes From
    EXPECT_EQ(dlg.ToSpin()->value(), 3);
    EXPECT_EQ(dlg.FromSpin()->value(), 2);
    // The buddy edit of the other spin is updated as well, not only its value.
    EXPECT_EQ(dlg.FromSpin()->Buddy()->text(), "2");

    Type(dlg.FromSpin(), "7");
    Type(dlg.ToSpin(), "5");
    // 7 lies within From's range, yet the inverted pair is reported against the start measure.
    EXPECT_FALSE(dlg.OnOK()) << "an inverted pair typed in both edits";
    EXPECT_EQ(m_boxes.back(), "Invalid Start Measure !\n\nmin : 2, max : 20");
    Type(dlg.ToSpin(), "22");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(m_boxes.back(), "Invalid End Measure !\n\nmin : 3, max : 21");
    Type(dlg.ToSpin(), "9");
    EXPECT_TRUE(dlg.OnOK());
    // The shown 7 and 9 are stored as 6 and 8.
    EXPECT_EQ(dlg.m_start, 6);
    EXPECT_EQ(dlg.m_end, 8);
}

// Mode 1 checks the expert button, m_hideCancel hides Cancel, and checking the standard button
// stores mode 0.
TEST_F(SmallDialogsTest, DynamicsModeAndHiddenCancel)
{
    CDynamicsModeDlg dlg;
    dlg.m_mode = 1;
    dlg.m_hideCancel = true;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_TRUE(dlg.ExpertButton()->isChecked());
    EXPECT_TRUE(dlg.CancelButton()->isHidden());
    dlg.StandardButton()->setChecked(true);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_mode, 0);
}

TEST_F(SmallDialogsTest, PreMeasureTakesOnlyAChangedNumberWithinOneToEight)
{
    CPreMeasureDlg unchanged;
    unchanged.m_preMeasures = 4;
    ASSERT_TRUE(unchanged.Initialize());
    // Pressing OK without any change leaves m_modified at 0.
    EXPECT_TRUE(unchanged.OnOK());
    EXPECT_EQ(unchanged.m_modified, 0);

    CPreMeasureDlg typed;
    typed.m_preMeasures = 4;
    ASSERT_TRUE(typed.Initialize());
    Type(typed.Spin(), "9");
    EXPECT_FALSE(typed.OnOK());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid Parameter !\n\nmin : 1, max : 8");
    // After a refusal the edit's text is selected for retyping.
    EXPECT_TRUE(typed.Spin()->Buddy()->hasSelectedText());
    typed.Spin()->Buddy()->setText("2");
    // setText does not emit textEdited, so the signal is sent by hand as typing would.
    emit typed.Spin()->Buddy()->textEdited("2");
    EXPECT_TRUE(typed.OnOK());
    EXPECT_EQ(typed.m_modified, 1);
    EXPECT_EQ(typed.m_preMeasures, 2);

    CPreMeasureDlg stepped;
    stepped.m_preMeasures = 4;
    ASSERT_TRUE(stepped.Initialize());
    stepped.Spin()->stepBy(1);
    EXPECT_TRUE(stepped.OnOK());
    EXPECT_EQ(stepped.m_modified, 1) << "the arrows change the number too";
    EXPECT_EQ(stepped.m_preMeasures, 5);
}

// Each test gets a created master track and a grid updated from it, which the tempo dialog needs
// to show its position.
class GlobalTempoTest : public SmallDialogsTest {
protected:
    void SetUp() override
    {
        SmallDialogsTest::SetUp();
        ASSERT_EQ(m_master.Create(), 1);
        m_grid.Create();
        m_grid.Update(&m_master);
    }
    CMasterTrack m_master;
    CGridManager m_grid;
};

TEST_F(GlobalTempoTest, ShowsStepsAndRefusesTheTempo)
{
    CGlobalTempoDlg dlg;
    dlg.m_gridManager = &m_grid;
    dlg.m_tempo = 500000;
    dlg.m_clock = 1920 * 4 + 480;
    dlg.m_preMeasures = 4;
    ASSERT_TRUE(dlg.Initialize());
    // 500000 microseconds per quarter is 60,000,000 / 500000 = 120.00 BPM.
    EXPECT_EQ(dlg.TempoEdit()->text(), "120.00");
    EXPECT_EQ(dlg.Position().GetClock(), 1920u * 4 + 480);

    dlg.TempoEdit()->setText("120.50");
    emit dlg.TempoEdit()->textEdited("120.50");
    // Each spin step moves the tempo by 1.00 and keeps the typed hundredths, 120.50 to 121.50.
    dlg.OnTempoSpin(+1);
    EXPECT_EQ(dlg.TempoEdit()->text(), "121.50");
    dlg.OnTempoSpin(-1);
    dlg.OnTempoSpin(-1);
    EXPECT_EQ(dlg.TempoEdit()->text(), "119.50");

    // Only digits and "." reach the tempo edit.
    dlg.TempoEdit()->setText("");
    QTest::keyClicks(dlg.TempoEdit(), "3a0-0.01");
    // The letter and the minus are dropped, leaving 300.01, which is above the 300 limit.
    EXPECT_EQ(dlg.TempoEdit()->text(), "300.01");
    EXPECT_FALSE(dlg.OnOK());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid Parameter !\n\nmin : 20, max : 300");

    dlg.TempoEdit()->setText("");
    QTest::keyClicks(dlg.TempoEdit(), "97");
    EXPECT_TRUE(dlg.OnOK());
    // 60,000,000 / 97 = 618556.7, cut to 618556.
    EXPECT_EQ(dlg.m_tempo, 618556u) << "60,000,000 / 97 cut to whole microseconds";
    // The position is handed back unchanged.
    EXPECT_EQ(dlg.m_clock, 1920u * 4 + 480);
    EXPECT_EQ(dlg.m_modified, 1);
}

TEST_F(GlobalTempoTest, ArrowsAloneCountAsAChange)
{
    CGlobalTempoDlg dlg;
    dlg.m_gridManager = &m_grid;
    dlg.m_tempo = 500000;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 0);
    EXPECT_EQ(dlg.m_tempo, 500000u);

    CGlobalTempoDlg stepped;
    stepped.m_gridManager = &m_grid;
    stepped.m_tempo = 500000;
    ASSERT_TRUE(stepped.Initialize());
    stepped.OnTempoSpin(+1);
    EXPECT_TRUE(stepped.OnOK());
    EXPECT_EQ(stepped.m_modified, 1);
    // One step up from 120 gives 121 BPM, and 60,000,000 / 121 = 495867.8 is cut to 495867.
    EXPECT_EQ(stepped.m_tempo, 495867u);

    CGlobalTempoDlg fixed;
    fixed.m_gridManager = &m_grid;
    // With m_positionEditable at 0 both position spins are disabled.
    fixed.m_positionEditable = 0;
    ASSERT_TRUE(fixed.Initialize());
    EXPECT_FALSE(fixed.MeasureSpin()->isEnabled());
    EXPECT_FALSE(fixed.TickSpin()->isEnabled());
}

TEST_F(SmallDialogsTest, BeatChangeCountsPreMeasuresDownFromZero)
{
    CBeatChangeDlg dlg;
    dlg.m_preMeasures = 2;
    dlg.m_numerator = 3;
    dlg.m_exponent = 3;
    // With two pre-measures, stored measure 2 is shown as 1 and the pre-measures as 0 and -1,
    // hence the lower bound of -1.
    dlg.m_startMeasure = 2;  // the first real measure
    dlg.m_endMeasure = 2;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.FromSpin()->GetLower(), -1);
    EXPECT_EQ(dlg.FromSpin()->GetUpper(), 999);
    EXPECT_EQ(dlg.FromSpin()->value(), 1);
    // Exponent 3 selects the denominator entry "8".
    EXPECT_EQ(dlg.DenominatorList()->currentText(), "8");
    EXPECT_FALSE(dlg.ToSpin()->isEnabled());
    // A minus sign is accepted only while the lower bound is negative.
    EXPECT_TRUE(dlg.IsPositionChar(U'-'));
    EXPECT_FALSE(dlg.IsPositionChar(U'x'));

    Type(dlg.FromSpin(), "-1");
    EXPECT_TRUE(dlg.OnOK());
    // The shown -1 maps back to stored measure 0.
    EXPECT_EQ(dlg.m_startMeasure, 0) << "the first pre-measure";
    EXPECT_EQ(dlg.m_numerator, 3);
    EXPECT_EQ(dlg.m_exponent, 3);
    EXPECT_EQ(dlg.m_toFlag, 0);
}

TEST_F(SmallDialogsTest, BeatChangeRangesAndRefusals)
{
    CBeatChangeDlg one;
    one.m_preMeasures = 1;
    ASSERT_TRUE(one.Initialize());
    // One pre-measure puts the lower bound at 0, so the minus sign is refused.
    EXPECT_FALSE(one.IsPositionChar(U'-')) << "one pre-measure: nothing below 0";
    EXPECT_EQ(one.FromSpin()->GetLower(), 0);

    CBeatChangeDlg dlg;
    dlg.m_preMeasures = 4;
    // An exponent with no list entry falls back to "4".
    dlg.m_exponent = 9;  // no such entry: "4"
    dlg.m_startMeasure = 10;
    dlg.m_endMeasure = 10;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.DenominatorList()->currentText(), "4");
    dlg.ToBox()->setChecked(true);
    dlg.OnToClicked();
    EXPECT_TRUE(dlg.ToSpin()->isEnabled());
    // With four pre-measures, stored 10 is shown as 7, which becomes To's lower bound when To is
    // enabled.
    EXPECT_EQ(dlg.ToSpin()->GetLower(), 7);
    Type(dlg.FromSpin(), "12");
    dlg.OnFromChanged();
    EXPECT_EQ(dlg.ToSpin()->GetLower(), 12);
    // Raising From to 12 lifts To's lower bound and its value to 12.
    EXPECT_EQ(dlg.ToSpin()->value(), 12) << "To rises to From";

    Type(dlg.NumeratorSpin(), "0");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(m_boxes.back(), "Invalid Parameter !\n\nmin : 1, max : 255");
    Type(dlg.NumeratorSpin(), "5");
    Type(dlg.ToSpin(), "1000");
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(m_boxes.back(), "Invalid Parameter !\n\nmin : 12, max : 999");
    Type(dlg.ToSpin(), "20");
    EXPECT_TRUE(dlg.OnOK());
    // Shown 12 and 20 map back to 15 and 23 by adding the three extra pre-measures.
    EXPECT_EQ(dlg.m_startMeasure, 15);
    EXPECT_EQ(dlg.m_endMeasure, 23);
    EXPECT_EQ(dlg.m_toFlag, 1);

    CBeatChangeDlg fixed;
    // With m_measureEditable at 0 both the From spin and the To box are disabled.
    fixed.m_measureEditable = 0;
    ASSERT_TRUE(fixed.Initialize());
    EXPECT_FALSE(fixed.FromSpin()->isEnabled());
    EXPECT_FALSE(fixed.ToBox()->isEnabled());
}

TEST_F(SmallDialogsTest, HostTempoIntervalKeepsItsChoice)
{
    CHostTempoIntervalDlg dlg;
    // The default interval of 120 is shown as "1/16".
    EXPECT_EQ(dlg.m_interval, 120);
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.List()->currentText(), "1/16");
    dlg.List()->setCurrentIndex(5);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_interval, 1);
    dlg.List()->setCurrentIndex(0);
    // reject does not read the list, so the index chosen before Cancel is not stored.
    dlg.reject();
    EXPECT_EQ(dlg.m_interval, 1) << "Cancel leaves the interval";
}

TEST_F(SmallDialogsTest, VibratoSettingFallsBackToTheFirstVibrato)
{
    CVibratoSettingDlg dlg;
    dlg.m_types = {{0x04040001, "normal", {}}, {0x04040002, "wide", {}}, {0x04040081, "mine", {}}};
    // An icon id missing from the list selects the first type, stores its id and marks the dialog
    // modified.
    dlg.m_iconId = 0x04040099;  // no longer in the database
    dlg.m_lengthCode = 0;
    dlg.m_minNoteBeats = 0;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.TypeList()->count(), 3);
    EXPECT_EQ(dlg.TypeList()->currentIndex(), 0);
    EXPECT_EQ(dlg.m_iconId, 0x04040001u);
    EXPECT_EQ(dlg.m_modified, 1);
    // Length code 0 is shown as "66" and 0 minimum beats as "1".
    EXPECT_EQ(dlg.LengthList()->currentText(), "66");
    EXPECT_EQ(dlg.MinLengthList()->currentText(), "1");

    dlg.AutomaticBox()->setChecked(false);
    // Turning automatic off disables the type and minimum-length lists and enables the length
    // list.
    dlg.OnAutomaticClicked();
    EXPECT_FALSE(dlg.MinLengthList()->isEnabled());
    EXPECT_FALSE(dlg.TypeList()->isEnabled());
    EXPECT_TRUE(dlg.LengthList()->isEnabled());
    dlg.LengthList()->setCurrentIndex(3);
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_automatic, 0);
    // Length entry 3 is stored as 0x10001, and the minimum beats become 1.
    EXPECT_EQ(dlg.m_lengthCode, 0x10001u);
    EXPECT_EQ(dlg.m_minNoteBeats, 1);
}

TEST_F(SmallDialogsTest, VibratoSettingUnchangedIsNotModified)
{
    CVibratoSettingDlg dlg;
    dlg.m_types = {{0x04040001, "normal", {}}, {0x04040002, "wide", {}}};
    dlg.m_iconId = 0x04040002;
    dlg.m_lengthCode = 0x40003;
    dlg.m_minNoteBeats = 3;
    ASSERT_TRUE(dlg.Initialize());
    // Length code 0x40003 is shown as "75"; OK with nothing changed leaves m_modified at 0.
    EXPECT_EQ(dlg.LengthList()->currentText(), "75");
    EXPECT_EQ(dlg.TypeList()->currentText(), "wide");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 0);
}

}  // namespace
