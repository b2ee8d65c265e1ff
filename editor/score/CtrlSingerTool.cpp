/*
 * Implements the singer lane's tool: each singer event of the track is drawn as a fixed-size box
 * at its clock and at a height taken from its level, and is selected, moved, copied, erased,
 * pasted or chosen through the voice-edit dialog. Singer icons come from an ISingerSource, the
 * shared database source unless the constructor gets another. Singers() builds a fresh vector from
 * the track on each call, and the selection is the kFlagSelected bit on the items themselves. Each
 * change made through a mouse gesture is wrapped in an undo action that is created, filled and
 * committed around it; a failed re-insert swaps the track back with the saved events. The track's
 * first singer at clock 0 stays at clock 0 in moves and copies.
 */
#include "editor/score/CtrlSingerTool.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "editor/controls/DragCapture.h"
#include "editor/model/EditTrack.h"
#include "editor/model/LocalClipboard.h"
#include "editor/score/CtrlPaneOwner.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"

namespace {
// Items handed out as CtrlItem are CEditItem pointers, so the cast goes through CEditItem both
// ways; HitTest and the selection getters hand out items the same way.
CEditSingerItem* SingerOf(CtrlItem item)
{
    return static_cast<CEditSingerItem*>(static_cast<CEditItem*>(item));
}

bool IsSelected(const CEditSingerItem* singer)
{
    return singer->GetFlags(kFlagSelected) != 0;
}

// Forwards the singer calls to the voice database; a created icon whose parameters fail to load is
// dropped and null returned, which InsertSingerAt treats as a failed insert.
class QplSingers final : public ISingerSource {
public:
    std::unique_ptr<CIconObject> CreateSinger(uint32_t iconId) override
    {
        std::unique_ptr<CIconObject> icon(theQPL.CreateIconObject(iconId));
        if (icon && !theQPL.LoadIconParameter(icon.get())) icon.reset();
        return icon;
    }
    void SetVoiceEditDialogMode(int mode) override { theQPL.SetVoiceEditDialogMode(mode); }
    int OpenVoiceEditDialog(int* language, int* program, uint8_t* cells) override
    {
        return theQPL.OpenVoiceEditDialog(language, program, cells);
    }
    int ReloadSingerIcon(CIconSinger* icon, int language, int program) override
    {
        return theQPL.ReloadSingerIcon(icon, language, program);
    }
};
}  // namespace

ISingerSource& DatabaseSingerSource()
{
    // One function-local static instance serves every tool built without a source.
    static QplSingers source;
    return source;
}

CCtrlSingerTool::CCtrlSingerTool(ISingerSource* singers) : m_singers(singers ? singers : &DatabaseSingerSource()) {}

int CCtrlSingerTool::Attach(CCtrlToolContext* context)
{
    // Refused when the base refuses or the context has no track. The range 0, 0, 0 leaves the
    // value axis without a scale; boxes are placed with LevelToY instead.
    if (!CCtrlEditTool::Attach(context) || !context->track) return 0;
    SetRange(0, 0, 0);
    ShowCursorLine(true);
    return 1;
}

// ---- geometry

int CCtrlSingerTool::LevelToY(int level) const
{
    const QRect& g = GraphRect();
    const int bottom = Bottom(g);
    // A negative level puts the box at mid-height; otherwise 0..128 scales onto the graph, clamped
    // 10 pixels inside each edge since the box is drawn from y - 10. Example: top 100, height 128,
    // level 64 gives 228 - 64 = 164; level 128 gives 100 and is clamped to 110.
    if (level < 0) return bottom - g.height() / 2;
    const int y = bottom - g.height() * level / 128;
    return std::clamp(y, g.top() + 10, std::max(g.top() + 10, bottom - 10));
}

int CCtrlSingerTool::YToLevel(int y) const
{
    const QRect& g = GraphRect();
    if (g.height() <= 0) return 64;  // a squeezed pane has no height to measure against
    const int dy = std::clamp(y, g.top(), Bottom(g)) - g.top();
    // Inverse of LevelToY with y clamped into the graph: the top edge gives 128 and the bottom 0.
    // Example: top 100, height 128, y 164 gives dy 64 and level 128 - 64 = 64.
    return 128 - static_cast<int>(dy / (g.height() / 128.0));
}

QRect CCtrlSingerTool::BoxRect(const CEditSingerItem* singer) const
{
    // The box starts at the singer's clock and 10 pixels above its level's y, which is why moves
    // and copies pass box.top() + 10 back as the level point.
    return QRect(ClockToX(singer->GetClock()), LevelToY(singer->GetValue()) - 10, kBoxWidth, kBoxHeight);
}

std::vector<CEditSingerItem*> CCtrlSingerTool::Singers() const
{
    std::vector<CEditSingerItem*> singers;
    CEditTrack* track = Track();
    // An absent track gives an empty vector.
    for (POSITION pos = track ? track->GetFirstSingerPosition() : nullptr; pos;) singers.push_back(track->GetNextSinger(pos));
    return singers;
}

bool CCtrlSingerTool::IsFirstSinger(const CEditSingerItem* singer) const
{
    CEditTrack* track = Track();
    POSITION pos = track->GetFirstSingerPosition();
    // True only for the track's first singer, and only while it sits at clock 0; a first singer at
    // a later clock is handled like any other.
    return pos && track->GetNextSinger(pos) == singer && singer->GetClock() == 0;
}

void CCtrlSingerTool::Draw(QPainter& painter)
{
    painter.save();
    painter.setClipRect(PaneRect());
    if (Context()->labelFont) painter.setFont(*Context()->labelFont);
    const QFontMetrics metrics(painter.font());
    for (CEditSingerItem* singer : Singers()) {
        const QRect box = BoxRect(singer);
        // Selected boxes get one fill, user icons another and the rest a third; the name is read
        // only from CIconSinger icons and elided to the width right of the 13-pixel square.
        const bool user = singer->GetIconObject() && singer->GetIconObject()->IsUserIcon();
        const bool selected = IsSelected(singer);
        const QColor fill = selected ? QColor(0, 255, 214) : user ? QColor(236, 214, 170) : QColor(213, 218, 223);
        painter.fillRect(box, fill);
        painter.setPen(QColor(64, 64, 64));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(box.left() + 4, box.top() + 4, 13, 13), selected ? QColor(0, 120, 100) : QColor(120, 124, 130));
        std::string name;
        if (auto* icon = dynamic_cast<CIconSinger*>(singer->GetIconObject())) name = icon->GetSingerName();
        const QRect text(box.left() + 23, box.top(), box.width() - 23, box.height() - 4);
        painter.setPen(Qt::black);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(QString::fromStdString(name), Qt::ElideRight, text.width()));
    }
    painter.restore();
    // The cursor line and then the drag feedback go over the boxes, the feedback last so its XOR
    // picture lies on top.
    CCtrlEditTool::Draw(painter);
    DrawFeedback(painter);
}

CtrlItem CCtrlSingerTool::HitTest(int x, int y, uint32_t* flags)
{
    (void)flags;
    // Where boxes overlap, the first singer in track order whose box contains the point is
    // returned.
    for (CEditSingerItem* singer : Singers()) {
        if (BoxRect(singer).contains(x, y)) return static_cast<CEditItem*>(singer);
    }
    return nullptr;
}

// ---- selection

void CCtrlSingerTool::SelectAll(int select)
{
    // Sets or clears the selected bit of every singer and repaints the whole pane.
    for (CEditSingerItem* singer : Singers()) singer->ModifyFlags(select ? kFlagSelected : 0, select ? 0 : kFlagSelected);
    Invalidate(PaneRect());
}

int CCtrlSingerTool::GetSelectedCount() const
{
    int count = 0;
    for (CEditSingerItem* singer : Singers()) count += IsSelected(singer);
    return count;
}

CtrlItem CCtrlSingerTool::GetFirstSelected()
{
    for (CEditSingerItem* singer : Singers()) {
        if (IsSelected(singer)) return static_cast<CEditItem*>(singer);
    }
    return nullptr;
}

CtrlItem CCtrlSingerTool::GetLastSelected()
{
    const std::vector<CEditSingerItem*> singers = Singers();
    for (auto it = singers.rbegin(); it != singers.rend(); ++it) {
        if (IsSelected(*it)) return static_cast<CEditItem*>(*it);
    }
    return nullptr;
}

int CCtrlSingerTool::SelectInRect(const QRect& rect, bool invalidate)
{
    int meeting = 0;
    for (CEditSingerItem* singer : Singers()) {
        // Only adds to the selection: singers outside the rectangle keep their state. The count
        // includes boxes that were already selected.
        if (!BoxRect(singer).intersects(rect)) continue;
        singer->ModifyFlags(kFlagSelected, 0);
        if (invalidate) Invalidate(BoxRect(singer));
        ++meeting;
    }
    return meeting;
}

void CCtrlSingerTool::SelectSingerRange(CEditSingerItem* a, CEditSingerItem* b)
{
    if (!a || !b) return;
    // The pair is ordered by clock, then every singer from a to b in track order is selected; if a
    // is not in the list nothing is selected, and if b does not follow a the selection runs to the
    // end.
    if (b->GetClock() < a->GetClock()) std::swap(a, b);
    bool inside = false;
    for (CEditSingerItem* singer : Singers()) {
        if (singer == a) inside = true;
        if (inside) singer->ModifyFlags(kFlagSelected, 0);
        if (singer == b) break;
    }
    Invalidate(PaneRect());
}

// ---- edits

int CCtrlSingerTool::DeleteSelected(CTrackEventUndoAction* action)
{
    CEditTrack* track = Track();
    const int count = GetSelectedCount();
    if (count == 0) return 0;
    // The action takes the track's events only when it holds none yet, so one action can gather
    // several deletions.
    if (action && !action->EventBuffer()) track->SaveEventsToUndoAction(action);
    for (CEditSingerItem* singer : Singers()) {
        if (IsSelected(singer)) singer->ModifyFlags(kFlagDelete, 0);
    }
    // Selected singers are marked and the track deletes every marked one; the mark is then cleared
    // from the survivors so a later DeleteMarkedSingers removes only what it marks itself.
    track->DeleteMarkedSingers(0);
    for (CEditSingerItem* singer : Singers()) singer->ModifyFlags(0, kFlagDelete);
    Invalidate(PaneRect().adjusted(0, -3, 0, 3));
    return count;
}

CEditSingerItem* CCtrlSingerTool::InsertSingerAt(uint32_t iconId, int x, int y, bool withUndo)
{
    CEditTrack* track = Track();
    // Points left of the content origin go to clock 0 and negative clocks are raised to 0.
    const int32_t clock = Context()->ruler->ContentX(x) < 0 ? 0 : std::max(0, XToClock(x));
    std::unique_ptr<CIconObject> icon = m_singers->CreateSinger(iconId);
    if (!icon) return nullptr;
    // withUndo goes to the track as 1 or 0; moves and copies pass false because their own action
    // already saved the events.
    POSITION pos = track->InsertSinger(static_cast<uint32_t>(clock), std::move(icon), withUndo ? 1 : 0);
    if (!pos) return nullptr;
    // The returned position is used as the new singer item, so its level is set right after
    // insertion.
    auto* singer = static_cast<CEditSingerItem*>(pos);
    singer->SetNoteNumber(static_cast<uint32_t>(YToLevel(y)));
    Invalidate(PaneRect());
    return singer;
}

int CCtrlSingerTool::CopyToClipboard(CLocalClipboard* clipboard)
{
    // Refused without a clipboard buffer or without a selection; the clipboard is marked as
    // holding events only after the track copied the selected singers.
    if (!clipboard || !clipboard->GetEventBuffer() || GetSelectedCount() == 0) return 0;
    if (!Track()->CopySelectedSingers(clipboard->GetEventBuffer())) return 0;
    clipboard->SetHasEvents(1);
    return 1;
}

int CCtrlSingerTool::CutToClipboard(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    // The result depends only on whether anything was deleted.
    CopyToClipboard(clipboard);
    return DeleteSelected(action) > 0 ? 1 : 0;
}

int CCtrlSingerTool::CanPaste(CLocalClipboard* clipboard)
{
    CPexEventBuffer* buffer = clipboard ? clipboard->GetEventBuffer() : nullptr;
    if (!buffer) return 0;
    bool found = false;
    uint32_t first = 0, last = 0;
    buffer->SeekToBegin();
    // Walks the clipboard buffer and keeps the clocks of the first and last singer events,
    // skipping every other kind.
    for (uint32_t kind = buffer->SeekNext(); kind != kStatusAfterLast; kind = buffer->SeekNext()) {
        const uint32_t clock = buffer->GetPosition();
        if (kind != kEventSinger) continue;
        if (!found) first = clock;
        last = clock;
        found = true;
    }
    if (!found) return 0;
    const int64_t at = Context()->cursorClock;
    const int64_t end = Context()->ruler->GetSongEndClock();
    // Allowed when the cursor and the span of the copied singers both fit up to the song end,
    // inclusive. Example: singers at 480 and 1440, cursor 3000, end 3840: 3000 + 960 = 3960
    // exceeds 3840, so 0.
    return at <= end && at + (int64_t{last} - first) <= end ? 1 : 0;
}

int CCtrlSingerTool::PasteAtCursor(CLocalClipboard* clipboard, CTrackEventUndoAction* action)
{
    CEditTrack* track = Track();
    if (!clipboard || !clipboard->GetEventBuffer()) return 0;
    // Events are saved only into an action that holds none yet; the track pastes at the context's
    // cursor clock and its result is passed back.
    if (action && !action->EventBuffer()) track->SaveEventsToUndoAction(action);
    const int done = track->PasteSingers(Context()->cursorClock, clipboard->GetEventBuffer(), 0);
    Invalidate(PaneRect().adjusted(0, -3, 0, 3));
    return done;
}

// ---- mouse

int CCtrlSingerTool::OnMouseMove(int flags, int x, int y)
{
    (void)flags, (void)y;
    // Only the clock is shown; this lane's value read-out is always 0.
    ShowReadout(Context()->ruler->ContentX(x) < 0 ? 0 : std::max(0, XToClock(x)), 0);
    return 0;
}

int CCtrlSingerTool::OnRButtonDown(int flags, int x, int y)
{
    (void)flags;
    HitTest(x, y, nullptr);
    return 0;
}

int CCtrlSingerTool::OnLButtonDown(int flags, int x, int y)
{
    CEditTrack* track = Track();
    if (!track) return 0;
    CEditSingerItem* hit = SingerOf(HitTest(x, y, nullptr));
    const int mode = EditMode();
    // The pencil on empty space opens the voice dialog for a new singer; on a singer it falls
    // through to the arrow handling below.
    if (mode == CCtrlToolContext::kPencil && !hit) return ChooseNewSinger(x, y);
    if (mode == CCtrlToolContext::kEraser) {
        // The eraser deletes what it reaches: a rubber band over empty space after clearing the
        // selection, or the hit singer added to the selection. Every selected singer then goes in
        // one erase edit, other selected singers too.
        if (!hit) {
            if (GetSelectedCount() > 0) SelectAll(0);
            TrackRubberBand(x, y);
        } else if (!IsSelected(hit)) {
            hit->ModifyFlags(kFlagSelected, 0);
        }
        if (GetSelectedCount() == 0) return 0;
        std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoErase);
        // If the events cannot be saved into the action, nothing is deleted.
        if (!action || !track->SaveEventsToUndoAction(action.get())) return 0;
        DeleteSelected(action.get());
        track->CommitEdit(std::move(action));
        return 1;
    }
    // The arrow (and the pencil on a singer).
    if (!hit) {
        // Empty space with the arrow clears the selection and starts a rubber band; 2 comes back
        // whether or not the band was released.
        if (GetSelectedCount() > 0) SelectAll(0);
        TrackRubberBand(x, y);
        return 2;
    }
    const bool wasSelected = IsSelected(hit);
    if (!wasSelected) {
        // An unselected hit with Shift selects from the first selected singer, or the track's
        // first singer when none is, up to the hit; with Ctrl it is added; otherwise it replaces
        // the selection.
        if (flags & kShift) {
            CtrlItem first = GetFirstSelected();
            const std::vector<CEditSingerItem*> singers = Singers();
            SelectSingerRange(first ? SingerOf(first) : singers.front(), hit);
        } else if (!(flags & kCtrl)) {
            SelectAll(0);
        }
        hit->ModifyFlags(kFlagSelected, 0);
        Invalidate(BoxRect(hit));
    }
    // TrackSingerMove gives 1 after a move or copy, 0 when no drag began, -1 when cancelled and -2
    // when refused or failed; negative results skip the click handling below.
    const int moved = TrackSingerMove(x, y, hit);
    if (moved > 0) return 1;
    if (moved < 0) return 0;
    // A click without a drag on a singer that was already selected makes it the only selection,
    // and Ctrl-click deselects it; an unselected hit was handled above.
    if (wasSelected) {
        if (flags & kCtrl) {
            hit->ModifyFlags(0, kFlagSelected);
        } else {
            SelectAll(0);
            hit->ModifyFlags(kFlagSelected, 0);
        }
        Invalidate(PaneRect());
    }
    return 2;
}

int CCtrlSingerTool::TrackSingerMove(int x, int y, CEditSingerItem* singer)
{
    QPoint pointer(x, y);
    int result = 0;
    if (!BeginDrag(pointer, result)) return 0;
    DragRecord record;
    // Each selected singer's box is stored relative to the press point, and hitIndex records where
    // the pressed singer sits in the record.
    record.press = QPoint(x, y);
    for (CEditSingerItem* s : Singers()) {
        if (!IsSelected(s)) continue;
        if (s == singer) record.hitIndex = static_cast<int>(record.singers.size());
        record.singers.push_back(s);
        record.boxes.push_back(BoxRect(s).translated(-record.press));
    }
    const QRect graph = GraphRect();
    // Group bounds in press-relative pixels. The left edge leaves out the pinned first singer
    // unless it is the pressed one, so that box does not stop the group at clock 0; when no box
    // counts, the first box's left edge is used.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (size_t i = 0; i < record.singers.size(); ++i) {
        const QRect b = record.boxes[i];
        const bool pinned = IsFirstSinger(record.singers[i]) && record.singers[i] != singer;
        record.firstSingerSelected = record.firstSingerSelected || IsFirstSinger(record.singers[i]);
        if (!pinned) left = std::min(left, b.left());
        top = std::min(top, b.top());
        right = std::max(right, b.left() + b.width());
        bottom = std::max(bottom, b.top() + b.height());
    }
    if (left == INT_MAX) left = record.boxes.front().left();
    record.bounds = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // The song test leaves out the track's first singer: it stays at clock 0, before the song.
    int songLeft = INT_MAX, songRight = INT_MIN;
    // Left edges of the outermost unpinned boxes; both must stay in the song, end inclusive, for a
    // drop, and with only the first singer selected the test is skipped.
    for (size_t i = 0; i < record.singers.size(); ++i) {
        if (IsFirstSinger(record.singers[i])) continue;
        songLeft = std::min(songLeft, record.boxes[i].left());
        songRight = std::max(songRight, record.boxes[i].left());
    }
    QPoint offset;
    bool inSong = true;
    auto track = [&] {
        int dx = pointer.x() - record.press.x();
        int dy = pointer.y() - record.press.y();
        const int zero = ClockToX(0);
        // dx stops where the group's left edge meets clock 0, and dy keeps the whole group inside
        // the graph. Example: clock 0 at x 40, press at 200, left -10: dx is at least 40 - 190 =
        // -150.
        dx = std::max(dx, zero - (record.press.x() + left));
        dy = std::clamp(dy, graph.top() - (record.press.y() + top), Bottom(graph) - (record.press.y() + bottom));
        offset = QPoint(dx, dy);
        inSong = songLeft == INT_MAX || (IsXInSong(record.press.x() + songLeft + dx, true) &&
                                         IsXInSong(record.press.x() + songRight + dx, true));
        // The forbidden shape outside the song, the copy shape while Ctrl is held, the move shape
        // otherwise.
        SetDragCursor(!inSong ? 1085 : CtrlDown() ? 344 : 1012);
        Feedback f;
        f.colour = QColor(128, 128, 128);
        f.clip = PaneRect();
        for (size_t i = 0; i < record.boxes.size(); ++i) {
            QRect box = record.boxes[i].translated(record.press + offset);
            // The first singer's box stays at clock 0 whatever the offset, where a move or copy
            // leaves it.
            if (IsFirstSinger(record.singers[i])) box.moveLeft(ClockToX(0));
            f.rects.push_back(box);
        }
        const QRect hitBox = record.boxes[static_cast<size_t>(record.hitIndex)].translated(record.press + offset);
        // Two vertical lines one pixel left of the pressed box, above and below it, mark its drop
        // clock across the graph.
        f.lines.emplace_back(hitBox.left() - 1, graph.top(), hitBox.left() - 1, hitBox.top());
        f.lines.emplace_back(hitBox.left() - 1, hitBox.bottom(), hitBox.left() - 1, Bottom(graph) - 1);
        ShowFeedback(f);
        ShowReadout(std::max(0, XToClock(hitBox.left())), 0);
    };
    track();
    while (PumpDrag(pointer, result)) {
        // Past the pane edges the view scrolls one step per pumped message.
        if (pointer.x() < PaneRect().left()) {
            AutoScroll(false, false);
        } else if (pointer.x() > PaneRect().right()) {
            AutoScroll(false, true);
        }
        track();
    }
    ClearFeedback();
    EndDrag();
    // A cancelled drag gives -1 without a beep; a drop outside the song, or one whose right edge
    // lands more than one box width past the song end, beeps and changes nothing.
    if (result != kDragEnded) return -1;
    const int groupRight = record.press.x() + right + offset.x();
    const bool tooFar = groupRight - ClockToX(Context()->ruler->GetSongEndClock()) > kBoxWidth;
    if (!inSong || tooFar) {
        Beep();
        return -2;
    }
    // Ctrl as last reported by the drag decides between copy and move.
    const int done = CtrlDown() ? CopySingers(record, offset) : MoveSingers(record, offset, offset.x() >= 0);
    return done ? 1 : -2;
}

int CCtrlSingerTool::MoveSingers(const DragRecord& record, QPoint offset, bool rightwards)
{
    CEditTrack* track = Track();
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoMove);
    if (!action || !track->SaveEventsToUndoAction(action.get())) return 0;
    // Last to first for a rightward move, first to last otherwise, so each singer is placed where
    // the rest of the group has already moved away.
    std::vector<size_t> order(record.singers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = rightwards ? order.size() - 1 - i : i;
    for (size_t i : order) {
        CEditSingerItem* singer = record.singers[i];
        const QRect box = record.boxes[i].translated(record.press + offset);
        // The first singer keeps clock 0 and only takes the new level.
        if (IsFirstSinger(singer)) {
            singer->SetNoteNumber(static_cast<uint32_t>(YToLevel(box.top() + 10)));
            continue;
        }
        CIconObject* icon = singer->GetIconObject();
        const uint32_t id = icon ? icon->GetIconID() : 0;
        // A move is a delete and a re-insert with the same icon id at the new box, without the
        // track's own undo, since the whole move is one action.
        singer->ModifyFlags(kFlagDelete, 0);
        track->DeleteMarkedSingers(0);
        CEditSingerItem* placed = InsertSingerAt(id, box.left(), box.top() + 10, false);
        if (!placed) {
            // The singer could not be made again: the track goes back to the state before the
            // move instead of losing it.
            track->SwapWithUndoAction(action.get());
            Invalidate(PaneRect());
            Beep();
            return 0;
        }
        // Each re-inserted singer is selected so the group stays selected after the move.
        placed->ModifyFlags(kFlagSelected, 0);
    }
    Invalidate(PaneRect().adjusted(0, -3, 0, 3));
    track->CommitEdit(std::move(action));
    return 1;
}

int CCtrlSingerTool::CopySingers(const DragRecord& record, QPoint offset)
{
    CEditTrack* track = Track();
    std::unique_ptr<CTrackEventUndoAction> action = track->CreateUndoAction(kUndoMove);
    if (!action || !track->SaveEventsToUndoAction(action.get())) return 0;
    // All target positions are worked out before any insert, because inserts change the track that
    // IsFirstSinger reads; the first singer's copy goes to clock 0.
    std::vector<std::pair<uint32_t, QRect>> copies;
    for (size_t i = 0; i < record.singers.size(); ++i) {
        CIconObject* icon = record.singers[i]->GetIconObject();
        QRect box = record.boxes[i].translated(record.press + offset);
        if (IsFirstSinger(record.singers[i])) box.moveLeft(ClockToX(0));
        copies.emplace_back(icon ? icon->GetIconID() : 0, box);
    }
    for (const auto& [id, box] : copies) {
        if (!InsertSingerAt(id, box.left(), box.top() + 10, false)) {
            track->SwapWithUndoAction(action.get());
            Invalidate(PaneRect());
            Beep();
            return 0;
        }
    }
    Invalidate(PaneRect().adjusted(0, -3, 0, 3));
    track->CommitEdit(std::move(action));
    return 1;
}

void CCtrlSingerTool::Revalidate(int& result)
{
    ICtrlPaneOwner* owner = Context()->owner;
    // The owner checks every singer again, and the message box appears only when one was set to
    // the default; 0x10 is added to the result either way.
    if (owner && owner->RevalidateSingers()) {
        cx::MessageBox("Some singers are set to the default.", "CANTORIX Editor", cx::MB_ICONEXCLAMATION);
    }
    result |= 0x10;
}

int CCtrlSingerTool::ChooseNewSinger(int x, int y)
{
    // A new singer needs a clock inside the song; outside it the tool beeps.
    if (!IsXInSong(x)) {
        Beep();
        return 0;
    }
    SelectAll(0);
    const uint32_t clock = static_cast<uint32_t>(std::max(0, XToClock(x)));
    int language = 0, program = 0;
    // The dialog starts at the language and program of the singer found at the clock when it has a
    // CIconSinger icon; otherwise both start at 0.
    if (CEditSingerItem* current = Track()->FindSingerAt(clock)) {
        if (auto* icon = dynamic_cast<CIconSinger*>(current->GetIconObject())) {
            language = icon->GetLanguageCode();
            program = icon->GetProgramCode();
        }
    }
    m_singers->SetVoiceEditDialogMode(0);
    std::vector<uint8_t> cells(16384, 0);
    const int answer = m_singers->OpenVoiceEditDialog(&language, &program, cells.data());
    // An answer of -1 or one with bit 0x80 inserts nothing; bit 2 asks for revalidation after the
    // insert.
    if (answer == -1 || (answer & 0x80)) return 0;
    int result = InsertSingerAt(CArdelDBManager::MakeSingerIconID(language, program), x, y) ? 1 : 0;
    if (answer & 2) Revalidate(result);
    return result;
}

int CCtrlSingerTool::EditSinger(CEditSingerItem* singer)
{
    auto* icon = dynamic_cast<CIconSinger*>(singer->GetIconObject());
    if (!icon) return 0;
    int language = icon->GetLanguageCode();
    int program = icon->GetProgramCode();
    m_singers->SetVoiceEditDialogMode(0);
    std::vector<uint8_t> cells(16384, 0);
    const int answer = m_singers->OpenVoiceEditDialog(&language, &program, cells.data());
    // Besides -1 and bit 0x80, an answer of 0 also ends without change.
    if (answer == -1 || answer == 0 || (answer & 0x80)) return 0;
    int result = 0;
    // Bit 1 reloads the icon inside one change edit; the edit is committed and 4 returned only
    // when the reload succeeds.
    if (answer & 1) {
        CEditTrack* track = Track();
        std::unique_ptr<CTrackEventUndoAction> action = track->BeginEdit(kUndoChange, 1);
        if (m_singers->ReloadSingerIcon(icon, language, program)) {
            track->CommitEdit(std::move(action));
            Invalidate(BoxRect(singer));
            result = 4;
        }
    }
    if (answer & 2) Revalidate(result);
    return result;
}

int CCtrlSingerTool::OnLButtonDblClk(int flags, int x, int y)
{
    (void)flags;
    CEditSingerItem* hit = SingerOf(HitTest(x, y, nullptr));
    // A double-click on a singer opens its voice dialog; elsewhere it does nothing.
    return hit ? EditSinger(hit) : 0;
}
