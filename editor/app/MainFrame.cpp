/*
 * The main window that hosts the score window and the menus, and routes each command id first to
 * the score window, then to its own tool, pencil, grid, length, view and skin handling, then to
 * the application. UpdateCommand asks in the same order for enable and check state, and OnCommand
 * checks that state before acting, so a disabled command does nothing. The frame keeps the tool,
 * pencil, grid and length-unit records and pushes each to the score window through its Apply
 * methods after every change. It also creates the floating icon palette and mixer, places them
 * from the application's stored placements and writes the placements back on close. It opens a
 * dropped .mid file and shows help pages from the program's help folder. Post queues player and
 * panel notices onto the frame's event loop, and OnPlayerNotify hands them on.
 */
#include "editor/app/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "editor/app/EditorApp.h"
#include "editor/app/IconPaletteDlg.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/ScoreSequenceFiles.h"
#include "editor/app/SkinManager.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"

// Shared by every frame. RestoreHiddenPopups shows each window whose flag is set, then clears both
// flags.
bool CMainFrame::s_paletteHiddenByDrag = false;
bool CMainFrame::s_mixerHiddenByDrag = false;

namespace {

// Divisors of 480 ticks for the five grid commands from kCmdGrid4 on, in order. Index i gives a
// step of 480 / kGridDivisors[i], so index 3 is 60 ticks.
constexpr int kGridDivisors[] = {1, 2, 4, 8, 16};

// Edge coordinates become a QRect of width right - left; ToWndRect is the exact inverse. {10, 20,
// 110, 70} becomes 100x50 at (10, 20) and back.
QRect ToQRect(const tagWndRect& r)
{
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

tagWndRect ToWndRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The last dot must lie in the final path component, and the extension is compared in lower case.
// "a/song.MID" passes; "dir.mid/song" and "song" fail. Only '/' counts as a separator.
bool IsMidExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "mid";
}

}  // namespace

CMainFrame::CMainFrame(CEditorApp* app, const ScoreWndServices& services, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_services(services)
{
    setWindowTitle("CANTORIX Editor");
    setMinimumSize(kMinTrackWidth, kMinTrackHeight);
    resize(kDefaultWidth, kDefaultHeight);
    // WinHelp looks up every page in this folder.
    m_helpFolder = cx::ProgramFolder() / "help";
    // The services handed to the score window point back at this frame, so they must be complete
    // before the score window is built.
    m_services.mainFrame = this;
    // Without the application's files the frame reads and writes with a file object of its own.
    if (!m_services.files) {
        m_ownFiles = std::make_unique<CScoreSequenceFiles>(app);
        m_services.files = m_ownFiles.get();
    }
    m_score = new CScoreWnd(m_services, this);
    setCentralWidget(m_score);
    // The status line that tells what the last edit could not do (a lyric its singer cannot say).
    statusBar()->setSizeGripEnabled(false);
    BuildMenus();
    // The edit settings the score window starts with: no pencil length, grid and length 1/32.
    m_grid.command = GridCommandFromTicks(60);
    m_length.command = LengthCommandFromTicks(60);
    // The score window exists by now; each Apply call does nothing without it.
    ApplyTool();
    ApplyPencilLength();
    ApplyGrid();
    ApplyLengthUnit();
}

CMainFrame::~CMainFrame()
{
    // The floating windows go before the score window they report to.
    delete m_palette;
    m_palette = nullptr;
    delete m_mixer;
    m_mixer = nullptr;
}

// ---- menus

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, bool checkable)
{
    // "Save(&S)\tCtrl+S": the part after the tab is the item's shortcut.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    QAction* action = menu->addAction(tab < 0 ? text : text.left(tab));
    if (tab >= 0) action->setShortcut(QKeySequence(text.mid(tab + 1)));
    action->setCheckable(checkable);
    // The id goes both on the action and into m_actions, which UpdateMenus walks. A repeated id
    // replaces the map entry, but the earlier action stays in its menu.
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    return action;
}

void CMainFrame::BuildSkinMenu()
{
    // The old skin items' map entries go first, because clear() deletes the menu's own actions and
    // the map would keep pointers to deleted actions.
    for (auto it = m_actions.begin(); it != m_actions.end();) {
        if (it->first >= kCmdSkinDefault && it->first <= kCmdSkinLast) {
            it = m_actions.erase(it);
        } else {
            ++it;
        }
    }
    m_skinMenu->clear();
    AddCommand(m_skinMenu, kCmdSkinDefault, "Default", true);
    std::vector<std::string> names;
    theSkinManager.GetSkinNames(names);
    // Skin i gets id kCmdSkinDefault + 1 + i. Names that would pass kCmdSkinLast get no item.
    for (size_t i = 0; i < names.size() && kCmdSkinDefault + 1 + static_cast<int>(i) <= kCmdSkinLast; ++i) {
        AddCommand(m_skinMenu, kCmdSkinDefault + 1 + static_cast<int>(i), QString::fromStdString(names[i]), true);
    }
}

void CMainFrame::UpdateRecentFileMenu()
{
    // Without the application every recent-file item is hidden.
    const std::vector<std::string> empty;
    const std::vector<std::string>& files = m_app ? m_app->GetRecentFiles() : empty;
    for (int i = 0; i < CEditorApp::kRecentFiles; ++i) {
        QAction* action = Action(kCmdFileMru1 + i);
        if (!action) continue;
        const bool present = static_cast<size_t>(i) < files.size();
        action->setVisible(present);
        // "&1 path" makes the digit the item's mnemonic. Items past the list's end stay hidden
        // with their old text.
        if (present) action->setText(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i])));
    }
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateMenus()
{
    UpdateRecentFileMenu();
    // Every registered command's rule is asked again, in the order of UpdateCommand.
    for (auto& [id, action] : m_actions) ApplyCommandState(action, UpdateCommand(id));
}

void CMainFrame::ApplyCommandState(QAction* action, const CmdUIState& state)
{
    action->setEnabled(state.enabled);
    // The state can make an action checkable but never turns checkability off. Actions that are
    // not checkable keep their check mark untouched.
    if (state.checked || state.radio) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(state.checked);
}

// ---- command routing

bool CMainFrame::OnCommand(int id)
{
    // A command its rule disables does nothing (its menu item may have been enabled when the
    // rule last ran); the held edit keys beep.
    if (!UpdateCommand(id).enabled) {
        if (IsBeepingEditCommand(id)) cx::MessageBeep(cx::MB_OK);
        return true;
    }
    // The first handler that takes the id wins. A disabled command also counts as handled.
    if (m_score && m_score->OnCommand(id)) return true;
    if (OnFrameCommand(id)) return true;
    return m_app && m_app->OnCommand(id);
}

CmdUIState CMainFrame::UpdateCommand(int id) const
{
    if (m_score) {
        const CScoreWnd::CommandUI ui = m_score->UpdateCommandUI(id);
        // A score-window answer is always marked handled, whatever the score window's own flag
        // held.
        if (ui.handled) return {ui.enabled, ui.checked, ui.radio, true};
    }
    CmdUIState state = UpdateFrameCommand(id);
    if (state.handled) return state;
    // enabled starts true, so the application's rule only has to clear it.
    bool enabled = true;
    if (m_app && m_app->UpdateCommand(id, enabled)) {
        state.enabled = enabled;
        state.handled = true;
    }
    // Nobody handled the id; the frame's unhandled state goes back as it is.
    return state;
}

bool CMainFrame::HasTimeRange() const
{
    return m_score && m_score->HasTimeRange();
}

bool CMainFrame::OnFrameCommand(int id)
{
    if (id == kCmdArrow || id == kCmdPencil || id == kCmdEraser) {
        m_tool.tool = id;
        ApplyTool();
        return true;
    }
    if (id >= kCmdPencil1 && id <= kCmdPencil64) {
        // Choosing the pencil length that is already selected clears it to 0. Triplet and dot
        // below then stay inert.
        m_tool.pencilLength = m_tool.pencilLength == id ? 0 : id;
        ApplyPencilLength();
        return true;
    }
    if (id == kCmdPencilTriplet) {
        // Triplet and dot need a pencil length and exclude each other: turning one on turns the
        // other off.
        if (m_tool.pencilLength == 0) return true;
        m_tool.triplet = !m_tool.triplet;
        if (m_tool.triplet) m_tool.dot = false;
        ApplyPencilLength();
        return true;
    }
    if (id == kCmdPencilDot) {
        if (m_tool.pencilLength == 0) return true;
        m_tool.dot = !m_tool.dot;
        if (m_tool.dot) m_tool.triplet = false;
        ApplyPencilLength();
        return true;
    }
    // One loop serves the grid and the length unit alike. Each family's ids run from its first
    // command up to its triplet command, and the off id lies within that range.
    for (const bool lengthUnit : {false, true}) {
        GridRecord& record = lengthUnit ? m_length : m_grid;
        const int first = lengthUnit ? kCmdLength4 : kCmdGrid4;
        const int off = lengthUnit ? kCmdLengthOff : kCmdGridOff;
        const int triplet = lengthUnit ? kCmdLengthTriplet : kCmdGridTriplet;
        if (id < first || id > triplet) continue;
        // While the score window has a time range these commands are ignored, matching the
        // disabled state that UpdateFrameCommand reports.
        if (HasTimeRange()) return true;  // disabled
        if (id == off) {
            record.off = !record.off;
        } else if (id == triplet) {
            if (record.off) return true;  // disabled
            record.triplet = !record.triplet;
        } else {
            // Any other id in the range is a step choice and ends the off state.
            record.command = id;
            record.off = false;
        }
        lengthUnit ? ApplyLengthUnit() : ApplyGrid();
        return true;
    }
    switch (id) {
    case kCmdViewPalette:
        // The palette and mixer toggles are ignored during a time range, and do nothing before the
        // windows exist.
        if (!HasTimeRange()) TogglePopup(m_palette, m_paletteShown);
        return true;
    case kCmdViewMixer:
        if (!HasTimeRange()) TogglePopup(m_mixer, m_mixerShown);
        return true;
    // close() runs closeEvent, which may still refuse.
    case kCmdAppExit: close(); return true;
    default: break;
    }
    if (id >= kCmdSkinDefault && id <= kCmdSkinLast) {
        SelectSkin(id);
        return true;
    }
    return false;
}

CmdUIState CMainFrame::UpdateFrameCommand(int id) const
{
    CmdUIState s;
    s.handled = true;
    const bool range = HasTimeRange();
    if (id >= kCmdArrow && id <= kCmdEraser) {
        s.enabled = id != kCmdArrow + 1;  // the gap in the range is not a tool
        s.checked = m_tool.tool == id;
        s.radio = true;
        return s;
    }
    // Pencil lengths are radio items that are always enabled.
    if (id >= kCmdPencil1 && id <= kCmdPencil64) {
        s.checked = m_tool.pencilLength == id;
        s.radio = true;
        return s;
    }
    if (id == kCmdPencilTriplet || id == kCmdPencilDot) {
        s.enabled = m_tool.pencilLength != 0;
        // A cleared pencil length shows both triplet and dot unchecked, whatever their stored
        // flags hold.
        s.checked = s.enabled && (id == kCmdPencilTriplet ? m_tool.triplet : m_tool.dot);
        return s;
    }
    for (const bool lengthUnit : {false, true}) {
        const GridRecord& record = lengthUnit ? m_length : m_grid;
        const int first = lengthUnit ? kCmdLength4 : kCmdGrid4;
        const int off = lengthUnit ? kCmdLengthOff : kCmdGridOff;
        const int triplet = lengthUnit ? kCmdLengthTriplet : kCmdGridTriplet;
        if (id < first || id > triplet) continue;
        if (id == triplet) {
            s.enabled = !range && !record.off;
            s.checked = record.triplet;
            return s;
        }
        s.enabled = !range;
        s.radio = true;
        // While off, only the off item is checked; otherwise the item equal to the record's
        // command is.
        s.checked = record.off ? id == off : id == record.command;
        return s;
    }
    if (id == kCmdViewPalette || id == kCmdViewMixer) {
        const QWidget* window = id == kCmdViewPalette ? static_cast<const QWidget*>(m_palette) : m_mixer;
        s.enabled = !range;
        // The check follows the window's real visibility, not the shown flag.
        s.checked = window && window->isVisible();
        return s;
    }
    if (id >= kCmdSkinDefault && id <= kCmdSkinLast) {
        const std::string& active = theSkinManager.GetSkinName();
        if (id == kCmdSkinDefault) {
            s.checked = active == CSkinManager::kDefaultSkin;
        } else {
            QAction* action = Action(id);
            // A skin item is checked when its menu text equals the active skin's name.
            s.checked = action && action->text().toStdString() == active;
        }
        s.radio = true;
        return s;
    }
    s.handled = false;
    return s;
}

int CMainFrame::GridCommandFromTicks(int ticks)
{
    // Only exact divisors of 480 map. 120 ticks gives divisor 4, index 2, kCmdGrid4 + 2. 1 tick
    // gives kCmdGridOff. 7 ticks (no divisor) and 96 ticks (divisor 5, not in the table) give 0.
    if (ticks <= 0 || 480 % ticks != 0) return 0;
    const int divisor = 480 / ticks;
    for (int i = 0; i < 5; ++i) {
        if (kGridDivisors[i] == divisor) return kCmdGrid4 + i;
    }
    return divisor == 480 ? kCmdGridOff : 0;
}

int CMainFrame::LengthCommandFromTicks(int ticks)
{
    const int grid = GridCommandFromTicks(ticks);
    // Keeps the grid command's offset from kCmdGrid4, so 60 ticks gives kCmdLength4 + 3. 0 stays
    // 0.
    return grid == 0 ? 0 : grid - kCmdGrid4 + kCmdLength4;
}

int CMainFrame::GridStep(const GridRecord& record, bool lengthUnit)
{
    // Off steps by single ticks. Index 5 uses divisor 480, also one tick. Any other index outside
    // the table falls back to divisor 8, 60 ticks.
    if (record.off) return 1;
    const int index = record.command - (lengthUnit ? kCmdLength4 : kCmdGrid4);
    int divisor = 8;
    if (index >= 0 && index < 5) {
        divisor = kGridDivisors[index];
    } else if (index == 5) {
        divisor = 480;
    }
    const int step = 480 / divisor;
    // A triplet takes two thirds of the step, e.g. 60 becomes 40 and 120 becomes 80.
    return record.triplet ? step * 2 / 3 : step;
}

// Each Apply pushes one record to the score window, and does nothing before it exists.
void CMainFrame::ApplyTool()
{
    if (m_score) m_score->SetTool(m_tool.tool);
}

void CMainFrame::ApplyPencilLength()
{
    if (m_score) m_score->SetPencilLength(m_tool.pencilLength, m_tool.dot, m_tool.triplet);
}

void CMainFrame::ApplyGrid()
{
    if (m_score) m_score->SetGrid({m_grid.command, m_grid.triplet, m_grid.off});
}

void CMainFrame::ApplyLengthUnit()
{
    if (m_score) m_score->SetLengthUnit({m_length.command, m_length.triplet, m_length.off});
}

void CMainFrame::SetToolCommand(int id)
{
    // Sets the tool directly, without OnCommand's enable check; other ids are ignored.
    if (id == kCmdArrow || id == kCmdPencil || id == kCmdEraser) {
        m_tool.tool = id;
        ApplyTool();
    }
}

void CMainFrame::PostCommand(int id)
{
    // Runs on a later event-loop pass. The enable check happens then, not when the command is
    // posted.
    QTimer::singleShot(0, this, [this, id] { OnCommand(id); });
}

bool CMainFrame::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Returns whether the call could be queued. OnPlayerNotify runs later in the frame's event
    // loop.
    return QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { OnPlayerNotify(message, wParam, lParam); }, Qt::QueuedConnection);
}

void CMainFrame::OnPlayerNotify(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The score window follows the player and acts on the panel's events; it hands each notice on.
    if (message == CPlaybackManager::kPlayNotifyMessage) {
        if (m_score) {
            m_score->OnPlayerNotify(static_cast<int>(wParam), static_cast<uint32_t>(lParam));
        } else if (m_app) {
            // Without a score window, play notices go straight to the playback manager; panel
            // events are dropped.
            m_app->GetPlaybackManager().OnPlayNotify(static_cast<int>(wParam), static_cast<uint32_t>(lParam));
        }
    } else if (message >= CPlaybackManager::kFirstPanelEvent && message <= CPlaybackManager::kLastPanelEvent && m_score) {
        m_score->OnPanelMessage(message, wParam, lParam);
    }
}

void CMainFrame::ShowStatusText(const std::string& text)
{
    // An empty text clears the status line.
    if (text.empty()) {
        statusBar()->clearMessage();
    } else {
        statusBar()->showMessage(QString::fromStdString(text));
    }
}

void CMainFrame::UpdateTitle(const std::string& documentTitle, bool modified)
{
    char text[512];
    // snprintf cuts the title at 511 bytes. '*' marks a modified document, otherwise a space
    // stands there.
    std::snprintf(text, sizeof text, "CANTORIX Editor - %s %c", documentTitle.c_str(), modified ? '*' : ' ');
    const QString title = QString::fromUtf8(text);
    // An unchanged title is left alone.
    if (windowTitle() != title) setWindowTitle(title);
}

// ---- skins

bool CMainFrame::SelectSkin(int id)
{
    // A skin's name is its menu item's text, so the text must match the skin manager's name.
    std::string name = CSkinManager::kDefaultSkin;
    if (id != kCmdSkinDefault) {
        QAction* action = Action(id);
        if (!action) return false;
        name = action->text().toStdString();
    }
    // Picking the active skin succeeds without loading. A failed load returns false without
    // repainting.
    if (name == theSkinManager.GetSkinName()) return true;
    if (!theSkinManager.LoadSkin(name.c_str())) return false;
    if (m_score) m_score->update();
    return true;
}

// ---- the document

std::string CMainFrame::GetDocumentTitle() const
{
    return m_score ? m_score->GetDocumentTitle() : std::string();
}

const std::string& CMainFrame::GetDocumentPath() const
{
    // The static empty string keeps the returned reference valid when there is no score window.
    static const std::string none;
    return m_score ? m_score->GetPathName() : none;
}

bool CMainFrame::HasContent(const CSequence& sequence)
{
    // True when any track has an event other than a singer event, or a singer event after position
    // 0. It is also true when any breakpoint list from id 1 to kTremoloDepthList is non-empty. A
    // sequence without tracks has no content.
    TrackPosition position = sequence.GetHeadObjectPosition();
    while (CSequenceObject* track = sequence.GetNextObject(position)) {
        // A fresh view per track walks that track's events from its start.
        CCsqEvent view;
        view.Attach(track);
        view.SeekToBegin();
        for (uint32_t kind = view.GetNext(); kind != kStatusAfterLast; kind = view.GetNext()) {
            if (kind != kEventSinger || view.GetPosition() > 0) return true;
        }
        for (int id = 1; id <= CSequenceObject::kTremoloDepthList; ++id) {
            const CBreakPointList* list = track->GetBreakPointList(id);
            if (list && !list->empty()) return true;
        }
    }
    return false;
}

// The document's operations are the score window's.
bool CMainFrame::NewSequence()
{
    return m_score && m_score->NewSequence();
}

bool CMainFrame::OpenSequenceFile(const std::string& path)
{
    return m_score && m_score->OpenSequenceFile(path);
}

bool CMainFrame::OpenBlockFile(const std::string& path)
{
    return m_score && m_score->OpenBlockFile(path);
}

bool CMainFrame::ImportSequenceFile(const std::string& path)
{
    return m_score && m_score->ImportSequenceFile(path);
}

bool CMainFrame::SaveModified()
{
    // Without a score window there is nothing to save, and the save counts as done.
    return !m_score || m_score->SaveModified();
}

// ---- floating windows and placements

QSize CMainFrame::ScreenSize() const
{
    // A valid m_screen overrides the primary screen. Without any screen the default frame size
    // stands in.
    if (m_screen.isValid()) return m_screen;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(kDefaultWidth, kDefaultHeight);
}

QRect CMainFrame::PlacePalette(const QRect& stored, const QRect& frame, const QSize& screen)
{
    QRect rect = stored;
    // Without a stored rect, the palette takes its default size at the frame's bottom-right
    // corner.
    if (rect.isEmpty()) {
        rect = QRect(0, 0, kPaletteWidth, kPaletteHeight);
        rect.moveBottomRight(frame.bottomRight());
    }
    const int right = rect.x() + rect.width();
    // A rect too far off screen moves to (0, 0) and keeps its size. For example, on a 1920x1080
    // screen a left edge at 1918 is past 1916 and is moved.
    if (right < 4 || rect.x() > screen.width() - 4 || rect.y() < 0 || rect.y() > screen.height() - 4) {
        rect.moveTo(0, 0);
    }
    return rect;
}

QRect CMainFrame::PlaceMixer(const QRect& stored, const QSize& screen)
{
    QRect rect = stored;
    // The same test as the palette's, with kIconWidth as the horizontal margin. An empty rect is
    // not replaced here.
    const int right = rect.x() + rect.width();
    if (right < kIconWidth || rect.x() > screen.width() - kIconWidth || rect.y() < 0 ||
        rect.y() > screen.height() - 4) {
        rect.moveTo(0, 0);
    }
    return rect;
}

int CMainFrame::CreateIconPalette()
{
    // An existing palette returns 1, not the result of loading its groups.
    if (m_palette) return 1;
    m_palette = new CIconPaletteDlg(this, m_app ? &m_app->Database() : nullptr);
    m_palette->setWindowFlags(Qt::Tool);
    m_palette->hide();
    if (m_score) {
        // Deleted user icons reach the score window as the palette's notice, {id, variation}.
        m_palette->SetOwner(m_score, m_score->GetUndoManager(), [this](uint32_t id, int variation) {
            const uint32_t record[2] = {id, static_cast<uint32_t>(variation)};
            m_score->OnChildNotify(CScoreWnd::kIdIconPalette, CScoreWnd::kNotifyUserIcons, record);
        });
    }
    tagWindowPlacements placements;
    if (m_app) m_app->GetWindowPlacements(placements);
    QRect rect = PlacePalette(ToQRect(placements.paletteRect), frameGeometry(), ScreenSize());
    // Without an open database nothing loads and the result is 0. Loaded groups cap the height at
    // the palette's full height.
    const int loaded = m_app && m_app->IsDatabaseOpen() ? m_palette->LoadIconGroups() : 0;
    if (loaded) rect.setHeight(std::min(rect.height(), m_palette->GetFullHeight()));
    m_palette->SetPaletteRect(rect);
    // m_paletteShown keeps the stored show flag. Showing without activation leaves the frame's
    // focus alone.
    m_paletteShown = placements.paletteShow != 0;
    if (m_paletteShown) {
        m_palette->setAttribute(Qt::WA_ShowWithoutActivating);
        m_palette->show();
    }
    return loaded;
}

bool CMainFrame::CreateMixer(const QIcon& icon)
{
    if (m_mixer) return true;
    m_mixer = new CMixerWnd(this);
    m_mixer->setWindowFlags(Qt::Tool);
    m_mixer->setWindowTitle("CANTORIX Mixer");
    m_mixer->setWindowIcon(icon);
    // The 100x100 geometry at the origin remains when no mixer rect was stored.
    m_mixer->setGeometry(0, 0, 100, 100);
    if (m_app) {
        m_mixer->SetPlaybackManager(&m_app->GetPlaybackManager());
        m_mixer->SetSettings(&m_app->Groups());
    }
    tagWindowPlacements placements;
    if (m_app) m_app->GetWindowPlacements(placements);
    if (!ToQRect(placements.mixerRect).isEmpty()) {
        m_mixer->setGeometry(PlaceMixer(ToQRect(placements.mixerRect), ScreenSize()));
    }
    m_mixerShown = placements.mixerShow != 0;
    if (m_mixerShown) {
        m_mixer->setAttribute(Qt::WA_ShowWithoutActivating);
        m_mixer->show();
    }
    return true;
}

void CMainFrame::ShowAtPlacement(const tagWindowPlacements& placements)
{
    const QRect rect = ToQRect(placements.mainRect);
    // Without a stored rect the frame opens at its default size. Only a stored kSwShowMaximized
    // maximizes it; every other show value opens it normally.
    if (rect.isEmpty()) {
        resize(kDefaultWidth, kDefaultHeight);
        show();
        return;
    }
    setGeometry(rect);
    if (placements.mainShow == kSwShowMaximized) {
        showMaximized();
    } else {
        show();
    }
}

tagWindowPlacements CMainFrame::CollectPlacements(const tagWindowPlacements& before) const
{
    // Starting from the stored placements keeps the entries of windows that were never created.
    tagWindowPlacements out = before;
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) {
        // A minimized frame is stored as kSwShow, not as minimized.
        out.mainShow = kSwShow;
    } else {
        out.mainShow = (state & Qt::WindowMaximized) ? kSwShowMaximized : kSwShowNormal;
    }
    // While minimized or maximized, the normal geometry is stored, so the restored size is kept.
    const QRect normal = (state & (Qt::WindowMinimized | Qt::WindowMaximized)) && normalGeometry().isValid()
                             ? normalGeometry()
                             : geometry();
    out.mainRect = ToWndRect(normal);
    if (m_palette) {
        out.paletteRect = ToWndRect(m_palette->geometry());
        // The show flag comes from m_paletteShown, not from the palette's current visibility.
        out.paletteShow = m_paletteShown ? kSwShow : kSwHide;
    }
    if (m_mixer) {
        out.mixerRect = ToWndRect(m_mixer->geometry());
        out.mixerShow = m_mixerShown ? kSwShow : kSwHide;
    }
    return out;
}

void CMainFrame::TogglePopup(QWidget* window, bool& shown)
{
    // shown follows the toggle, and CollectPlacements stores it.
    if (!window) return;
    if (window->isVisible()) {
        window->hide();
        shown = false;
    } else {
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->show();
        shown = true;
    }
}

void CMainFrame::RestoreHiddenPopups(QWidget* window)
{
    // A null window leaves both flags as they are.
    if (!window) return;
    if (s_paletteHiddenByDrag && m_palette) {
        m_palette->setAttribute(Qt::WA_ShowWithoutActivating);
        m_palette->show();
    }
    if (s_mixerHiddenByDrag && m_mixer) {
        m_mixer->setAttribute(Qt::WA_ShowWithoutActivating);
        m_mixer->show();
    }
    s_paletteHiddenByDrag = false;
    s_mixerHiddenByDrag = false;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_app) {
        // The placements are stored before the save prompt, so they are kept even when the user
        // cancels the close.
        tagWindowPlacements placements;
        m_app->GetWindowPlacements(placements);
        m_app->SetWindowPlacements(CollectPlacements(placements));
        // Refusing to save the modified documents keeps the frame open.
        if (!m_app->SaveAllModified()) {
            event->ignore();
            return;
        }
    }
    if (m_palette) m_palette->close();
    if (m_mixer) m_mixer->close();
    event->accept();
}

// ---- dropped files

bool CMainFrame::OnDropFiles(const std::vector<std::string>& paths)
{
    // Only the first dropped path counts, and it must end in .mid. Saving first goes through the
    // application when there is one, else through the frame; a cancel stops the open.
    if (paths.empty() || !IsMidExtension(paths.front())) return false;
    if (m_app ? !m_app->SaveAllModified() : !SaveModified()) return false;
    return OpenSequenceFile(paths.front());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL drag is accepted here; dropEvent does the filtering.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    // Non-local URLs are skipped. The drop is accepted even when nothing opens.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    event->acceptProposedAction();
    OnDropFiles(paths);
}

void CMainFrame::focusInEvent(QFocusEvent* event)
{
    QMainWindow::focusInEvent(event);
    // The frame passes its focus on to the score window.
    if (m_score) m_score->setFocus();
}

// ---- help

bool CMainFrame::WinHelp(int command, uint32_t data)
{
    const std::filesystem::path index = m_helpFolder / "index.html";
    std::error_code error;
    // The index page must exist before any page is looked up.
    if (!std::filesystem::exists(index, error)) {
        const std::string text = "Nonexistent Html Help File\n\n   File Path [ " + m_helpFolder.string() + " ]";
        cx::MessageBox(text, CEditorApp::kCaption, cx::MB_OK | cx::MB_ICONWARNING);
        return false;
    }
    std::filesystem::path page;
    switch (command) {
    case kHelpIndex: page = index; break;
    case kHelpHelpOnHelp: page = m_helpFolder / "search.html"; break;
    case kHelpFinder: page = m_helpFolder / "keywords.html"; break;
    case kHelpContext: {
        char name[32];
        // The page name carries data as eight hex digits: 0x20001 becomes
        // "context-0x00020001.html".
        std::snprintf(name, sizeof name, "context-0x%08x.html", data);
        page = m_helpFolder / name;
        // Context 0 or a missing page reports the id split into its high and low 16 bits.
        if (data == 0 || !std::filesystem::exists(page, error)) {
            char text[1024];
            std::snprintf(text, sizeof text,
                          "Error Context ID\n\n   File Path [ %s ]\n  ContextID [0x%x + 0x%04x(%u)]",
                          m_helpFolder.c_str(), data & 0xFFFF0000u, data & 0xFFFFu, data & 0xFFFFu);
            cx::MessageBox(text, CEditorApp::kCaption, cx::MB_OK | cx::MB_ICONWARNING);
            return false;
        }
        break;
    }
    default: return false;
    }
    // Any other page that does not exist falls back to the index.
    if (!std::filesystem::exists(page, error)) page = index;
    // A page opener set on the frame replaces the desktop's URL opener.
    const bool shown = m_openHelpPage ? m_openHelpPage(page)
                                      : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    if (!shown) {
        // Without a desktop (no web browser, no opener) the user still learns where the page is.
        cx::MessageBox("Cannot open the help page: no web browser or desktop opener answered.\n\n-> " + page.string(),
                       CEditorApp::kCaption, cx::MB_OK | cx::MB_ICONWARNING);
    }
    return shown;
}
