// The score window's painting into an image: the roll's background and frame in the score
// colours and the time range inverted with dark grey over the roll and the control pane's graph.
#include <gtest/gtest.h>

#include <QImage>

#include "ScoreWndFixture.h"

namespace cxtest {
namespace {

using ScoreWndPaint = ScoreWndTest;

TEST_F(ScoreWndPaint, TheTimeRangeIsInvertedOverTheRollAndTheGraph)
{
    CScoreWnd& w = Make(1000, 700, 100 * 1920);
    const ScoreLayout& l = w.GetLayout();
    CTimeRuler& ruler = w.GetRuler();
    const uint32_t start = 480;
    const uint32_t end = 960;
    QImage plain(w.size(), QImage::Format_RGB32);
    w.render(&plain);
    ruler.SetTimeRange(start, end);
    QImage image(w.size(), QImage::Format_RGB32);
    w.render(&image);
    auto inverted = [](QColor c) { return QColor(c.red() ^ 0x20, c.green() ^ 0x20, c.blue() ^ 0x20); };
    const int inside = (ruler.ClockToWindowX(start) + ruler.ClockToWindowX(end)) / 2;
    const int outside = ruler.ClockToWindowX(end) + 20;
    const int rollY = l.roll.center().y();
    EXPECT_EQ(Pixel(image, outside, rollY), Pixel(plain, outside, rollY));
    EXPECT_EQ(Pixel(image, inside, rollY), inverted(Pixel(plain, inside, rollY)));
    // The frame left of the roll.
    EXPECT_EQ(Pixel(image, l.roll.left() - 1, rollY), QColor(112, 112, 112));
    // The graph is inverted inside its top band of 8 and bottom band of 4 pixels only.
    for (int y : {l.ctrlGraph.top() + 7, l.ctrlGraph.bottom() - 3}) {
        EXPECT_EQ(Pixel(image, inside, y), Pixel(plain, inside, y)) << y;
    }
    for (int y : {l.ctrlGraph.top() + 8, l.ctrlGraph.bottom() - 4}) {
        EXPECT_EQ(Pixel(image, inside, y), inverted(Pixel(plain, inside, y))) << y;
    }
    // Without a range nothing is inverted.
    ruler.SetTimeRange(0, 0);
    w.render(&image);
    EXPECT_EQ(Pixel(image, inside, rollY), Pixel(plain, inside, rollY));
}

}  // namespace
}  // namespace cxtest
