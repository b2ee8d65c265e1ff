// readmepictures: the README's pictures, as PNG files.
//
//   readmepictures pitch SONG.mid FOLDER OUT.png [WIDTH]
//       what a song's singers sang against the notes they were given: each note a grey bar at
//       its key and time, with its lyric, and the pitch measured every 10 ms in that track's
//       WAVE file in FOLDER (cxrender's output) as a line in the track's colour. The notes are
//       read as cxrender sings them (needs the singers installed under the machine root).
//   readmepictures screen OUT.png
//       the whole screen of the X display (a virtual one: tools/readme-pictures.sh).
//
// Exit code 1 with a message when something cannot be read or the picture cannot be written.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "seqlib/icons/ArdelDBManager.h"
#include "support/SoundCheck.h"
#include "support/VoiceAnalysis.h"
#include "tools/cxrender/SongRenderer.h"

namespace {

using namespace cxtest::sound;

constexpr double kStepSeconds = 0.01;
constexpr double kQuietDb = -45.0;  // quieter steps are breath or silence: no pitch drawn

struct TrackPicture {
    std::string name;
    std::vector<Note> notes;
    std::vector<double> keys;  // the measured pitch of each step as a fractional key, NaN: none
};

double KeyOf(double hz)
{
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

// The sung pitch of every step, as fractional MIDI keys, searched within five semitones of the
// note sung then (or of the nearest note less than 0.3 s away): a narrower range than an octave
// keeps the tracker off the voice's octaves.
std::vector<double> MeasuredKeys(const Wave& wave, const std::vector<Note>& notes)
{
    std::vector<double> keys;
    const std::vector<double> levels = FrameLevelsDb(wave, kStepSeconds);
    for (size_t i = 0; i < levels.size(); ++i) {
        const double seconds = (double(i) + 0.5) * kStepSeconds;
        const Note* nearest = nullptr;
        double distance = 0.3;
        for (const Note& n : notes) {
            const double d = seconds < n.start ? n.start - seconds : seconds > n.end ? seconds - n.end : 0.0;
            if (d <= distance) {
                nearest = &n;
                distance = d;
            }
        }
        double hz = 0.0;
        if (nearest && levels[i] > kQuietDb) {
            hz = PitchHz(wave, seconds, cx::test::KeyFrequency(nearest->key - 5), cx::test::KeyFrequency(nearest->key + 5));
        }
        keys.push_back(hz > 0.0 ? KeyOf(hz) : std::nan(""));
    }
    return keys;
}

bool ReadSong(const std::string& song, const std::string& folder, std::vector<TrackPicture>& tracks)
{
    cx::render::SongRenderer renderer;
    if (!renderer.Load(song)) {
        std::fprintf(stderr, "readmepictures: %s\n", renderer.Error().c_str());
        return false;
    }
    const auto& songTracks = renderer.Song().Tracks();
    for (size_t k = 0; k < songTracks.size(); ++k) {
        TrackPicture t;
        t.name = songTracks[k].name;
        for (const cx::render::SongNote& n : songTracks[k].sung) {
            t.notes.push_back({renderer.Song().TickToMs(n.tick) / 1000.0,
                               renderer.Song().TickToMs(n.tick + n.length) / 1000.0, n.key, n.lyric});
        }
        const std::string path = folder + "/" + cx::render::SongRenderer::TrackFileName(k, t.name);
        const Wave wave = ReadWave(path);
        if (wave.samples.empty()) {
            std::fprintf(stderr, "readmepictures: %s cannot be read\n", path.c_str());
            return false;
        }
        t.keys = MeasuredKeys(wave, t.notes);
        tracks.push_back(std::move(t));
    }
    theQPL.CloseDatabase();
    return true;
}

QImage Draw(const std::vector<TrackPicture>& tracks, int width)
{
    double first = 1e9, last = 0.0;
    int low = 127, high = 0;
    for (const TrackPicture& t : tracks) {
        for (const Note& n : t.notes) {
            first = std::min(first, n.start);
            last = std::max(last, n.end);
            low = std::min(low, n.key);
            high = std::max(high, n.key);
        }
    }
    first = std::max(0.0, first - 0.3);
    last += 0.3;
    low -= 3;
    high += 3;
    const int keyHeight = 14, left = 40, top = 26, bottom = 22;
    const int height = top + (high - low) * keyHeight + bottom;
    const double pixelsPerSecond = (width - left - 10) / (last - first);
    auto x = [&](double seconds) { return left + (seconds - first) * pixelsPerSecond; };
    auto y = [&](double key) { return top + (high - key) * keyHeight; };

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    p.setFont(font);
    // Rows of the C keys, and seconds along the bottom.
    for (int key = low; key <= high; ++key) {
        if (key % 12 != 0) continue;
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        p.drawLine(QPointF(left, y(key)), QPointF(width - 10, y(key)));
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(QPointF(4, y(key) + 4), QString("C%1").arg(key / 12 - 1));
    }
    for (int s = int(std::ceil(first)); s <= int(last); s += 2) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(QPointF(x(s) - 6, height - 6), QString("%1 s").arg(s));
    }
    const QColor colours[] = {QColor(0xD0, 0x40, 0x30), QColor(0x20, 0x60, 0xC0), QColor(0x30, 0x90, 0x40),
                              QColor(0x90, 0x40, 0xA0)};
    for (size_t k = 0; k < tracks.size(); ++k) {
        const TrackPicture& t = tracks[k];
        const QColor colour = colours[k % std::size(colours)];
        double textEnd = -1.0;  // a lyric that would run into the one before is left out
        for (const Note& n : t.notes) {
            const QRectF bar(x(n.start), y(n.key) - keyHeight / 2.0 + 2, x(n.end) - x(n.start) - 1, keyHeight - 4);
            p.fillRect(bar, QColor(0xC8, 0xC8, 0xC8));
            const QString lyric = QString::fromStdString(n.lyric);
            if (bar.left() < textEnd) continue;
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QPointF(bar.left() + 1, bar.top() - 2), lyric);
            textEnd = bar.left() + 3 + p.fontMetrics().horizontalAdvance(lyric);
        }
        // The measured pitch, broken where nothing was sung.
        QPainterPath path;
        bool open = false;
        for (size_t i = 0; i < t.keys.size(); ++i) {
            const double key = t.keys[i];
            const double seconds = (double(i) + 0.5) * kStepSeconds;
            if (std::isnan(key) || key < low || key > high || seconds < first || seconds > last) {
                open = false;
                continue;
            }
            const QPointF point(x(seconds), y(key));
            if (open && std::abs(key - t.keys[i - 1]) > 1.5) open = false;
            if (open) {
                path.lineTo(point);
            } else {
                path.moveTo(point);
            }
            open = true;
        }
        p.setPen(QPen(colour, 1.6));
        p.drawPath(path);
        p.drawText(QPointF(left + 4 + 160 * double(k), 14), QString::fromStdString(t.name + ": sung pitch"));
    }
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(QPointF(left + 4 + 160 * double(tracks.size()), 14), "grey: the notes");
    return image;
}

int Usage()
{
    std::fprintf(stderr, "usage: readmepictures pitch SONG.mid FOLDER OUT.png [WIDTH] | screen OUT.png\n");
    return 2;
}

bool Save(const QImage& image, const char* path)
{
    if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "readmepictures: %s cannot be written\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "screen" && argc == 3) {
        QGuiApplication application(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) {
            std::fprintf(stderr, "readmepictures: no screen\n");
            return 1;
        }
        return Save(screen->grabWindow(0).toImage(), argv[2]) ? 0 : 1;
    }
    if (command != "pitch" || (argc != 5 && argc != 6)) return Usage();
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    std::vector<TrackPicture> tracks;
    if (!ReadSong(argv[2], argv[3], tracks)) return 1;
    const int width = argc == 6 ? std::max(300, std::atoi(argv[5])) : 900;
    return Save(Draw(tracks, width), argv[4]) ? 0 : 1;
}
