// Phoneme items and the per-language phoneme timing tables, built from the synthetic singer's
// voices as a voice program map holds them.
#include "engine/plan/PhonemeItem.h"
#include "engine/plan/PhonemeTiming.h"
#include "engine/plan/VoiceProgramMap.h"
#include "tests/engine/plan/SingerVoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace cx {
namespace {

using cxtest::SingerVoices;

// Each item is first named "old", so the expected names show that null and empty text give result
// 0 with an empty name, while a 16-character name is refused with result 1 and also leaves the
// name empty instead of keeping "old"; 15 characters is the longest name accepted.
TEST(PhonemeItem, SetNameKeepsOnlyNamesThatFit)
{
    struct Case {
        const char* text;
        int result;
        const char* name;
    };
    const Case cases[] = {
        {"ka", 0, "ka"},
        {nullptr, 0, ""},
        {"", 0, ""},
        {"abcdefghijklmno", 0, "abcdefghijklmno"},  // 15 characters fit
        {"abcdefghijklmnop", 1, ""},                // 16 do not
    };
    for (const Case& c : cases) {
        CPhonemeItem item;
        item.SetName("old");
        // A null text is printed as "(null)" because streaming a null char pointer is undefined.
        EXPECT_EQ(item.SetName(c.text), c.result) << (c.text ? c.text : "(null)");
        EXPECT_STREQ(item.Name(), c.name);
    }
}

TEST(PhonemeItem, CopyTakesValuesNotLinks)
{
    CPhonemeItem source;
    source.SetName("N\\");
    source.consonantAdvancement = 10;
    source.secondValue = 11;
    source.thirdValue = 12;
    source.role = CPhonemeItem::kNucleus;
    source.unflaggedMark = 1;
    source.ownNote = 0;
    CPhonemeItem target;
    // Copying into a null target is refused with 1; the real copy then carries every value but not
    // the list link, so the target's Next() stays null.
    EXPECT_EQ(source.CopyTo(nullptr), 1);
    ASSERT_EQ(source.CopyTo(&target), 0);
    EXPECT_STREQ(target.Name(), "N\\");
    EXPECT_EQ(target.consonantAdvancement, 10u);
    EXPECT_EQ(target.secondValue, 11u);
    EXPECT_EQ(target.thirdValue, 12u);
    EXPECT_EQ(target.role, CPhonemeItem::kNucleus);
    EXPECT_EQ(target.unflaggedMark, 1);
    EXPECT_EQ(target.ownNote, 0);
    EXPECT_EQ(target.Next(), nullptr);
}

TEST(PhonemeTimingEntry, SetRefusesNegativeIndicesAndNonPositiveSeconds)
{
    struct Case {
        int32_t first, second;
        double seconds;
        int result;
    };
    // Only non-negative indices with strictly positive seconds are accepted; NaN is refused as
    // well, because it is not greater than zero.
    const Case cases[] = {
        {0, 1, 0.1, 0},
        {-1, 1, 0.1, 1},
        {0, -1, 0.1, 1},
        {0, 1, 0.0, 1},
        {0, 1, -0.2, 1},
        {0, 1, std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        CPhonemeTimingEntry entry;
        EXPECT_EQ(entry.Set(c.first, c.second, c.seconds), c.result) << c.first << "," << c.second << "," << c.seconds;
        // A refused Set leaves the fresh entry at firstIndex -1 and seconds 0.
        if (c.result != 0) {
            EXPECT_EQ(entry.firstIndex, -1);
            EXPECT_EQ(entry.seconds, 0.0);
        }
    }
}

// A map whose slots hold the given databases in order.
std::unique_ptr<CVoiceProgramMap> MapOf(const std::vector<CVoiceDbFile*>& dbs)
{
    // The map gets one slot per database, and slot i holds dbs[i], so slot order follows the
    // vector.
    auto map = std::make_unique<CVoiceProgramMap>(int32_t(dbs.size()));
    for (size_t i = 0; i < dbs.size(); ++i)
        map->SetDb(int32_t(i), dbs[i]);
    return map;
}

class PhonemeTimingSetTest : public ::testing::Test {
protected:
    // Both voices come from the shared singer; the set tests rely on Japanese having code 1 and
    // English code 0.
    void SetUp() override
    {
        japanese = SingerVoices::Get().Open(SingerVoices::kJapanese);
        english = SingerVoices::Get().Open(SingerVoices::kEnglish);
        ASSERT_NE(japanese, nullptr);
        ASSERT_NE(english, nullptr);
        ASSERT_EQ(japanese->languageCode, 1);
        ASSERT_EQ(english->languageCode, 0);
    }
    // All phoneme indices in these tests come from the Japanese dictionary, including lookups into
    // tables built by the set.
    int Index(const char* name) const { return japanese->Dictionary()->IndexOfName(name); }

    CVoiceDbFile* japanese = nullptr;
    CVoiceDbFile* english = nullptr;
};

TEST_F(PhonemeTimingSetTest, JapaneseTableHoldsTheSilenceOnsets)
{
    // The table holds exactly the six silence-to-syllable onsets listed below. A lookup in the
    // reverse direction, a pair with a plain vowel, or a lookup in an empty table gives 0.0 rather
    // than failing.
    CPhonemeTimingTable table;
    ASSERT_EQ(table.FillSilenceOnsets(japanese->Dictionary()), 0);
    EXPECT_EQ(table.Count(), 6);
    EXPECT_EQ(table.LastIndex(), 5);
    const int silence = Index("SILENCE");
    const struct {
        const char* syllable;
        double seconds;
    } rows[] = {{"ma", 0.1624}, {"ga", 0.087}, {"da", 0.029}, {"ba", 0.0928}, {"4a", 0.087}, {"ja", 0.0986}};
    for (const auto& row : rows)
        EXPECT_EQ(table.GetSeconds(silence, Index(row.syllable)), row.seconds) << row.syllable;
    EXPECT_EQ(table.GetSeconds(Index("ma"), silence), 0.0);
    EXPECT_EQ(table.GetSeconds(silence, Index("a")), 0.0);
    EXPECT_EQ(CPhonemeTimingTable().GetSeconds(silence, Index("ma")), 0.0);
}

TEST_F(PhonemeTimingSetTest, EnglishDictionaryLacksTheSyllables)
{
    CPhonemeTimingTable table;
    // Filling fails with 1 when the dictionary has none of the syllables, as with English, or when
    // it is null.
    EXPECT_EQ(table.FillSilenceOnsets(english->Dictionary()), 1);
    EXPECT_EQ(table.FillSilenceOnsets(nullptr), 1);
}

TEST_F(PhonemeTimingSetTest, OneTablePerLanguageChange)
{
    // Codes 1, 1, 0: a Japanese table with the onsets, then an empty English one.
    CPhonemeTimingSet set;
    // Neighbouring slots with the same language share one table, so codes 1, 1, 0 give two tables.
    auto map = MapOf({japanese, japanese, english});
    ASSERT_EQ(set.Allocate(map.get()), 0);
    EXPECT_EQ(set.Count(), 2);
    ASSERT_EQ(set.Setup(map.get()), 0);
    ASSERT_NE(set.GetTable(0), nullptr);
    ASSERT_NE(set.GetTable(1), nullptr);
    EXPECT_NE(set.GetTable(0), set.GetTable(1));
    EXPECT_EQ(set.GetTable(0)->GetSeconds(Index("SILENCE"), Index("ma")), 0.1624);
    EXPECT_EQ(set.GetTable(1)->Count(), 0);
    // Indices past the count, negative ones and large ones all give null.
    EXPECT_EQ(set.GetTable(2), nullptr);
    EXPECT_EQ(set.GetTable(-1), nullptr);
    EXPECT_EQ(set.GetTable(128), nullptr);

    // Codes 1, 0, 1: three tables; the third keeps key 0 and is never found.
    auto alternating = MapOf({japanese, english, japanese});
    // Allocate on a set that already holds tables sizes it again for the new map.
    ASSERT_EQ(set.Allocate(alternating.get()), 0);
    EXPECT_EQ(set.Count(), 3);
    ASSERT_EQ(set.Setup(alternating.get()), 0);
    EXPECT_EQ(set.GetTable(0)->Count(), 6);
    EXPECT_EQ(set.GetTable(1)->Count(), 0);
}

TEST_F(PhonemeTimingSetTest, AlternatingLanguagesStayWithinTheFixedTables)
{
    // 300 databases whose language alternates would ask for 300 tables.
    std::vector<CVoiceDbFile*> dbs;
    for (int i = 0; i < 300; ++i)
        dbs.push_back(i % 2 == 0 ? japanese : english);
    auto map = MapOf(dbs);
    CPhonemeTimingSet set;
    ASSERT_EQ(set.Allocate(map.get()), 0);
    // Each language change would add a table, but the count stops at kMaxTables.
    EXPECT_EQ(set.Count(), CPhonemeTimingSet::kMaxTables);
    ASSERT_EQ(set.Setup(map.get()), 0);
    EXPECT_EQ(set.GetTable(0)->Count(), 6);
    EXPECT_EQ(set.GetTable(1)->Count(), 0);
}

TEST_F(PhonemeTimingSetTest, RefusedMaps)
{
    CPhonemeTimingSet set;
    // Null maps and maps with a negative size are refused by both steps. Four empty slots give
    // zero tables, and Setup then succeeds with nothing to do.
    EXPECT_EQ(set.Allocate(nullptr), 1);
    EXPECT_EQ(set.Setup(nullptr), 1);
    CVoiceProgramMap negative(-3);
    EXPECT_EQ(set.Allocate(&negative), 1);
    EXPECT_EQ(set.Setup(&negative), 1);
    CVoiceProgramMap empty(4);
    EXPECT_EQ(set.Allocate(&empty), 0);
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.Setup(&empty), 0);

    // A language code the planner does not know.
    CVoiceDbFile unknown;
    // An unknown language code still allocates a table, but Setup refuses it.
    unknown.languageCode = 5;
    auto map = MapOf({&unknown});
    ASSERT_EQ(set.Allocate(map.get()), 0);
    EXPECT_EQ(set.Setup(map.get()), 1);

    // Setting up more languages than were allocated.
    auto both = MapOf({japanese, english});
    CPhonemeTimingSet fresh;
    // A set that was never allocated has no room, so Setup fails.
    EXPECT_EQ(fresh.Setup(both.get()), 1);

    // A Japanese database without a dictionary cannot give its onsets.
    CVoiceDbFile bare;
    // A Japanese-coded database with no dictionary makes Setup fail, since its table must be
    // filled with silence onsets.
    bare.languageCode = 1;
    auto bareMap = MapOf({&bare});
    ASSERT_EQ(set.Allocate(bareMap.get()), 0);
    EXPECT_EQ(set.Setup(bareMap.get()), 1);
}

}  // namespace
}  // namespace cx
