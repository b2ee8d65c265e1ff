/*
 * Tests the plan layer's small containers. CVoiceProgramMap has a fixed number of slots, each
 * pairing a bank/program key with a database pointer. CVoiceInfoEntry holds texts with a limit on
 * reading its name back, and CVoiceInfoList appends entries and looks them up by first match.
 * CStylePreset selects one column of values per style. Most calls answer 0 on success and 1 when
 * they refuse; a map slot that never got a key answers 2.
 */
#include "engine/plan/StylePreset.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using cx::CStylePreset;
using cx::CVoiceDbFile;
using cx::CVoiceInfoEntry;
using cx::CVoiceInfoList;
using cx::CVoiceProgramMap;

// Distinct stand-in database addresses; the map never looks through them.
CVoiceDbFile* Db(int n)
{
    static char storage[8];
    // Only addresses 0 to 8 of the array are valid results, and these pointers are only compared.
    return reinterpret_cast<CVoiceDbFile*>(&storage[n]);
}

TEST(VoiceProgramMap, SlotsStoreFindAndRefuseOutOfRange)
{
    CVoiceProgramMap map(3);
    EXPECT_EQ(map.SetDb(0, Db(0)), 0);
    EXPECT_EQ(map.SetKey(0, 0, 5), 0);
    EXPECT_EQ(map.SetDb(1, Db(1)), 0);
    EXPECT_EQ(map.SetKey(1, 1, 0), 0);
    EXPECT_EQ(map.SetDb(2, Db(2)), 0);
    // Slots 1 and 2 now share the key (1, 0), and Find below returns slot 1's database.
    EXPECT_EQ(map.SetKey(2, 1, 0), 0);  // the same pair again: the first slot wins

    struct Refusal {
        int index, bank, program;
    };
    // Refused: an index outside 0..2 for capacity 3, or a bank or program outside 0..127.
    for (const Refusal& r : {Refusal{-1, 0, 0}, Refusal{3, 0, 0}, Refusal{0, 128, 0}, Refusal{0, 0, 128},
                             Refusal{0, -1, 0}, Refusal{0, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << r.index << " " << r.bank << " " << r.program);
        EXPECT_EQ(map.SetKey(r.index, r.bank, r.program), 1);
    }
    // Index 3 equals the capacity and is refused, the same as -1.
    EXPECT_EQ(map.SetDb(3, Db(3)), 1);
    EXPECT_EQ(map.SetDb(-1, Db(3)), 1);

    EXPECT_EQ(map.Find(0, 5), Db(0));
    EXPECT_EQ(map.Find(1, 0), Db(1));
    EXPECT_EQ(map.Find(0, 6), nullptr);
    EXPECT_EQ(map.Find(0, 128), nullptr);
    EXPECT_EQ(map.Find(-1, 5), nullptr);
    EXPECT_TRUE(map.Contains(1, 0));
    EXPECT_FALSE(map.Contains(5, 0));

    int bank = -9, program = -9;
    // On success GetKey writes the slot's bank and program into the two references.
    EXPECT_EQ(map.GetKey(1, bank, program), 0);
    EXPECT_EQ(bank, 1);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(map.GetKey(3, bank, program), 1);  // index equal to the capacity
    EXPECT_EQ(map.GetKey(-1, bank, program), 1);

    // A key is replaced, not added.
    EXPECT_EQ(map.SetKey(0, 7, 7), 0);
    EXPECT_EQ(map.Find(0, 5), nullptr);
    EXPECT_EQ(map.Find(7, 7), Db(0));
}

TEST(VoiceProgramMap, MapWithoutSlotsFailsEverything)
{
    // A capacity of zero or less gives a map on which every call fails, including lookups.
    for (int capacity : {0, -4}) {
        CVoiceProgramMap map(capacity);
        EXPECT_EQ(map.SetDb(0, Db(0)), 1);
        EXPECT_EQ(map.SetKey(0, 0, 0), 1);
        EXPECT_EQ(map.Find(0, 0), nullptr);
        EXPECT_FALSE(map.Contains(0, 0));
        int bank = 0, program = 0;
        EXPECT_EQ(map.GetKey(0, bank, program), 1);
    }
}

TEST(VoiceProgramMap, SlotNeverFilledHasNoKey)
{
    // The loader fills slots in order; a slot it did not reach answers "no key" instead of
    // being read.
    CVoiceProgramMap map(2);
    ASSERT_EQ(map.SetKey(0, 0, 1), 0);
    int bank = 0, program = 0;
    // Slot 1 was never given a key, so GetKey answers 2. That is distinct from the 1 given for an
    // index out of range.
    EXPECT_EQ(map.GetKey(1, bank, program), 2);
    EXPECT_EQ(map.Find(0, 1), nullptr);  // a key without a database finds none
}

TEST(VoiceInfoEntry, TextsCopyAndNameLimit)
{
    CVoiceInfoEntry entry;
    char buffer[CVoiceInfoEntry::kMaxItemName + 1] = "unchanged";
    // With no name stored, GetItemName succeeds and leaves the buffer as it was.
    EXPECT_EQ(entry.GetItemName(buffer), 0);  // no name: the buffer stays
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(entry.GetItemName(nullptr), 1);

    const std::string longest(256, 'n');
    EXPECT_EQ(entry.SetItemName(longest.c_str()), 0);
    EXPECT_EQ(entry.GetItemName(buffer), 0);
    EXPECT_EQ(std::string(buffer), longest);
    const std::string tooLong(257, 'n');
    // A 257-character name is still stored. Only reading it into a buffer fails, with 1, and the
    // buffer is left untouched.
    EXPECT_EQ(entry.SetItemName(tooLong.c_str()), 0);
    std::strcpy(buffer, "kept");
    EXPECT_EQ(entry.GetItemName(buffer), 1);
    EXPECT_STREQ(buffer, "kept");

    entry.kind = 8;
    entry.itemNumber = 2;
    entry.bankSelect = 3;
    entry.programChange = 4;
    entry.SetSecondText("second");
    entry.SetPath("/voices/a.ddb");
    CVoiceInfoEntry copy;
    EXPECT_EQ(entry.CopyTo(&copy), 0);
    EXPECT_EQ(entry.CopyTo(nullptr), 1);
    EXPECT_EQ(copy.kind, 8u);
    EXPECT_EQ(copy.itemNumber, 2);
    EXPECT_EQ(copy.bankSelect, 3);
    EXPECT_EQ(copy.programChange, 4);
    // The copy keeps the full 257-character name that GetItemName refused to hand out.
    EXPECT_EQ(copy.ItemName(), tooLong);
    EXPECT_EQ(copy.SecondText(), "second");
    EXPECT_EQ(copy.Path(), "/voices/a.ddb");

    EXPECT_EQ(copy.SetPath(nullptr), 0);  // no text clears it
    EXPECT_FALSE(copy.Path().has_value());
}

TEST(VoiceInfoList, AppendsAndLooksUpFirstMatch)
{
    CVoiceInfoList fixed(false);
    // A list made with false refuses to append, and every reserved word holds -1.
    EXPECT_EQ(fixed.AppendEntry(), 1);
    EXPECT_EQ(fixed.Count(), 0);
    for (int32_t word : fixed.reserved) {
        ASSERT_EQ(word, -1);
    }

    CVoiceInfoList list(true);
    struct Row {
        uint32_t kind;
        int item, bank, program;
        const char* name;
    };
    const Row rows[] = {
        {3, 0, 0, 5, nullptr},      {6, 1, 0, 5, "soft"},   {6, 2, 0, 5, "hard"},
        {8, 1, 0, 5, "fade"},       {6, 1, 1, 9, "other"},  {9, 1, 2, 3, "wide"},
    };
    CVoiceInfoEntry* firstEntry = nullptr;
    for (const Row& row : rows) {
        ASSERT_EQ(list.AppendEntry(), 0);
        CVoiceInfoEntry* entry = list.Entry(list.LastIndex());
        ASSERT_NE(entry, nullptr);
        if (firstEntry == nullptr) {
            firstEntry = entry;
        }
        entry->kind = row.kind;
        entry->itemNumber = static_cast<int8_t>(row.item);
        entry->bankSelect = static_cast<int8_t>(row.bank);
        entry->programChange = static_cast<int8_t>(row.program);
        entry->SetItemName(row.name);
    }
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.LastIndex(), 5);
    // The address of entry 0 is unchanged after five more appends, so entry pointers stay valid as
    // the list grows.
    EXPECT_EQ(list.Entry(0), firstEntry);  // appends keep earlier entries where they are
    EXPECT_EQ(list.Entry(6), nullptr);

    // Rows 1 and 4 are both kind 6, item 1. Lookups return row 1's program 5 and bank 0 because it
    // was appended first.
    EXPECT_EQ(list.GetProgramOfItem(6, 1), 5);  // the first of two (6, 1) entries
    EXPECT_EQ(list.GetBankOfItem(6, 1), 0);
    EXPECT_EQ(list.GetBankOfItem(9, 1), 2);
    EXPECT_EQ(list.GetProgramOfItem(9, 1), 3);
    // No kind 7 exists, so the lookup answers 0, the same value a real program 0 would give.
    EXPECT_EQ(list.GetProgramOfItem(7, 1), 0);  // none

    char name[CVoiceInfoEntry::kMaxItemName + 1] = {};
    // The arguments are bank, program, kind and item: 1, 9, 6, 1 matches only the row named
    // "other".
    EXPECT_EQ(list.GetItemName(name, 1, 9, 6, 1), 0);
    EXPECT_STREQ(name, "other");
    EXPECT_EQ(list.GetItemName(name, 0, 5, 6, 2), 0);
    EXPECT_STREQ(name, "hard");
    EXPECT_EQ(list.GetItemName(name, 0, 5, 7, 1), 1);
    // Bank 2, program 3 has only item 1 of kind 9, so asking for item 2 answers 1.
    EXPECT_EQ(list.GetItemName(name, 2, 3, 9, 2), 1);
}

TEST(VoiceInfoList, NumbersCompareAsSignedBytes)
{
    CVoiceInfoList list(true);
    ASSERT_EQ(list.AppendEntry(), 0);
    CVoiceInfoEntry* entry = list.Entry(0);
    entry->kind = 7;
    entry->itemNumber = static_cast<int8_t>(-2);
    entry->programChange = 100;
    EXPECT_EQ(list.GetProgramOfItem(7, -2), 100);
    // The stored byte for -2 compares as -2. An argument of 254 stays 254, so it does not match.
    EXPECT_EQ(list.GetProgramOfItem(7, 254), 0);  // not the same number once sign-extended
}

TEST(StylePreset, ColumnsOfEveryStyle)
{
    // A few values of every column, and the column for numbers outside 0..4.
    struct Expect {
        int style;
        double transitionLength, attackLength, glideDip, contourVelocity, rising, releaseDip;
    };
    const Expect table[] = {
        {0, 0.13, 0.1, 80, 0.0, 0, 0.35},   {1, 0.1, 0.07, 170, 0.4, 0, 0.25},
        {2, 0.06, 0.05, 400, 0.5, 0, 0.25}, {3, 0.25, 0.1, 30, -0.5, 1, 0.35},
        {4, 0.3, 0.2, 30, -0.8, 1, 0.35},   {5, 0.13, 0.04, 30, 0.0, 1, 0.25},
        {7, 0.13, 0.04, 30, 0.0, 1, 0.25},  {-1, 0.13, 0.04, 30, 0.0, 1, 0.25},
    };
    CStylePreset preset;
    for (const Expect& e : table) {
        SCOPED_TRACE(e.style);
        // Select answers 0 even for styles outside 0..4; those styles get the shared fallback
        // column seen in rows 5, 7 and -1.
        EXPECT_EQ(preset.Select(e.style), 0);
        EXPECT_EQ(preset.TransitionLength, e.transitionLength);
        EXPECT_EQ(preset.AttackLength, e.attackLength);
        EXPECT_EQ(preset.GlideDip, e.glideDip);
        EXPECT_EQ(preset.ContourVelocityOffset, e.contourVelocity);
        EXPECT_EQ(preset.RisingShift, e.rising);
        // FallingShift is expected to equal RisingShift in every column.
        EXPECT_EQ(preset.FallingShift, e.rising);
        EXPECT_EQ(preset.ContourReleaseDip, e.releaseDip);
    }
    preset.Select(3);
    // Values are numbered from 1, and value 17 is the same number that OnsetDrop holds.
    EXPECT_EQ(preset.Value(17), 170.0);
    EXPECT_EQ(preset.OnsetDrop, 170.0);
    EXPECT_EQ(preset.Value(15), 250.0);
    EXPECT_EQ(preset.Value(23), 30.0);
    preset.Select(2);
    EXPECT_EQ(preset.Value(4), 50.0);
    // Both Value(0) and Value(34) answer 0.
    EXPECT_EQ(preset.Value(0), 0.0);
    EXPECT_EQ(preset.Value(34), 0.0);
}

TEST(StylePreset, NewPresetHoldsStyleZero)
{
    CStylePreset preset;
    EXPECT_EQ(preset.style, 0);
    const double styleZero[CStylePreset::kValueCount] = {
        20, 20, 20, 25, 20, 0.3, 0.04, 0.1, 0.01, 0.14, 0.05, 0.05, 0.13, 0.03, 150, 30, 50,
        30, 0.05, 80, 20, 0.7, 20, 10, 0.2, 50, 0.5, 0, 0, 0.15, 0.35, 0, 0,
    };
    // Value numbers start at 1, so value n is compared with styleZero[n - 1].
    for (int n = 1; n <= CStylePreset::kValueCount; ++n) {
        EXPECT_EQ(preset.Value(n), styleZero[n - 1]) << "value " << n;
    }
}

}  // namespace
