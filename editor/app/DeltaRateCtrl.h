// The delta-rate control of the Phoneme Parameter Setup dialog: one note drawn as a bar under a
// clock ruler, with one labelled box per syllable element at the element's start. The user moves
// the start of every element but the first (mouse drag, Up / Down keys, the "Position" and
// "Delta" spins); the element before it takes or gives the clocks. Starts and lengths are whole
// clocks in 32 bits, so notes of any length keep every length exactly through a load and a
// write-back of the rates. One change can be undone and redone. Owns its element list; the lyric
// and the spins are the caller's. The parent hears notify(id, 4096) before and 4097 after each
// change. Refused key moves beep. GUI thread only.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "editor/app/Colorref.h"

class CLyricObject;
class CUpDownCtrl;
class QScrollBar;
class QTimer;

// What Exchange loads from and writes back to.
struct tagDeltaRateExchange {
    COLORREF barColour = 0xC0C0C0;
    uint32_t noteLength = 0;
    CLyricObject* lyric = nullptr;
};

class CDeltaRateCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kNotifyBeginChange = 4096;
    static constexpr int kNotifyChanged = 4097;
    static constexpr int kScrollBarId = 1027;
    static constexpr int kRulerHeight = 20;
    static constexpr int kBarTop = 80;
    static constexpr int kBarBottom = 90;
    static constexpr int kMargin = 20;
    static constexpr int kFirstOverlapCommand = 32888;
    static constexpr int kMaxOverlapEntries = 16;

    struct Node {
        uint32_t start = 0;
        uint32_t length = 0;
        QString lyric;
        QString phonemes;
        bool selected = false;
        QSize label;
    };

    explicit CDeltaRateCtrl(QWidget* parent = nullptr);
    ~CDeltaRateCtrl() override;

    // The disabled scroll bar and the dialog's two spins (disabled until an element is selected).
    void AttachSpins(CUpDownCtrl* positionSpin, CUpDownCtrl* deltaSpin);
    // save false: loads the elements, clears the history and the modification count. save true:
    // writes the rates back when something changed; FALSE when the lyric has fewer elements
    // than the control has boxes (the rates written until then stay).
    int Exchange(tagDeltaRateExchange& data, bool save);
    void SelectByIndex(int index);
    // Within the element's limits; FALSE when the node does not exist or cannot move.
    int SetElementStart(int node, uint32_t start);
    // Moves the next element's start to start + length; FALSE for the last element.
    int SetElementLength(int node, uint32_t length);
    bool IsModified() const { return m_modified != 0; }
    uint32_t GetModificationCount() const { return m_modified; }
    int Undo();
    int Redo();

    // Limits of a node's start: the previous start .. the next start (N for the last node); the
    // first node is fixed at 0.
    uint32_t MinStart(int node) const;
    uint32_t MaxStart(int node) const;

    // Geometry (client coordinates).
    int ClockToX(uint32_t clock) const;
    uint32_t XToClock(int x) const;
    QRect NoteBarRect() const;
    QRect BoxRect(int node) const;
    // The topmost box under a point, -1 none.
    int HitTest(QPoint point) const;
    // The boxes under a point, topmost first (at most 16).
    std::vector<int> BoxesAt(QPoint point) const;
    int GetScale() const { return m_scale; }
    void RecalcLayout();

    // The user's actions, as the events reach them (client coordinates).
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnLButtonUp(QPoint point);
    // The pointer was held long enough: the armed drag starts.
    void StartDrag();
    void CancelDrag();
    // true when taken.
    bool OnKey(int key, Qt::KeyboardModifiers modifiers);
    // Selects the index-th of the boxes listed for the overlap menu.
    void OnOverlapCommand(int command);

    int GetSelected() const { return m_selected; }
    int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }
    const Node& GetNode(int node) const { return m_nodes[static_cast<size_t>(node)]; }
    uint32_t GetNoteLength() const { return m_noteLength; }
    const std::vector<int>& DrawOrder() const { return m_drawOrder; }
    bool IsDragging() const { return m_dragging; }
    bool IsDragArmed() const { return m_dragArmed; }
    // The start the running drag would set.
    uint32_t DragStart() const { return m_dragClock; }
    // Whether the pointer shows the "no" cursor (a press on the first element).
    bool ShowsNoCursor() const { return m_noCursor; }
    CUpDownCtrl* PositionSpin() const { return m_positionSpin; }
    CUpDownCtrl* DeltaSpin() const { return m_deltaSpin; }
    const std::vector<int>& OverlapMenu() const { return m_overlapMenu; }

signals:
    void notify(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool ValidNode(int node) const { return node >= 0 && node < GetNodeCount(); }
    std::vector<uint32_t> Starts() const;
    void ApplyStarts(const std::vector<uint32_t>& starts);
    void SaveHistory();
    void Select(int node);
    void RaiseNode(int node);
    void UpdateSpins();
    void Notify(int code);
    void MeasureLabels();

    std::vector<Node> m_nodes;
    std::vector<int> m_drawOrder;
    std::vector<int> m_overlapMenu;
    uint32_t m_noteLength = 0;
    uint32_t m_modified = 0;
    COLORREF m_barColour = 0xC0C0C0;
    int m_scale = 480;
    int m_selected = -1;
    // One level of undo: the starts before the last change and after it.
    std::vector<uint32_t> m_before;
    std::vector<uint32_t> m_after;
    int m_historyState = 0;  // 0 nothing, 1 undo possible, 2 redo possible
    // The drag: armed by a press, running after a move or the hold delay.
    bool m_dragArmed = false;
    bool m_dragging = false;
    bool m_cycleOnRelease = false;
    bool m_noCursor = false;
    QPoint m_pressPoint;
    int m_grabOffset = 0;  // pointer x minus the box's left edge at the press
    uint32_t m_dragClock = 0;
    QFont m_labelFont;
    QFont m_rulerFont;
    QScrollBar* m_scrollBar = nullptr;
    CUpDownCtrl* m_positionSpin = nullptr;
    CUpDownCtrl* m_deltaSpin = nullptr;
    QTimer* m_holdTimer = nullptr;
};
