// The main frame without an application: the Setting menu's rules (pencil length chosen twice,
// Dot and Triplet excluding each other, grid and length Off and Triplet), the tick-to-command
// table, the floating windows' placements on a small screen, the placements that closing
// records (a minimised frame), the title, dropped files and the help pages; the menus built from
// the command table with the score window's rules first, the popups, and real keys on a shown
// frame under a time range.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>

#include "editor/app/MainFrame.h"
#include "editor/controls/ControlsTest.h"
#include "editor/model/LocalClipboard.h"
#include "editor/score/ScoreWnd.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"
#include "editor/model/TrackFixture.h"

namespace {

class MainFrameTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the frame is built.
        ControlsTest::SetUp();
        frame = std::make_unique<CMainFrame>(nullptr, ScoreWndServices{});
    }
    void TearDown() override
    {
        // The frame is destroyed before the base fixture is torn down.
        frame.reset();
        ControlsTest::TearDown();
    }
    // UpdateCommand returns the rule's state for an id (handled, enabled, checked, radio) without
    // touching the menus.
    CmdUIState Ui(int id) const { return frame->UpdateCommand(id); }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, PencilLengthDotAndTriplet)
{
    using F = CMainFrame;
    struct Case {
        const char* name;
        std::vector<int> commands;
        // Fields in order: tool command, pencil length command (0 for none), dot, triplet.
        CMainFrame::ToolRecord expected;
        bool modifiersEnabled;
    };
    const std::vector<Case> cases = {
        {"nothing chosen", {}, {F::kCmdArrow, 0, false, false}, false},
        {"1/8 once", {32819}, {F::kCmdArrow, 32819, false, false}, true},
        {"1/8 twice clears it", {32819, 32819}, {F::kCmdArrow, 0, false, false}, false},
        {"Dot without a length is refused", {F::kCmdPencilDot}, {F::kCmdArrow, 0, false, false}, false},
        {"Dot clears Triplet", {32819, F::kCmdPencilTriplet, F::kCmdPencilDot}, {F::kCmdArrow, 32819, true, false}, true},
        {"Triplet clears Dot", {32819, F::kCmdPencilDot, F::kCmdPencilTriplet}, {F::kCmdArrow, 32819, false, true}, true},
        {"Dot toggles off", {32816, F::kCmdPencilDot, F::kCmdPencilDot}, {F::kCmdArrow, 32816, false, false}, true},
        {"another length keeps the modifier", {32816, F::kCmdPencilDot, 32822}, {F::kCmdArrow, 32822, true, false}, true},
        {"pencil tool", {F::kCmdPencil}, {F::kCmdPencil, 0, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a new frame, so commands from one case do not carry over into the
        // next.
        frame = std::make_unique<CMainFrame>(nullptr, ScoreWndServices{});
        for (int id : c.commands) EXPECT_TRUE(frame->OnCommand(id));
        EXPECT_EQ(frame->GetToolSettings(), c.expected);
        EXPECT_EQ(Ui(F::kCmdPencilDot).enabled, c.modifiersEnabled);
        EXPECT_EQ(Ui(F::kCmdPencilTriplet).enabled, c.modifiersEnabled);
        EXPECT_EQ(Ui(F::kCmdPencilDot).checked, c.expected.dot);
        EXPECT_EQ(Ui(F::kCmdPencilTriplet).checked, c.expected.triplet);
        // At most one pencil length is checked, and none when the expected length is 0.
        for (int id = F::kCmdPencil1; id <= F::kCmdPencil64; ++id) {
            EXPECT_EQ(Ui(id).checked, id == c.expected.pencilLength) << id;
        }
        EXPECT_EQ(frame->GetToolCommand(), c.expected.tool);
        EXPECT_TRUE(Ui(c.expected.tool).checked);
        // kCmdArrow + 1 is a tool id with no tool, so the rule reports it disabled.
        EXPECT_FALSE(Ui(F::kCmdArrow + 1).enabled) << "no tool has that id";
    }
}

TEST_F(MainFrameTest, GridAndLengthOffAndTriplet)
{
    using F = CMainFrame;
    EXPECT_EQ(frame->GetGridSettings().command, 32782) << "the grid starts at 1/32";
    EXPECT_EQ(frame->GetLengthSettings().command, 32853);
    // The grid and the length records follow the same rules, so the same steps run once for each.
    for (const bool length : {false, true}) {
        SCOPED_TRACE(length ? "length" : "grid");
        const int first = length ? F::kCmdLength4 : F::kCmdGrid4;
        const int off = length ? F::kCmdLengthOff : F::kCmdGridOff;
        const int triplet = length ? F::kCmdLengthTriplet : F::kCmdGridTriplet;
        auto record = [&] { return length ? frame->GetLengthSettings() : frame->GetGridSettings(); };
        frame->OnCommand(first + 1);  // 1/8
        // An eighth is 240 ticks, and a triplet takes two thirds of it: 240 * 2 / 3 = 160.
        EXPECT_EQ(F::GridStep(record(), length), 240);
        frame->OnCommand(triplet);
        EXPECT_EQ(F::GridStep(record(), length), 160);
        EXPECT_TRUE(Ui(triplet).checked);
        frame->OnCommand(off);
        EXPECT_TRUE(record().off);
        // While Off, the step is 1 tick, so positions are not snapped.
        EXPECT_EQ(F::GridStep(record(), length), 1);
        EXPECT_TRUE(Ui(off).checked) << "the radio mark sits on Off";
        EXPECT_FALSE(Ui(first + 1).checked);
        EXPECT_FALSE(Ui(triplet).enabled);
        frame->OnCommand(triplet);
        // Triplet is disabled while Off, so the command leaves the flag as it was, still set from
        // before.
        EXPECT_TRUE(record().triplet) << "a disabled Triplet changes nothing";
        frame->OnCommand(off);
        EXPECT_FALSE(record().off) << "Off toggles";
        EXPECT_TRUE(Ui(first + 1).checked);
        // 1/64 is 30 ticks by the tick table, and the triplet flag kept from before makes it 30 *
        // 2 / 3 = 20.
        frame->OnCommand(first + 4);  // 1/64 clears off too
        EXPECT_EQ(record().command, first + 4);
        EXPECT_EQ(F::GridStep(record(), length), 20);
    }
    // The ruler's grid follows the grid record.
    tagGridResolution resolution{};
    frame->GetScoreWnd()->GetRuler().GetGridManager().GetGridResolution(&resolution);
    // The grid record ends on 1/64 with the triplet flag, so the ruler shows the same 20 ticks.
    EXPECT_EQ(resolution.gridResolution, 20);
}

TEST_F(MainFrameTest, CommandsFromTicks)
{
    const std::vector<std::pair<int, int>> grid = {{480, 32779}, {240, 32780}, {120, 32781}, {60, 32782},
                                                   {30, 32783},  {1, 32784},   {160, 0},     {7, 0},
                                                   {0, 0},       {960, 0}};
    for (auto [ticks, command] : grid) {
        EXPECT_EQ(CMainFrame::GridCommandFromTicks(ticks), command) << ticks;
        // Length commands sit 71 above the grid commands, for example 480 ticks gives grid 32779
        // and length 32850. Counts with no entry, such as 160 or 960, give 0 for both.
        EXPECT_EQ(CMainFrame::LengthCommandFromTicks(ticks), command ? command - 32779 + 32850 : 0) << ticks;
    }
}

TEST_F(MainFrameTest, FloatingWindowPlacements)
{
    const QSize screen(1280, 1024);
    const QRect frameRect(100, 100, 1024, 768);
    struct Case {
        const char* name;
        QRect stored;
        QRect palette;
        QRect mixer;
    };
    const std::vector<Case> cases = {
        {"on screen", QRect(200, 300, 343, 269), QRect(200, 300, 343, 269), QRect(200, 300, 343, 269)},
        {"x = 3000", QRect(3000, 40, 343, 269), QRect(0, 0, 343, 269), QRect(0, 0, 343, 269)},
        {"negative top", QRect(50, -5, 200, 100), QRect(0, 0, 200, 100), QRect(0, 0, 200, 100)},
        {"right edge at 3", QRect(-197, 10, 200, 100), QRect(0, 0, 200, 100), QRect(0, 0, 200, 100)},
        {"right edge at 20 (inside the palette's margin, not the mixer's)", QRect(-180, 10, 200, 100),
         QRect(-180, 10, 200, 100), QRect(0, 0, 200, 100)},
        {"top near the bottom", QRect(10, 1021, 200, 100), QRect(0, 0, 200, 100), QRect(0, 0, 200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CMainFrame::PlacePalette(c.stored, frameRect, screen), c.palette);
        EXPECT_EQ(CMainFrame::PlaceMixer(c.stored, screen), c.mixer);
    }
    // An empty rectangle: 343 x 269 at the frame's bottom-right corner.
    const QRect placed = CMainFrame::PlacePalette(QRect(), frameRect, screen);
    EXPECT_EQ(placed.size(), QSize(343, 269));
    // The default palette's bottom-right corner is the frame's, so it sits inside the frame.
    EXPECT_EQ(placed.bottomRight(), frameRect.bottomRight());
}

TEST_F(MainFrameTest, ClosingRecordsShowCommands)
{
    frame->setGeometry(30, 40, 800, 600);
    frame->show();
    tagWindowPlacements before;
    EXPECT_EQ(frame->CollectPlacements(before).mainShow, CMainFrame::kSwShowNormal);
    frame->setWindowState(Qt::WindowMinimized);
    const tagWindowPlacements minimised = frame->CollectPlacements(before);
    EXPECT_EQ(minimised.mainShow, 5);
    // The rectangle is stored as edges: 30 + 800 = 830 and 40 + 600 = 640, taken from the normal
    // geometry even while minimised.
    EXPECT_EQ(minimised.mainRect, (tagWndRect{30, 40, 830, 640})) << "the normal rectangle";
    frame->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(frame->CollectPlacements(before).mainShow, CMainFrame::kSwShowMaximized);
}

TEST_F(MainFrameTest, TitleIsSetOnlyWhenItChanges)
{
    frame->UpdateTitle("song.mid", true);
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - song.mid *");
    frame->UpdateTitle("song.mid", false);
    // An unmodified title ends in two blanks where a modified one ends in " *".
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - song.mid  ");
    int changes = 0;
    QObject::connect(frame.get(), &QWidget::windowTitleChanged, [&changes] { ++changes; });
    // The same text as before does not set the title again, so no change signal fires.
    frame->UpdateTitle("song.mid", false);
    EXPECT_EQ(changes, 0);
}

TEST_F(MainFrameTest, DroppedFilesOtherThanMidAreIgnored)
{
    EXPECT_FALSE(frame->OnDropFiles({"/songs/block.qbk"}));
    EXPECT_FALSE(frame->OnDropFiles({}));
    EXPECT_EQ(frame->GetScoreWnd()->GetSequence(), nullptr);
    // Ignored drops show no message box.
    EXPECT_TRUE(m_boxes.empty());
    // "MID" in capitals is a sequence file: the open is tried (and reports the missing file).
    EXPECT_FALSE(frame->OnDropFiles({(Root() / "SONG.MID").string(), "/songs/other.mid"}));
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(MainFrameTest, HelpPages)
{
    std::vector<std::filesystem::path> opened;
    bool opener = true;
    // The page opener is replaced by a recorder, so no browser starts and the result is chosen by
    // opener.
    frame->m_openHelpPage = [&](const std::filesystem::path& page) {
        opened.push_back(page);
        return opener;
    };
    frame->SetHelpFolder(Root() / "help");
    // The help folder does not exist yet, so the index fails with a box naming the folder.
    EXPECT_FALSE(frame->WinHelp(CMainFrame::kHelpIndex));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Nonexistent Html Help File\n\n   File Path [ " + (Root() / "help").string() + " ]");
    std::filesystem::create_directories(Root() / "help");
    std::ofstream(Root() / "help" / "index.html") << "<html></html>";
    EXPECT_TRUE(frame->WinHelp(CMainFrame::kHelpIndex));
    // The finder page is missing, so the contents page index.html opens in its place.
    EXPECT_TRUE(frame->WinHelp(CMainFrame::kHelpFinder)) << "a missing page falls back to the contents";
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], Root() / "help" / "index.html");
    EXPECT_EQ(opened[1], Root() / "help" / "index.html");
    EXPECT_FALSE(frame->WinHelp(CMainFrame::kHelpContext, 0x50000 | 1021));
    // The context number is shown as its base 0x50000 plus the low part in hex and decimal: 1021
    // is 0x03fd.
    EXPECT_EQ(m_boxes.back(), "Error Context ID\n\n   File Path [ " + (Root() / "help").string() +
                                  " ]\n  ContextID [0x50000 + 0x03fd(1021)]");
    // No browser or opener on the machine: the page's path is said.
    opener = false;
    EXPECT_FALSE(frame->WinHelp(CMainFrame::kHelpIndex));
    EXPECT_EQ(m_boxes.back(), "Cannot open the help page: no web browser or desktop opener answered.\n\n-> " +
                                  (Root() / "help" / "index.html").string());
}

TEST_F(MainFrameTest, MenusFollowTheRules)
{
    frame->OnCommand(32819);
    // UpdateMenus copies each rule's checked and enabled state onto the actions; without it the
    // actions would keep their old states.
    frame->UpdateMenus();
    ASSERT_NE(frame->Action(32819), nullptr);
    EXPECT_TRUE(frame->Action(32819)->isChecked());
    EXPECT_TRUE(frame->Action(CMainFrame::kCmdPencilDot)->isEnabled());
    // Triggering a menu item reaches the same rule.
    frame->Action(32819)->trigger();
    frame->UpdateMenus();
    EXPECT_FALSE(frame->Action(32819)->isChecked());
    EXPECT_FALSE(frame->Action(CMainFrame::kCmdPencilDot)->isEnabled());
}


// ---- the command table in the frame


// A 4/4 song at 120 bpm with two notes after four pre-measures.
std::unique_ptr<CSequence> TwoNoteSequence()
{
    auto song = std::make_unique<CSequence>();
    song->Create(nullptr);
    CMasterTrack* master = song->GetMasterTrack();
    master->Create();
    // The tempo 500000 is microseconds per quarter note, which is 120 beats per minute.
    const tagMasterEventEntry first[] = {{0, kMasterTimeSignature, 0, 516, 0}, {0, kMasterTempo, 0, 500000, 500000}};
    for (const auto& e : first) master->AddEvent(&e);
    // The pre-measures are set after the events are added.
    master->SetPreMeasure(4);
    TrackBuilder b;
    // The two notes are a quarter note apart, both on singer 0, starting at kTop.
    b.Singer(0, 0, 0).Note({kTop, 480, 60}).Note({kTop + 480, 480, 62});
    // release() gives up the unique_ptr's hold and passes a raw pointer to AddObject.
    song->AddObject(b.Build().release());
    return song;
}

TEST_F(MainFrameTest, MenusCarryTheTableTextsAndShortcuts)
{
    struct Row {
        int id;
        const char* text;
        const char* shortcut;
    };
    const std::vector<Row> rows = {
        {57603, "Save(&S)", "Ctrl+S"},      {57604, "Save As(&A)...", ""},      {57643, "Undo(&U)", "Ctrl+Z"},
        {57644, "Redo(&R)", "Ctrl+Y"},      {57635, "Cut(&T)", "Ctrl+X"},       {57634, "Copy(&C)", "Ctrl+C"},
        {57637, "Paste(&P)", "Ctrl+V"},     {57642, "Select All(&A)", "Ctrl+A"}, {32857, "Grid Line(&G)", ""},
        {32999, "Track Manager(&T)...", ""}, {32860, "Normalize Notes(&N)...", ""}, {32943, "Play", ""},
        {32992, "Customize(&C)...", ""},    {33000, "Play With Synthesis(&W)", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        QAction* action = frame->Action(row.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), row.text);
        // An empty string stands for an action with no shortcut.
        EXPECT_EQ(action->shortcut().toString().toStdString(), row.shortcut);
    }
    // The skin list is item 4 of Setting, the bar's item 6.
    const QList<QAction*> bar = frame->menuBar()->actions();
    ASSERT_GT(bar.size(), 6);
    EXPECT_EQ(bar[6]->text(), "&Setting");
    // The skin list is the submenu of the fifth item in the Setting menu.
    EXPECT_EQ(bar[6]->menu()->actions()[4]->menu(), frame->SkinMenu());
}

TEST_F(MainFrameTest, TheScoreWindowsRuleComesFirst)
{
    frame->GetScoreWnd()->SetSequence(TwoNoteSequence());
    frame->UpdateMenus();
    // handled shows that the score window's rule answered for this id before the frame's own rule.
    EXPECT_TRUE(Ui(32791).handled);
    EXPECT_TRUE(Ui(32791).enabled) << "the song has notes";
    EXPECT_FALSE(Ui(57643).enabled) << "nothing to undo";
    EXPECT_FALSE(frame->Action(57643)->isEnabled());
    EXPECT_TRUE(Ui(33001).radio);
    // After the menu closes, its items wait for the rule at the moment they are chosen.
    frame->EnableAllActions();
    EXPECT_TRUE(frame->Action(57643)->isEnabled());
    // OnCommand still takes the command, but the undo rule refuses it and beeps once.
    EXPECT_TRUE(frame->OnCommand(57643));
    EXPECT_EQ(m_beeps.size(), 1u) << "a disabled undo beeps";
    EXPECT_TRUE(frame->OnCommand(32771));
    // With one track in the song, the command shows no message box.
    EXPECT_TRUE(m_boxes.empty()) << "the only track is not offered for deletion";

    // A menu action toggles the grid lines.
    EXPECT_FALSE(frame->GetScoreWnd()->GetGridLines());
    frame->Action(32857)->trigger();
    EXPECT_TRUE(frame->GetScoreWnd()->GetGridLines());
    frame->UpdateMenus();
    EXPECT_TRUE(frame->Action(32857)->isChecked());
}

TEST_F(MainFrameTest, SettingsReachTheScoreWindow)
{
    CScoreWnd* score = frame->GetScoreWnd();
    frame->OnCommand(32819);
    frame->OnCommand(CMainFrame::kCmdPencilDot);
    // A dotted eighth is one and a half eighths: 240 * 3 / 2 = 360 ticks.
    EXPECT_EQ(score->GetPianoRoll().GetPencilLength(), 360u);
    frame->OnCommand(32781);
    tagGridResolution grid{};
    score->GetRuler().GetGridManager().GetGridResolution(&grid);
    // Command 32781 is the 120-tick entry in the tick table.
    EXPECT_EQ(grid.gridResolution, 120);
    frame->OnCommand(32856);
    EXPECT_EQ(score->GetRuler().GetGridManager().GetQuantizeResolution(), 40);
    frame->OnCommand(32801);
    EXPECT_EQ(score->GetPianoRoll().GetTool(), 2);
    // The score window's tool switch is stored as the frame's tool.
    frame->OnCommand(32997);
    // Switching the tool in the score window through 32997 changes the tool stored in the frame as
    // well.
    EXPECT_EQ(frame->GetToolCommand(), 32798);
}

TEST_F(MainFrameTest, PopupMenusFollowTheRules)
{
    frame->GetScoreWnd()->SetSequence(TwoNoteSequence());
    struct Row {
        int menu;
        int submenu;
        std::vector<int> ids;
    };
    const std::vector<Row> rows = {
        {167, 0, {32998, 32905, 32942, 32857}}, {167, 1, {32905, 32914}}, {252, 0, {32933, 32934}},
        {313, 0, {32906}}, {355, 0, {33000, 33001, 33002}}, {350, 0, {33004, 32996, 32997}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.menu);
        std::unique_ptr<QMenu> popup = frame->BuildPopupMenu(row.menu, row.submenu);
        ASSERT_NE(popup, nullptr);
        std::vector<int> ids;
        // Walks submenus recursively and skips separators, so only leaf commands are listed, each
        // compared with its rule's enabled state.
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->menu()) {
                    walk(a->menu());
                } else if (!a->isSeparator()) {
                    ids.push_back(CScoreWnd::ActionCommand(a));
                    EXPECT_EQ(a->isEnabled(), frame->UpdateCommand(ids.back()).enabled) << ids.back();
                }
            }
        };
        walk(popup.get());
        EXPECT_EQ(ids, row.ids);
    }
    // An unknown menu number gives no popup.
    EXPECT_EQ(frame->BuildPopupMenu(999, 0), nullptr);
}

TEST_F(MainFrameTest, CtrlKeysUnderARangeOnAShownFrame)
{
    CScoreWnd* score = frame->GetScoreWnd();
    score->SetSequence(TwoNoteSequence());
    frame->show();
    frame->activateWindow();
    // Key clicks reach the score window only when the frame is the active window, so the test
    // waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    score->setFocus();

    // Without a range a disabled undo beeps.
    QTest::keyClick(score, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_beeps.size(), 1u);

    score->GetPianoRoll().SelectAll(true);
    // A selection and a time range of one 4/4 measure, 1920 ticks, set the state in which the
    // score window takes Ctrl keys before the menu.
    score->GetRuler().SetTimeRange(kTop, kTop + 1920);
    QTest::keyClick(score, Qt::Key_Z, Qt::ControlModifier);
    // Still one beep: the range takes Ctrl+Z, so the menu's disabled undo never runs.
    EXPECT_EQ(m_beeps.size(), 1u) << "Ctrl+Z under a range never reaches the menu";
    QTest::keyClick(score, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(score->GetLocalClipboard()->HasRangeEvents()) << "Ctrl+C copies the range";
    EXPECT_EQ(m_beeps.size(), 1u);
}

}  // namespace
