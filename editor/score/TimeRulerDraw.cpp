// Painting of the time ruler: lanes, measure lines, beat and grid ticks, measure numbers, tempo
// and time-signature texts, region markers, the cursor and the feedback of a running drag.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "editor/controls/DragFeedback.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/TimeRuler.h"
#include "editor/score/TimeRulerOwner.h"

namespace {

// The colour of measure numbers and of unselected tempo and signature texts; selected texts use
// the second colour.
constexpr uint32_t kTextColour = 0xB6B6B6;
constexpr uint32_t kRulerSelectedColour = 0xD6FF00;

// Draws the pixels from top through bottom - 1, and nothing when the range is empty.
void VLine(QPainter& p, int x, int top, int bottom)  // [top, bottom)
{
    if (bottom > top) p.drawLine(x, top, x, bottom - 1);
}

}  // namespace

// Draws one paint of the ruler; holds what every layer shares.
class RulerPainter {
public:
    // The skin's ruler resources are used when a skin is set, else the defaults. The font ascent
    // is cached so that Text can place a string by its top.
    RulerPainter(CTimeRuler& ruler, QPainter& painter)
        : r(ruler), p(painter), res(ruler.m_skin ? ruler.m_skin->GetRulerResources() : DefaultRulerResources()),
          ascent(QFontMetrics(ruler.m_font).ascent())
    {
    }

    QColor Colour(int role) const { return QColor(res.colours[static_cast<size_t>(role)]); }

    void Background()
    {
        const QRect rect = r.GetRect();
        p.fillRect(QRect(rect.left() - 1, rect.top(), rect.width() + 1, rect.height()), Colour(RulerResources::kBackground));
    }

    // Draws the base line of each of the three lanes, then walks the measures from the one under
    // the left edge. Each measure gets its line, optional grid ticks, beat ticks and its number.
    // The walk stops once a measure starts past the right edge or at kMaxClock.
    void MeasureLane()
    {
        const QRect rect = r.GetRect();
        const int left = rect.left();
        const int right = Right(rect);
        p.setPen(Colour(RulerResources::kLaneBaseLine));
        for (const QRect* lane : {&r.m_measureLane, &r.m_tempoLane, &r.m_signatureLane}) {
            p.drawLine(left, Bottom(*lane) - 1, right - 1, Bottom(*lane) - 1);
        }
        const QPen measurePen(Colour(RulerResources::kMeasureLine));
        const QPen gridPen(Colour(RulerResources::kGridTick));
        const QRect* lanes[] = {&r.m_measureLane, &r.m_tempoLane, &r.m_signatureLane};
        const CGridManager& grid = r.m_grid;
        // The content x is clamped at 0, so a view scrolled left of the content starts at measure
        // 0.
        int32_t measure = grid.PointInMeasure(std::max(0, r.ContentX(left)));
        int64_t clock = grid.SongPositionToClock(measure, 0, 0);
        p.setFont(r.m_font);
        const QFontMetrics metrics(r.m_font);
        for (;;) {
            const int x = r.ClockToWindowX(static_cast<uint32_t>(clock));
            if (x > right || clock >= kMaxClock) break;
            const tagMeasureGeometry* g = r.GetAbsoluteMeasureGeometry(measure);
            // The width comes from the difference of two converted clocks, so ticks use the same
            // rounding as the measure lines.
            const int width = r.ClockToWindowX(static_cast<uint32_t>(clock + g->measureClocks)) - x;
            if (x >= left && x < right) {
                p.setPen(measurePen);
                VLine(p, x, r.m_measureLane.top() + 1, Bottom(r.m_signatureLane));
            }
            // Grid ticks are drawn only when they are shown, at least 4 pixels apart and finer
            // than a measure.
            if (r.m_gridTicks && g->gridStepWidth >= 4.0f && g->gridClocks < g->measureClocks) {
                p.setPen(gridPen);
                const int end = std::min(x + width, right);
                uint32_t pos = 0;
                if (x < left) {  // first grid position at or after the left edge
                    // This skips straight to the first grid step at or after the left edge. For
                    // example, x = left - 100, width 400, 1920 clocks and a 120-clock grid give
                    // 100 * 1920 / 400 = 480, which rounds down to the step at 480.
                    pos = static_cast<uint32_t>((int64_t(left - x) * g->measureClocks / std::max(1, width)) /
                                                g->gridClocks * g->gridClocks);
                }
                for (; pos < g->measureClocks; pos += g->gridClocks) {
                    const int gx = x + MulDiv(width, pos, g->measureClocks);
                    if (gx >= end) break;
                    // A grid position on a beat is skipped because the longer beat tick covers it.
                    if (gx < left || (g->beatClocks && pos % g->beatClocks == 0)) continue;
                    for (const QRect* lane : lanes) VLine(p, gx, Bottom(*lane) - 4, Bottom(*lane));
                }
            }
            if (g->beatWidth >= 4) {
                p.setPen(measurePen);
                // Beat 0 is the measure line itself, so the ticks start at beat 1. A zero beat
                // length yields no beats.
                const uint32_t beats = g->beatClocks ? g->measureClocks / g->beatClocks : 0;
                for (uint32_t b = 1; b < beats; ++b) {
                    const int bx = x + MulDiv(width, int64_t{b} * g->beatClocks, g->measureClocks);
                    if (bx < left || bx >= right) continue;
                    for (const QRect* lane : lanes) VLine(p, bx, Bottom(*lane) - 7, Bottom(*lane));
                }
            }
            // The measure number: the pre-measures count 0, -1, ...; the song top is 1.
            const QString number = QString::number(measure - r.m_preMeasures + 1);
            // The number is drawn when its start or its end lies right of the left edge, so a
            // partly visible number still shows.
            if (x + 5 >= left || x + 5 + metrics.horizontalAdvance(number) >= left) {
                p.setPen(ColorRef(kTextColour));
                Text(x + 5, Bottom(r.m_measureLane) - 14, number);
            }
            // The clock is 64-bit, so this step cannot wrap before it is checked against
            // kMaxClock.
            clock += g->measureClocks;
            ++measure;
        }
    }

    // Events of a kind whose clock lies between the left edge (less a text's width) and the
    // right edge; the walk stops past the right edge.
    template <typename F>
    void WalkVisible(uint32_t kind, int textWidth, F&& f)
    {
        CMasterTrack* master = r.m_master;
        if (!master) return;
        const QRect rect = r.GetRect();
        // The walk starts at the clock of the left edge less a text's width and its 5-pixel
        // offset, so an item left of the view whose text reaches into it is still drawn.
        const int64_t from = std::max(0, r.m_grid.ScreenToClock(std::max(0, r.ContentX(rect.left()) - textWidth - 5)));
        const int64_t to = std::max(0, r.m_grid.ScreenToClock(r.ContentX(Right(rect))));
        tagLocateMarker here;
        // The master track's read position is saved and put back at the end, so painting leaves it
        // where it was.
        master->StoreLocation(&here);
        if (kind == kMasterTempo && from > 0) {
            master->MoveTo(static_cast<uint32_t>(from - 1));
        } else {
            master->SeekToBegin();  // signatures are few; every one is counted
        }
        while (master->SeekNext() != kEndMarkWord) {
            const uint32_t clock = master->GetPosition();
            if (clock > to) break;
            tagMasterEventEntry e{};
            // Events of other kinds, unreadable events and events before the start are skipped;
            // only an event past the right edge ends the walk.
            if (!master->ReadEvent(&e) || e.kind != kind || clock < from) continue;
            f(clock, e);
        }
        master->RestoreLocation(&here);
    }

    // A text with its top left at (x, top), in the ruler font.
    void Text(int x, int top, const QString& text) { p.drawText(QPoint(x, top + ascent), text); }

    void ItemText(const QRect& lane, uint32_t clock, const tagMasterEventEntry& e, const char* text)
    {
        const int x = r.ClockToWindowX(clock);
        // Bit 0 of aux marks a selected item.
        p.setPen(ColorRef((e.aux & 1) ? kRulerSelectedColour : kTextColour));
        Text(x + 5, Bottom(lane) - 14, QString::fromLatin1(text));
    }

    void TempoLane()
    {
        p.setFont(r.m_font);
        const QFontMetrics metrics(r.m_font);
        // These extents are stored here and reused by SignatureLane and by the header's accessors,
        // so TempoLane must run first in a paint.
        r.m_tempoTextSize = metrics.size(0, QStringLiteral("000.00"));
        r.m_signatureTextSize = metrics.size(0, QStringLiteral("000/00"));
        WalkVisible(kMasterTempo, r.m_tempoTextSize.width(), [&](uint32_t clock, const tagMasterEventEntry& e) {
            char text[32];
            // The value is microseconds per quarter note, so 500000 prints "120.00"; the max with
            // 1 avoids a division by zero.
            std::snprintf(text, sizeof text, "%0.2f", 60000000.0 / std::max<uint32_t>(1, e.value));
            ItemText(r.m_tempoLane, clock, e, text);
        });
    }

    void SignatureLane()
    {
        p.setFont(r.m_font);
        WalkVisible(kMasterTimeSignature, r.m_signatureTextSize.width(), [&](uint32_t clock, const tagMasterEventEntry& e) {
            char text[32];
            // The low byte is the numerator and the next byte is the power of two of the
            // denominator, so 0x0204 prints "4/4". The exponent is capped at 30 to keep the shift
            // in range.
            std::snprintf(text, sizeof text, "%d/%d", int(e.value & 0xFF), 1 << std::min<int>((e.value >> 8) & 0xFF, 30));
            ItemText(r.m_signatureLane, clock, e, text);
        });
    }

    void Markers()
    {
        // Image 0 is the start marker and image 1 is the end marker, each placed at its marker
        // rectangle.
        if (r.m_startShown) r.m_markerImages.Draw(p, 0, r.MarkerRect(r.m_startClock).topLeft());
        if (r.m_endShown) r.m_markerImages.Draw(p, 1, r.MarkerRect(r.m_endClock).topLeft());
    }

    void Cursor(int extraBelow)
    {
        const QRect head = r.CursorHeadRect();
        const QRect rect = r.GetRect();
        p.save();
        // The clip reaches extraBelow pixels under the ruler, so the cursor line can run down into
        // the view.
        p.setClipRect(QRect(rect.left(), rect.top(), rect.width(), rect.height() + extraBelow));
        if (!res.bitmaps[1].isNull()) p.drawImage(head.topLeft(), res.bitmaps[1]);
        int bottom = Bottom(rect) + extraBelow;
        // Within 16 pixels of the right edge the line stops at the ruler's bottom.
        if (head.x() + 5 >= Right(rect) - 16) bottom = Bottom(rect);
        p.setPen(Colour(RulerResources::kCursorLine1));
        VLine(p, head.x() + 5, Bottom(head), bottom);
        p.setPen(Colour(RulerResources::kCursorLine2));
        VLine(p, head.x() + 6, Bottom(head), bottom);
        p.restore();
    }

    void Feedback()
    {
        const CTimeRuler::DragFeedback& f = r.m_feedback;
        const QColor bg = Colour(RulerResources::kBackground);
        // With XOR composition, a colour xored with the background shows that colour over the
        // background, and a second identical draw restores the pixels.
        auto xorPen = [&](uint32_t colorref) { return QColor(bg.rgb() ^ ColorRef(colorref).rgb()); };
        p.save();
        switch (f.kind) {
        case CTimeRuler::DragFeedback::kBand: DrawDragRects(p, &f.band, nullptr, f.lane); break;
        case CTimeRuler::DragFeedback::kTempoLines:
        case CTimeRuler::DragFeedback::kSignatureLines: {
            const bool tempo = f.kind == CTimeRuler::DragFeedback::kTempoLines;
            p.setClipRect(f.lane);
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            for (int x : f.lines) {
                // Tempo lines are drawn at the item x, and signature lines one pixel to its left;
                // each is a two-pixel pair.
                const int a = tempo ? x : x - 1;
                p.setPen(xorPen(0xFFBBBB));
                VLine(p, a, f.lane.top(), Bottom(f.lane));
                p.setPen(xorPen(0xFF6F6F));
                VLine(p, a + 1, f.lane.top(), Bottom(f.lane));
            }
            break;
        }
        case CTimeRuler::DragFeedback::kMarkers: {
            p.setClipRect(r.GetRect());
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(Qt::NoPen);
            // Each marker is a 14-pixel-wide triangle pointing down from the top of the measure
            // lane; a negative centre means that marker is not dragged.
            auto triangle = [&](int cx, uint32_t colorref) {
                if (cx < 0) return;
                const int top = r.m_measureLane.top();
                const QPoint pts[] = {{cx - 7, top}, {cx + 7, top}, {cx, top + 14}};
                p.setBrush(ColorRef(colorref));
                p.drawPolygon(pts, 3);
            };
            triangle(f.startMarkerX, 0xC08080);
            triangle(f.endMarkerX, 0x8787D0);
            break;
        }
        default: break;
        }
        p.restore();
    }

    CTimeRuler& r;
    QPainter& p;
    RulerResources res;
    int ascent;
};

void CTimeRuler::EraseBackground(QPainter& painter)
{
    RulerPainter(*this, painter).Background();
}

// Draws the lanes and markers without the background, the cursor or the drag feedback, clipped to
// the ruler.
void CTimeRuler::DrawContents(QPainter& painter)
{
    painter.save();
    painter.setClipRect(GetRect());
    RulerPainter rp(*this, painter);
    rp.MeasureLane();
    rp.TempoLane();
    rp.SignatureLane();
    rp.Markers();
    painter.restore();
}

void CTimeRuler::Draw(QPainter& painter, const QRect* band)
{
    painter.save();
    painter.setClipRect(GetRect());
    RulerPainter rp(*this, painter);
    rp.Background();
    rp.MeasureLane();
    rp.TempoLane();
    rp.SignatureLane();
    rp.Markers();
    if (m_cursorVisible) {
        rp.Cursor(0);
    }
    // The rubber band is drawn only when it meets the ruler, and the drag feedback is painted
    // last, over everything else.
    if (band && band->intersects(GetRect())) {
        DrawDragRects(painter, band, nullptr, GetRect());
    }
    rp.Feedback();
    painter.restore();
}

void CTimeRuler::ShowCursor(QPainter* painter, bool show)
{
    // Only showing with a painter draws directly, with the line extended by m_cursorLineHeight.
    // Hiding, or having no painter, invalidates the head and a 2-pixel strip under it down to the
    // line's end, and the owner's repaint does the rest.
    if (painter && show) {
        RulerPainter(*this, *painter).Cursor(m_cursorLineHeight);
        return;
    }
    if (m_owner) {
        const QRect head = CursorHeadRect();
        const QRect rect = GetRect();
        m_owner->InvalidateRect(head);
        m_owner->InvalidateRect(QRect(head.x() + 5, head.y() + head.height(), 2,
                                      rect.y() + rect.height() + m_cursorLineHeight - head.y() - head.height()));
    }
}
