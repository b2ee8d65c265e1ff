// The base of the control-track pane's edit tools (break points, singers, note velocities):
// the virtual interface through which the pane drives the tool of its lane, and what all
// tools share: the lane's value range, the vertical cursor line, the conversions between
// window points and (clock, value), the value read-outs, and the three modal mouse loops
// (rubber band, freehand stroke, straight line) that read the shared controls' input source.
// Drag feedback is kept as a picture description that the tool draws inverted over its lane.
// Items are opaque handles of the derived tool. The tool borrows its context from the pane.
// User-interface thread only; refusals are 0 / false results and beeps.
#pragma once

#include <QColor>
#include <QCursor>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/score/CtrlToolContext.h"
#include "seqlib/model/SequenceObject.h"

class QPainter;
class CInputScope;
class CLocalClipboard;
class CStrokeBuffer;
class CTrackEventUndoAction;
class IInputSource;

using CtrlItem = void*;

class CCtrlEditTool {
public:
    // Mouse key flags.
    static constexpr int kShift = 4;
    static constexpr int kCtrl = 8;

    CCtrlEditTool();
    virtual ~CCtrlEditTool();
    CCtrlEditTool(const CCtrlEditTool&) = delete;
    CCtrlEditTool& operator=(const CCtrlEditTool&) = delete;

    virtual int Attach(CCtrlToolContext* context);
    virtual void Draw(QPainter& painter);
    // Null painter: invalidate the handles instead.
    virtual void DrawHandles(QPainter* painter) { (void)painter; }
    virtual int EditsBreakPointList() const { return 0; }
    virtual CtrlItem HitTest(int x, int y, uint32_t* flags)
    {
        (void)x, (void)y, (void)flags;
        return nullptr;
    }
    virtual int DeleteSelected(CTrackEventUndoAction* action)
    {
        (void)action;
        return 0;
    }
    virtual void SelectAll(int select) { (void)select; }
    virtual int GetSelectedCount() const { return 0; }
    virtual void ClearSelection() {}
    virtual void UpdateHeader() {}
    virtual CtrlItem GetFirstSelected() { return nullptr; }
    virtual CtrlItem GetLastSelected() { return nullptr; }
    virtual int GetItemValue(CtrlItem item)
    {
        (void)item;
        return 0;
    }
    virtual int SetItemValue(CtrlItem item, int value, CTrackEventUndoAction* action)
    {
        (void)item, (void)value, (void)action;
        return 0;
    }
    virtual int CopyToClipboard(CLocalClipboard* clipboard)
    {
        (void)clipboard;
        return 0;
    }
    virtual int CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
    {
        (void)clipboard, (void)action;
        return 0;
    }
    virtual int CanPaste(CLocalClipboard* clipboard)
    {
        (void)clipboard;
        return 0;
    }
    virtual int PasteAt(uint32_t clock, CLocalClipboard* clipboard, CTrackEventUndoAction* action)
    {
        (void)clock, (void)clipboard, (void)action;
        return 0;
    }
    virtual int PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
    {
        (void)clipboard, (void)action;
        return 0;
    }
    virtual int OnMouseMove(int flags, int x, int y)
    {
        (void)flags, (void)x, (void)y;
        return 0;
    }
    virtual int OnLButtonDown(int flags, int x, int y)
    {
        (void)flags, (void)x, (void)y;
        return 0;
    }
    virtual int OnLButtonUp(int flags, int x, int y)
    {
        (void)flags, (void)x, (void)y;
        return 0;
    }
    virtual int OnLButtonDblClk(int flags, int x, int y)
    {
        (void)flags, (void)x, (void)y;
        return 0;
    }
    virtual int OnRButtonDown(int flags, int x, int y)
    {
        (void)flags, (void)x, (void)y;
        return 0;
    }
    virtual int SelectInRect(const QRect& rect, bool invalidate)
    {
        (void)rect, (void)invalidate;
        return 0;
    }

    // ---- shared
    int Minimum() const { return m_minimum; }
    int Centre() const { return m_centre; }
    int Maximum() const { return m_maximum; }
    CCtrlToolContext* Context() const { return m_context; }
    bool IsCursorLineVisible() const { return m_cursorLine; }
    bool IsTracking() const { return m_tracking; }

    int ClockToX(int64_t clock) const;
    int32_t XToClock(int x) const;
    // start <= clock < end; inclusive: clock <= end passes too.
    bool IsClockInSong(int64_t clock, bool inclusive = false) const;
    bool IsXInSong(int x, bool inclusive = false) const { return IsClockInSong(XToClock(x), inclusive); }
    int ValueToY(int value) const;
    int YToValue(int y) const;
    tagBreakPoint PointToBreakPoint(int x, int y) const;
    QPoint BreakPointToPoint(const tagBreakPoint& point) const;
    void ShowReadout(int64_t clock, int value) const;
    // One line of horizontal scroll; the pixels the content moved (before - after).
    int AutoScroll(bool vertical, bool forward) const;
    void InvalidateGraph() const;
    void Invalidate(const QRect& rect) const;
    void SetValueSpin(int value);

    void ShowCursorLine(bool show);
    void RefreshCursorLine();
    void DrawCursorLine(QPainter& painter) const;
    QRect CursorLineRect() const;

    // The modal loops; each returns whether the left button was released after a drag began.
    bool TrackRubberBand(int x, int y);
    bool TrackStroke(int x, int y, CStrokeBuffer& stroke);
    bool TrackLine(int x, int y, QPoint* start, QPoint* end);

    // Feedback of a running drag, drawn inverted over the lane by DrawFeedback.
    struct Feedback {
        QRect band;                 // rubber band
        std::vector<QRect> rects;   // moved handles or boxes
        std::vector<QLine> lines;   // step lines, stroke columns, the straight line
        QColor colour;
        QRect clip;
        bool Empty() const { return band.isNull() && rects.empty() && lines.empty(); }
    };
    const Feedback& GetFeedback() const { return m_feedback; }
    void DrawFeedback(QPainter& painter) const;

protected:
    void SetRange(int minimum, int centre, int maximum)
    {
        m_minimum = minimum;
        m_centre = centre;
        m_maximum = maximum;
    }
    CEditTrack* Track() const { return m_context ? m_context->track : nullptr; }
    const QRect& GraphRect() const { return m_context->graphRect; }
    const QRect& PaneRect() const { return m_context->paneRect; }
    int EditMode() const { return m_context->editMode; }
    void Beep() const;

    // The drag-capture routines over the owner's input; the input lives from BeginDrag to EndDrag.
    bool BeginDrag(QPoint& point, int& result);
    bool PumpDrag(QPoint& point, int& result);
    void EndDrag();
    IInputSource* DragInput() const;
    // Whether Ctrl is held, as the running drag last reported it.
    bool CtrlDown() const { return m_ctrlDown; }
    void ShowFeedback(const Feedback& feedback);
    void ClearFeedback();
    void SetDragCursor(int id) const;

public:
    // Our pointer shapes by the resource ids the tools name.
    static QCursor CursorOf(int id);

protected:

    static int Bottom(const QRect& r) { return r.y() + r.height(); }
    static int Right(const QRect& r) { return r.x() + r.width(); }

private:
    // Song pixel (content x) range of the song.
    void SongPixels(int& left, int& right) const;

    int32_t m_minimum = 0;
    int32_t m_centre = 0;
    int32_t m_maximum = 0;
    bool m_cursorLine = false;
    bool m_tracking = false;
    bool m_ctrlDown = false;
    CCtrlToolContext* m_context = nullptr;
    std::unique_ptr<CInputScope> m_input;
    Feedback m_feedback;
};
