// Phrases sung end to end: the shipped score files read, turned into the engine's MIDI stream,
// sung through libZGN.so's exports by the synthetic singer, and the samples measured: the pitch
// of each note's stationary part, the first two formants of its vowel against the singer's
// targets, and the level from frame to frame while the voice sounds.
#include "tests/engine/zgn/ZgnLibrary.h"
#include "support/VoiceAnalysis.h"
#include "tools/cxsing/ScoreRenderer.h"
#include "tools/mksinger/SingerInventory.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace cx::test {
namespace {

constexpr double kRate = 44100.0;
constexpr size_t kFrame = 256;

class SungPhraseTest : public ZgnLibraryTest {
protected:
    static Score Read(const char* name)
    {
        std::ifstream in(std::string(CX_PHRASE_DIR) + "/" + name);
        Score score;
        std::string error;
        EXPECT_TRUE(ReadScore(in, score, error)) << name << ": " << error;
        return score;
    }
    std::vector<int16_t> Sing(const Score& score, int32_t rate = 44100)
    {
        std::vector<int16_t> samples;
        std::string error;
        EXPECT_TRUE(ScoreRenderer(zgn).Render(ScoreStream(score), rate, samples, error)) << error;
        return samples;
    }

    // The frames (their centre samples) of a note's stationary part: past the onset and the
    // glide from the note before, short of the next note's consonant, which begins up to
    // 150 ms ahead of that note.
    static std::vector<size_t> StationaryCentres(const Score& score, const ScoreNote& n, double rate = kRate)
    {
        const double start = score.StartMs(n) / 1000.0, length = score.Ms(n.length) / 1000.0;
        std::vector<size_t> centres;
        for (double t = start + 0.35 * length; t < start + 0.9 * length - 0.15; t += kFrame / kRate)
            centres.push_back(size_t(t * rate));
        return centres;
    }

    // Every note's stationary pitch: within 25 cents of its key at every frame, within 15
    // cents on average (the singer's pitch jitter and contour swing around the note). The
    // pitch is sought within four semitones of the key.
    static void ExpectPitchFollowsNotes(const Score& score, const std::vector<int16_t>& samples, double rate = kRate)
    {
        const double range = std::pow(2.0, 4.0 / 12.0);
        for (const ScoreNote& n : score.notes) {
            const double target = KeyFrequency(n.key);
            double worst = 0.0, sum = 0.0;
            const std::vector<size_t> centres = StationaryCentres(score, n, rate);
            ASSERT_GE(centres.size(), 8u) << n.lyric;
            for (size_t centre : centres) {
                const double f0 = PitchAt(samples, rate, centre, target / range, target * range);
                ASSERT_GT(f0, 0.0) << n.lyric << " at " << centre / rate << " s has no pitch";
                const double cents = Cents(f0, target);
                sum += cents;
                if (std::abs(cents) > std::abs(worst))
                    worst = cents;
            }
            EXPECT_LT(std::abs(worst), 25.0) << n.lyric << " (key " << n.key << ") strays " << worst << " cents";
            EXPECT_LT(std::abs(sum / double(centres.size())), 15.0)
                << n.lyric << " (key " << n.key << ") is " << sum / double(centres.size()) << " cents off on average";
        }
    }

    // Each note's vowel: the median first and second formant of its stationary part within 15%
    // of the singer's targets. The first is the envelope's first peak. The second is the model's
    // resonance above it nearest the target: a back vowel's first two formants lie closer than
    // its harmonics can show apart at a sung pitch ("O:" at 175 Hz: 781 and 1136 Hz, a harmonic
    // between them), so the envelope may give the second no peak of its own; and a front vowel's
    // model may hold a tilt pole between the two.
    static void ExpectVowelFormants(const Score& score, const std::vector<int16_t>& samples,
                                    const singer::Inventory& inventory)
    {
        for (const ScoreNote& n : score.notes) {
            const auto vowel = std::find_if(n.phonemes.begin(), n.phonemes.end(), [&](const std::string& p) {
                const singer::PhonemeModel* m = inventory.Find(p);
                return m != nullptr && m->manner == singer::Manner::Vowel;
            });
            ASSERT_NE(vowel, n.phonemes.end()) << n.lyric;
            const singer::FormantSet& target = inventory.Find(*vowel)->start;
            std::vector<double> f1, f2;
            for (size_t centre : StationaryCentres(score, n)) {
                const std::vector<double> peaks = FormantsAt(samples, kRate, centre);
                if (peaks.empty())
                    continue;
                std::vector<double> above;
                for (double f : ResonancesAt(samples, kRate, centre))
                    if (f > 1.05 * peaks[0])
                        above.push_back(f);
                if (above.empty())
                    continue;
                f1.push_back(peaks[0]);
                f2.push_back(*std::min_element(above.begin(), above.end(), [&](double a, double b) {
                    return std::abs(a - target[1].frequency) < std::abs(b - target[1].frequency);
                }));
            }
            ASSERT_FALSE(f1.empty()) << n.lyric;
            std::nth_element(f1.begin(), f1.begin() + f1.size() / 2, f1.end());
            std::nth_element(f2.begin(), f2.begin() + f2.size() / 2, f2.end());
            EXPECT_NEAR(f1[f1.size() / 2] / target[0].frequency, 1.0, 0.15)
                << *vowel << " F1 " << f1[f1.size() / 2] << " Hz, target " << target[0].frequency;
            EXPECT_NEAR(f2[f2.size() / 2] / target[1].frequency, 1.0, 0.15)
                << *vowel << " F2 " << f2[f2.size() / 2] << " Hz, target " << target[1].frequency;
        }
    }

    // No step above 6 dB between neighbouring frames while the voice sounds (both frames
    // clearly periodic and within 15 dB of the loudest): onsets from silence, closures and
    // bursts of unvoiced consonants are the consonants' own shape, not steps. The residual
    // noise of unvoiced sounds repeats with the 256-sample step: that period is no voice. A
    // voice fading out into silence or a consonant (or in from one) goes on falling (rising) by
    // more than 3 dB in the next frame: a fade, not a step the level then holds.
    static void ExpectNoLevelSteps(const std::vector<int16_t>& samples)
    {
        const std::vector<double> levels = FrameLevels(samples, kFrame);
        ASSERT_FALSE(levels.empty());
        const double loudest = *std::max_element(levels.begin(), levels.end());
        EXPECT_GT(loudest, -40.0) << "the phrase is sung";
        EXPECT_LT(loudest, -3.0) << "and not clipped";
        auto sounds = [&](size_t f) {
            const Period p = PeriodAt(samples, kRate, f * kFrame + kFrame / 2);
            const double steps = p.lag / double(kFrame);
            return levels[f] > loudest - 15.0 && p.difference < 0.15 && std::abs(steps - std::round(steps)) > 0.01;
        };
        auto fading = [&](size_t f) {
            const double step = levels[f] - levels[f - 1];
            return f + 1 < levels.size() && std::abs(levels[f + 1] - levels[f]) > 3.0 &&
                   (levels[f + 1] - levels[f]) * step > 0.0;
        };
        double largest = 0.0;
        for (size_t f = 1; f < levels.size(); ++f) {
            if (sounds(f - 1) && sounds(f) && !fading(f)) {
                largest = std::max(largest, std::abs(levels[f] - levels[f - 1]));
                EXPECT_LE(std::abs(levels[f] - levels[f - 1]), 6.0)
                    << "frame " << f << " at " << f * kFrame / kRate << " s: " << levels[f - 1] << " -> " << levels[f];
            }
        }
        RecordProperty("largest_step_db", std::to_string(largest));
    }
};

TEST_F(SungPhraseTest, JapaneseSaitaOnThreeNotes)
{
    const Score score = Read("saita.txt");
    ASSERT_EQ(score.notes.size(), 3u);
    EXPECT_EQ(score.bank, 0);
    const std::vector<int16_t> samples = Sing(score);
    ASSERT_GE(samples.size(), size_t(ScoreStream(score).EndMs() * kRate / 1000.0));
    ExpectPitchFollowsNotes(score, samples);
    ExpectVowelFormants(score, samples, singer::JapaneseInventory());
    ExpectNoLevelSteps(samples);
}

TEST_F(SungPhraseTest, EnglishSingASong)
{
    const Score score = Read("sing-a-song.txt");
    EXPECT_EQ(score.bank, 1);
    const std::vector<int16_t> samples = Sing(score);
    ExpectPitchFollowsNotes(score, samples);
    ExpectVowelFormants(score, samples, singer::EnglishInventory());
    ExpectNoLevelSteps(samples);
}

// Voiced onsets sung legato: the approximant, the tap and the nasals sound at their consonant,
// within 15 dB of the note's held vowel, and the voiced closures keep their voice bar (within
// 35 dB) rather than falling silent before the vowel.
TEST_F(SungPhraseTest, JapaneseVoicedOnsetsSoundBeforeTheirVowel)
{
    std::istringstream text("tempo 100\nsinger 0 0\n"
                            "note A3 1 1 yo j o\nnote B3 2 1 ra 4 a\nnote C4 3 1 na n a\nnote D4 4 1 ma m a\n"
                            "note E4 5 1 ga g a\nnote F4 6 1 da d a\nnote G4 7 2 ba b a\n");
    Score score;
    std::string error;
    ASSERT_TRUE(ReadScore(text, score, error)) << error;
    const std::vector<int16_t> samples = Sing(score);
    const std::vector<double> levels = FrameLevels(samples, kFrame);
    const auto levelAt = [&](double seconds) {
        const size_t f = std::min(size_t(seconds * kRate / double(kFrame)), levels.size() - 1);
        return levels[f];
    };
    for (const ScoreNote& n : score.notes) {
        std::vector<double> held;
        for (size_t centre : StationaryCentres(score, n))
            held.push_back(levelAt(double(centre) / kRate));
        ASSERT_FALSE(held.empty()) << n.lyric;
        std::nth_element(held.begin(), held.begin() + held.size() / 2, held.end());
        const double vowel = held[held.size() / 2];
        // The consonant: the 50 ms after the note's start, where the onset is held.
        const double start = score.StartMs(n) / 1000.0;
        double consonant = 0.0;
        int frames = 0;
        for (double t = start; t < start + 0.05; t += kFrame / kRate, ++frames)
            consonant += std::pow(10.0, levelAt(t) / 10.0);
        consonant = 10.0 * std::log10(consonant / frames);
        const bool closure = n.phonemes.front() == "g" || n.phonemes.front() == "d" || n.phonemes.front() == "b";
        EXPECT_GT(consonant, vowel - (closure ? 35.0 : 15.0))
            << n.lyric << ": the onset at " << consonant << " dB, the vowel at " << vowel << " dB";
    }
}

TEST_F(SungPhraseTest, ConvertedRatesKeepThePitchAndTheLength)
{
    const Score score = Read("saita.txt");
    for (int32_t rate : {48000, 96000}) {
        const std::vector<int16_t> samples = Sing(score, rate);
        const double seconds = double(ScoreStream(score).StepCount(ScoreRenderer::kDefaultTailMs)) * 256.0 / kRate;
        EXPECT_NEAR(double(samples.size()) / rate, seconds, 0.01) << rate;
        ExpectPitchFollowsNotes(score, samples, rate);
    }
}

}  // namespace
}  // namespace cx::test
