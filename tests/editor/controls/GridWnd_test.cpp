// The grid control: rows and columns, focus-row state (with a stored index that has no row),
// geometry, keys, wheel and scroll requests, mouse input through Qt Test, layout and painting.
#include "editor/controls/GridWnd.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>

#include "ControlsTest.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/ImageList.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"

namespace {

using cxtest::Pixel;

// The resource id under which SetUp stores the header picture. TearDown clears it again.
constexpr int kHeaderId = 61200;
constexpr int kGridId = 77;

// A grid of 300 x 200 with a 20-pixel header: rows area (2, 22) to (282, 182), rows 21 high.
class GridTest : public cxtest::ControlsTest {
protected:
    // The header picture is stored before Create so the grid can load it by m_headerBitmapId.
    // Create answers 1 for a 300×200 grid with id 77. Listen records each notify as an (id, code)
    // pair.
    void SetUp() override
    {
        ControlsTest::SetUp();
        QImage header(30, 20, QImage::Format_RGB32);
        header.fill(QColor(60, 60, 90));
        SetBitmapResource(kHeaderId, header);
        m_grid = std::make_unique<CGridWnd>();
        m_grid->m_headerBitmapId = kHeaderId;
        ASSERT_EQ(m_grid->Create(0, QRect(0, 0, 300, 200), nullptr, kGridId), 1);
        m_signals.Listen(m_grid.get(), &CGridWnd::notify);
    }
    // The grid is destroyed first, before its header resource is cleared and before the base
    // teardown runs.
    void TearDown() override
    {
        m_grid.reset();
        SetBitmapResource(kHeaderId, QImage());
        ControlsTest::TearDown();
    }

    // Adds columns 60 wide, named H0, H1 and so on, then rows whose first cell is "r<row>" and
    // whose other cells are "r<row>c<column>".
    void Fill(int columns, int rows)
    {
        for (int c = 0; c < columns; ++c) m_grid->InsertColumn(c, QStringLiteral("H%1").arg(c), 0, 60, c);
        for (int r = 0; r < rows; ++r) {
            m_grid->InsertItem(r, QStringLiteral("r%1").arg(r));
            for (int c = 1; c < columns; ++c) m_grid->SetItemText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        }
    }
    std::vector<QString> Column(int column)
    {
        std::vector<QString> texts;
        for (int r = 0; r < m_grid->GetItemCount(); ++r) texts.push_back(m_grid->GetItemText(r, column));
        return texts;
    }
    // Paints into a magenta image, so any pixel the grid does not draw stays magenta.
    QImage Paint()
    {
        QImage image(m_grid->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        m_grid->render(&image);
        return image;
    }
    // A point 10 pixels into a row: rows start at y 22, are 21 high and shift with the vertical
    // scroll position. Row 2 with no scrolling gives 22+42+10 = 74.
    QPoint RowPoint(int row, int x = 100) const { return QPoint(x, 22 + row * 21 + 10 - m_grid->VertPos()); }

    std::unique_ptr<CGridWnd> m_grid;
    cxtest::Signals m_signals;
};

// Starting with 5 rows: index 0 lands at 5, 2 at 2, 5 at the end, -1 at 8, 99 at 9 and 1 at 1. So
// 0 and indexes out of range append, and the call answers 0 rather than the position.
TEST_F(GridTest, RowsInsertAtIndexesAboveZeroElseAppend)
{
    Fill(2, 5);
    const std::pair<int, int> cases[] = {{0, 5}, {2, 2}, {5, 5}, {-1, 8}, {99, 9}, {1, 1}};
    for (const auto& [index, landed] : cases) {
        const QString text = QStringLiteral("new%1").arg(index);
        EXPECT_EQ(m_grid->InsertItem(index, text), 0);
        EXPECT_EQ(m_grid->GetItemText(landed, 0), text) << index;
        EXPECT_EQ(m_grid->GetItemText(landed, 1), QString()) << "the other cells start empty";
    }
    EXPECT_EQ(m_grid->GetItemCount(), 11);
    EXPECT_EQ(m_grid->InsertItemWithImage(3, QStringLiteral("pic"), 4), 0);
    EXPECT_EQ(m_grid->GetItemText(3, 0), QStringLiteral("pic"));
}

// Inserting at 1 shifts the old columns 1 and 2 to 2 and 3 and leaves the new column empty in
// every row. A width of -1 becomes 80. Any width index outside 0..4 answers -1.
TEST_F(GridTest, ColumnsInsertAndEveryRowMakesRoom)
{
    Fill(3, 2);
    EXPECT_EQ(m_grid->InsertColumn(1, QStringLiteral("new"), 7, -1, 9), 0);
    EXPECT_EQ(m_grid->GetColumnCount(), 4);
    EXPECT_EQ(m_grid->GetColumnWidth(1), 80);
    EXPECT_EQ(Column(1), (std::vector<QString>{QString(), QString()}));
    EXPECT_EQ(Column(2), (std::vector<QString>{QStringLiteral("r0c1"), QStringLiteral("r1c1")}));
    EXPECT_EQ(Column(3), (std::vector<QString>{QStringLiteral("r0c2"), QStringLiteral("r1c2")}));
    EXPECT_EQ(m_grid->InsertColumn(0, QStringLiteral("last"), 1, 33, 0), 0) << "index 0 appends";
    EXPECT_EQ(m_grid->GetColumnWidth(4), 33);
    EXPECT_EQ(m_grid->GetItemText(0, 0), QStringLiteral("r0"));
    EXPECT_EQ(m_grid->GetColumnWidth(5), -1);
    EXPECT_EQ(m_grid->GetColumnWidth(-1), -1);
}

// Row 3 and column 2 are each one past the end of a 2×3 grid. Sub-item rectangles exist only for
// columns from 1 up to the column count. SetItemData answers the previous value: 0 when 1 is set,
// then 1 when 0 is set.
TEST_F(GridTest, OutOfRangeRowsAndColumnsChangeNothing)
{
    Fill(2, 3);
    const std::pair<int, int> cells[] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}};
    for (const auto& [row, column] : cells) {
        EXPECT_EQ(m_grid->SetItemText(row, column, QStringLiteral("x")), -1) << row << "," << column;
    }
    EXPECT_EQ(m_grid->SetItemData(3, 1), 0u);
    QRect rect;
    EXPECT_EQ(m_grid->GetItemRect(3, rect, LVIR_BOUNDS), 0);
    EXPECT_EQ(m_grid->GetSubItemRect(0, 0, 0, rect), 0);
    EXPECT_EQ(m_grid->GetSubItemRect(0, 2, 0, rect), 0);
    EXPECT_EQ(m_grid->GetSubItemRect(3, 1, 0, rect), 0);
    EXPECT_EQ(m_grid->SetItemData(1, 1), 0u);
    EXPECT_EQ(m_grid->SetItemData(1, 0), 1u) << "the old check value";
}

// Every row first gets bit 0x8. A call whose mask holds the selected bit moves the focus row to
// that row, even when the state is 0. It also clears the selected bit on all rows while leaving
// 0x8 alone.
TEST_F(GridTest, SelectedStateMovesTheFocusRowAndClearsEveryRow)
{
    Fill(2, 5);
    for (int r = 0; r < 5; ++r) m_grid->SetItemState(r, 0x8, 0x8);
    m_grid->SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(m_grid->GetFocusItem(), 4);
    EXPECT_EQ(m_grid->GetItemState(4, LVIS_SELECTED), LVIS_SELECTED);
    m_grid->SetItemState(3, 0, LVIS_SELECTED);
    EXPECT_EQ(m_grid->GetFocusItem(), 3);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(m_grid->GetItemState(r, LVIS_SELECTED), 0u) << r;
        EXPECT_EQ(m_grid->GetItemState(r, 0x8), 0x8u) << r;
    }
    // Bit 0x8 under the mask is cleared while 0x4 from the state is written.
    m_grid->SetItemState(1, 0x4, 0x8);
    EXPECT_EQ(m_grid->GetItemState(1, 0xFF), 0x4u) << "bits under the mask cleared, the state's set";
    EXPECT_EQ(m_grid->GetFocusItem(), 3) << "without the selected bit the focus stays";
    m_grid->SetItemState(9, 0x4, 0x8);  // no such row: ignored
}

// DeleteAllItems keeps the focus index, but while no row exists there GetFocusItem answers -1. Hit
// tests, the Down key and painting all see no focus row.
TEST_F(GridTest, FocusIndexWithoutARowCountsAsNone)
{
    Fill(2, 5);
    m_grid->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    m_grid->DeleteAllItems();
    EXPECT_EQ(m_grid->GetFocusItem(), -1);
    EXPECT_FALSE(m_grid->IsPointInItem(RowPoint(3), -1));
    EXPECT_FALSE(m_grid->PreTranslateKey(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(m_grid->GetFocusItem(), -1);
    Paint();  // drawing with a focus index beyond the rows

    // A selected state for a row that does not exist is kept as the focus index only.
    m_grid->SetItemState(7, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(m_grid->GetFocusItem(), -1);
    for (int r = 0; r < 8; ++r) m_grid->InsertItem(r, QStringLiteral("again%1").arg(r));
    EXPECT_EQ(m_grid->GetFocusItem(), 7);
    EXPECT_EQ(m_grid->GetItemState(7, LVIS_SELECTED), 0u) << "nothing was written to a missing row";

    m_grid->SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    m_grid->DeleteAllItems();
    for (int r = 0; r < 5; ++r) m_grid->InsertItem(r, QStringLiteral("refill%1").arg(r));
    EXPECT_EQ(m_grid->GetFocusItem(), 3) << "a refill keeps the focused index";
}

// The rows area is 300 less 2 at each side and the 16-pixel bar, so 280 wide. It is 200 less the
// 22 at the top, the bar and 2 at the bottom, so 160 high. HitTestArea gives 1 for the header
// band, 2 for the rows area and 0 for the frame, the bar and the area below. HitTest takes
// (y-22)/21: y 42 is row 0, 43 is row 1 and 181 is row 7.
TEST_F(GridTest, GeometryOfRowsCellsAndAreas)
{
    Fill(3, 20);
    EXPECT_EQ(m_grid->GetHeaderHeight(), 20);
    EXPECT_EQ(m_grid->GetItemsRect(), QRect(2, 22, 280, 160));
    const std::pair<QPoint, int> areas[] = {{{5, 5}, 1}, {{5, 30}, 2}, {{1, 30}, 0}, {{290, 30}, 0}, {{5, 190}, 0}};
    for (const auto& [point, area] : areas) EXPECT_EQ(m_grid->HitTestArea(point), area) << point.x() << "," << point.y();
    const std::pair<QPoint, int> hits[] = {{{5, 22}, 0}, {{5, 42}, 0}, {{5, 43}, 1}, {{5, 181}, 7}, {{5, 10}, -1}};
    for (const auto& [point, row] : hits) EXPECT_EQ(m_grid->HitTest(point), row) << point.y();
    m_grid->DeleteAllItems();
    // Only rows are added, so the three columns remain. y 70 maps to row 2, which does not exist.
    Fill(0, 2);
    EXPECT_EQ(m_grid->HitTest({5, 70}), -1) << "below the last row";

    QRect rect;
    // Row 1 spans y 43..63. The bounds cover column 0 only, 60 wide, and sub-item 2 starts at
    // 2+120 = 122. The label rectangle is as wide as the row's text in the grid's font.
    EXPECT_EQ(m_grid->GetItemRect(1, rect, LVIR_BOUNDS), 1);
    EXPECT_EQ(rect, QRect(2, 43, 60, 21));
    EXPECT_EQ(m_grid->GetSubItemRect(1, 2, 0, rect), 1);
    EXPECT_EQ(rect, QRect(122, 43, 60, 21));
    EXPECT_EQ(m_grid->GetItemRect(1, rect, LVIR_LABEL), 1);
    const QFontMetrics metrics(PointFont(90, QStringLiteral("MS UI Gothic")));
    EXPECT_EQ(rect.width(), metrics.horizontalAdvance(QStringLiteral("r1")));
    EXPECT_EQ(m_grid->GetItemRect(1, rect, 9), 0) << "another code computes the text rectangle and answers 0";
}

// The check box is 11×11 and centred on the row middle: row 2's top is 64, and 64+10-5 gives 69.
// Column 1 spans 62..122. Alignment 0 puts the box one pixel in at 63, 1 centres it at 87, and 2
// puts it flush right at 111.
TEST_F(GridTest, CheckRectangleFollowsTheAlignment)
{
    Fill(3, 4);
    EXPECT_TRUE(m_grid->CheckRect(0).isEmpty()) << "no check column";
    struct Case {
        int align, left;
    } cases[] = {{0, 63}, {1, 62 + 30 - 5}, {2, 62 + 60 - 11}};
    for (const Case& c : cases) {
        m_grid->SetImageColumn(1, c.align);
        EXPECT_EQ(m_grid->CheckRect(2), QRect(c.left, 22 + 42 + 10 - 5, 11, 11)) << c.align;
    }
    m_grid->SetImageColumn(3, 0);
    EXPECT_TRUE(m_grid->CheckRect(0).isEmpty()) << "check column beyond the columns";
}

// Up and Down move the focus row and are not consumed. PageUp and PageDown scroll by 80 and keep
// the focus. Ctrl+End and Ctrl+Home jump to the last or first row and scroll with it. End, Home,
// Left and Right scroll sideways, in steps of 20 clamped to 0..81.
TEST_F(GridTest, KeysMoveTheFocusRowAndScroll)
{
    Fill(6, 40);  // content 360 x 840; rows area 280 x 160
    EXPECT_FALSE(m_grid->PreTranslateKey(Qt::Key_Up, Qt::NoModifier));
    EXPECT_EQ(m_grid->GetFocusItem(), -1) << "without a focus row Up does nothing";
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        int focus, vpos, hpos;
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, false, 0, 0, 0},  // from row 0, set below
        {Qt::Key_Down, Qt::NoModifier, false, 1, 0, 0},
        {Qt::Key_PageDown, Qt::NoModifier, true, 1, 80, 0},
        {Qt::Key_PageUp, Qt::NoModifier, true, 1, 0, 0},
        // The bar keeps positions up to its limit, maximum - page + 1.
        {Qt::Key_End, Qt::ControlModifier, true, 39, 840 - 160 + 1, 0},
        {Qt::Key_Down, Qt::NoModifier, false, 39, 840 - 160 + 1, 0},
        {Qt::Key_Home, Qt::ControlModifier, true, 0, 0, 0},
        {Qt::Key_End, Qt::NoModifier, true, 0, 0, 360 - 280 + 1},
        {Qt::Key_Left, Qt::NoModifier, true, 0, 0, 61},
        {Qt::Key_Right, Qt::NoModifier, true, 0, 0, 81},
        {Qt::Key_Home, Qt::NoModifier, true, 0, 0, 0},
    };
    m_grid->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    for (const Case& c : cases) {
        EXPECT_EQ(m_grid->PreTranslateKey(c.key, c.modifiers), c.consumed) << c.key;
        EXPECT_EQ(m_grid->GetFocusItem(), c.focus) << c.key;
        EXPECT_EQ(m_grid->VertPos(), c.vpos) << c.key;
        EXPECT_EQ(m_grid->HorzPos(), c.hpos) << c.key;
    }
    // Down from the last visible row scrolls it into view; Up above the top scrolls back.
    m_grid->SetItemState(7, LVIS_SELECTED, LVIS_SELECTED);
    m_grid->PreTranslateKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(m_grid->VertPos(), 9 * 21 - 160);
    m_grid->OnVScroll(SB_THUMBPOSITION, 0);
    m_grid->VertBar()->SetScrollPos(200, false);
    m_grid->PreTranslateKey(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(m_grid->VertPos(), 7 * 21);
}

// A line moves 20, a page moves 80, bottom is 680, top is 0 and end-scroll changes nothing. All
// stay within 0..680, so a page down from 670 stops at 680. A wheel notch moves 60 and a notch
// with the middle button held moves 80, clamped the same way, so -120 from 650 also stops at 680.
TEST_F(GridTest, ScrollRequestsAndTheWheel)
{
    Fill(2, 40);  // content height 840, page 160
    struct Case {
        int code, from, to;
    } cases[] = {
        {SB_LINEDOWN, 0, 20},     {SB_LINEUP, 10, 0},      {SB_PAGEDOWN, 0, 80},   {SB_PAGEUP, 50, 0},
        {SB_BOTTOM, 0, 840 - 160}, {SB_TOP, 300, 0},        {SB_ENDSCROLL, 123, 123}, {SB_PAGEDOWN, 670, 680},
    };
    for (const Case& c : cases) {
        m_grid->VertBar()->SetScrollPos(c.from, false);
        m_grid->OnVScroll(c.code, 0);
        EXPECT_EQ(m_grid->VertPos(), c.to) << c.code << " from " << c.from;
    }
    struct Wheel {
        int delta;
        Qt::MouseButtons buttons;
        int from, to;
    } wheels[] = {
        {-120, Qt::NoButton, 0, 60}, {120, Qt::NoButton, 100, 40}, {-120, Qt::MiddleButton, 0, 80},
        {120, Qt::NoButton, 30, 0},  {-120, Qt::NoButton, 650, 680},
    };
    for (const Wheel& w : wheels) {
        m_grid->VertBar()->SetScrollPos(w.from, false);
        QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, w.delta), w.buttons, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_grid.get(), &event);
        EXPECT_EQ(m_grid->VertPos(), w.to) << w.delta << " from " << w.from;
    }
    m_grid->SetImageList(nullptr, LVSIL_SMALL);
}

// 16-pixel pictures keep rows 21 high, while 24-pixel pictures raise them to 25. SetImageList
// answers the previous list. A list type of 3 is refused: it answers nullptr and stores nothing.
TEST_F(GridTest, SmallPicturesRaiseTheRowHeight)
{
    CImageList sixteen(QSize(16, 16));
    CImageList twentyFour(QSize(24, 24));
    EXPECT_EQ(m_grid->SetImageList(&sixteen, LVSIL_SMALL), nullptr);
    EXPECT_EQ(m_grid->m_rowHeight, 21);
    EXPECT_EQ(m_grid->m_vertLine, 21);
    EXPECT_EQ(m_grid->SetImageList(&twentyFour, LVSIL_SMALL), &sixteen);
    EXPECT_EQ(m_grid->m_rowHeight, 25);
    EXPECT_EQ(m_grid->m_vertLine, 25);
    EXPECT_EQ(m_grid->GetImageList(LVSIL_SMALL), &twentyFour);
    EXPECT_EQ(m_grid->SetImageList(&sixteen, 3), nullptr);
    EXPECT_EQ(m_grid->GetImageList(3), nullptr);
}

// The horizontal bar lies along the bottom inside the 2-pixel frame and the vertical bar along the
// right. Both are disabled while there is nothing to scroll. After the fill, each bar's maximum is
// the content size (840 high, 6×60 = 360 wide) and its page is the rows area. Hiding the
// horizontal bar gives its 16 pixels to the vertical bar and to the rows area.
TEST_F(GridTest, LayoutPlacesAndEnablesTheScrollBars)
{
    CPnlScrollBar* h = m_grid->HorzBar();
    CPnlScrollBar* v = m_grid->VertBar();
    EXPECT_EQ(GetDlgCtrlID(h), CGridWnd::kHorzBarId);
    EXPECT_EQ(GetDlgCtrlID(v), CGridWnd::kVertBarId);
    EXPECT_EQ(h->geometry(), QRect(2, 182, 280, 16));
    EXPECT_EQ(v->geometry(), QRect(282, 2, 16, 180));
    EXPECT_FALSE(v->isEnabled()) << "nothing to scroll: disabled";
    Fill(6, 40);
    EXPECT_TRUE(v->isEnabled());
    EXPECT_TRUE(h->isEnabled());
    tagScrollInfo info;
    v->GetScrollInfo(info, SIF_ALL);
    EXPECT_EQ(info.nMax, 840);
    EXPECT_EQ(info.nPage, 160u);
    h->GetScrollInfo(info, SIF_ALL);
    EXPECT_EQ(info.nMax, 360);
    EXPECT_EQ(info.nPage, 280u);
    m_grid->ShowHorzScrollBar(false);
    EXPECT_TRUE(h->isHidden());
    EXPECT_EQ(v->geometry(), QRect(282, 2, 16, 196));
    EXPECT_EQ(m_grid->GetItemsRect(), QRect(2, 22, 280, 176));
}

// Shows, activates and focuses the grid, which the Qt Test mouse input and the focus-dependent
// painting below depend on.
class GridShownTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        ASSERT_TRUE(cxtest::ShowActive(*m_grid));
        m_grid->setFocus();
    }
};

// Clicking a check box focuses its row and toggles the row's data between 1 and 0. A click at x
// 150 in row 2 lands in column 2 and toggles nothing. y 170 maps to row 7, which does not exist,
// so the focus becomes -1. Every click sends exactly one NM_CLICK.
TEST_F(GridShownTest, ClicksMoveTheFocusRowToggleChecksAndNotify)
{
    Fill(3, 5);
    m_grid->SetImageColumn(1, 0);
    const QRect check = m_grid->CheckRect(2);
    struct Click {
        QPoint at;
        int focus;
        uint32_t check2;
    } clicks[] = {
        {RowPoint(1), 1, 0},         {check.center(), 2, 1}, {check.center(), 2, 0},
        {RowPoint(2, 150), 2, 0},    {RowPoint(4), 4, 0},    {{100, 170}, -1, 0},
    };
    for (const Click& c : clicks) {
        m_signals.got.clear();
        QTest::mouseClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(m_grid->GetFocusItem(), c.focus) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(m_grid->GetItemData(2), c.check2) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(m_signals.got, (std::vector<std::pair<int, int>>{{kGridId, NM_CLICK}}));
    }
    m_signals.got.clear();
    // A double click ends with exactly one NM_DBLCLK. Only the last signal and the count are
    // checked, because the press before it also yields signals.
    QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    ASSERT_FALSE(m_signals.got.empty());
    EXPECT_EQ(m_signals.got.back(), std::make_pair(kGridId, NM_DBLCLK));
    EXPECT_EQ(std::count(m_signals.got.begin(), m_signals.got.end(), std::make_pair(kGridId, NM_DBLCLK)), 1);
}

// processEvents delivers the resize. The bars keep the same margins: 400-18 = 382 for the vertical
// bar and 300-18 = 282 for the horizontal one. The offscreen image follows the widget's size.
TEST_F(GridShownTest, SizeChangesLayOutAgainAndResizeTheOffscreenImage)
{
    m_grid->resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(m_grid->VertBar()->geometry(), QRect(382, 2, 16, 280));
    EXPECT_EQ(m_grid->HorzBar()->geometry(), QRect(2, 282, 380, 16));
    ASSERT_NE(m_grid->GetMemDC(), nullptr);
    EXPECT_EQ(m_grid->GetMemDC()->size(), QSize(400, 300));
}

TEST_F(GridShownTest, ColumnBordersResizeAndFit)
{
    Fill(3, 5);
    m_grid->InsertColumn(3, QStringLiteral("empty"), 0, 40, 3);
    // Column 0's right edge is at x = 62: its border zone is 59..64.
    EXPECT_EQ(m_grid->BorderAt({58, 10}), -1);
    EXPECT_EQ(m_grid->BorderAt({59, 10}), 0);
    EXPECT_EQ(m_grid->BorderAt({64, 10}), 0);
    EXPECT_EQ(m_grid->BorderAt({65, 10}), -1);
    EXPECT_EQ(m_grid->BorderAt({62, 30}), -1) << "only in the header band";

    m_signals.got.clear();
    // A double click on column 0's border fits the column to the width of "r4" in the grid's font
    // plus 6, and still sends NM_DBLCLK.
    QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(62, 10));
    const QFontMetrics metrics(PointFont(90, QStringLiteral("MS UI Gothic")));
    EXPECT_EQ(m_grid->GetColumnWidth(0), metrics.horizontalAdvance(QStringLiteral("r4")) + 6);
    EXPECT_EQ(m_signals.Codes().back(), NM_DBLCLK);

    // The empty column fits to 0 and is shown 6 wide at the next paint.
    const int emptyRight = 2 + m_grid->GetColumnWidth(0) + 120 + 40;
    QTest::mouseDClick(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(emptyRight, 10));
    EXPECT_EQ(m_grid->GetColumnWidth(3), 6);

    // Dragging column 1's border far left: no further than its left edge, then 6 wide.
    const int right1 = 2 + m_grid->GetColumnWidth(0) + 60;
    QTest::mousePress(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(right1, 10));
    EXPECT_TRUE(m_grid->IsResizing());
    QTest::mouseMove(m_grid.get(), QPoint(right1 - 57, 10));
    EXPECT_EQ(m_grid->GetColumnWidth(1), 6) << "3 pixels shown 6 wide after the repaint";
    QTest::mouseMove(m_grid.get(), QPoint(0, 10));
    QTest::mouseRelease(m_grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    EXPECT_FALSE(m_grid->IsResizing());
    EXPECT_EQ(m_grid->GetColumnWidth(1), 6);
}

// The outer frame is (165,166,181) on the top and left and lighter at the bottom right, with a
// dark (42,42,42) ring inside. (290,190) is the corner between the two bars. Columns end at x 182,
// so x 200 samples the row fill past the columns. Row 3's data of 1 shows the "on" picture and row
// 4 the "off" one.
TEST_F(GridShownTest, PaintsFrameFocusRowChecksAndScrollBar)
{
    Fill(3, 20);
    m_grid->SetImageColumn(2, 0);
    // Data 1 marks row 3 as checked.
    m_grid->SetItemData(3, 1);
    m_grid->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(m_grid->hasFocus());
    QImage image = Paint();
    const std::pair<QPoint, QColor> corners[] = {
        {{0, 0}, {165, 166, 181}},     {{1, 1}, {42, 42, 42}},       {{299, 0}, {165, 166, 181}},
        {{299, 199}, {221, 231, 248}}, {{0, 199}, {165, 166, 181}},   {{298, 198}, {42, 42, 42}},
        {{1, 198}, {42, 42, 42}},      {{290, 190}, {79, 83, 91}},
    };
    for (const auto& [point, colour] : corners) EXPECT_EQ(Pixel(image, point.x(), point.y()), colour) << point.x() << "," << point.y();

    const QColor fill(103, 108, 117);
    EXPECT_EQ(Pixel(image, 200, RowPoint(1).y()), fill) << "the focus row beyond the columns";
    EXPECT_EQ(Pixel(image, 200, RowPoint(2).y()), QColor(129, 135, 146));
    EXPECT_EQ(Pixel(image, 4, 22 + 21 + 1), QColor(0, 255, 214)) << "focus rectangle";
    EXPECT_EQ(Pixel(image, 61, RowPoint(5).y()), QColor(41, 46, 55)) << "column line";

    const QRect check = m_grid->CheckRect(3);
    const QImage on = LoadBitmapResource(IDB_CHECK_ON);
    const QImage off = LoadBitmapResource(IDB_CHECK_OFF);
    const QPoint mark(5, 6);  // a pixel where the two pictures differ
    ASSERT_NE(QColor(on.pixel(mark)), QColor(off.pixel(mark)));
    EXPECT_EQ(Pixel(image, check.left() + mark.x(), check.top() + mark.y()), QColor(on.pixel(mark)));
    const QRect unchecked = m_grid->CheckRect(4);
    EXPECT_EQ(Pixel(image, unchecked.left() + mark.x(), unchecked.top() + mark.y()), QColor(off.pixel(mark)));

    // The vertical bar's thumb at the top of its track.
    const QImage thumb = LoadBitmapResource(IDB_VSCROLL_THUMB);
    EXPECT_EQ(Pixel(image, 290, 2 + 15 + 10), QColor(thumb.pixel(7, 20)));

    // Not focused: the focus row looks like any other after the next repaint.
    QWidget other;
    ASSERT_TRUE(cxtest::ShowActive(other));
    EXPECT_FALSE(m_grid->hasFocus());
    image = Paint();
    EXPECT_EQ(Pixel(image, 200, RowPoint(1).y()), QColor(129, 135, 146));
    EXPECT_EQ(Pixel(image, 4, 22 + 21 + 1), QColor(129, 135, 146));
}

// Picture 0 is red and picture 1 is blue. While the grid has focus, the focus row shows picture 1
// and the other rows show picture 0. Without focus, the focus row shows picture 0 too. The list is
// detached at the end so the grid no longer refers to this local once it goes out of scope.
TEST_F(GridShownTest, MarkersShowTheFocusPictureOnlyWhileFocused)
{
    CImageList markers(QSize(8, 8));
    QImage strip(16, 8, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(250, 0, 0));
    QPainter(&strip).fillRect(8, 0, 8, 8, QColor(0, 0, 250));
    markers.Add(strip);
    m_grid->SetImageList(&markers, LVSIL_SMALL);
    Fill(2, 4);
    m_grid->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    QImage image = Paint();
    const int markerY = 22 + 2 * 21 + 10;
    EXPECT_EQ(Pixel(image, 5, markerY), QColor(0, 0, 250));
    EXPECT_EQ(Pixel(image, 5, 22 + 10), QColor(250, 0, 0));
    QWidget other;
    ASSERT_TRUE(cxtest::ShowActive(other));
    image = Paint();
    EXPECT_EQ(Pixel(image, 5, markerY), QColor(250, 0, 0));
    m_grid->SetImageList(nullptr, LVSIL_SMALL);
}

// processEvents first flushes the paints left over from the fill, so LastPaintRect reflects only
// the scroll. A vertical page repaints the rows alone, while a horizontal step repaints the header
// and the rows together.
TEST_F(GridShownTest, PageScrollRepaintsOnlyTheRows)
{
    Fill(4, 200);
    QApplication::processEvents();
    m_grid->OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(m_grid->VertPos(), 80);
    EXPECT_EQ(m_grid->LastPaintRect(), m_grid->GetItemsRect());
    m_grid->OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(m_grid->LastPaintRect(), m_grid->GetHeaderRect().united(m_grid->GetItemsRect()));
}

}  // namespace
