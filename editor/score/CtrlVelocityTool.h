// The edit tool of the "Note Velocity" lane: one bar per note of the current track whose height
// is the note's velocity (0..127). Notes are selected here (which deselects their lyric and icon
// parts), the selected notes' velocities are dragged (each by the pressed note's change) or set
// with the pencil (a point, a freehand stroke, a straight line), their lengths dragged at a
// bar's right edge in grid units, and notes erased. Every change is an event edit of the track
// with its own undo step; a gesture that changes nothing leaves none. User-interface thread
// only; clicks and drops outside the song beep.
#pragma once

#include "editor/score/CtrlEditTool.h"

class CEditNoteItem;
class CStrokeBuffer;

class CCtrlVelocityTool : public CCtrlEditTool {
public:
    enum HitKind : uint32_t { kHitHandle = 1, kHitEdge = 2 };
    enum SubOperation { kUndoErase = 1, kUndoVelocity = 11 };

    int Attach(CCtrlToolContext* context) override;
    void Draw(QPainter& painter) override;
    void DrawHandles(QPainter* painter) override;
    CtrlItem HitTest(int x, int y, uint32_t* flags) override;
    int DeleteSelected(CTrackEventUndoAction* action) override;
    void SelectAll(int select) override;
    int GetSelectedCount() const override;
    void ClearSelection() override;
    void UpdateHeader() override;
    CtrlItem GetFirstSelected() override;
    CtrlItem GetLastSelected() override;
    int GetItemValue(CtrlItem item) override;
    int SetItemValue(CtrlItem item, int value, CTrackEventUndoAction* action) override;
    int OnMouseMove(int flags, int x, int y) override;
    int OnLButtonDown(int flags, int x, int y) override;
    int OnRButtonDown(int flags, int x, int y) override;
    int SelectInRect(const QRect& rect, bool invalidate) override;

    void SelectNoteRange(CEditNoteItem* a, CEditNoteItem* b);
    int DragVelocity(int x, int y, CEditNoteItem* note);
    int DragLength(int x, int y, CEditNoteItem* note);
    int SetVelocityAt(int x, int y);
    int SetVelocityStroke(int x, int y);
    int SetVelocityLine(int x, int y);

    QRect BarRect(const CEditNoteItem* note) const;
    QRect HandleRect(const CEditNoteItem* note) const;
    // The notes whose bars may show in the graph, in clock order.
    std::vector<CEditNoteItem*> VisibleNotes() const;

private:
    static void SetSelected(CEditNoteItem* note, bool on);
    bool IsOnEdge(const CEditNoteItem* note, int x, int y) const;
    // Velocity to value for every note in the set; how many changed. The action is committed
    // when one did, else dropped.
    template <typename F>
    int SetVelocities(F&& valueOf);
};
