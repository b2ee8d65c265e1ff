/*
 * Tests two phoneme widgets against tables built in memory. The first is the dictionary list,
 * whose rows, sample words, underlines and font follow the chosen language. The second is the
 * phoneme list of the property dialog, where only consonant rows take an adjustment, and only one
 * typed in the range 0..127. Edits are opened with BeginEdit and closed by Enter, Escape, a click
 * on another row, a header press or EndEdit. Each path is checked against the table, the cell
 * text, the dialog's changed flag and the beeps and message boxes the fixture records.
 */
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest/QTest>
#include <cstring>
#include <vector>

#include "editor/app/PhonemePropertyDlg.h"
#include "editor/app/PhoneticDicListCtrl.h"
#include "editor/controls/ControlsTest.h"
#include "seqlib/model/PhoneticDic.h"

namespace {

class PhonemeDialogsTest : public cxtest::ControlsTest {};

// Builds phoneme records from pairs of symbol and adjustment; the copy stops one byte short of the
// symbol buffer, and the adjustment is narrowed to uint8_t.
std::vector<tagPhonemeRecord> Table(std::initializer_list<std::pair<const char*, int>> phonemes)
{
    std::vector<tagPhonemeRecord> table;
    for (const auto& [symbol, adjustment] : phonemes) {
        tagPhonemeRecord record;
        std::strncpy(record.symbol, symbol, sizeof(record.symbol) - 1);
        record.adjustment = static_cast<uint8_t>(adjustment);
        table.push_back(record);
    }
    return table;
}

TEST_F(PhonemeDialogsTest, DictionaryRowsFollowTheLanguage)
{
    CPhoneticDicListCtrl list;
    list.Create(0, QRect(0, 0, 322, 335), nullptr, 1120);
    // Language 1, English, has 53 rows; language 0, Japanese, has 41.
    ASSERT_TRUE(list.SetLanguage(1));
    EXPECT_EQ(list.GetItemCount(), 53);
    // Every sample stands behind its own symbol, and its underline lies inside the word.
    for (int language : {0, 1}) {
        for (int row = 0; row < CxPhoneticDic::GetDicSize(language); ++row) {
            const CPhoneticDicListCtrl::Sample* sample = CPhoneticDicListCtrl::GetSample(row, language);
            ASSERT_NE(sample, nullptr);
            EXPECT_STREQ(sample->symbol, CxPhoneticDic::GetSAMPAString(row, language)) << language << ":" << row;
            // The underline is counted in QString (UTF-16) units of the sample word, so start plus
            // length must not pass its length.
            EXPECT_LE(sample->start + sample->length, static_cast<int>(QString::fromUtf8(sample->word).size()));
        }
        // One past the last row gives null.
        EXPECT_EQ(CPhoneticDicListCtrl::GetSample(CxPhoneticDic::GetDicSize(language), language), nullptr);
    }
    // "share" with its first two letters underlined.
    const CPhoneticDicListCtrl::Sample* share = CPhoneticDicListCtrl::GetSample(28, 1);
    EXPECT_STREQ(share->symbol, "S");
    EXPECT_STREQ(share->word, "share");
    EXPECT_EQ(share->start, 0);
    EXPECT_EQ(share->length, 2);
    // The underline spans exactly the pixel advance of the underlined letters in the sample font.
    const QRect line = list.UnderlineRect(28);
    const QFontMetrics metrics(list.SampleFont());
    EXPECT_EQ(line.width(), metrics.horizontalAdvance(QStringLiteral("sh")));

    // English to Japanese refills with the larger font; an unknown language changes nothing.
    const int englishRow = list.m_rowHeight;
    ASSERT_TRUE(list.SetLanguage(0));
    EXPECT_EQ(list.GetItemCount(), 41);
    EXPECT_EQ(list.GetItemText(8, 0), QStringLiteral("N"));
    EXPECT_EQ(englishRow, 26);
    EXPECT_GT(list.SampleFont().pointSizeF(), 9.0);
    // An unknown language returns false and leaves the language and rows as they were; setting the
    // current language again returns true.
    EXPECT_FALSE(list.SetLanguage(2));
    EXPECT_EQ(list.GetLanguage(), 0);
    EXPECT_EQ(list.GetItemCount(), 41);
    EXPECT_TRUE(list.SetLanguage(0));

    // Selecting Japanese row 3 makes its symbol the focus symbol.
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetFocusSymbol(), QStringLiteral("e"));
}

TEST_F(PhonemeDialogsTest, ConsonantAdjustmentsAreEditedInRange)
{
    auto table = Table({{"k", 64}, {"a", 0}});
    CPhonemePropertyDlg dialog;
    dialog.m_language = 0;
    dialog.m_table = &table;
    // The position {1, 2, 30} is shown as "2 : 3 : 030", note 60 as "C3", and the phoneme string
    // as given.
    dialog.m_position = {1, 2, 30};
    dialog.m_noteNumber = 60;
    dialog.m_lyric = QStringLiteral("か");
    dialog.m_phonemes = QStringLiteral("k a");
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.ReadOut(1059), QStringLiteral("2 : 3 : 030"));
    EXPECT_EQ(dialog.ReadOut(1060), QStringLiteral("C3"));
    EXPECT_EQ(dialog.ReadOut(1062), QStringLiteral("k a"));
    CPhonemeListCtrl* list = dialog.GetList();

    // A vowel only beeps.
    EXPECT_FALSE(list->BeginEdit(1));
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{cx::MB_ICONASTERISK}));
    EXPECT_EQ(list->EditingRow(), -1);

    // 128 is refused with the message and the edit stays open; 64 is taken.
    ASSERT_TRUE(list->BeginEdit(0));
    QLineEdit* edit = list->GetEdit();
    EXPECT_EQ(edit->text(), QStringLiteral("64"));
    edit->setText(QStringLiteral("128"));
    // Enter with 128, one past the top, shows the range message and keeps the edit open on row 0,
    // with the table and the changed flag untouched.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid Parameter !\n\nmin : 0, max : 127");
    EXPECT_EQ(list->EditingRow(), 0);
    EXPECT_EQ(table[0].adjustment, 64);
    EXPECT_FALSE(dialog.IsChanged());
    edit->setText(QStringLiteral("70"));
    // 70 is in range: the edit closes, the table and the cell take the value, and the dialog
    // counts as changed.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(list->EditingRow(), -1);
    EXPECT_EQ(table[0].adjustment, 70);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("70"));
    EXPECT_TRUE(dialog.IsChanged());

    // Esc keeps the old value.
    ASSERT_TRUE(list->BeginEdit(0));
    edit->setText(QStringLiteral("5"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(table[0].adjustment, 70);
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("70"));
}

TEST_F(PhonemeDialogsTest, ClickingAnotherRowCommitsTheRunningEditFirst)
{
    // English m counts as a consonant before a vowel of the same syllable.
    auto table = Table({{"s", 64}, {"m", 64}, {"aI", 0}});
    CPhonemeListCtrl list;
    // Init takes language 1 and the table; s and m are editable, the vowel aI is not.
    ASSERT_TRUE(list.Init(1, &table));
    EXPECT_TRUE(list.IsEditable(0));
    EXPECT_TRUE(list.IsEditable(1));
    EXPECT_FALSE(list.IsEditable(2));
    ASSERT_TRUE(list.BeginEdit(0));
    list.GetEdit()->setText(QStringLiteral("12"));
    // Clicking another row's adjustment cell first commits row 0's text, then opens the edit on
    // row 1.
    list.OnCellClicked(1, CPhonemeListCtrl::kAdjustmentColumn);
    EXPECT_EQ(table[0].adjustment, 12);
    EXPECT_EQ(list.EditingRow(), 1);
    // A bad value with a click elsewhere: no message, the running edit shown again.
    list.GetEdit()->setText(QStringLiteral("abc"));
    // A click elsewhere with invalid text shows no message, keeps the table value and keeps row 1
    // editing.
    list.OnCellClicked(0, CPhonemeListCtrl::kSymbolColumn);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(list.EditingRow(), 1);
    EXPECT_EQ(table[1].adjustment, 64);
    // A press on the header commits with the message.
    list.OnHeaderPressed();
    EXPECT_EQ(m_boxes.size(), 1u);
    // The spin sets the edit's number.
    list.GetSpin()->setValue(33);
    EXPECT_EQ(list.GetEdit()->text(), QStringLiteral("33"));
    EXPECT_TRUE(list.EndEdit(true, true));
    EXPECT_EQ(table[1].adjustment, 33);
    // Init without a table fails.
    EXPECT_FALSE(list.Init(1, nullptr));
}

}  // namespace
