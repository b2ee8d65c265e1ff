// The curve editor's graph window: one break-point curve of an expression icon (a crescendo's or
// decrescendo's dynamics, a vibrato's depth or rate) over a time ruler, edited with the arrow
// (select, rubber band, drag to move or, with Ctrl at the release, copy), the pencil (a point,
// a line or curve, a freehand stroke) and the eraser, with a one-step undo and redo, its own
// clipboard, a paste position, zoom steps and horizontal scrolling. Changes are told to the
// parent through notify(1047, code): 4096 an edit begins, 4097 the curve changed, 4098 the
// selection changed, 1 after an eraser deletion. Geometry, edits and hit tests work on a window
// never shown; the drag loops read the shared controls' input source. GUI thread only; refusals
// beep or show the window's own messages.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "seqlib/model/SequenceObject.h"

class CLocalClipboard;
class CSpinEdit;
class IInputSource;
class QLabel;
class QPainter;
class QScrollBar;
class QToolButton;

#pragma pack(push, 1)
struct tagBPEditGraphParams {
    uint32_t beats;   // low word beats per measure, high word clocks per beat
    uint32_t length;  // curve length in clocks
    int32_t minimum;
    int32_t centre;
    int32_t maximum;
    uint32_t mode;  // 1: values are offsets added to the base
    int32_t base;
    int32_t upperOffset;
    int32_t lowerOffset;
};
static_assert(sizeof(tagBPEditGraphParams) == 36);
#pragma pack(pop)

class CBPEditGraphWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kId = 1047;
    static constexpr int kRulerHeight = 20;
    static constexpr int kBarHeight = 16;
    enum Tool { kArrow = 0, kPencil = 2, kEraser = 3 };
    enum Notify { kEraseDone = 1, kEditBegins = 4096, kCurveChanged = 4097, kSelectionChanged = 4098 };
    static constexpr int kZoomSteps = 13;

    explicit CBPEditGraphWnd(QWidget* parent = nullptr);
    ~CBPEditGraphWnd() override;

    void SetGraphParams(const tagBPEditGraphParams& params);
    const tagBPEditGraphParams& GraphParams() const { return m_params; }
    void SetCurve(const CBreakPointList& list);
    void GetCurve(CBreakPointList& list) const;
    const CBreakPointList& Curve() const { return m_current; }
    CBreakPointList& Curve() { return m_current; }
    bool IsModified() const { return m_edits != 0; }

    bool CanUndo() const { return m_hasOlder; }
    bool CanRedo() const { return m_hasNewer; }
    int Undo();
    int Redo();
    bool CanCopy() const;
    bool CanCut() const { return CanCopy(); }
    bool CanPaste() const;
    int Copy();
    int Cut();
    int Paste();
    void SelectAll(bool select);
    int DeleteSelected();
    int SetSelectedValue(int value);
    int SetTool(int tool);
    int GetTool() const { return m_tool; }
    int SetZoom(int step);
    int GetZoom() const { return m_zoom; }
    void SetStep(int clocks) { m_step = clocks < 1 ? 1 : clocks; }
    int GetStep() const { return m_step; }
    void SetShape(int shape) { m_shape = shape; }
    int GetShape() const { return m_shape; }
    QColor SetCurveColor(const QColor& colour);
    QColor SetBackColor(const QColor& colour);
    void SetValueSpin(CSpinEdit* spin) { m_valueSpin = spin; }
    void SetReadouts(QLabel* x, QLabel* y, QLabel* exportValue);
    void SetPastePosition(int clock) { m_pasteClock = clock; }
    int PastePosition() const { return m_pasteClock; }
    // Tests give the drag loops their input; null: a nested event loop over the window.
    void SetInputSource(IInputSource* input) { m_input = input; }

    // ---- geometry (client coordinates)
    QRect GraphRect() const;
    QRect RulerRect() const;
    QRect ValueRect() const;  // the graph deflated by 3 at top and bottom
    int ClockToX(int64_t clock) const;
    int32_t XToClock(int x) const;
    int ValueToY(int value) const;
    int YToValue(int y) const;
    QRect HandleRect(const tagBreakPoint& point) const;
    int PixelsPerBeat() const { return m_pixelsPerBeat; }
    int ClocksPerBeat() const;
    int ScrollOffset() const { return m_scroll; }
    void SetScrollOffset(int offset);
    int ScrollMaximum() const;
    tagBreakPoint* HitTest(int x, int y);
    QString ReadoutX(int clock) const;
    int ExportValue(int value) const;

    // ---- mouse gestures (modal where they drag)
    int OnLButtonDown(int flags, int x, int y);
    static constexpr int kShift = 4;
    static constexpr int kCtrl = 8;

    // Inserting at a clock inside one edit; refused past the curve length.
    tagBreakPoint* InsertPoint(int32_t clock, int value, uint16_t flags);
    // The points a stroke or shape leaves between two (clock, value) ends.
    std::vector<tagBreakPoint> StrokePoints(int shape, QPoint start, QPoint end, const std::vector<int>* freehand,
                                            int freehandLeft) const;
    // Moves (copy: copies) the selected points by the deltas as one edit.
    int ApplyDrag(const tagBreakPoint* pressed, int64_t clockDelta, int valueDelta, bool copy);

    // The ruler's divisions at the current zoom: beats are split into 8, 4 or 2 subdivisions
    // where each is as wide as a full position label, none where even 2 are not. Labels:
    // measures "%d:0:000" ("%d" where a measure is narrower than that text), beats "%d:%d:000"
    // where a beat holds that text, subdivisions "%d" (ticks within the beat). Measures count
    // from 0, beats from 1. Recomputed after a zoom change.
    struct RulerLayout {
        int clocksPerBeat = 1;
        int beatsPerMeasure = 1;
        int subdivisions = 0;
        int measureWidth = 0;
        int beatWidth = 0;
        int subdivisionWidth = 0;
        bool fullMeasureLabels = false;
        bool beatLabels = false;
        bool subdivisionLabels = false;
    };
    const RulerLayout& GetRulerLayout() const;
    enum RulerMarkKind { kMeasureMark, kBeatMark, kSubdivisionMark };
    struct RulerMark {
        int x;
        RulerMarkKind kind;
        QString label;  // empty: a tick without a label
    };
    // The marks of the ruler that fall into the window, left to right.
    std::vector<RulerMark> RulerMarks() const;
    static constexpr int kRulerBaseInset = 3;  // the base line lies this far above the strip's bottom

    // Feedback of a running drag (drawn inverted over the graph).
    struct Feedback {
        QRect band;
        std::vector<QRect> rects;
        std::vector<QLine> lines;
    };
    const Feedback& GetFeedback() const { return m_feedback; }

signals:
    void notify(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BeginEdit();
    void EndEdit();
    void Notify(int code) { emit notify(kId, code); }
    void UpdateValueSpin();
    void ShowReadouts(int clock, int value);
    void FitZoom();
    void LayoutChildren();
    void UpdateScrollRange();
    void UpdateZoomButtons();
    int ZoomPixels(int step) const;
    void ShowFeedback(Feedback feedback);
    void InvalidateRuler() { m_rulerValid = false; }
    void PaintRuler(QPainter& p, const QRect& graph);
    bool RubberBand(QPoint press);
    int DragPoints(tagBreakPoint* pressed, QPoint press);
    int PencilGesture(QPoint press);
    IInputSource* DragInput();

    tagBPEditGraphParams m_params{};
    CBreakPointList m_current;
    CBreakPointList m_older;
    CBreakPointList m_newer;
    bool m_hasOlder = false;
    bool m_hasNewer = false;
    int m_edits = 0;
    QColor m_curveColour = QColor(0, 0, 0);
    QColor m_backColour = QColor(255, 255, 255);
    QColor m_outsideColour = QColor(0xD4, 0xD2, 0xD2);
    int m_step = 30;
    int m_shape = 1;
    int m_tool = kArrow;
    int m_zoom = 3;
    int m_scroll = -3;
    int m_basePixels = 4;
    int m_pixelsPerBeat = 4;
    int m_pasteClock = 0;
    mutable RulerLayout m_ruler;
    mutable bool m_rulerValid = false;
    bool m_rubberBand = false;
    CSpinEdit* m_valueSpin = nullptr;
    QLabel* m_readX = nullptr;
    QLabel* m_readY = nullptr;
    QLabel* m_readExport = nullptr;
    std::unique_ptr<CLocalClipboard> m_clipboard;
    QScrollBar* m_scrollBar = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    IInputSource* m_input = nullptr;
    Feedback m_feedback;
};
