// The main frame without an application: the Setting menu's rules (pencil length chosen twice,
// Dot and Triplet excluding each other, grid and length Off and Triplet), the tick-to-command
// table, the floating windows' placements on a small screen, the placements that closing
// records (a minimised frame), the title, dropped files and the help pages.
#include <gtest/gtest.h>

#include <QAction>

#include "editor/app/MainFrame.h"
#include "editor/controls/ControlsTest.h"
#include "editor/score/ScoreWnd.h"

namespace {

class MainFrameTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        frame = std::make_unique<CMainFrame>(nullptr, ScoreWndServices{});
    }
    void TearDown() override
    {
        frame.reset();
        ControlsTest::TearDown();
    }
    CmdUIState Ui(int id) const { return frame->UpdateCommand(id); }

    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, PencilLengthDotAndTriplet)
{
    using F = CMainFrame;
    struct Case {
        const char* name;
        std::vector<int> commands;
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
        frame = std::make_unique<CMainFrame>(nullptr, ScoreWndServices{});
        for (int id : c.commands) EXPECT_TRUE(frame->OnCommand(id));
        EXPECT_EQ(frame->GetToolSettings(), c.expected);
        EXPECT_EQ(Ui(F::kCmdPencilDot).enabled, c.modifiersEnabled);
        EXPECT_EQ(Ui(F::kCmdPencilTriplet).enabled, c.modifiersEnabled);
        EXPECT_EQ(Ui(F::kCmdPencilDot).checked, c.expected.dot);
        EXPECT_EQ(Ui(F::kCmdPencilTriplet).checked, c.expected.triplet);
        for (int id = F::kCmdPencil1; id <= F::kCmdPencil64; ++id) {
            EXPECT_EQ(Ui(id).checked, id == c.expected.pencilLength) << id;
        }
        EXPECT_EQ(frame->GetToolCommand(), c.expected.tool);
        EXPECT_TRUE(Ui(c.expected.tool).checked);
        EXPECT_FALSE(Ui(F::kCmdArrow + 1).enabled) << "no tool has that id";
    }
}

TEST_F(MainFrameTest, GridAndLengthOffAndTriplet)
{
    using F = CMainFrame;
    EXPECT_EQ(frame->GetGridSettings().command, 32782) << "the grid starts at 1/32";
    EXPECT_EQ(frame->GetLengthSettings().command, 32853);
    for (const bool length : {false, true}) {
        SCOPED_TRACE(length ? "length" : "grid");
        const int first = length ? F::kCmdLength4 : F::kCmdGrid4;
        const int off = length ? F::kCmdLengthOff : F::kCmdGridOff;
        const int triplet = length ? F::kCmdLengthTriplet : F::kCmdGridTriplet;
        auto record = [&] { return length ? frame->GetLengthSettings() : frame->GetGridSettings(); };
        frame->OnCommand(first + 1);  // 1/8
        EXPECT_EQ(F::GridStep(record(), length), 240);
        frame->OnCommand(triplet);
        EXPECT_EQ(F::GridStep(record(), length), 160);
        EXPECT_TRUE(Ui(triplet).checked);
        frame->OnCommand(off);
        EXPECT_TRUE(record().off);
        EXPECT_EQ(F::GridStep(record(), length), 1);
        EXPECT_TRUE(Ui(off).checked) << "the radio mark sits on Off";
        EXPECT_FALSE(Ui(first + 1).checked);
        EXPECT_FALSE(Ui(triplet).enabled);
        frame->OnCommand(triplet);
        EXPECT_TRUE(record().triplet) << "a disabled Triplet changes nothing";
        frame->OnCommand(off);
        EXPECT_FALSE(record().off) << "Off toggles";
        EXPECT_TRUE(Ui(first + 1).checked);
        frame->OnCommand(first + 4);  // 1/64 clears off too
        EXPECT_EQ(record().command, first + 4);
        EXPECT_EQ(F::GridStep(record(), length), 20);
    }
    // The ruler's grid follows the grid record.
    tagGridResolution resolution{};
    frame->GetScoreWnd()->GetRuler().GetGridManager().GetGridResolution(&resolution);
    EXPECT_EQ(resolution.gridResolution, 20);
}

TEST_F(MainFrameTest, CommandsFromTicks)
{
    const std::vector<std::pair<int, int>> grid = {{480, 32779}, {240, 32780}, {120, 32781}, {60, 32782},
                                                   {30, 32783},  {1, 32784},   {160, 0},     {7, 0},
                                                   {0, 0},       {960, 0}};
    for (auto [ticks, command] : grid) {
        EXPECT_EQ(CMainFrame::GridCommandFromTicks(ticks), command) << ticks;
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
    EXPECT_EQ(minimised.mainRect, (tagWndRect{30, 40, 830, 640})) << "the normal rectangle";
    frame->setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(frame->CollectPlacements(before).mainShow, CMainFrame::kSwShowMaximized);
}

TEST_F(MainFrameTest, TitleIsSetOnlyWhenItChanges)
{
    frame->UpdateTitle("song.mid", true);
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - song.mid *");
    frame->UpdateTitle("song.mid", false);
    EXPECT_EQ(frame->windowTitle(), "CANTORIX Editor - song.mid  ");
    int changes = 0;
    QObject::connect(frame.get(), &QWidget::windowTitleChanged, [&changes] { ++changes; });
    frame->UpdateTitle("song.mid", false);
    EXPECT_EQ(changes, 0);
}

TEST_F(MainFrameTest, DroppedFilesOtherThanMidAreIgnored)
{
    EXPECT_FALSE(frame->OnDropFiles({"/songs/block.qbk"}));
    EXPECT_FALSE(frame->OnDropFiles({}));
    EXPECT_EQ(frame->GetScoreWnd()->GetSequence(), nullptr);
    EXPECT_TRUE(m_boxes.empty());
    // "MID" in capitals is a sequence file: the open is tried (and reports the missing file).
    EXPECT_FALSE(frame->OnDropFiles({(Root() / "SONG.MID").string(), "/songs/other.mid"}));
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(MainFrameTest, HelpPages)
{
    std::vector<std::filesystem::path> opened;
    frame->m_openHelpPage = [&opened](const std::filesystem::path& page) { opened.push_back(page); };
    frame->SetHelpFolder(Root() / "help");
    EXPECT_FALSE(frame->WinHelp(CMainFrame::kHelpIndex));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Nonexistent Html Help File\n\n   File Path [ " + (Root() / "help").string() + " ]");
    std::filesystem::create_directories(Root() / "help");
    std::ofstream(Root() / "help" / "index.html") << "<html></html>";
    EXPECT_TRUE(frame->WinHelp(CMainFrame::kHelpIndex));
    EXPECT_TRUE(frame->WinHelp(CMainFrame::kHelpFinder)) << "a missing page falls back to the contents";
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], Root() / "help" / "index.html");
    EXPECT_EQ(opened[1], Root() / "help" / "index.html");
    EXPECT_FALSE(frame->WinHelp(CMainFrame::kHelpContext, 0x50000 | 1021));
    EXPECT_EQ(m_boxes.back(), "Error Context ID\n\n   File Path [ " + (Root() / "help").string() +
                                  " ]\n  ContextID [0x50000 + 0x03fd(1021)]");
}

TEST_F(MainFrameTest, MenusFollowTheRules)
{
    frame->OnCommand(32819);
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

}  // namespace
