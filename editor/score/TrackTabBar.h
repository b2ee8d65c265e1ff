// The track tab bar: the strip of track tabs at the bottom of the score window, left of the
// horizontal scroll bar. One tab per track ("%d : %s", the track's number and name in its
// colour, with a play-mode mark), four scroll buttons at its left end, and a splitter at its
// right end that moves the boundary with the scroll bar. A click selects a tab, a drag reorders
// the tabs or copies one with Ctrl; the bar reports what the user did through result codes and
// the score window changes the tracks and keeps the tabs in step. Not a widget: the score window
// owns it, gives it its rectangle, paints it and forwards mouse and key input in its client
// coordinates; the bar moves the scroll bar widget it was given. Owns its tabs, font and mark
// images; the skin's pictures are copies taken at Init and SetSkin. User-interface thread only;
// bad indexes are ignored (-1, empty results).
#pragma once

#include <QCursor>
#include <QFont>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <vector>

#include "editor/controls/ImageList.h"
#include "editor/score/PanelButtonGroup.h"
#include "editor/score/ScoreHost.h"

class QPainter;
class QWidget;
class ITrackTabBarOwner;

struct TrackTab {
    static constexpr int kSelected = 1;

    int flags = 0;
    QRgb textColour = 0;
    QString name;  // at most 31 characters
    int mark = 0;  // play mode: 0, 1, anything else
    int x = 0;     // in the tab row, from its start
    int width = 0;
    int track = -1;
};

class CTrackTabBar {
public:
    static constexpr int kRowStart = 76;        // the tab row's start right of the bar's left edge
    static constexpr int kTabHeight = 13;
    static constexpr int kTabOverlap = 6;
    static constexpr int kMinTabWidth = 78;
    static constexpr int kLabelLeft = 18;
    static constexpr int kMaxNameLength = 31;
    static constexpr int kSplitterWidth = 7;
    static constexpr int kScrollButtonSize = 15;
    static constexpr int kMinScrollBarWidth = 34;
    static constexpr int kMaxTracks = 16;

    // Result codes.
    static constexpr int kSelectionChanged = 1;
    static constexpr int kTabMoved = 2;
    static constexpr int kScrolled = 4;
    static constexpr int kSplitterMoved = 8;
    static constexpr int kDoubleClicked = 16;
    static constexpr int kTabCopied = 17;
    static constexpr int kMarkPressed = 32;

    // Scroll buttons.
    enum ScrollButton { kFirst = 0, kPrevious = 1, kNext = 2, kLast = 3 };
    // Drag modes and their cursors; target kinds.
    enum DragMode { kNoDrag = 0, kDragMove = 1, kDragCopy = 2 };
    enum DragCursor { kCursorMove = 317, kCursorCopy = 318, kCursorSplitter = 134 };
    enum TargetKind { kNoTarget = 0, kBeforeTarget = 1, kAfterLast = 2 };
    // Bitmaps.
    static constexpr int kMarkBitmap = 356;
    static constexpr int kInsertionMarkBitmap = 320;

    // Mouse key flags.
    static constexpr int kLButton = 1;
    static constexpr int kShift = 4;
    static constexpr int kCtrl = 8;

    struct DragResult {
        int mode = kNoDrag;
        int source = -1;
        int target = -1;
        int kind = kNoTarget;
    };

    CTrackTabBar();
    virtual ~CTrackTabBar();
    CTrackTabBar(const CTrackTabBar&) = delete;
    CTrackTabBar& operator=(const CTrackTabBar&) = delete;

    // The scroll bar may be null (no splitter); the skin may be null (no pictures). Returns 1.
    int Init(ITrackTabBarOwner* owner, QWidget* scrollBar, ISkinSource* skin = nullptr);
    // Takes the skin's tab-bar resources again (after a skin change) and repaints.
    void SetSkin(ISkinSource* skin);
    void SetScrollBar(QWidget* scrollBar);
    // Bar and splitter rectangles (the right edge is kept at or right of the left edge).
    void SetRect(const QRect& rect);
    QRect GetRect() const { return m_rect; }
    QRect GetSplitterRect() const { return m_splitter; }
    // The tab row: from kRowStart to the splitter (or the bar's right edge).
    QRect GetRowRect() const;
    const QFont& Font() const { return m_font; }

    // Each returns the new tab's index or -1 (an index must be below the count).
    int AddTab(const QString& name, QRgb colour, int mark, int track);
    int InsertTabBefore(int index, const QString& name, QRgb colour, int mark, int track);
    int InsertTabAfter(int index, const QString& name, QRgb colour, int mark, int track);
    void RemoveTab(int index);
    void RemoveAll();
    // A copy of the tab is inserted before to (appended when to is -1) and the old one removed.
    int MoveTab(int from, int to);
    void RenameTab(int index, const QString& name);
    void SetTabColor(int index, QRgb colour);
    void SetTabMark(int index, int mark);
    void SetTabTrack(int index, int track);
    QString GetTabName(int index) const;
    int GetTabTrack(int index) const;
    int GetCount() const { return static_cast<int>(m_tabs.size()); }
    const TrackTab* GetTab(int index) const;

    // -1 without tabs; the first selected tab; the count when none is selected.
    int GetSelectedIndex() const;
    // Returns the tab selected before (-1 none); the index itself when it already was.
    int SelectTab(int index);

    // Window coordinates.
    QPolygon GetTabPolygon(int index) const;
    QRect GetTabRect(int index) const;
    // The visible part of the label rectangle (empty when hidden).
    QRect GetLabelRect(int index) const;
    QRect GetMarkRect(int index) const;
    QRect GetScrollButtonRect(int button) const;
    // The tab under a point (-1), the scroll button under it (-1).
    int HitTestTab(QPoint point) const;
    int HitTestScrollButton(QPoint point) const;

    // Measures the names (index -1: all) and recomputes the positions from the index on.
    void RecalcWidths(int index = -1);
    // Width of a tab whose name is textWidth pixels wide.
    static int TabWidthFor(int textWidth);
    // Returns 1 when the offset changed.
    int Scroll(int button);
    int GetScrollOffset() const { return m_offset; }
    int GetScrollButtonState(int button) const { return GetButtonStateBits(m_buttons, button); }

    DragResult GetDragResult() const { return m_drag; }
    // The insertion mark of a tab drag (window coordinates; empty when none is shown).
    QRect GetInsertionMarkRect() const { return m_insertionMark; }

    // Background, scroll buttons and splitter; DrawTabs paints the tabs; DrawInsertionMark the
    // drag's insertion mark (above the bar).
    void Draw(QPainter& painter);
    void DrawTabs(QPainter& painter);
    void DrawInsertionMark(QPainter& painter);

    // Input (key flags, window point).
    QCursor OnSetCursor(QPoint point) const;
    int OnMouseMove(int flags, QPoint point);
    int OnLButtonDown(int flags, QPoint point);
    int OnLButtonUp(int flags, QPoint point);
    int OnLButtonDblClk(int flags, QPoint point);
    int OnRButtonDown(int flags, QPoint point);
    // Ctrl (Qt::Key_Control) during a tab drag: down records copy, up move.
    int OnKeyDown(int qtKey);
    int OnKeyUp(int qtKey);

private:
    int Insert(int position, const QString& name, QRgb colour, int mark, int track);
    void Recalc(int from);
    int RowLeft() const { return m_rect.left() + kRowStart; }
    int RowRight() const;
    int TabScreenX(int index) const { return m_tabs[static_cast<size_t>(index)].x - m_offset + RowLeft(); }
    void InvalidateTab(int index);
    void InvalidateBar();
    void DrawTab(QPainter& painter, int index);
    // Selects the tab; 1 when the selection changed.
    int SelectForPress(int index);
    int DragTab(int flags, int index, QPoint point);
    int DragSplitter(QPoint point);
    void SetDragMode(int mode, bool showCursor);
    void UpdateTarget(QPoint point);
    void SetInsertionMark(const QRect& rect);

    ITrackTabBarOwner* m_owner = nullptr;
    QWidget* m_scrollBar = nullptr;
    QFont m_font;
    QRect m_rect;
    QRect m_splitter;
    std::vector<TrackTab> m_tabs;
    int m_offset = 0;
    PanelButtonGroup m_buttons;
    CImageList m_marks;
    CImageList m_tabImages;
    CImageList m_scrollImages;
    QImage m_splitterImage;
    QImage m_insertionImage;
    QRgb m_colour = qRgb(52, 39, 8);
    int m_pressedButton = -1;
    DragResult m_drag;
    QPoint m_pressPoint;
    QRect m_insertionMark;
};
