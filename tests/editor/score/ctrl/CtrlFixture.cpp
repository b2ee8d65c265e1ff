/*
 * Supplies the fakes and the fixture behind the control-lane tests. The fake pane owner records
 * scroll steps and flattened popup menus, and the fake singer source hands out icons and queued
 * dialog answers. CtrlTest sets up a fixed pane and graph geometry on a shared context, swaps in
 * fresh tracks, attaches a tool and checks undo and redo against text dumps.
 */
#include "CtrlFixture.h"

#include <QAction>
#include <QPainter>

#include "seqlib/icons/IconSinger.h"

namespace ctrltest {

void FakePaneOwner::ScrollStep(int direction)
{
    scrolls.push_back(direction);
    // Clamped at zero: position 10, direction -1 and step 30 give 0.
    if (ruler) ruler->m_scrollPos = std::max(0, ruler->m_scrollPos + direction * scrollStep);
}

namespace {
// Depth first: a submenu's entries follow the entry that opens it, and separators are dropped.
void CollectMenu(QMenu& menu, std::vector<std::pair<QString, bool>>& items)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        items.emplace_back(action->text(), action->isEnabled());
        if (action->menu()) CollectMenu(*action->menu(), items);
    }
}
}  // namespace

int FakePaneOwner::TrackPopupMenu(QMenu& menu, QPoint)
{
    menus.emplace_back();
    CollectMenu(menu, menus.back());
    return menuAnswer;
}

std::unique_ptr<CIconObject> FakeSingers::CreateSinger(uint32_t iconId)
{
    // An id in missing, or reaching failAfter successful creations, yields null; a negative
    // failAfter never fails.
    if (missing.count(iconId) || (failAfter >= 0 && made >= failAfter)) return nullptr;
    ++made;
    // The low 16 bits split into language (high byte) and program (low byte): 0x0105 gives
    // language 1, program 5, "Singer E".
    const int variation = static_cast<int>(iconId & 0xFFFF);
    auto singer = std::make_unique<CIconSinger>(7, 1, variation);
    singer->SetLanguageCode(variation >> 8);
    singer->SetProgramCode(variation & 0xFF);
    singer->SetIDString(variation >> 8 ? "Singer E" : "Singer J");
    return singer;
}

int FakeSingers::OpenVoiceEditDialog(int* language, int* program, uint8_t*)
{
    asked.emplace_back(*language, *program);
    // Every call is logged in asked, even one with no queued answer, which returns -1.
    if (answers.empty()) return -1;
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer(*language, *program);
}

int FakeSingers::ReloadSingerIcon(CIconSinger* icon, int language, int program)
{
    ++reloads;
    icon->SetLanguageCode(language);
    icon->SetProgramCode(program);
    return 1;
}

CtrlTest::CtrlTest() : rig(cxtest::MakeMaster({}, {}), 96, 60, 1) {}

void CtrlTest::SetUp()
{
    cxtest::RulerTest::SetUp();
    owner.ruler = &rig.ruler;
    owner.input = &input;
    font = QFont("DejaVu Sans");
    font.setPointSize(8);
    context.owner = &owner;
    context.ruler = &rig.ruler;
    context.labelFont = &font;
    context.paneRect = QRect(0, 100, 2000, 140);
    // The graph spans y 108 to 236, 128 pixels inside the pane.
    context.graphRect = QRect(0, 108, 2000, 128);
    context.valueFieldRect = QRect(66, 130, 35, 14);
    context.valueSpin = &valueSpin;
    UseTrack(TrackBuilder());
}

void CtrlTest::TearDown()
{
    tool.reset();
    cxtest::RulerTest::TearDown();
}

void CtrlTest::UseTrack(TrackBuilder builder)
{
    // The old tool is dropped before the track it was attached through is replaced.
    tool.reset();
    under = std::make_unique<TrackUnderTest>(builder.Build(), &undoOwner, 1);
    context.track = &under->track;
}

void CtrlTest::Attach(std::unique_ptr<CCtrlEditTool> made, int laneType, int editMode)
{
    context.laneType = laneType;
    context.editMode = editMode;
    tool = std::move(made);
    ASSERT_EQ(tool->Attach(&context), 1);
}

void CtrlTest::ExpectUndoRedo(const std::string& before, const std::string& after)
{
    ASSERT_TRUE(under->track.CanUndo());
    ASSERT_TRUE(under->track.Undo());
    EXPECT_EQ(Dump(), before);
    ASSERT_TRUE(under->track.Redo());
    EXPECT_EQ(Dump(), after);
}

QImage CtrlTest::Paint()
{
    QImage image(2000, 260, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    tool->Draw(painter);
    return image;
}

void CtrlTest::Drag(QPoint, std::vector<QPoint> through, bool ctrlAtRelease)
{
    // The first argument is unused, and through must not be empty. Ctrl goes down after the moves,
    // just before the release.
    for (const QPoint& p : through) input.Move(p);
    if (ctrlAtRelease) input.CtrlDown();
    input.Release(through.back());
}

}  // namespace ctrltest
