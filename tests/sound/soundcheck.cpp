// soundcheck: prints what the sound checks find in a sung WAVE file, for listening with
// measurements while mending the engine or the singer, and for before-and-after figures.
//
//   soundcheck WAVE                         file-wide checks (clipping, blasts, pops, step noise)
//   soundcheck WAVE --song SONG.mid TRACK   and per note, with the notes of that track (1-based)
//                                           as cxrender sings it (needs the singers installed
//                                           under the machine root)
//   soundcheck WAVE --score SCORE.txt       and per note, with the notes of a cxsing score
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "seqlib/icons/ArdelDBManager.h"
#include "support/SoundCheck.h"
#include "support/VoiceAnalysis.h"
#include "tools/cxrender/SongRenderer.h"
#include "tools/cxsing/Score.h"

namespace {

using namespace cxtest::sound;

// Returns 2, which main passes on as the exit code for any argument list it cannot use.
int Usage()
{
    std::fprintf(stderr, "usage: soundcheck WAVE [--song SONG.mid TRACK | --score SCORE.txt]\n");
    return 2;
}

// Fills notes with the sung notes of a 1-based track, with times converted from ticks to seconds
// through the song's own tempo map; reports the problem on stderr and returns false when the song
// does not load or the track does not exist.
bool SongNotes(const std::string& song, int track, std::vector<Note>& notes)
{
    cx::render::SongRenderer renderer;
    if (!renderer.Load(song)) {
        std::fprintf(stderr, "soundcheck: %s\n", renderer.Error().c_str());
        return false;
    }
    const auto& tracks = renderer.Song().Tracks();
    // A track argument that atoi cannot read arrives as 0 and is rejected here, like any number
    // past the track count.
    if (track < 1 || size_t(track) > tracks.size()) {
        std::fprintf(stderr, "soundcheck: the song has %zu tracks\n", tracks.size());
        return false;
    }
    for (const cx::render::SongNote& n : tracks[size_t(track - 1)].sung) {
        notes.push_back({renderer.Song().TickToMs(n.tick) / 1000.0, renderer.Song().TickToMs(n.tick + n.length) / 1000.0,
                         n.key, n.lyric});
    }
    theQPL.CloseDatabase();
    return true;
}

bool ScoreNotes(const std::string& path, std::vector<Note>& notes)
{
    std::ifstream in(path);
    cx::Score score;
    std::string error;
    // The stream is tested first, so the message is "cannot be read" when the file did not open
    // and the parser's error text otherwise.
    if (!in || !cx::ReadScore(in, score, error)) {
        std::fprintf(stderr, "soundcheck: %s: %s\n", path.c_str(), in ? error.c_str() : "cannot be read");
        return false;
    }
    for (const cx::ScoreNote& n : score.notes) notes.push_back({score.StartMs(n) / 1000.0, score.EndMs(n) / 1000.0, n.key, n.lyric});
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Only three shapes are accepted: the wave alone (2), --score with a file (4), or --song with
    // a file and a track (5); a right count with the wrong flag still reaches Usage below.
    if (argc != 2 && argc != 4 && argc != 5) return Usage();
    const Wave wave = ReadWave(argv[1]);
    // An empty sample list is how a file that could not be read as 16-bit PCM shows here.
    if (wave.samples.empty()) {
        std::fprintf(stderr, "soundcheck: %s is not a 16-bit PCM WAVE file with samples\n", argv[1]);
        return 1;
    }
    std::vector<Note> notes;
    if (argc == 5 && std::string(argv[2]) == "--song") {
        if (!SongNotes(argv[3], std::atoi(argv[4]), notes)) return 1;
    } else if (argc == 4 && std::string(argv[2]) == "--score") {
        if (!ScoreNotes(argv[3], notes)) return 1;
    } else if (argc != 2) {
        return Usage();
    }

    // The step period is 256 samples at 44.1 kHz, scaled to the file's rate: at 48000 Hz it is 256
    // * 48000 / 44100 ≈ 278.6 samples.
    const double step = 256.0 * wave.rate / 44100.0;
    int16_t peak = 0;
    // abs(-32768) is 32768, which does not fit int16_t, so it is clamped to 32767.
    for (int16_t s : wave.samples) peak = std::max<int16_t>(peak, int16_t(std::min(32767, std::abs(int(s)))));
    // max(1, peak) keeps log10 off zero: an all-zero file reports 20·log10(1/32768) ≈ -90.3 dBFS,
    // and a full-scale peak reports about -0.0.
    std::printf("%s: %.2f s at %.0f Hz, peak %.1f dBFS, %zu samples at or above 32700\n", argv[1], wave.Seconds(),
                wave.rate, 20.0 * std::log10(std::max(1, int(peak)) / 32768.0), ClippedSamples(wave));
    const std::vector<Finding> blasts = Blasts(wave), pops = Pops(wave), noise = StepPeriodicNoise(wave, step);
    std::cout << Report("blast", blasts) << Report("pop", pops) << Report("step noise", noise);
    std::printf("blasts %zu, pops %zu, step-noise stretches %zu\n", blasts.size(), pops.size(), noise.size());
    // Without --song or --score, only the file-wide checks are printed.
    if (notes.empty()) return 0;

    std::printf("%8s %7s %-10s %4s %7s %6s %6s %6s %6s %6s %7s %6s\n", "start s", "end s", "lyric", "key", "held dB", "onset",
                "dip dB", "hold", "silent", "step", "cents", "H1 dB");
    for (const Note& n : notes) {
        // SungPitchHz gives 0 when it finds no pitch; the cents column then prints nan instead of
        // an offset.
        const double f0 = SungPitchHz(wave, n);
        std::printf("%8.3f %7.3f %-10s %4d %7.1f %6.0f %6.1f %6.0f %6.0f %6.1f %7.1f %6.1f\n", n.start, n.end, n.lyric.c_str(), n.key,
                    HeldLevelDb(wave, n), VowelOnsetMs(wave, n), OnsetDipDb(wave, n), VowelHoldMs(wave, n),
                    LongestSilenceMs(wave, n), HeldStepDb(wave, n),
                    f0 > 0 ? cx::test::Cents(f0, cx::test::KeyFrequency(n.key)) : NAN, FundamentalDb(wave, n));
    }
    // Closing summary: each note check's count of flagged notes, plus the median vowel onset and
    // the spread of held levels across all notes.
    std::printf("notes %zu: off pitch %zu, missing fundamental %zu, late vowels %zu (median onset %.0f ms), "
                "silences %zu, unsteady vowels %zu, held-level spread %.1f dB\n",
                notes.size(), PitchErrors(wave, notes).size(), MissingFundamentals(wave, notes).size(),
                LateVowels(wave, notes).size(), MedianVowelOnsetMs(wave, notes), SilencesInNotes(wave, notes).size(),
                UnsteadyVowels(wave, notes).size(), HeldLevelSpreadDb(wave, notes));
    return 0;
}
