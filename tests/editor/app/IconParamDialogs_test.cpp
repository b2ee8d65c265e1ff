// The icon parameter dialogs over a fixture database: the dynamics levels and their values, the
// note icon's locked and hidden depth, another variation through the browser, the overview text,
// ApplyToIcon, and the property dialog's texts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "editor/app/DynamicsParamDlg.h"
#include "editor/app/IconPropertyDlg.h"
#include "editor/app/NoteIconParamDlg.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "voicedb/TestApplication.h"

namespace {

class IconParamTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
    void SetUp() override
    {
        DBFixture::SetUp();
        manager = Open();
    }
    template <class Icon>
    std::unique_ptr<Icon> Copy(int status, int articulation, int variation)
    {
        std::unique_ptr<CIconObject> icon(manager->CreateIconObject(status, articulation, variation));
        EXPECT_NE(dynamic_cast<Icon*>(icon.get()), nullptr);
        return std::unique_ptr<Icon>(dynamic_cast<Icon*>(icon.release()));
    }
    std::unique_ptr<CArdelDBManager> manager;
};

TEST_F(IconParamTest, DynamicsLevelsAndTheirValues)
{
    CDynamicsParamDlg dlg(nullptr, manager.get());
    dlg.SetIcon(Copy<CIconDynamics>(kIconDynamics, 1, 1));
    ASSERT_TRUE(dlg.Initialize());
    QComboBox* levels = dlg.LevelList();
    ASSERT_EQ(levels->count(), 8);
    EXPECT_EQ(levels->itemText(0), "fff (113 - 127)");
    EXPECT_EQ(levels->itemText(3), " mf ( 65 -  80)");
    EXPECT_EQ(levels->itemText(7), "ppp (  0 -  16)");
    const struct {
        int entry, value;
    } chosen[] = {{3, 72}, {0, 120}, {7, 8}, {1, 104}, {6, 24}};
    for (const auto& c : chosen) {
        dlg.OnLevelChosen(c.entry);
        EXPECT_EQ(dlg.m_value, c.value) << c.entry;
        EXPECT_EQ(dlg.ValueSpin()->value(), c.value);
        EXPECT_EQ(levels->currentIndex(), c.entry);
    }
    dlg.ValueSpin()->setValue(50);
    EXPECT_EQ(levels->currentIndex(), 4) << "the list follows the value (mp)";

    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 1) << "the dynamics dialog always reports a change";
    dlg.CommentEdit()->setText("softer");
    auto target = Copy<CIconDynamics>(kIconDynamics, 1, 1);
    ASSERT_TRUE(dlg.ApplyToIcon(target.get()));
    EXPECT_EQ(target->GetStartDynamics(), 50);
    EXPECT_EQ(target->GetCaption(), "softer");
}

TEST_F(IconParamTest, AnotherVariationTakesANewCopyWithItsPreset)
{
    CDynamicsParamDlg dlg(nullptr, manager.get());
    dlg.SetIcon(Copy<CIconDynamics>(kIconDynamics, 1, 1));
    std::vector<uint32_t> asked;
    dlg.SetBrowser([&](int s, int a, int v) {
        asked.push_back(CIconObject::MakeIconID(s, a, v));
        return CIconObject::MakeIconID(kIconDynamics, 1, 2);
    });
    ASSERT_TRUE(dlg.Initialize());
    const CIconObject* before = dlg.GetIcon();
    dlg.OnVariation();
    EXPECT_EQ(asked, (std::vector<uint32_t>{CIconObject::MakeIconID(kIconDynamics, 1, 1)}));
    EXPECT_EQ(dlg.GetIcon()->GetVariation(), 2);
    EXPECT_NE(dlg.GetIcon(), before);
    EXPECT_EQ(dlg.Overview()->toPlainText(), "f");

    dlg.SetBrowser([](int, int, int) { return 0u; });
    const CIconObject* kept = dlg.GetIcon();
    dlg.OnVariation();
    EXPECT_EQ(dlg.GetIcon(), kept) << "Cancel in the browser changes nothing";
}

TEST_F(IconParamTest, OverviewTextOfPresetsUserIconsAndStrangers)
{
    CIconDynamics preset(kIconDynamics, 1, 1);
    EXPECT_EQ(CIconParamDlg::OverviewText(*manager, preset), "mf");
    CIconDynamics stranger(kIconDynamics, 1, 40);
    EXPECT_EQ(CIconParamDlg::OverviewText(*manager, stranger), "??????");

    auto mine = Copy<CIconDynamics>(kIconDynamics, 1, 2);
    mine->SetIDString("mine");
    mine->SetOriginalVariation(2);
    const uint32_t id = manager->RegisterIconObject(mine.get());
    ASSERT_NE(id, 0u);
    CIconObject* registered = mine.release();
    EXPECT_EQ(CIconParamDlg::OverviewText(*manager, *registered), "mine\r\n(Original is \"f\".)");
    registered->SetOriginalVariation(30);
    EXPECT_EQ(CIconParamDlg::OverviewText(*manager, *registered), "mine\r\nOriginal not found !");
}

TEST_F(IconParamTest, NoteAttackWithALockedDepth)
{
    CNoteIconParamDlg dlg(nullptr, manager.get());
    auto attack = Copy<CIconNoteAttack>(kIconNoteAttack, 1, 1);
    attack->SetDuration(20);
    attack->SetDepth(90);
    dlg.SetIcon(std::move(attack));
    dlg.m_noteAttribute = 1;
    dlg.m_noteLength = {1, 2, 30};
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.windowTitle(), "Attack Icon Parameter Setup");
    EXPECT_EQ(dlg.NoteText(), "Note Duration    001:02:030");
    EXPECT_FALSE(dlg.DepthSpin()->isEnabled());
    EXPECT_EQ(dlg.DepthSpin()->Buddy()->text(), "---");
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 0);

    dlg.DurationSpin()->setValue(33);
    auto target = Copy<CIconNoteAttack>(kIconNoteAttack, 1, 1);
    target->SetDepth(11);
    ASSERT_TRUE(dlg.ApplyToIcon(target.get()));
    EXPECT_EQ(target->GetDuration(), 33);
    EXPECT_EQ(target->GetDepth(), 90) << "the copy's parameters, not the locked edit";
}

TEST_F(IconParamTest, NoteTransitionHidesItsDepth)
{
    CNoteIconParamDlg dlg(nullptr, manager.get());
    dlg.SetIcon(std::make_unique<CIconNoteTransit>(kIconNoteTransit, 2, 1));
    dlg.m_noteLength = {0, 3, 0};
    dlg.m_nextNoteLength = {2, 0, 240};
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.windowTitle(), "Note Transition Icon Parameter Setup");
    EXPECT_TRUE(dlg.DepthSpin()->isHidden());
    EXPECT_EQ(dlg.NoteText(), "Before Note Duration    000:03:000");
    EXPECT_EQ(dlg.NextNoteText(), "Back   Note Duration    002:00:240");
    dlg.DurationSpin()->Buddy()->setText("77");
    emit dlg.DurationSpin()->Buddy()->textEdited("77");
    dlg.DurationSpin()->interpretText();
    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 1);
    CIconNoteTransit target(kIconNoteTransit, 2, 1);
    ASSERT_TRUE(dlg.ApplyToIcon(&target));
    EXPECT_EQ(target.GetDuration(), 77);
}

TEST_F(IconParamTest, PropertyTextsByKind)
{
    CIconPropertyDlg plain;
    ASSERT_TRUE(plain.Initialize());
    EXPECT_EQ(plain.Text(1137), "---");
    EXPECT_EQ(plain.Text(1138), "Generic");
    EXPECT_EQ(plain.Text(1141), "---");

    CIconPropertyDlg dynamics;
    CIconDynamics mark(kIconDynamics, 1, 1);
    dynamics.SetFromIcon(mark, "mf");
    ASSERT_TRUE(dynamics.Initialize());
    EXPECT_EQ(dynamics.Text(1137), "mf");
    EXPECT_EQ(dynamics.Text(1138), "");
    EXPECT_EQ(dynamics.Text(1139), "non");
    EXPECT_EQ(dynamics.Text(1141), "None");

    CIconPropertyDlg vibrato;
    auto wide = Copy<CIconExpression>(kIconVibrato, 4, 1);
    vibrato.SetFromIcon(*wide, "wide");
    ASSERT_TRUE(vibrato.Initialize());
    EXPECT_EQ(vibrato.Text(1139), "Sakura");
    EXPECT_EQ(vibrato.Text(1140), "wide vibrato");
}

}  // namespace
