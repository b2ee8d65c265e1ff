// Phonetic units bound to the synthetic singer's articulations: lengths read from the entries,
// the choice between bracketing entries, the settling of the parts, fitting and the unit list.
#include "engine/plan/PhoneticUnit.h"
#include "tests/engine/plan/SingerVoices.h"

#include <gtest/gtest.h>

#include <ostream>

namespace cx {
namespace {

using cxtest::SingerVoices;
using singer::ArticulationParts;

struct ArticulationCase {
    friend void PrintTo(const ArticulationCase& c, std::ostream* os)
    {
        *os << c.first << "->" << c.second << " at " << c.key;
    }
    SingerVoices::Db db;
    const char* first;
    const char* second;
    float key;
    // What the unit should hold, in halves of the builder's parts: the second entry of an
    // unvoiced pair brings no trailing part, and a lone part is split in halves.
    bool halvesOfFirst;
};

class ArticulationTest : public ::testing::TestWithParam<ArticulationCase> {};

TEST_P(ArticulationTest, LengthsComeFromTheEntryRegions)
{
    const ArticulationCase& c = GetParam();
    CVoiceDbFile* db = SingerVoices::Get().Open(c.db);
    ASSERT_NE(db, nullptr);
    const singer::Inventory& inventory =
        c.db == SingerVoices::kJapanese ? singer::JapaneseInventory() : singer::EnglishInventory();
    const auto [first, second] = ArticulationParts(*inventory.Find(c.first), *inventory.Find(c.second));

    CPhoneticUnit unit(db->Dictionary(), db);
    ASSERT_EQ(unit.LoadFromDb(c.first, c.second, c.key), 0);
    EXPECT_EQ(unit.firstPhoneme, db->Dictionary()->IndexOfName(c.first));
    EXPECT_EQ(unit.secondPhoneme, db->Dictionary()->IndexOfName(c.second));
    EXPECT_EQ(unit.firstUnflagged, inventory.Find(c.first)->HasTimbre() ? 1 : 0);
    EXPECT_EQ(unit.secondUnflagged, inventory.Find(c.second)->HasTimbre() ? 1 : 0);
    EXPECT_EQ(unit.active, 1);
    if (c.halvesOfFirst) {
        EXPECT_NEAR(unit.first, first / 2.0, 1e-6);
        EXPECT_NEAR(unit.second, first / 2.0, 1e-6);
        EXPECT_NEAR(unit.total, first, 1e-6);
    } else {
        EXPECT_NEAR(unit.first, first, 1e-6);
        EXPECT_NEAR(unit.second, second, 1e-6);
        EXPECT_NEAR(unit.total, first + second, 1e-6);
    }
    EXPECT_EQ(unit.savedTotal, unit.total);
    EXPECT_EQ(unit.savedFirst, unit.first);
    EXPECT_EQ(unit.savedSecond, unit.second);
}

INSTANTIATE_TEST_SUITE_P(
    Singer, ArticulationTest,
    ::testing::Values(
        // At a stored key the first entry is taken.
        ArticulationCase{SingerVoices::kJapanese, "k", "a", -1200.0f, false},
        ArticulationCase{SingerVoices::kJapanese, "a", "m", -500.0f, false},
        ArticulationCase{SingerVoices::kJapanese, "SILENCE", "ma", 200.0f, false},
        ArticulationCase{SingerVoices::kEnglish, "s", "t", -1200.0f, false},
        // Halfway between two keys the second entry is taken: for a voiced phoneme its trailing
        // part counts, for two unvoiced ones it does not and the lone part is split in halves.
        ArticulationCase{SingerVoices::kJapanese, "k", "a", -150.0f, false},
        ArticulationCase{SingerVoices::kEnglish, "s", "t", -150.0f, true}));

TEST(PhoneticUnit, UnknownPhonemesAndMissingContext)
{
    CVoiceDbFile* db = SingerVoices::Get().Open(SingerVoices::kJapanese);
    ASSERT_NE(db, nullptr);
    CPhoneticUnit unit(db->Dictionary(), db);
    EXPECT_EQ(unit.LoadFromDb("k", "{", 0.0f), 1);
    EXPECT_EQ(unit.LoadFromDb("xx", "a", 0.0f), 1);
    EXPECT_EQ(unit.LoadFromDb(nullptr, "a", 0.0f), 1);
    CPhoneticUnit bare;
    EXPECT_EQ(bare.LoadFromDb("k", "a", 0.0f), 1);
}

TEST(PhoneticUnit, PartsAreSettledAgainstTheTotal)
{
    struct Case {
        double total, first, second;
        int result;
        double settledFirst, settledSecond;
    };
    const Case cases[] = {
        {0.2, 0.0, 0.0, 0, 0.1, 0.1},    // no parts: halves
        {0.2, 0.05, 0.0, 0, 0.05, 0.15},  // a lone first part: the rest is the second
        {0.2, 0.0, 0.05, 0, 0.15, 0.05},
        {0.2, 0.2, 0.0, 0, 0.1, 0.1},  // a lone part as long as the total: halves
        {0.2, 0.3, 0.0, 1, 0.3, 0.0},  // a lone part longer than the total
        {0.2, 0.0, 0.3, 1, 0.0, 0.3},
        {0.2, 0.05, 0.05, 0, 0.05, 0.05},  // two parts are kept as they are
        {0.0, 0.05, 0.0, 0, 0.05, 0.0},
    };
    CVoiceDbFile* db = SingerVoices::Get().Open(SingerVoices::kJapanese);
    ASSERT_NE(db, nullptr);
    for (const Case& c : cases) {
        // A unit of one phoneme is not fetched: the lengths it holds are settled.
        CPhoneticUnit unit(db->Dictionary(), db);
        unit.total = c.total;
        unit.first = c.first;
        unit.second = c.second;
        EXPECT_EQ(unit.LoadFromDb("a", "a", 0.0f), c.result) << c.total << " " << c.first << " " << c.second;
        EXPECT_NEAR(unit.first, c.settledFirst, 1e-12);
        EXPECT_NEAR(unit.second, c.settledSecond, 1e-12);
        if (c.result == 0) {
            EXPECT_EQ(unit.active, c.total > 0.0 ? 1 : 0);
        }
    }
}

TEST(PhoneticUnit, SpanCheckScaleAndRestore)
{
    CPhoneticUnit unit;
    unit.total = 0.4;
    unit.first = 0.1;
    unit.second = 0.3;
    unit.shift = 0.02;
    double first = 0.0, second = 0.0, total = 0.0;
    ASSERT_EQ(unit.GetSpan(&first, &second, &total), 0);
    EXPECT_DOUBLE_EQ(first, 0.12);
    EXPECT_DOUBLE_EQ(second, 0.28);
    EXPECT_EQ(unit.GetSpan(nullptr, &second, &total), 1);

    struct Fit {
        double total, available, minimum;
        int result;
    };
    const Fit fits[] = {{0.1, 1.0, 0.05, 0}, {0.09, 1.0, 0.05, 1}, {0.04, 0.3, 0.05, 1}, {0.5, 0.04, 0.05, 2}};
    for (const Fit& f : fits) {
        CPhoneticUnit u;
        u.total = f.total;
        EXPECT_EQ(u.CheckFit(f.available, f.minimum), f.result) << f.total << " in " << f.available;
    }

    unit.savedTotal = 0.4;
    unit.savedFirst = 0.1;
    unit.savedSecond = 0.3;
    unit.savedShift = 0.02;
    unit.Scale(0.5);
    EXPECT_DOUBLE_EQ(unit.total, 0.2);
    EXPECT_DOUBLE_EQ(unit.shift, 0.01);
    unit.firstScale = 0.5;
    unit.firstScaled = 1;
    unit.Restore();
    EXPECT_EQ(unit.total, 0.4);
    EXPECT_EQ(unit.first, 0.1);
    EXPECT_EQ(unit.shift, 0.02);
    EXPECT_EQ(unit.firstScale, 1.0);
    EXPECT_EQ(unit.firstScaled, 0);
}

TEST(PhoneticUnit, FitModes)
{
    struct Case {
        int mode;
        double total, first, second, shift;
        int result;
        double fitTotal, fitFirst, fitSecond, firstScale, secondScale, fitShift;
    };
    // Saved parts 0.1 and 0.3.
    const Case cases[] = {
        {1, 0.2, 0.1, 0.3, 0.02, 0, 0.2, 0.05, 0.15, 0.5, 0.5, 0.01},  // a new total shared out
        {2, 0.4, 0.2, 0.3, 0.0, 0, 0.5, 0.2, 0.3, 2.0, 1.0, 0.0},     // the first part changed
        {2, 0.4, 0.2, 0.3, -0.01, 1, 0.5, 0.2, 0.3, 2.0, 1.0, -0.01},
        {3, 0.4, 0.1, 0.15, 0.02, 0, 0.25, 0.1, 0.15, 1.0, 0.5, 0.01},  // the second part changed
        {4, 0.4, 0.05, 0.6, 0.02, 0, 0.65, 0.05, 0.6, 0.5, 2.0, 0.04},  // both changed
    };
    for (const Case& c : cases) {
        CPhoneticUnit unit;
        unit.active = 1;
        unit.savedFirst = 0.1;
        unit.savedSecond = 0.3;
        unit.total = c.total;
        unit.first = c.first;
        unit.second = c.second;
        unit.shift = c.shift;
        EXPECT_EQ(unit.Fit(c.mode), c.result) << "mode " << c.mode;
        EXPECT_NEAR(unit.total, c.fitTotal, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(unit.first, c.fitFirst, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(unit.second, c.fitSecond, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(unit.firstScale, c.firstScale, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(unit.secondScale, c.secondScale, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR(unit.shift, c.fitShift, 1e-12) << "mode " << c.mode;
    }
    CPhoneticUnit inactive;
    inactive.total = 0.2;
    inactive.first = 0.1;
    EXPECT_EQ(inactive.Fit(4), 0);
    EXPECT_EQ(inactive.total, 0.2);
}

TEST(PhoneticUnitList, InsertFindAndSingleKindPhonemes)
{
    CVoiceDbFile* db = SingerVoices::Get().Open(SingerVoices::kJapanese);
    ASSERT_NE(db, nullptr);
    CPhoneticUnitList list(db->Dictionary(), db);
    CPhoneticUnit unit(db->Dictionary(), db);
    ASSERT_EQ(unit.LoadFromDb("k", "a", -500.0f), 0);
    unit.kind = 5;
    ASSERT_EQ(list.InsertCopy(&unit), 0);
    unit.kind = 1;
    unit.firstPhoneme = 7;
    ASSERT_EQ(list.InsertCopy(&unit), 0);
    unit.kind = 2;
    unit.firstPhoneme = 9;
    ASSERT_EQ(list.InsertCopy(&unit, list.First()), 0);  // before the first
    EXPECT_EQ(list.InsertCopy(nullptr), 1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.First()->kind, 2);
    EXPECT_EQ(list.GetCurrent()->kind, 2);
    EXPECT_EQ(list.First()->Db(), db);
    EXPECT_NEAR(list.Last()->total, unit.total, 1e-12);

    uint8_t phoneme = 0;
    EXPECT_EQ(list.GetKind1Phoneme(phoneme), 0);
    EXPECT_EQ(phoneme, 7);
    EXPECT_EQ(list.GetKind2Phoneme(phoneme), 0);
    EXPECT_EQ(phoneme, 9);
    EXPECT_EQ(list.FindFirstByKind(5), list.First()->Next());
    EXPECT_EQ(list.FindFirstByKind(3), nullptr);

    // A second unit of kind 1 makes the question ambiguous.
    unit.kind = 1;
    ASSERT_EQ(list.InsertCopy(&unit), 0);
    EXPECT_EQ(list.GetKind1Phoneme(phoneme), 1);
    list.Remove(list.Last());
    EXPECT_EQ(list.GetKind1Phoneme(phoneme), 0);

    CPhoneticUnitList without(nullptr, nullptr);
    EXPECT_EQ(without.GetKind1Phoneme(phoneme), 1);
}

}  // namespace
}  // namespace cx
