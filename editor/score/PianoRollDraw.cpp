// Painting of the piano roll: the background patterns, the keyboard strip, the vertical grid, the
// other tracks' bars, the current track's notes with their lyrics, phonetic symbols and icons, the
// dynamics icons, and the composite paint used while a band is dragged.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "editor/controls/DragFeedback.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/RulerPictures.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconObject.h"

namespace {

// These colours are COLORREF values and go through ColorRef before painting, unlike the QRgb
// values used directly with QColor.
constexpr uint32_t kSelectedColour = 0xD6FF00;  // COLORREF
constexpr uint32_t kKeyLabelColour = 0x624D48;
constexpr uint32_t kInvalidLyricColour = 0x939393;

// Colours for one state, used by FillFramed for box and frame and as the ink of a label's text
// picture.
struct StateColours {
    uint32_t fill;
    uint32_t frame;
    uint32_t text;
};

// State of an element, icon part or icon item by its flag word: 0 normal, 1 selected, 2 invalid.
StateColours ColoursOf(uint32_t flags)
{
    // Invalid wins over selected. A selected invalid part keeps the grey fill and text and takes
    // only the selected frame colour.
    const bool selected = flags & kFlagSelected;
    const bool invalid = flags & kFlagInvalid;
    if (invalid) return {0xE2E2E2, selected ? kSelectedColour : 0x939393, 0xC2C2C2};
    if (selected) return {0xEDFCBE, kSelectedColour, 0x082734};
    return {0xDBE3E4, 0x082734, 0x082734};
}

// Column in the three-state glyph lists. Invalid takes precedence, so a selected invalid part
// still shows glyph 2.
int StateOf(uint32_t flags)
{
    return (flags & kFlagInvalid) ? 2 : (flags & kFlagSelected) ? 1 : 0;
}

void FillFramed(QPainter& p, const QRect& r, const StateColours& c)
{
    // Empty or inverted rectangles paint nothing.
    if (r.width() <= 0 || r.height() <= 0) return;
    // The frame as the whole rectangle, the fill inside it: two fills, no pen changes.
    p.fillRect(r, ColorRef(c.frame));
    // A rectangle two pixels or less in either direction shows only the frame colour, because no
    // inside is left to fill.
    if (r.width() > 2 && r.height() > 2) p.fillRect(r.adjusted(1, 1, -1, -1), ColorRef(c.fill));
}

// The product is taken in 64 bits, so pixel width times a clock count cannot overflow int. A zero
// divisor answers 0 instead of trapping.
int MulDivDown(int64_t a, int64_t b, int64_t c)
{
    return c == 0 ? 0 : static_cast<int>(a * b / c);
}

}  // namespace

// Draws one paint of the roll; holds what every layer shares.
class PianoRollPainter {
public:
    // One painter object is made per paint call. Without a skin, the colour set is the
    // default-constructed ScoreColourSet.
    PianoRollPainter(CPianoRoll& roll, QPainter& painter)
        : r(roll), p(painter), colours(roll.m_skin ? roll.m_skin->GetScoreColourSet() : ScoreColourSet{})
    {
    }

    // The picture of a text in the 9-point font and a colour (transparent around the glyphs,
    // the baseline at the font's ascent).
    const QImage& Text(const std::string& utf8, QRgb colour)
    {
        // The key is the colour's four raw bytes followed by the text, so the same text in two
        // colours has two pictures. The key string lives in the roll and is reused, avoiding an
        // allocation per lookup.
        std::string& key = r.m_textKey;
        key.assign(reinterpret_cast<const char*>(&colour), sizeof colour);
        key += utf8;
        auto found = r.m_textImages.find(key);
        if (found != r.m_textImages.end()) return found->second;
        // The cache is emptied as a whole once it passes 4096 pictures, which bounds memory for
        // long scores.
        if (r.m_textImages.size() > 4096) r.m_textImages.clear();
        const QString text = QString::fromStdString(utf8);
        const QFontMetrics metrics(r.m_font9);
        // At least 1 x 1, so an empty text still yields a usable image. The width is the text's
        // advance and the height is the font's line height.
        QImage image(std::max(1, metrics.horizontalAdvance(text)), std::max(1, metrics.height()),
                     QImage::Format_ARGB32_Premultiplied);
        // Zero is fully transparent in the premultiplied format, so only the glyphs cover what
        // lies below when the picture is drawn.
        image.fill(0);
        QPainter ip(&image);
        ip.setFont(r.m_font9);
        ip.setPen(QColor(colour));
        ip.drawText(0, metrics.ascent(), text);
        ip.end();
        return r.m_textImages.emplace(key, image).first->second;
    }

    // Indexes the skin's colour set. This file uses 0 for the top line, 1 and 2 for the song-row
    // pattern, and 3, 4 and 5 for bar, beat and grid lines.
    QColor Score(int i) const { return QColor(colours.colours[static_cast<size_t>(i)]); }

    // Builds three tiles, each 8 pixels wide and one octave (12 rows) tall. Tile 0 takes the
    // skin's colours, tile 1 the grey pair and tile 2 the light pair, matching the pattern roles
    // noted on m_patterns.
    void BuildPatterns()
    {
        const int kh = r.m_keyHeight;
        const QRgb fills[3] = {colours.colours[1], CPianoRoll::kPatternGreyFill, CPianoRoll::kPatternLightFill};
        const QRgb lines[3] = {colours.colours[2], CPianoRoll::kPatternGreyLine, CPianoRoll::kPatternLightLine};
        // One entry per row from the octave's top (B, note 11) down to C. A 1 is a black-key row
        // filled with the line colour. A -1 draws a line at the row's bottom, under F and under C,
        // separating the white-key pairs E/F and B/C.
        static const int kStripes[12] = {0, 1, 0, 1, 0, 1, -1, 0, 1, 0, 1, -1};  // from B downwards
        for (int i = 0; i < 3; ++i) {
            QImage pattern(8, 12 * kh, QImage::Format_RGB32);
            pattern.fill(fills[i]);
            QPainter pp(&pattern);
            for (int row = 0; row < 12; ++row) {
                const int top = row * kh;
                if (colours.stripeHorzGrid) {
                    if (kStripes[row] == 1) {
                        // The black-key fill is one pixel taller than the row, so it also covers
                        // the top pixel of the row below.
                        pp.fillRect(0, top, 8, kh + 1, QColor(lines[i]));
                    } else if (kStripes[row] == -1) {
                        pp.fillRect(0, top + kh - 1, 8, 1, QColor(lines[i]));
                    }
                } else {
                    // Without the striped style, every row gets a one-pixel line at its top
                    // instead.
                    pp.fillRect(0, top, 8, 1, QColor(lines[i]));
                }
            }
            pp.end();
            r.m_patterns[static_cast<size_t>(i)] = pattern;
        }
        r.m_patternsBuilt = true;
    }

    void Background()
    {
        // Patterns are built lazily on the first background paint, and again after
        // ReleaseBackground or a skin change clears the flag.
        if (!r.m_patternsBuilt) BuildPatterns();
        const QRect roll = r.m_roll;
        p.save();
        p.setClipRect(roll);
        const int kh = r.m_keyHeight;
        // Without a ruler the song range is empty at the left edge, so the whole width uses the
        // outside pattern.
        int songLeft = roll.left();
        int songRight = roll.left();
        if (r.m_ruler) {
            // Both song edges are clamped into the roll, and the end is never left of the start,
            // so the three stretches below never overlap.
            songLeft = std::clamp(r.ClockToX(r.m_ruler->GetSongTopClock()), roll.left(), Right(roll));
            songRight = std::clamp(r.ClockToX(r.m_ruler->GetSongEndClock()), songLeft, Right(roll));
        }
        // Paints one octave band per pass, from octave 10 down to 0. Each band's top is the row of
        // its highest note (octave * 12 + 11).
        for (int octave = 10; octave >= 0; --octave) {
            const int top = r.RowTop(octave * 12 + 11);
            const QRect band(roll.left(), top, roll.width(), 12 * kh);
            // Bands wholly above or below the roll are skipped.
            if (Bottom(band) <= roll.top() || band.top() >= Bottom(roll)) continue;
            const bool middle = octave >= 3 && octave <= 6;  // notes 36 to 83
            const QImage& inside = r.m_patterns[middle ? 0 : 2];
            const QImage& outside = r.m_patterns[1];
            auto stretch = [&](int x0, int x1, const QImage& pattern) {
                // The target rectangle has the tile's height, so drawImage stretches the 8-pixel
                // tile only horizontally. For example, a 300-pixel song stretch gets every row
                // line across its full width.
                if (x1 > x0) p.drawImage(QRect(x0, top, x1 - x0, 12 * kh), pattern);
            };
            stretch(roll.left(), songLeft, outside);
            stretch(songLeft, songRight, inside);
            stretch(songRight, Right(roll), outside);
        }
        // Anything below note 0's row is filled flat rather than patterned.
        const int below = r.RowTop(0) + kh;
        if (below < Bottom(roll)) p.fillRect(QRect(roll.left(), below, roll.width(), Bottom(roll) - below), QColor(CPianoRoll::kBelowRows));
        p.restore();
    }

    // The line lies one pixel above the roll, inside the region DrawComposite copies out.
    void TopLine()
    {
        p.setPen(Score(0));
        p.drawLine(r.m_roll.left(), r.m_roll.top() - 1, Right(r.m_roll) - 1, r.m_roll.top() - 1);
    }

    // Paints one octave picture per band, with white in its place when the skin has none. Each C
    // row is labelled with its note name, 90 pixels into the strip.
    void Keyboard()
    {
        const QRect strip = r.m_keyboard;
        if (strip.isEmpty()) return;
        p.save();
        p.setClipRect(strip);
        const int kh = r.m_keyHeight;
        const QImage& octaveImage = r.m_rollPictures.bitmaps[0];
        p.setFont(r.m_font8);
        const QFontMetrics metrics(r.m_font8);
        for (int octave = 10; octave >= 0; --octave) {
            const int top = r.RowTop(octave * 12 + 11);
            if (top >= Bottom(strip) || top + 12 * kh <= strip.top()) continue;
            if (!octaveImage.isNull()) {
                p.drawImage(QPoint(strip.left(), top), octaveImage);
            } else {
                p.fillRect(QRect(strip.left(), top, strip.width(), 12 * kh), Qt::white);
            }
            const int cTop = r.RowTop(octave * 12);
            p.setPen(ColorRef(kKeyLabelColour));
            p.drawText(strip.left() + 90, cTop - 2 + metrics.ascent(), QString::fromStdString(CPianoRoll::NoteName(octave * 12)));
        }
        const int below = r.RowTop(0) + kh;
        if (below < Bottom(strip)) p.fillRect(QRect(strip.left(), below, strip.width(), Bottom(strip) - below), QColor(CPianoRoll::kBelowRows));
        p.restore();
    }

    // Walks measures from the one holding the roll's left edge until the ruler has no geometry,
    // the clock reaches 0x7FFFFFFF or the bar line passes the right edge.
    void VerticalGrid()
    {
        if (!r.m_ruler) return;
        const CTimeRuler& ruler = *r.m_ruler;
        const CGridManager& grid = ruler.GetGridManager();
        const QRect roll = r.m_roll;
        const int left = roll.left();
        const int right = Right(roll);
        const int top = roll.top();
        const int bottom = Bottom(roll) - 1;
        // A content position left of the origin is clamped to 0, so the walk starts at measure 0's
        // bar.
        int32_t measure = grid.PointInMeasure(std::max(0, ruler.ContentX(left)));
        int64_t clock = grid.SongPositionToClock(measure, 0, 0);
        const QPen barPen(Score(3));
        const QPen beatPen(Score(4));
        QPen gridPen(Score(5));
        gridPen.setStyle(Qt::DotLine);
        for (;; ++measure) {
            const tagMeasureGeometry* g = ruler.GetAbsoluteMeasureGeometry(measure);
            // The clock is kept in 64 bits, so adding measure lengths cannot wrap before this test
            // stops the walk.
            if (!g || clock >= 0x7FFFFFFF) break;
            const int x = r.ClockToX(static_cast<uint32_t>(clock));
            if (x >= right) break;
            // The measure's pixel width comes from converting both ends. Beat and grid positions
            // are then interpolated inside it: for a 1920-clock measure 200 pixels wide, the beat
            // at 480 clocks lands 50 pixels after the bar line.
            const int width = r.ClockToX(static_cast<uint32_t>(clock + g->measureClocks)) - x;
            if (x >= left) {
                p.setPen(barPen);
                p.drawLine(x, top, x, bottom);
            }
            // Beat lines are drawn only when beats are at least 4 pixels apart.
            if (g->beatWidth >= 4) {
                p.setPen(beatPen);
                for (uint32_t b = g->beatClocks; b < g->measureClocks; b += g->beatClocks) {
                    const int bx = x + MulDivDown(width, b, g->measureClocks);
                    if (bx >= left && bx < right) p.drawLine(bx, top, bx, bottom);
                }
            }
            // Grid lines need the grid switched on, at least 4 pixels per step and a step shorter
            // than the measure. The loop includes the measure's end, so the last dotted line falls
            // on the next bar line.
            if (r.m_showVertGrid && g->gridStepWidth >= 4.0f && g->gridClocks < g->measureClocks) {
                p.setPen(gridPen);
                p.setBackgroundMode(Qt::TransparentMode);
                for (uint32_t pos = g->gridClocks; pos <= g->measureClocks; pos += g->gridClocks) {
                    const int gx = x + MulDivDown(width, pos, g->measureClocks);
                    if (gx >= right) break;
                    if (gx >= left) p.drawLine(gx, top, gx, bottom);
                }
            }
            clock += g->measureClocks;
        }
    }

    void OtherTracks()
    {
        // Paints each track other than the current one as thin bars in its colour.
        if (!r.m_showOtherTracks) return;
        const uint32_t leftClock = r.XToClock(r.m_roll.left());
        const uint32_t rightClock = r.XToClock(Right(r.m_roll));
        p.setRenderHint(QPainter::Antialiasing, false);
        // Walked backwards, so lower-indexed tracks are painted last and lie on top.
        for (int i = r.GetTrackCount() - 1; i >= 0; --i) {
            CEditTrack* track = r.GetTrackAt(i);
            if (track == r.m_current) continue;
            const QColor colour(NoteColour(i));
            p.setPen(colour);
            p.setBrush(colour);
            POSITION pos = r.FirstVisible(*track, leftClock, kItemNote);
            while (CEditItem* item = track->GetNextItem(pos, kItemNote)) {
                // The break relies on the items coming in start-clock order from FirstVisible's
                // position.
                if (item->GetClock() >= rightClock) break;
                if (item->GetClock() + item->GetLength() < leftClock) continue;
                const int x0 = r.ClockToX(item->GetClock());
                // Each bar is at least 10 pixels wide and 2 pixels tall, centred on its note's
                // row.
                const int x1 = std::max(r.ClockToX(item->GetClock() + item->GetLength()), x0 + 10);
                const int middle = r.RowTop(static_cast<int>(item->GetNoteNumber())) + r.m_keyHeight / 2;
                p.drawRoundedRect(QRect(x0, middle - 1, x1 - x0 - 1, 2), 1.5, 1.5);
            }
        }
        p.setBrush(Qt::NoBrush);
    }

    // Track colours repeat every 16 tracks: track 17 uses entry 1. A zero entry falls back to a
    // fixed tan.
    QRgb NoteColour(int index) const
    {
        const auto& list = r.m_noteImages.colours;
        const QRgb c = list[static_cast<size_t>(index % 16)];
        return c != 0 ? c : qRgb(181, 162, 123);
    }

    void CurrentTrack()
    {
        if (!r.m_current) return;
        CEditTrack& track = *r.m_current;
        const uint32_t leftClock = r.XToClock(r.m_roll.left());
        const uint32_t rightClock = r.XToClock(Right(r.m_roll));
        // Dynamics and crescendo items are visited only when the dynamics view bit is set.
        const uint32_t mask = (r.m_viewMask & CPianoRoll::kViewDynamics) ? (kItemNote | kItemIcon) : kItemNote;
        POSITION pos = r.FirstVisible(track, leftClock, mask);
        while (CEditItem* item = track.GetNextItem(pos, mask)) {
            if (item->GetClock() >= rightClock) break;
            // Only notes ending before the left edge are skipped here. Icon items go on to
            // IconItem, which tests their own rectangle.
            if (item->GetClock() + item->GetLength() < leftClock && item->GetType() == kItemNote) continue;
            if (item->GetType() == kItemNote) {
                Note(track, static_cast<CEditNoteItem*>(item));
            } else {
                IconItem(static_cast<CEditIconItem*>(item));
            }
        }
    }

    void Note(CEditTrack& track, CEditNoteItem* note)
    {
        const QRect rect = r.ItemRect(note);
        const int x0 = rect.left();
        const int x1 = Right(rect);
        const int y0 = rect.top();
        int state = 0;
        // A drop target paints like a selected note. The overlap look shows only on unselected
        // notes.
        if (note->GetFlags(kFlagSelected | kFlagDropTarget)) {
            state = 1;
        } else if (note->GetAttribute() & kAttrOverlap) {
            state = 2;
        }
        // Picture index is colour index * 3 + state: colour 2 with the overlap state is picture 8.
        const int image = track.GetColorIndex() * 3 + state;
        const auto& lists = r.m_noteImages.lists;
        // The picture is three parts: a 4-pixel left cap, 8-pixel body tiles from x0 + 4 to x1 -
        // 4, and a right cap at x1 - 4. Without enough pictures in the skin, the note is a flat
        // fill instead.
        if (lists[1].GetImageCount() > image) {
            lists[0].Draw(p, image, QPoint(x0, y0));
            const QImage& body = lists[1].Image(image);
            int x = x0 + 4;
            for (; x + 8 <= x1 - 4; x += 8) p.drawImage(QPoint(x, y0), body);
            if (x < x1 - 4) {
                const int w = x1 - 4 - x;
                // The last partial tile is taken from the body's right end. With 5 pixels left,
                // for example, columns 3 to 7 of the body are used.
                p.drawImage(QPoint(x, y0), body, QRect(body.width() - w, 0, w, body.height()));
            }
            lists[2].Draw(p, image, QPoint(x1 - 4, y0));
        } else {
            p.fillRect(rect, QColor(state == 1 ? qRgb(100, 90, 68) : NoteColour(track.GetColorIndex())));
        }
        const CPianoRoll::NoteLayout l = r.LayoutNote(rect);
        if (r.m_viewMask & CPianoRoll::kViewLyrics) Lyrics(note, l);
        if (r.m_viewMask & CPianoRoll::kViewPhonemes) Phonemes(note, l);
        if ((r.m_viewMask & CPianoRoll::kViewHeadIcons) && note->GetNoteHeadIcon()) {
            const uint32_t flags = note->GetNoteHeadIconFlags(0xFFFFFFFF);
            const QRect box = r.HeadIconRect(l);
            FillFramed(p, box, ColoursOf(flags));
            r.m_headGlyphs.Draw(p, StateOf(flags), box.topLeft() + QPoint(1, 1));
        }
        if ((r.m_viewMask & CPianoRoll::kViewVibratos) && note->GetVibratoIcon()) Vibrato(note, l);
    }

    void Lyrics(CEditNoteItem* note, const CPianoRoll::NoteLayout& l)
    {
        CEditLyric* lyric = note->GetLyric();
        if (!lyric) return;
        // Elements are painted last to first, so an earlier element's label lies over a later one
        // where they overlap.
        for (int i = lyric->GetElementCount() - 1; i >= 0; --i) {
            const QRect label = r.LyricLabelRect(note, l, i);
            // Labels starting more than 16 pixels past either roll edge are skipped.
            if (label.left() >= Right(r.m_roll) + 16 || Right(label) < r.m_roll.left() - 16) continue;
            const std::string text = lyric->GetLyricString(i);
            const uint32_t flags = lyric->GetLyricFlags(i);
            // A selected lyric first gets a copy in the selected colour one pixel to the right,
            // under the black or grey text.
            if (flags & kFlagSelected) p.drawImage(label.left() + 1, label.top(), Text(text, ColorRef(kSelectedColour).rgb()));
            const QRgb ink = (flags & kFlagInvalid) ? ColorRef(kInvalidLyricColour).rgb() : qRgb(0, 0, 0);
            p.drawImage(label.left(), label.top(), Text(text, ink));
        }
    }

    void Phonemes(CEditNoteItem* note, const CPianoRoll::NoteLayout& l)
    {
        CEditLyric* lyric = note->GetLyric();
        // A null phonetic band means phonetic symbols are not shown for this layout.
        if (!lyric || l.phonemeBand.isNull()) return;
        for (int i = 0; i < lyric->GetElementCount(); ++i) {
            const std::string& text = lyric->GetPhonemeString(i);
            const StateColours c = ColoursOf(lyric->GetPhonemeFlags(i));
            // Measured on every paint (phonetic symbols change behind the roll's back), through
            // the rendered text.
            const QImage& image = Text(text, ColorRef(c.text).rgb());
            // The measured size is stored in the lyric before the label rectangle is asked for. An
            // empty symbol counts as width 0, though its picture is 1 pixel wide.
            lyric->SetPhonemeLabelSize(i, text.empty() ? 0 : image.width(), image.height());
            const QRect label = r.PhonemeLabelRect(note, l, i);
            if (label.left() >= Right(r.m_roll) + 16 || Right(label) < r.m_roll.left() - 16) continue;
            FillFramed(p, label, c);
            if (!text.empty()) {
                p.drawImage(label.left() + (label.width() - image.width()) / 2,
                            label.top() + (label.height() - image.height()) / 2, image);
            }
        }
    }

    void Vibrato(CEditNoteItem* note, const CPianoRoll::NoteLayout& l)
    {
        const QRect rect = r.VibratoRect(note, l);
        // A null rectangle means the note has no room for a vibrato box.
        if (rect.isNull()) return;
        const uint32_t flags = note->GetVibratoIconFlags(0xFFFFFFFF);
        FillFramed(p, rect, ColoursOf(flags));
        const QRect inner = rect.adjusted(4, 1, -4, -1);
        if (inner.width() <= 0) return;
        p.save();
        p.setClipRect(inner, Qt::IntersectClip);
        const int state = StateOf(flags);
        // Glyphs are 10 pixels wide and centred by half the remainder. With a 35-pixel inside,
        // they start 2 pixels in at 2, 12, 22 and 32, and the clip cuts the last one.
        for (int x = inner.left() + (inner.width() % 10) / 2; x < Right(inner); x += 10) {
            r.m_vibratoGlyphs.Draw(p, state, QPoint(x, inner.top()));
        }
        p.restore();
    }

    void IconItem(CEditIconItem* item)
    {
        const QRect rect = r.ItemRect(item);
        if (Right(rect) < r.m_roll.left()) return;
        const uint32_t flags = item->GetFlags();
        const StateColours c = ColoursOf(flags);
        const CIconObject* icon = item->GetIconObject();
        // An item without an icon object is painted as a dynamics mark with the default dynamics.
        const int articulation = icon ? icon->GetArticulation() : kDynamicsMark;
        FillFramed(p, rect, c);
        if (articulation == kDynamicsMark) {
            const auto* dynamics = dynamic_cast<const CIconDynamics*>(icon);
            const int value = dynamics ? dynamics->GetStartDynamics() : CIconDynamics::GetDefaultDynamics();
            const int level = CIconDynamics::ScanThresholdIndex(value);
            // Dynamics glyphs come in groups of three states per level, so level 4 selected is
            // glyph 13.
            r.m_dynamicsGlyphs.Draw(p, StateOf(flags) + 3 * level, rect.topLeft() + QPoint(1, 1));
            return;
        }
        const QRect in = rect.adjusted(2, 2, -2, -2);
        p.setPen(QPen(ColorRef(c.text), 2));
        const int mid = in.top() + in.height() / 2;
        // A crescendo's two strokes open from the left middle towards the right corners. Every
        // other articulation gets the mirrored, closing wedge.
        if (articulation == kCrescendo) {
            p.drawLine(in.left(), mid, Right(in) - 1, in.top());
            p.drawLine(in.left(), mid, Right(in) - 1, Bottom(in) - 1);
        } else {
            p.drawLine(in.left(), in.top(), Right(in) - 1, mid);
            p.drawLine(in.left(), Bottom(in) - 1, Right(in) - 1, mid);
        }
        // Restores the default pen, since the 2-pixel pen would otherwise carry into later layers.
        p.setPen(QPen());
    }

    void Contents()
    {
        // Everything inside is clipped to the roll. Later layers lie over earlier ones: grid,
        // other tracks, current track, then drag outlines.
        p.save();
        p.setClipRect(r.m_roll);
        VerticalGrid();
        OtherTracks();
        CurrentTrack();
        Feedback();
        p.restore();
    }

    // The outlines of a running move, copy, resize or insertion.
    void Feedback()
    {
        if (r.m_feedback.empty()) return;
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::NoBrush);
        // Width and height are reduced by one, so the outline stays inside each rectangle.
        for (const QRect& rect : r.m_feedback) p.drawRect(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1);
    }

    CPianoRoll& r;
    QPainter& p;
    ScoreColourSet colours;
};

// Paints only the row patterns, without contents or the keyboard.
void CPianoRoll::DrawBackground(QPainter& painter)
{
    PianoRollPainter(*this, painter).Background();
}

void CPianoRoll::Draw(QPainter& painter)
{
    // Paints the keyboard outside the roll's clip, then the roll's contents, over a background
    // painted elsewhere.
    PianoRollPainter rp(*this, painter);
    rp.Keyboard();
    rp.Contents();
}

void CPianoRoll::DrawComposite(QPainter& painter, const QSize& clientSize, const QRect* band, bool timeBand)
{
    if (clientSize.isEmpty()) return;
    // The off-screen image is reallocated only when the client size changes.
    if (m_offscreen.size() != clientSize) m_offscreen = QImage(clientSize, QImage::Format_RGB32);
    {
        QPainter off(&m_offscreen);
        PianoRollPainter rp(*this, off);
        rp.Background();
        rp.TopLine();
        rp.Contents();
        if (m_ruler) {
            off.save();
            // The clip includes the pixel row above the roll, so the ruler's cursor reaches the
            // top line.
            off.setClipRect(m_roll.adjusted(0, -1, 0, 0));
            m_ruler->ShowCursor(&off, true);
            off.restore();
        }
        // Without an explicit band, the roll's own band is painted while a band drag is running.
        if (!band && m_banding) {
            band = &m_band;
            timeBand = m_timeBand;
        }
        if (band && !band->isEmpty()) {
            const QRect b = band->normalized();
            if (timeBand) {
                // A time band and a rectangular band use different outline helpers, both clipped
                // to the roll.
                DrawDragBand(QRect(), off, b, nullptr, m_roll);
            } else {
                DrawDragRects(off, &b, nullptr, m_roll);
            }
        }
    }
    // Only the roll and the one pixel row above it reach the painter. The rest of the off-screen
    // image is not copied.
    const QRect copy(m_roll.left(), m_roll.top() - 1, m_roll.width(), m_roll.height() + 1);
    painter.drawImage(copy.topLeft(), m_offscreen, copy);
}
