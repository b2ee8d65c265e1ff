// The About box's layout from its strings and its closing clicks, the splash's cross-fade and
// timing on a stepped clock, and the Normalize Notes question.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "editor/app/AboutDlg.h"
#include "editor/app/NormalizeNotesDlg.h"
#include "editor/app/SplashDlg.h"
#include "editor/controls/ControlsTest.h"

namespace {

using DialogsTest = cxtest::ControlsTest;

TEST_F(DialogsTest, AboutBoxWithoutOkClosesOnAnyClick)
{
    // With none of its optional strings set, the About box hides OK, and a click anywhere on it
    // accepts and closes it; the right-button click at (5,5) shows the left button is not needed.
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(about.IsReady());
    EXPECT_TRUE(about.OkButton()->isHidden());
    EXPECT_GT(about.width(), 400);
    // Items are indexed by the CAboutDlg item constants; each entry holds the text, position and
    // colour that the layout gave that item.
    const auto& items = about.Items();
    EXPECT_TRUE(items[CAboutDlg::kVersion].text.startsWith("Version "));
    // "Version " is eight characters, so a size above 8 proves something follows the prefix.
    EXPECT_GT(items[CAboutDlg::kVersion].text.size(), 8) << "the build's version follows";
    EXPECT_EQ(items[CAboutDlg::kVersion].position, QPoint(320, 10));
    EXPECT_EQ(items[CAboutDlg::kTitle].text, "CANTORIX Editor");
    EXPECT_EQ(items[CAboutDlg::kTitle].position, QPoint(230, 10));
    EXPECT_EQ(items[CAboutDlg::kSiteLabel].text, "<CANTORIX SITE>");
    EXPECT_EQ(items[CAboutDlg::kWebAddress].colour, QColor(255, 255, 0));
    EXPECT_EQ(about.FontFace(), "Arial");
    EXPECT_EQ(about.FontSize(), 80);
    QTest::mouseClick(&about, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(DialogsTest, AboutBoxPlacesOkFromItsString)
{
    // Setting these strings changes the layout: "20,200" becomes the OK button's position, "1, 2,
    // 3" (spaces and all) becomes the version colour, and the third string replaces the shown web
    // address.
    CAboutDlg about;
    about.m_strings[10004] = "20,200";
    about.m_strings[10006] = "1, 2, 3";
    about.m_strings[10022] = "https://example.org/";
    about.show();
    EXPECT_FALSE(about.OkButton()->isHidden());
    EXPECT_EQ(about.OkButton()->pos(), QPoint(20, 200));
    EXPECT_EQ(about.Items()[CAboutDlg::kVersion].colour, QColor(1, 2, 3));
    EXPECT_EQ(about.Items()[CAboutDlg::kWebAddress].text, "https://example.org/");
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(about.isVisible()) << "with an OK button a click elsewhere does nothing";
    QTest::mouseClick(about.OkButton(), Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(SplashBlend, ChannelsMoveByTheStepWithAnArithmeticShift)
{
    // Each pixel pair checks one case: black to white, white to black (a negative difference),
    // identical pixels twice, and a one-unit difference that the shift rounds away.
    const uint32_t first[] = {0xFF000000, 0xFFFFFFFF, 0xFF102030, 0xFF102030, 0xFF808080};
    const uint32_t second[] = {0xFFFFFFFF, 0xFF000000, 0xFF102030, 0xFF102030, 0xFF818181};
    uint32_t out[5] = {};
    // The step is out of 256, and each channel becomes first + ((second - first) * step >> 8).
    CSplashDlg::Blend(first, second, out, 5, 128);
    EXPECT_EQ(out[0], 0xFF7F7F7Fu);  // 255 * 128 >> 8
    EXPECT_EQ(out[1], 0xFF7F7F7Fu);  // 255 + (-255 * 128 >> 8) = 255 - 128
    EXPECT_EQ(out[2], 0xFF102030u);
    // 0x80 + (1 * 128 >> 8) = 0x80 + 0, so a one-unit difference is lost halfway through.
    EXPECT_EQ(out[4], 0xFF808080u);
    // At step 256 the shift cancels the multiply, so every channel lands exactly on the second
    // picture.
    CSplashDlg::Blend(first, second, out, 5, 256);
    EXPECT_EQ(out[0], second[0]);
    EXPECT_EQ(out[1], second[1]);
    EXPECT_EQ(out[4], second[4]);
}

class SplashTest : public DialogsTest {
protected:
    // A non-zero start shows that the splash times itself from its own readings of the clock, not
    // from zero.
    uint32_t m_now = 1000;
};

TEST_F(SplashTest, BlendsOverFourPointTwoSecondsThenHoldsHalfASecond)
{
    QImage black(40, 30, QImage::Format_RGB32), white(black.size(), black.format());
    black.fill(Qt::black);
    white.fill(Qt::white);
    // The lambda is the splash's millisecond clock; the test steps m_now and calls OnTimer by hand
    // instead of waiting.
    CSplashDlg splash(nullptr, [this] { return m_now; });
    splash.SetBitmaps(black, white);
    splash.show();
    // The window takes the size of the pictures.
    EXPECT_EQ(splash.size(), QSize(40, 30));
    EXPECT_TRUE(splash.IsTimerRunning());
    m_now += 2100;
    splash.OnTimer();
    // 2100 of 4200 ms gives 2100 * 256 / 4200 = 128, so the work bitmap holds the halfway blend:
    // 0x7F in each channel, as in the Blend test.
    EXPECT_EQ(splash.BlendStep(), 128);
    EXPECT_EQ(splash.WorkBitmap().pixel(3, 3) & 0xFFFFFF, 0x7F7F7Fu);
    m_now += 2099;
    splash.OnTimer();
    // At 4199 ms the step is still below 256; the full step arrives only at 4200.
    EXPECT_LT(splash.BlendStep(), 256);
    m_now += 1;
    splash.OnTimer();
    EXPECT_EQ(splash.BlendStep(), 256);
    EXPECT_EQ(splash.WorkBitmap().pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    // The hold counts from the moment the step reached 256: 500 ms later the splash still shows,
    // and 501 ms later it accepts and stops its timer.
    m_now += 500;
    splash.OnTimer();
    EXPECT_TRUE(splash.isVisible()) << "held for more than 500 ms";
    m_now += 1;
    splash.OnTimer();
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_FALSE(splash.IsTimerRunning());
}

TEST_F(SplashTest, IdenticalPicturesKeepTheTimingAndAClickEndsAtOnce)
{
    QImage grey(20, 20, QImage::Format_RGB32);
    grey.fill(QColor(90, 90, 90));
    CSplashDlg splash(nullptr, [this] { return m_now; });
    splash.SetBitmaps(grey, grey);
    splash.show();
    m_now += 4200;
    splash.OnTimer();
    EXPECT_EQ(splash.BlendStep(), 256);
    // Identical pictures still take the full 4200 ms to reach step 256, and the result equals the
    // picture converted to RGB32.
    EXPECT_EQ(splash.WorkBitmap(), grey.convertToFormat(QImage::Format_RGB32));

    CSplashDlg clicked(nullptr, [this] { return m_now; });
    clicked.show();  // the built-in pictures
    EXPECT_FALSE(clicked.WorkBitmap().isNull());
    // A click ends the splash at once, with Rejected instead of the Accepted that a timed end
    // gives.
    QTest::mouseClick(&clicked, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.result(), QDialog::Rejected);
    EXPECT_FALSE(clicked.IsTimerRunning());
}

TEST_F(SplashTest, RunsModallyOnItsOwnTimer)
{
    QImage a(10, 10, QImage::Format_RGB32);
    a.fill(Qt::black);
    uint32_t start = 0;
    // A clock that races ahead 1 s per reading, so the modal loop ends within a few ticks.
    CSplashDlg splash(nullptr, [&start] { return start += 1000; });
    splash.SetBitmaps(a, a);
    // If the clock never ended the modal loop, this single-shot guard would reject after 5 s, so a
    // failure shows as Rejected instead of a hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &splash, &QDialog::reject);
    guard.start(5000);
    EXPECT_EQ(splash.exec(), QDialog::Accepted);
}

TEST_F(DialogsTest, NormalizeNotesAsksWithTheQuestionSound)
{
    CNormalizeNotesDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Normalize Notes");
    EXPECT_EQ(dlg.GoButton()->text(), "Go!");
    dlg.show();
    // m_beeps records the sounds played; showing the dialog plays exactly one sound, the question
    // sound.
    EXPECT_EQ(m_beeps, std::vector<uint32_t>{cx::MB_ICONQUESTION});
    QTest::mouseClick(dlg.GoButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // A second dialog is needed because the first one already has its result.
    CNormalizeNotesDlg no;
    no.show();
    QTest::mouseClick(no.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(no.result(), QDialog::Rejected);
}

}  // namespace
