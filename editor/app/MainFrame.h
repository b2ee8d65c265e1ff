// The editor's one top-level window: the score window is its only child (the central widget);
// it owns the two floating tool windows (icon palette, mixer), offers every command to the score
// window before its own handlers and then the application's, keeps the Setting menu's edit-tool
// choices (tool, pencil length with Dot and Triplet, grid, length unit) with their update rules,
// sets the title, opens dropped sequence files, records the window placements for the settings
// file, opens the help pages and keeps a status line under the score. Menu rules, placements
// and drops are members that work on a window that is never shown, so tests drive them
// directly. GUI thread only; failures are message boxes through the platform, and a refused
// command changes nothing.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/app/AppSettings.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageQueue.h"

class CEditorApp;
class CIconPaletteDlg;
class CMixerWnd;
class CScoreWnd;
class CScoreSequenceFiles;
class CSequence;
class QAction;
class QIcon;
class QMenu;

// What a command's update rule says: enabled, checked, and whether the check is a radio mark.
struct CmdUIState {
    bool enabled = true;
    bool checked = false;
    bool radio = false;
    bool handled = false;  // some rule spoke for the command
    bool operator==(const CmdUIState&) const = default;
};

class CMainFrame : public QMainWindow, public IMainFrameHost, public cx::PostTarget {
    Q_OBJECT

public:
    // Commands of the frame and the application.
    enum Command : int {
        kCmdFileNew = 57600,
        kCmdFileOpen = 57601,
        kCmdFileSave = 57603,
        kCmdFileSaveAs = 57604,
        kCmdFileMru1 = 57616,
        kCmdFileMru16 = 57631,
        kCmdAppExit = 57665,
        kCmdAbout = 57664,
        kCmdHelpIndex = 57666,
        kCmdHelpFinder = 57667,
        kCmdHelpUsing = 57668,
        kCmdHelpContents = 57671,
        kCmdImport = 32786,
        kCmdGrid4 = 32779,   // 32779..32784: 1/4 .. 1/64, Off
        kCmdGridOff = 32784,
        kCmdGridTriplet = 32785,
        kCmdArrow = 32798,
        kCmdPencil = 32800,
        kCmdEraser = 32801,
        kCmdPencil1 = 32816,  // 32816..32822: 1/1 .. 1/64
        kCmdPencil64 = 32822,
        kCmdPencilTriplet = 32823,
        kCmdPencilDot = 32824,
        kCmdViewPalette = 32845,
        kCmdLength4 = 32850,  // 32850..32855: 1/4 .. 1/64, Off
        kCmdLengthOff = 32855,
        kCmdLengthTriplet = 32856,
        kCmdViewMixer = 32938,
        kCmdMidiResolution = 32964,
        kCmdMidiOption = 32965,
        kCmdAudioEngine = 32966,
        kCmdAudioDevice = 32967,
        kCmdAudioWave = 32968,
        kCmdSkinDefault = 32970,  // 32971 + i: the i-th skin of the skin list
        kCmdSkinLast = 32986,
    };
    // Help commands of WinHelp.
    enum HelpCommand : int { kHelpContext = 1, kHelpIndex = 3, kHelpHelpOnHelp = 4, kHelpFinder = 11 };

    struct ToolRecord {
        int tool = kCmdArrow;
        int pencilLength = 0;  // 0 none
        bool dot = false;
        bool triplet = false;
        bool operator==(const ToolRecord&) const = default;
    };
    // The grid and the length unit share one record shape.
    struct GridRecord {
        int command = 0;
        bool triplet = false;
        bool off = false;
        bool operator==(const GridRecord&) const = default;
    };

    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;
    static constexpr int kMinTrackWidth = 640;
    static constexpr int kMinTrackHeight = 480;
    static constexpr int kPaletteWidth = 343;
    static constexpr int kPaletteHeight = 269;
    static constexpr int kIconWidth = 32;  // the system's icon width, the mixer's edge margin
    // Show commands as the settings file keeps them.
    static constexpr int kSwHide = 0;
    static constexpr int kSwShowNormal = 1;
    static constexpr int kSwShowMaximized = 3;
    static constexpr int kSwShow = 5;

    // The application may be null (tests): its commands, save question and placements are then
    // left out. The skin source and settings may be null too.
    CMainFrame(CEditorApp* app, const ScoreWndServices& services, QWidget* parent = nullptr);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    CScoreWnd* GetScoreWnd() const { return m_score; }
    CIconPaletteDlg* GetIconPalette() const { return m_palette; }
    CMixerWnd* GetMixer() const { return m_mixer; }

    // ---- document forwarders (the score window's result)
    bool NewSequence();
    bool OpenSequenceFile(const std::string& path);
    bool OpenBlockFile(const std::string& path);
    bool ImportSequenceFile(const std::string& path);
    bool SaveModified();
    const std::string& GetDocumentPath() const;
    // Whether a sequence has content: a note or icon, a singer after clock 0, or a break-point
    // list with points.
    static bool HasContent(const CSequence& sequence);
    // The path after its last '/', or "Untitled%d".
    std::string GetDocumentTitle() const;

    // ---- commands
    // Offers the command to the score window, then the frame, then the application.
    bool OnCommand(int id);
    CmdUIState UpdateCommand(int id) const;
    // Runs every menu action's update rule (as a menu does before it opens).
    void UpdateMenus();
    // After a menu closed its items are enabled again: a shortcut then reaches OnCommand, which
    // asks the rule afresh.
    void EnableAllActions();
    // The popup menus of the score window (menu resource id, submenu), with their rules run.
    std::unique_ptr<QMenu> BuildPopupMenu(int menu, int submenu);
    // Shows one at a screen point and runs the chosen command.
    void ShowPopupMenu(int menu, int submenu, QPoint globalPoint);
    // Undo, redo, cut, copy and paste: a disabled one beeps when its key is pressed.
    static bool IsBeepingEditCommand(int id);
    // Items of one of the command tables: {id, text}; id 0 a separator, -1 opens a submenu
    // titled text, -2 closes it.
    struct MenuEntry {
        int id;
        const char* text;
    };
    QAction* Action(int id) const;
    QMenu* SkinMenu() const { return m_skinMenu; }
    void UpdateRecentFileMenu();

    const ToolRecord& GetToolSettings() const { return m_tool; }
    GridRecord GetGridSettings() const { return m_grid; }
    GridRecord GetLengthSettings() const { return m_length; }
    // 480 / t = 1, 2, 4, 8, 16 or 480 gives the row's command; anything else 0.
    static int GridCommandFromTicks(int ticks);
    static int LengthCommandFromTicks(int ticks);
    // The grid step a record stands for: 1 when off, else 480 / divisor, two thirds with triplet.
    static int GridStep(const GridRecord& record, bool lengthUnit);

    // ---- IMainFrameHost
    void UpdateTitle(const std::string& documentTitle, bool modified) override;
    void ShowStatusText(const std::string& text) override;
    void SendCommand(int id) override { OnCommand(id); }
    void PostCommand(int id) override;
    int GetToolCommand() const override { return m_tool.tool; }
    void SetToolCommand(int id) override;

    // ---- cx::PostTarget: the engine's and the player's notifications, delivered on this thread.
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // ---- floating windows and placements
    // The screen the placements are checked against (the primary screen's size by default).
    void SetScreenSize(const QSize& size) { m_screen = size; }
    QSize ScreenSize() const;
    // Where the palette goes: the stored rectangle, or 343 x 269 at the frame's bottom-right
    // corner when it is empty; moved to (0, 0) keeping its size when it lies off the screen.
    static QRect PlacePalette(const QRect& stored, const QRect& frame, const QSize& screen);
    // Where the mixer goes (stored not empty): moved to (0, 0) keeping its size when off screen.
    static QRect PlaceMixer(const QRect& stored, const QSize& screen);
    int CreateIconPalette();
    bool CreateMixer(const QIcon& icon);
    // Shows the frame at its stored place (the default size when the rectangle is empty).
    void ShowAtPlacement(const tagWindowPlacements& placements);
    // The placements that closing records (show 5 when minimised).
    tagWindowPlacements CollectPlacements(const tagWindowPlacements& before) const;
    bool IsPaletteShown() const { return m_paletteShown; }
    bool IsMixerShown() const { return m_mixerShown; }
    // After a drag that hid the floating windows: shows each hidden one again.
    void RestoreHiddenPopups(QWidget* window);
    static bool s_paletteHiddenByDrag;
    static bool s_mixerHiddenByDrag;

    // ---- dropped files: the first file; a "mid" file (any case) opens after the save question.
    bool OnDropFiles(const std::vector<std::string>& paths);

    // ---- help
    // The help folder (the program folder's "help" by default).
    void SetHelpFolder(const std::filesystem::path& folder) { m_helpFolder = folder; }
    const std::filesystem::path& HelpFolder() const { return m_helpFolder; }
    // Opens a page, false when nothing could show it; tests record it (the desktop's opener
    // through QDesktopServices otherwise).
    std::function<bool(const std::filesystem::path&)> m_openHelpPage;
    // false when nothing was shown (a missing help folder, and a page that no opener took, are
    // reported).
    bool WinHelp(int command, uint32_t data = 0);

    // Skins: the Skin sub-menu rebuilt from the skin list; a skin command loads its skin.
    void BuildSkinMenu();
    bool SelectSkin(int id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void BuildMenus();
    QAction* AddCommand(QMenu* menu, int id, const QString& text, bool checkable = false);
    void AddEntries(QMenu* menu, const MenuEntry* first, const MenuEntry* last, bool frameActions);
    void WatchMenu(QMenu* menu);
    static void ApplyCommandState(QAction* action, const CmdUIState& state);
    bool OnFrameCommand(int id);
    CmdUIState UpdateFrameCommand(int id) const;
    void ApplyTool();
    void ApplyPencilLength();
    void ApplyGrid();
    void ApplyLengthUnit();
    bool HasTimeRange() const;
    void TogglePopup(QWidget* window, bool& shown);
    void OnPlayerNotify(uint32_t message, uintptr_t wParam, intptr_t lParam);

    CEditorApp* m_app;
    std::unique_ptr<CScoreSequenceFiles> m_ownFiles;
    ScoreWndServices m_services;
    CScoreWnd* m_score = nullptr;
    CIconPaletteDlg* m_palette = nullptr;
    CMixerWnd* m_mixer = nullptr;
    bool m_paletteShown = false;
    bool m_mixerShown = false;
    ToolRecord m_tool;
    GridRecord m_grid;
    GridRecord m_length;
    std::map<int, QAction*> m_actions;
    QMenu* m_settingMenu = nullptr;
    QMenu* m_skinMenu = nullptr;
    QSize m_screen;
    std::filesystem::path m_helpFolder;
};
