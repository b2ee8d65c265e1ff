// The sound checks on made signals: each finds the fault it is for where a made signal has it,
// and stays quiet on the clean signal around it, so a quiet check on a song means something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/SoundCheck.h"
#include "support/VoiceAnalysis.h"

namespace {

using namespace cxtest::sound;

// A voiced stretch: harmonics of f0 with the given levels (dB), at `levelDb` overall peak.
void AddVowel(Wave& w, double from, double to, double f0, std::vector<double> harmonicsDb, double amplitude)
{
    for (size_t i = w.At(from); i < w.At(to); ++i) {
        const double t = double(i) / w.rate;
        double v = 0.0;
        for (size_t k = 0; k < harmonicsDb.size(); ++k) {
            v += std::pow(10.0, harmonicsDb[k] / 20.0) * std::sin(2.0 * std::numbers::pi * f0 * double(k + 1) * t);
        }
        w.samples[i] = int16_t(std::clamp(w.samples[i] + amplitude * v, -32768.0, 32767.0));
    }
}

void AddNoise(Wave& w, double from, double to, double amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, amplitude);
    for (size_t i = w.At(from); i < w.At(to); ++i) w.samples[i] = int16_t(std::clamp(gauss(random), -32768.0, 32767.0));
}

// Noise whose pattern repeats every engine step, read at the wave's rate.
void AddStepNoise(Wave& w, double from, double to, double amplitude)
{
    std::vector<double> block(256);
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, amplitude);
    for (double& v : block) v = gauss(random);
    for (size_t i = w.At(from); i < w.At(to); ++i) {
        const double at = std::fmod(double(i) * 44100.0 / w.rate, 256.0);
        const size_t k = size_t(at);
        const double frac = at - double(k);
        w.samples[i] = int16_t((1.0 - frac) * block[k] + frac * block[(k + 1) % 256]);
    }
}

Wave Silence(double seconds, double rate = 44100.0)
{
    Wave w;
    w.rate = rate;
    w.samples.assign(size_t(seconds * rate), 0);
    return w;
}

const std::vector<double> kFullVowel = {0.0, -3.0, -8.0, -12.0, -18.0};
const std::vector<double> kNoFundamental = {-34.0, 0.0, -14.0, -20.0, -26.0};

TEST(SoundCheck, PitchIsTheNotesAndAVowelWithoutItsFundamentalReadsAnOctaveHigh)
{
    Wave w = Silence(2.0);
    AddVowel(w, 0.0, 1.0, 220.0, kFullVowel, 6000.0);
    AddVowel(w, 1.0, 2.0, 220.0, kNoFundamental, 6000.0);
    EXPECT_NEAR(cx::test::Cents(PitchHz(w, 0.5), 220.0), 0.0, 5.0);
    EXPECT_NEAR(cx::test::Cents(PitchHz(w, 1.5), 440.0), 0.0, 15.0);

    const std::vector<double> full = HarmonicLevelsDb(w, 0.5, 220.0, 5);
    ASSERT_EQ(full.size(), 5u);
    for (size_t k = 0; k < full.size(); ++k) EXPECT_NEAR(full[k], kFullVowel[k], 1.0) << "harmonic " << k + 1;
    EXPECT_NEAR(HarmonicLevelsDb(w, 1.5, 220.0, 3)[0], -34.0, 1.5);

    const std::vector<Note> notes = {{0.0, 1.0, 57, "full"}, {1.0, 2.0, 57, "thin"}};
    const std::vector<Finding> missing = MissingFundamentals(w, notes);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].time, 1.0);
    const std::vector<Finding> off = PitchErrors(w, notes);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NEAR(off[0].value, 1200.0, 10.0);
    EXPECT_EQ(PitchHz(Silence(0.5), 0.25), 0.0);
}

// A back vowel sung high: F1 781 Hz (157 Hz wide) and F2 1136 Hz lie closer than 175 Hz harmonics
// can show apart under a falling source, so the envelope gives F2 no peak of its own; the model's
// resonances still hold both.
TEST(SoundCheck, ResonancesHoldTwoFormantsTheEnvelopeMerges)
{
    struct Formant {
        double frequency, bandwidth, gainDb;
    };
    const std::vector<Formant> formants = {{781.0, 157.0, 0.0}, {1136.0, 100.0, -8.0}, {2850.0, 150.0, -12.0}, {4100.0, 200.0, -18.0}};
    const double f0 = 175.0;
    std::vector<double> harmonicsDb;
    for (double f = f0; f < 5000.0; f += f0) {
        double amplitude = 0.0;
        for (const Formant& fm : formants)
            amplitude += std::pow(10.0, fm.gainDb / 20.0) / (1.0 + std::pow(2.0 * (f - fm.frequency) / fm.bandwidth, 2.0));
        harmonicsDb.push_back(20.0 * std::log10(amplitude) - 12.0 * std::log2(f / f0));  // source falls 12 dB an octave
    }
    const double top = *std::max_element(harmonicsDb.begin(), harmonicsDb.end());
    for (double& level : harmonicsDb)
        level -= top;
    Wave w = Silence(0.3);
    AddVowel(w, 0.0, 0.3, f0, harmonicsDb, 1500.0);
    const size_t centre = w.At(0.15);
    const auto near = [](const std::vector<double>& found, double f) {
        return std::any_of(found.begin(), found.end(), [&](double g) { return std::abs(g / f - 1.0) < 0.1; });
    };
    const std::vector<double> peaks = cx::test::FormantsAt(w.samples, w.rate, centre);
    EXPECT_TRUE(near(peaks, 781.0));
    EXPECT_FALSE(near(peaks, 1136.0));
    const std::vector<double> resonances = cx::test::ResonancesAt(w.samples, w.rate, centre);
    for (const Formant& fm : formants)
        EXPECT_TRUE(near(resonances, fm.frequency)) << fm.frequency << " Hz";
}

TEST(SoundCheck, BlastsAndPopsStandOutOfTheirSurroundings)
{
    Wave w = Silence(3.0);
    AddVowel(w, 0.0, 3.0, 200.0, kFullVowel, 1500.0);
    EXPECT_TRUE(Blasts(w).empty());
    EXPECT_TRUE(Pops(w).empty());
    EXPECT_EQ(ClippedSamples(w), 0u);

    Wave blast = w;
    AddVowel(blast, 1.0, 1.2, 200.0, kFullVowel, 24000.0);  // 24 dB louder, clipping
    const std::vector<Finding> blasts = Blasts(blast);
    ASSERT_EQ(blasts.size(), 1u) << Report("blast", blasts);
    EXPECT_NEAR(blasts[0].time, 1.0, 0.021);
    EXPECT_GT(blasts[0].value, 12.0);
    EXPECT_GT(ClippedSamples(blast), 100u);

    Wave pop = w;
    AddVowel(pop, 2.0, 2.015, 200.0, kFullVowel, 6000.0);  // 15 ms, 12 dB up
    const std::vector<Finding> pops = Pops(pop);
    ASSERT_FALSE(pops.empty());
    EXPECT_NEAR(pops[0].time, 2.0, 0.011);
}

TEST(SoundCheck, NoiseThatRepeatsWithTheStepIsFoundAtBothRates)
{
    for (double rate : {44100.0, 48000.0}) {
        Wave w = Silence(1.0, rate);
        AddVowel(w, 0.0, 0.3, 180.0, kFullVowel, 4000.0);
        AddNoise(w, 0.3, 0.45, 2000.0, 1);
        AddVowel(w, 0.45, 0.6, 180.0, kFullVowel, 4000.0);
        AddStepNoise(w, 0.6, 0.75, 2000.0);
        AddVowel(w, 0.75, 1.0, 180.0, kFullVowel, 4000.0);
        const std::vector<Finding> found = StepPeriodicNoise(w, 256.0 * rate / 44100.0);
        ASSERT_EQ(found.size(), 1u) << rate << " Hz\n" << Report("noise", found);
        EXPECT_NEAR(found[0].time, 0.6, 0.03) << rate;
        EXPECT_GT(found[0].value, 0.5) << rate;
    }
}

// A voiced fricative whose noise hides the voice in every 10 ms frame, sung where two periods
// come within 1.5% of the step (F4 at 44.1 kHz), repeats at its period: no buzz. Step noise
// with a quiet voice under it is still the buzz.
TEST(SoundCheck, AVoicedStretchSungAtHalfTheStepIsNoStepNoise)
{
    for (double rate : {44100.0, 48000.0}) {
        const double step = 256.0 * rate / 44100.0;
        const double f0 = 2.0 * 44100.0 / 252.6;  // F4: two periods 1.3% short of the step at either rate
        Wave voiced = Silence(1.0, rate);
        AddVowel(voiced, 0.0, 0.3, 180.0, kFullVowel, 4000.0);
        AddNoise(voiced, 0.3, 0.6, 1400.0, 3);
        AddVowel(voiced, 0.3, 0.6, f0, {0.0, -6.0}, 2000.0);
        AddVowel(voiced, 0.6, 1.0, 180.0, kFullVowel, 4000.0);
        EXPECT_TRUE(StepPeriodicNoise(voiced, step).empty()) << rate << " Hz\n"
                                                             << Report("noise", StepPeriodicNoise(voiced, step));
        Wave buzz = Silence(1.0, rate);
        AddStepNoise(buzz, 0.3, 0.6, 2000.0);
        AddVowel(buzz, 0.3, 0.6, f0, {0.0, -6.0}, 200.0);
        const std::vector<Finding> found = StepPeriodicNoise(buzz, step);
        ASSERT_EQ(found.size(), 1u) << rate << " Hz";
        EXPECT_GT(found[0].value, 0.5) << rate;
    }
}

TEST(SoundCheck, NoteMeasuresFollowTheVowelItsOnsetAndItsSilences)
{
    Wave w = Silence(2.0);
    // Note 1 (0-0.5 s): 120 ms of a quiet consonant, then the vowel.
    AddVowel(w, 0.0, 0.12, 200.0, kFullVowel, 200.0);
    AddVowel(w, 0.12, 0.5, 200.0, kFullVowel, 4000.0);
    // Note 2 (0.5-1.0 s): the vowel at once, 100 ms of silence in the middle.
    AddVowel(w, 0.5, 0.7, 200.0, kFullVowel, 4000.0);
    AddVowel(w, 0.8, 1.0, 200.0, kFullVowel, 4000.0);
    // Note 3 (1.0-1.6 s): a held vowel that steps 10 dB down halfway.
    AddVowel(w, 1.0, 1.3, 200.0, kFullVowel, 4000.0);
    AddVowel(w, 1.3, 1.6, 200.0, kFullVowel, 1265.0);
    const std::vector<Note> notes = {{0.0, 0.5, 55, ""}, {0.5, 1.0, 55, ""}, {1.0, 1.6, 55, ""}};

    EXPECT_NEAR(VowelOnsetMs(w, notes[0]), 120.0, 10.0);
    EXPECT_NEAR(VowelHoldMs(w, notes[0]), 380.0, 20.0);
    EXPECT_NEAR(OnsetDipDb(w, notes[0]), 26.0, 1.5);
    EXPECT_EQ(VowelOnsetMs(w, notes[1]), 0.0);
    EXPECT_NEAR(LongestSilenceMs(w, notes[1]), 100.0, 10.0);
    EXPECT_EQ(LongestSilenceMs(w, notes[0]), 0.0);
    EXPECT_NEAR(HeldStepDb(w, notes[0]), 0.0, 0.5);
    EXPECT_NEAR(HeldLevelSpreadDb(w, {notes[0], notes[1]}), 0.0, 0.5);

    const std::vector<Finding> late = LateVowels(w, notes, 100.0);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].time, 0.0);
    const std::vector<Finding> silences = SilencesInNotes(w, notes);
    ASSERT_EQ(silences.size(), 1u);
    EXPECT_EQ(silences[0].time, 0.5);
    // The 10 dB drop at the end of note 3 is where its vowel ends, not a step of the held vowel.
    EXPECT_NEAR(HeldStepDb(w, notes[2]), 0.0, 0.5);
    EXPECT_NEAR(SungPitchHz(w, notes[2]), 200.0, 2.0);
}

TEST(SoundCheck, HeldVowelStepsAreTheVowelsOwnNotItsJoinsWithConsonants)
{
    // One note of 1 s, sung piece by piece: a vowel at 4000 is its held level; a murmur (the
    // fundamental alone) is a nasal; noise is a fricative or a plosive's burst.
    enum class Sound { Vowel, Murmur, Noise };
    struct Piece {
        double from, to;
        Sound sound;
        double amplitude;
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        double step;  // dB
    };
    const Case cases[] = {
        {"a steady vowel", {{0.0, 1.0, Sound::Vowel, 4000.0}}, 0.0},
        {"a dip of 4 dB for 100 ms",
         {{0.0, 0.4, Sound::Vowel, 4000.0}, {0.4, 0.5, Sound::Vowel, 2520.0}, {0.5, 1.0, Sound::Vowel, 4000.0}},
         4.0},
        {"a jump of 4 dB for 60 ms",
         {{0.0, 0.5, Sound::Vowel, 4000.0}, {0.5, 0.56, Sound::Vowel, 6340.0}, {0.56, 1.0, Sound::Vowel, 4000.0}},
         4.0},
        {"a jump of 3.5 dB into the vowel's last frame",
         {{0.0, 0.96, Sound::Vowel, 4000.0}, {0.96, 0.98, Sound::Vowel, 3560.0}, {0.98, 1.0, Sound::Vowel, 5320.0}},
         3.5},
        // The same frame on the way into the next note's vowel, 6 dB louder, is the join's.
        {"a ramp into a louder next vowel",
         {{0.0, 0.96, Sound::Vowel, 4000.0},
          {0.96, 0.98, Sound::Vowel, 3560.0},
          {0.98, 1.0, Sound::Vowel, 5320.0},
          {1.0, 1.2, Sound::Vowel, 8000.0}},
         1.0},
        // The next note's fricative, sung before its beat, as loud as the vowel after a softer gap.
        {"a fricative after the vowel",
         {{0.0, 0.86, Sound::Vowel, 4000.0}, {0.86, 0.92, Sound::Vowel, 1000.0}, {0.92, 1.0, Sound::Noise, 3000.0}},
         0.0},
        // A coda nasal 6 dB under the vowel, then a plosive's burst as loud as the vowel.
        {"a nasal and a burst after the vowel",
         {{0.0, 0.8, Sound::Vowel, 4000.0}, {0.8, 0.94, Sound::Murmur, 2400.0}, {0.94, 1.0, Sound::Noise, 3000.0}},
         0.0},
    };
    for (const Case& c : cases) {
        Wave w = Silence(1.2);
        for (const Piece& p : c.pieces) {
            if (p.sound == Sound::Noise)
                AddNoise(w, p.from, p.to, p.amplitude, 3);
            else
                AddVowel(w, p.from, p.to, 200.0, p.sound == Sound::Vowel ? kFullVowel : std::vector<double>{0.0}, p.amplitude);
        }
        const Note note{0.0, 1.0, 55, ""};
        EXPECT_NEAR(HeldStepDb(w, note), c.step, 0.5) << c.what;
        EXPECT_EQ(UnsteadyVowels(w, {note}).size(), c.step > 3.0 ? 1u : 0u) << c.what;
    }
}

}  // namespace
