/*
 * Drives the phoneme edit dialog over a five-note track with two singer events, checking how it
 * opens and which dictionary it shows. It also checks how dictionary double clicks, the setup
 * dialogs and the exit buttons change its lyric list, and what CommitChanges writes back to the
 * track. A subclass replaces both setup dialogs with scripted runs, so nothing modal blocks a
 * test. Each test calls Open, which rebuilds the track and the dialog and runs OnInitDialog. Edits
 * land in the list first and reach the track only through CommitChanges after the dialog ends.
 */
#include "editor/app/PhonemeEditDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <cstring>
#include <memory>

#include "editor/app/DeltaRateCtrl.h"
#include "editor/app/LyricsEventListCtrl.h"
#include "editor/app/PhonemeParamDlg.h"
#include "editor/app/PhonemePropertyDlg.h"
#include "editor/app/PhoneticDicListCtrl.h"
#include "editor/controls/ControlsTest.h"
#include "editor/model/EditItem.h"
#include "editor/model/TrackFixture.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/PhoneticDic.h"

namespace {

// Answers the set-up dialogs: the property dialog sets the first adjustment, the parameter
// dialog moves the second start.
class EditDialogUnderTest : public CPhonemeEditDlg {
public:
    // A negative value makes the property run report failure without touching the table.
    int adjustment = -1;
    // The start that the parameter run writes into element 1.
    uint32_t secondStart = 0;
    // These counters show which setup dialog OnSetup chose.
    int propertyRuns = 0;
    int paramRuns = 0;
    int paramSelected = -1;

protected:
    bool RunPropertyDialog(CPhonemePropertyDlg& dialog) override
    {
        ++propertyRuns;
        if (adjustment < 0 || !dialog.OnInitDialog()) return false;
        (*dialog.m_table)[0].adjustment = static_cast<uint8_t>(adjustment);
        dialog.GetList()->BeginEdit(0);
        dialog.GetList()->GetEdit()->setText(QString::number(adjustment));
        dialog.GetList()->EndEdit(true, true);
        return true;
    }
    bool RunParamDialog(CPhonemeParamDlg& dialog) override
    {
        ++paramRuns;
        if (!dialog.OnInitDialog()) return false;
        // Records which element the parameter dialog selects on opening, then moves element 1's
        // start and closes with OK.
        paramSelected = dialog.GetDeltaRate()->GetSelected();
        dialog.GetDeltaRate()->SetElementStart(1, secondStart);
        dialog.OnOK();
        return true;
    }
};

class PhonemeEditDlgTest : public cxtest::ControlsTest {
protected:
    // Japanese from clock 0, English from the fifth note on; a one-measure pre-measure.
    void Open(bool withSinger = true)
    {
        TrackBuilder b;
        // Singer events stand at clock 0 and 3840; the fifth note starts at 3840, so it falls
        // under the second singer.
        if (withSinger) b.Singer(0, 0).Singer(3840, 1);
        b.Note({1920, 480, 60, {"a"}});
        b.Note({2400, 480, 62, {"ka"}});
        // The third note holds two syllables, which makes the setup test choose the parameter
        // dialog for it.
        b.Note({2880, 480, 64, {"sa", "ku"}});
        b.Note({3360, 480, 65, {"ra"}});
        b.Note({3840, 960, 67, {"love"}});
        m_track = std::make_unique<TrackUnderTest>(b.Build());
        m_master.Create();
        m_dialog = std::make_unique<EditDialogUnderTest>();
        m_dialog->m_track = &m_track->track;
        m_dialog->m_master = &m_master;
        m_dialog->m_preMeasures = 1;
        // Note index 4 is the fifth note, "love", so the dialog opens in English.
        m_dialog->m_focusNote = 4;
        ASSERT_TRUE(m_dialog->OnInitDialog());
    }
    CLyricsEventListCtrl* List() const { return m_dialog->GetList(); }
    std::string RowPhonemes(int row, int element) const
    {
        return List()->GetRow(row)->lyric->GetElementAt(element)->GetPhonemeString();
    }
    static int DictionaryRow(const char* symbol, int language)
    {
        for (int i = 0; i < CxPhoneticDic::GetDicSize(language); ++i) {
            if (std::strcmp(CxPhoneticDic::GetSAMPAString(i, language), symbol) == 0) return i;
        }
        return -1;
    }

    CMasterTrack m_master;
    std::unique_ptr<TrackUnderTest> m_track;
    std::unique_ptr<EditDialogUnderTest> m_dialog;
};

TEST_F(PhonemeEditDlgTest, OpensOnTheGivenNoteInItsLanguage)
{
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Phoneme Edit"));
    EXPECT_EQ(List()->GetFocusItem(), 4);
    EXPECT_EQ(List()->GetFocusColumn(), CLyricsEventListCtrl::kColumnLyrics);
    EXPECT_EQ(List()->GetFocusElement(), 0);
    EXPECT_EQ(m_dialog->GetLanguage(), 1);
    EXPECT_EQ(m_dialog->GetDictionary()->GetItemCount(), 53);
    EXPECT_TRUE(m_dialog->GetButton(CPhonemeEditDlg::kSetupId)->isEnabled());
    // The starting size is also the minimum, both for tracking and for the widget.
    EXPECT_EQ(m_dialog->GetMinimumTrackingSize(), m_dialog->size());
    EXPECT_EQ(m_dialog->minimumSize(), m_dialog->size());
    // The endings stand at the right edge, whole.
    const QPushButton* cancel = m_dialog->GetButton(CPhonemeEditDlg::kCancelId);
    // The Cancel button's right edge lies 9 pixels inside the dialog width, at y 380.
    EXPECT_EQ(cancel->geometry().right(), m_dialog->width() - 9);
    EXPECT_EQ(cancel->y(), 380);

    // Focus on a Japanese note switches the dictionary.
    List()->SetFocusCell(1, CLyricsEventListCtrl::kColumnPhonemes, 0);
    // The focus change is delivered by hand through OnListNotify; row 1 is Japanese, so the
    // dictionary refills with 41 rows.
    m_dialog->OnListNotify(CLyricsEventListCtrl::kNotifyFocusChanged);
    EXPECT_EQ(m_dialog->GetLanguage(), 0);
    EXPECT_EQ(m_dialog->GetDictionary()->GetItemCount(), 41);
}

TEST_F(PhonemeEditDlgTest, DictionaryDoubleClickAppendsToPhoneticSymbolsOnly)
{
    Open();
    CPhoneticDicListCtrl* dictionary = m_dialog->GetDictionary();
    const int e = DictionaryRow("e", 1);
    ASSERT_GE(e, 0);
    dictionary->SetItemState(e, LVIS_SELECTED, LVIS_SELECTED);

    // A LYRICS element has the focus: only a beep.
    const std::string before = RowPhonemes(4, 0);
    m_dialog->OnDictionaryDoubleClick();
    EXPECT_EQ(m_beeps.size(), 1u);
    EXPECT_EQ(RowPhonemes(4, 0), before);
    EXPECT_FALSE(List()->HasEdits());

    // Element 0 gets the phoneme string "h", and the modified flag is cleared so that the later
    // changes come from the double click alone.
    ASSERT_TRUE(List()->SetElementPhoneme(4, 0, "h", true, false));
    List()->SetRowModified(4, false);
    List()->SetFocusCell(4, CLyricsEventListCtrl::kColumnPhonemes, 0);
    // With the phonemes column focused, the selected "e" is appended after a space without a beep;
    // the row becomes protected, its item data becomes 1, and the dialog reports changes.
    m_dialog->OnDictionaryDoubleClick();
    EXPECT_EQ(m_beeps.size(), 1u);
    EXPECT_EQ(RowPhonemes(4, 0), "h e");
    EXPECT_TRUE(List()->GetRow(4)->protect);
    EXPECT_EQ(List()->GetItemData(4), 1u);
    EXPECT_TRUE(m_dialog->HasChanges());
}

TEST_F(PhonemeEditDlgTest, ExitWithoutConversionAndNoEditsLeavesTheTrackAlone)
{
    Open();
    // A dump taken before the exit lets the comparison prove that nothing was written.
    const std::string before = DumpTrack(m_track->track);
    m_dialog->OnExitWithoutConversion();
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->IsConvert());
    // The caller commits nothing and drops its undo action.
    EXPECT_FALSE(m_dialog->HasChanges());
    EXPECT_EQ(DumpTrack(m_track->track), before);
    EXPECT_FALSE(m_track->track.CanUndo());

    // With an edit the list goes into the track.
    Open();
    // The lyric of row 1, the second note, becomes "ki"; after the exit, CommitChanges writes it
    // into that note.
    ASSERT_TRUE(List()->SetElementLyric(1, 0, "ki"));
    m_dialog->OnExitWithoutConversion();
    ASSERT_TRUE(m_dialog->HasChanges());
    EXPECT_TRUE(m_dialog->CommitChanges());
    // GetNextNote returns the note at pos and advances, so the second call returns the second
    // note.
    POSITION pos = m_track->track.GetFirstNotePosition();
    m_track->track.GetNextNote(pos);
    EXPECT_EQ(m_track->track.GetNextNote(pos)->GetLyric()->GetLyricString(0), "ki");
}

TEST_F(PhonemeEditDlgTest, ConversionNeedsASinger)
{
    Open(false);
    ASSERT_TRUE(List()->SetElementLyric(0, 0, "i"));
    // Conversion is requested with an edit pending on a track that has no singer events.
    m_dialog->OnExitWithConversion();
    EXPECT_TRUE(m_dialog->IsConvert());
    ASSERT_TRUE(m_dialog->HasChanges());
    // The edits are committed all the same; the conversion reports the failure.
    EXPECT_FALSE(m_dialog->CommitChanges());
    POSITION pos = m_track->track.GetFirstNotePosition();
    // The first note carries the edited lyric even though CommitChanges returned false.
    EXPECT_EQ(m_track->track.GetNextNote(pos)->GetLyric()->GetLyricString(0), "i");
}

TEST_F(PhonemeEditDlgTest, EnterOnCancelCancelsAndEnterOnTheListBeeps)
{
    Open();
    m_dialog->show();
    // The window must be active for focus and key clicks to reach the buttons.
    QApplication::setActiveWindow(m_dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    ASSERT_TRUE(List()->SetElementLyric(1, 0, "ki"));

    QPushButton* cancel = m_dialog->GetButton(CPhonemeEditDlg::kCancelId);
    cancel->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(m_dialog->focusWidget(), cancel);
    // Return on the focused Cancel rejects and hides the dialog even with an edit pending.
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(m_dialog->isVisible());

    // Open replaces both the track and the dialog, so this part starts fresh.
    Open();
    m_dialog->show();
    QApplication::setActiveWindow(m_dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    List()->setFocus(Qt::OtherFocusReason);
    m_beeps.clear();
    // With the list focused, OnKey with Escape reports the key as handled, the dialog stays open,
    // and one beep is recorded.
    EXPECT_TRUE(m_dialog->OnKey(Qt::Key_Escape));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_beeps.size(), 1u);
    // Enter on "Exit without Conversion" ends like its click.
    QPushButton* exit = m_dialog->GetButton(CPhonemeEditDlg::kExitWithoutConversionId);
    exit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(exit, Qt::Key_Return);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog->IsConvert());
}

TEST_F(PhonemeEditDlgTest, SetupOpensTheDialogThatFitsTheLyric)
{
    Open();
    // One element: the Phoneme Property dialog; a changed adjustment protects the row.
    List()->SetFocusCell(1, CLyricsEventListCtrl::kColumnLyrics, 0);
    m_dialog->adjustment = 100;
    m_dialog->OnSetup();
    EXPECT_EQ(m_dialog->propertyRuns, 1);
    EXPECT_EQ(List()->GetRow(1)->lyric->GetElementAt(0)->GetConsonantAdvancement(0), 100);
    EXPECT_TRUE(List()->GetRow(1)->protect);
    EXPECT_TRUE(List()->HasEdits());

    // Several elements: the Phoneme Parameter Setup dialog on the focused syllable.
    List()->SetFocusCell(2, CLyricsEventListCtrl::kColumnPhonemes, 1);
    m_dialog->secondStart = 360;
    m_dialog->OnSetup();
    EXPECT_EQ(m_dialog->paramRuns, 1);
    EXPECT_EQ(m_dialog->paramSelected, 1);
    // Moving the second start to 360 in the 480-clock note gives 360 / 480 = 0.75 to the first
    // element and 0.25 to the second; the row is modified but not protected.
    EXPECT_FLOAT_EQ(List()->GetRow(2)->lyric->GetElementAt(0)->GetDeltaRate(), 0.75f);
    EXPECT_FLOAT_EQ(List()->GetRow(2)->lyric->GetElementAt(1)->GetDeltaRate(), 0.25f);
    EXPECT_TRUE(List()->GetRow(2)->modified);
    EXPECT_FALSE(List()->GetRow(2)->protect);
    ASSERT_TRUE(m_dialog->CommitChanges());
    // Two GetNextNote calls skip the first two notes, so the third returns the third note, whose
    // first element holds 0.75 after the commit.
    POSITION pos = m_track->track.GetFirstNotePosition();
    m_track->track.GetNextNote(pos);
    m_track->track.GetNextNote(pos);
    EXPECT_FLOAT_EQ(m_track->track.GetNextNote(pos)->GetLyric()->GetDeltaRate(0), 0.75f);
}

}  // namespace
