// Every attack of the synthetic expression database is heard as its own: notes sung with each
// attack start apart from each other in pitch or level, the scoop from far below the note and
// the fourth from above it.
#include <gtest/gtest.h>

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

}  // namespace
