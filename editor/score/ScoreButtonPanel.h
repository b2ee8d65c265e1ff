// The score button panel: the tool bar at the top of the score window with its eleven groups of
// image-list buttons (file, edit, tools, note lengths, triplet and dot, region markers,
// transport, grid, quantize, view toggles, synthesis), five read-outs (cursor position, value
// under the mouse, tempo, grid, quantize unit) and the transport keys. A button sends its command
// to the main frame through the owner, like the menu item of the same id; the score window,
// which handles the commands, sets the buttons' states through the panel's static state
// functions, which act on the panel that was initialised last (there is one in the program).
// Not a widget: the score window owns it, gives it its rectangle, paints it and forwards mouse
// and key input in its client coordinates. Owns its image lists, fonts and button records; the
// skin's pictures are copies taken at Init and SetSkin. User-interface thread only; bad groups
// or indexes are ignored (state 0, nothing changed).
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "editor/controls/ImageList.h"
#include "editor/score/PanelButtonGroup.h"
#include "editor/score/ScoreHost.h"

class QPainter;
class IScoreButtonPanelOwner;

class CScoreButtonPanel {
public:
    static constexpr int kGroupCount = 11;
    enum Group {
        kFileGroup = 0,
        kEditGroup = 1,
        kToolGroup = 2,
        kNoteLengthGroup = 3,
        kLengthModifierGroup = 4,
        kRegionGroup = 5,
        kTransportGroup = 6,
        kGridGroup = 7,
        kQuantizeGroup = 8,
        kViewGroup = 9,
        kSynthesisGroup = 10,
    };
    // Buttons of the transport group.
    enum Transport { kGoToTop = 0, kBackward = 1, kStop = 2, kPlay = 3, kForward = 4, kGoToEnd = 5, kLoop = 6 };
    // Buttons of the grid and quantize groups.
    enum DropDownRow { kDropDown = 0, kTriplet = 1, kOff = 2 };

    // Commands the buttons send (the main menu's ids).
    enum Command : int {
        ID_FILE_NEW = 57600,
        ID_FILE_OPEN = 57601,
        ID_FILE_SAVE = 57603,
        ID_EDIT_COPY = 57634,
        ID_EDIT_PASTE = 57637,
        ID_EDIT_UNDO = 57643,
        ID_EDIT_REDO = 57644,
        ID_TOOL_ARROW = 32798,
        ID_TOOL_PENCIL = 32800,
        ID_TOOL_ERASER = 32801,
        ID_NOTE_WHOLE = 32816,  // .. 32822 the 1/64 note
        ID_NOTE_TRIPLET = 32823,
        ID_NOTE_DOT = 32824,
        ID_GRID_OFF = 32784,
        ID_GRID_TRIPLET = 32785,
        ID_VIEW_LYRICS = 32791,
        ID_VIEW_PHONEME = 32792,
        ID_VIEW_VIBRATO = 32793,
        ID_VIEW_DYNAMICS = 32794,
        ID_VIEW_ATTACK = 32795,
        ID_QUANTIZE_OFF = 32855,
        ID_QUANTIZE_TRIPLET = 32856,
        ID_REGION_START = 32936,
        ID_REGION_END = 32937,
        ID_TRANSPORT_PLAY = 32943,
        ID_TRANSPORT_STOP = 32944,
        ID_TRANSPORT_TOP = 32945,
        ID_TRANSPORT_END = 32946,
        ID_TRANSPORT_BACKWARD = 32947,
        ID_TRANSPORT_FORWARD = 32948,
        ID_TRANSPORT_LOOP = 32949,
        ID_SYNTHESIS = 33004,
    };

    // Bitmaps of the image lists, in list order.
    static constexpr std::array<int, 12> kBitmapIds = {8023, 8024, 8025, 8026, 8027, 8029,
                                                       8030, 8031, 8032, 8034, 8033, 359};

    // Mouse key flags.
    static constexpr int kLButton = 1;
    static constexpr int kShift = 4;
    static constexpr int kCtrl = 8;

    // The transport keys as the panel knows them (their virtual-key numbers).
    enum PanelKey { kKeyNone = 0, kKeyEnter = 13, kKeySpace = 32, kKeyPadPlus = 107, kKeyPadMinus = 109,
                    kKeyPadPeriod = 110, kKeyPeriod = 190 };
    static int PanelKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

    enum HitKind { kHitNone = 0, kHitButton = 1, kHitReadout = 2 };
    struct HitRecord {
        QPoint point;
        int kind = kHitNone;
        int group = -1;
        int index = -1;
        QRect rect;
    };

    CScoreButtonPanel();
    virtual ~CScoreButtonPanel();
    CScoreButtonPanel(const CScoreButtonPanel&) = delete;
    CScoreButtonPanel& operator=(const CScoreButtonPanel&) = delete;

    // Loads the image lists, fills the records and the static table, creates the fonts; the skin
    // may be null (no background pictures). Returns 1.
    int Init(IScoreButtonPanelOwner* owner, ISkinSource* skin = nullptr);
    // Takes the skin's panel pictures again (after a skin change) and repaints.
    void SetSkin(ISkinSource* skin);
    // Stores the rectangle and computes the group areas and read-outs; an empty or unchanged
    // rectangle changes nothing.
    void SetRect(const QRect& rect);
    QRect GetRect() const { return m_rect; }
    QRect GetGroupRect(int group) const;
    QRect GetPositionRect() const { return m_positionRect; }
    QRect GetValueRect() const { return m_valueRect; }
    QRect GetTempoRect() const { return m_tempoRect; }
    QRect GetGridReadoutRect() const;
    QRect GetQuantizeReadoutRect() const;
    // A button's image rectangle in window coordinates (empty for a bad button).
    QRect GetButtonRect(int group, int index) const;

    void Draw(QPainter& painter);
    void Invalidate();

    void SetButtonState(int group, int index, int state);
    void SetPlayState(int state);
    void EnableButton(int group, int index, bool enable);
    void CheckButton(int group, int index, bool check);
    // In every group the first pressed button returns to its saved state; the press ends.
    void ReleasePressed();

    // Read-outs.
    void SetPositionText(const QString& text);
    void SetValueNumber(int value);
    // Null: "-----".
    void SetValueText(const QString* text);
    void SetTempo(uint32_t microsecondsPerQuarter);
    void SetGridIndex(int index);
    void SetQuantizeIndex(int index);
    const QString& GetPositionText() const { return m_positionText; }
    const QString& GetValueText() const { return m_valueText; }
    const QString& GetTempoText() const { return m_tempoText; }
    int GetGridIndex() const { return m_gridIndex; }
    int GetQuantizeIndex() const { return m_quantizeIndex; }
    static QString TempoText(uint32_t microsecondsPerQuarter);
    static QString GridText(int index);

    bool HitTestButton(QPoint point, int& group, int& index) const;
    const HitRecord& GetHit() const { return m_hit; }
    // A mouse or key press holds the panel; the key that made it (0: the mouse).
    bool IsPressOn() const { return m_pressOn; }
    int GetPressKey() const { return m_pressKey; }

    // Input; each returns 1 when it handled the event.
    int OnLButtonDown(int flags, QPoint point);
    int OnMouseMove(int flags, QPoint point);
    int OnLButtonUp(int flags, QPoint point);
    int OnKeyDown(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    int OnKeyUp(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // ---- static state functions: on the panel initialised last (-1 / false without one).
    static int GetButtonState(int group, int index);
    static int GetSavedState(int group, int index);
    static int GetButtonKind(int group, int index);
    static int GetButtonCommand(int group, int index);
    static int GetButtonCount(int group);
    static bool IsButtonEnabled(int group, int index);
    static bool IsButtonChecked(int group, int index);
    static bool IsButtonPressed(int group, int index);
    static int GetCheckedIndex(int group);
    static int FindButtonWithState(int group, int state);

private:
    struct GroupEntry {
        int firstRecord;
        int recordCount;
    };
    static const std::array<GroupEntry, kGroupCount> kGroupTable;

    // The record and button of (group, index); null for a bad pair.
    PanelButtonGroup* Locate(int group, int index, int& bit);
    const PanelButtonGroup* Locate(int group, int index, int& bit) const;
    static const CScoreButtonPanel* Current();

    QPoint Origin() const { return m_rect.topLeft(); }
    void InvalidateButton(int group, int index);
    void StoreState(int group, int index, int state);
    int StateOf(int group, int index) const;
    int CountOf(int group) const;
    int FindState(int group, int state) const;
    // Saves the state and shows the button pressed.
    void Press(int group, int index);
    HitRecord HitTest(QPoint point) const;
    void ReleaseButton(QPoint point);
    void DrawReadout(QPainter& painter, const QRect& rect, const QString& text, QRgb colour);

    IScoreButtonPanelOwner* m_owner = nullptr;
    QFont m_uiFont;
    QFont m_readoutFont;
    std::array<CImageList, 12> m_images;
    std::array<QImage, 3> m_background;
    QRect m_rect;
    QRect m_positionRect;
    QRect m_valueRect;
    QRect m_tempoRect;
    QString m_positionText;
    QString m_valueText = QStringLiteral("-----");
    QString m_tempoText = QStringLiteral("-----");
    int m_gridIndex = 0;
    int m_quantizeIndex = 0;
    HitRecord m_hit;
    bool m_pressOn = false;
    int m_pressKey = kKeyNone;
    std::vector<PanelButtonGroup> m_records;
    std::array<QRect, kGroupCount> m_groupRects;  // relative to the panel
};
