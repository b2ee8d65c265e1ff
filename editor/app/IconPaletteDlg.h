// The icon palette: a tool window with one row per (icon kind, articulation) of the icon database
// and one cell per variation, presets and user icons alike. An icon is dragged from its cell onto
// the score, a right click shows its properties, Delete removes a user icon as an undoable action
// of the score window, whose undo steps come back here (remove, restore, swap). Closing only
// hides it. Reads the icon database it is given (theQPL in the editor). GUI thread only; every
// failure is a message box that leaves the rows as they were.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editor/app/IconIdList.h"

class CArdelDBManager;
class CIconPaletteUndoAction;
class CPnlScrollBar;
class CUndoManager;
class IScoreUndoTarget;
class QMimeData;

struct PaletteCell {
    int row = -1;
    int column = -1;
    bool operator==(const PaletteCell&) const = default;
};

class CIconPaletteView : public QWidget {
    Q_OBJECT

public:
    struct IconHeaderItem {
        QRect rect;  // in view coordinates at scroll row 0
        QImage picture;
    };
    explicit CIconPaletteView(QWidget* parent = nullptr);
    void AddItem(const QImage& picture, const QRect& rect);
    void RemoveAll() { m_items.clear(); }
    void SetScrollRow(int row, bool repaint);
    int ScrollRow() const { return m_row; }
    // An item's rectangle as it stands after scrolling.
    QRect ItemRect(int index) const;
    int ItemCount() const { return static_cast<int>(m_items.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<IconHeaderItem> m_items;
    int m_row = 0;
};

class CIconPaletteDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCellWidth = 34;
    static constexpr int kCellHeight = 41;
    static constexpr int kHeaderWidth = 45;
    static constexpr int kAreaLeft = 47;
    static constexpr int kBandHeight = 25;
    static constexpr int kBarSize = 16;
    static constexpr int kMinWidth = 165;  // three columns
    static constexpr int kMinHeight = 82;  // one row
    static constexpr int kHeaderTextWidth = kHeaderWidth - 4;

    // A row header: its words in lines, the font at which they fit the header, its picture.
    static QStringList HeaderLines(int status, int articulation);
    static QFont HeaderFont(const QStringList& lines);
    static QImage HeaderPicture(int status, int articulation);
    static constexpr int kControlId = 131;

    explicit CIconPaletteDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);
    ~CIconPaletteDlg() override;

    // Builds the rows from the database; 1.
    int LoadIconGroups();
    // The client height that shows every row.
    int GetFullHeight() const;
    // A client size snapped to whole cells, at least three columns and one row, at most every row.
    static QSize SnapSize(QSize size, int fullHeight);
    void SetPaletteRect(const QRect& rect);

    // The score window, its undo manager, and where a deletion is reported (the deleted id and
    // the variation of the preset it was made from).
    using DeletedFunction = std::function<void(uint32_t id, int originalVariation)>;
    void SetOwner(IScoreUndoTarget* window, CUndoManager* undo, DeletedFunction deleted);
    void SetDynamicsMode(int mode) { m_dynamicsMode = mode; }
    int GetDynamicsMode() const { return m_dynamicsMode; }

    int AddUserIcon(uint32_t id);
    int RemoveUserIcon(CIconPaletteUndoAction* action);
    int RestoreUserIcon(CIconPaletteUndoAction* action);
    int SwapUserIcon(CIconPaletteUndoAction* action);
    int UndoDeleteUserIcon(CIconPaletteUndoAction* action) { return RestoreUserIcon(action); }
    int RedoDeleteUserIcon(CIconPaletteUndoAction* action) { return RemoveUserIcon(action); }
    int RedoSwapUserIcon(CIconPaletteUndoAction* action) { return SwapUserIcon(action); }

    // The drag data of a cell's icon, or null (no icon, or a dynamics icon in expert mode, which
    // is refused with a message).
    std::unique_ptr<QMimeData> DragData(uint32_t id);
    void BeginIconDrag(const QPoint& point, uint32_t id);
    // Delete: removes the selected user icon after asking; 1 when it went.
    int DeleteUserIcon();
    // The property box of the cell at a point; false when there is none.
    bool ShowProperty(const QPoint& point);

    // ---- geometry (client coordinates)
    QRect IconArea() const;
    QRect CellRect(int row, int column) const;
    PaletteCell HitCell(const QPoint& point) const;
    uint32_t CellId(const PaletteCell& cell) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const IconPaletteGroup& Row(int index) const { return m_rows[static_cast<size_t>(index)]; }
    int FindRow(int status, int articulation) const;
    int LongestRow() const;
    void SelectCell(const PaletteCell& cell);
    PaletteCell SelectedCell() const { return m_selected; }
    PaletteCell HoverCell() const { return m_hover; }
    void OnVScroll(int code, int position);
    void OnHScroll(int code, int position);
    int VerticalPos() const { return m_vPos; }
    int HorizontalPos() const { return m_hPos; }
    void UpdateScrollRanges();
    CIconPaletteView* View() const { return m_view; }

signals:
    void hidden();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void Scroll(CPnlScrollBar* bar, int& position, int code, int track, int page);
    void SetHover(const PaletteCell& cell);

    CArdelDBManager* m_manager;
    CPnlScrollBar* m_vScroll;
    CPnlScrollBar* m_hScroll;
    CIconPaletteView* m_view;
    std::vector<IconPaletteGroup> m_rows;
    PaletteCell m_selected;
    PaletteCell m_hover;
    int m_vPos = 0;
    int m_hPos = 0;
    int m_dynamicsMode = 0;
    IScoreUndoTarget* m_window = nullptr;
    CUndoManager* m_undo = nullptr;
    DeletedFunction m_deleted;
    QPoint m_rightPoint;
};
