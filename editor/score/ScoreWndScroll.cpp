// The score window's scrolling and zoom: the song extent, the two scroll bars, line, page and
// thumb scrolling, ScrollTo and the 19 zoom steps with the re-centring that follows them.
#include <algorithm>

#include "editor/controls/PnlScrollBar.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/model/Sequence.h"

namespace {


}  // namespace

// The ruler's song-end clock: UpdateSongExtent and the line-right growth in OnHScroll cap the
// extent at it, and CenterOnCursor keeps the view's right edge at or before it.
uint32_t CScoreWnd::LastSongClock() const { return m_ruler.GetSongEndClock(); }

// Derives m_songExtent, the clock width the horizontal scroll range covers. A missing sequence
// counts as length 0. The sum is built in 64 bits, so adding the top clock cannot wrap before the
// final clamp to 32 bits.
void CScoreWnd::UpdateSongExtent()
{
    const uint32_t length = m_sequence ? m_sequence->GetSequenceLength() : 0;
    // Dividing and then adding one always adds a bar. A length of 2.5 bars becomes 3 bars, and a
    // length of exactly 2 bars also becomes 3, so the range runs past the last note.
    uint64_t extent = (static_cast<uint64_t>(length) / kBarClocks + 1) * kBarClocks;
    extent = std::max<uint64_t>(extent, kMinSongExtent);
    extent += static_cast<uint64_t>(m_ruler.GetSongTopClock());
    const uint64_t maximum = LastSongClock();
    // A song-end clock of zero leaves the extent uncapped.
    if (maximum > 0) extent = std::min(extent, maximum);
    extent = std::max<uint64_t>(extent, length);  // never shorter than the song
    m_songExtent = static_cast<uint32_t>(std::min<uint64_t>(extent, UINT32_MAX));
}

int CScoreWnd::RollContentHeight() const
{
    return m_roll.GetContentHeight();
}

// Sets both bars from the current state and writes back the positions they accept. The horizontal
// bar counts in units of kHScrollUnit pixels with a page of 0. Its maximum is the extent's width
// minus the note area's width, so the last position puts the extent's end at the right edge. The
// vertical bar counts in pixels, with the roll's height as its page.
void CScoreWnd::UpdateScrollBars()
{
    if (!m_sequence) return;
    const int noteWidth = m_layout.roll.width();
    tagScrollInfo h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    h.nMin = 0;
    // For example, if the unit were 8 pixels, the extent 800 pixels wide and the note area 400,
    // the maximum would be 100 - 50 + 1 = 51. A note area wider than the extent gives 0.
    h.nMax = std::max(0, m_ruler.ClockToScreen(static_cast<int32_t>(m_songExtent)) / kHScrollUnit -
                             noteWidth / kHScrollUnit + 1);
    h.nPage = 0;
    h.nPos = m_ruler.m_scrollPos / kHScrollUnit;
    m_hScroll->SetScrollInfo(h, true);
    // Reading back the position the bar accepted snaps m_scrollPos to a whole unit inside the new
    // range. This keeps it in step with the bar after the extent or the zoom changes.
    m_ruler.m_scrollPos = m_hScroll->GetScrollPos() * kHScrollUnit;

    const int height = RollContentHeight();
    const int page = std::max(0, m_layout.roll.height());
    // The largest offset is the content height minus the page, so the last page ends flush with
    // the content. Content shorter than the view gives 0.
    const int position = std::clamp(m_roll.GetVerticalScroll(), 0, std::max(0, height - page));
    tagScrollInfo v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    v.nMin = 0;
    v.nMax = height;
    v.nPage = static_cast<unsigned>(page);
    v.nPos = position;
    m_vScroll->SetScrollInfo(v, true);
    m_roll.SetVerticalScroll(position);
}

// Invalidates the panes that show the moved axis instead of moving pixels, so only whether dx and
// dy are non-zero matters. The roll's rectangle is widened by one pixel above and below.
void CScoreWnd::ScrollPanesBy(int dx, int dy)
{
    if (dx != 0) {
        update(m_layout.ruler);
        update(m_layout.roll.adjusted(0, -1, 0, 1));
        update(m_layout.ctrlGraph);
    }
    if (dy != 0) {
        update(m_layout.keyboard);
        update(m_layout.roll.adjusted(0, -1, 0, 1));
    }
}

void CScoreWnd::OnHScroll(int code, int trackPosition)
{
    if (code == SB_ENDSCROLL) return;
    setFocus();
    tagScrollInfo info;
    m_hScroll->GetScrollInfo(info, SIF_ALL);
    const int old = info.nPos;
    int position = old;
    switch (code) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= kHPageStep / kHScrollUnit; break;
    case SB_PAGEDOWN: position += kHPageStep / kHScrollUnit; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = trackPosition; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    if (code == SB_LINEDOWN && m_sequence) {
        // A line right at the end of the view grows the extent a bar at a time.
        const uint32_t maximum = LastSongClock();
        // Each pass re-runs UpdateScrollBars, so GetScrollLimit sees the grown extent. Growth
        // stops at LastSongClock, and the clamp below then holds the position.
        while (position > m_hScroll->GetScrollLimit() && m_songExtent < maximum) {
            m_songExtent = std::min<uint32_t>(m_songExtent + kBarClocks, maximum);
            UpdateScrollBars();
        }
    }
    position = std::clamp(position, info.nMin, std::max(info.nMin, m_hScroll->GetScrollLimit()));
    if (position == old) return;
    m_hScroll->SetScrollPos(position, true);
    m_ruler.m_scrollPos = position * kHScrollUnit;
    // The pixel distance only decides that the ruler, roll and control graph are repainted.
    ScrollPanesBy((old - position) * kHScrollUnit, 0);
    if (isVisible()) repaint();
}

// Works like OnHScroll but in pixels. The old position comes from the roll, and lines and pages
// move kVLineStep and kVPageStep pixels.
void CScoreWnd::OnVScroll(int code, int trackPosition)
{
    if (code == SB_ENDSCROLL) return;
    tagScrollInfo info;
    m_vScroll->GetScrollInfo(info, SIF_ALL);
    const int old = m_roll.GetVerticalScroll();
    int position = old;
    switch (code) {
    case SB_LINEUP: position -= kVLineStep; break;
    case SB_LINEDOWN: position += kVLineStep; break;
    case SB_PAGEUP: position -= kVPageStep; break;
    case SB_PAGEDOWN: position += kVPageStep; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = trackPosition; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    position = std::clamp(position, 0, std::max(0, RollContentHeight() - m_layout.roll.height()));
    if (position == old) return;
    m_vScroll->SetScrollPos(position, true);
    m_roll.SetVerticalScroll(position);
    ScrollPanesBy(0, old - position);
}

void CScoreWnd::SetHorizontalOffset(int pixels)
{
    m_ruler.m_scrollPos = std::max(0, pixels);
    UpdateScrollBars();
}

// x is rounded down to a whole unit: with a unit of 8, x = 21 becomes 16, and a negative x becomes
// 0. The checks below compare the positions after UpdateScrollBars has clamped them, so a request
// that clamps back to the old place repaints nothing.
void CScoreWnd::ScrollTo(int x, int y)
{
    const int oldX = m_ruler.m_scrollPos;
    const int oldY = m_roll.GetVerticalScroll();
    m_ruler.m_scrollPos = std::max(0, x / kHScrollUnit) * kHScrollUnit;
    m_roll.SetVerticalScroll(std::max(0, y));
    UpdateScrollBars();
    if (m_ruler.m_scrollPos != oldX) {
        update(m_layout.ruler);
        update(m_layout.roll.adjusted(0, -1, 0, 0));
        update(m_layout.ctrlGraph);
    } else if (m_roll.GetVerticalScroll() != oldY) {
        update(m_layout.roll);
        update(m_layout.keyboard);
    }
    RefreshTransportReadout();
}

QRect CScoreWnd::VisibleClockSpan() const
{
    // x: the first visible clock, width: up to the last (as a QRect to keep both in one value).
    const int left = std::max(0, m_ruler.ContentX(m_layout.roll.left()));
    const int right = std::max(left, m_ruler.ContentX(Right(m_layout.roll)));
    const int first = m_ruler.GetGridManager().ScreenToClock(left);
    const int last = m_ruler.GetGridManager().ScreenToClock(right);
    return QRect(first, 0, last - first, 1);
}

// Moves the zoom index by delta. An index outside 0 to kZoomSteps - 1 beeps and returns false with
// nothing changed. The other grid resolution fields are kept, and only the screen resolution is
// replaced.
bool CScoreWnd::ZoomBy(int delta)
{
    const int index = m_zoomIndex + delta;
    if (index < 0 || index >= kZoomSteps) {
        cx::MessageBeep(cx::MB_ICONASTERISK);
        return false;
    }
    // The span is read before the resolution changes, so re-centring uses what was visible at the
    // old zoom.
    const QRect span = VisibleClockSpan();
    m_zoomIndex = index;
    tagGridResolution resolution{};
    m_ruler.GetGridManager().GetGridResolution(&resolution);
    resolution.screenResolution = kZoomScales[static_cast<size_t>(index)];
    m_ruler.SetGridResolution(&resolution);
    CenterOnCursor(static_cast<uint32_t>(span.left()), static_cast<uint32_t>(span.left() + span.width()));
    return true;
}

// Puts a target clock in the middle of the note area. The target is the cursor, capped at the song
// end, when it lies in firstClock to lastClock; otherwise it is the span's middle. The offset is
// then held so the view ends at or before the song end, and then so it starts at or after 0. The
// zero check comes last, so a song shorter than the view starts at 0.
void CScoreWnd::CenterOnCursor(uint32_t firstClock, uint32_t lastClock)
{
    const uint32_t last = LastSongClock();
    const uint32_t cursor = std::min(m_ruler.m_cursorClock, last);
    const int noteWidth = m_layout.roll.width();
    // Halving each end before adding keeps the sum within 32 bits. For a span of 1000 to 3000 with
    // the cursor at 5000, the target is 500 + 1500 = 2000.
    const uint32_t target = (firstClock <= cursor && cursor <= lastClock) ? cursor : firstClock / 2 + lastClock / 2;
    // The target clock goes to the middle of the note area.
    int offset = m_ruler.ClockToScreen(static_cast<int32_t>(target)) + m_ruler.m_xOffset - noteWidth / 2;
    // The view ends at the last song measure at the latest.
    const int end = m_ruler.ClockToScreen(static_cast<int32_t>(last)) + m_ruler.m_xOffset;
    if (offset + noteWidth > end) offset = end - noteWidth;
    if (offset < 0) offset = 0;
    if (m_sequence && m_songExtent < m_sequence->GetSequenceLength()) m_songExtent = m_sequence->GetSequenceLength();
    SetHorizontalOffset(offset);
    update(m_layout.ruler.united(m_layout.ctrlGraph).united(m_layout.keyboard));
}
