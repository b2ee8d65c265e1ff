// Painting of the time ruler into an image with a flat-colour skin: measure lines, beat and grid
// ticks, selected texts, region markers and the cursor.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "RulerTest.h"
#include "editor/score/RulerPictures.h"

namespace cxtest {
namespace {

class RulerDraw : public RulerTest {
protected:
    // Paints the ruler with the cursor out of the way unless a test placed it.
    static QImage Paint(RulerRig& rig)
    {
        // Paint treats a zero cursor clock as "not placed by the test", so a cursor at clock 0
        // cannot be painted through this helper; 10,000,000 clocks keeps the cursor far to the
        // right of any image these tests make.
        if (rig.ruler.m_cursorClock == 0) rig.ruler.m_cursorClock = 10000000;
        // The width follows the ruler's rectangle. The 80 rows leave room below the lanes for the
        // cursor line that CursorHeadAndLines reads at row 60.
        QImage image(rig.ruler.GetRect().width(), 80, QImage::Format_ARGB32_Premultiplied);
        // Unpainted pixels stay white, which CursorHeadAndLines relies on when it expects pure
        // white at row 70.
        image.fill(Qt::white);
        QPainter painter(&image);
        rig.ruler.Draw(painter);
        return image;
    }
    // Role indexes the skin's colour table. Forcing the alpha byte to 0xFF lets skin colours
    // compare equal to painted pixels whatever alpha either one carries.
    static QRgb Colour(RulerRig& rig, int role) { return rig.skin.resources.colours[static_cast<size_t>(role)] | 0xFF000000; }
    // Pixels of a colour inside a rectangle.
    static int Count(const QImage& image, const QRect& rect, QRgb colour)
    {
        int n = 0;
        // The rectangle is clipped to the image, so a rectangle that sticks out only counts the
        // pixels inside it.
        const QRect r = rect.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // Both sides get full alpha, so a match depends on RGB alone.
            for (int x = r.left(); x <= r.right(); ++x) n += (image.pixel(x, y) | 0xFF000000) == (colour | 0xFF000000);
        }
        return n;
    }
};

TEST_F(RulerDraw, MeasureLinesAndBeatTicksInTheSkinsColours)
{
    // At zoom 96, 480 clocks take 96 pixels and a 4/4 measure of 1,920 clocks takes 384.
    // Signatures are (measure, numerator, exponent): 4/4 from measure 0 and 3/4 from measure 2, so
    // measure lines fall at 0, 1920, 3840 and 3840 + 1440.
    RulerRig rig(MakeMaster({}, {{0, 4, 2}, {2, 3, 2}}), 96);
    const QImage image = Paint(rig);
    const QRgb measure = Colour(rig, RulerResources::kMeasureLine);
    const QRgb background = Colour(rig, RulerResources::kBackground);
    for (uint32_t clock : {0u, 1920u, 3840u, 3840u + 1440u}) {
        const int x = rig.X(clock);
        EXPECT_EQ(image.pixel(x, 1) | 0xFF000000, measure) << clock;
        EXPECT_EQ(image.pixel(x, 40) | 0xFF000000, measure) << clock;
        EXPECT_EQ(image.pixel(x, 0) | 0xFF000000, background) << clock;  // one pixel below the top
    }
    // Beat ticks: 7 pixels at the bottom of each lane, at every beat after the first.
    const int beat = rig.X(480);
    // The three lanes end at rows 16, 31 and 46, 15 rows apart.
    for (int bottom : {16, 31, 46}) {
        // The rectangle covers rows bottom−7 through bottom−2, and all six must be tick-coloured.
        EXPECT_EQ(Count(image, QRect(beat, bottom - 7, 1, 6), measure), 6) << bottom;
        // Row bottom−9 must still be background, so the tick does not reach that high.
        EXPECT_EQ(image.pixel(beat, bottom - 9) | 0xFF000000, background) << bottom;
    }
    // The lanes' base lines.
    EXPECT_EQ(image.pixel(rig.X(240), 15) | 0xFF000000, Colour(rig, RulerResources::kLaneBaseLine));
    EXPECT_EQ(image.pixel(rig.X(240), 45) | 0xFF000000, Colour(rig, RulerResources::kLaneBaseLine));
}

TEST_F(RulerDraw, NoBeatTicksWhereBeatsAreCloserThanFourPixels)
{
    struct Case {
        const char* what;
        SignatureAt signature;
        int ticksPerMeasure;
    };
    // At zoom 4 a 4/4 measure is 16 pixels wide. Quarter beats are then 4 pixels apart and leave 3
    // ticks after the first beat. In 8/8 the beats are 2 pixels apart, so there are none.
    for (const Case& c : {Case{"4/4 at zoom 4", {0, 4, 2}, 3}, Case{"8/8 at zoom 4", {0, 8, 3}, 0}}) {
        RulerRig rig(MakeMaster({}, {c.signature}), 4);
        const QImage image = Paint(rig);
        const QRgb measure = Colour(rig, RulerResources::kMeasureLine);
        // Columns of the sixth measure between its lines (clear of the texts), in the tempo
        // lane's bottom rows.
        const int x0 = rig.X(5 * 1920);
        EXPECT_EQ(Count(image, QRect(x0 + 1, 24, 15, 6), measure), c.ticksPerMeasure * 6) << c.what;
    }
}

TEST_F(RulerDraw, GridTicksBetweenBeatsAndASixteenthSongWithAQuarterGrid)
{
    // The third argument is the grid in clocks. With 60 it gives grid ticks every 12 pixels at
    // zoom 96.
    RulerRig rig(MakeMaster({}, {}), 96, 60);
    rig.ruler.ShowGridTicks(true, false);
    QImage image = Paint(rig);
    const QRgb grid = Colour(rig, RulerResources::kGridTick);
    // A grid tick covers rows 12–15 of the first lane, down to its base line.
    EXPECT_EQ(Count(image, QRect(rig.X(60), 12, 1, 4), grid), 4);
    // Beats get a beat tick instead, so no grid colour appears anywhere in their column.
    EXPECT_EQ(Count(image, QRect(rig.X(480), 0, 1, 46), grid), 0);  // a beat: no grid tick
    EXPECT_EQ(Count(image, QRect(rig.X(60), 0, 1, 11), grid), 0);

    // 1/16 measures with a grid of a quarter note: a measure line every 24 pixels, no grid ticks.
    RulerRig sixteenth(MakeMaster({}, {{0, 1, 4}}), 96, 480);
    sixteenth.ruler.ShowGridTicks(true, false);
    image = Paint(sixteenth);
    const QRgb measure = Colour(sixteenth, RulerResources::kMeasureLine);
    for (int m = 0; m < 20; ++m) {
        // A 1/16 measure is 120 clocks, which is 24 pixels at zoom 96.
        EXPECT_EQ(image.pixel(24 * m, 40) | 0xFF000000, measure) << m;
    }
    // The quarter-note grid is longer than a measure, so no grid tick is drawn between the measure
    // lines.
    EXPECT_EQ(Count(image, QRect(0, 0, 600, 46), Colour(sixteenth, RulerResources::kGridTick)), 0);
    // Snapping goes to the nearest measure line. 35 is 11 pixels past 24 and 13 short of 48, so it
    // snaps to 24.
    EXPECT_EQ(sixteenth.ruler.SnapScreenPosition(35), 24);
    // 36 is 12 pixels from both 24 and 48, and the tie goes to the later line, 48.
    EXPECT_EQ(sixteenth.ruler.SnapScreenPosition(36), 48);
}

TEST_F(RulerDraw, SelectedTextsInTheSelectionColour)
{
    RulerRig rig(MakeMaster({{0, 500000}, {1920, 400000}, {3840, 600000}}, {{0, 4, 2}, {2, 3, 2}}));
    // Tempo 1 sits at clock 1920. Signature 1 sits at measure 2, which starts at clock 3840 after
    // two 4/4 measures.
    rig.ruler.SetTempoSelected(1, true);
    rig.ruler.SetSignatureSelected(1, true);
    const QImage image = Paint(rig);
    const QRgb selected = ColorRef(0xD6FF00).rgb();
    // ColorRef keeps red in its low byte, so 0xD6FF00 becomes qRgb(0, 255, 214).
    EXPECT_EQ(selected, qRgb(0, 255, 214));
    auto textRect = [&](uint32_t clock, const QRect& lane) {
        // The text box starts one pixel right of the item's line and is the tempo text's width
        // plus 10, so it is wide enough for any text.
        return QRect(rig.X(clock) + 1, lane.top(), rig.ruler.TempoTextExtent().width() + 10, lane.height());
    };
    // Counts only need to exceed 5, because how many pixels a glyph paints depends on the font.
    EXPECT_GT(Count(image, textRect(1920, rig.ruler.TempoLaneRect()), selected), 5);
    EXPECT_EQ(Count(image, textRect(0, rig.ruler.TempoLaneRect()), selected), 0);
    EXPECT_EQ(Count(image, textRect(3840, rig.ruler.TempoLaneRect()), selected), 0);
    // An unselected tempo text is still painted, in ColorRef(0xB6B6B6).
    EXPECT_GT(Count(image, textRect(3840, rig.ruler.TempoLaneRect()), ColorRef(0xB6B6B6).rgb()), 5);
    // The selected signature is at clock 3840, and its text goes in the signature lane.
    EXPECT_GT(Count(image, textRect(3840, rig.ruler.SignatureLaneRect()), selected), 5);
    EXPECT_EQ(Count(image, textRect(0, rig.ruler.SignatureLaneRect()), selected), 0);
}

TEST_F(RulerDraw, RegionMarkersSevenPixelsLeftOfTheirClock)
{
    RulerRig rig(MakeMaster({}, {}));
    rig.ruler.SetRegion(960, 2880);
    rig.ruler.ShowStartMarker(true);
    rig.ruler.ShowEndMarker(true);
    const QImage image = Paint(rig);
    const CImageList markers = RulerMarkerImages();
    for (int which : {0, 1}) {
        const QImage& picture = markers.Image(which);
        // Index 0 is the start marker and index 1 the end marker. Each picture's left edge is 7
        // pixels left of its clock's x.
        const int left = rig.X(which == 0 ? 960 : 2880) - 7;
        int opaque = 0;
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 15; ++x) {
                // Translucent pixels blend with what lies under them, so only fully opaque pixels
                // are compared exactly.
                if (qAlpha(picture.pixel(x, y)) != 255) continue;
                ++opaque;
                EXPECT_EQ(image.pixel(left + x, y), picture.pixel(x, y)) << which << " at " << x << "," << y;
            }
        }
        // This makes sure the picture had enough opaque pixels for the comparison to mean
        // something.
        EXPECT_GT(opaque, 20);
    }
}

TEST_F(RulerDraw, CursorHeadAndLines)
{
    RulerRig rig(MakeMaster({}, {}));
    // The value is nonzero, so Paint leaves it in place.
    rig.ruler.m_cursorClock = 1200;
    QImage image = Paint(rig);
    const QRect head = rig.ruler.CursorHeadRect();
    // The head is 12×8 pixels, starts 5 pixels left of the cursor's x and sits 2 rows down.
    EXPECT_EQ(head, QRect(rig.X(1200) - 5, 2, 12, 8));
    EXPECT_EQ(image.pixel(head.x() + 1, head.y() + 1), qRgb(250, 0, 250));
    // The cursor line is two columns wide, one in each cursor-line colour, at head.x()+5 and
    // head.x()+6.
    EXPECT_EQ(image.pixel(head.x() + 5, 30) | 0xFF000000, Colour(rig, RulerResources::kCursorLine1));
    EXPECT_EQ(image.pixel(head.x() + 6, 30) | 0xFF000000, Colour(rig, RulerResources::kCursorLine2));
    // Hidden with the start marker.
    rig.ruler.ShowStartMarker(false);
    image = Paint(rig);
    // With the start marker hidden, Draw no longer paints the cursor line.
    EXPECT_NE(image.pixel(head.x() + 5, 30) | 0xFF000000, Colour(rig, RulerResources::kCursorLine1));
    // Shown on its own it runs below the ruler by the cursor-line height.
    rig.ruler.m_cursorLineHeight = 20;
    QPainter painter(&image);
    // ShowCursor paints onto the given painter outside Draw. Its line goes m_cursorLineHeight rows
    // further down, so row 60 is coloured while row 70 keeps its white fill.
    rig.ruler.ShowCursor(&painter, true);
    painter.end();
    EXPECT_EQ(image.pixel(head.x() + 5, 60) | 0xFF000000, Colour(rig, RulerResources::kCursorLine1));
    EXPECT_EQ(image.pixel(head.x() + 5, 70), qRgb(255, 255, 255));
}

TEST_F(RulerDraw, PaintingFollowsTheScrollPosition)
{
    RulerRig rig(MakeMaster({}, {}), 96);
    rig.ruler.m_scrollPos = 1000;  // measure 2 starts at content 768, measure 3 at 1152
    rig.ruler.m_xOffset = 10;
    const QImage image = Paint(rig);
    const QRgb measure = Colour(rig, RulerResources::kMeasureLine);
    // Window x = content x + m_xOffset − m_scrollPos, so measure 3 at content 1152 lands at 1152 +
    // 10 − 1000 = 162.
    EXPECT_EQ(rig.ruler.ClockToWindowX(3 * 1920), 1152 + 10 - 1000);
    EXPECT_EQ(image.pixel(162, 40) | 0xFF000000, measure);
    // The next measure line is one 4/4 measure, 384 pixels, further right, at x 546.
    EXPECT_EQ(image.pixel(162 + 384, 40) | 0xFF000000, measure);
}

}  // namespace
}  // namespace cxtest
