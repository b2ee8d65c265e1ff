/*
 * Tests of CPhonemeDictionary and CPhonemeGroup read from chunk bytes built in memory. Record,
 * Groups and Dictionary lay out a "PHDC" chunk: flags, a phoneme count, fixed 31-byte records and,
 * when flag 4 is set, a nested "PHG " group chunk. The fixture reads a 13-phoneme dictionary with
 * syllable, vowel and semivowel groups. The tests cover name look-up, syllable splits (also from
 * several threads at once), group membership, reading twice, corrupt counts and a write-then-read
 * round trip through ChunkFactory.
 */
#include "engine/db/ChunkFactory.h"
#include "engine/db/PhonemeDictionary.h"

#include "engine/db/ChunkBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace cx;
using namespace cxtest;

namespace {

// A 31-byte record: the name cut or zero-padded to 18 bytes, three 32-bit words and one final
// byte.
Bytes Record(const std::string& name, uint32_t env1 = 0)
{
    Bytes b(name.begin(), name.end());
    // Resize also cuts longer names, so the 18th byte is not always a NUL.
    b.resize(18, 0);
    PutU32(b, 0x1234);
    PutU32(b, env1);
    PutU32(b, 0);
    b.push_back(9);
    return b;
}

struct Member {
    int32_t index;
    std::string name;
};

// A "PHG " chunk body: group count, then each group's name length and text, member count, and each
// member's stored index with its name length and text.
Bytes Groups(const std::vector<std::pair<std::string, std::vector<Member>>>& groups)
{
    Bytes body;
    PutU32(body, static_cast<uint32_t>(groups.size()));
    for (const auto& [name, members] : groups) {
        PutU32(body, static_cast<uint32_t>(name.size()));
        PutText(body, name);
        PutU32(body, static_cast<uint32_t>(members.size()));
        for (const Member& m : members) {
            PutU32(body, static_cast<uint32_t>(m.index));
            PutU32(body, static_cast<uint32_t>(m.name.size()));
            PutText(body, m.name);
        }
    }
    return Chunk("PHG ", body);
}

// Flag 4 announces that a group chunk follows inside the body, and Dictionary then appends groups
// after the records.
Bytes Dictionary(const std::vector<std::string>& names, const Bytes& groups, uint32_t flags = 4)
{
    Bytes body;
    PutU32(body, flags);
    PutU32(body, static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        PutBytes(body, Record(names[i], i == 0 ? 1 : 0));
    PutBytes(body, groups);
    return Chunk("PHDC", body);
}

// Reads the chunk from a memory file at offset 0, as a file on disk would be read.
int ReadDictionary(CChunk& chunk, const Bytes& bytes)
{
    MemoryFile mem(bytes);
    CChunkStream stream(mem.get(), 0);
    return chunk.Read(stream);
}

// 13 names: the single phonemes come first and "na" to "Ji" are syllables, with "m" and "J" absent
// on purpose.
const std::vector<std::string> kNames = {"a", "i", "M", "e", "o", "n", "m'", "4", "na", "m'i", "4'i", "mo", "Ji"};

class PhonemeDictionaryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Syllable members store their true indices from kNames.
        std::vector<Member> syllables;
        for (const char* s : {"na", "m'i", "4'i", "mo", "Ji"})
            syllables.push_back({static_cast<int32_t>(IndexOf(s)), s});
        const Bytes bytes = Dictionary(
            kNames, Groups({{"Syllables", syllables},
                            {"Vowels", {{0, "a"}, {1, "i"}, {2, "M"}, {3, "e"}, {4, "o"}}},
                            {"Semivowels", {{77, "n"}}}}));
        ASSERT_EQ(ReadDictionary(dict, bytes), kChunkOk);
    }
    static int IndexOf(const std::string& name)
    {
        // Returns kNames.size(), 13, for a name that isn't listed.
        return static_cast<int>(std::find(kNames.begin(), kNames.end(), name) - kNames.begin());
    }
    CPhonemeDictionary dict;
};

}  // namespace

TEST_F(PhonemeDictionaryTest, NamesAndIndices)
{
    ASSERT_EQ(dict.Count(), static_cast<int>(kNames.size()));
    // Index 9 in kNames is "m'i".
    EXPECT_STREQ(dict.GetName(9), "m'i");
    EXPECT_EQ(dict.GetName(-1), nullptr);
    // Indices are int8_t, and Count() itself is one past the end.
    EXPECT_EQ(dict.GetName(static_cast<int8_t>(dict.Count())), nullptr);
    EXPECT_EQ(dict.NameEquals(0, "a"), 1);
    // Names are compared with case taken into account.
    EXPECT_EQ(dict.NameEquals(0, "A"), 0);
    EXPECT_EQ(dict.NameEquals(static_cast<int8_t>(dict.Count()), "a"), 0);
    EXPECT_EQ(dict.NameEquals(0, nullptr), 0);
}

// The syllable table is built at the first look-up, which engine instances that share the
// dictionary may make from threads of their own at once.
TEST_F(PhonemeDictionaryTest, SyllableSplitsAlsoWhenThreadsLookUpFirstAtOnce)
{
    struct Case {
        const char* syllable;
        int part;
        int expected;
    };
    const Case cases[] = {
        {"na", 0, IndexOf("n")},   {"na", 1, IndexOf("a")},   {"m'i", 0, IndexOf("m'")},
        {"m'i", 1, IndexOf("i")},  {"4'i", 0, IndexOf("4")},  {"4'i", 1, IndexOf("i")},
        {"mo", 0, -1},             {"mo", 1, IndexOf("o")},   {"Ji", 0, -1},  // "m", "J" absent
        {"a", 0, -1},              {"na", 2, -1},             {"ma", 0, -1},  // "ma" not listed
    };
    // Atomic because all four threads add their mismatches to it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Four threads run every case at once, so the first look-up that builds the table happens
    // while other threads look up too.
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&] {
            for (const Case& c : cases)
                wrong += dict.GetSyllablePartByName(c.syllable, c.part) != c.expected;
        });
    for (std::thread& t : threads)
        t.join();
    // No thread may see a half-built table.
    EXPECT_EQ(wrong, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.syllable << " part " << c.part);
        EXPECT_EQ(dict.GetSyllablePartByName(c.syllable, c.part), c.expected);
        const int index = IndexOf(c.syllable);
        // "ma" has no index, since IndexOf gives 13 there, so only listed names are also checked
        // by index.
        if (index < dict.Count()) {
            EXPECT_EQ(dict.GetSyllablePart(static_cast<int8_t>(index), c.part), c.expected);
        }
    }
    // Out-of-range indices give 0 here, while a failed split by name gives -1.
    EXPECT_EQ(dict.GetSyllablePart(-1, 0), 0);
    EXPECT_EQ(dict.GetSyllablePart(100, 0), 0);
}

TEST_F(PhonemeDictionaryTest, GroupTests)
{
    const CPhonemeGroup* groups = dict.Groups();
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->Contains(IndexOf("e"), "Vowels"), 1);
    EXPECT_EQ(groups->Contains(IndexOf("e"), "Nothing"), 0);
    // A null or unknown group name reads as not contained.
    EXPECT_EQ(groups->Contains(IndexOf("e"), nullptr), 0);
    EXPECT_EQ(groups->ContainsName("na", "Syllables"), 1);
    EXPECT_EQ(groups->ContainsName(nullptr, "Syllables"), 0);
    // "na" is no vowel, but its second part "a" is.
    EXPECT_EQ(groups->Contains(IndexOf("na"), "Vowels"), 0);
    // The third argument picks the syllable part: part 1 of "na" is "a", which is a vowel, and
    // part 0 is "n", which isn't.
    EXPECT_EQ(groups->ContainsOrSyllablePart(IndexOf("na"), "Vowels", 1), 1);
    EXPECT_EQ(groups->ContainsOrSyllablePart(IndexOf("na"), "Vowels", 0), 0);
    // "a" is no syllable, but as a vowel itself it still counts.
    EXPECT_EQ(groups->ContainsOrSyllablePart(IndexOf("a"), "Vowels", 0), 1);
    // The stored index wins over the position of the member's name.
    EXPECT_EQ(groups->Contains(77, "Semivowels"), 1);
    // Index 5, the position of "n", isn't the stored 77, so it is not found.
    EXPECT_EQ(groups->Contains(IndexOf("n"), "Semivowels"), 0);
}

TEST(PhonemeDictionary, RecordsAndMissingGroupTable)
{
    CPhonemeDictionary dict;
    ASSERT_EQ(ReadDictionary(dict, Dictionary({"n", "a", "na"}, Groups({{"Syllables", {{2, "na"}}}}))), kChunkOk);
    // Part 0 of "na" is "n", at index 0 of this dictionary.
    EXPECT_EQ(dict.GetSyllablePartByName("na", 0), 0);
    // Reading again replaces records, group table and syllable table.
    Bytes bytes = Dictionary({"abcdefghijklmnopqrstuvwxyz", "a"}, {}, 0);
    ASSERT_EQ(ReadDictionary(dict, bytes), kChunkOk);
    EXPECT_STREQ(dict.GetName(0), "abcdefghijklmnopq");  // 17 characters: the 18th byte is taken as NUL
    EXPECT_EQ(dict.Groups(), nullptr);
    EXPECT_EQ(dict.GetSyllablePartByName("a", 0), -1);
    // Index 1 is in range, but with no syllable table the result is -1 rather than the 0 given for
    // indices out of range.
    EXPECT_EQ(dict.GetSyllablePart(1, 1), -1);

    // A stream with nothing open, so reading the body must fail.
    CChunkStream none;
    EXPECT_EQ(dict.ReadBody(none), kChunkFailed);
    // The failed read keeps the two phonemes read before.
    EXPECT_EQ(dict.Count(), 2);
}

TEST(PhonemeDictionary, CorruptCountsFailClearly)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes hugeCount = Dictionary({"a"}, {}, 0);
    // Bytes 12 to 15 follow the 8-byte chunk header and 4 flag bytes: they hold the phoneme count.
    for (int i = 12; i < 16; ++i)
        hugeCount[static_cast<size_t>(i)] = 0xFF;
    Bytes hugeGroupName = Dictionary({"a"}, Groups({{"Vowels", {{0, "a"}}}}));
    // 8 + 8 + 31 + 8 = 55 bytes come before the group body, whose first 4 bytes are the group
    // count.
    const size_t groupBody = 8 + 8 + 31 + 8;  // PHDC header, flags, count, one record, PHG header
    // Bytes 4 to 7 of the group body hold the first group's name length.
    for (size_t i = groupBody + 4; i < groupBody + 8; ++i)
        hugeGroupName[i] = 0xFF;
    // The one-letter group name "V" puts the member count at bytes 9 to 12 of the group body.
    Bytes hugeMembers = Dictionary({"a"}, Groups({{"V", {{0, "a"}}}}));
    for (size_t i = groupBody + 9; i < groupBody + 13; ++i)
        hugeMembers[i] = 0xFF;
    // Flag 4 promises a group table, but none is appended.
    Bytes missingGroups = Dictionary({"a"}, {}, 4);
    const Case cases[] = {
        {"phoneme count 0xFFFFFFFF", hugeCount},
        {"group name length 0xFFFFFFFF", hugeGroupName},
        {"member count 0xFFFFFFFF", hugeMembers},
        {"group table announced but absent", missingGroups},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPhonemeDictionary dict;
        // Each case must be reported as corrupt, not merely as failed, and must not read past the
        // bytes.
        EXPECT_EQ(ReadDictionary(dict, c.bytes), kChunkCorrupt);
    }
}

TEST(PhonemeDictionary, WriteThenReadKeepsEverything)
{
    CPhonemeDictionary dict;
    for (const char* n : {"a", "n", "na"})
        dict.AddPhoneme(n, 3, 4);
    // The group table is given the dictionary, and AddMember finds members by name.
    auto groups = std::make_unique<CPhonemeGroup>(&dict);
    const int g = groups->AddGroup("Syllables");
    groups->AddMember(g, "na");
    dict.SetGroups(std::move(groups));

    TempRoot root;
    const auto path = root.path() / "dict.bin";
    {
        auto out = CChunkStream::Open(path, "wb");
        ASSERT_EQ(dict.Write(*out), kChunkOk);
    }
    auto in = CChunkStream::Open(path, "rb");
    // The factory reads the next chunk's header and returns the matching object, which then reads
    // its own body.
    std::unique_ptr<CChunk> chunk = ChunkFactory::ReadNext(*in);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->Read(*in), kChunkOk);
    auto* reread = dynamic_cast<CPhonemeDictionary*>(chunk.get());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->Count(), 3);
    // Part 0 of "na" is "n", added second, and part 1 is "a", added first.
    EXPECT_EQ(reread->GetSyllablePartByName("na", 0), 1);
    EXPECT_EQ(reread->GetSyllablePartByName("na", 1), 0);
}
