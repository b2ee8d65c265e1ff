// A hand-drawn table control: a header band drawn from a three-part picture, rows of single-line
// text cells under columns, a marker picture at the left of each row, an optional check picture
// per row in one column, one focus row, column resizing by dragging or double-clicking header
// borders, keys, wheel and two bitmap scroll bars. Rows are painted through an off-screen image
// that follows the window's size. Owners (the lyrics list, the phonetic dictionary list) set the
// appearance members after construction. A click is told to the parent as notify(id, -2), a
// double click as notify(id, -3). A stored focus index without a row counts as no focus row.
// Geometry, hit tests and row state work on a grid never shown. GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "editor/controls/ImageList.h"

class CPnlScrollBar;

// The column and item descriptors, kept whole as the caller gave them.
struct tagGridColumn {
    uint32_t mask = 0;
    int32_t fmt = 0;  // 0 left, 1 right, 2 centre
    int32_t cx = 0;
    QString text;
    int32_t cchTextMax = 0;
    int32_t iSubItem = 0;
    int32_t iImage = 0;
    int32_t iOrder = 0;
};

struct tagGridItem {
    uint32_t mask = 0;
    int32_t iItem = 0;
    int32_t iSubItem = 0;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    QString text;
    int32_t cchTextMax = 0;
    int32_t iImage = 0;
    intptr_t lParam = 0;
    int32_t iIndent = 0;
};

inline constexpr uint32_t LVIS_SELECTED = 0x2;
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;

class CGridWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHorzBarId = 9800;
    static constexpr int kVertBarId = 9801;
    static constexpr int kBarThickness = 16;
    static constexpr int kMinColumnWidth = 6;

    explicit CGridWnd(QWidget* parent = nullptr);
    ~CGridWnd() override;

    int Create(unsigned style, const QRect& rect, QWidget* parent, int id);

    int InsertColumn(int index, const QString& heading, int format, int width, int subItem);
    int InsertItem(int index, const QString& text);
    int InsertItemWithImage(int index, const QString& text, int image);
    int DeleteAllItems();
    int SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    uint32_t SetItemData(int row, uint32_t value);
    uint32_t GetItemData(int row) const;
    int SetItemState(int row, uint32_t state, uint32_t mask);
    uint32_t GetItemState(int row, uint32_t mask) const;
    int GetFocusItem() const;
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int column) const;
    int GetItemRect(int row, QRect& rect, int code) const;
    int GetSubItemRect(int row, int column, int code, QRect& rect) const;
    int HitTest(QPoint point, unsigned* flags = nullptr) const;
    int EnsureVisible(int row, bool partial);
    CImageList* GetImageList(int kind) const;
    CImageList* SetImageList(CImageList* list, int kind);
    void SetImageColumn(int column, int alignment);
    void ShowHorzScrollBar(bool show);
    int SetHeaderFont(int tenthsOfPoint, const QString& face);
    int SetItemFont(int tenthsOfPoint, const QString& face);
    int MeasureText(const QString& text, const QFont& font) const;
    QImage* GetMemDC();
    int GetHeaderHeight() const;
    QRect GetItemsRect() const;
    QRect GetHeaderRect() const;
    int HitTestArea(QPoint point) const;
    bool IsPointInItem(QPoint point, int row) const;
    QRect CheckRect(int row) const;
    int FitColumnWidth(int column) const;
    // The column whose border zone (3 pixels left to 2 right of its right edge) holds x, or -1.
    int BorderAt(QPoint point) const;
    void Layout();

    // Message handlers, callable directly.
    void OnVScroll(int code, int position);
    void OnHScroll(int code, int position);
    void OnMouseWheel(int delta, Qt::MouseButtons buttons);
    // A key press; true when consumed.
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers);

    int VertPos() const;
    int HorzPos() const;
    CPnlScrollBar* HorzBar() const { return m_horzBar; }
    CPnlScrollBar* VertBar() const { return m_vertBar; }
    bool IsResizing() const { return m_resizing; }
    // The area the last paint covered (for callers that check what a change redrew).
    QRect LastPaintRect() const { return m_lastPaint; }
    // Whether the grid draws itself focused (has the keyboard focus).
    bool IsFocused() const { return hasFocus(); }

    // Appearance; owners set these after construction.
    int m_rowHeight = 21;
    int m_vertLine = 20;
    int m_vertPage = 80;
    int m_horzLine = 20;
    int m_horzPage = 80;
    int m_headerBitmapId = 0;
    QColor m_headerText{255, 255, 255};
    QColor m_cellText{0, 0, 0};
    QColor m_focusText{255, 255, 255};
    QColor m_focusFill{103, 108, 117};
    QColor m_focusRect{0, 255, 214};
    QColor m_gridLine{41, 46, 55};
    QColor m_background{129, 135, 146};
    QColor m_sizeBox{79, 83, 91};
    QColor m_frame[8] = {{165, 166, 181}, {42, 42, 42}, {165, 166, 181}, {42, 42, 42},
                         {221, 231, 248}, {42, 42, 42}, {221, 231, 248}, {42, 42, 42}};
    bool m_showFocusRect = true;
    int m_checkColumn = -1;
    int m_checkAlign = 0;  // 0 left, 1 centre, 2 right

signals:
    void notify(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Row {
        tagGridItem item;
        std::vector<QString> texts;
        uint32_t check = 0;
    };

    int InsertRow(int index, const QString& text, int image, uint32_t mask);
    bool ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }
    int FocusRow() const { return ValidRow(m_focus) ? m_focus : -1; }
    int VertBarWidth() const;
    int HorzBarHeight() const;
    int ContentWidth() const;
    int ContentHeight() const;
    int ColumnLeft(int column) const;
    int RowTop(int row) const;
    void ScrollFocusIntoView();
    void SetVertPos(int position);
    void SetHorzPos(int position);
    void RepaintAll();
    void RepaintRows();
    const QImage& HeaderPicture() const;
    void DrawFrame(QPainter& painter) const;
    void DrawHeader(QPainter& painter);
    void DrawItems(QPainter& painter, const QRect& dirty) const;
    void EnsureOffscreen();

    std::vector<tagGridColumn> m_columns;
    std::vector<Row> m_rows;
    int m_focus = -1;
    CImageList* m_imageLists[3] = {nullptr, nullptr, nullptr};
    CImageList m_checks;
    QFont m_headerFont;
    QFont m_cellFont;
    CPnlScrollBar* m_horzBar = nullptr;
    CPnlScrollBar* m_vertBar = nullptr;
    bool m_showHorzBar = true;
    int m_resizeColumn = -1;
    bool m_overBorder = false;
    bool m_resizing = false;
    int m_lastX = 0;
    QImage m_offscreen;
    bool m_ready = false;
    mutable int m_headerPictureId = 0;  // the picture cached for m_headerBitmapId
    mutable QImage m_headerPicture;
    QRect m_lastPaint;
};
