// The main frame's menus: the menu bar (File, Edit, View, Track, Job, Transport, Setting, Help)
// and the score window's popup menus, built from the command tables below with the items' own
// texts; a text's part after a tab becomes the item's shortcut. Every item runs through
// CMainFrame::OnCommand, which asks the score window first.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <iterator>
#include <vector>

#include "editor/app/EditorApp.h"
#include "editor/app/MainFrame.h"
#include "editor/score/ScoreWnd.h"

namespace {

using Entry = CMainFrame::MenuEntry;
// AddEntries reads these three ids in a table's id column as a separator, the start of a submenu
// titled by the entry's text, and the end of the current submenu. Separators and ends carry no
// text.
constexpr int kSeparator = 0;
constexpr int kSubmenu = -1;
constexpr int kEnd = -2;

// This is only the File menu's head. BuildMenus appends the recent-file slots, a separator and
// Exit after it.
constexpr Entry kFileFirst[] = {
    {CMainFrame::kCmdFileNew, "&New\tCtrl+N"},
    {CMainFrame::kCmdFileOpen, "&Open...\tCtrl+O"},
    {CMainFrame::kCmdImport, "&Import..."},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdSave, "Save(&S)\tCtrl+S"},
    {CScoreWnd::kCmdSaveAs, "Save As(&A)..."},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdWaveExport, "Wave File(&W)..."},
    {kSeparator, nullptr},
};

// Of these items, undo, redo, cut, copy and paste are the ones IsBeepingEditCommand lists. Delete
// and Select All are not among them.
constexpr Entry kEditMenu[] = {
    {CScoreWnd::kCmdUndo, "Undo(&U)\tCtrl+Z"},
    {CScoreWnd::kCmdRedo, "Redo(&R)\tCtrl+Y"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdCut, "Cut(&T)\tCtrl+X"},
    {CScoreWnd::kCmdCopy, "Copy(&C)\tCtrl+C"},
    {CScoreWnd::kCmdPaste, "Paste(&P)\tCtrl+V"},
    {CScoreWnd::kCmdDelete, "Delete(&D)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdSelectAll, "Select All(&A)\tCtrl+A"},
};

constexpr Entry kViewMenu[] = {
    {CScoreWnd::kCmdViewLyrics, "Lyrics(&L)"},
    {CScoreWnd::kCmdViewPhoneme, "Phoneme(&P)"},
    {CScoreWnd::kCmdViewVibrato, "Vibrato(&V)"},
    {CScoreWnd::kCmdViewDynamics, "Dynamics(&D)"},
    {CScoreWnd::kCmdViewAttack, "Attack(&A)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdGridLine, "Grid Line(&G)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdPhonemeTransform, "Phoneme Transformation(&T)"},
    {CScoreWnd::kCmdPhonemeEdit, "Phoneme Edit(&E)..."},
    {CScoreWnd::kCmdUserDictionary, "User Word Dictionary(&C)"},
    {kSeparator, nullptr},
    {CMainFrame::kCmdViewPalette, "&Icon Palette"},
    {CMainFrame::kCmdViewMixer, "&Mixer"},
};

// This table is popup 355. The same three items appear again as the Play Mode submenu inside
// kTrackMenu.
constexpr Entry kPlayModes[] = {
    {CScoreWnd::kCmdPlayWithSynthesis, "Play With Synthesis(&W)"},
    {CScoreWnd::kCmdPlayAfterSynthesis, "Play After Synthesis(&A)"},
    {CScoreWnd::kCmdPlayOff, "Off(&O)"},
};

// This table serves both the Track bar menu and popup 128. The kSubmenu entry opens Play Mode and
// the kEnd entry closes it, so the last three commands land inside the submenu.
constexpr Entry kTrackMenu[] = {
    {CScoreWnd::kCmdTrackManager, "Track Manager(&T)..."},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdTrackAdd, "Add(&A)"},
    {CScoreWnd::kCmdTrackCopy, "Copy(&C)"},
    {CScoreWnd::kCmdTrackDelete, "Delete(&D)..."},
    {CScoreWnd::kCmdTrackRename, "Rename(&R)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdOverlay, "Overlay(&O)"},
    {kSeparator, nullptr},
    {kSubmenu, "Play &Mode"},
    {CScoreWnd::kCmdPlayWithSynthesis, "Play With Synthesis(&W)"},
    {CScoreWnd::kCmdPlayAfterSynthesis, "Play After Synthesis(&A)"},
    {CScoreWnd::kCmdPlayOff, "Off(&O)"},
    {kEnd, nullptr},
};

constexpr Entry kJobMenu[] = {
    {CScoreWnd::kCmdNormalize, "Normalize Notes(&N)..."},
    {CScoreWnd::kCmdVerify, "Verify Data(&V)..."},
    {CScoreWnd::kCmdDynamicsMode, "Dynamics Mode(&D)..."},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdInsertBars, "Insert Bars..."},
    {CScoreWnd::kCmdDeleteBars, "Delete Bars..."},
    {CScoreWnd::kCmdRandomize, "Randomize..."},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdHostTempo, "Import ReWire Host Tempo"},
    {CScoreWnd::kCmdSynthesize, "PAS Track Synthesis"},
};

// Stop through Forward are taken as kCmdPlay + 1 to + 5. The score window's transport ids must
// therefore follow kCmdPlay in this order.
constexpr Entry kTransportMenu[] = {
    {CScoreWnd::kCmdPlay, "Play"},
    {CScoreWnd::kCmdPlay + 1, "Stop"},
    {CScoreWnd::kCmdPlay + 2, "Go to top"},
    {CScoreWnd::kCmdPlay + 3, "Go to end"},
    {CScoreWnd::kCmdPlay + 4, "Backward"},
    {CScoreWnd::kCmdPlay + 5, "Forward"},
    {CScoreWnd::kCmdLoop, "Loop"},
};

constexpr Entry kSettingItems[] = {
    {CScoreWnd::kCmdPreMeasure, "Pre-measure(&F)..."},
    {CScoreWnd::kCmdVibratoSetting, "Vibrato(&V)..."},
    {CScoreWnd::kCmdSingerList, "Singer List(&D)..."},
    {CScoreWnd::kCmdCustomize, "Customize(&C)..."},
};

// These six texts are shared by the Grid and Length rows. Index i becomes kCmdGrid4 + i and
// kCmdLength4 + i, so index 5, "Off", gives 32784 (kCmdGridOff) and 32855 (kCmdLengthOff).
constexpr const char* kGridTexts[] = {"1/4", "1/8", "1/16", "1/32", "1/64", "Off"};

// The popups: 167 the piano roll (0 notes, 1 one icon), 252 the ruler, 313 the control pane's
// graph, 355 the track's play mode, 350 the application's context menu, 176 the control pane's
// tools.
constexpr Entry kRollPopup[] = {
    {CScoreWnd::kCmdSelectAllEvents, "Select All Events(&A)"},
    {CScoreWnd::kCmdDeleteRoll, "Delete(&D)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdPhonemeEdit, "Phoneme Edit(&E)..."},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdGridLine, "Show/Hide Grid Line(&S)"},
};

constexpr Entry kRollIconPopup[] = {
    {CScoreWnd::kCmdDeleteRoll, "Delete(&D)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdAddToPalette, "Add to Icon Palette..."},
};

constexpr Entry kRulerPopup[] = {
    {kSubmenu, "Marker"},
    {CScoreWnd::kCmdStartRegion, "Start Region"},
    {CScoreWnd::kCmdEndRegion, "End Region"},
    {kEnd, nullptr},
};

constexpr Entry kCtrlPopup[] = {
    {CScoreWnd::kCmdDeleteCtrl, "Delete(&D)"},
};

constexpr Entry kCtrlToolPopup[] = {
    {CScoreWnd::kCmdPencilArrow, "Pencil(&W)"},
    {CScoreWnd::kCmdEraserArrow, "Eraser(&E)"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdDeleteCtrl, "Delete(&D)"},
};

constexpr Entry kAppPopup[] = {
    {CScoreWnd::kCmdSynthesize, "PAS Track Synthesis"},
    {kSeparator, nullptr},
    {CScoreWnd::kCmdPencilArrow, "Pencil-Arrow"},
    {CScoreWnd::kCmdEraserArrow, "Eraser-Arrow"},
};

}  // namespace

// A stack holds the menu that entries go into, so submenus nest as deep as the tables open them.
// With frameActions, items go through AddCommand and new submenus are watched. Without it, the
// item is a plain action that keeps its id in data and gets its state once, at build time.
void CMainFrame::AddEntries(QMenu* menu, const MenuEntry* first, const MenuEntry* last, bool frameActions)
{
    std::vector<QMenu*> stack{menu};
    for (const MenuEntry* e = first; e != last; ++e) {
        QMenu* into = stack.back();
        if (e->id == kSeparator) {
            into->addSeparator();
        } else if (e->id == kSubmenu) {
            QMenu* sub = into->addMenu(QString::fromUtf8(e->text));
            if (frameActions) WatchMenu(sub);
            stack.push_back(sub);
        } else if (e->id == kEnd) {
            // A kEnd at the top level is ignored, so an unmatched close leaves later items in the
            // root menu.
            if (stack.size() > 1) stack.pop_back();
        } else if (frameActions) {
            AddCommand(into, e->id, QString::fromUtf8(e->text));
        } else {
            const QString text = QString::fromUtf8(e->text);
            // indexOf gives -1 when there is no tab, and left(-1) returns the whole text. A text
            // without a shortcut is therefore kept as it is.
            QAction* action = into->addAction(text.left(text.indexOf(QLatin1Char('\t'))));
            action->setData(e->id);
            ApplyCommandState(action, UpdateCommand(e->id));
        }
    }
}

void CMainFrame::WatchMenu(QMenu* menu)
{
    // The score window hears that a menu is opening before the rules run, so every item shows the
    // state at the moment of opening.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (m_score) m_score->OnEnterMenuLoop();
        UpdateMenus();
    });
    // Without this, an item disabled at the last opening would keep its shortcut blocked after the
    // menu closed.
    connect(menu, &QMenu::aboutToHide, this, &CMainFrame::EnableAllActions);
}

void CMainFrame::EnableAllActions()
{
    for (auto& [id, action] : m_actions) action->setEnabled(true);
}

bool CMainFrame::IsBeepingEditCommand(int id)
{
    switch (id) {
    case CScoreWnd::kCmdUndo:
    case CScoreWnd::kCmdRedo:
    case CScoreWnd::kCmdCut:
    case CScoreWnd::kCmdCopy:
    case CScoreWnd::kCmdPaste: return true;
    default: return false;
    }
}

void CMainFrame::BuildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    AddEntries(file, std::begin(kFileFirst), std::end(kFileFirst), true);
    // These are kRecentFiles slots with ids kCmdFileMru1 + i, created hidden and with empty text.
    // Nothing here shows them.
    for (int i = 0; i < CEditorApp::kRecentFiles; ++i) {
        AddCommand(file, kCmdFileMru1 + i, QString())->setVisible(false);
    }
    file->addSeparator();
    AddCommand(file, kCmdAppExit, "E&xit");

    QMenu* edit = menuBar()->addMenu("&Edit");
    AddEntries(edit, std::begin(kEditMenu), std::end(kEditMenu), true);
    QMenu* view = menuBar()->addMenu("&View");
    AddEntries(view, std::begin(kViewMenu), std::end(kViewMenu), true);
    QMenu* track = menuBar()->addMenu("&Track");
    AddEntries(track, std::begin(kTrackMenu), std::end(kTrackMenu), true);
    QMenu* job = menuBar()->addMenu("&Job");
    AddEntries(job, std::begin(kJobMenu), std::end(kJobMenu), true);
    QMenu* transport = menuBar()->addMenu("T&ransport");
    AddEntries(transport, std::begin(kTransportMenu), std::end(kTransportMenu), true);

    // Setting is the bar's item 6 and Skin its item 4: the skin list goes there.
    m_settingMenu = menuBar()->addMenu("&Setting");
    QMenu* tool = m_settingMenu->addMenu("&Tool");
    AddCommand(tool, kCmdArrow, "Arrow", true);
    AddCommand(tool, kCmdPencil, "Pencil(&W)", true);
    AddCommand(tool, kCmdEraser, "Eraser(&E)", true);
    QMenu* pencil = m_settingMenu->addMenu("&Pencil");
    const char* lengths[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"};
    // Here i picks both the text and the id. For example, i = 3 gives "1/8" as command 32819.
    for (int i = 0; i < 7; ++i) AddCommand(pencil, kCmdPencil1 + i, lengths[i], true);
    pencil->addSeparator();
    AddCommand(pencil, kCmdPencilTriplet, "Triplet", true);
    AddCommand(pencil, kCmdPencilDot, "Dot", true);
    QMenu* grid = m_settingMenu->addMenu("&Grid");
    QMenu* length = m_settingMenu->addMenu("&Length");
    // One loop builds the Grid and Length rows together, so the two menus keep the same six rows
    // in the same order.
    for (int i = 0; i < 6; ++i) {
        AddCommand(grid, kCmdGrid4 + i, kGridTexts[i], true);
        AddCommand(length, kCmdLength4 + i, kGridTexts[i], true);
    }
    grid->addSeparator();
    length->addSeparator();
    AddCommand(grid, kCmdGridTriplet, "Triplet", true);
    AddCommand(length, kCmdLengthTriplet, "Triplet", true);
    // m_skinMenu is set before BuildSkinMenu runs, because that method fills this submenu.
    m_skinMenu = m_settingMenu->addMenu("S&kin");
    BuildSkinMenu();
    m_settingMenu->addSeparator();
    AddEntries(m_settingMenu, std::begin(kSettingItems), std::end(kSettingItems), true);
    m_settingMenu->addSeparator();
    QMenu* audio = m_settingMenu->addMenu("&AUDIO");
    AddCommand(audio, kCmdAudioEngine, "Synthesis Engine...");
    AddCommand(audio, kCmdAudioDevice, "Device...");
    AddCommand(audio, kCmdAudioWave, "Wave...");
    QMenu* midi = m_settingMenu->addMenu("&MIDI");
    AddCommand(midi, kCmdMidiResolution, "Resolution...");
    AddCommand(midi, kCmdMidiOption, "Option...");

    QMenu* help = menuBar()->addMenu("&Help");
    AddCommand(help, kCmdHelpContents, "&Contents and Index");
    help->addSeparator();
    AddCommand(help, kCmdAbout, "&About CANTORIX Editor...");

    // Each menu and submenu built here gets the open and close handlers. The Play Mode submenu of
    // kTrackMenu is already watched inside AddEntries.
    for (QMenu* menu : {file, edit, view, track, job, transport, m_settingMenu, tool, pencil, grid, length, m_skinMenu,
                        audio, midi, help}) {
        WatchMenu(menu);
    }
    // With no score window (as in tests), popup requests have no source and are not connected.
    if (m_score) {
        connect(m_score, &CScoreWnd::contextMenuRequested, this,
                [this](int menu, int submenu, QPoint point) { ShowPopupMenu(menu, submenu, point); });
    }
}

// The submenu number matters only for menu 167, where 1 selects the one-icon popup. Menu 128
// reuses the Track table but without frame actions, so its items are plain actions whose state is
// fixed when built. An unknown menu returns nullptr.
std::unique_ptr<QMenu> CMainFrame::BuildPopupMenu(int menu, int submenu)
{
    auto popup = std::make_unique<QMenu>();
    auto add = [&](const auto& entries) { AddEntries(popup.get(), std::begin(entries), std::end(entries), false); };
    switch (menu) {
    case 167: submenu == 1 ? add(kRollIconPopup) : add(kRollPopup); break;
    case 252: add(kRulerPopup); break;
    case 313: add(kCtrlPopup); break;
    case 176: add(kCtrlToolPopup); break;
    case 128: add(kTrackMenu); break;
    case 355: add(kPlayModes); break;
    case 350: add(kAppPopup); break;
    default: return nullptr;
    }
    return popup;
}

void CMainFrame::ShowPopupMenu(int menu, int submenu, QPoint globalPoint)
{
    // The score window hears about the menu loop before BuildPopupMenu runs the rules. This is the
    // same order WatchMenu keeps for the bar's menus.
    if (m_score) m_score->OnEnterMenuLoop();
    std::unique_ptr<QMenu> popup = BuildPopupMenu(menu, submenu);
    if (!popup) return;
    // exec blocks until an item is chosen or the popup is dismissed, and the popup is destroyed
    // when this method returns.
    const int id = CScoreWnd::ActionCommand(popup->exec(globalPoint));
    // The score repaints before the chosen command runs. An id of 0 runs nothing.
    if (m_score) m_score->update();
    if (id != 0) OnCommand(id);
}
