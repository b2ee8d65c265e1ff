/*
 * Drives the window customisation dialog over a CSkinManager. The fixture injects a colour picker
 * that counts its calls and returns a preset answer, fills the dialog's five colours, skin names
 * and grid flags, then runs OnInitDialog. The tests check that Reset takes the default skin's
 * colours and the manager's flags, that only a colour button's swatch opens the picker, and that
 * Reset followed by Cancel leaves the manager's score colours unchanged.
 */
#include "editor/app/CustomizeWindowDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QtTest/QTest>

#include "editor/app/ColorButton.h"
#include "editor/app/SkinManager.h"
#include "editor/controls/ControlsTest.h"

namespace {

class CustomizeWindowTest : public cxtest::ControlsTest {
protected:
    // Opens the dialog over a fresh skin manager with the user's own colours.
    void Open(CCustomizeWindowDlg& dialog)
    {
        // The picker returns m_answer, which starts empty, so each click counts as a cancelled
        // colour dialog until a test sets an answer.
        dialog.SetColorPicker([this](QWidget*) -> std::optional<COLORREF> {
            ++m_picks;
            return m_answer;
        });
        dialog.m_skinName = QStringLiteral("Default");
        dialog.m_noteSkinName = QStringLiteral("Default");
        // The colours run from RGB(0,1,2) to RGB(40,1,2), so button 2 reads RGB(20,1,2) after
        // opening.
        for (int i = 0; i < 5; ++i) dialog.m_colours[i] = RGB(10 * i, 1, 2);
        dialog.m_stripeHorzGrid = false;
        dialog.m_showVertGrid = true;
        ASSERT_TRUE(dialog.OnInitDialog());
    }

    CSkinManager m_skins;
    int m_picks = 0;
    std::optional<COLORREF> m_answer;
};

TEST_F(CustomizeWindowTest, ResetWithTheDefaultSkin)
{
    CCustomizeWindowDlg dialog(&m_skins);
    Open(dialog);
    EXPECT_EQ(dialog.GetNoteSkinList()->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(dialog.GetColorButton(2)->GetColor(), RGB(20, 1, 2));
    EXPECT_TRUE(dialog.GetVertGridCheck()->isChecked());

    dialog.OnReset();
    const COLORREF expected[5] = {RGB(240, 235, 214), RGB(210, 205, 172), RGB(161, 157, 136), RGB(209, 204, 172),
                                  RGB(209, 204, 172)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dialog.GetColorButton(i)->GetColor(), expected[i]) << i;
        EXPECT_EQ(dialog.m_colours[i], expected[i]) << i;
    }
    EXPECT_EQ(dialog.GetNoteSkinList()->currentText(), QStringLiteral("Default"));
    // The flags in effect when the dialog opened.
    COLORREF values[8];
    m_skins.GetScoreColors(values);
    EXPECT_EQ(dialog.GetStripeCheck()->isChecked(), values[6] != 0);
    EXPECT_EQ(dialog.GetVertGridCheck()->isChecked(), values[7] != 0);

    // OK accepts the dialog and keeps the reset colours and the "Default" note skin.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_noteSkinName, QStringLiteral("Default"));
    EXPECT_EQ(dialog.m_colours[0], expected[0]);
}

TEST_F(CustomizeWindowTest, OnlyTheSwatchOpensTheColourDialog)
{
    CCustomizeWindowDlg dialog(&m_skins);
    Open(dialog);
    CColorButton* button = dialog.GetColorButton(0);
    // At 180 pixels wide, the swatch starts at x 147 and the label is 136 pixels wide.
    button->resize(180, 22);
    // Swatch at the right: 33 pixels wide, the label ends 11 pixels before it.
    EXPECT_EQ(button->SwatchRect(), QRect(180 - 33, 0, 33, 22));
    EXPECT_EQ(button->LabelRect(), QRect(0, 0, 180 - 33 - 11, 22));

    QTest::mouseClick(button, Qt::LeftButton, {}, button->LabelRect().center());
    EXPECT_EQ(m_picks, 0);
    // A cancelled colour dialog keeps the colour; a chosen colour goes to the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->SwatchRect().center());
    EXPECT_EQ(m_picks, 1);
    // RGB(0,1,2) is the colour Open gave button 0, kept because the picker returned nothing.
    EXPECT_EQ(button->GetColor(), RGB(0, 1, 2));
    m_answer = RGB(1, 2, 3);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->SwatchRect().center());
    EXPECT_EQ(m_picks, 2);
    EXPECT_EQ(button->GetColor(), RGB(1, 2, 3));
    // SetColor returns the colour it replaces.
    EXPECT_EQ(button->SetColor(RGB(4, 5, 6), false), RGB(1, 2, 3));

    // Without the left-text style the swatch stands at the left.
    CColorButton plain;
    plain.resize(100, 20);
    // A 100-pixel plain button puts a 30-pixel swatch at x 0 and starts its label at 40.
    EXPECT_EQ(plain.SwatchRect(), QRect(0, 0, 30, 20));
    EXPECT_EQ(plain.LabelRect().left(), 40);
    plain.SetStyle(CColorButton::BS_CENTER | CColorButton::BS_TOP);
    EXPECT_EQ(plain.LabelFlags(), Qt::TextSingleLine | Qt::AlignTop | Qt::AlignHCenter);
    // A disabled button paints without a crash and without its colour.
    plain.setEnabled(false);
    plain.setText(QStringLiteral("Beat Grid"));
    plain.SetColor(RGB(255, 0, 0), true);
    const QImage image = plain.grab().toImage();
    EXPECT_NE(image.pixelColor(plain.SwatchRect().center()), QColor(255, 0, 0));
}

TEST_F(CustomizeWindowTest, ResetAndCancelLeaveTheSkinManagerAlone)
{
    COLORREF before[8];
    m_skins.GetScoreColors(before);
    CCustomizeWindowDlg dialog(&m_skins);
    Open(dialog);
    dialog.OnReset();
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    COLORREF after[8];
    m_skins.GetScoreColors(after);
    // All eight values match, including the two flags, so neither Reset nor reject wrote to the
    // manager.
    EXPECT_TRUE(std::equal(before, before + 8, after));
    // A skin that is not installed resets nothing.
    dialog.m_skinName = QStringLiteral("Nowhere");
    dialog.GetColorButton(1)->SetColor(RGB(7, 7, 7), false);
    dialog.OnReset();
    // The hand-set colour survives, showing that the reset touched no button.
    EXPECT_EQ(dialog.GetColorButton(1)->GetColor(), RGB(7, 7, 7));
}

}  // namespace
