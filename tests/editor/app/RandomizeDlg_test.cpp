/*
 * Tests the randomize dialog's parameter record and its region spin controls against a song of
 * eight 3/4 measures built by the fixture. SetUp resets the shared record to defaults and region
 * limits before each test. Open must give the dialog that record and the grid before OnInitDialog,
 * which checks the record and sets up the spins. The tests then type into the spins' buddy edits,
 * call ClampRegion directly, and check either what OnOK writes back or which message box text the
 * base fixture recorded in m_boxes.
 */
#include "editor/app/RandomizeDlg.h"

#include <QCheckBox>
#include <QLineEdit>

#include "editor/controls/ControlsTest.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/MasterTrack.h"

namespace {

class RandomizeDlgTest : public cxtest::ControlsTest {
protected:
    // A song of 3/4 measures, 8 measures long, with a one-measure pre-measure.
    void SetUp() override
    {
        ControlsTest::SetUp();
        m_master.Create();
        m_master.SetInitialTimeSig({3, 2});
        m_grid.Create();
        // The grid reads the master track here, so the time signature has to be set on the master
        // first or the grid's measures would not be 3/4.
        m_grid.Update(&m_master);
        CRandomizeDlg::InitParams(m_param);
        // An end measure of 7 becomes a limit of 8 (see the cases in RecordDefaultsAndLimits),
        // which the 1-based spins show as measure 9.
        CRandomizeDlg::SetRegionLimits(m_param, {7, 0, 0});
    }
    void Open(CRandomizeDlg& dialog)
    {
        // Both the record and the grid must be in place before OnInitDialog, which reads them to
        // check the region and size the beat ranges.
        dialog.SetParams(m_param);
        dialog.SetGridManager(&m_grid, 1);
        // ASSERT_TRUE in a helper returns only from Open, so a failed init still lets the calling
        // test run on.
        ASSERT_TRUE(dialog.OnInitDialog());
    }

    CMasterTrack m_master;
    CGridManager m_grid;
    tagRandomizeParam m_param;
};

TEST_F(RandomizeDlgTest, RecordDefaultsAndLimits)
{
    tagRandomizeParam p;
    p.shiftLevel = 4;
    // InitParams overwrites every field checked below, so the shiftLevel of 4 set above comes back
    // as the default 2.
    CRandomizeDlg::InitParams(p);
    EXPECT_EQ(p.shiftEnabled, 1);
    EXPECT_EQ(p.shiftLevel, 2);
    EXPECT_EQ(p.resolution, 5);
    EXPECT_EQ(p.pattern, 0);
    EXPECT_EQ(p.value, 2);
    EXPECT_EQ(p.regionEnd.measure, 1);
    struct Case {
        int endMeasure;
        int limit;
    };
    // The limit is the end measure plus one, kept within 1..999: -1 and 0 both give 1, 998 gives
    // 999 and 2000 is capped at 999; the beat and tick given (2, 100) never reach limitEnd, and
    // limitStart stays at measure 0.
    for (const Case c : {Case{7, 8}, Case{-1, 1}, Case{0, 1}, Case{998, 999}, Case{2000, 999}}) {
        CRandomizeDlg::SetRegionLimits(p, {c.endMeasure, 2, 100});
        EXPECT_EQ(p.limitEnd.measure, c.limit) << c.endMeasure;
        EXPECT_EQ(p.limitEnd.beat, 0);
        EXPECT_EQ(p.limitStart.measure, 0);
    }
    p.regionStart = {3, 1, 0};
    // ResetRegion puts the region back to its defaults, start measure 0 and end measure 1,
    // whatever it held before.
    CRandomizeDlg::ResetRegion(p);
    EXPECT_EQ(p.regionStart.measure, 0);
    EXPECT_EQ(p.regionEnd.measure, 1);
}

TEST_F(RandomizeDlgTest, InvalidRecordsCloseTheDialogAtOnce)
{
    {
        // A region ending after the limit: cancelled without a word.
        CRandomizeDlg dialog;
        // Measure 9 is past the limit of 8 set in SetUp, so init fails with no message box at all.
        m_param.regionEnd = {9, 0, 0};
        dialog.SetParams(m_param);
        EXPECT_FALSE(dialog.OnInitDialog());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(m_boxes.empty());
    }
    {
        CRandomizeDlg dialog;
        // The region is set back first because m_param carries over from the block above; only the
        // resolution of 31, above the maximum of 30, is wrong here, and this time a box is shown.
        m_param.regionEnd = {1, 0, 0};
        m_param.resolution = 31;
        dialog.SetParams(m_param);
        EXPECT_FALSE(dialog.OnInitDialog());
        EXPECT_EQ(m_boxes, (std::vector<std::string>{"Invalid Parmeters."}));
    }
}

TEST_F(RandomizeDlgTest, BeatsCarryAndMeasuresStayOrdered)
{
    CRandomizeDlg dialog;
    Open(dialog);
    CUpDownCtrl* startMeasure = dialog.Spin(CRandomizeDlg::kStartMeasureSpin);
    CUpDownCtrl* startBeat = dialog.Spin(CRandomizeDlg::kStartBeatSpin);
    CUpDownCtrl* endMeasure = dialog.Spin(CRandomizeDlg::kEndMeasureSpin);
    CUpDownCtrl* endBeat = dialog.Spin(CRandomizeDlg::kEndBeatSpin);
    // The spins are 1-based: region start measure 0 and end measure 1 from InitParams show as 1
    // and 2.
    EXPECT_EQ(startMeasure->GetPos32(), 1);
    EXPECT_EQ(endMeasure->GetPos32(), 2);
    // 3/4: the start beat runs 1..3, with one step past each end.
    EXPECT_EQ(startBeat->GetLower(), 0);
    // With three beats a measure, the bounds 0 and 4 leave one step past each end so that typing
    // there can carry into a neighbouring measure.
    EXPECT_EQ(startBeat->GetUpper(), 4);
    EXPECT_EQ(startMeasure->GetUpper(), 8);
    EXPECT_EQ(endMeasure->GetLower(), 2);
    // The end stays at least one measure after the earliest start (lower 2) and may reach the
    // displayed limit 9, while the start can go no further than 8.
    EXPECT_EQ(endMeasure->GetUpper(), 9);

    // Typing beat 4 moves to beat 1 of the next measure; the end moves on with it.
    startBeat->Buddy()->setText(QStringLiteral("4"));
    // The end measure is pushed from 2 to 3 so that it stays after the new start measure 2.
    EXPECT_EQ(startMeasure->GetPos32(), 2);
    EXPECT_EQ(startBeat->GetPos32(), 1);
    EXPECT_EQ(endMeasure->GetPos32(), 3);
    // Beat 0 goes back to the last beat of the measure before.
    startBeat->Buddy()->setText(QStringLiteral("0"));
    EXPECT_EQ(startMeasure->GetPos32(), 1);
    EXPECT_EQ(startBeat->GetPos32(), 3);
    // In the first measure beat 0 stays at beat 1.
    startBeat->Buddy()->setText(QStringLiteral("0"));
    EXPECT_EQ(startMeasure->GetPos32(), 1);
    EXPECT_EQ(startBeat->GetPos32(), 1);

    // An end pulled onto the start pushes the start back; a start pushed past the end pulls it on.
    dialog.ClampRegion(5, 5, false);
    EXPECT_EQ(startMeasure->GetPos32(), 4);
    EXPECT_EQ(endMeasure->GetPos32(), 5);
    dialog.ClampRegion(7, 6, true);
    EXPECT_EQ(startMeasure->GetPos32(), 7);
    EXPECT_EQ(endMeasure->GetPos32(), 8);
    // Both ends are clamped: a start of 0 rises to 1 and an end of 40 falls to the limit 9.
    dialog.ClampRegion(0, 40, true);
    EXPECT_EQ(startMeasure->GetPos32(), 1);
    EXPECT_EQ(endMeasure->GetPos32(), 9);
    // The last allowed end measure ends at its first beat.
    EXPECT_EQ(endBeat->GetUpper(), 1);

    endMeasure->Buddy()->setText(QStringLiteral("4"));
    endBeat->Buddy()->setText(QStringLiteral("2"));
    startBeat->Buddy()->setText(QStringLiteral("3"));
    ASSERT_TRUE(dialog.OnOK());
    tagRandomizeParam out;
    dialog.GetParams(out);
    // OnOK stores each displayed value less one: start 1:3 becomes measure 0 beat 2, end 4:2
    // becomes measure 3 beat 1.
    EXPECT_EQ(out.regionStart.measure, 0);
    EXPECT_EQ(out.regionStart.beat, 2);
    EXPECT_EQ(out.regionEnd.measure, 3);
    EXPECT_EQ(out.regionEnd.beat, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RandomizeDlgTest, GoRefusesBadFields)
{
    CRandomizeDlg dialog;
    Open(dialog);
    dialog.ShiftCheck()->setChecked(false);
    dialog.FluctuationCheck()->setChecked(false);
    // With neither check box ticked, OnOK refuses before the fields are used.
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "You should check either \"Note-on shifting\" or \"Pitch Fluctuation\".");

    dialog.FluctuationCheck()->setChecked(true);
    dialog.Spin(CRandomizeDlg::kStartMeasureSpin)->Buddy()->setText(QStringLiteral("x"));
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(m_boxes.size(), 2u);
    // The range runs from 1:1 to 8:3, the last beat before the end limit 9:1.
    EXPECT_EQ(m_boxes[1], "Invalid Start Measure !\nmin : [1:1] max : [8:3]");
    EXPECT_EQ(dialog.FocusedField(), dialog.Edit(CRandomizeDlg::kStartMeasureEdit));
    // The start measure is made valid again so that the next refusal comes from the empty
    // resolution field.
    dialog.Spin(CRandomizeDlg::kStartMeasureSpin)->ShowInBuddy(1);
    dialog.Spin(CRandomizeDlg::kResolutionSpin)->Buddy()->setText(QString());
    EXPECT_FALSE(dialog.OnOK());
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[2], "Invalid Resolution !\nmin : 1 max : 30");
    EXPECT_EQ(dialog.FocusedField(), dialog.Edit(CRandomizeDlg::kResolutionEdit));
    // Every refusal leaves the dialog open, so its result is never Accepted.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

}  // namespace
