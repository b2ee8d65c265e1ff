/*
 * Tests how CExpItemTable turns a CExpInfoDocument into an array of QPLExpItem rows, one row per
 * record section whose name CategoryOf knows, plus zeroed rows after them. Fill parses the
 * document into a build that the table owns, and TakeInfo hands that build to the caller, who must
 * release it with FreeInfo. TakeItem takes a whole build, keeps one category's row and frees the
 * rest. FillAndTake and InfoPtr bundle these steps so that each test frees what it took, even when
 * an assertion ends it early.
 */
#include "voicedb/ExpItemTable.h"

#include "voicedb/ExpInfoDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lets unique_ptr hand the taken build to FreeInfo, so the memory is released on every path out of
// a test.
struct InfoDeleter {
    void operator()(QPLExpItem** info) const { CExpItemTable::FreeInfo(info); }
};
using InfoPtr = std::unique_ptr<QPLExpItem*, InfoDeleter>;

// The table is local, so the build must be taken before the table goes out of scope; the caller
// then owns it. Passing 7 as expected covers documents that have no record sections, for which
// TakeInfo yields null.
InfoPtr FillAndTake(const char* text, int expected = 0)
{
    CExpInfoDocument doc(text);
    CExpItemTable table;
    EXPECT_EQ(table.Fill(doc), expected);
    return InfoPtr(table.TakeInfo());
}

TEST(ExpItemTable, OneItemPerKnownRecordSection)
{
    // Each record line holds a leading field, the number, five quoted texts and the flag; the
    // leading field is not among the values checked. Common holds key/value lines, not records.
    const InfoPtr info = FillAndTake(
        "[Common]\r\n\"Name\" = \"Demo\"\r\n"
        "[VIBRATO]\r\n1,20,\"t1\",\"v.wav\",\"Deep\",\"t4\",\"t5\",1\r\n"
        "[Custom]\r\n1,1,\"\",\"\",\"\",\"\",\"\",1\r\n"
        "[NOTEATTACK]\r\n1, -7x,\"a\",\"a.wav\",\"Soft\",\"\",\"\",0\r\n2,,\"b\",\"b.wav\",\"Hard\",\"\",\"\",\r\n"
        "[noterelease]\r\n");
    ASSERT_NE(info, nullptr);
    const QPLExpItem* items = *info;

    // Four record sections: VIBRATO, Custom, NOTEATTACK and noterelease; only
    // the two whose names match exactly get a row, the others stay zero.
    EXPECT_EQ(items[0].category, 5);
    EXPECT_STREQ(items[0].name, "VIBRATO");
    ASSERT_EQ(items[0].recordCount, 1);
    const QPLExpRecord& deep = items[0].records[0];
    EXPECT_EQ(deep.number, 20);
    EXPECT_STREQ(deep.text1, "t1");
    EXPECT_STREQ(deep.file, "v.wav");
    EXPECT_STREQ(deep.caption, "Deep");
    EXPECT_STREQ(deep.text4, "t4");
    EXPECT_STREQ(deep.text5, "t5");
    EXPECT_EQ(deep.flag, 1);

    EXPECT_EQ(items[1].category, 2);
    ASSERT_EQ(items[1].recordCount, 2);
    EXPECT_EQ(items[1].records[0].number, -7);  // as atoi reads " -7x"
    EXPECT_EQ(items[1].records[0].flag, 0);
    // The second NOTEATTACK line has empty number and flag fields, and the number reads as 0.
    EXPECT_EQ(items[1].records[1].number, 0);  // empty field
    EXPECT_STREQ(items[1].records[1].caption, "Hard");

    // Four record sections gave two rows, and indices up to 4 must read as zero rows, as index 1
    // does in the one-section test below.
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(items[i].category, 0) << i;
        EXPECT_EQ(items[i].name, nullptr) << i;
        EXPECT_EQ(items[i].records, nullptr) << i;
    }
}

TEST(ExpItemTable, SectionWithoutRecordsGivesAnEmptyRow)
{
    // A known header with no lines still gets a row, with category 3 and no records.
    const InfoPtr info = FillAndTake("[NOTETRANSITION]\r\n");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ((*info)[0].category, 3);
    EXPECT_EQ((*info)[0].recordCount, 0);
    EXPECT_EQ((*info)[1].category, 0);
}

TEST(ExpItemTable, NoRecordSectionsIsSeven)
{
    // The three texts are empty, hold only the Common key/value section, or hold a key/value line
    // with no header; none of them has a record section.
    for (const char* text : {"", "[Common]\r\n\"a\" = \"b\"\r\n", "\"a\" = \"b\""})
        EXPECT_EQ(FillAndTake(text, 7), nullptr) << text;
    // A default-constructed document is treated like an empty one.
    CExpInfoDocument empty;
    CExpItemTable table;
    EXPECT_EQ(table.Fill(empty), 7);
}

// Numbers beyond the 32-bit range saturate at INT32_MAX or INT32_MIN instead of wrapping, in both
// the number and the flag field. A tab and a plus sign before 5 still read as 5.
TEST(ExpItemTable, NumbersClampInsteadOfOverflowing)
{
    const InfoPtr info = FillAndTake(
        "[VIBRATO]\r\n1,99999999999,\"\",\"\",\"\",\"\",\"\",99999999999\r\n2,-99999999999999999999,\"\",\"\",\"\",\"\",\"\",5\r\n"
        "3,\t+5,\"\",\"\",\"\",\"\",\"\",\r\n");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ((*info)[0].records[0].number, INT32_MAX);
    EXPECT_EQ((*info)[0].records[0].flag, INT32_MAX);
    EXPECT_EQ((*info)[0].records[1].number, INT32_MIN);
    EXPECT_EQ((*info)[0].records[1].flag, 5);
    EXPECT_EQ((*info)[0].records[2].number, 5);
}

// The ownership rules: a new table has nothing to take, a refill releases the earlier build,
// taking leaves the table empty, and a build that is never taken is freed with the table. The
// taken build stays valid after the table is gone.
TEST(ExpItemTable, TakenInfoOutlivesTheTableAndRefills)
{
    CExpInfoDocument doc("[VIBRATO]\r\n1,1,\"a\",\"f\",\"c\",\"d\",\"e\",1\r\n");
    InfoPtr taken;
    {
        CExpItemTable table;
        EXPECT_EQ(table.TakeInfo(), nullptr);
        ASSERT_EQ(table.Fill(doc), 0);
        ASSERT_EQ(table.Fill(doc), 0);  // the first build is released
        taken.reset(table.TakeInfo());
        EXPECT_EQ(table.TakeInfo(), nullptr);
        ASSERT_EQ(table.Fill(doc), 0);  // kept by the table, freed with it
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ((*taken)[0].records[0].caption, "c");

    // One item taken out on its own; the rest of the information freed.
    QPLExpItem* own = static_cast<QPLExpItem*>(std::malloc(sizeof(QPLExpItem)));
    *own = (*taken)[0];
    (*taken)[0] = (*taken)[1];
    // Slot 0 now holds a copy of the zero row that followed it, so FreeInfo releases the build
    // without touching the strings that own still points to. own came from malloc, and FreeItem
    // frees it together with those strings.
    CExpItemTable::FreeInfo(taken.release());
    EXPECT_STREQ(own->name, "VIBRATO");
    CExpItemTable::FreeItem(own);
    // Both free functions accept null.
    CExpItemTable::FreeItem(nullptr);
    CExpItemTable::FreeInfo(nullptr);
}

// The match is exact and case-sensitive, so "vibrato" gives 0, and empty or null names also give
// 0. Common maps to 1 but never gets a row.
TEST(ExpItemTable, CategoryTableMatchesExactly)
{
    EXPECT_EQ(CExpItemTable::CategoryOf("Common"), 1);
    EXPECT_EQ(CExpItemTable::CategoryOf("NOTEATTACK"), 2);
    EXPECT_EQ(CExpItemTable::CategoryOf("NOTETRANSITION"), 3);
    EXPECT_EQ(CExpItemTable::CategoryOf("NOTERELEASE"), 4);
    EXPECT_EQ(CExpItemTable::CategoryOf("VIBRATO"), 5);
    EXPECT_EQ(CExpItemTable::CategoryOf("vibrato"), 0);
    EXPECT_EQ(CExpItemTable::CategoryOf(""), 0);
    EXPECT_EQ(CExpItemTable::CategoryOf(nullptr), 0);
}

// Four threads each run 200 rounds of Fill and TakeInfo on one table. Another thread may take a
// build first, so TakeInfo can return null here, which FreeInfo accepts.
TEST(ExpItemTable, FillsFromSeveralThreads)
{
    CExpInfoDocument doc("[VIBRATO]\r\n1,1,\"a\",\"f\",\"c\",\"d\",\"e\",1\r\n[NOTEATTACK]\r\n");
    CExpItemTable table;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                EXPECT_EQ(table.Fill(doc), 0);
                CExpItemTable::FreeInfo(table.TakeInfo());
            }
        });
    for (auto& thread : threads) thread.join();
}

} // namespace

namespace {

// An allocator that always fails, used to reach TakeItem's out-of-memory result.
void* NoMemory(size_t)
{
    return nullptr;
}

// Taking one category out of an information: the item found, none, or no memory for it. The
// information is consumed in every case; the sanitizer's leak check sees anything left behind.
TEST(ExpItemTable, TakeItemHandsOutOneCategoryAndFreesTheRest)
{
    // Three record sections in the order categories 2, 5 and 4; VIBRATO holds two records.
    const char* const text =
        "[NOTEATTACK]\r\n0,1,\"a\",\"a.wav\",\"c\",\"\",\"\",1\r\n"
        "[VIBRATO]\r\n0,2,\"v\",\"v.wav\",\"c\",\"\",\"\",1\r\n0,3,\"w\",\"w.wav\",\"c\",\"\",\"\",1\r\n"
        "[NOTERELEASE]\r\n0,4,\"r\",\"r.wav\",\"c\",\"\",\"\",1\r\n";
    // For each case: the category to take, the allocator that TakeItem uses, the expected result,
    // and the record count and first text1 expected on success.
    const struct {
        int32_t category;
        CExpItemTable::Allocator allocate;
        int result;
        int32_t records;
        const char* text1;
    } cases[] = {
        {2, std::malloc, 0, 1, "a"},  // first
        {5, std::malloc, 0, 2, "v"},  // middle: the last item fills its place
        {4, std::malloc, 0, 1, "r"},  // last
        {3, std::malloc, 7, 0, nullptr},
        {5, NoMemory, -96, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        InfoPtr info = FillAndTake(text);
        // Starts as a non-null value so the test can see TakeItem write null when it fails.
        QPLExpItems item = reinterpret_cast<QPLExpItems>(1);
        // TakeItem consumes the build in every case, so ownership is released before the call.
        // Category 3 is absent and gives 7, and a failed allocation gives -96.
        EXPECT_EQ(CExpItemTable::TakeItem(info.release(), c.category, &item, c.allocate), c.result);
        if (c.result != 0) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->category, c.category);
        ASSERT_EQ(item->recordCount, c.records);
        EXPECT_STREQ(item->records[0].text1, c.text1);
        // The item taken out is released with FreeItem alone; the rest of the build was already
        // freed by TakeItem.
        CExpItemTable::FreeItem(item);
    }
}

}  // namespace
