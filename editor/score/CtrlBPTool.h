// The edit tool of every control-track lane that shows a break-point list of the current track
// (all lanes but note velocity and singers): draws the list as a step curve with handles,
// selects points, moves and copies them by dragging, adds them with the pencil (single
// points, freehand strokes, straight lines), erases them, edits a single point's value and
// exchanges points with the local clipboard. Every change is one undoable edit of the track.
// The list belongs to the track's sequence object. User-interface thread only; refused
// gestures beep and change nothing.
#pragma once

#include <vector>

#include "editor/score/BreakPointListEdit.h"
#include "editor/score/CtrlEditTool.h"

class CCurveGenerator;

class CCtrlBPTool : public CCtrlEditTool {
public:
    enum SubOperation { kUndoErase = 1, kUndoMove = 4, kUndoPencil = 7 };
    enum DropMode { kNoDrop = 0, kMove = 1, kCopy = 2 };

    struct LaneList {
        int listId;
        int minimum;
        int centre;
        int maximum;
    };
    // The list and range of a break-point lane type; listId 0 for other lanes.
    static LaneList LaneListOf(int laneType);

    // A move or copy: the pressed point and the selected points' handles relative to the press.
    struct DragRecord {
        tagBreakPoint* hit = nullptr;
        QPoint press;
        int hitIndex = -1;
        int count = 0;
        std::vector<QPoint> offsets;
        int mode = kNoDrop;
    };

    int Attach(CCtrlToolContext* context) override;
    void Draw(QPainter& painter) override;
    void DrawHandles(QPainter* painter) override;
    int EditsBreakPointList() const override { return 1; }
    CtrlItem HitTest(int x, int y, uint32_t* flags) override;
    int DeleteSelected(CTrackEventUndoAction* action) override;
    void SelectAll(int select) override;
    int GetSelectedCount() const override;
    void ClearSelection() override { SelectAll(0); }
    void UpdateHeader() override;
    CtrlItem GetFirstSelected() override;
    CtrlItem GetLastSelected() override;
    int GetItemValue(CtrlItem item) override;
    int SetItemValue(CtrlItem item, int value, CTrackEventUndoAction* action) override;
    int CopyToClipboard(CLocalClipboard* clipboard) override;
    int CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action) override;
    int CanPaste(CLocalClipboard* clipboard) override;
    int PasteAt(uint32_t clock, CLocalClipboard* clipboard, CTrackEventUndoAction* action) override;
    int PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action) override;
    int OnMouseMove(int flags, int x, int y) override;
    int OnLButtonDown(int flags, int x, int y) override;
    int OnRButtonDown(int flags, int x, int y) override;
    int SelectInRect(const QRect& rect, bool invalidate) override;

    // Moves (or copies) the selected points by the deltas as one edit; locked points stay.
    virtual int ApplyMove(const DragRecord& record, int32_t clockDelta, int valueDelta);

    bplist::Iterator InsertPoint(const tagBreakPoint& point, bplist::Iterator start);
    void InsertPoints(const std::vector<tagBreakPoint>& points);
    int RemovePoints(bool selected, bool invalidate);
    void SelectRange(tagBreakPoint* a, tagBreakPoint* b);
    void TogglePoint(tagBreakPoint* point);
    int TrackMove(int x, int y, tagBreakPoint* point);
    int AddPoint(int x, int y);
    int DrawStroke(int x, int y);
    int DrawLine(int x, int y);

    // The points a stroke or a line turns into (clock steps of the stroke resolution).
    std::vector<tagBreakPoint> StrokeToPoints(const CStrokeBuffer& stroke) const;
    std::vector<tagBreakPoint> LineToPoints(const CCurveGenerator& line, uint32_t left, uint32_t right) const;

    int ListId() const { return m_listId; }
    CBreakPointList* List() const { return m_list; }
    QRect HandleRect(const tagBreakPoint& point) const;

private:
    std::unique_ptr<CTrackEventUndoAction> NewAction(int subOperation);
    void Commit(std::unique_ptr<CTrackEventUndoAction> action);
    // Selects the points whose handles meet the rectangle, without invalidating; how many.
    int SelectMeeting(const QRect& rect);

    int m_listId = 0;
    CBreakPointList* m_list = nullptr;
};
