// The time ruler: the strip of three lanes (measures, tempo, time signatures) above the piano
// roll, and the score window's one converter between clocks, content x positions, song
// positions (measures counted from the song top) and milliseconds. It owns the sequence's grid
// manager, a geometry cache per time signature and the sequence time map; it draws through a
// painter it is handed, hit-tests its lanes, keeps the cursor, the region markers and the time
// range, and edits the master track's tempo and time-signature events (selection, drags,
// dialogs, erasing, clipboard, measures), each edit one undo action on the score window's undo
// manager. Not a widget: the score window owns it, gives it its rectangle and forwards paint
// and mouse input in its client coordinates. User-interface thread only. Failures are results
// (0, -1); placements at or after the song end beep and change nothing.
#pragma once

#include <QCursor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "editor/controls/ImageList.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/MasterTrack.h"

class QPainter;
class QWidget;
class CUndoManager;
class CMasterTrackUndoAction;
class CLocalClipboard;
class ITimeRulerOwner;
class IPlaybackHost;
class IScoreDialogs;
class ISkinSource;
class IInputSource;

struct tagMeasureGeometry {
    uint16_t timeSignature;  // numerator | exponent << 8
    uint32_t measureWidth;   // pixels
    uint32_t beatWidth;
    float gridStepWidth;
    uint32_t measureClocks;
    uint32_t beatClocks;
    uint32_t gridClocks;
};

class CTimeRuler {
public:
    static constexpr int kHeight = 46;
    static constexpr int kMeasureLaneHeight = 16;
    static constexpr int kTempoLaneHeight = 15;
    static constexpr int kSignatureLaneHeight = 15;
    static constexpr int kSongMeasures = 999;

    enum Tool { kArrow = 0, kPencil = 1, kEraser = 2 };

    // Hit flags.
    static constexpr uint32_t kHitStartMarker = 0x10;
    static constexpr uint32_t kHitEndMarker = 0x20;
    static constexpr uint32_t kHitTempoText = 0x40;
    static constexpr uint32_t kHitSignatureText = 0x80;
    static constexpr uint32_t kHitMeasureLane = 0x1000;
    static constexpr uint32_t kHitTempoLane = 0x2000;
    static constexpr uint32_t kHitSignatureLane = 0x4000;

    // Press results (bits).
    static constexpr int kCursorMoved = 1;
    static constexpr int kRegionChanged = 2;
    static constexpr int kTemposChanged = 4;
    static constexpr int kSignaturesChanged = 8;
    static constexpr int kItemsDeleted = 16;

    // Undo sub-operations.
    enum SubOperation { kUndoTempo = 1, kUndoSignature = 2, kUndoDelete = 3, kUndoCut = 4, kUndoPaste = 5 };

    // Mouse key flags.
    static constexpr int kShift = 4;
    static constexpr int kCtrl = 8;

    // Cursor resource ids.
    enum CursorId {
        kCursorArrow = 0,
        kCursorEraser = 203,
        kCursorPencil = 287,
        kCursorMove = 1011,
        kCursorDrag = 1012,
        kCursorNoDrop = 1085,
        kCursorForbidden = 1086,
    };

    struct HitRecord {
        int x = -1;
        int y = -1;
        uint32_t flags = 0;
        int index = -1;
        QRect rect;
    };

    CTimeRuler();
    virtual ~CTimeRuler();
    CTimeRuler(const CTimeRuler&) = delete;
    CTimeRuler& operator=(const CTimeRuler&) = delete;

    // ---- set-up and state
    int Create(ITimeRulerOwner* owner);
    // The editor application's services (any may be null: not playing, dialogs cancelled, the
    // built-in colours).
    void SetServices(IPlaybackHost* playback, IScoreDialogs* dialogs, ISkinSource* skin);
    int SetSequence(CMasterTrack* master, CUndoManager* undo);
    int Refresh(bool resetPositions);
    int SetPreMeasures(int preMeasures);
    int GetPreMeasures() const { return m_preMeasures; }
    int SetLayout(const QRect& rect);  // left, top and right are used
    QRect GetRect() const;
    int GetHeight() const { return kHeight; }
    QRect MeasureLaneRect() const { return m_measureLane; }
    QRect TempoLaneRect() const { return m_tempoLane; }
    QRect SignatureLaneRect() const { return m_signatureLane; }
    int SetGridResolution(const tagGridResolution* resolution);
    int SetTool(int tool);
    int GetTool() const { return m_tool; }
    void ShowGridTicks(bool show, bool repaint);
    bool GridTicksShown() const { return m_gridTicks; }

    CGridManager& GetGridManager() { return m_grid; }
    const CGridManager& GetGridManager() const { return m_grid; }
    CMasterTrack* GetMasterTrack() const { return m_master; }
    const std::vector<tagSequenceTimeMap>& GetTimeMap() const { return m_timeMap; }

    // Plain members the score window writes.
    int m_scrollPos = 0;        // horizontal scroll position in pixels
    int m_xOffset = 0;          // left margin of the lanes' content
    uint32_t m_cursorClock = 0; // song-position cursor
    uint32_t m_seekClock = 0;
    int m_cursorLineHeight = 0; // the cursor line continues this far below the ruler

    uint32_t GetSongTopClock() const { return m_songTop; }
    uint32_t GetSongEndClock() const { return m_songEnd; }

    // Time-range selection (0, 0: none); the score window sets and draws it.
    void SetTimeRange(uint32_t start, uint32_t end)
    {
        m_rangeStart = start;
        m_rangeEnd = end;
    }
    uint32_t GetRangeStart() const { return m_rangeStart; }
    uint32_t GetRangeEnd() const { return m_rangeEnd; }

    // ---- conversions (x: content coordinate; measures from the song top)
    int32_t ScreenToClock(int32_t x, int32_t* rest = nullptr, bool snap = false) const;
    int32_t ClockToScreen(int32_t clock) const { return m_grid.ClockToScreen(clock); }
    uint32_t SnapClock(uint32_t clock) const;
    int32_t PointInMeasure(int32_t x, int32_t* offset = nullptr) const;
    void ClockToSongPosition(uint32_t clock, tagSongPosition& position) const;
    int32_t MeasureOfClock(uint32_t clock) const;
    uint32_t SongPositionToClock(int32_t measure, int32_t beat, int32_t tick) const;
    uint32_t SongPositionToClock(const tagSongPosition* position) const;
    tagTimeSignature GetTimeSignature(int32_t measure) const;
    const tagMeasureGeometry* GetMeasureGeometry(int32_t measure) const;
    // Geometry of an absolute measure (from clock 0).
    const tagMeasureGeometry* GetAbsoluteMeasureGeometry(int32_t measure) const;
    // The tempo in force at the clock; index: the first map entry starting at or after it.
    uint32_t GetTempoAt(uint32_t clock, int* index = nullptr) const;
    uint32_t ClockToMilliseconds(uint32_t clock, int* hint) const;
    uint32_t MillisecondsToClock(uint32_t ms, int* hint) const;
    int32_t SnapScreenPosition(int32_t x) const;
    // Window x <-> content x.
    int32_t ContentX(int32_t windowX) const { return windowX - m_measureLane.left() - m_xOffset + m_scrollPos; }
    int32_t WindowX(int32_t contentX) const { return contentX + m_measureLane.left() + m_xOffset - m_scrollPos; }
    int32_t ClockToWindowX(uint32_t clock) const;

    bool IsClockInSong(uint32_t clock) const { return m_songTop <= clock && clock <= m_songEnd; }
    bool IsClockInSongExclusive(uint32_t clock) const { return m_songTop <= clock && clock < m_songEnd; }
    bool IsClockBeforeEnd(uint32_t clock) const { return clock < m_songEnd; }
    bool IsClockBeforeTop(uint32_t clock) const { return clock < m_songTop; }
    bool IsPointInSong(int32_t x) const { return IsClockInSong(PointClock(x)); }
    bool IsPointInSongExclusive(int32_t x) const { return IsClockInSongExclusive(PointClock(x)); }
    bool IsPointBeforeEnd(int32_t x) const { return IsClockBeforeEnd(PointClock(x)); }

    // ---- drawing
    void Draw(QPainter& painter, const QRect* band = nullptr);
    void DrawContents(QPainter& painter);
    void EraseBackground(QPainter& painter);
    void Invalidate();
    // Draws (show) or erases the cursor; a null painter draws through invalidation.
    void ShowCursor(QPainter* painter, bool show);
    bool IsCursorVisible() const { return m_cursorVisible; }
    QRect CursorHeadRect() const;
    // Extents of "000.00" and "000/00" in the ruler font (after a paint of the lanes).
    QSize TempoTextExtent() const { return m_tempoTextSize; }
    QSize SignatureTextExtent() const { return m_signatureTextSize; }
    const QFont& Font() const { return m_font; }

    // ---- region markers
    void ShowStartMarker(bool show);
    void ShowEndMarker(bool show);
    void SetStartMarker(uint32_t clock);
    void SetEndMarker(uint32_t clock);
    void SetRegion(uint32_t start, uint32_t end);
    bool IsStartMarkerShown() const { return m_startShown; }
    bool IsEndMarkerShown() const { return m_endShown; }
    uint32_t GetStartMarker() const { return m_startClock; }
    uint32_t GetEndMarker() const { return m_endClock; }
    QRect MarkerRect(uint32_t clock) const;

    // ---- pointer
    uint32_t HitTest(int x, int y);
    uint32_t GetHitFlags(int x, int y);
    const HitRecord& GetHit() const { return m_hit; }
    int GetCursorId() const;
    QCursor GetCursor() const;
    std::optional<QCursor> TrackPointer(int x, int y);
    void OnMouseMove(int flags, int x, int y);
    int OnLButtonDown(int flags, int x, int y);
    int OnLButtonDblClk(int flags, int x, int y);
    void ReportPosition(int x, int y);
    int MoveCursorToPoint(int x);

    // ---- master-track editing
    bool HasSelection();
    void DeselectAll();
    int DeleteSelection();
    int Copy(CLocalClipboard& clipboard, bool deselect);
    int Cut(CLocalClipboard& clipboard);
    int Paste(uint32_t clock, CLocalClipboard& clipboard);
    bool CanPaste(CLocalClipboard& clipboard);
    int InsertMeasures(int measure, int count);
    int DeleteMeasures(int measure, int count, bool keepSignature);
    int InsertTempo(uint32_t clock, uint32_t tempo, bool select);
    int SetTempoValue(uint32_t clock, uint32_t tempo);
    int CommitTempoChanges();
    int RemoveTemposUndoable(uint32_t fromClock, uint32_t toClock);
    // Measures absolute; last -1: from first on.
    int SetTimeSignature(tagTimeSignature signature, int first, int last);
    int SetTimeSignatureMap(const std::vector<tagTimeSignatureMap>& map);
    std::unique_ptr<CMasterTrackUndoAction> NewUndoAction(int subOperation);
    void CommitUndoAction(std::unique_ptr<CMasterTrackUndoAction> action);
    // Called by the score window for undo and redo of the ruler's actions.
    int OnUndoRedo(CMasterTrackUndoAction* action);
    // Selection by item index (tempo: time-map entry; signature: grid-manager map entry).
    void SelectTempoRange(int a, int b);
    void SelectSignatureRange(int a, int b);
    bool IsTempoSelected(int index);
    bool IsSignatureSelected(int index);
    void SetTempoSelected(int index, bool select);
    void SetSignatureSelected(int index, bool select);
    int DeleteSelectedTempos();
    int DeleteSelectedSignatures();

    // A drag in progress, for painting its feedback.
    struct DragFeedback {
        enum Kind { kNone, kBand, kTempoLines, kSignatureLines, kMarkers } kind = kNone;
        QRect band;               // rubber band (window coordinates)
        std::vector<int> lines;   // window x of each dragged item
        QRect lane;
        int startMarkerX = -1;    // window x of the triangles' centres, -1 none
        int endMarkerX = -1;
    };
    const DragFeedback& GetDragFeedback() const { return m_feedback; }

private:
    friend class RulerPainter;

    uint32_t PointClock(int32_t x) const;
    void FreeGeometryCache();
    int BuildGeometryCache();
    const tagMeasureGeometry* GeometryOf(tagTimeSignature sig) const;
    void RecalcSongRange();
    void RebuildTimeMap();
    void InvalidateTempoLane();
    QRect ItemTextRect(uint32_t clock, const QRect& lane, int textLength) const;
    QRect ItemSelectionRect(uint32_t clock, const QRect& lane, bool tempo) const;
    uint32_t SignatureClock(int index) const;
    int TempoIndexOfClock(uint32_t clock) const;
    void NormaliseMarkers();
    void InvalidateMarker(uint32_t clock);
    void Beep() const;

    // Gestures (modal loops).
    int PressMeasureLane(int flags, int x, int y);
    // A press in the tempo or signature lane clears the other lane's selection; off a text it
    // clears its own and runs a rubber band (true).
    bool PressOffText(int x, int y, bool tempo);
    int PressItemLane(int flags, int x, int y, bool tempo);
    int EraseInLane(int x, int y, bool tempo);
    int DragMarker(bool start, int x, int y);
    int DragRegion(int x, int y);
    bool RubberBand(int x, int y, bool tempo);
    int DragTempos(int index, int x, int y);
    int DragSignatures(int index, int x, int y);
    int ApplyTempoDrag(int index, int32_t newX, bool copy);
    int ApplySignatureDrag(int moveBy, bool copy);
    // At or after the song end the Pencil beeps; else everything is deselected. True when a
    // dialog may open.
    bool PencilMayInsert(int x);
    QWidget* DialogParent() const;
    int PencilTempo(int x);
    int PencilSignature(int x);
    int EditTempoDialog(int index);
    int EditSignatureDialog(int index);
    // Scrolls once when the window x lies outside the ruler; returns the content shift.
    int AutoScroll(int windowX);
    void UpdateFeedback();
    // Repaints the drag feedback with the drag or no-drop pointer.
    void ShowDragFeedback(bool dropAllowed);
    // Follows a started drag: track runs first and after each pointer move (the view scrolled
    // when the pointer left the ruler), and the position is reported; Ctrl steps only set ctrl.
    // Ends the capture and the feedback; true when released, false when cancelled.
    bool FollowDrag(IInputSource& input, QPoint& point, bool* ctrl, const std::function<void()>& track);
    // Sets or clears the selection of every tempo (or every time signature).
    void SelectWhereAll(bool tempo, bool select);

    ITimeRulerOwner* m_owner = nullptr;
    CMasterTrack* m_master = nullptr;
    CGridManager m_grid;
    CUndoManager* m_undo = nullptr;
    IPlaybackHost* m_playback = nullptr;
    IScoreDialogs* m_dialogs = nullptr;
    ISkinSource* m_skin = nullptr;

    int m_preMeasures = 4;
    uint32_t m_songTop = 0;
    uint32_t m_songEnd = 0;
    QFont m_font;
    QRect m_measureLane;
    QRect m_tempoLane;
    QRect m_signatureLane;
    QSize m_tempoTextSize;
    QSize m_signatureTextSize;
    int m_tool = kArrow;
    HitRecord m_hit;

    std::vector<tagSequenceTimeMap> m_timeMap;
    // Filled on demand by the const look-ups.
    mutable std::map<uint16_t, std::unique_ptr<tagMeasureGeometry>> m_geometry;
    mutable std::vector<const tagMeasureGeometry*> m_measureGeometry;

    bool m_gridTicks = false;
    bool m_cursorVisible = true;
    CImageList m_markerImages;
    bool m_startShown = false;
    uint32_t m_startClock = 0xFFFFFFFF;
    bool m_endShown = false;
    uint32_t m_endClock = 0xFFFFFFFF;
    bool m_rubberBand = false;
    uint32_t m_rangeStart = 0;
    uint32_t m_rangeEnd = 0;
    DragFeedback m_feedback;
};
