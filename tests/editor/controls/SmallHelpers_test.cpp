// Drag feedback by inversion, temporary file names, the dialog layout and the bitmap dialog.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ControlsTest.h"
#include "editor/controls/BitmapDialog.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/DlgLayout.h"
#include "editor/controls/DragFeedback.h"
#include "editor/controls/ResourceTable.h"
#include "editor/controls/TempFileName.h"
#include "platform/Clock.h"

namespace {

using cxtest::Pixel;

class SmallHelpersTest : public cxtest::ControlsTest {};

// DrawDragRects takes a new and an old rectangle, either of which may be null, and inverts each
// inside the clip. Drawing the same rectangle twice therefore restores the ground, which is how
// the old frame disappears while the new one appears.
TEST_F(SmallHelpersTest, DragRectanglesInvertAndRemoveThemselves)
{
    const QColor ground(10, 200, 30);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(ground);
    const QRect clip(0, 0, 60, 100);
    const QRect first(10, 10, 20, 20);
    const QRect second(50, 10, 30, 20);  // reaches beyond the clip
    QPainter painter(&image);
    DrawDragRects(painter, &first, nullptr, clip);
    painter.end();
    // Inside first, each channel comes out as the ground XOR 144, so (10, 200, 30) becomes (154,
    // 88, 142). Pixel (35, 15) lies just past first's right edge at x 29.
    EXPECT_EQ(Pixel(image, 15, 15), QColor(10 ^ 144, 200 ^ 144, 30 ^ 144));
    EXPECT_EQ(Pixel(image, 35, 15), ground);

    painter.begin(&image);
    // first is passed as the old rectangle, so it is inverted a second time and vanishes. second
    // spans x 50 to 79, but the clip ends at x 59, so only x 50 to 59 change.
    DrawDragRects(painter, &second, &first, clip);
    painter.end();
    EXPECT_EQ(Pixel(image, 15, 15), ground) << "the old rectangle is removed";
    EXPECT_EQ(Pixel(image, 55, 15), QColor(10 ^ 144, 200 ^ 144, 30 ^ 144));
    EXPECT_EQ(Pixel(image, 65, 15), ground) << "clipped";

    painter.begin(&image);
    // A null new rectangle with second as the old one only erases and draws nothing new.
    DrawDragRects(painter, nullptr, &second, clip);
    painter.end();
    EXPECT_EQ(Pixel(image, 55, 15), ground);
}

// DrawDragBand inverts a column the width of the marker down the full height of the clip, plus a
// part of the ruler. The probes show that the ruler part runs from y 8 to 26 and that the gap
// between ruler and clip is left alone.
TEST_F(SmallHelpersTest, DragBandCoversTheClipHeightAndTheRuler)
{
    const QColor ground(0, 0, 0);
    QImage image(100, 120, QImage::Format_RGB32);
    image.fill(ground);
    const QRect ruler(0, 0, 100, 30);  // band on the ruler from 8 to 26
    const QRect clip(0, 40, 100, 80);
    const QRect marker(20, 60, 5, 5);
    QPainter painter(&image);
    DrawDragBand(ruler, painter, marker, nullptr, clip);
    painter.end();
    // On a black ground the band shows as (32, 32, 32), so the band is inverted by a different
    // value than DrawDragRects uses.
    const QColor inverted(32, 32, 32);
    EXPECT_EQ(Pixel(image, 22, 41), inverted);
    EXPECT_EQ(Pixel(image, 22, 119), inverted);
    EXPECT_EQ(Pixel(image, 22, 10), inverted);
    EXPECT_EQ(Pixel(image, 22, 5), ground);
    // The marker covers x 20 to 24, so x 26 lies outside it and the band is exactly as wide as the
    // marker.
    EXPECT_EQ(Pixel(image, 26, 50), ground);
    EXPECT_EQ(Pixel(image, 22, 35), ground);

    const QRect moved(30, 60, 5, 5);
    painter.begin(&image);
    // Passing the previous marker removes its band at x 20 to 24 before the band at x 30 to 34 is
    // drawn.
    DrawDragBand(ruler, painter, moved, &marker, clip);
    painter.end();
    EXPECT_EQ(Pixel(image, 22, 50), ground);
    EXPECT_EQ(Pixel(image, 32, 50), inverted);
}

// MakeTempFileName joins the folder, the prefix and the clock value in hex, followed by a dot and
// the extension. While that name is already taken, it moves the number up by one. It only returns
// the name and creates no file.
TEST_F(SmallHelpersTest, TemporaryNamesAreUniqueInTheAudioFolder)
{
    const std::filesystem::path folder = Root() / "audiotemp";
    std::filesystem::create_directories(folder);
    SetAudioTempFolder(folder);
    // The clock stands still at 0x1234abcd, so every call starts from the same number and only
    // taken names can change the result.
    cx::ManualClock clock(0x1234abcd);
    auto installed = clock.Install();
    EXPECT_EQ(MakeTempFileName("PQ", "wav"), (folder / "PQ1234abcd.wav").string());
    // With a null prefix and a null extension, the name is the hex number alone, with no dot.
    EXPECT_EQ(MakeTempFileName(nullptr, nullptr), (folder / "1234abcd").string());
    std::ofstream(folder / "PQ1234abcd.wav") << "taken";
    std::ofstream(folder / "PQ1234abce.wav") << "taken";
    // abcd and abce are taken, so the number climbs two steps to abcf even though the clock has
    // not moved.
    EXPECT_EQ(MakeTempFileName("PQ", "wav"), (folder / "PQ1234abcf.wav").string())
        << "a clock that stands still does not keep it waiting";
    EXPECT_FALSE(std::filesystem::exists(folder / "PQ1234abcf.wav")) << "no file is made";
    // An empty path undoes the folder set above, so later tests do not inherit it.
    SetAudioTempFolder({});
}

// Ten buttons with IDs 1 to 10 all start at (10, 20), 30 by 40, in a 300 by 200 widget. Each
// layout result can then be read as a difference from the same start.
class LayoutDialog : public QWidget {
public:
    LayoutDialog()
    {
        resize(300, 200);
        for (int id = 1; id <= 10; ++id) {
            auto* button = new QPushButton(this);
            SetDlgCtrlID(button, id);
            button->setGeometry(10, 20, 30, 40);
        }
    }
};

// AddControl accepts presets 0 to 8 and returns 1 for them; any other preset returns 0 and adds
// nothing, so Count stays at nine.
TEST_F(SmallHelpersTest, DialogLayoutPresetsMoveAndStretch)
{
    LayoutDialog dialog;
    CDlgLayout layout(&dialog);
    for (int preset = 0; preset <= 8; ++preset) EXPECT_EQ(layout.AddControl(preset + 1, preset), 1);
    EXPECT_EQ(layout.AddControl(10, 9), 0);
    EXPECT_EQ(layout.AddControl(10, -1), 0);
    // The four fractions of AddControlEx belong to the left, top, right and bottom edges, as the
    // half layout below shows. A right fraction below the left one, a negative fraction and one
    // above 1 are each refused.
    EXPECT_EQ(layout.AddControlEx(10, 0.5f, 0, 0.4f, 0), 0);
    EXPECT_EQ(layout.AddControlEx(10, -0.1f, 0, 0.4f, 0), 0);
    EXPECT_EQ(layout.AddControlEx(10, 0.5f, 0, 1.5f, 0), 0);
    EXPECT_EQ(layout.Count(), 9u);
    // OnSize acts only while the layout is enabled; the disabled case at the end shows it leaving
    // controls alone.
    layout.Enable(true);

    // Shrinking below the recorded size moves nothing.
    layout.OnSize(250, 150);
    for (int id = 1; id <= 9; ++id) EXPECT_EQ(GetDlgItem(&dialog, id)->geometry(), QRect(10, 20, 30, 40)) << id;

    layout.OnSize(340, 230);  // dx 40, dy 30
    // Row by row: preset 0 stays put, 1 moves both ways, 2 stretches both ways, 3 stretches the
    // width, 4 stretches the height, 5 moves right, 6 moves down, 7 moves right and stretches the
    // height, 8 moves down and stretches the width.
    const QRect expected[] = {
        {10, 20, 30, 40}, {50, 50, 30, 40}, {10, 20, 70, 70}, {10, 20, 70, 40}, {10, 20, 30, 70},
        {50, 20, 30, 40}, {10, 50, 30, 40}, {50, 20, 30, 70}, {10, 50, 70, 40},
    };
    for (int id = 1; id <= 9; ++id) EXPECT_EQ(GetDlgItem(&dialog, id)->geometry(), expected[id - 1]) << id;

    // Button 10 was left out of the first layout, so it still sits at (10, 20), 30 by 40. Growth
    // of 7 each way moves the left edge by 0.5 × 7 = 3 and the top by 0.25 × 7 = 1. The right edge
    // also moves 3, so the width stays 30, and the bottom moves 7, so the height becomes 40 + 7 −
    // 1 = 46.
    CDlgLayout half(&dialog);
    half.AddControlEx(10, 0.5f, 0.25f, 0.5f, 1.0f);
    half.Enable(true);
    half.OnSize(300 + 7, 200 + 7);  // 3.5 and 1.75 truncate toward zero
    EXPECT_EQ(GetDlgItem(&dialog, 10)->geometry(), QRect(13, 21, 30, 46));
    // Once disabled, OnSize leaves the button where the last enabled call put it.
    half.Enable(false);
    half.OnSize(500, 500);
    EXPECT_EQ(GetDlgItem(&dialog, 10)->geometry(), QRect(13, 21, 30, 46)) << "disabled";
}

// SetBitmapResource registers an image under an ID, and GetBitmapSize gives an invalid size for an
// ID that has none. OnInitDialog sizes the dialog to the picture and sets its title, and OnDestroy
// makes IsReady false.
TEST_F(SmallHelpersTest, BitmapDialogTakesThePicturesSizeAndDrawsIt)
{
    constexpr int kPictureId = 61100;
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(200, 10, 10));
    // The left half is red and the right half blue, so probes at x 10 and x 110 show the picture
    // drawn at full size, with its halves in place.
    QPainter(&picture).fillRect(60, 0, 60, 80, QColor(10, 10, 200));
    SetBitmapResource(kPictureId, picture);
    EXPECT_EQ(CBitmapDialog::GetBitmapSize(kPictureId), QSize(120, 80));
    EXPECT_FALSE(CBitmapDialog::GetBitmapSize(kPictureId + 1).isValid());

    // The subclass fills the protected m_bitmapId and m_caption before OnInitDialog reads them.
    struct Splash : CBitmapDialog {
        Splash()
        {
            m_bitmapId = kPictureId;
            m_caption = QStringLiteral("About");
        }
    } dialog;
    EXPECT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.size(), QSize(120, 80));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About"));
    const QImage shown = dialog.grab().toImage();
    EXPECT_EQ(Pixel(shown, 10, 40), QColor(200, 10, 10));
    EXPECT_EQ(Pixel(shown, 110, 40), QColor(10, 10, 200));
    dialog.OnDestroy();
    EXPECT_FALSE(dialog.IsReady());
    // Sets the ID back to a null image, so later tests don't find this picture.
    SetBitmapResource(kPictureId, QImage());
}

// Each built-in bitmap ID loads at a fixed size, and an unknown ID gives a null image. Both
// cursors load with a pixmap, and an unknown cursor ID gives the plain arrow shape.
TEST_F(SmallHelpersTest, BuiltInPicturesHaveTheirSizes)
{
    const std::pair<int, QSize> pictures[] = {
        {IDB_SPIN_ARROWS, {120, 7}},   {IDB_CHECK_ON, {11, 11}},      {IDB_CHECK_OFF, {11, 11}},
        {IDB_VSCROLL_DOWN, {15, 90}},  {IDB_HSCROLL_RIGHT, {15, 90}}, {IDB_HSCROLL_LEFT, {15, 90}},
        {IDB_VSCROLL_UP, {15, 90}},    {IDB_VSCROLL_THUMB, {15, 45}}, {IDB_HSCROLL_THUMB, {49, 15}},
        {IDB_VSCROLL_TRACK, {2, 2}},   {IDB_HSCROLL_TRACK, {2, 2}},
    };
    for (const auto& [id, size] : pictures) EXPECT_EQ(LoadBitmapResource(id).size(), size) << id;
    EXPECT_TRUE(LoadBitmapResource(12345).isNull());
    EXPECT_FALSE(LoadCursorResource(IDC_COLUMN_SIZE).pixmap().isNull());
    EXPECT_FALSE(LoadCursorResource(IDC_DRAG_VALUE).pixmap().isNull());
    EXPECT_EQ(LoadCursorResource(12345).shape(), Qt::ArrowCursor);
}

}  // namespace
