// Every attack and vibrato of the synthetic expression database is heard as its own: notes sung
// with each attack start apart from each other in pitch or level, the scoop from far below the
// note and the fourth from above it; notes sung with each vibrato swing about their pitch at
// about the vibrato's depth and rate, while a plain note holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sound/SoundFixture.h"
#include "tools/mksinger/SingerBuilder.h"

namespace {

using namespace cxtest::sound;

constexpr double kHz = 220.0;  // A3, every note's pitch
// Times after the voice begins at which a note's start is measured (seconds).
constexpr double kOnsetTimes[] = {0.03, 0.06, 0.1, 0.15};
constexpr size_t kTimes = std::size(kOnsetTimes);

// A note's start as heard: its pitch (cents from the note) and level (dB from its held level).
struct Onset {
    double cents[kTimes];
    double levels[kTimes];
};

Onset MeasureOnset(const Wave& wave, const Note& note)
{
    const double held = HeldLevelDb(wave, note);
    // The voice begins at the first 10 ms frame within 30 dB of the held level.
    const std::vector<double> levels = FrameLevelsDb(wave, 0.010, note.start - 0.2, note.end);
    double begin = note.start;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > held - 30.0) {
            begin = note.start - 0.2 + 0.010 * double(i);
            break;
        }
    Onset o{};
    for (size_t k = 0; k < kTimes; ++k) {
        const double t = begin + kOnsetTimes[k];
        // Searched about the note (a scoop starts 300 cents under it): the synthetic voice's
        // weak fundamental must not let the tracker take the second harmonic.
        const double hz = PitchHz(wave, t, 150.0, 260.0);
        o.cents[k] = hz > 0.0 ? 1200.0 * std::log2(hz / kHz) : NAN;
        const size_t at = wave.At(t - 0.01);
        o.levels[k] = LevelDb(wave.samples.data() + at, size_t(0.02 * wave.rate)) - held;
    }
    return o;
}

TEST_F(Sound, EachAttackStartsItsNoteApartFromTheOthers)
{
    // One A3 note on "a" per attack item, each after two beats of rest.
    std::vector<const cx::singer::ExpressionItem*> items;
    std::ostringstream score;
    score << "tempo 60\nsinger 0 0\n";
    for (const cx::singer::ExpressionItem& item : cx::singer::ExpressionItems()) {
        if (item.category != 2) continue;
        score << "attack " << item.number << "\nnote A3 " << 1 + 4 * items.size() << " 2 a a\n";
        items.push_back(&item);
    }
    ASSERT_GE(items.size(), 4u);
    const Sung& song = Score("attacks", score.str());
    ASSERT_EQ(song.notes.size(), items.size());

    std::vector<Onset> onsets;
    std::string table;
    for (size_t i = 0; i < items.size(); ++i) {
        onsets.push_back(MeasureOnset(song.wave, song.notes[i]));
        table += items[i]->caption + ":";
        for (size_t k = 0; k < kTimes; ++k)
            table += " " + std::to_string(int(onsets[i].cents[k])) + "c/" + std::to_string(int(onsets[i].levels[k])) + "dB";
        table += "\n";
    }
    SCOPED_TRACE(table);
    // Every two attacks: 20 cents or 3 dB apart at some moment of their first 150 ms (the
    // tracker reads a held note within 10 cents).
    for (size_t a = 0; a < items.size(); ++a)
        for (size_t b = a + 1; b < items.size(); ++b) {
            bool apart = false;
            for (size_t k = 0; k < kTimes; ++k)
                apart = apart || std::fabs(onsets[a].cents[k] - onsets[b].cents[k]) > 20.0 ||
                        std::fabs(onsets[a].levels[k] - onsets[b].levels[k]) > 3.0;
            EXPECT_TRUE(apart) << items[a]->caption << " and " << items[b]->caption << " start alike";
        }
    // What each is drawn as: the scoop comes from far below, the accent is at once loud, the
    // fourth comes from above.
    const auto find = [&](const char* name) -> const Onset& {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->name == name) return onsets[i];
        ADD_FAILURE() << "no attack " << name;
        return onsets[0];
    };
    EXPECT_LT(find("scoop").cents[0], -150.0);
    EXPECT_GT(find("accent").levels[0], -6.0);
    EXPECT_GT(find("above").cents[0], 40.0);
}

// A held note's pitch swing as heard: half its peak-to-peak movement (cents) and its rate (Hz,
// from the crossings of its median), over one stretch of the note.
struct Swing {
    double depth = 0.0;
    double rate = 0.0;
};

Swing MeasureSwing(const Wave& wave, double from, double to)
{
    constexpr double kStep = 0.01;
    std::vector<double> cents;
    for (double t = from; t < to; t += kStep) {
        const double hz = PitchHz(wave, t, 150.0, 320.0);
        if (hz > 0.0) cents.push_back(1200.0 * std::log2(hz / kHz));
    }
    // A reading the tracker took from a formant, far off the note, is dropped.
    std::erase_if(cents, [](double c) { return std::fabs(c) > 200.0; });
    Swing s;
    if (cents.size() < 10) return s;
    std::vector<double> sorted = cents;
    std::sort(sorted.begin(), sorted.end());
    const double mean = sorted[sorted.size() / 2];
    // Half the spread between the 5th and 95th percentile: a stray reading does not count.
    s.depth = (sorted[sorted.size() * 95 / 100] - sorted[sorted.size() * 5 / 100]) / 2.0;
    int crossings = 0;
    for (size_t i = 1; i < cents.size(); ++i)
        crossings += (cents[i - 1] - mean) * (cents[i] - mean) < 0.0;
    s.rate = crossings / 2.0 / (kStep * double(cents.size()));
    return s;
}

TEST_F(Sound, EachVibratoSwingsItsNoteAtItsDepthAndRate)
{
    // One four-beat A3 note on "a" per vibrato item and one without; a vibrato starts 40% into
    // its note and fades over its last fifth, so the stretch from 45% to 75% holds it whole.
    std::vector<const cx::singer::ExpressionItem*> items;
    std::ostringstream score;
    score << "tempo 60\nsinger 0 0\nnote A3 1 4 a a\n";
    for (const cx::singer::ExpressionItem& item : cx::singer::ExpressionItems()) {
        if (item.category != 5) continue;
        score << "vibrato " << item.number << "\nnote A3 " << 7 + 6 * items.size() << " 4 a a\n";
        items.push_back(&item);
    }
    ASSERT_GE(items.size(), 4u);
    const Sung& song = Score("vibratos", score.str());
    ASSERT_EQ(song.notes.size(), items.size() + 1);
    const auto stretch = [&](const Note& n) {
        const double length = n.end - n.start;
        return MeasureSwing(song.wave, n.start + 0.45 * length, n.start + 0.75 * length);
    };

    const Swing plain = stretch(song.notes[0]);
    EXPECT_LT(plain.depth, 20.0) << "a note without vibrato holds its pitch";
    for (size_t i = 0; i < items.size(); ++i) {
        const Swing heard = stretch(song.notes[i + 1]);
        SCOPED_TRACE(items[i]->caption + ": " + std::to_string(heard.depth) + " cents at " +
                     std::to_string(heard.rate) + " Hz");
        EXPECT_GT(heard.depth, 0.5 * items[i]->vibratoDepth);
        EXPECT_LT(heard.depth, 1.6 * items[i]->vibratoDepth + 10.0);
        EXPECT_NEAR(heard.rate, items[i]->vibratoRate, 0.3 * items[i]->vibratoRate);
    }
}

}  // namespace
