// The score window's panes: their creation and start states, the rectangles the layout gives
// them, the track views (roll tracks, tabs, the control pane's track) and the calls the panes
// make on the window as their owner.
#include <QAction>
#include <QMenu>
#include <algorithm>

#include "editor/controls/PnlScrollBar.h"
#include "editor/model/UndoManager.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/model/Sequence.h"

void CScoreWnd::CreatePanes()
{
    // The tab bar is handed the current m_hScroll, so that scroll bar has to be created before
    // this call.
    ISkinSource* skin = m_services.skin;
    m_panel.Init(this, skin);
    // The ruler is created before: it is the converter the roll and the control pane share.
    m_roll.Init(this, &m_ruler, skin);
    m_ctrlPane.Create(this, &m_ruler, skin);
    m_tabBar.Init(this, m_hScroll, skin);

    // Start states: nothing to edit yet, the arrow chosen, no view toggles until a track has
    // something to show.
    for (int i = 0; i <= 3; ++i) m_panel.EnableButton(CScoreButtonPanel::kEditGroup, i, false);
    // Tool button 0 is checked and tool button 2 enabled, while the loops around this call disable
    // edit buttons 0 to 3 and view buttons 0 to 4, the same five that ShowViewToggles keeps in
    // step.
    m_panel.CheckButton(CScoreButtonPanel::kToolGroup, 0, true);
    m_panel.EnableButton(CScoreButtonPanel::kToolGroup, 2, true);
    for (int i = 0; i <= 4; ++i) m_panel.EnableButton(CScoreButtonPanel::kViewGroup, i, false);
}

void CScoreWnd::ApplyPaneRects()
{
    // ApplyLayout calls this with the rectangles CalcLayout just stored; the roll takes both its
    // own rectangle and the keyboard's.
    m_panel.SetRect(m_layout.panel);
    m_ruler.SetLayout(m_layout.ruler);
    m_roll.SetRects(m_layout.roll, m_layout.keyboard);
    m_tabBar.SetRect(m_layout.tabBar);
    m_ctrlPane.SetHeaderRect(m_layout.ctrlHeader);
    m_ctrlPane.SetGraphRect(m_layout.ctrlGraph);
}

// ---- the track views

void CScoreWnd::BuildTrackViews()
{
    // The control pane is detached before the roll clears its tracks, so it never refers to a
    // cleared track; with no sequence the window is left empty.
    m_ctrlPane.SetTrack(nullptr);
    m_roll.ClearTracks();
    m_tabBar.RemoveAll();
    if (!m_sequence) {
        update();
        return;
    }
    m_roll.SetSequence(m_sequence.get());
    if (!m_roll.BuildTracks(m_sequence.get())) {
        // After the message the tabs are still built, from whatever tracks the roll holds.
        cx::MessageBox("Failed to create the tracks of the sequence !", "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
    }
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        const CEditTrack* track = m_roll.GetTrackAt(i);
        // Tab i is added with index i, so a tab's index and the roll's track index are the same
        // number, which SelectTrack and the tab-bar results rely on.
        m_tabBar.AddTab(QString::fromStdString(track->GetName()), ColorRef(track->GetColor()).rgb(),
                        track->GetPlayMode(), i);
    }
    ShowTrack(m_roll.GetTrackCount() > 0 ? 0 : -1);
}

int CScoreWnd::GetCurrentTrackIndex() const { return m_roll.GetTrackIndex(m_roll.GetCurrentTrack()); }

void CScoreWnd::SelectTrack(int index)
{
    CPianoRoll::TrackPos track = m_roll.GetTrackAt(index);
    if (!track) return;
    SetRedraw(false);
    // Only a different previous track loses its selection; selecting the current track again keeps
    // it.
    if (CPianoRoll::TrackPos previous = m_roll.GetCurrentTrack(); previous && previous != track) {
        previous->SelectAll(0);
    }
    m_roll.SetCurrentTrack(track, false);
    m_tabBar.SelectTab(index);
    m_ctrlPane.SetTrack(track);
    SetRedraw(true);
    // The roll's area is grown one pixel upward to cover the frame line that EraseBackground draws
    // just outside it.
    update(m_layout.roll.adjusted(0, -1, 0, 0));
    update(m_layout.keyboard);
    update(m_layout.ctrlHeader.united(m_layout.ctrlGraph));
    update(m_layout.tabBar);
}

void CScoreWnd::ShowTrack(int index)
{
    SelectTrack(index);
    // Unlike SelectTrack on its own, this also drops the control pane's selection.
    m_ctrlPane.ClearSelection();
}

void CScoreWnd::OnUndoManagerChanged(CUndoManager* manager)
{
    // Depth 1 across the document: a change of the window's own history drops every track's,
    // and a track's change drops the window's.
    if (manager == m_undo.get()) {
        for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
            if (CUndoManager* undo = m_roll.GetTrackAt(i)->GetUndoManager()) undo->RemoveAll();
        }
    } else if (m_undo) {
        m_undo->RemoveAll();
    }
    UpdateEditButtons();
}

void CScoreWnd::RefreshAfterEdit()
{
    // The song extent is updated first, so the scroll bars get ranges from the new length.
    UpdateSongExtent();
    UpdateScrollBars();
    update(m_layout.ruler);
    update(m_layout.roll.adjusted(0, -1, 0, 0));
    if (m_ctrlPane.GetLaneType() == 1) update(m_layout.ctrlHeader.united(m_layout.ctrlGraph));
    if (CPianoRoll::TrackPos track = m_roll.GetCurrentTrack()) track->SetModified(1);
}

// ---- owner calls

void CScoreWnd::SendCommand(int id)
{
    if (m_services.mainFrame) {
        // Synchronous: the main frame handles the command, or without one the window's own
        // OnCommand runs before this returns.
        m_services.mainFrame->SendCommand(id);
    } else {
        OnCommand(id);
    }
}

void CScoreWnd::PostCommand(int id)
{
    if (m_services.mainFrame) {
        m_services.mainFrame->PostCommand(id);
        return;
    }
    // Queued: OnCommand runs from the event loop after the current handler returns.
    QMetaObject::invokeMethod(this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

int CScoreWnd::ActionCommand(const QAction* action)
{
    if (!action) return 0;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    // 0 stands for no command: a dismissed menu gives a null action, and data that is not an
    // integer fails the conversion.
    return ok ? id : 0;
}

void CScoreWnd::ShowPanelMenu(int menu, QPoint windowPoint)
{
    // The grid and quantize choices: their commands go to the main frame like the menu's.
    const int first = menu == kGridMenu ? 32779 : 32850;
    static constexpr const char* kItems[5] = {"1/4", "1/8", "1/16", "1/32", "1/64"};
    QMenu popup(this);
    // The ids run consecutively from first, so picking "1/16" (i = 2) in the grid menu sends 32779
    // + 2 = 32781.
    for (int i = 0; i < 5; ++i) popup.addAction(QString::fromLatin1(kItems[i]))->setData(first + i);
    const int id = ActionCommand(popup.exec(mapToGlobal(windowPoint)));
    if (id != 0) SendCommand(id);
}

int CScoreWnd::TrackPopupMenu(QMenu& menu, QPoint windowPos)
{
    // exec takes global coordinates, so the window point is mapped first.
    return ActionCommand(menu.exec(mapToGlobal(windowPos)));
}

void CScoreWnd::ScrollStep(int dx, int dy)
{
    // Only the sign counts: a dx of -5 scrolls one line, the same as -1.
    if (dx != 0) OnHScroll(dx < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    if (dy != 0) OnVScroll(dy < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

bool CScoreWnd::MakeTimeSelection(uint32_t start, uint32_t end)
{
    // An empty or reversed range, or one starting at 0, is refused with nothing changed; (480,
    // 480) returns false.
    if (end <= start || start == 0) return false;
    m_ruler.SetTimeRange(start, end);
    update();
    return true;
}

void CScoreWnd::ShowTimeBand(const QRect* band)
{
    const QRect old = m_timeBand;
    m_timeBand = band ? *band : QRect();
    const QRect graph = m_layout.ctrlGraph;
    // Both the old and the new band columns are repainted over the graph's full height, so the old
    // stripe is erased; a null band simply clears it.
    update(QRect(old.left(), graph.top(), old.width(), graph.height()));
    update(QRect(m_timeBand.left(), graph.top(), m_timeBand.width(), graph.height()));
}

bool CScoreWnd::ShowVerticalGridSetting() const
{
    // Without a settings object the vertical grid stays off.
    return m_services.settings && m_services.settings->GetShowVertGrid();
}

AutoVibratoSettings CScoreWnd::AutomaticVibrato() const
{
    AutoVibratoSettings s;
    s.enabled = m_autoVibrato.on;
    s.noteLengthBeats = static_cast<uint32_t>(m_autoVibrato.noteLength);
    s.vibratoType = static_cast<uint32_t>(m_autoVibrato.type);
    s.lengthRatio = static_cast<uint32_t>(m_autoVibrato.length);
    return s;
}

int CScoreWnd::EngineVersion() const
{
    return m_services.settings ? m_services.settings->GetEngineVersion() : 101;
}

void CScoreWnd::OnSplitterMoved(int barRight)
{
    // The row keeps its width: the tab bar now ends at barRight.
    m_tabWidth = std::max(0, barRight - m_layout.tabBar.left());
    CalcLayout(rect());
    ApplyLayout();
}

void CScoreWnd::OnTabBarResult(int result, QPoint point)
{
    if (result == CTrackTabBar::kSelectionChanged) {
        ShowTrack(m_tabBar.GetSelectedIndex());
    } else if (result & CTrackTabBar::kSplitterMoved) {
        OnSplitterMoved(m_tabBar.GetRect().right() + 1);
    } else if (result == CTrackTabBar::kMarkPressed) {
        emit contextMenuRequested(355, 0, mapToGlobal(point));
    } else if (result == CTrackTabBar::kTabMoved || result == CTrackTabBar::kTabCopied) {
        OnTabDragged(result);
    }
}
