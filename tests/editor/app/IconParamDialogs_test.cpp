// The icon parameter dialogs over a fixture database: the dynamics levels and their values, the
// note icon's locked and hidden depth, another variation through the browser, the overview text,
// ApplyToIcon, and the property dialog's texts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "editor/app/CrescendoParamDlg.h"
#include "editor/app/DynamicsParamDlg.h"
#include "editor/app/IconCurveHandOver.h"
#include "editor/app/VibratoParamDlg.h"
#include "editor/app/IconPropertyDlg.h"
#include "editor/app/NoteIconParamDlg.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconVibrato.h"
#include "voicedb/TestApplication.h"

namespace {

// Each test opens the fixture database. Icons are made through its manager, so presets carry the
// database's values.
class IconParamTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
    void SetUp() override
    {
        DBFixture::SetUp();
        manager = Open();
    }
    // If the created object is not an Icon, the expectation fails and a null pointer is returned.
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
    // Eight levels, from fff at index 0 down to ppp at index 7, each labelled with its value
    // range.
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
    // The link also works the other way: typing a value selects the level whose range holds it.
    dlg.ValueSpin()->setValue(50);
    EXPECT_EQ(levels->currentIndex(), 4) << "the list follows the value (mp)";

    EXPECT_TRUE(dlg.OnOK());
    EXPECT_EQ(dlg.m_modified, 1) << "the dynamics dialog always reports a change";
    // The comment is edited after OnOK and still reaches the target, so ApplyToIcon reads the
    // controls at the time it is called.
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
    // The browser is handed the current icon's status, articulation and variation. It returns the
    // chosen id, or 0 to cancel.
    dlg.SetBrowser([&](int s, int a, int v) {
        asked.push_back(CIconObject::MakeIconID(s, a, v));
        return CIconObject::MakeIconID(kIconDynamics, 1, 2);
    });
    ASSERT_TRUE(dlg.Initialize());
    const CIconObject* before = dlg.GetIcon();
    dlg.OnVariation();
    EXPECT_EQ(asked, (std::vector<uint32_t>{CIconObject::MakeIconID(kIconDynamics, 1, 1)}));
    EXPECT_EQ(dlg.GetIcon()->GetVariation(), 2);
    // The dialog replaces its icon with a new object carrying variation 2's preset, and the
    // overview text follows it.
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
    // A preset's overview is its own text. A variation the database lacks shows the placeholder
    // instead.
    EXPECT_EQ(CIconParamDlg::OverviewText(*manager, preset), "mf");
    CIconDynamics stranger(kIconDynamics, 1, 40);
    EXPECT_EQ(CIconParamDlg::OverviewText(*manager, stranger), "??????");

    auto mine = Copy<CIconDynamics>(kIconDynamics, 1, 2);
    mine->SetIDString("mine");
    mine->SetOriginalVariation(2);
    const uint32_t id = manager->RegisterIconObject(mine.get());
    ASSERT_NE(id, 0u);
    // Released only after a successful registration; the raw pointer is used from then on.
    CIconObject* registered = mine.release();
    // A user icon shows its ID string, then CR LF, then the original's overview in quotes; an
    // original variation that is missing is reported instead.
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
    // With this note attribute the depth is locked: the spin is disabled and its buddy shows
    // dashes in place of 90.
    dlg.m_noteAttribute = 1;
    dlg.m_noteLength = {1, 2, 30};
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.windowTitle(), "Attack Icon Parameter Setup");
    // The note length {1, 2, 30} is printed zero-padded as three, two and three digits.
    EXPECT_EQ(dlg.NoteText(), "Note Duration    001:02:030");
    EXPECT_FALSE(dlg.DepthSpin()->isEnabled());
    EXPECT_EQ(dlg.DepthSpin()->Buddy()->text(), "---");
    EXPECT_TRUE(dlg.OnOK());
    // OnOK with nothing edited leaves the flag at 0, unlike the dynamics dialog.
    EXPECT_EQ(dlg.m_modified, 0);

    dlg.DurationSpin()->setValue(33);
    auto target = Copy<CIconNoteAttack>(kIconNoteAttack, 1, 1);
    target->SetDepth(11);
    // The duration comes from the spin. The depth comes from the dialog's own copy and overrides
    // the target's 11.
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
    // Typing into the buddy, emitting textEdited and interpreting the text gets the value into the
    // spin the way a user's typing would, which marks the dialog modified.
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
    // Without SetFromIcon the fields keep the default texts checked here.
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

TEST(IconCurveHandOver, CrescendoRangeIsOffsetsFromTheStartDynamics)
{
    // The beats field packs 3 into its low 16 bits and 240 into the high bits. The offsets take
    // the start value of 100 to the limits: 127-100 is 27 and 0-100 is -100.
    const tagBPEditGraphParams range = CrescendoGraphRange({3, 3}, 720, 100);
    EXPECT_EQ(range.beats, 3u | 240u << 16);
    EXPECT_EQ(range.length, 720u);
    EXPECT_EQ(range.mode, 1u);
    EXPECT_EQ(range.base, 100);
    EXPECT_EQ(range.upperOffset, 27);
    EXPECT_EQ(range.lowerOffset, -100);
    // The vibrato range is absolute from 0 to 127 around 64, in mode 0 rather than the crescendo's
    // mode 1.
    const tagBPEditGraphParams vibrato = VibratoGraphRange({4, 2}, 480);
    EXPECT_EQ(vibrato.minimum, 0);
    EXPECT_EQ(vibrato.centre, 64);
    EXPECT_EQ(vibrato.maximum, 127);
    EXPECT_EQ(vibrato.mode, 0u);
}

TEST(IconCurveHandOver, TicksSurviveTheTripThroughTheIcon)
{
    // Very short lengths are included. For length 3 the points fall at 0, 1, 1 and 2, so two share
    // a tick and both must survive.
    for (uint32_t length : {3u, 7u, 480u, 1000u, 9999u, 10000u}) {
        CIconDynamics icon(kIconDynamics, kCrescendo, 1);
        icon.SetLength(length);
        CBreakPointList edited;
        // t % 50 - 20 is computed unsigned and wraps, so the cast to int16_t yields values from
        // -20 to 29.
        for (uint32_t t : {0u, length / 3, length / 2, length - 1}) edited.push_back({t, static_cast<int16_t>(t % 50 - 20), 0});
        edited.push_back({length, 99, kFixedTimePoint});
        // The fixed end point becomes the end dynamics of 99. The four other points go into the
        // icon's list, and converting back restores all five unchanged.
        CrescendoFromEditor(icon, edited);
        EXPECT_EQ(icon.GetEndDynamics(), 99);
        EXPECT_EQ(icon.GetDynamicsBPList()->size(), 4u);
        const CBreakPointList back = CrescendoToEditor(icon);
        ASSERT_EQ(back.size(), edited.size()) << length;
        auto a = edited.begin();
        for (auto b = back.begin(); b != back.end(); ++a, ++b) {
            EXPECT_EQ(b->clock, a->clock) << length;
            EXPECT_EQ(b->value, a->value) << length;
            EXPECT_EQ(b->flags, a->flags) << length;
        }

        CBreakPointList stored;
        CBreakPointList vibrato{{0, 70, kFixedTimePoint}, {1, 10, 0}, {length / 2 + 1, 20, 0}, {length, 30, 0}};
        // The fixed point at tick 0 is returned as the start depth of 70 and not stored.
        // VibratoToEditor puts it back from the 70 passed in.
        EXPECT_EQ(VibratoFromEditor(stored, vibrato, length), 70);
        const CBreakPointList again = VibratoToEditor(stored, 70, length);
        ASSERT_EQ(again.size(), vibrato.size());
        auto v = vibrato.begin();
        for (auto w = again.begin(); w != again.end(); ++v, ++w) {
            EXPECT_EQ(w->clock, v->clock) << length;
            EXPECT_EQ(w->value, v->value) << length;
        }
    }
}

TEST(IconCurveHandOver, StoredPositionsLandOnTicksWithinTheIcon)
{
    CIconDynamics icon(kIconDynamics, kDecrescendo, 1);
    icon.SetLength(480);
    // Stored positions run up to 10000, the icon's end. At 480 ticks the point is placed at 479 so
    // that it stays before the end point at 480.
    icon.GetDynamicsBPList()->push_back({10000, 5, 0});  // at the very end: kept before the end point
    const CBreakPointList points = CrescendoToEditor(icon);
    EXPECT_EQ(points.front().clock, 479u);
    EXPECT_EQ(points.back().clock, 480u);
    const CBreakPointList vibrato = VibratoToEditor({{0, 9, 0}}, 64, 480);
    // A stored position of 0 moves to tick 1, leaving tick 0 to the fixed start point.
    EXPECT_EQ(std::next(vibrato.begin())->clock, 1u) << "never on the fixed start point";
}

TEST_F(IconParamTest, CrescendoLengthAndItsCurve)
{
    CCrescendoParamDlg dlg(nullptr, manager.get());
    auto icon = std::make_unique<CIconDynamics>(kIconDynamics, kCrescendo, 1);
    icon->SetLength(960);
    dlg.SetIcon(std::move(icon));
    dlg.m_startDynamics = 100;
    dlg.m_minLength = 1;
    // 3840 ticks is displayed as 2 measures, the MaximumText checked below.
    dlg.m_maxLength = 1920 * 2;
    int edits = 0;
    tagBPEditGraphParams seen{};
    dlg.SetCurveEditor([&](const QString& title, const tagBPEditGraphParams& range, const QColor&, CBreakPointList& p) {
        ++edits;
        seen = range;
        EXPECT_EQ(title, "Crescendo Setup");
        // The first call confirms without a change, so the modified flag stays 0. The second call
        // edits a value and returns true, which sets it.
        if (edits == 1) return false;  // confirmed without a change
        p.front().value = -30;
        return true;
    });
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.MaximumText(), "[ 2 : 0 : 000 ]");
    EXPECT_TRUE(dlg.SetupEnabled());
    dlg.OnSetup();
    // The start dynamics of 100 gives the editor offsets of 127-100 and 0-100.
    EXPECT_EQ(seen.upperOffset, 27);
    EXPECT_EQ(seen.lowerOffset, -100);
    EXPECT_EQ(dlg.m_modified, 0) << "an editor closed without changes";
    dlg.OnSetup();
    EXPECT_EQ(dlg.m_modified, 1);

    dlg.Spin(2)->setValue(2);  // 0:2:002 -> 962 ticks
    // The length changes on the dialog's icon at once, and ApplyToIcon copies it to the target.
    EXPECT_EQ(dlg.GetIcon()->GetLength(), 962u);
    CIconDynamics target(kIconDynamics, kCrescendo, 1);
    ASSERT_TRUE(dlg.ApplyToIcon(&target));
    EXPECT_EQ(target.GetLength(), 962u);
}

TEST_F(IconParamTest, ShortCurvesBeepInsteadOfOpeningTheEditor)
{
    std::vector<uint32_t> beeps;
    // Beeps are captured, and the previous handler is restored at the end of the test.
    auto previous = cx::SetMessageBeepHandler([&](uint32_t type) { beeps.push_back(type); });
    CCrescendoParamDlg dlg(nullptr, manager.get());
    auto icon = std::make_unique<CIconDynamics>(kIconDynamics, kCrescendo, 1);
    icon->SetLength(2);
    dlg.SetIcon(std::move(icon));
    bool opened = false;
    dlg.SetCurveEditor([&](const QString&, const tagBPEditGraphParams&, const QColor&, CBreakPointList&) {
        opened = true;
        return true;
    });
    ASSERT_TRUE(dlg.Initialize());
    // A 2-tick crescendo is too short to edit: the button is disabled, and OnSetup beeps once
    // without calling the editor.
    EXPECT_FALSE(dlg.SetupEnabled());
    dlg.OnSetup();
    EXPECT_FALSE(opened);
    EXPECT_EQ(beeps.size(), 1u);
    cx::SetMessageBeepHandler(previous);
}

TEST_F(IconParamTest, VibratoPositionCutsItsDuration)
{
    CVibratoParamDlg dlg(nullptr, manager.get());
    auto icon = std::make_unique<CIconVibrato>(kIconVibrato, 4, 1);
    icon->SetLength(200);
    icon->SetStartDepth(50);
    dlg.SetIcon(std::move(icon));
    dlg.m_noteLength = 480;
    dlg.m_delay = 0;
    ASSERT_TRUE(dlg.Initialize());
    EXPECT_EQ(dlg.m_modified, 0);
    EXPECT_EQ(dlg.Duration().GetMinLength(), 1u);
    // The longest duration is the note length less the delay: 480 - 0 = 480.
    EXPECT_EQ(dlg.Duration().LengthOf(dlg.Duration().GetMaxPosition()), 480u);
    EXPECT_EQ(dlg.Duration().GetLength(), 200u);

    // A delay of 400 leaves 480 - 400 = 80 ticks, so both the duration and the icon shrink to 80
    // and the dialog is marked modified.
    dlg.PositionSpin(2)->setValue(400);  // ticks: delay 400
    EXPECT_EQ(dlg.m_delay, 400u);
    EXPECT_EQ(dlg.Duration().GetLength(), 80u);
    EXPECT_EQ(dlg.GetIcon()->GetLength(), 80u);
    EXPECT_EQ(dlg.m_modified, 1);

    dlg.SetCurveEditor([&](const QString& title, const tagBPEditGraphParams& range, const QColor&, CBreakPointList& p) {
        EXPECT_EQ(title, "Vibrato Setup");
        EXPECT_EQ(range.length, 80u);
        // The editor's first point is the start depth of 50, flagged as fixed.
        EXPECT_EQ(p.front().value, 50);
        EXPECT_EQ(p.front().flags, kFixedTimePoint);
        p.front().value = 90;
        p.push_back({40, 12, 0});
        return true;
    });
    dlg.OnSetup(true);
    const auto* vibrato = dynamic_cast<const CIconVibrato*>(dlg.GetIcon());
    EXPECT_EQ(vibrato->GetStartDepth(), 90);
    ASSERT_EQ(vibrato->GetDepthBPList()->size(), 1u);
    // The new start depth of 90 is kept outside the list. The point at 40 of 80 ticks is stored as
    // 40 / 80 * 10000 = 5000, so only one point is in the list.
    EXPECT_EQ(vibrato->GetDepthBPList()->front().clock, 5000u);

    CVibratoParamDlg tooLong(nullptr, manager.get());
    auto longIcon = std::make_unique<CIconVibrato>(kIconVibrato, 4, 1);
    longIcon->SetLength(500);
    tooLong.SetIcon(std::move(longIcon));
    tooLong.m_noteLength = 480;
    tooLong.m_delay = 100;
    ASSERT_TRUE(tooLong.Initialize());
    // A 500-tick icon after a delay of 100 in a 480-tick note is cut to 380 during Initialize,
    // which already marks the dialog modified.
    EXPECT_EQ(tooLong.GetIcon()->GetLength(), 380u) << "cut to the rest of the note";
    EXPECT_EQ(tooLong.m_modified, 1);
}

}  // namespace
