// The score window's painting: the frames of the background and the panes' own backgrounds,
// then the panes in their order (panel, the skin's pictures, ruler, piano roll, control pane, tab
// bar), the ruler's cursor line, the time-range selection and the sash's drag frame.
#include <QPaintEvent>
#include <QPainter>

#include "editor/controls/DragFeedback.h"
#include "editor/score/ScoreWnd.h"

namespace {

// Reads a Windows COLORREF-style value: red in the low byte, green in the next, blue in the third,
// with the top byte ignored; 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
QColor FromColorref(uint32_t c) { return QColor(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF); }

// A one-pixel frame just outside a rectangle.
void FrameAround(QPainter& painter, const QRect& r, const QColor& colour)
{
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen, drawRect of a rectangle w wide covers w+1 columns, so growing it by
    // one on the left and top puts the lines one pixel outside on all four sides; for left 10 and
    // width 5 the verticals land at x 9 and 15.
    painter.drawRect(r.adjusted(-1, -1, 0, 0));
}

void Tile(QPainter& painter, const QRect& area, const QImage& picture)
{
    if (picture.isNull() || area.width() <= 0 || area.height() <= 0) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // Repeats the picture down the area's left edge only, never across, and the clip trims the
    // last copy: a 100-pixel area with a 30-pixel picture gets copies at 0, 30, 60 and 90, the
    // last cut to 10 rows.
    for (int y = area.top(); y < area.top() + area.height(); y += picture.height()) {
        painter.drawImage(area.left(), y, picture);
    }
    painter.restore();
}

void Blit(QPainter& painter, const QRect& area, const QImage& picture)
{
    if (picture.isNull() || area.width() <= 0 || area.height() <= 0) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // A single copy at the top-left corner, cut off wherever it extends past the area.
    painter.drawImage(area.topLeft(), picture);
    painter.restore();
}

}  // namespace

void CScoreWnd::EraseBackground(QPainter& painter)
{
    // The frames lie one pixel outside the roll, tab bar and vertical scroll bar, so they fall in
    // the gaps between the panes.
    const QColor frame = FromColorref(m_skin.scoreValues[0]);
    FrameAround(painter, m_layout.roll, frame);
    FrameAround(painter, m_layout.tabBar, frame);
    FrameAround(painter, m_layout.vScroll, frame);
    // Under the panel's pictures (a skin without them shows the frame colour).
    if (m_layout.panel.width() > 0 && m_layout.panel.height() > 0) painter.fillRect(m_layout.panel, frame);
    // The ruler's background is erased whatever its size, while the roll and the control graph
    // skip theirs when their rectangles are empty.
    m_ruler.EraseBackground(painter);
    if (m_layout.roll.width() > 0 && m_layout.roll.height() > 0) m_roll.DrawBackground(painter);
    if (m_layout.ctrlGraph.width() > 0 && m_layout.ctrlGraph.height() > 0) m_ctrlPane.DrawBackground(painter);
}

void CScoreWnd::Paint(QPainter& painter)
{
    // Each step paints over the earlier ones, so the cursor line, the time-range inversion and the
    // sash frame end up above the panes' contents.
    m_panel.Draw(painter);
    Blit(painter, m_layout.corner, m_skin.corner);
    Tile(painter, m_layout.leftStrip, m_skin.leftStrip);
    Blit(painter, m_layout.bottomLeft, m_skin.bottomLeft);
    if (m_layout.ruler.width() > 0) m_ruler.Draw(painter);
    if (m_layout.roll.width() > 0 && m_layout.roll.height() > 0) {
        m_roll.Draw(painter);
        DrawRollBand(painter);
    }
    if (m_layout.ctrlGraph.width() > 0 && m_layout.ctrlGraph.height() > 0) {
        if (m_timeBand.width() > 0) {
            m_ctrlPane.PaintWithStripe(painter, m_timeBand);
        } else {
            m_ctrlPane.Paint(painter);
        }
    }
    if (m_layout.tabBar.width() > 0) {
        m_tabBar.Draw(painter);
        m_tabBar.DrawTabs(painter);
        m_tabBar.DrawInsertionMark(painter);
    }
    if (m_layout.ruler.width() > 0) m_ruler.ShowCursor(&painter, true);
    if (!(m_playback && m_playback->IsPlaying())) ShowViewToggles();
    DrawTimeRange(painter);
    if (m_sashFeedback.width() > 0) DrawDragRects(painter, &m_sashFeedback, nullptr, rect());
}

void CScoreWnd::DrawTimeRange(QPainter& painter)
{
    if (!HasTimeRange()) return;
    const int x0 = m_ruler.ClockToWindowX(m_ruler.GetRangeStart());
    const int x1 = m_ruler.ClockToWindowX(m_ruler.GetRangeEnd());
    // min and abs let the range run either way: a start at x 300 and an end at x 120 give a span
    // from 120 that is 180 wide.
    const QRect span(std::min(x0, x1), 0, std::abs(x1 - x0), height());
    painter.save();
    // XOR inverts whatever is already painted, which is why this runs after every pane; the
    // control graph's share is inset 8 pixels at the top and 4 at the bottom.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor grey = FromColorref(kRangeColour);
    painter.fillRect(span.intersected(m_layout.roll), grey);
    painter.fillRect(span.intersected(m_layout.ctrlGraph.adjusted(0, 8, 0, -4)), grey);
    painter.restore();
}

void CScoreWnd::DrawRollBand(QPainter& painter)
{
    const QRect* band = m_roll.GetBand();
    if (!band || band->isEmpty()) return;
    // Normalized so that a band dragged up or left still has a positive size; a band covering the
    // roll's full height is drawn as a band, any other as drag rectangles.
    const QRect b = band->normalized();
    if (b.height() == m_layout.roll.height() && b.top() == m_layout.roll.top()) {
        DrawDragBand(QRect(), painter, b, nullptr, m_layout.roll);
    } else {
        DrawDragRects(painter, &b, nullptr, m_layout.roll);
    }
}

void CScoreWnd::ShowViewToggles()
{
    // The view buttons follow the roll's display options: lyrics, phonemes, attack, vibrato,
    // dynamics (only the check marks; enabling belongs to the commands' update rules).
    static constexpr uint32_t kBits[5] = {CPianoRoll::kViewLyrics, CPianoRoll::kViewPhonemes, CPianoRoll::kViewHeadIcons,
                                          CPianoRoll::kViewVibratos, CPianoRoll::kViewDynamics};
    const uint32_t mask = m_roll.GetViewMask();
    for (int i = 0; i < 5; ++i) {
        const int state = CScoreButtonPanel::GetButtonState(CScoreButtonPanel::kViewGroup, i);
        // Disabled buttons and a button held down are left alone; the others change only when
        // their latched state differs from the roll's bit, so a latched vibrato button with the
        // vibrato bit clear gets unchecked.
        if (state == PanelButtonGroup::kDisabled || state == PanelButtonGroup::kPressed) continue;
        const bool on = (mask & kBits[i]) != 0;
        if (on != (state == PanelButtonGroup::kLatched)) m_panel.CheckButton(CScoreButtonPanel::kViewGroup, i, on);
    }
}

void CScoreWnd::paintEvent(QPaintEvent* event)
{
    // The pending dirty region is cleared as painting starts, and the clip keeps the panes'
    // drawing inside the region being repainted.
    m_dirty = QRegion();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    EraseBackground(painter);
    Paint(painter);
}
