// The icon browser over a fixture database (crescendo and decrescendo listed together, OK without
// a choice beeping) and the icon name dialog's refusals and overwrite question.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QtTest/QTest>

#include "editor/app/IconBrowserDlg.h"
#include "editor/app/IconNameDlg.h"
#include "editor/controls/ControlsTest.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/model/CrossReferenceMap.h"
#include "voicedb/TestApplication.h"

namespace {

// Starts the Qt application once for the suite and, per test, records each message beep, restoring
// the previous beep handler before the database fixture tears down.
class IconBrowserTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
    void SetUp() override
    {
        DBFixture::SetUp();
        m_previousBeep = cx::SetMessageBeepHandler([this](uint32_t type) { m_beeps.push_back(type); });
    }
    void TearDown() override
    {
        cx::SetMessageBeepHandler(m_previousBeep);
        DBFixture::TearDown();
    }
    // Column-0 text of every top-level row, in list order.
    static QStringList Rows(const CIconBrowserList& list)
    {
        QStringList rows;
        for (int i = 0; i < list.topLevelItemCount(); ++i) rows << list.topLevelItem(i)->text(0);
        return rows;
    }
    std::vector<uint32_t> m_beeps;
    cx::MessageBeepHandler m_previousBeep;
};

TEST_F(IconBrowserTest, CrescendoListsDecrescendoTooAndTurnsIntoOne)
{
    auto manager = Open();
    CIconBrowserDlg dlg(nullptr, manager.get());
    // Opening at dynamics kind 2, variation 1 lists decresc beside cresc and preselects cresc.
    dlg.SetIcon(kIconDynamics, 2, 1);
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(Rows(*dlg.List()), (QStringList{"cresc", "decresc"}));
    EXPECT_EQ(dlg.List()->SelectedId(), CArdelDBManager::MakeIconID(kIconDynamics, 2, 1));
    // Rows carry an image as well as a name.
    EXPECT_FALSE(dlg.List()->topLevelItem(0)->icon(0).isNull());
    // Choosing the second row and OK turns the icon into kind 3, the decrescendo.
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.GetIconId(), CArdelDBManager::MakeIconID(kIconDynamics, 3, 1));

    CIconBrowserDlg decrescendo(nullptr, manager.get());
    // Opening from the decrescendo side gives the same two rows with the decrescendo selected.
    decrescendo.SetIcon(kIconDynamics, 3, 1);
    ASSERT_TRUE(decrescendo.Initialize());
    EXPECT_EQ(Rows(*decrescendo.List()), (QStringList{"cresc", "decresc"}));
    EXPECT_EQ(decrescendo.List()->SelectedId(), CArdelDBManager::MakeIconID(kIconDynamics, 3, 1));
}

TEST_F(IconBrowserTest, OkWithoutAChoiceBeepsAndStays)
{
    auto manager = Open();
    CIconBrowserDlg dlg(nullptr, manager.get());
    dlg.SetIcon(kIconVibrato, 4, 77);  // no such variation: nothing selected
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(Rows(*dlg.List()), (QStringList{"wide"}));
    // Clearing the selection makes sure OK has no row to take.
    dlg.List()->clearSelection();
    // OK without a row is refused with one beep and leaves the id at 0.
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_EQ(m_beeps.size(), 1u);
    EXPECT_EQ(dlg.GetIconId(), 0u);
    // A double click with no row neither chooses nor beeps.
    dlg.OnDoubleClick();
    EXPECT_EQ(dlg.GetIconId(), 0u) << "a double click without a row does nothing";
    EXPECT_EQ(m_beeps.size(), 1u);
}

class IconNameTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // One preset name and one user name; kUserVariation in the variation marks the second as a
        // user icon.
        m_names.AddTail(CIconObject::MakeIconID(4, 4, 1), "wide");
        m_names.AddTail(CIconObject::MakeIconID(4, 4, kUserVariation | 2), "mine");
    }
    CCrossReferenceMap m_names;
};

TEST_F(IconNameTest, PresetNamesRefusedUserNamesAskToOverwrite)
{
    // An empty name beeps without a message; a preset name is refused outright; a user name asks
    // to overwrite, and only Yes accepts it with m_overwrite set to 1.
    struct Case {
        const char* name;
        int answer;  // to the overwrite question
        bool accepted;
        int overwrite;
        const char* message;
        bool beep;
    } cases[] = {
        {"", cx::IDYES, false, 0, nullptr, true},
        {"fresh", cx::IDYES, true, 0, nullptr, false},
        {"wide", cx::IDYES, false, 0, "Icon name \"wide\" is reserved by original icon.\n\nSpecify another name.", false},
        {"mine", cx::IDNO, false, 0, "Icon name \"mine\" is already used by user icon.\n\n\tOverwrite ?", false},
        {"mine", cx::IDYES, true, 1, "Icon name \"mine\" is already used by user icon.\n\n\tOverwrite ?", false},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        m_beeps.clear();
        // Installed each round so the handler returns that case's answer and records the message
        // text.
        cx::SetMessageBoxHandler([&](const std::string& text, const std::string&, uint32_t) {
            m_boxes.push_back(text);
            return c.answer;
        });
        CIconNameDlg dlg;
        dlg.m_names = &m_names;
        dlg.m_comment = "a comment";
        ASSERT_TRUE(dlg.Initialize());
        dlg.NameEdit()->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(dlg.OnOK(), c.accepted) << c.name;
        EXPECT_EQ(dlg.m_overwrite, c.overwrite) << c.name;
        EXPECT_EQ(m_boxes.empty() ? std::string() : m_boxes[0], c.message ? c.message : "") << c.name;
        EXPECT_EQ(!m_beeps.empty(), c.beep) << c.name;
        if (c.accepted) {
            EXPECT_EQ(dlg.m_name, QString::fromUtf8(c.name));
            EXPECT_EQ(dlg.m_comment, "a comment");
        } else {
            // A refused name is left selected, or the field empty, ready to be typed over.
            EXPECT_TRUE(dlg.NameEdit()->hasSelectedText() || dlg.NameEdit()->text().isEmpty());
        }
    }
}

TEST_F(IconNameTest, NameTakesThirtyTwoCharacters)
{
    CIconNameDlg dlg;
    // Shown and active so the key clicks below reach the name field.
    ASSERT_TRUE(cxtest::ShowActive(dlg));
    dlg.NameEdit()->clear();
    // Thirty-three keys are typed and thirty-two kept; the comment field allows 64.
    QTest::keyClicks(dlg.NameEdit(), QString(33, QLatin1Char('x')));
    EXPECT_EQ(dlg.NameEdit()->text().size(), 32);
    EXPECT_EQ(dlg.CommentEdit()->maxLength(), 64);
    dlg.reject();
}

}  // namespace
