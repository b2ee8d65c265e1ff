// The score window: construction, creation, the document it holds, the panes' messages and the
// window's own commands.
#include "editor/score/ScoreWnd.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "editor/controls/SkinButton.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/ResourceTable.h"
#include "editor/model/LocalClipboard.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/ScoreDropTarget.h"
#include "platform/MessageBox.h"
#include "platform/UserFolders.h"
#include "seqlib/model/Sequence.h"

CScoreWnd::CScoreWnd(const ScoreWndServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_playback(services.playback)
{
    m_dropTarget = std::make_unique<CScoreDropTarget>(this);
    std::filesystem::path folder = services.configFolder.empty() ? cx::UserConfigFolder() : services.configFolder;
    // Without a configured folder the user config folder is used; if that is empty too, no file is
    // read and m_waitEnd keeps kDefaultWaitEnd.
    m_waitEnd = folder.empty() ? kDefaultWaitEnd : ReadWaitEndPeriod(folder / kWaitEndFile);
    // OnCreate runs last, so the drop target and m_waitEnd are already set when the child
    // controls, the clipboard and the undo manager are made.
    OnCreate();
}

CScoreWnd::~CScoreWnd()
{
    // The panes refer to the sequence's tracks, master track and the undo manager: let go first.
    m_ctrlPane.SetTrack(nullptr);
    m_roll.ClearTracks();
    m_tabBar.RemoveAll();
    m_ruler.SetSequence(nullptr, nullptr);
    // The sequence goes only after every pane has dropped its pointers into it; the clipboard and
    // undo manager, made last in OnCreate, go after it.
    m_sequence.reset();
    m_clipboard.reset();
    m_undo.reset();
}

// Only the first line counts. A file that can't be opened gives kDefaultWaitEnd, but a file that
// reads as "abc" or "-5" gives 0, not the default. "250ms" gives 250, and a value too big for int
// is clamped to INT_MAX.
int CScoreWnd::ReadWaitEndPeriod(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return kDefaultWaitEnd;
    std::string line;
    std::getline(in, line);
    if (line.size() > 1023) line.resize(1023);
    // Decimal string-to-integer rules: leading blanks, a sign, digits; anything else gives 0.
    const long value = std::strtol(line.c_str(), nullptr, 10);
    if (value <= 0) return 0;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

void CScoreWnd::OnCreate()
{
    // With opaque painting Qt doesn't erase the background first, so painting must cover the whole
    // area. Mouse tracking delivers moves even with no button held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);

    m_vScroll = new CPnlScrollBar(Qt::Vertical, this);
    m_vScroll->setObjectName(QStringLiteral("vscroll"));
    m_vScroll->setGeometry(0, 0, 10, 10);
    m_vScroll->SetBitmaps(IDB_VSCROLL_UP, IDB_VSCROLL_DOWN, IDB_VSCROLL_TRACK, IDB_VSCROLL_THUMB);
    m_hScroll = new CPnlScrollBar(Qt::Horizontal, this);
    m_hScroll->setObjectName(QStringLiteral("hscroll"));
    m_hScroll->setGeometry(0, 0, 10, 10);
    m_hScroll->SetBitmaps(IDB_HSCROLL_LEFT, IDB_HSCROLL_RIGHT, IDB_HSCROLL_TRACK, IDB_HSCROLL_THUMB);
    // The sender pointer is ignored; each bar routes its scroll code and position to its own
    // handler.
    connect(m_vScroll, &CPnlScrollBar::scroll, this,
            [this](CPnlScrollBar*, int code, int position) { OnVScroll(code, position); });
    connect(m_hScroll, &CPnlScrollBar::scroll, this,
            [this](CPnlScrollBar*, int code, int position) { OnHScroll(code, position); });

    m_zoomOut = new CSkinButton(this);
    m_zoomOut->setObjectName(QStringLiteral("zoomout"));
    m_zoomIn = new CSkinButton(this);
    m_zoomIn->setObjectName(QStringLiteral("zoomin"));
    m_corner = new CSkinButton(this);
    m_corner->setObjectName(QStringLiteral("corner"));
    // The skin buttons never take keyboard focus; the zoom commands call setFocus so the keys
    // still reach the window.
    for (CSkinButton* button : {m_zoomOut, m_zoomIn, m_corner}) button->setFocusPolicy(Qt::NoFocus);
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] { OnCommand(kCmdZoomOut); });
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] { OnCommand(kCmdZoomIn); });
    connect(m_corner, &QAbstractButton::clicked, this, [this] { OnCommand(kCmdCorner); });
    // ApplySkin dereferences the three buttons and both scroll bars, so it must come after they
    // are created.
    ApplySkin();

    m_ruler.Create(this);
    m_ruler.SetServices(m_playback, m_services.dialogs, m_services.skin);
    // Without a settings service the ruler keeps its own pre-measure count and m_autoVibrato keeps
    // its initial value.
    if (m_services.settings) m_ruler.SetPreMeasures(m_services.settings->GetPreMeasure());
    m_ruler.m_xOffset = kRulerOrigin;
    const tagGridResolution resolution{kZoomScales[kDefaultZoomIndex], 60};
    m_ruler.SetGridResolution(&resolution);
    CreatePanes();
    InitCommandState();

    if (m_services.settings) m_autoVibrato = m_services.settings->GetAutoVibrato();

    // Either creation may fail. It then shows a message and leaves the pointer null, which later
    // code such as SetSequence checks before use.
    CreateLocalClipboard();
    CreateUndoManager();
}

void CScoreWnd::CreateLocalClipboard()
{
    m_clipboard = CLocalClipboard::Make(this, CLocalClipboard::kMasterTrack | CLocalClipboard::kEventBuffer |
                                                  CLocalClipboard::kControllerBuffer);
    if (!m_clipboard) cx::MessageBox("Failed to create Local Clipboard !", "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

void CScoreWnd::CreateUndoManager()
{
    auto undo = std::make_unique<CUndoManager>();
    // On failure the new manager is discarded and m_undo stays as it was.
    if (!undo->Init(this, 1)) {
        cx::MessageBox("Failed to create Undo Manager !", "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return;
    }
    m_undo = std::move(undo);
}

ScoreWndResources CScoreWnd::Skin() const
{
    // Without a skin service every image is null, so the buttons and scroll frames get nullptr
    // pictures.
    return m_services.skin ? m_services.skin->GetScoreWindowResources() : ScoreWndResources{};
}

void CScoreWnd::ApplySkin()
{
    m_skin = Skin();
    // Null images are passed as nullptr rather than as pointers to empty images.
    auto picture = [this](size_t i) -> const QImage* { return m_skin.buttons[i].isNull() ? nullptr : &m_skin.buttons[i]; };
    // Zoom-out: 123, 122, 123, 124; zoom-in: 120, 119, 120, 121; the corner: 118 (table order).
    m_zoomOut->SetBitmaps(picture(4), picture(5), picture(6), picture(7));
    m_zoomIn->SetBitmaps(picture(0), picture(1), picture(2), picture(3));
    // The corner button has just one picture; its other three states get nullptr.
    m_corner->SetBitmaps(picture(8), nullptr, nullptr, nullptr);
    auto frame = [](const std::array<QImage, 4>& f, size_t i) -> const QImage* { return f[i].isNull() ? nullptr : &f[i]; };
    m_hScroll->SetFrameValues(frame(m_skin.horzFrame, 0), frame(m_skin.horzFrame, 1), frame(m_skin.horzFrame, 2),
                              frame(m_skin.horzFrame, 3));
    m_vScroll->SetFrameValues(frame(m_skin.vertFrame, 0), frame(m_skin.vertFrame, 1), frame(m_skin.vertFrame, 2),
                              frame(m_skin.vertFrame, 3));
}

int CScoreWnd::SetSequence(std::unique_ptr<CSequence> sequence)
{
    // The player must not go on reading the track waves of the song that goes.
    StopIfPlaying();
    // The panes and ruler are detached before m_sequence is replaced, because they point into the
    // sequence that is about to be freed.
    m_ctrlPane.SetTrack(nullptr);
    m_roll.ClearTracks();
    m_tabBar.RemoveAll();
    m_ruler.SetSequence(nullptr, nullptr);
    m_sequence = std::move(sequence);
    // The undo history of the old sequence is cleared before the ruler is attached to the new
    // master track. A null sequence leaves the ruler detached, though the views, extent and scroll
    // bars are still rebuilt. The result is always 1.
    if (m_undo) m_undo->RemoveAll();
    if (m_sequence) {
        m_ruler.SetSequence(m_sequence->GetMasterTrack(), m_undo.get());
        m_ruler.Refresh(true);
    }
    // The waves of the song that went; the new song's are made before it first plays.
    if (m_playback) m_playback->RemoveAllTrackWaves();
    BuildTrackViews();
    m_roll.SetVerticalScroll(0);
    UpdateSongExtent();
    UpdateScrollBars();
    update();
    return 1;
}

void CScoreWnd::ClearTimeSelection()
{
    // Without a time range there is nothing to clear and no repaint.
    if (!HasTimeRange()) return;
    m_ruler.SetTimeRange(0, 0);
    update();
}

// ---- commands and messages

bool CScoreWnd::OnCommand(int id)
{
    switch (id) {
    case kCmdZoomIn:
        ZoomBy(+1);
        setFocus();
        return true;
    case kCmdZoomOut:
        ZoomBy(-1);
        setFocus();
        return true;
    case kCmdBeep1:
    case kCmdBeep2:
        cx::MessageBeep(cx::MB_OK);
        return true;
    default:
        // Handlers are tried in this order, and the first one that returns true stops the chain.
        // False means no handler took the id.
        return OnTableCommand(id) || OnEditCommand(id) || OnTrackCommand(id) || OnDocumentCommand(id) ||
               OnTransportCommand(id);
    }
}

std::string CScoreWnd::NoteName(int note)
{
    static constexpr const char* kNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    // For example, 60 gives "C" plus 60/12-2 = 3, so "C3"; 0 gives "C-2" and 127 gives "G8". A
    // value outside 0..127 gives an empty string.
    if (note < 0 || note > 127) return {};
    return std::string(kNames[note % 12]) + std::to_string(note / 12 - 2);
}

std::optional<std::string> CScoreWnd::ReadoutText(int source, int32_t value)
{
    // Only the piano roll gets a note name; any other source gets nullopt, so ShowReadout shows
    // the plain number.
    if (source == kSourcePianoRoll) return NoteName(value);
    return std::nullopt;
}

std::string CScoreWnd::FormatPosition(uint32_t clock) const
{
    tagSongPosition position{};
    m_ruler.ClockToSongPosition(clock, position);
    // The tick goes to the nearest grid step; a half step goes up.
    tagGridResolution grid{};
    m_ruler.GetGridManager().GetGridResolution(&grid);
    const int32_t step = std::max<int32_t>(1, grid.gridResolution);
    // With a step of 120, tick 179 gives (179+60)/120*120 = 120 and tick 180 gives 240. A grid
    // resolution of zero or less is taken as 1, which leaves the tick as it is.
    const int32_t tick = (position.tick + step / 2) / step * step;
    char text[64];
    // Measure and beat are shown 1-based and the tick is padded to three digits; measure 0, beat
    // 2, tick 120 reads " 1 : 3 : 120".
    std::snprintf(text, sizeof text, " %d : %d : %03d", position.measure + 1, position.beat + 1, tick);
    return text;
}

void CScoreWnd::ShowPosition(int, int32_t clock)
{
    m_positionText = FormatPosition(static_cast<uint32_t>(clock));
    m_panel.SetPositionText(QString::fromStdString(m_positionText));
}

void CScoreWnd::ShowReadout(int source, int32_t value)
{
    const std::optional<std::string> text = ReadoutText(source, value);
    // m_valueText always keeps a string, while the panel gets either the text or the number.
    m_valueText = text ? *text : std::to_string(value);
    if (text) {
        const QString shown = QString::fromStdString(*text);
        m_panel.SetValueText(&shown);
    } else {
        m_panel.SetValueNumber(value);
    }
}

int CScoreWnd::UndoMasterTrackEdit(CMasterTrackUndoAction* action)
{
    // Playback stops before the ruler changes the master track. The modified state is taken only
    // when the ruler reports success with a non-null action; the extent, scroll bars and repaint
    // are refreshed either way.
    StopPlay();
    const int done = m_ruler.OnUndoRedo(action);
    if (done && action) TakeActionModifiedState(action->GetModified());
    UpdateSongExtent();
    UpdateScrollBars();
    update();
    return done;
}

// Undo and redo share one path, since the ruler's OnUndoRedo is given the same action for both.
int CScoreWnd::RedoMasterTrackEdit(CMasterTrackUndoAction* action) { return UndoMasterTrackEdit(action); }

// ---- ITimeRulerOwner

void CScoreWnd::InvalidateRect(const QRect& rect)
{
    // While redraw is off, invalidations are dropped rather than saved up; SetRedraw(true) then
    // repaints the whole window.
    if (!m_redraw) return;
    // A null rectangle stands for the whole window.
    const QRect area = rect.isNull() ? this->rect() : rect;
    // m_dirty collects every invalidated area for UpdateNow, which repaints it at once instead of
    // waiting for the event loop.
    m_dirty += area;
    update(area);
}

void CScoreWnd::UpdateNow()
{
    // A hidden window or an empty dirty region does nothing.
    if (!isVisible()) return;
    const QRegion dirty = m_dirty;
    if (dirty.isEmpty()) return;
    repaint(dirty);
}

void CScoreWnd::SetRedraw(bool on)
{
    m_redraw = on;
    if (on) update();
}

void CScoreWnd::SetDragCursor(const QCursor& cursor)
{
    // The cursor is also kept in m_cursor besides being set on the widget.
    m_cursor = cursor;
    setCursor(cursor);
}

void CScoreWnd::ScrollStep(int direction)
{
    // A negative direction sends SB_LINEUP, zero or positive sends SB_LINEDOWN, both with position
    // 0.
    OnHScroll(direction < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}
