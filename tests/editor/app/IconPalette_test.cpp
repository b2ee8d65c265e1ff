// The icon palette over a fixture database: rows (an articulation without variations keeps its
// row), size snapping, one row per wheel notch with the headers following, the drag data and the
// expert-mode refusal, and deleting a user icon with undo and redo through the score window's
// undo manager, the database right after each step.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMimeData>
#include <QWheelEvent>

#include "editor/app/IconPaletteDlg.h"
#include "editor/model/TrackFixture.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/ChartClipboardFormat.h"
#include "seqlib/icons/DBFixture.h"
#include "seqlib/icons/IconDynamics.h"
#include "voicedb/TestApplication.h"

namespace {

// A score window whose user-icon undo steps go to the palette, as the real one's do.
class PaletteWindow : public FakeScoreWindow {
public:
    // Set in SetUp to the fixture's palette; the two overrides below dereference it, so it must
    // point at a live palette whenever the undo manager replays a user-icon step.
    CIconPaletteDlg* palette = nullptr;
    // The palette's own return value is passed straight back to the undo manager, which the delete
    // test checks as 1 from Undo and Redo.
    int UndoDeleteUserIcon(CIconPaletteUndoAction* a) override { return palette->UndoDeleteUserIcon(a); }
    int RedoDeleteUserIcon(CIconPaletteUndoAction* a) override { return palette->RedoDeleteUserIcon(a); }
};

// Each test gets a freshly opened fixture database, a palette loaded from it, and a fake score
// window wired to an undo manager, so every test starts from an unchanged database.
class IconPaletteTest : public icontest::DBFixture {
protected:
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }
    void SetUp() override
    {
        DBFixture::SetUp();
        // The palette keeps the raw manager pointer, so the manager is opened first and destroyed
        // after the palette; the member order below gives the same order.
        manager = Open();
        palette = std::make_unique<CIconPaletteDlg>(nullptr, manager.get());
        // LoadIconGroups reports success as 1; the other palette tests rely on the rows it builds.
        ASSERT_EQ(palette->LoadIconGroups(), 1);
        window.palette = palette.get();
        undo.Init(&window, 10);
        // The callback records each deleted id with its second argument; the delete test expects
        // {mine, 2}, the original variation set in RegisterUserMark.
        palette->SetOwner(&window, &undo, [this](uint32_t id, int original) { deleted.emplace_back(id, original); });
    }
    void TearDown() override
    {
        // Emptied while the palette that its steps forward to through the window still exists.
        undo.RemoveAll();
        palette.reset();
        DBFixture::TearDown();
    }
    // Each call replaces the message-box handler, so later boxes return the new answer; every
    // prompt text is appended to asked, and tests read asked.back() for the latest one.
    void Answer(int answer)
    {
        cx::SetMessageBoxHandler([this, answer](const std::string& text, const std::string&, uint32_t) {
            asked.push_back(text);
            return answer;
        });
    }
    // The row comes from the id's status and articulation. If there is no row, both fields are -1.
    // If the row exists but no longer holds the id, the column is -1, as the delete test expects
    // after a deletion.
    PaletteCell CellOf(uint32_t id) const
    {
        const int row = palette->FindRow(CIconObject::StatusFromID(id), CIconObject::ArticulationFromID(id));
        return {row, row >= 0 ? palette->Row(row).ids->Find(id) : -1};
    }
    // A dynamics icon with articulation 1 and variation 2, given an ID string and original
    // variation 2. If registration yields 0 the icon is deleted here and 0 is returned; callers
    // assert a nonzero id.
    uint32_t RegisterUserMark()
    {
        auto* icon = manager->CreateIconObject(kIconDynamics, 1, 2);
        icon->SetIDString("mine");
        icon->SetOriginalVariation(2);
        const uint32_t id = manager->RegisterIconObject(icon);
        if (id == 0) delete icon;
        return id;
    }

    std::unique_ptr<CArdelDBManager> manager;
    std::unique_ptr<CIconPaletteDlg> palette;
    PaletteWindow window;
    CUndoManager undo;
    std::vector<std::pair<uint32_t, int>> deleted;
    std::vector<std::string> asked;
};

TEST_F(IconPaletteTest, RowsComeFromTheDatabase)
{
    const int marks = palette->FindRow(kIconDynamics, kDynamicsMark);
    ASSERT_GE(marks, 0);
    // The fixture's mark row holds two presets, which is why a user icon later lands in column 2.
    EXPECT_EQ(palette->Row(marks).ids->GetSize(), 2);
    EXPECT_GE(palette->FindRow(kIconVibrato, 4), 0);
    EXPECT_EQ(palette->View()->ItemCount(), palette->RowCount()) << "every row has its header";
    for (int i = 0; i < palette->RowCount(); ++i) EXPECT_LE(palette->Row(i).status, 5u) << "no singer rows";
    // 41 pixels for each row plus one more; with 10 rows the expected height would be 451.
    EXPECT_EQ(palette->GetFullHeight(), 41 * (palette->RowCount() + 1));
}

TEST_F(IconPaletteTest, AnArticulationWithoutVariationsKeepsItsRow)
{
    // The palette is dropped before Open replaces the manager, so no palette keeps the old
    // manager's pointer.
    palette.reset();
    // Decrescendo is listed with no variations, so its row is built with zero ids.
    WriteIconDatabase("[Dynamics]\nDynaff = mf, f\nCrescendo = cresc\nDecrescendo =\n", {"mf", "f", "cresc"});
    manager = Open();
    CIconPaletteDlg fresh(nullptr, manager.get());
    ASSERT_EQ(fresh.LoadIconGroups(), 1);
    int empty = -1;
    for (int i = 0; i < fresh.RowCount(); ++i) {
        // Keeps the last row with no ids; the assertions below only need one.
        if (fresh.Row(i).ids->GetSize() == 0) empty = i;
    }
    ASSERT_GE(empty, 0);
    EXPECT_EQ(fresh.Row(empty).status, 5u);
    EXPECT_EQ(fresh.View()->ItemCount(), fresh.RowCount()) << "its header too";
    // The row exists and has a header, but FindRow skips rows without ids.
    EXPECT_EQ(fresh.FindRow(kIconDynamics, kDecrescendo), -1) << "a row without ids is never found";
    // The fixture's palette was destroyed at the start, so the window stops pointing at it.
    window.palette = nullptr;
}

TEST_F(IconPaletteTest, RowHeadersFitTheirColumnAndNoPartIsLeftBlack)
{
    // Pairs of status and articulation. Each header must fit both the column's text width and the
    // cell height less two pixels.
    const std::pair<int, int> rows[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {5, 2}, {5, 3}, {4, 9}};
    for (const auto& [status, articulation] : rows) {
        const QStringList lines = CIconPaletteDlg::HeaderLines(status, articulation);
        SCOPED_TRACE(lines.join(' ').toStdString());
        ASSERT_FALSE(lines.isEmpty());
        const QFontMetrics metrics(CIconPaletteDlg::HeaderFont(lines));
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), CIconPaletteDlg::kHeaderTextWidth);
        EXPECT_LE(metrics.height() * lines.size(), CIconPaletteDlg::kCellHeight - 2);
    }
    // The palette as drawn: its grid, headers and scroll bars, nothing in plain black.
    palette->SetPaletteRect(QRect(0, 0, 300, 400));
    // Converted to RGB32 so that the mask below compares colour only, whatever alpha the grab
    // carries.
    const QImage shot = palette->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int black = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) black += (shot.pixel(x, y) & 0xFFFFFF) == 0;
    }
    // At a width of 300, fewer than 600 pure-black pixels are allowed.
    EXPECT_LT(black, shot.width() * 2) << "only the frame's dark lines";
}

TEST(IconPaletteSize, SnapsToWholeCellsWithinItsBounds)
{
    const struct {
        QSize wanted, got;
    } cases[] = {
        {{165, 82}, {165, 82}},  {{100, 40}, {165, 82}},  {{165 + 16, 82}, {165, 82}},
        {{165 + 17, 82}, {199, 82}}, {{165, 82 + 20}, {165, 82}}, {{165, 82 + 21}, {165, 123}},
        {{400, 2000}, {165 + 34 * 7, 410}},
    };
    // The base is 165 by 82, and sizes step by 34 across and 41 down, rounding to the nearest
    // whole cell. 165+16 stays at 165, while 165+17 reaches 199. 82+20 stays, while 82+21 gives
    // 123. For 400 wide, 235 past the base is 6.9 steps, which rounds to 7 and gives 403. Height
    // is capped at the 410 passed in.
    for (const auto& c : cases) {
        EXPECT_EQ(CIconPaletteDlg::SnapSize(c.wanted, 410), c.got) << c.wanted.width() << "x" << c.wanted.height();
    }
}

TEST_F(IconPaletteTest, TheWheelMovesOneRowPerNotch)
{
    // The height is the header strip of 82 plus one 41-pixel row.
    palette->resize(300, 82 + 41);  // two rows visible
    ASSERT_GT(palette->RowCount(), 3);
    const QRect header = palette->View()->ItemRect(1);
    // A delta of -120 is one notch toward the user, which scrolls down by one row.
    QWheelEvent down(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(palette.get(), &down);
    EXPECT_EQ(palette->VerticalPos(), 1);
    // Scrolling one row moves the headers by exactly one cell height.
    EXPECT_EQ(palette->View()->ItemRect(1), header.translated(0, -41));
    EXPECT_EQ(palette->CellRect(1, 0).top(), 25);
    QWheelEvent up(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // Two notches up from row 1 would go to -1, so the position stops at 0.
    QCoreApplication::sendEvent(palette.get(), &up);
    QCoreApplication::sendEvent(palette.get(), &up);
    EXPECT_EQ(palette->VerticalPos(), 0) << "never above the first row";
}

TEST_F(IconPaletteTest, DragDataAndTheExpertModeRefusal)
{
    const uint32_t crescendo = CIconObject::MakeIconID(kIconDynamics, kCrescendo, 1);
    const uint32_t vibrato = CIconObject::MakeIconID(kIconVibrato, 4, 1);
    // The expert-mode refusal opens a message box, so an answer is installed first.
    Answer(cx::IDOK);
    auto data = palette->DragData(crescendo);
    ASSERT_TRUE(data);
    EXPECT_EQ(chartclip::FromMime(data.get()), (chartclip::ChartClipData{2, crescendo}));
    // Mode 1 is the one the refusal calls expert mode; only dynamics icons are refused in it.
    palette->SetDynamicsMode(1);
    EXPECT_FALSE(palette->DragData(crescendo));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Dynamics mode is \"Expert Mode\".\nUnable to drag icon !");
    EXPECT_TRUE(palette->DragData(vibrato)) << "other kinds drag in expert mode";
    // Id 0 yields no drag data.
    EXPECT_FALSE(palette->DragData(0));
}

TEST_F(IconPaletteTest, DeletingAUserIconUndoAndRedo)
{
    const uint32_t mine = RegisterUserMark();
    ASSERT_NE(mine, 0u);
    // Adding succeeds as 1 and appends the new id after the two presets in its row.
    ASSERT_EQ(palette->AddUserIcon(mine), 1);
    EXPECT_EQ(CellOf(mine).column, 2) << "appended after the presets";

    Answer(cx::IDOK);
    // The first preset of the mark row cannot be deleted; DeleteUserIcon returns 0 after showing
    // the message.
    palette->SelectCell(CellOf(CIconObject::MakeIconID(kIconDynamics, 1, 1)));
    EXPECT_EQ(palette->DeleteUserIcon(), 0);
    EXPECT_EQ(asked.back(), "Unable to delete original icon !");

    palette->SelectCell(CellOf(mine));
    // Answering No to the confirmation leaves the icon registered in the database.
    Answer(cx::IDNO);
    EXPECT_EQ(palette->DeleteUserIcon(), 0);
    EXPECT_EQ(asked.back(), "Delete user icon ?");
    EXPECT_NE(manager->GetModelIconObject(mine), nullptr);

    Answer(cx::IDYES);
    // On Yes the icon leaves the database and the row, the callback fires once, and exactly one
    // undo step is recorded.
    EXPECT_EQ(palette->DeleteUserIcon(), 1);
    EXPECT_EQ(manager->GetModelIconObject(mine), nullptr);
    EXPECT_EQ(CellOf(mine).column, -1);
    EXPECT_EQ(deleted, (std::vector<std::pair<uint32_t, int>>{{mine, 2}}));
    EXPECT_EQ(undo.GetCount(), 1);

    // Undo goes through PaletteWindow back to the palette and restores the icon to its former
    // column 2. Redo removes it again, and a second undo shows that the step can cycle.
    ASSERT_EQ(undo.Undo(), 1);
    EXPECT_NE(manager->GetModelIconObject(mine), nullptr);
    EXPECT_EQ(CellOf(mine).column, 2);
    ASSERT_EQ(undo.Redo(), 1);
    EXPECT_EQ(manager->GetModelIconObject(mine), nullptr);
    EXPECT_EQ(CellOf(mine).column, -1);
    ASSERT_EQ(undo.Undo(), 1);
    EXPECT_NE(manager->GetModelIconObject(mine), nullptr);
}

TEST_F(IconPaletteTest, UnknownIdsAndRowsAreRefused)
{
    Answer(cx::IDYES);
    // Articulation 9 has no dynamics row, so adding is refused with a message and returns 0.
    EXPECT_EQ(palette->AddUserIcon(CIconObject::MakeIconID(kIconDynamics, 9, 0x8001)), 0);
    EXPECT_EQ(asked.back(), "Cannot register user icon !");
    // A cell whose icon the database no longer has cannot be deleted.
    const uint32_t ghost = CIconObject::MakeIconID(kIconDynamics, 1, 0x8077);
    // The palette accepts an unregistered variation into an existing row. Deleting it later fails,
    // because the database has no such icon.
    ASSERT_EQ(palette->AddUserIcon(ghost), 1);
    palette->SelectCell(CellOf(ghost));
    EXPECT_EQ(palette->DeleteUserIcon(), 0);
    EXPECT_EQ(asked.back(), "Cannot delete !");
    // The refused deletion leaves no undo step, and the cell shows no properties.
    EXPECT_EQ(undo.GetCount(), 0);
    EXPECT_FALSE(palette->ShowProperty(palette->CellRect(CellOf(ghost).row, CellOf(ghost).column).center()));
}

}  // namespace
