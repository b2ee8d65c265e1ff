// Windowless panel elements: the element tree, the fader's knob geometry and mouse handling,
// the toggle's frames and clicks, and what they draw.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "ControlsTest.h"
#include "editor/controls/PnlFader.h"
#include "editor/controls/PnlItem.h"
#include "editor/controls/PnlToggle.h"
#include "editor/controls/ResourceTable.h"

namespace {

constexpr int kKnobId = 61001;     // 20 x 80: four 20-pixel frames
// The mask strip is registered by the mask test itself, and kMaskId + 10 holds that test's knob,
// which is why TearDown clears both.
constexpr int kMaskId = 61002;
constexpr int kToggleId = 61003;   // six 10-pixel frames
// Plain primary colours let the pixel checks tell the panel, the knob's first frame and its second
// (pressed) frame apart.
const QColor kPanelColour(0, 0, 255);
const QColor kKnobColour(255, 0, 0);
const QColor kPressedColour(0, 255, 0);

// A panel that paints its own background before its children.
class Panel : public CPnlItem {
public:
    // The host rectangle is filled first and the base Draw runs after it, so children end up
    // painted over the panel colour that the pixel tests expect around them.
    void Draw(QPainter& painter) override
    {
        painter.fillRect(GetHostRect(), kPanelColour);
        CPnlItem::Draw(painter);
    }
};

class PanelElementsTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Four 20 x 20 frames are stacked into the 20 x 80 knob strip, with frame 0 red and frame
        // 1 green. The toggle strip's third frame is white.
        SetBitmapResource(kKnobId, cxtest::FrameStrip(20, 20, {kKnobColour, kPressedColour, Qt::gray, Qt::gray}));
        SetBitmapResource(kToggleId,
                          cxtest::FrameStrip(10, 10, {Qt::black, Qt::darkGray, Qt::white, Qt::yellow, Qt::red, Qt::red}));
        // The panel sits at (5, 5); the fader host at (15, 25), 20 x 100.
        m_panel.Create(QRect(5, 5, 200, 200), 1, nullptr);
        // The fader is bound to m_value, so the tests move the knob by writing m_value and read
        // the results of mouse input back from it.
        m_fader.Create(QRect(10, 20, 20, 100), 2, &m_panel, true, kKnobId, 0, &m_value);
        // A range of 0..127 over 80 pixels of travel (the 100-pixel host minus the 20-pixel knob)
        // drives all the numbers below.
        m_fader.SetRange(0, 127);
    }
    void TearDown() override
    {
        // Registered bitmaps are cleared so that a later test does not find this test's pictures.
        SetBitmapResource(kKnobId, QImage());
        SetBitmapResource(kMaskId, QImage());
        SetBitmapResource(kMaskId + 10, QImage());
        SetBitmapResource(kToggleId, QImage());
        ControlsTest::TearDown();
    }

    int HostTop() const { return m_fader.GetHostRect().top(); }

    Panel m_panel;
    CPnlFader m_fader;
    int m_value = 0;
};

TEST_F(PanelElementsTest, TreeLinksHostRectanglesHitTestsAndPressedSearch)
{
    EXPECT_EQ(m_fader.GetHostRect(), QRect(15, 25, 20, 100));
    // (20, 30) falls inside the fader's host rectangle and (100, 30) only inside the panel's. A
    // point outside both gives null.
    EXPECT_EQ(m_panel.HitTest(20, 30), &m_fader);
    EXPECT_EQ(m_panel.HitTest(100, 30), &m_panel);
    EXPECT_EQ(m_panel.HitTest(300, 300), nullptr);
    EXPECT_EQ(m_panel.Find(&m_fader), &m_fader);
    EXPECT_EQ(m_panel.FindPressed(), nullptr);
    m_panel.SetState(1, nullptr);
    m_fader.SetState(1, nullptr);
    EXPECT_EQ(m_panel.FindPressed(), &m_fader) << "children come before the element itself";
    {
        auto child = std::make_unique<CPnlItem>();
        auto grandchild = std::make_unique<CPnlItem>();
        // The child links itself into m_panel and the grandchild into the child. Resetting the
        // child first exercises unlinking in both directions.
        child->Create(QRect(0, 0, 5, 5), 3, &m_panel);
        grandchild->Create(QRect(1, 1, 2, 2), 4, child.get());
        child.reset();
        EXPECT_EQ(grandchild->Parent(), nullptr) << "a deleted element detaches its children";
        EXPECT_EQ(m_panel.Children().size(), 1u) << "and unlinks itself from its parent";
    }
}

TEST_F(PanelElementsTest, KnobOffsetFollowsTheValue)
{
    // Offset = value x 80 / 127, rounded down. For example, 64 gives 5120 / 127 = 40, 126 gives
    // 79, and 1 still gives 0.
    struct Case {
        int value;
        int offset;
    } cases[] = {{0, 0}, {1, 0}, {64, 40}, {126, 79}, {127, 80}};
    for (const Case& c : cases) {
        m_value = c.value;
        EXPECT_EQ(m_fader.KnobRect().top() - HostTop(), c.offset) << "value " << c.value;
        EXPECT_EQ(m_fader.KnobRect().size(), QSize(20, 20));
    }
}

TEST_F(PanelElementsTest, ClicksBesideTheKnobCentreItOnThePoint)
{
    // A click away from the knob centres the knob on the pointer: knob top = y - 10, kept within
    // 0..80, then value = top x 127 / 80 rounded down. For example, y = 50 gives 40 x 127 / 80 =
    // 63, y = 9 gives -1 kept at 0, and y = 91 gives 81 kept at 80, so 127.
    struct Case {
        int y;  // from the host's top
        int value;
    } cases[] = {{2, 0}, {9, 0}, {50, 63}, {91, 127}, {99, 127}};
    for (const Case& c : cases) {
        m_value = 40;  // knob at 25..45 of the host, out of the way of every click
        // A click beside the knob returns 0 and sets the value at once; a press on the knob,
        // below, returns 1 instead.
        EXPECT_EQ(m_fader.OnLButtonDown(nullptr, 0, 20, HostTop() + c.y), 0);
        EXPECT_EQ(m_value, c.value) << "click at " << c.y;
    }
}

TEST_F(PanelElementsTest, PressOnTheKnobChangesNothingUntilItMovesAlongTheAxis)
{
    m_value = 64;
    const int knobMiddle = m_fader.KnobRect().center().y();
    // A press on the knob returns 1 and enters state 1 without changing the value.
    EXPECT_EQ(m_fader.OnLButtonDown(nullptr, 0, 20, knobMiddle), 1);
    EXPECT_EQ(m_fader.State(), 1);
    m_fader.OnMouseMove(nullptr, 0, 25, knobMiddle);  // across the axis only
    EXPECT_FALSE(m_fader.IsDragging());
    m_fader.OnLButtonUp(nullptr, 0, 25, knobMiddle);
    EXPECT_EQ(m_value, 64);
    EXPECT_EQ(m_fader.State(), 0);

    m_value = 0;
    // Value 0 puts the knob at rows 0..20, so HostTop() + 10 grabs its middle. Later moves shift
    // the knob by the pointer's travel: +20 pixels gives 31, and +40 gives 127 x 40 / 80 = 63.
    EXPECT_EQ(m_fader.OnLButtonDown(nullptr, 0, 20, HostTop() + 10), 1);
    m_fader.OnMouseMove(nullptr, 0, 20, HostTop() + 30);
    EXPECT_EQ(m_value, 31);  // 127 x 20 / 80
    m_fader.OnLButtonUp(nullptr, 0, 20, HostTop() + 50);
    EXPECT_EQ(m_value, 63) << "the release makes one last move";
    // Grabbing near the knob's top and moving 500 pixels down holds the knob at the end of its
    // travel, which is the maximum.
    m_fader.OnLButtonDown(nullptr, 0, 20, m_fader.KnobRect().top() + 1);
    m_fader.OnMouseMove(nullptr, 0, 20, HostTop() + 500);
    EXPECT_EQ(m_value, 127) << "dragged past the end";
    m_fader.OnLButtonUp(nullptr, 0, 20, HostTop() + 500);
}

TEST_F(PanelElementsTest, KnobAsLongAsTheHostHasOnePositionTheMinimum)
{
    // A 20-pixel host with a 20-pixel knob leaves no travel. The only position maps to the
    // minimum, -10 here, and a drag cannot move off it even though the value starts at 100.
    CPnlFader full;
    int value = 100;
    full.Create(QRect(40, 0, 20, 20), 5, &m_panel, true, kKnobId, 0, &value);
    full.SetRange(-10, 127);
    EXPECT_EQ(full.KnobRect().top(), full.GetHostRect().top());
    EXPECT_EQ(full.ValueAtKnobPosition(full.GetHostRect().top()), -10);
    full.OnLButtonDown(nullptr, 0, 50, 10);
    full.OnMouseMove(nullptr, 0, 50, 15);
    full.OnLButtonUp(nullptr, 0, 50, 15);
    EXPECT_EQ(value, -10);
}

TEST_F(PanelElementsTest, UnboundFaderIgnoresTheMouse)
{
    CPnlFader loose;
    // With a null value pointer the fader has nothing to read or write, so a press inside its host
    // is refused.
    loose.Create(QRect(60, 0, 20, 100), 6, &m_panel, true, kKnobId, 0, nullptr);
    loose.SetRange(0, 127);
    EXPECT_EQ(loose.OnLButtonDown(nullptr, 0, 70, 90), 0);
    EXPECT_EQ(loose.GetValue(), 0);
    EXPECT_EQ(loose.State(), 0);
}

TEST_F(PanelElementsTest, FaderDrawsItsKnobOverThePanelAtItsOffset)
{
    // Value 64 puts the knob at offset 40, so host rows 40..59 show red and rows 39 and 60 show
    // the panel.
    m_value = 64;
    QImage image(220, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        m_panel.Draw(painter);
    }
    const int x = 25;
    EXPECT_EQ(cxtest::Pixel(image, x, HostTop() + 39), kPanelColour);
    EXPECT_EQ(cxtest::Pixel(image, x, HostTop() + 40), kKnobColour);
    EXPECT_EQ(cxtest::Pixel(image, x, HostTop() + 59), kKnobColour);
    EXPECT_EQ(cxtest::Pixel(image, x, HostTop() + 60), kPanelColour);

    // Pressed, the knob redraws alone over the panel's picture with its second frame.
    m_fader.OnLButtonDown(nullptr, 0, x, HostTop() + 45);
    {
        QPainter painter(&image);
        // Only the fader is drawn over the earlier picture; in its pressed state the knob shows
        // the second, green frame.
        m_fader.Draw(painter);
    }
    EXPECT_EQ(cxtest::Pixel(image, x, HostTop() + 45), kPressedColour);
    EXPECT_EQ(cxtest::Pixel(image, x, HostTop() + 10), kPanelColour);
}

TEST_F(PanelElementsTest, MaskWhiteKeepsThePanelAndBlackShowsTheKnob)
{
    // Mask frames: top half white, bottom half black.
    QImage mask(20, 80, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(0, 0, 20, 10, Qt::white);
    SetBitmapResource(kMaskId, mask);
    // The knob is black around its shape (here: where the mask is white).
    QImage knob = cxtest::FrameStrip(20, 20, {kKnobColour, kPressedColour, Qt::gray, Qt::gray});
    QPainter(&knob).fillRect(0, 0, 20, 10, Qt::black);
    SetBitmapResource(kMaskId + 10, knob);
    CPnlFader masked;
    int value = 0;
    // Value 0 puts the knob at the top of the host at (105, 5). Row 8 lies in the mask's white
    // half and shows the panel colour, while row 12 lies in the black half and shows the knob.
    masked.Create(QRect(100, 0, 20, 100), 7, &m_panel, true, kMaskId + 10, kMaskId, &value);
    masked.SetRange(0, 127);
    QImage image(220, 220, QImage::Format_RGB32);
    QPainter painter(&image);
    masked.Draw(painter);
    EXPECT_EQ(cxtest::Pixel(image, 110, 5 + 8), kPanelColour);
    EXPECT_EQ(cxtest::Pixel(image, 110, 5 + 12), kKnobColour);
}

TEST_F(PanelElementsTest, ToggleClicksAndFrames)
{
    CPnlToggle toggle;
    int flag = 0;
    // Inside the panel at (5, 5) the toggle's host is (155, 155, 10, 10), so the clicks below land
    // on its corner.
    toggle.Create(QRect(150, 150, 10, 10), 8, &m_panel, kToggleId, &flag);
    // A click writes 0 when the flag is 1 and 1 for any other value, as the rows with 2 and -5
    // show.
    struct Click {
        int before, after;
    } clicks[] = {{2, 1}, {1, 0}, {0, 1}, {-5, 1}};
    for (const Click& c : clicks) {
        flag = c.before;
        EXPECT_EQ(toggle.OnLButtonDown(nullptr, 0, 155, 155), 1);
        EXPECT_EQ(flag, c.after) << "from " << c.before;
    }
    // Frame = 2 when the flag is non-zero, plus the state. Flag 2 with state 0 therefore picks
    // frame 2, the same as flag 1.
    struct Look {
        int flag, state, frame;
    } looks[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {2, 0, 2}};
    for (const Look& l : looks) {
        flag = l.flag;
        toggle.SetState(l.state, nullptr);
        EXPECT_EQ(toggle.Frame(), l.frame) << l.flag << "/" << l.state;
    }
    toggle.SetState(0, nullptr);
    flag = 1;
    QImage image(220, 220, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        // Flag 1 with state 0 draws frame 2, the white one in the strip.
        toggle.Draw(painter);
    }
    EXPECT_EQ(cxtest::Pixel(image, 155, 155), QColor(Qt::white));

    CPnlToggle loose;
    // With no parent and no bound flag, clicks and SetCheck return 0, and the check and frame stay
    // at 0.
    loose.Create(QRect(0, 0, 10, 10), 9, nullptr, kToggleId, nullptr);
    EXPECT_EQ(loose.OnLButtonDown(nullptr, 0, 5, 5), 0);
    EXPECT_EQ(loose.SetCheck(1, nullptr), 0);
    EXPECT_EQ(loose.GetCheck(), 0);
    EXPECT_EQ(loose.Frame(), 0);
}

}  // namespace
