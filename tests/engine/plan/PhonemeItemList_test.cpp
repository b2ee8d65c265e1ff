// Phoneme item lists over the synthetic singer's Japanese dictionary: unflagged marks, order of
// insertion, copies and removal.
#include "engine/plan/PhonemeItemList.h"
#include "tests/engine/plan/SingerVoices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cx {
namespace {

using cxtest::SingerVoices;

// Collects the item names in list order by following each item's Next link from First.
std::vector<std::string> Names(const CPhonemeItemList& list)
{
    std::vector<std::string> names;
    for (const CPhonemeItem* item = list.First(); item != nullptr; item = item->Next())
        names.emplace_back(item->Name());
    return names;
}

TEST(PhonemeItemList, AddMarksUnflaggedPhonemes)
{
    CVoiceDbFile* db = SingerVoices::Get().Open(SingerVoices::kJapanese);
    ASSERT_NE(db, nullptr);
    struct Case {
        const char* name;
        uint8_t mark;
    };
    // The singer gives voiced phonemes (with timbre models) the attribute 0.
    const Case cases[] = {{"a", 1}, {"N\\", 1}, {"k", 0}, {"SILENCE", 0}, {"{", 1}, {"zz", 1}};
    for (const Case& c : cases) {
        CPhonemeItemList list;
        list.SetDictionary(db->Dictionary());
        // Add returns 0 on success and makes the new item the current one.
        ASSERT_EQ(list.Add(c.name), 0);
        EXPECT_EQ(list.GetCurrent()->unflaggedMark, c.mark) << c.name;
    }
    // A list with no dictionary still adds the item and gives "a" the mark 1.
    CPhonemeItemList without;
    ASSERT_EQ(without.Add("a"), 0);
    EXPECT_EQ(without.GetCurrent()->unflaggedMark, 1);
}

TEST(PhonemeItemList, OrderCopyAndRemoval)
{
    CVoiceDbFile* db = SingerVoices::Get().Open(SingerVoices::kJapanese);
    ASSERT_NE(db, nullptr);
    CPhonemeItemList list;
    list.SetDictionary(db->Dictionary());
    list.Add("a");
    // The second argument inserts the new item before the given one; without it Add appends at the
    // end.
    list.Add("k", list.First());  // before the first
    list.Add("i");
    list.Add("t", list.Last());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"k", "a", "t", "i"}));
    // The current item is the one added last, "t", not the tail "i".
    EXPECT_STREQ(list.GetCurrent()->Name(), "t");
    // Names longer than the item's field keep their first 15 characters.
    list.Add("abcdefghijklmnopq");
    EXPECT_STREQ(list.Last()->Name(), "abcdefghijklmno");
    list.Remove(list.Last());

    list.First()->role = CPhonemeItem::kConsonant;
    CPhonemeItemList copy;
    // CopyTo copies every item into new nodes and carries over the dictionary and each item's
    // role.
    ASSERT_EQ(list.CopyTo(&copy), 0);
    EXPECT_EQ(copy.Dictionary(), db->Dictionary());
    EXPECT_EQ(Names(copy), Names(list));
    EXPECT_EQ(copy.First()->role, CPhonemeItem::kConsonant);
    EXPECT_NE(copy.First(), list.First());
    // CopyTo returns 1 for a null target and for a source list without a dictionary.
    EXPECT_EQ(list.CopyTo(nullptr), 1);
    CPhonemeItemList noDictionary;
    EXPECT_EQ(noDictionary.CopyTo(&copy), 1);

    EXPECT_EQ(list.InsertCopy(nullptr), 1);
    // InsertCopy puts a copy of another list's "i" before this list's first item; a null item
    // returns 1.
    ASSERT_EQ(list.InsertCopy(copy.Last(), list.First()), 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"i", "k", "a", "t", "i"}));
    list.SeekFirst();
    list.Remove(list.GetCurrent());
    // Removing the current item leaves no current item.
    EXPECT_EQ(list.GetCurrent(), nullptr);
    // The list is now k, a, t, i, so this removes "a".
    list.Remove(list.First()->Next());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"k", "t", "i"}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_STREQ(list.Last()->Previous()->Name(), "t");
}

}  // namespace
}  // namespace cx
