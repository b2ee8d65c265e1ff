// The control-track pane below the piano roll: one parameter lane of the current track over
// time, chosen from the lane selector (24 lane types: note velocity, singers and the break-point
// lists). A plain object inside the score window: it draws into the window's painter inside the
// header and graph columns it is given, scrolls and zooms with the time ruler, and owns the edit
// tool of its lane (velocity, singer or break point), to which it forwards mouse input,
// clipboard and selection commands. The header shows the lane name with its selector button,
// the value of the single selected item and the stroke resolution (spins that can be typed
// into), the three pencil shapes and the lane's range. User-interface thread only; refusals
// beep, a lane type without a tool leaves every forwarder answering 0.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/controls/ImageList.h"
#include "editor/controls/SpinValuePart.h"
#include "editor/score/CtrlEditTool.h"
#include "editor/score/CtrlToolContext.h"

class CInPlaceEdit;
class CLocalClipboard;
class CTrackEventUndoAction;
class ICtrlPaneOwner;
class ISingerSource;
class ISkinSource;
class QMenu;
class QPainter;

// The lane types the score window picks by name.
inline constexpr int kLaneVelocity = 1;
inline constexpr int kLaneSinger = 6;

class CCtrlTrackPane {
public:
    static constexpr int kEditId = 1024;
    static constexpr int kTopBand = 8;
    static constexpr int kBottomBand = 4;

    // Hit flags.
    static constexpr uint32_t kHitGraph = 0x2000;
    static constexpr uint32_t kHitHeader = 0x1000;
    static constexpr uint32_t kHitItem = 16;     // graph: on an item; header: the lane name
    static constexpr uint32_t kHitTopBand = 32;  // graph: above the values; header: the value field
    static constexpr uint32_t kHitResolution = 64;
    static constexpr uint32_t kHitShapes = 128;  // with the cell 0..2 in the low bits
    static constexpr uint32_t kHitSelector = 0x100;

    enum EditKind { kNoEdit = 0, kValueEdit = 1, kResolutionEdit = 2 };
    enum UndoSubOperation { kUndoTypedValue = 4, kUndoSpinValue = 10 };

    struct Lane {
        int type;
        int menuId;
        const char* menuText;
        const char* shortName;
        int listId;  // 0: not a break-point lane
        int minimum;
        int centre;
        int maximum;
    };
    // The 24 lane types in type order.
    static const std::array<Lane, 24>& Lanes();
    static int ListIdToLaneType(int listId);
    static int ParamTypeToMenuId(int type);
    static const char* GetLaneLabel(int type);
    // The lane types of the selector menu in its walking order (sub-menus entered in place).
    static const std::vector<int>& SelectorOrder();

    struct ButtonRecord {
        int group;
        int kind;
        bool enabled;
        int state;  // 0 up, 1 pressed, 2 selected
        QPoint position;
        int firstImage;
    };

    struct HitRecord {
        int x = INT32_MIN;
        int y = INT32_MIN;
        uint32_t flags = 0;
        CtrlItem item = nullptr;
    };

    CCtrlTrackPane();
    ~CCtrlTrackPane();
    CCtrlTrackPane(const CCtrlTrackPane&) = delete;
    CCtrlTrackPane& operator=(const CCtrlTrackPane&) = delete;

    // singers: the voice database of the singer lane (null: the class library's).
    int Create(ICtrlPaneOwner* owner, CTimeRuler* ruler, ISkinSource* skin = nullptr, ISingerSource* singers = nullptr);
    void SetTrack(CEditTrack* track);
    CEditTrack* GetTrack() const { return m_context.track; }
    bool SetLaneType(int type, bool invalidate);
    int GetLaneType() const { return m_context.laneType; }
    std::unique_ptr<CCtrlEditTool> CreateEditTool(int type);
    CCtrlEditTool* GetTool() const { return m_tool.get(); }
    CCtrlToolContext& Context() { return m_context; }

    void SetHeaderRect(const QRect& rect);
    void SetGraphRect(const QRect& rect);
    QRect GetRect() const;
    QRect HeaderRect() const { return m_header; }
    QRect GraphColumn() const { return m_graph; }
    QRect GraphArea() const;
    bool SetEditMode(int mode);
    int GetEditMode() const { return m_context.editMode; }
    void SetPencilLength(int length) { m_context.pencilLength = static_cast<uint16_t>(length & 0xFFFF); }
    void SetGridVisible(bool on, bool invalidate);
    void Refresh();
    void RefreshCursorLine();
    void OnDynamicsModeChanged(int mode, bool switchLane);

    // Header layout (client coordinates).
    QRect LaneNameRect() const;
    QRect SelectorRect() const;
    QRect ValueFieldRect() const;
    QRect ResolutionFieldRect() const;
    QRect ShapeCellRect(int cell) const;

    void DrawBackground(QPainter& painter);
    void Paint(QPainter& painter);
    void PaintHandles(QPainter& painter);
    void PaintWithDragRect(QPainter& painter, const QRect& rect);
    void PaintWithStripe(QPainter& painter, const QRect& rect);

    uint32_t HitTest(int x, int y, HitRecord* hit = nullptr);
    uint32_t HitTestCached(int x, int y);
    int CursorAt(int x, int y);

    int OnMouseMove(int x, int y);
    int OnLButtonDown(int flags, int x, int y);
    int OnLButtonUp(int flags, int x, int y);
    int OnLButtonDblClk(int flags, int x, int y);
    int OnRButtonDown(int flags, int x, int y);
    // Page Up / Page Down walk the selector; only without a held button, with the pointer over
    // the pane. True when a lane command was posted.
    bool OnKeyDown(int key, bool buttonDown, bool pointerOverPane);
    void ReleaseShapeButtons();
    void ShowSelectorMenu(int x, int y);
    // The selector menu as it would open now (greyed and checked items).
    void FillSelectorMenu(QMenu& menu) const;

    void BeginValueEdit();
    void BeginResolutionEdit();
    // The end of the value or resolution box: 1 when a value was set in the track, else 0
    // (also while a refused value keeps the box open).
    int OnEditEnd(int id);
    void EndEdit();
    int GetEditKind() const { return m_editKind; }
    CInPlaceEdit* InPlaceEdit() const;
    void OnSpinClick(bool valueSpin, int x, int y);
    CSpinValuePart& ValueSpin() { return m_valueSpin; }
    CSpinValuePart& ResolutionSpin() { return m_resolutionSpin; }
    int GetResolution() const { return m_context.strokeResolution; }
    int GetPencilShape() const { return m_context.pencilShape; }

    // Forwarders to the tool.
    int EditsBreakPointList() const { return m_tool ? m_tool->EditsBreakPointList() : 0; }
    int GetSelectedCount() const { return m_tool ? m_tool->GetSelectedCount() : 0; }
    void SelectAll(int select);
    void ClearSelection();
    bool DeleteSelected(CTrackEventUndoAction* action);
    int CopyToClipboard(CLocalClipboard* clipboard);
    int CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action);
    int PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action);
    bool CanPaste(CLocalClipboard* clipboard);
    bool FitsClipboardRange(CLocalClipboard* clipboard) const;
    // Pastes every list's points of a copied time range at the clock.
    bool PasteAllLists(uint32_t clock, CLocalClipboard* clipboard, CTrackEventUndoAction* action);
    bool HasSelection() const;

    int GetHeaderButtonState(int group, int index) const;
    void SetHeaderButtonState(int group, int index, int state);
    const std::array<ButtonRecord, 8>& Buttons() const { return m_buttons; }

private:
    ButtonRecord* Button(int group, int index);
    const ButtonRecord* Button(int group, int index) const;
    void Layout();
    void RefreshContext();
    void DrawButtons(QPainter& painter);
    void DrawGrid(QPainter& painter);
    void Invalidate(const QRect& rect) const;
    bool RangeSelected() const;
    bool IsLaneEnabled(int type) const;
    void OpenEdit(const QRect& field, int value);

    ICtrlPaneOwner* m_owner = nullptr;
    ISkinSource* m_skin = nullptr;
    ISingerSource* m_singers = nullptr;
    CSpinValuePart m_valueSpin;
    CSpinValuePart m_resolutionSpin;
    CCtrlToolContext m_context;
    std::unique_ptr<CCtrlEditTool> m_tool;
    HitRecord m_lastHit;
    int m_editKind = kNoEdit;
    CtrlItem m_editedItem = nullptr;
    // A child of the score window: the window may delete it first.
    QPointer<CInPlaceEdit> m_edit;
    ButtonRecord* m_pressed = nullptr;
    QRect m_graph;
    QRect m_header;
    QFont m_font;
    std::array<ButtonRecord, 8> m_buttons{};
    bool m_gridTicks = false;
};
