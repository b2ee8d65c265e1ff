// cxshot: grabs one window of the X display named by DISPLAY into a PNG file.
//   cxshot WINDOW-ID OUT.png
// WINDOW-ID as xwininfo prints it (0x...). Exit 0 when the picture was written and is not blank,
// 1 when it is blank (one colour over nearly all of it, or hardly any colours), 2 on a usage or
// display error. Prints the picture's size and its number of colours.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: cxshot WINDOW-ID OUT.png\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || window == 0) {
        std::fprintf(stderr, "cxshot: not a window id: %s\n", argv[1]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "cxshot: no screen on the display\n");
        return 2;
    }
    const QImage shot = screen->grabWindow(static_cast<WId>(window)).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cxshot: cannot grab window %s into %s\n", argv[1], argv[2]);
        return 2;
    }
    std::unordered_map<QRgb, qint64> colours;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) ++colours[row[x]];
    }
    qint64 most = 0;
    for (const auto& [colour, count] : colours) most = std::max(most, count);
    const qint64 pixels = qint64(shot.width()) * shot.height();
    std::printf("%s: %dx%d, %zu colours, the commonest on %.0f%% of it\n", argv[2], shot.width(), shot.height(),
                colours.size(), pixels ? 100.0 * double(most) / double(pixels) : 0.0);
    const bool blank = pixels == 0 || colours.size() < 8 || most * 100 > pixels * 97;
    if (blank) std::fprintf(stderr, "cxshot: %s is blank\n", argv[2]);
    return blank ? 1 : 0;
}
