// cxsing: sings a small score with an installed singer through the engine library and writes
// the result as a mono 16-bit WAVE file.
//   cxsing [--rate 44100|48000|96000] [--presend MS] [--strict] [-o OUT.wav] SCORE
// The engine library (libZGN.so beside this program) is loaded by name and driven through its
// exports; it finds the singers through the voice database manager registered on this
// machine (tools/install-system.sh registers it and installs the synthetic singers).
//
// Score format: UTF-8 text, one statement a line; a word beginning with "#" starts a comment.
//   tempo BPM            quarter notes per minute, 20 to 400 (default 120); before any note
//   singer BANK PROGRAM  the singer by bank select and program change, 0 to 127 each
//                        (default 0 0; the synthetic singers: 0 0 Japanese, 1 0 English);
//                        before any note
//   attack ITEM          the notes that follow get attack item ITEM of the expression
//                        database at bank 0 program 0 (0 none, the default; the synthetic
//                        singer's: 1 normal, 2 accent, 3 scoop, 4 from above) at their start
//   vibrato ITEM         the notes that follow get vibrato item ITEM of the expression
//                        database at bank 0 program 0 (0 none, the default; the synthetic
//                        singer's: 1 normal, 2 deep, 3 fast, 4 slow), from 40% of the note
//                        to its end
//   note KEY START LENGTH LYRIC PHONEME...
//                        KEY: a MIDI note number or a name (C4 = 60, F#3, Bb4)
//                        START, LENGTH: beats (quarter notes; decimals allowed), START from
//                        the score's start
//                        LYRIC: the syllable as written, for the reader ("-" for none)
//                        PHONEME...: the singer's phonetic symbols (at most 16 characters)
// Notes may come in any order but must not overlap; notes that touch are sung legato, a rest
// ends a phrase. Give the first note a beat or so of rest: the engine plans a note ahead of it.
// Example:
//   tempo 100
//   singer 0 0
//   note A3 1 1 sa s a
//   note B3 2 1 i  i
//   note C#4 3 2 ta t a
#include "platform/DynamicLibrary.h"
#include "platform/ReplaceFile.h"
#include "seqlib/audio/WaveFile.h"
#include "tools/cxsing/ScoreRenderer.h"
#include "tools/cxsing/SingerPhonemes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: cxsing [--rate 44100|48000|96000] [--presend MS] [--strict] [-o OUT.wav] SCORE\n"
    "Sings SCORE with an installed singer and writes a mono 16-bit WAVE file\n"
    "(default: the score's name with .wav, in the current folder). A singer that\n"
    "is not installed or a phoneme the singer does not have is a warning, and with\n"
    "--strict an error.\n"
    "\n"
    "Score format (UTF-8 text, one statement a line; a word beginning with #\n"
    "starts a comment):\n"
    "  tempo BPM            quarter notes per minute, 20..400 (default 120)\n"
    "  singer BANK PROGRAM  bank select and program change (default 0 0;\n"
    "                       synthetic singers: 0 0 Japanese, 1 0 English)\n"
    "  attack ITEM          attack item for the notes that follow (0 none;\n"
    "                       synthetic singer: 1 normal, 2 accent, 3 scoop, 4 from above)\n"
    "  vibrato ITEM         vibrato item for the notes that follow (0 none;\n"
    "                       synthetic singer: 1 normal, 2 deep, 3 fast, 4 slow)\n"
    "  note KEY START LENGTH LYRIC PHONEME...\n"
    "                       KEY: MIDI number or name (C4 = 60, F#3, Bb4)\n"
    "                       START, LENGTH: beats from the score's start\n"
    "                       LYRIC: the syllable as written (- for none)\n"
    "                       PHONEME...: the singer's phonetic symbols\n"
    "tempo and singer come before the first note. Notes must not overlap;\n"
    "touching notes are sung legato, a rest ends a phrase. Leave a beat of\n"
    "rest before the first note.\n"
    "Example:\n"
    "  tempo 100\n"
    "  singer 0 0\n"
    "  note A3 1 1 sa s a\n"
    "  note B3 2 1 i i\n"
    "  note C#4 3 2 ta t a\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "cxsing: %s\n", message.c_str());
    return 1;
}

// Writes the samples under a temporary name beside `path`, then renames it over: a failed run
// leaves the old file as it was and no partial file.
bool WriteWave(const fs::path& path, const std::vector<int16_t>& samples, int32_t rate, std::string& error)
{
    cx::ReplacementFile temporary(path, 0666);
    if (!temporary.IsOpen()) {
        error = "cannot write " + path.string() + ": " + cx::WriteErrorText(temporary.Error());
        return false;
    }
    int writeError = 0;
    {
        CWaveFile wave;
        const uint16_t block = 2;
        const WAVEFORMATEX format{1, 1, uint32_t(rate), uint32_t(rate) * block, block, 16, 0};
        bool ok = wave.Open(temporary.Path().string()) && wave.SetWaveFormat(format);
        for (size_t i = 0; ok && i < samples.size(); ++i)
            ok = wave.AppendSample(uint32_t(uint16_t(samples[i]))) != 0 && wave.GetWriteError() == 0;
        wave.Close();
        writeError = wave.GetWriteError() != 0 ? wave.GetWriteError() : ok ? 0 : EIO;
        std::error_code ec;
        if (writeError == 0 && fs::file_size(temporary.Path(), ec) != CWaveFile::kHeaderSize + uint64_t(samples.size()) * block)
            writeError = ec ? ec.value() : EIO;
    }
    if (writeError == 0 && temporary.Commit() != 0)
        writeError = temporary.Error();
    if (writeError != 0) {
        error = "cannot write " + path.string() + ": " + cx::WriteErrorText(writeError) +
                " (a file that was there is left as it was)";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file size limit (ulimit -f) fails as on a full disk and is told.
    std::signal(SIGXFSZ, SIG_IGN);
    int32_t rate = 44100;
    bool strict = false;
    uint32_t presend = cx::ScoreStream::kDefaultPresendMs;
    std::string scorePath, outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--rate" && hasValue) {
            rate = std::atoi(argv[++i]);
        } else if (a == "--presend" && hasValue) {
            const int ms = std::atoi(argv[++i]);
            if (ms < 500 || ms > 5000)
                return Fail("the presend time is 500 to 5000 ms");
            presend = uint32_t(ms);
        } else if (a == "--strict") {
            strict = true;
        } else if (a == "-o" && hasValue) {
            outPath = argv[++i];
        } else if (!a.empty() && a[0] != '-' && scorePath.empty()) {
            scorePath = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (scorePath.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (rate != 44100 && rate != 48000 && rate != 96000)
        return Fail("the rate must be 44100, 48000 or 96000 Hz");
    if (outPath.empty())
        outPath = fs::path(scorePath).stem().string() + ".wav";

    std::ifstream in(scorePath);
    if (!in)
        return Fail("cannot open " + scorePath + ": " + std::strerror(errno));
    cx::Score score;
    std::string error;
    if (!cx::ReadScore(in, score, error))
        return Fail(scorePath + ": " + error);
    const auto phonemes = cx::SingerPhonemes(score.bank, score.program);
    const std::vector<std::string> warnings = cx::CheckSinger(score, phonemes ? &*phonemes : nullptr);
    for (const std::string& w : warnings)
        std::fprintf(stderr, "cxsing: %s: %s: %s\n", strict ? "error" : "warning", scorePath.c_str(), w.c_str());
    if (strict && !warnings.empty())
        return 1;

    // Kept loaded until the process ends, as the engine's process-wide state expects.
    static cx::DynamicLibrary& library = *new cx::DynamicLibrary;
    cx::ZgnApi zgn;
    if (!library.Load("ZGN.dll") || !zgn.Bind(library))
        return Fail("cannot use the engine library: " + library.Error());
    std::vector<int16_t> samples;
    if (!cx::ScoreRenderer(zgn).Render(cx::ScoreStream(score, presend), rate, samples, error)) {
        const cx::ScoreNote& first = score.notes.front();
        if (first.start < 1.0) {
            char at[32];
            std::snprintf(at, sizeof at, "%g", first.start);
            error += "; the first note starts at beat " + std::string(at) + " (line " + std::to_string(first.line) +
                     "): a score needs a beat of rest before its first note, as the engine plans a note ahead of it";
        }
        return Fail(error);
    }
    if (!WriteWave(outPath, samples, rate, error))
        return Fail(error);
    std::printf("cxsing: %s: %.2f s at %d Hz\n", outPath.c_str(), double(samples.size()) / rate, rate);
    return 0;
}
