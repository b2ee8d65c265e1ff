// cxrender: sings a song. Reads a Standard MIDI File whose notes carry lyric events (one syllable
// a note: Japanese kana, or English syllables with "-" continuing a word), converts the lyrics
// to phonetic symbols, encodes every track for the engine and renders each into a mono WAVE
// file, then mixes them into "mixdown.wav"; with --play it then sings the song live through
// the wave output device (the null device on a machine without sound).
//   cxrender [--play] [--rate 44100|48000|96000] [--device NAME] [--jobs N] [-o FOLDER] SONG.mid
// Each track's singer: bank select LSB (controller 32) 0 Japanese, 1 English, with the program
// change choosing the program; a track without them sings in the language of its lyrics.
// Errors go through the system's message box (standard error here) and end with exit code 1.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/midi/ArdelMidiBuffer.h"
#include "tools/cxrender/SongRenderer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: cxrender [--play] [--rate 44100|48000|96000] [--device NAME] [--jobs N] [-o FOLDER] SONG.mid\n"
    "Sings SONG.mid, a Standard MIDI File whose notes carry lyric events (one syllable a note:\n"
    "Japanese kana, or English syllables with \"-\" continuing a word), with the installed singers.\n"
    "Each track goes into its own mono WAVE file, all of them into mixdown.wav, in FOLDER\n"
    "(default: songs/<SONG> in the user's cache folder, ~/.cache/cantorix).\n"
    "  --play         then sing the song live on the sound device\n"
    "  --device NAME  the output device for --play (default: the first one)\n"
    "  --rate HZ      the sample rate of the files and the play (default 44100)\n"
    "  --jobs N       how many tracks are sung at once (default: one per core, at most 16);\n"
    "                 any N gives the same files\n"
    "A track's singer: bank select LSB (controller 32) 0 Japanese, 1 English, the program change\n"
    "its program; a track without them sings in the language of its lyrics.\n";

int Error(const std::string& message)
{
    cx::MessageBox(message, cx::render::SongRenderer::kCaption, cx::MB_OK | cx::MB_ICONERROR);
    return 1;
}

// A progress bar on one line of the terminal: "label [#####.....]  42%".
class Bar {
public:
    explicit Bar(bool terminal) : m_terminal(terminal) {}
    void Show(const std::string& label, uint64_t done, uint64_t total)
    {
        const int percent = total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
        if (label == m_label && (percent == m_percent || (!m_terminal && percent != 100))) return;
        m_label = label;
        m_percent = percent;
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        std::printf("%s%-28.28s [%s%s] %3d%%%s", m_terminal ? "\r" : "", label.c_str(),
                    std::string(size_t(filled), '#').c_str(), std::string(size_t(kWidth - filled), '.').c_str(),
                    percent, m_terminal ? "" : "\n");
        if (m_terminal && percent == 100) std::printf("\n");
        std::fflush(stdout);
    }

private:
    bool m_terminal;
    std::string m_label;
    int m_percent = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file size limit (ulimit -f) fails as on a full disk and is told,
    // instead of killing the program with a partial file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    bool play = false;
    uint32_t rate = 44100;
    std::string device;
    size_t jobs = 0;
    fs::path out, song;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--play") {
            play = true;
        } else if (a == "--rate" && hasValue) {
            rate = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--device" && hasValue) {
            device = argv[++i];
        } else if (a == "--jobs" && hasValue) {
            jobs = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10));
            if (jobs == 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (a == "-o" && hasValue) {
            out = argv[++i];
        } else if (!a.empty() && a[0] != '-' && song.empty()) {
            song = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (song.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (rate != 44100 && rate != 48000 && rate != 96000) {
        return Error("The sample rate must be 44100, 48000 or 96000 Hz.");
    }

    // At the end, the singer database closes as at the editor's shut-down: after the engine.
    struct CloseDatabase {
        ~CloseDatabase() { theQPL.CloseDatabase(); }
    } closeDatabase;
    cx::render::SongRenderer renderer;
    renderer.SetTracksAtOnce(jobs);
    if (!renderer.Load(song)) return Error(renderer.Error());
    for (const std::string& w : renderer.Warnings()) {
        cx::MessageBox(w, cx::render::SongRenderer::kCaption, cx::MB_OK | cx::MB_ICONWARNING);
    }
    const auto& tracks = renderer.Song().Tracks();
    std::printf("%s: %zu track(s), %.1f s with a lead-in of %.1f s\n", song.filename().c_str(), tracks.size(),
                renderer.LengthMs() / 1000.0, renderer.Song().LeadInMs() / 1000.0);
    for (const auto& t : tracks) {
        std::printf("  %-24s %3d notes, sung by %s\n", t.name.c_str(), t.notes, t.singer.c_str());
    }

    if (out.empty()) {
        out = cx::render::SongRenderer::DefaultFolder(song);
        if (out.empty()) return Error("The user's cache folder cannot be made; name a folder with -o.");
    }
    // Tracks sung at once share one bar: the samples done of all tracks together.
    Bar bar(::isatty(STDOUT_FILENO) != 0);
    std::vector<uint64_t> trackDone(tracks.size(), 0), trackTotal(tracks.size(), 0);
    const std::string singing = tracks.size() == 1 ? tracks.front().name
                                                   : "Singing " + std::to_string(tracks.size()) + " tracks";
    const auto progress = [&](int track, uint64_t done, uint64_t total) {
        if (track < 0) {
            bar.Show("Mixdown", done, total);
            return true;
        }
        trackDone[size_t(track)] = done;
        trackTotal[size_t(track)] = total;
        uint64_t allDone = 0, allTotal = 0;
        for (size_t k = 0; k < tracks.size(); ++k) {
            allDone += trackDone[k];
            // A track not started yet counts with its share of the song's length.
            allTotal += trackTotal[k] != 0 ? trackTotal[k] : uint64_t{renderer.Stream(k)->GetEndTimePosition()} * 441 / 10;
        }
        bar.Show(singing, allDone, allTotal);
        return true;
    };
    if (!renderer.Render(out, rate, progress)) return Error(renderer.Error());
    std::printf("The WAVE files are in %s:\n", out.c_str());
    for (const auto& t : renderer.Tracks()) std::printf("  %s\n", t.wave.filename().c_str());
    std::printf("  %s (all tracks)\n", renderer.Mixdown().filename().c_str());

    if (play) {
        std::printf("Playing with live synthesis...\n");
        Bar playBar(::isatty(STDOUT_FILENO) != 0);
        if (!renderer.Play(device, rate, [&](int, uint64_t done, uint64_t total) {
                playBar.Show("Playing", done, total);
                return true;
            })) {
            return Error(renderer.Error());
        }
        playBar.Show("Playing", 1, 1);
    }
    return 0;
}
