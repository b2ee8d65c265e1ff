// The score window: the editor's one document window, at once the document (the open sequence,
// its undo manager and local clipboard) and the view. It owns the panes (button panel, time
// ruler, piano roll, control-track pane, track tab bar: plain objects without widgets), the two
// bitmap scroll bars and the zoom and corner buttons; it lays them out (CalcLayout, ApplyLayout,
// the sash), scrolls and zooms the view over the song extent, paints the panes in order, and
// routes mouse, keys, wheel, context menus and drops to the pane under the pointer (HitTestArea).
// The panes' private messages (position and value read-outs, undo changes) arrive as direct
// calls. Geometry, hit tests, scrolling and zoom work on a window that is never shown, so tests
// drive them directly. GUI thread only. Failures are shown through the platform's message box
// and leave the window usable; out-of-range steps beep.
#pragma once

#include <QCursor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/controls/InPlaceEdit.h"
#include "editor/model/ScoreUndoTarget.h"
#include "editor/score/CtrlPaneOwner.h"
#include "editor/score/CtrlTrackPane.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/ScoreButtonPanel.h"
#include "editor/score/ScoreButtonPanelOwner.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/ScoreTimerSource.h"
#include "editor/score/TimeRuler.h"
#include "editor/score/TimeRulerOwner.h"
#include "editor/score/TrackTabBar.h"
#include "editor/score/TrackTabBarOwner.h"

class CPnlScrollBar;
class CSkinButton;
class CScoreDropTarget;
class CLocalClipboard;
class CUndoManager;
class CSequence;
class QAction;
class QMimeData;
class ISequenceFiles;
class IScoreAppHost;
class IEventVerifier;
class CSequenceObject;

// The services the window is built over; any may be null (not playing, defaults, no frame).
struct ScoreWndServices {
    IPlaybackHost* playback = nullptr;
    IScoreDialogs* dialogs = nullptr;
    ISkinSource* skin = nullptr;
    IEditorSettings* settings = nullptr;
    IMainFrameHost* mainFrame = nullptr;
    // Where "waitendtimercheck.txt" is looked for; empty: the user's settings folder.
    std::filesystem::path configFolder;

    // The sequence files' readers and writers and the event check; null: file commands fail.
    ISequenceFiles* files = nullptr;

    // The application's user dictionary, recent-file list and skin list; null: none.
    IScoreAppHost* app = nullptr;

    // The transport's timers; null: the window's own Qt timers.
    IScoreTimerSource* timers = nullptr;
};

// The twelve rectangles of a layout (client coordinates; right and bottom exclusive as widths).
struct ScoreLayout {
    QRect panel;
    QRect corner;
    QRect ruler;
    QRect keyboard;
    QRect leftStrip;
    QRect bottomLeft;
    QRect roll;
    QRect ctrlHeader;
    QRect ctrlGraph;
    QRect tabBar;
    QRect scrollArea;
    QRect vScroll;
    bool operator==(const ScoreLayout&) const = default;
};

class CScoreWnd : public QWidget,
                  public ITimeRulerOwner,
                  public IScoreUndoTarget,
                  public IScoreButtonPanelOwner,
                  public IPianoRollOwner,
                  public ICtrlPaneOwner,
                  public ITrackTabBarOwner {
    Q_OBJECT

public:
    // Areas of HitTestArea.
    enum Area : int {
        kAreaNone = 0,
        kAreaPanel = 0x10000,
        kAreaRuler = 0x20000,
        kAreaKeyboard = 0x30000,
        kAreaRoll = 0x40000,
        kAreaCtrlHeader = 0x50000,
        kAreaCtrlGraph = 0x60000,
        kAreaSash = 0x80000,
        kAreaTabBar = 0x90000,
    };

    // Child ids and commands of the window's own buttons.
    static constexpr int kIdVScroll = 1027;
    static constexpr int kIdHScroll = 1028;
    static constexpr int kCmdZoomIn = 1078;
    static constexpr int kCmdZoomOut = 1080;
    static constexpr int kCmdBeep1 = 1081;
    static constexpr int kCmdBeep2 = 1082;
    static constexpr int kCmdCorner = 1083;

    // Read-out sources.
    static constexpr int kSourceRuler = 2;
    static constexpr int kSourcePianoRoll = 4;
    static constexpr int kSourceCtrlTrack = 5;

    // Geometry.
    static constexpr int kLeftWidth = 142;
    static constexpr int kDefaultCtrlHeight = 110;
    static constexpr int kRulerHeight = CTimeRuler::kHeight;
    static constexpr int kMinRollHeight = 68;
    static constexpr int kScrollBarSize = 18;
    static constexpr int kHScrollUnit = 30;
    static constexpr int kVLineStep = 20;
    static constexpr int kHPageStep = 120;
    static constexpr int kVPageStep = 80;
    static constexpr int kSashHeight = 4;
    static constexpr int kSashMinRollGap = 81;
    static constexpr int kSashMinCtrlHeight = 110;
    static constexpr int kDefaultPanelHeight = 92;
    static constexpr int kRulerOrigin = 5;
    static constexpr int kMinSongExtent = 61440;  // 32 bars of 1920 clocks
    static constexpr int kBarClocks = 1920;
    static constexpr int kZoomSteps = 19;
    static constexpr int kDefaultZoomIndex = 7;
    static constexpr std::array<uint16_t, kZoomSteps> kZoomScales{4,   8,   16,  32,  48,  64,  80,
                                                                   96,  112, 128, 144, 160, 176, 208,
                                                                   240, 304, 368, 480, 608};
    static constexpr int kDefaultWaitEnd = 300;
    static constexpr const char* kWaitEndFile = "waitendtimercheck.txt";
    static constexpr uint32_t kRangeColour = 0x202020;

    explicit CScoreWnd(const ScoreWndServices& services, QWidget* parent = nullptr);
    ~CScoreWnd() override;
    CScoreWnd(const CScoreWnd&) = delete;
    CScoreWnd& operator=(const CScoreWnd&) = delete;

    // The wait-end period a file gives: its first line as a decimal integer (0 when it is not
    // one; negative values count as 0); kDefaultWaitEnd when the file cannot be read.
    static int ReadWaitEndPeriod(const std::filesystem::path& file);
    int GetWaitEndPeriod() const { return m_waitEnd; }

    // ---- the document (the file commands arrive in a later step)
    // Takes the sequence over and shows it; null closes the current one.
    int SetSequence(std::unique_ptr<CSequence> sequence);
    CSequence* GetSequence() const { return m_sequence.get(); }
    CUndoManager* GetUndoManager() const { return m_undo.get(); }
    CLocalClipboard* GetLocalClipboard() const { return m_clipboard.get(); }
    const EditorAutoVibrato& GetAutoVibrato() const { return m_autoVibrato; }

    // ---- layout
    // Runs the layout for a client rectangle; false when the rectangle is empty (nothing changes).
    bool CalcLayout(const QRect& client);
    void ApplyLayout();
    const ScoreLayout& GetLayout() const { return m_layout; }
    int GetCtrlHeight() const { return m_ctrlHeight; }
    int PanelHeight() const;
    QRect SashRect() const;
    int HitTestArea(int x, int y) const;
    // A point inside a rectangle that is not empty.
    static bool PtIn(const QRect& rect, QPoint point);
    // The sash drag from a press at y; true when the control pane got a new height.
    bool DragSash(int x, int y);

    // ---- scrolling and zoom
    uint32_t GetSongExtent() const { return m_songExtent; }
    void UpdateSongExtent();
    void UpdateScrollBars();
    void OnHScroll(int code, int trackPosition);
    void OnVScroll(int code, int trackPosition);
    void ScrollTo(int x, int y);
    // False (a beep, nothing else) when the zoom index would leave 0..18.
    bool ZoomBy(int delta);
    int GetZoomIndex() const { return m_zoomIndex; }
    void CenterOnCursor(uint32_t firstClock, uint32_t lastClock);
    int GetVerticalScroll() const { return m_roll.GetVerticalScroll(); }
    int RollContentHeight() const;
    CPnlScrollBar* HScrollBar() const { return m_hScroll; }
    CPnlScrollBar* VScrollBar() const { return m_vScroll; }
    CSkinButton* ZoomInButton() const { return m_zoomIn; }
    CSkinButton* ZoomOutButton() const { return m_zoomOut; }
    CSkinButton* CornerButton() const { return m_corner; }

    // ---- panes
    CTimeRuler& GetRuler() { return m_ruler; }
    bool HasTimeRange() const { return m_ruler.GetRangeStart() != 0 && m_ruler.GetRangeEnd() != 0; }
    void ClearTimeSelection() override;
    CScoreButtonPanel& GetButtonPanel() { return m_panel; }
    CPianoRoll& GetPianoRoll() { return m_roll; }
    CCtrlTrackPane& GetCtrlPane() { return m_ctrlPane; }
    CTrackTabBar& GetTabBar() { return m_tabBar; }
    // The tracks of the sequence as roll tracks and tabs (after a sequence was set or rebuilt).
    void BuildTrackViews();
    // Makes a track current in the roll, the tab bar and the control pane (-1 or out of range:
    // nothing); ShowTrack also clears the control pane's selection.
    void SelectTrack(int index);
    void ShowTrack(int index);
    int GetCurrentTrackIndex() const;

    // ---- commands and messages
    // The window's own commands (zoom, beeps); true when handled.
    bool OnCommand(int id);
    // WM_SHOW_POSITION / WM_SHOW_READOUT texts: the position as " %d : %d : %03d" (measure and
    // beat from 1, the tick on the grid); the piano roll's value as a note name, empty outside
    // 0..127; other sources' values as they are (nullopt: shown as a number).
    std::string FormatPosition(uint32_t clock) const;
    static std::string NoteName(int note);
    static std::optional<std::string> ReadoutText(int source, int32_t value);
    const std::string& PositionText() const { return m_positionText; }
    const std::string& ValueText() const { return m_valueText; }
    // Message 1227.
    void OnUndoManagerChanged(CUndoManager* manager);
    bool GetFollow() const { return m_follow; }

    // ---- input routing (client coordinates; flags as the mouse handlers' key flags)
    static constexpr int kMkLButton = 1;
    static constexpr int kMkRButton = 2;
    static constexpr int kMkShift = 4;
    static constexpr int kMkCtrl = 8;
    static constexpr int kMkMButton = 16;
    void OnLButtonDown(int flags, QPoint point);
    void OnLButtonUp(int flags, QPoint point);
    void OnLButtonDblClk(int flags, QPoint point);
    void OnRButtonDown(int flags, QPoint point);
    void OnRButtonUp(int flags, QPoint point);
    void OnMouseMove(int flags, QPoint point);
    // delta: 120 per notch away from the user; true when something scrolled.
    bool OnMouseWheel(int flags, int delta, QPoint point);
    // The popup menu of an area: menu id and submenu, or nothing.
    std::optional<std::pair<int, int>> ContextMenuAt(QPoint point);
    // Key codes the window tells apart (virtual-key numbers; the panes take Qt keys).
    static constexpr int kVkReturn = 13;
    static constexpr int kVkControl = 17;
    static constexpr int kVkSpace = 32;
    static constexpr int kVkDelete = 46;
    static constexpr int kVkAdd = 107;
    static constexpr int kVkSubtract = 109;
    static constexpr int kVkDecimal = 110;
    static constexpr int kVkPeriod = 190;
    // The virtual-key code of a Qt key (0 for keys the window does not route).
    static int VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
    // Keys as Qt keys; routed to the panes by the window's rules.
    void OnKeyDown(int qtKey, Qt::KeyboardModifiers modifiers);
    void OnKeyUp(int qtKey, Qt::KeyboardModifiers modifiers);
    bool IsKeySeekOn() const { return m_keySeek; }
    // The main frame's menu loop begins.
    void OnEnterMenuLoop();
    // The cursor the window shows at a point.
    QCursor CursorAt(QPoint point);
    QPoint GetLastRightPoint() const { return m_rightPoint; }

    // ---- drop target (called by CScoreDropTarget)
    CScoreDropTarget& GetDropTarget() { return *m_dropTarget; }
    Qt::DropAction OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    Qt::DropAction OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, QPoint point);
    void OnDragLeave();
    bool OnDrop(const QMimeData* data, Qt::DropAction action, QPoint point);
    void OnDragScroll(Qt::KeyboardModifiers keys, QPoint point);
    int DragScrollCount() const { return m_dragScrolls; }

    // ---- painting
    void EraseBackground(QPainter& painter);
    void Paint(QPainter& painter);

    // ---- ITimeRulerOwner
    QWidget* Window() override { return this; }
    IInputSource* DragInput() override { return m_dragInput; }
    IScoreUndoTarget* UndoTarget() override { return this; }
    void InvalidateRect(const QRect& rect) override;
    void UpdateNow() override;
    void ShowPosition(int source, int32_t clock) override;
    void ShowReadout(int source, int32_t value) override;
    void ScrollStep(int direction) override;
    void SetRedraw(bool on) override;
    void SetDragCursor(const QCursor& cursor) override;
    // Tests: the input of the window's and its panes' drag loops (null: the event loop).
    void SetDragInput(IInputSource* input) { m_dragInput = input; }

    // ---- the panes' owner calls (button panel, piano roll, control pane, tab bar)
    void SendCommand(int id) override;
    void PostCommand(int id) override;
    void ShowPanelMenu(int menu, QPoint windowPoint) override;
    void ScrollStep(int dx, int dy) override;
    bool MakeTimeSelection(uint32_t start, uint32_t end) override;
    void ShowTimeBand(const QRect* band) override;
    bool ShowVerticalGridSetting() const override;
    AutoVibratoSettings AutomaticVibrato() const override;
    int EngineVersion() const override;
    int TrackPopupMenu(QMenu& menu, QPoint windowPos) override;
    void OnSplitterMoved(int barRight) override;
    // The command id of a popup's action (its data, else 0).
    static int ActionCommand(const QAction* action);

    // ---- IScoreUndoTarget (the track and sequence steps arrive with the track commands)
    int GetModified(int trackIndex) override;
    void SetModified(int trackIndex, int modified) override;
    int AddTrack() override;
    CEditTrack* GetTrackPosition(int tabIndex) override;
    int DeleteTrackByAction(CTrackUndoAction* action) override;
    int RestoreTrack(CTrackUndoAction* action) override;
    int UndoDeleteTrack(CTrackUndoAction* action) override;
    int RedoDeleteTrack(CTrackUndoAction* action) override;
    int SwapTrackName(CTrackUndoAction* action) override;
    int RedoRenameTrack(CTrackUndoAction* action) override;
    int UndoMoveTrack(CTrackUndoAction* action) override;
    int RedoMoveTrack(CTrackUndoAction* action) override;
    int UndoMasterTrackEdit(CMasterTrackUndoAction* action) override;
    int RedoMasterTrackEdit(CMasterTrackUndoAction* action) override;
    int UndoAddUserIcon(CIconPaletteUndoAction* action) override;
    int RedoAddUserIcon(CIconPaletteUndoAction* action) override;
    int UndoDeleteUserIcon(CIconPaletteUndoAction* action) override;
    int RedoDeleteUserIcon(CIconPaletteUndoAction* action) override;
    int UndoReplaceUserIcon(CIconPaletteUndoAction* action) override;
    int RedoReplaceUserIcon(CIconPaletteUndoAction* action) override;
    int SwapTrackObjects(CBarEditUndoAction* action) override;
    int RedoTrackObjects(CBarEditUndoAction* action) override;
    int SwapSequenceState(CBarEditUndoAction* action) override;
    int RedoSequenceState(CBarEditUndoAction* action) override;
    void OnUndoChanged(CUndoManager* manager) override { OnUndoManagerChanged(manager); }

    // ---- editing commands, clipboard and undo (ScoreWndEdit.cpp)
public:
    static constexpr int kCmdCopy = 57634;
    static constexpr int kCmdCut = 57635;
    static constexpr int kCmdPaste = 57637;
    static constexpr int kCmdSelectAll = 57642;
    static constexpr int kCmdUndo = 57643;
    static constexpr int kCmdRedo = 57644;
    static constexpr int kCmdDelete = 32962;
    static constexpr int kCmdDynamicsMode = 32963;
    static constexpr int kCmdPreMeasure = 32991;
    static constexpr int kCmdInsertBars = 33007;
    static constexpr int kCmdDeleteBars = 33008;
    static constexpr int kCmdRandomize = 33012;
    static constexpr int kLastSongMeasure = 999;

    // Runs one of the commands above; false for any other id.
    bool OnEditCommand(int id);
    bool CanCopy();
    bool CanCut();
    bool CanPaste();
    bool CanUndo() const;
    bool CanRedo() const;
    // A range with something selected in it (copy and cut of the range).
    bool CanCopyRange() const;
    // A range paste is possible at the ruler's cursor.
    bool CanPasteRange() const;
    int CopyToLocalClipboard();
    int CutToLocalClipboard();
    int PasteFromLocalClipboard();
    int CopyRange();
    int CutRange();
    int PasteRange();
    // The piano roll's and control pane's selection, or with a range that range of the track.
    int DeleteSelection();
    // The deletion of the range of the current track (the roll's Delete with a range).
    int DeleteTimeRange() override;
    // Selects the current track's items between its first and last as a range; the number of
    // selected items.
    int SelectAllAsRange();
    // 1 done, 0 failed (reported), -1 nothing to do (a beep).
    int Undo();
    int Redo();
    bool IsUndoRunning() const { return m_undoRunning; }
    void UpdateEditButtons();

    int InsertBars(int measure, int count, bool withUndo);
    int DeleteBars(int measure, int count, bool withUndo);
    void ChangePreMeasure(int newCount, int oldCount);
    int SetDynamicsMode(int mode, bool withUndo);
    int ConvertDynamicsMode(int mode);
    int RandomizeRegion(uint32_t start, uint32_t length, const ScoreRandomizeSettings& settings, bool withUndo);
    ScoreRandomizeSettings& GetRandomizeSettings() { return m_randomize; }
    // The palette removed user icons: notes and icons that used them get the original icons;
    // true when any was replaced.
    bool RevertMissingUserIcons(uint32_t iconId, uint32_t variation);
    void InvalidateTrackWaves(int trackIndex);

    // ---- track operations (ScoreWndTracks.cpp); each keeps the tracks, edit tracks, tabs,
    // track waves and mixer channels in one order
    static constexpr int kCmdTrackDelete = 32771;
    static constexpr int kCmdTrackAppend = 32774;
    static constexpr int kCmdTrackAdd = 32775;
    static constexpr int kCmdTrackCopy = 32969;
    static constexpr int kCmdPlayWithSynthesis = 33000;
    static constexpr int kCmdPlayAfterSynthesis = 33001;
    static constexpr int kCmdPlayOff = 33002;
    static constexpr int kCmdTrackManager = 32999;
    static constexpr int kMaxTracks = 16;
    static constexpr int kMaxRealtimeTracks = 4;

    // Runs a track command; false for any other id.
    bool OnTrackCommand(int id);
    // Appends a track and records it (the add command); its index or -1.
    int AddTrackWithUndo();
    // A copy of the current track before the track at the index (-1: at the end), recorded in the
    // action when one is given; the new index or -1.
    int CopyTrack(CTrackUndoAction* action, int index);
    // Removes the track at the index into the action; 0 when there is no such track.
    int DeleteTrack(int index, CTrackUndoAction& action);
    // Renames the track at the index, recorded; false when the name did not change.
    bool RenameTrack(int index, const std::string& name);
    // Moves the track at from before the track at to (-1: to the end), recorded; the index
    // it lands at, or -1 when it would stay where it is.
    int MoveTrack(int from, int to);
    void SetTrackPlayMode(int index, int mode);
    // The singer editor over the track's first singer (-1: the current track); mode 1 chooses
    // the track's singer, mode 0 (the singer list) only edits the voices. 0 when the chosen
    // singer cannot be loaded (the track keeps its singer), else 1 (also when the editor could
    // not run: it says so itself). Changed voices reload the singers the database lost (with a
    // message) and make every rendered wave stale.
    int EditTrackSinger(int index = -1, int mode = 1);
    // Every singer whose bank and program the voice database no longer has gets the first
    // singer of its bank, else the database's first singer; true when any was reloaded.
    bool ReloadMissingSingers();
    bool RevalidateSingers() override;
    // The singer editor's table (one cell per bank and program) and its result bits.
    static constexpr size_t kSingerCells = 128 * 128;
    static constexpr int kSingerChosen = 0x01;
    static constexpr int kSingerVoicesChanged = 0x02;
    static constexpr int kSingerNoChange = 0x80;
    static constexpr const char* kSingersSetToDefault = "Some singers are set to the default.";
    // The Track Manager dialog over every track's name and play mode and the play timing.
    void OnTrackManager();
    // A tab dragged to another place: its track moved or copied there.
    void OnTabDragged(int result);
    void RecolorTracks();
    // The default name of the next new track ("Voice1", "Voice2", ...); new, open and import
    // start the count again.
    std::string NextTrackName();
    void ResetTrackNameCounter() { m_trackNameCounter = 0; }

private:
    // The index a track at from stands at after a move before to.
    int MovedIndex(int from, int to) const;
    // The move that puts the track at from at the index final.
    int MoveTrackToIndex(int from, int final);
    // The track, its tab, wave and mixer channel back at the action's place from the action.
    int PutBackTrack(CTrackUndoAction& action);
    // A new edit track's tab, wave and channel at its index.
    void AddTrackViews(int index);
    IMixerHost* Mixer() const;

    int m_trackNameCounter = 0;
    std::unordered_map<const CEditTrack*, int> m_copyCounters;

private:
    CEditTrack* CurrentEditTrack();
    void StopPlay();
    void EndPaneEdits();
    void RefreshAllPanes();
    void MarkSequenceModified(bool invalidateWaves);
    // The modified flag an undone or redone sequence-wide step kept (its waves are stale).
    void TakeActionModifiedState(int modified);
    void MarkCurrentTrackModified(bool invalidateWaves);
    // The song extent after the song's length changed, scroll bars and every pane.
    void RefreshAfterTimeEdit();
    int UndoOrRedo(bool redo);
    int UndoOrRedoTrack(CEditTrack& track, bool redo);
    // The bar edits' exchange of the tracks (and with the sequence state the header and the
    // master track) with the action's.
    int ExchangeTracks(CBarEditUndoAction& action, bool sequenceState);
    bool FillBarEditAction(CBarEditUndoAction& action, bool sequenceState);
    // A bar edit's undo step with the state before it (none without undo); false when the state
    // could not be kept.
    bool BeginBarEdit(bool withUndo, std::unique_ptr<CBarEditUndoAction>& action);
    // Records the step, refreshes after the song's time changed and marks the song modified.
    int EndBarEdit(std::unique_ptr<CBarEditUndoAction> action, int result);
    bool ClipboardHoldsSinger() const;
    void OnInsertBarsCommand();
    void OnDeleteBarsCommand();
    void OnPreMeasureCommand();
    void OnDynamicsModeCommand();
    void OnRandomizeCommand();
    void OnCopyCommand();
    void OnCutCommand();
    void RunClipboardCommand(bool cut);
    void OnPasteCommand();
    void OnDeleteCommand();
    IIconPaletteHost* IconPalette() const;

    bool m_undoRunning = false;
    ScoreRandomizeSettings m_randomize;

    // ---- the command table: update rules, tool and grid setters (ScoreWndCommands.cpp)
public:
    // Ids of the table's own commands (the edit and track ones are above).
    enum TableCommand : int {
        kCmdSave = 57603,
        kCmdSaveAs = 57604,
        kCmdWaveExport = 32810,
        kCmdGridLine = 32857,
        kCmdViewLyrics = 32791,
        kCmdViewPhoneme = 32792,
        kCmdViewVibrato = 32793,
        kCmdViewDynamics = 32794,
        kCmdViewAttack = 32795,
        kCmdViewNone = 32796,
        kCmdViewTail = 32797,
        kCmdPhonemeTransform = 32829,
        kCmdPhonemeEdit = 32942,
        kCmdUserDictionary = 32993,
        kCmdSelectAllEvents = 32998,
        kCmdSelectAllPoints = 32877,
        kCmdDeleteRoll = 32905,
        kCmdDeleteCtrl = 32906,
        kCmdAddToPalette = 32914,
        kCmdTrackRename = 32776,
        kCmdOverlay = 32777,
        kCmdNormalize = 32860,
        kCmdVerify = 32887,
        kCmdHostTempo = 33010,
        kCmdSynthesize = 33004,
        kCmdVibratoSetting = 33005,
        kCmdSingerList = 32911,
        kCmdSkinDefault = 32970,
        kCmdSkinLast = 32986,
        kCmdCustomize = 32992,
        kCmdLaneFirst = 32861,  // 32861..32866: lanes 1..6; up to 32870 reserved
        kCmdLaneLast = 32870,
        kCmdParamLaneFirst = 33013,  // 33013..33030: lanes 7..24
        kCmdParamLaneLast = 33030,
        kCmdStartRegion = 32933,
        kCmdEndRegion = 32934,
        kCmdToggleStartMarker = 32936,
        kCmdToggleEndMarker = 32937,
        kCmdAppContext = 32995,
        kCmdPencilArrow = 32996,
        kCmdEraserArrow = 32997,
        kCmdPlay = 32943,  // 32943..32949: play, stop, top, end, backward, forward, loop
        kCmdLoop = 32949,
        // The tool, pencil, grid and length rows the main frame keeps.
        kCmdToolArrow = 32798,
        kCmdToolPencil = 32800,
        kCmdToolEraser = 32801,
        kCmdNoteWhole = 32816,  // .. 32822 the 1/64 note
        kCmdGrid4 = 32779,      // .. 32783 the 1/64 grid
        kCmdLength4 = 32850,    // .. 32855 off (one clock)
    };
    // Child controls that report the end of their in-place edit, and the palette's notice.
    static constexpr int kIdRenameEdit = 1021;
    static constexpr int kIdRollEntry = 1023;
    static constexpr int kIdCtrlEdit = 1024;
    static constexpr int kIdIconPalette = 131;
    static constexpr int kNotifyEditEnded = 0x0F00;
    static constexpr int kNotifyUserIcons = 0x1000;
    static constexpr int kMaxRenameLength = 31;

    // What a command's update rule says; handled is false for the commands the window leaves
    // to the frame and the application.
    struct CommandUI {
        bool enabled = true;
        bool checked = false;
        bool radio = false;
        bool handled = false;
        bool operator==(const CommandUI&) const = default;
    };
    CommandUI UpdateCommandUI(int id);
    // Commands of the table that the edit, track, document and transport units do not run;
    // false for any other id.
    bool OnTableCommand(int id);
    // A child control's notification (WM_COMMAND with a control id): true when handled.
    // For 131 the record is {icon id, variation}.
    bool OnChildNotify(int controlId, int code, const uint32_t* record = nullptr);
    // The roll's and the control pane's boxes report their end here (IPianoRollOwner,
    // ICtrlPaneOwner).
    bool NotifyEditEnded(int controlId) override { return OnChildNotify(controlId, kNotifyEditEnded); }
    // The roll's double clicks open the application's dialogs.
    IScoreDialogs* Dialogs() override { return m_services.dialogs; }
    void ShowStatusText(const std::string& text) override
    {
        if (m_services.mainFrame) m_services.mainFrame->ShowStatusText(text);
    }
    // Whether a key-down is swallowed before the menus' shortcuts see it: with a time range,
    // Ctrl with any key but A, C, N, O, S and X.
    bool PreTranslateKey(int qtKey, Qt::KeyboardModifiers modifiers) const;

    // The Setting menu's choices.
    struct GridChoice {
        int command = 0;
        bool triplet = false;
        bool off = false;
    };
    void SetTool(int command);
    void SetPencilLength(int command, bool dotted, bool triplet);
    void SetGrid(const GridChoice& choice);
    void SetLengthUnit(const GridChoice& choice);
    int GetGridDivisor() const { return m_gridDivisor; }
    int GetLengthDivisor() const { return m_lengthDivisor; }
    uint32_t GetLengthUnit() const { return m_lengthUnit; }

    // The grid lines of ruler, roll and control pane (one flag for the program).
    bool GetGridLines() const { return m_gridLines; }
    void ShowGridLines(bool show);
    // Sets (or with it set, removes) a region marker at a clock, then hands the region on.
    void ToggleRegionMarker(bool start, std::optional<uint32_t> clock);
    // The track's tab with its in-place rename box (0 when it cannot open).
    int BeginTrackRename();
    CInPlaceEdit* RenameBox() const { return m_renameBox.data(); }
    // The skin of a skin command is loaded and every pane takes its pictures again.
    bool SelectSkin(int id);
    // The application's user dictionary, recent files and skins (null: none).
    IScoreAppHost* AppHost() const { return m_services.app; }

protected:
    bool event(QEvent* event) override;

private:
    void InitCommandState();
    void OnViewCommand(int id);
    void OnPhonemeEditCommand();
    void OnNormalizeCommand();
    void OnVibratoSettingCommand();
    void OnCustomizeCommand();
    void OnAddToPaletteCommand();
    void OnSelectAllEvents();
    void OnSelectAllPoints();
    void OnDeleteRollSelection();
    void OnDeleteCtrlSelection();
    void OnToolSwitch(int tool);
    void OnRenameEnd();
    void HandRegionOn();
    void ReloadSkinPictures();
    // The panel's view buttons enabled by their commands' rules.
    void UpdateViewButtons();
    bool OneIconSelected() const;
    int WithSynthesisCount() const;
    bool RegionClockValid(bool start, uint32_t clock) const;
    // The clock of the last right click, on the grid.
    uint32_t RightClickClock() const;

    bool m_gridLines = false;
    int m_gridDivisor = 8;
    int m_lengthDivisor = 8;
    uint32_t m_lengthUnit = 60;
    QPointer<CInPlaceEdit> m_renameBox;  // a child of the window
    int m_renameIndex = -1;

private:

    // ---- document and file commands (ScoreWndDocument.cpp, ScoreWndVerify.cpp,
    // ScoreWndDocumentShift.cpp); the files go through the services' ISequenceFiles
public:
    static constexpr int kCmdFileSave = 57603;
    static constexpr int kCmdFileSaveAs = 57604;
    static constexpr int kCmdExportWave = 32810;
    // File kinds.
    static constexpr int kFileNew = 0;
    static constexpr int kFileSequence = 1;   // a sequence MIDI file with the editor's data
    static constexpr int kFilePlainMidi = 2;  // a MIDI file opened without it
    static constexpr int kFileBlock = 3;
    // Check masks of the event check.
    static constexpr int kMaskPlay = 123;
    static constexpr int kMaskSave = 83;
    // Editor data older than this keeps its lead-in as measures of the song.
    static constexpr int kConvertedVersion = 202;
    static constexpr const char* kSequenceFilter =
        "Cantorix Editor File, Standard Midi File (*.mid *.MID);;All Files (*)";
    static constexpr const char* kWaveFilter = "Wave File (*.wav *.WAV);;All Files (*)";

    // Runs a document or file command; false for any other id.
    bool OnDocumentCommand(int id);
    // Each answers 1 on success and 0 on failure or cancel; a failure keeps the song open.
    int NewSequence();
    // Cancelling the mode question keeps the old song and answers 1.
    int CreateNewSequence();
    int OpenSequenceFile(const std::string& path);
    int OpenBlockFile(const std::string& path);
    int ImportSequenceFile(const std::string& path);
    // The save question: 0 when the caller must stop (Cancel or a failed save).
    int SaveModified();
    int Save();
    int SaveAs();
    int SaveSequenceFile(const std::string& path, bool remember);
    int SaveBlockFile(const std::string& path);
    void OnExportWave();
    // The name the wave export offers: the song's path with ".wav".
    std::string ProposedWaveName() const;
    int ExportWaveFile(const std::string& path);
    // The check of every track whose play mode the mask selects (bit 0 play after synthesis,
    // bit 1 play with synthesis, bit 2 off); with report the first error is shown and its place
    // selected. 1 when no error.
    int VerifyEvents(int mask, bool report, int playModeMask);
    int VerifyTrack(int index, int mask, bool report);
    void ReportVerifyError(int trackIndex, const IEventVerifier& verifier);
    void CloseSequence();
    void InitViews(bool scroll, bool report);
    void RebuildMixer();
    void StoreMixerState();
    void ApplyMixerState(bool withMaster);
    // With invalidate play stops and the track's (-1: every track's) rendered waves go.
    void SetModified(int trackIndex, int modified, bool invalidate);
    bool IsModified() const;
    void UpdateTitle();
    std::string GetDocumentTitle() const;
    const std::string& GetPathName() const { return m_path; }
    int GetFileKind() const { return m_fileKind; }
    // From the fifth track playing with synthesis on, tracks play after synthesis; the count of
    // such tracks found.
    int LimitRealtimeTracks(CSequence* sequence, bool report);
    int LimitImportedRealtimeTracks(int first, int count, bool report);
    // Over count tracks from first (count -1: all tracks).
    void ApplyAutoVibrato(int first, int count);
    void ShiftByMeasures(int measures, int first, int count);
    void AlignImportedTracks(uint32_t sourcePreMeasure, int first, int count);
    void TrimAfterLastMeasure();
    void ConvertOldFormat();

private:
    int AttachDefaultSinger(CSequenceObject* track);
    // Every track gets its singer at clock 0 before a save; 0 (after a message naming the
    // track) when one cannot.
    int GiveTracksTheirStartSinger();
    void NameUnnamedTracks(CSequence& sequence, int first);
    int InsertImportedTracks(int first, int count);
    void ReportRealtimeLimit();
    void ShowVerifyError(int trackIndex, const IEventVerifier& verifier);
    uint32_t ExportableTracks() const;
    void ForEachTrackIn(int first, int count, const std::function<void(CEditTrack&)>& f);
    void ResetRandomizeRegion();

    std::string m_path;
    std::vector<int> m_limitedTracks;  // switched by the last limit, marked again after InitViews
    int m_fileKind = kFileNew;
    int m_untitled = 0;

    // ---- transport and playback (ScoreWndTransport.cpp)
public:
    static constexpr int kCmdStop = 32944;
    static constexpr int kCmdGoToTop = 32945;
    static constexpr int kCmdGoToEnd = 32946;
    static constexpr int kCmdBackward = 32947;
    static constexpr int kCmdForward = 32948;
    // Transport timers.
    static constexpr int kTimerForwardRepeat = 100;
    static constexpr int kTimerBackwardRepeat = 101;
    static constexpr int kTimerSeekForward = 200;
    static constexpr int kTimerSeekBackward = 201;
    static constexpr int kTimerSeekToCursor = 202;
    static constexpr int kTimerGoToTop = 203;
    static constexpr int kTimerGoToEnd = 204;
    static constexpr int kTimerCloseRetry = 300;
    static constexpr int kRepeatPeriod = 300;
    // Messages: the player's notices and the front panel's events.
    static constexpr uint32_t kPlayerNotify = 1224;
    static constexpr int kNotifyPosition = 1;
    static constexpr int kNotifyEnd = 3;
    static constexpr int kNotifyResumed = 4;
    static constexpr int kNotifyHostPosition = 5;
    static constexpr uint32_t kFirstPanelEvent = 11024;
    static constexpr uint32_t kLastPanelEvent = 11036;
    static constexpr uint32_t kPanelCloseEvent = 11036;
    // Verification masks.
    static constexpr int kPlayCheckMask = 123;
    static constexpr int kSaveCheckMask = 83;
    // Results of SynthesizeForPlay.
    enum SynthesisResult { kSynthFailed = -1, kSynthDone = 0, kSynthNothing = 1, kSynthCancelled = 2, kSynthPlaying = 3 };
    static constexpr const char* kSynthesizeQuestion = "Synthesis all \"Play After Synthsis\" tracks.";

    // Runs a transport command; false for any other id.
    bool OnTransportCommand(int id);
    // Message 1224 (code, value) and the front panel's events 11024..11036.
    void OnPlayerNotify(int code, uint32_t value);
    void OnPanelMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Where the transport timers run (tests: a manual source); the window's own Qt timers when
    // none was given.
    IScoreTimerSource& Timers();

    bool IsPlaying() const;
    void OnTransportPlay();
    // Play from the cursor; wait: the player waits for the output to settle first.
    bool StartPlayback(int wait);
    bool StartPlay(uint32_t cursor, uint32_t start, uint32_t end, bool loop, int wait);
    void StopPlayback();
    void StopIfPlaying();
    bool PrepareAudio(bool deviceCheck);
    // Encodes every track whose wave has no engine stream; false when any failed.
    bool EncodeTracks();
    bool SynthesizeForPlay(int& result, bool verify, bool ask);
    void OnSynthPrep();
    void UpdateSynthesisButton();
    // The verification before play over the tracks of the play modes (bit 0: mode 0, bit 1:
    // mode 1); 0 when every track passed.
    int VerifyForPlay(int mask, bool report, int modes);

    void KillTransportTimers();
    void RunTimerAction(int id);
    void OnTimer(int id);
    void StartWaitEndTimer();
    int GetPendingTimer() const { return m_transportTimer; }
    void GoToTop();
    void GoToEnd();
    void SeekForward();
    void SeekBackward();
    void SeekToCursor();
    void OnTransportBackward();
    void OnTransportForward();
    void OnTransportLoop();
    // The key-held seek's end (the period key released).
    void EndKeySeek();
    // The region of the markers handed to the player.
    void ApplyPlayRegion();
    void OnImportHostTempo();
    // Writes the host's tempo records into the master track as one undo step.
    int ImportHostTempos();

    // Cursor following and placement.
    void MoveCursorToPlayTime(uint32_t ms);
    bool SetCursorClock(uint32_t clock, bool follow);
    void OnPlayFinished(uint32_t ms);
    uint32_t CursorMs();
    // The sequence length, or the end of the longest track when that lies later.
    uint32_t SequenceEnd();
    uint32_t ClockToMs(uint32_t clock);
    uint32_t MsToClock(uint32_t ms);

    // What the ReWire link asks of the score window.
    bool BuildDeviceFileData(std::vector<uint8_t>& image);
    void StopForSampleRate() { StopIfPlaying(); }

    // One fresh track wave per track of the sequence, in order (with their play modes).
    void ResetTrackWaves();

    bool IsResumeWait() const { return m_resumeWait; }
    bool IsHostStopped() const { return m_hostStopped; }
    bool GetLoop() const { return m_loop; }
    void SetFollow(bool follow) { m_follow = follow; }

private:
    bool HasPlayWithSynthesisTrack() const;
    // After a seek: follow the cursor, or wait for the resume notice of live tracks.
    void FollowOrWaitAfterSeek();
    uint32_t TopClock() const;
    // The cursor moved by whole measures (held backward or forward); false at the limit.
    bool StepMeasure(bool forward, bool first);
    // The grid point nearest to clock (the host of a ReWire session counts on the grid).
    uint32_t NearestGridClock(uint32_t clock) const;
    void RunHeldLoop(bool forward);
    void StartTransportTimer(int id);
    bool IsFrameDialogOpen() const;
    void OnPanelAction(int code);

    std::unique_ptr<IScoreTimerSource> m_ownTimers;
    bool m_resumeWait = false;
    bool m_hostStopped = false;
    bool m_loop = false;
    uint32_t m_lastHostClock = 0;
    int m_searchPosition = 0;


signals:
    // A popup of the menu resource (menu id, submenu) at a screen point.
    void contextMenuRequested(int menu, int submenu, QPoint globalPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab belong to the piano roll, not to focus changes.
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnCreate();
    void CreateLocalClipboard();
    void CreateUndoManager();
    void ApplySkin();
    ScoreWndResources Skin() const;
    void ScrollPanesBy(int dx, int dy);
    void CreatePanes();
    // After a pane edited the current track: scroll bars, ruler, roll (and the velocity lane).
    void RefreshAfterEdit();
    // Every pane's rectangles from the layout.
    void ApplyPaneRects();
    // The tab bar's and the panel's reaction to a pane result.
    void OnTabBarResult(int result, QPoint point);
    void RefreshTransportReadout() {}
    // Clears the time range when a left click at the area does not keep it.
    void ClearRangeOnClick(int area, QPoint point);
    // A panel button whose click keeps the time range (the first file and edit buttons, transport).
    bool KeepsRangeOnPanel(QPoint point) const;
    QRect VisibleClockSpan() const;
    uint32_t LastSongClock() const;
    void SetHorizontalOffset(int pixels);
    void DrawTimeRange(QPainter& painter);
    // The roll's rubber band or time band while it is dragged.
    void DrawRollBand(QPainter& painter);
    // The view-toggle buttons from the roll's display options.
    void ShowViewToggles();

    ScoreWndServices m_services;
    IPlaybackHost* m_playback = nullptr;
    std::unique_ptr<CScoreDropTarget> m_dropTarget;
    CPnlScrollBar* m_vScroll = nullptr;  // children of the window
    CPnlScrollBar* m_hScroll = nullptr;
    CSkinButton* m_zoomOut = nullptr;
    CSkinButton* m_zoomIn = nullptr;
    CSkinButton* m_corner = nullptr;
    CScoreButtonPanel m_panel;
    CTimeRuler m_ruler;
    CPianoRoll m_roll;
    CCtrlTrackPane m_ctrlPane;
    CTrackTabBar m_tabBar;
    std::unique_ptr<CLocalClipboard> m_clipboard;
    std::unique_ptr<CUndoManager> m_undo;

    int m_leftWidth = kLeftWidth;
    int m_ctrlHeight = kDefaultCtrlHeight;
    int m_zoomIndex = kDefaultZoomIndex;
    QCursor m_cursor{Qt::ArrowCursor};
    ScoreLayout m_layout;
    int m_rowWidth = 0;  // width of the tab-bar row at the last layout
    int m_tabWidth = 0;  // the tab bar's width
    bool m_laidOut = false;

    QPoint m_rightPoint{0, 0};
    uint32_t m_songExtent = kMinSongExtent;
    std::unique_ptr<CSequence> m_sequence;
    int m_modified = 0;
    bool m_follow = true;
    bool m_keySeek = false;
    EditorAutoVibrato m_autoVibrato;
    int m_waitEnd = kDefaultWaitEnd;
    int m_transportTimer = 0;

    int m_dragScrolls = 0;
    std::string m_positionText;
    std::string m_valueText;
    IInputSource* m_dragInput = nullptr;
    bool m_redraw = true;
    QRegion m_dirty;  // invalidated since the last paint, for UpdateNow
    QRect m_timeBand;  // the roll's time band while it is dragged (shown over the graph too)
    QRect m_sashFeedback;  // the sash's drag frame while it is dragged
    ScoreWndResources m_skin;
};
