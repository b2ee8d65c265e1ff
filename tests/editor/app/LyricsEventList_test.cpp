/*
 * Drives the lyrics event list control against a small track with a language change, through its
 * public calls and real key events. Each test calls Open first. Open builds the track, creates the
 * list, records every notification code in m_codes and initializes the list with the master track
 * and the pre-measure count. Rows are then read back through the Element, Lyric, Phonemes and
 * Count helpers. Edits stay in the list's rows until CommitToTrack hands them to the notes, and
 * TrackLyric reads those notes back by walking the track. The beeps recorded by the base fixture
 * show which actions were refused.
 */
#include "editor/app/LyricsEventListCtrl.h"

#include <QtTest/QTest>
#include <memory>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/ControlsTest.h"
#include "editor/model/EditItem.h"
#include "editor/model/TrackFixture.h"
#include "seqlib/model/MasterTrack.h"

namespace {

class LyricsEventListTest : public cxtest::ControlsTest {
protected:
    // Japanese singer from clock 0, English from clock 3840; a one-measure pre-measure.
    void Open(TrackBuilder builder, int preMeasures = 1)
    {
        // The track is built before the list, because Initialize reads its notes and singers to
        // make the rows.
        m_track = std::make_unique<TrackUnderTest>(builder.Build());
        m_master.Create();
        m_list = std::make_unique<CLyricsEventListCtrl>();
        m_list->Create(0, QRect(0, 0, 487, 335), nullptr, 1119);
        // Every code the list emits is appended in order, so a test can compare the whole
        // sequence; tests clear m_codes first when only later codes matter.
        QObject::connect(m_list.get(), &CGridWnd::notify, [this](int, int code) { m_codes.push_back(code); });
        // Initialize must succeed here or the rest of the test would read rows that do not exist;
        // ASSERT stops the test at this point.
        ASSERT_TRUE(m_list->Initialize(&m_master, &m_track->track, preMeasures));
    }
    static TrackBuilder Song()
    {
        TrackBuilder b;
        // The singer at clock 0 gives language 0 and the one at 3840 gives language 1, so only the
        // last note falls under the second singer.
        b.Singer(0, 0).Singer(3840, 1);
        b.Note({0, 480, 60, {"a"}});
        b.Note({1920, 480, 62, {"ka"}});
        // A note with three syllables gives row 2 three elements, which the focus, arrow-key and
        // delete tests rely on.
        b.Note({2400, 480, 64, {"sa", "ku", "ra"}});
        // Note number 127 is the top of the range, shown as G8 in the first test.
        b.Note({3840, 960, 127, {"love"}});
        return b;
    }
    // Row and element indexes are not checked here, so callers must stay within GetItemCount and
    // Count.
    CLyricElement* Element(int row, int element) const
    {
        return m_list->GetRow(row)->lyric->GetElementAt(element);
    }
    std::string Lyric(int row, int element) const { return Element(row, element)->GetLyricString(); }
    std::string Phonemes(int row, int element) const { return Element(row, element)->GetPhonemeString(); }
    int Count(int row) const { return m_list->GetRow(row)->lyric->GetElementCount(); }
    // Walks the track from its first note, calling GetNextNote index + 1 times, so index 0 is the
    // first note; index must be below the note count.
    CEditLyric* TrackLyric(int index) const
    {
        POSITION pos = m_track->track.GetFirstNotePosition();
        CEditNoteItem* note = nullptr;
        for (int i = 0; i <= index; ++i) note = m_track->track.GetNextNote(pos);
        return note->GetLyric();
    }

    CMasterTrack m_master;
    std::unique_ptr<TrackUnderTest> m_track;
    std::unique_ptr<CLyricsEventListCtrl> m_list;
    std::vector<int> m_codes;
};

TEST_F(LyricsEventListTest, RowsShowPositionNoteLyricsAndProtection)
{
    Open(Song());
    ASSERT_EQ(m_list->GetItemCount(), 4);
    ASSERT_EQ(m_list->GetColumnCount(), 5);
    // Row 0 starts at clock 0, inside the one pre-measure, so it shows measure 0. Row 1 at 1920
    // starts measure 1, which puts 1920 ticks in a measure. Row 2 at 2400 is 480 ticks later, on
    // beat 2.
    EXPECT_EQ(m_list->GetItemText(0, 0), QStringLiteral("  0: 1:000"));  // inside the pre-measure
    EXPECT_EQ(m_list->GetItemText(1, 0), QStringLiteral("  1: 1:000"));
    EXPECT_EQ(m_list->GetItemText(2, 0), QStringLiteral("  1: 2:000"));
    // Note 62 shows as D3 and note 0 as C-2, so the octave is the note number divided by 12, minus
    // 2: 62 / 12 = 5, and 5 - 2 = 3.
    EXPECT_EQ(m_list->GetItemText(1, 1), QStringLiteral("D3"));
    EXPECT_EQ(m_list->GetItemText(3, 1), QStringLiteral("G8"));
    EXPECT_EQ(CLyricsEventListCtrl::NoteName(0), QStringLiteral("C-2"));
    EXPECT_EQ(CLyricsEventListCtrl::NoteName(70), QStringLiteral("Bb3"));
    // The syllables of one note are joined with two blanks in the lyrics column.
    EXPECT_EQ(m_list->GetItemText(2, 2), QStringLiteral("sa  ku  ra"));
    EXPECT_EQ(m_list->GetItemData(0), 0u);
    EXPECT_EQ(m_list->GetRowLanguage(2), 0);
    EXPECT_EQ(m_list->GetRowLanguage(3), 1);
    // An element's language is the singer's at its own start.
    EXPECT_EQ(m_list->GetElementLanguage(2, 2), 0);
}

TEST_F(LyricsEventListTest, LyricEditsSplitSyllablesOrKeepProtectedText)
{
    Open(Song());
    // Three syllables share the element's rate, each with the default phoneme.
    ASSERT_TRUE(m_list->SetElementLyric(0, 0, "  あいう "));
    ASSERT_EQ(Count(0), 3);
    for (int e = 0; e < 3; ++e) {
        EXPECT_FLOAT_EQ(Element(0, e)->GetDeltaRate(), 1.0f / 3.0f);
        EXPECT_EQ(Phonemes(0, e), "a");
    }
    EXPECT_EQ(Lyric(0, 1), "い");
    EXPECT_TRUE(m_list->GetRow(0)->modified);
    // An edit emits exactly these two codes, in this order.
    EXPECT_EQ(m_codes, (std::vector<int>{4096, 4097}));

    // Empty: the language's default lyric.
    ASSERT_TRUE(m_list->SetElementLyric(3, 0, ""));
    // Row 3 is under the language-1 singer, so its default lyric comes from that language rather
    // than from language 0.
    EXPECT_EQ(Lyric(3, 0), "Ooh");

    // Protected: the whole text, nothing else.
    m_list->SetFocusCell(1, CLyricsEventListCtrl::kColumnLyrics, 0);
    // ToggleProtect acts on the focus row, so the focus must be set on row 1 first.
    ASSERT_TRUE(m_list->ToggleProtect());
    const std::string before = Phonemes(1, 0);
    ASSERT_TRUE(m_list->SetElementLyric(1, 0, "あいう"));
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Lyric(1, 0), "あいう");
    EXPECT_EQ(Phonemes(1, 0), before);
    // Row 1 has a single element, so element 5 is refused and nothing changes.
    EXPECT_FALSE(m_list->SetElementLyric(1, 5, "x"));
}

TEST_F(LyricsEventListTest, PhonemeEditsProtectAndDeletesFollowTheColumn)
{
    Open(Song());
    // With both flags true the symbols replace the element's phonemes, protect the row and set its
    // phoneme edit mark; item data then carries the protection check as 1.
    ASSERT_TRUE(m_list->SetElementPhoneme(2, 1, "k M", true, true));
    EXPECT_EQ(Phonemes(2, 1), "k M");
    EXPECT_TRUE(m_list->GetRow(2)->protect);
    EXPECT_EQ(m_list->GetRow(2)->lyric->GetPhonemeEditMark(), 1);
    EXPECT_EQ(m_list->GetItemData(2), 1u);
    // Appending puts a blank between.
    ASSERT_TRUE(m_list->SetElementPhoneme(2, 1, "e", false, false));
    EXPECT_EQ(Phonemes(2, 1), "k M e");

    // Deleting an element of several shares its rate.
    m_list->SetFocusCell(2, CLyricsEventListCtrl::kColumnLyrics, 2);
    ASSERT_TRUE(m_list->DeleteFocusElement());
    ASSERT_EQ(Count(2), 2);
    // The two remaining rates are compared with a tolerance, since dividing the deleted share can
    // leave float rounding.
    EXPECT_NEAR(Element(2, 0)->GetDeltaRate() + Element(2, 1)->GetDeltaRate(), 1.0, 1e-5);
    // The focus moves from the deleted element 2 to element 1, the last one left.
    EXPECT_EQ(m_list->GetFocusElement(), 1);

    // Deleting the only element resets it and clears the protection.
    m_list->SetFocusCell(3, CLyricsEventListCtrl::kColumnPhonemes, 0);
    // Deleting in the phonemes column resets only the symbols to the default and keeps the row
    // protected.
    ASSERT_TRUE(m_list->DeleteFocusElement());  // symbols emptied: the default, protected
    EXPECT_EQ(Phonemes(3, 0), "u:");
    EXPECT_TRUE(m_list->GetRow(3)->protect);
    m_list->SetFocusCell(3, CLyricsEventListCtrl::kColumnLyrics, 0);
    // Deleting in the lyrics column resets the lyric and the phonemes and also clears the
    // protection.
    ASSERT_TRUE(m_list->DeleteFocusElement());
    EXPECT_EQ(Lyric(3, 0), "Ooh");
    EXPECT_EQ(Phonemes(3, 0), "u:");
    EXPECT_FALSE(m_list->GetRow(3)->protect);
    EXPECT_EQ(m_list->GetItemData(3), 0u);

    // Elsewhere a beep.
    m_beeps.clear();
    m_list->SetFocusCell(3, CLyricsEventListCtrl::kColumnNote, 0);
    // Only the lyrics and phonemes columns delete; the note column is refused with a single beep.
    EXPECT_FALSE(m_list->DeleteFocusElement());
    EXPECT_EQ(m_beeps.size(), 1u);
}

TEST_F(LyricsEventListTest, OneLevelUndoAndRedo)
{
    Open(Song());
    m_list->SetFocusCell(1, CLyricsEventListCtrl::kColumnLyrics, 0);
    // The undo state starts empty, so the first Undo fails.
    EXPECT_FALSE(m_list->Undo());  // nothing yet
    ASSERT_TRUE(m_list->SetElementLyric(1, 0, "あいう"));
    ASSERT_TRUE(m_list->Undo());
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Lyric(1, 0), "ka");
    EXPECT_FALSE(m_list->GetRow(1)->modified);
    m_beeps.clear();
    // With a single saved state, a second Undo fails and beeps.
    EXPECT_FALSE(m_list->Undo());
    EXPECT_EQ(m_beeps.size(), 1u);
    ASSERT_TRUE(m_list->Redo());
    EXPECT_EQ(Count(1), 3);
    // Redo works only once, just after an Undo.
    EXPECT_FALSE(m_list->Redo());

    // A second change replaces the saved state: undo goes back to the first change only.
    ASSERT_TRUE(m_list->SetElementLyric(1, 2, "え"));
    ASSERT_TRUE(m_list->Undo());
    // Only the last change is undone: the row keeps the three elements of the first change, and
    // element 2 goes back to "う".
    EXPECT_EQ(Lyric(1, 2), "う");
    EXPECT_EQ(Count(1), 3);

    // Protection toggled and undone shows the old check; a further click toggles from there.
    ASSERT_TRUE(m_list->ToggleProtect());
    EXPECT_EQ(m_list->GetItemData(1), 1u);
    ASSERT_TRUE(m_list->Undo());
    EXPECT_EQ(m_list->GetItemData(1), 0u);
    EXPECT_FALSE(m_list->GetRow(1)->protect);
    // After Undo restored the unprotected state, toggling starts from that state and sets
    // protection again.
    ASSERT_TRUE(m_list->ToggleProtect());
    EXPECT_TRUE(m_list->GetRow(1)->protect);

    // Undo on another row brings the focus back to it.
    m_list->SetFocusCell(2, CLyricsEventListCtrl::kColumnPhonemes, 1);
    ASSERT_TRUE(m_list->SetElementPhoneme(2, 1, "k", true, true));
    m_list->SetFocusCell(0, CLyricsEventListCtrl::kColumnLyrics, 0);
    // The focus was moved to row 0 after the edit; Undo takes it back to the edited row, column
    // and element.
    ASSERT_TRUE(m_list->Undo());
    EXPECT_EQ(m_list->GetFocusItem(), 2);
    EXPECT_EQ(m_list->GetFocusColumn(), CLyricsEventListCtrl::kColumnPhonemes);
    EXPECT_EQ(m_list->GetFocusElement(), 1);
}

TEST_F(LyricsEventListTest, ArrowKeysWalkLyricsThenPhonemes)
{
    Open(Song());
    struct Case {
        int column, element, key;
        int wantColumn, wantElement;
    };
    const int L = CLyricsEventListCtrl::kColumnLyrics;
    const int P = CLyricsEventListCtrl::kColumnPhonemes;
    // Each case is tried on row 2, which has three elements. Left at the first lyric and Right at
    // the last phoneme stay put. Right past the last lyric goes to phoneme 0, and Left from
    // phoneme 0 goes back to lyric 2. From the note column, Right enters lyric 0.
    const Case cases[] = {
        {L, 0, Qt::Key_Left, L, 0},  {L, 1, Qt::Key_Right, L, 2}, {L, 2, Qt::Key_Right, P, 0},
        {P, 0, Qt::Key_Left, L, 2},  {P, 2, Qt::Key_Right, P, 2}, {CLyricsEventListCtrl::kColumnNote, 0, Qt::Key_Right, L, 0},
    };
    for (const Case& c : cases) {
        m_list->SetFocusCell(2, c.column, c.element);
        EXPECT_TRUE(m_list->OnKey(c.key, Qt::NoModifier));
        EXPECT_EQ(m_list->GetFocusColumn(), c.wantColumn) << c.column << "," << c.element;
        EXPECT_EQ(m_list->GetFocusElement(), c.wantElement) << c.column << "," << c.element;
    }
    // Down onto a row of fewer elements clamps the element.
    m_list->SetFocusCell(2, L, 2);
    m_codes.clear();
    // Row 3 has one element, so element 2 clamps to 0, and only the focus-changed code is sent.
    EXPECT_TRUE(m_list->OnKey(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(m_list->GetFocusItem(), 3);
    EXPECT_EQ(m_list->GetFocusElement(), 0);
    EXPECT_EQ(m_codes, (std::vector<int>{CLyricsEventListCtrl::kNotifyFocusChanged}));
}

TEST_F(LyricsEventListTest, InPlaceEditingByKeys)
{
    Open(Song());
    // The in-place edit must be visible to take typed keys, so the list is shown first.
    m_list->show();
    m_list->SetFocusCell(2, CLyricsEventListCtrl::kColumnLyrics, 0);
    ASSERT_TRUE(m_list->OnKey(Qt::Key_Return, Qt::NoModifier));
    CInPlaceEdit* edit = m_list->GetEdit();
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("sa"));
    // The result is "ta" and not "sata", so the typed text replaces what the edit showed.
    QTest::keyClicks(edit, QStringLiteral("ta"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(Lyric(2, 0), "ta");

    // Tab commits and walks to the next element; past the end it beeps and closes.
    ASSERT_TRUE(m_list->OnKey(Qt::Key_Return, Qt::NoModifier));
    QTest::keyClicks(edit, QStringLiteral("x"));
    // Tab goes through OnKey, which commits the text and moves the edit to element 1 without
    // closing it.
    ASSERT_TRUE(m_list->OnKey(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_EQ(Lyric(2, 0), "x");
    EXPECT_EQ(m_list->GetFocusElement(), 1);
    EXPECT_TRUE(edit->isVisible());
    m_list->TabEdit(1);
    m_beeps.clear();
    // From element 2, the last one, there is no next element: TabEdit returns false, beeps and
    // closes the edit.
    EXPECT_FALSE(m_list->TabEdit(1));
    EXPECT_EQ(m_beeps.size(), 1u);
    EXPECT_FALSE(edit->isVisible());

    // Esc drops the typed text; Enter without a lyric focus beeps.
    ASSERT_TRUE(m_list->OnKey(Qt::Key_Return, Qt::NoModifier));
    QTest::keyClicks(edit, QStringLiteral("zz"));
    // Escape closes the edit without writing, so element 2 keeps "ra".
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(Lyric(2, 2), "ra");
    m_list->SetFocusCell(2, CLyricsEventListCtrl::kColumnNote, 0);
    m_beeps.clear();
    m_list->OnKey(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(m_beeps.size(), 1u);
    // Ctrl+Z undoes the last change.
    m_list->SetFocusCell(2, CLyricsEventListCtrl::kColumnLyrics, 0);
    // Ctrl+Z reaches Undo through OnKey.
    ASSERT_TRUE(m_list->OnKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(Lyric(2, 1), "ku");
}

TEST_F(LyricsEventListTest, CommitHandsChangedRowsToTheirNotes)
{
    Open(Song());
    ASSERT_TRUE(m_list->SetElementLyric(1, 0, "あいう"));
    ASSERT_TRUE(m_list->SetElementPhoneme(3, 0, "l V v", true, true));
    EXPECT_TRUE(m_list->HasEdits());
    // Only rows marked modified are written; row 2 was untouched and its note keeps its three
    // syllables.
    ASSERT_TRUE(m_list->CommitToTrack());
    EXPECT_EQ(TrackLyric(1)->GetElementCount(), 3);
    EXPECT_EQ(TrackLyric(1)->GetLyricString(2), "う");
    EXPECT_EQ(TrackLyric(3)->GetPhonemeString(0), "l V v");
    // The phoneme edit mark travels with the lyric object to the note.
    EXPECT_EQ(TrackLyric(3)->GetLyricObject()->GetPhonemeEditMark(), 1);
    EXPECT_EQ(TrackLyric(2)->GetElementCount(), 3);  // unchanged rows stay as they were
}

TEST_F(LyricsEventListTest, CommitStopsAtANoteChangedBehindTheList)
{
    Open(Song());
    ASSERT_TRUE(m_list->SetElementLyric(0, 0, "い"));
    ASSERT_TRUE(m_list->SetElementLyric(3, 0, "hey"));
    // The third note moves a semitone while the dialog is open.
    POSITION pos = m_track->track.GetFirstNotePosition();
    m_track->track.GetNextNote(pos);
    m_track->track.GetNextNote(pos);
    // The third note is reached by calling GetNextNote three times from the first position; its
    // note number is changed behind the list.
    m_track->track.GetNextNote(pos)->GetNoteRecord()->noteNumber = 65;
    // Commit goes row by row and stops at the changed note. Row 0, which comes before it, is
    // already written, while row 3, after it, keeps "love".
    EXPECT_FALSE(m_list->CommitToTrack());
    EXPECT_EQ(TrackLyric(0)->GetLyricString(0), "い");
    EXPECT_EQ(TrackLyric(3)->GetLyricString(0), "love");
}

TEST_F(LyricsEventListTest, EmptyTrackHasNoFocus)
{
    TrackBuilder b;
    b.Singer(0, 1);
    Open(std::move(b));
    EXPECT_EQ(m_list->GetItemCount(), 0);
    // With no rows, any focus cell is refused.
    EXPECT_FALSE(m_list->SetFocusCell(3, 2, 0));
    // With no row to read, the language comes from the only singer, set at clock 0 with language
    // 1.
    EXPECT_EQ(m_list->GetFocusRowLanguage(), 1);
    EXPECT_FALSE(m_list->MoveFocus(1));
    EXPECT_FALSE(m_list->DeleteFocusElement());
}

}  // namespace
