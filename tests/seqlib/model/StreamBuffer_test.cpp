// The entry stream: cursor states, entry insertion and removal, time insertion and removal,
// saturation at the last clock, and a long random run against a sorted vector of clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "seqlib/model/StreamBuffer.h"

namespace {

struct Entry20 {
    uint32_t delta;
    uint32_t word;
    uint32_t rest[3];
};

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(s.Create(8, 2048, CExtendBuffer::kHeap), 1); }
    void Add(uint32_t delta, uint32_t word)
    {
        tagEventEntry e{delta, word};
        ASSERT_EQ(s.AddEntry(&e), 1);
    }
    // (clock, word) of every entry, walked from the beginning.
    std::vector<std::pair<uint32_t, uint32_t>> Walk()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        s.SeekToBegin();
        tagEventEntry e;
        while (s.ReadNextEntry(&e)) {
            out.emplace_back(s.GetPosition(), e.id);
        }
        return out;
    }
    using Walked = std::vector<std::pair<uint32_t, uint32_t>>;
    CStreamBuffer s;
};

TEST(StreamCreate, KeepsWholeEntriesPerBlock)
{
    struct Case {
        uint32_t entry, block;
        int ok;
        uint32_t kept;
    };
    const Case cases[] = {{12, 2048, 1, 2040}, {20, 2048, 1, 2040}, {8, 2048, 1, 2048},
                          {0, 2048, 0, 0},     {4, 2048, 0, 0},     {20, 10, 0, 0}};
    for (const Case& c : cases) {
        CStreamBuffer s;
        EXPECT_EQ(s.Create(c.entry, c.block, CExtendBuffer::kHeap), c.ok) << c.entry;
        EXPECT_EQ(s.GetBlockSize(), c.kept) << c.entry;
    }
}

TEST_F(StreamTest, NewStreamIsEmpty)
{
    EXPECT_EQ(s.GetStreamLength(), 0u);
    EXPECT_EQ(s.ReadNextEntry(nullptr), 0);
    EXPECT_EQ(s.GetLocation(), CStreamBuffer::kOnEnd);
    EXPECT_EQ(s.ReadPrevEntry(nullptr), 0);
    EXPECT_EQ(s.GetLocation(), CStreamBuffer::kBeforeFirst);
    EXPECT_EQ(s.RemoveEntry(), 0);
    EXPECT_EQ(s.InsertTime(10), 0);
}

TEST_F(StreamTest, AddEntrySumsDeltas)
{
    Add(10, 1);
    Add(0, 2);
    Add(5, 3);
    EXPECT_EQ(Walk(), (Walked{{10, 1}, {10, 2}, {15, 3}}));
    EXPECT_EQ(s.GetStreamLength(), 15u);
    // The end mark's own delta brings it to the last clock.
    s.SeekToEnd();
    EXPECT_EQ(s.GetCurrentHeader().delta, 0x7FFFFFFFu - 15);
    EXPECT_EQ(s.GetCurrentHeader().word, kEndMarkWord);
}

TEST_F(StreamTest, AddEntriesAppendsLikeAddEntry)
{
    Add(10, 1);
    const tagEventEntry more[] = {{0, 2}, {5, 3}, {0x7FFFFFFF, 4}};
    ASSERT_EQ(s.AddEntries(more, 3), 1);
    EXPECT_EQ(Walk(), (Walked{{10, 1}, {10, 2}, {15, 3}, {0x7FFFFFFF, 4}}));
    s.SeekToEnd();
    EXPECT_EQ(s.GetCurrentHeader().delta, 0u);
    // A batch holding the end mark's word adds nothing.
    CStreamBuffer t;
    ASSERT_EQ(t.Create(8, 64, CExtendBuffer::kHeap), 1);
    const tagEventEntry bad[] = {{1, 1}, {1, kEndMarkWord}};
    EXPECT_EQ(t.AddEntries(bad, 2), 0);
    EXPECT_EQ(t.GetEntryCount(), 0u);
    // Many at once across blocks, then found by clock.
    std::vector<tagEventEntry> many;
    for (uint32_t i = 0; i < 1000; ++i) many.push_back({3, i});
    ASSERT_EQ(t.AddEntries(many.data(), 1000), 1);
    EXPECT_EQ(t.GetStreamLength(), 3000u);
    t.MoveTo(1500);
    tagEventEntry e;
    ASSERT_EQ(t.ReadEntry(&e), 1);
    EXPECT_EQ(e.id, 499u);
}

TEST_F(StreamTest, MoveToLandsOnFirstEntryBetweenOrEnd)
{
    Add(10, 1);
    Add(0, 2);
    Add(5, 3);
    struct Case {
        uint32_t clock;
        uint32_t location;
        uint32_t entryClock;
        uint32_t offset;
        uint32_t word;  // of the entry before the cursor
    };
    const Case cases[] = {
        {0, CStreamBuffer::kBeforeFirst, 0, 0, 0xFFFFFFFF},
        {4, CStreamBuffer::kBetween, 0, 4, 0xFFFFFFFF},
        {10, CStreamBuffer::kOnEntry, 10, 0, 1},  // the first of the two at 10
        {12, CStreamBuffer::kBetween, 10, 2, 2},
        {15, CStreamBuffer::kOnEntry, 15, 0, 3},
        {100, CStreamBuffer::kOnEnd, 15, 85, kEndMarkWord},
        {0xFFFFFFFF, CStreamBuffer::kOnEnd, 15, 0x7FFFFFFF - 15, kEndMarkWord},
    };
    // Moving from wherever the last case left the cursor must not change the answer.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(s.MoveTo(c.clock), std::min(c.clock, 0x7FFFFFFFu));
            tagClockPosition p;
            s.GetPosition(&p);
            EXPECT_EQ(s.GetLocation(), c.location) << c.clock;
            EXPECT_EQ(p.clock, c.entryClock) << c.clock;
            EXPECT_EQ(p.offset, c.offset) << c.clock;
            EXPECT_EQ(s.GetCurrentHeader().word, c.word) << c.clock;
        }
    }
}

TEST_F(StreamTest, InsertEntryAtEveryCursorState)
{
    struct Case {
        uint32_t moveTo;
        int after;
        Walked expected;
    };
    const std::vector<Case> cases = {
        {10, 0, {{10, 9}, {10, 1}, {10, 2}, {15, 3}}},  // before the first at the same clock
        {10, 1, {{10, 1}, {10, 9}, {10, 2}, {15, 3}}},  // right after it
        {12, 0, {{10, 1}, {10, 2}, {12, 9}, {15, 3}}},
        {4, 0, {{4, 9}, {10, 1}, {10, 2}, {15, 3}}},
        {100, 0, {{10, 1}, {10, 2}, {15, 3}, {100, 9}}},  // appended at 100
    };
    for (const Case& c : cases) {
        s.Empty();
        Add(10, 1);
        Add(0, 2);
        Add(5, 3);
        s.MoveTo(c.moveTo);
        tagEventEntry e{12345, 9};  // the caller's delta is replaced
        ASSERT_EQ(s.InsertEntry(&e, c.after), 1);
        EXPECT_EQ(s.GetLocation(), CStreamBuffer::kOnEntry);
        EXPECT_EQ(s.GetCurrentHeader().word, 9u);
        EXPECT_EQ(s.GetPosition(), c.moveTo);
        EXPECT_EQ(Walk(), c.expected) << c.moveTo << " after " << c.after;
        EXPECT_EQ(s.GetStreamLength(), c.expected.back().first);
    }
    // Before the first entry of a fresh stream it goes first at clock 0.
    s.Empty();
    Add(10, 1);
    s.SeekToBegin();
    tagEventEntry e{7, 9};
    ASSERT_EQ(s.InsertEntry(&e, 0), 1);
    EXPECT_EQ(Walk(), (Walked{{0, 9}, {10, 1}}));
}

TEST_F(StreamTest, RemoveEntryKeepsLaterClocks)
{
    Add(10, 1);
    Add(0, 2);
    Add(5, 3);
    s.MoveTo(10);
    ASSERT_EQ(s.RemoveEntry(), 1);
    EXPECT_EQ(s.GetPosition(), 10u);
    EXPECT_EQ(Walk(), (Walked{{10, 2}, {15, 3}}));
    s.MoveTo(10);
    tagEventEntry e;
    ASSERT_EQ(s.ReadEntry(&e), 1);
    EXPECT_EQ(e.delta, 10u);
    // The last entry goes: the stream gets shorter.
    s.MoveTo(15);
    ASSERT_EQ(s.RemoveEntry(), 1);
    EXPECT_EQ(s.GetStreamLength(), 10u);
    EXPECT_EQ(s.RemoveEntry(), 0);  // not on an entry any more
}

TEST_F(StreamTest, RemoveTimeConsumesFollowingDeltas)
{
    Add(10, 1);
    Add(0, 2);
    Add(5, 3);
    s.MoveTo(10);
    // 8 ticks asked, only 5 there: everything ends at 10 and the result says so.
    EXPECT_EQ(s.RemoveTime(8), 0);
    EXPECT_EQ(Walk(), (Walked{{10, 1}, {10, 2}, {10, 3}}));
    EXPECT_EQ(s.GetStreamLength(), 10u);
    s.MoveTo(10);
    EXPECT_EQ(s.RemoveTime(0), 1);
    s.SeekToEnd();
    EXPECT_EQ(s.RemoveTime(0), 1);
    EXPECT_EQ(s.RemoveTime(1), 0);
}

TEST_F(StreamTest, RemoveTimeBetweenEntriesNeverPullsBeforeTheCursor)
{
    Add(10, 1);
    Add(10, 2);  // at 20
    Add(10, 3);  // at 30
    s.MoveTo(15);
    EXPECT_EQ(s.RemoveTime(10), 1);
    EXPECT_EQ(Walk(), (Walked{{10, 1}, {15, 2}, {20, 3}}));
}

TEST_F(StreamTest, InsertTimeMovesTheEntryAtOrAfterTheCursor)
{
    Add(10, 1);
    Add(10, 2);
    s.MoveTo(15);
    EXPECT_EQ(s.InsertTime(100), 1);
    EXPECT_EQ(Walk(), (Walked{{10, 1}, {120, 2}}));
    EXPECT_EQ(s.GetStreamLength(), 120u);
    s.MoveTo(500);
    EXPECT_EQ(s.InsertTime(1), 0);  // on the end mark
}

TEST_F(StreamTest, ClocksSaturateAtTheLastClock)
{
    Add(0x7FFFFFF0, 1);
    Add(0x100, 2);  // only 15 ticks fit
    EXPECT_EQ(Walk(), (Walked{{0x7FFFFFF0, 1}, {0x7FFFFFFF, 2}}));
    s.MoveTo(0x7FFFFFF0);
    EXPECT_EQ(s.InsertTime(0xFFFFFFFF), 1);  // nothing fits any more
    EXPECT_EQ(s.GetStreamLength(), 0x7FFFFFFFu);
    EXPECT_EQ(Walk(), (Walked{{0x7FFFFFF0, 1}, {0x7FFFFFFF, 2}}));
    s.MoveTo(0x7FFFFFF0);
    tagEventEntry e{0, 3};
    EXPECT_EQ(s.InsertEntry(&e, 0), 1);
    s.MoveTo(0x7FFFFFFF);
    EXPECT_EQ(s.RemoveTime(0xFFFFFFFF), 0);
    EXPECT_EQ(Walk(), (Walked{{0x7FFFFFF0, 3}, {0x7FFFFFF0, 1}, {0x7FFFFFFF, 2}}));
}

TEST_F(StreamTest, EntriesCannotImitateTheEndMark)
{
    tagEventEntry e{1, kEndMarkWord};
    EXPECT_EQ(s.AddEntry(&e), 0);
    EXPECT_EQ(s.InsertEntry(&e, 0), 0);
    Add(1, 1);
    s.MoveTo(1);
    EXPECT_EQ(s.WriteEntry(&e), 0);
    EXPECT_EQ(Walk(), (Walked{{1, 1}}));
}

TEST_F(StreamTest, WriteEntryKeepsTheStoredDelta)
{
    Add(10, 1);
    Add(5, 2);
    s.MoveTo(10);
    tagEventEntry e{999, 7};
    EXPECT_EQ(s.WriteEntry(&e), 1);
    EXPECT_EQ(Walk(), (Walked{{10, 7}, {15, 2}}));
    s.MoveTo(12);
    EXPECT_EQ(s.WriteEntry(&e), 0);  // between entries
}

TEST_F(StreamTest, ReadPrevEntryFromEveryState)
{
    Add(10, 1);
    Add(5, 2);
    tagEventEntry e;
    s.SeekToEnd();
    ASSERT_EQ(s.ReadPrevEntry(&e), 1);
    EXPECT_EQ(e.id, 2u);
    EXPECT_EQ(s.GetPosition(), 15u);
    ASSERT_EQ(s.ReadPrevEntry(&e), 1);
    EXPECT_EQ(e.id, 1u);
    EXPECT_EQ(s.GetPosition(), 10u);
    EXPECT_EQ(s.ReadPrevEntry(&e), 0);
    EXPECT_EQ(s.GetLocation(), CStreamBuffer::kBeforeFirst);
    s.MoveTo(12);
    ASSERT_EQ(s.ReadPrevEntry(&e), 1);  // between: onto the entry before the gap
    EXPECT_EQ(e.id, 1u);
    EXPECT_EQ(s.GetPosition(), 10u);
}

TEST_F(StreamTest, StoreAndRestoreLocation)
{
    Add(10, 1);
    Add(5, 2);
    s.MoveTo(12);
    tagLocateMarker m;
    s.StoreLocation(&m);
    s.SeekToEnd();
    s.RestoreLocation(&m, 1);
    EXPECT_EQ(s.GetLocation(), CStreamBuffer::kBetween);
    EXPECT_EQ(s.GetPosition(), 12u);
    // A marker that does not fit the stream puts the cursor before the first entry.
    tagLocateMarker bad{CStreamBuffer::kOnEntry, 4000, 1, 0};
    s.RestoreLocation(&bad, 1);
    EXPECT_EQ(s.GetLocation(), CStreamBuffer::kBeforeFirst);
}

// A long random run of edits applied to the stream and to a sorted vector of (clock, word),
// compared after every step. Small blocks and a 20-byte entry make entries straddle blocks.
struct RandomCase {
    uint32_t entrySize;
    uint32_t blockSize;
    uint32_t seed;
};

class StreamRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(StreamRandom, MatchesSortedClockModel)
{
    const RandomCase rc = GetParam();
    CStreamBuffer s;
    ASSERT_EQ(s.Create(rc.entrySize, rc.blockSize, CExtendBuffer::kHeap), 1);
    std::vector<std::pair<uint32_t, uint32_t>> model;  // (clock, word), in stream order
    std::mt19937 rng(rc.seed);
    uint32_t nextWord = 1;
    auto length = [&] { return model.empty() ? 0u : model.back().first; };
    auto firstAtOrAfter = [&](uint32_t c) {
        return std::lower_bound(model.begin(), model.end(), c,
                                [](const auto& e, uint32_t v) { return e.first < v; });
    };
    auto entry = [&](uint32_t delta, uint32_t word) {
        Entry20 e{delta, word, {word, ~word, 7}};
        return e;
    };
    for (int step = 0; step < 6000; ++step) {
        const uint32_t span = length() + 50;
        const uint32_t clock = rng() % span;
        const int op = static_cast<int>(rng() % 100);
        if (op < 35 || model.size() < 20) {
            // Insert at a clock, before or after the entry there.
            int after = static_cast<int>(rng() % 2);
            s.MoveTo(clock);
            Entry20 e = entry(rng(), nextWord);
            ASSERT_EQ(s.InsertEntry(&e, after), 1);
            auto it = firstAtOrAfter(clock);
            if (it != model.end() && it->first == clock && after) {
                ++it;
            }
            model.insert(it, {clock, nextWord++});
            ASSERT_EQ(s.GetPosition(), clock);
        } else if (op < 45) {
            uint32_t delta = rng() % 30;
            Entry20 e = entry(delta, nextWord);
            ASSERT_EQ(s.AddEntry(&e), 1);
            model.push_back({length() + delta, nextWord++});
        } else if (op < 75) {
            s.MoveTo(clock);
            auto it = firstAtOrAfter(clock);
            bool on = it != model.end() && it->first == clock;
            ASSERT_EQ(s.RemoveEntry(), on ? 1 : 0);
            if (on) {
                model.erase(it);
                ASSERT_EQ(s.GetPosition(), clock);
            }
        } else if (op < 85) {
            uint32_t ticks = rng() % 40;
            uint32_t at = clock % (length() + 1);
            s.MoveTo(at);
            int ok = s.InsertTime(ticks);
            bool any = firstAtOrAfter(at) != model.end();
            ASSERT_EQ(ok, any ? 1 : 0);
            for (auto& m : model) {
                if (any && m.first >= at) {
                    m.first += ticks;
                }
            }
        } else if (op < 95) {
            uint32_t at = clock % (length() + 1);
            uint32_t ticks = std::min<uint32_t>(rng() % 60, length() - at);
            s.MoveTo(at);
            ASSERT_EQ(s.RemoveTime(ticks), 1);
            for (auto& m : model) {
                if (m.first > at) {
                    m.first = m.first > at + ticks ? m.first - ticks : at;
                }
            }
        } else {
            // Step once in either direction: the entry read is whole and its clock is the
            // model's clock of that entry.
            s.MoveTo(clock);
            Entry20 e{};
            int got = rng() % 2 ? s.ReadNextEntry(&e) : s.ReadPrevEntry(&e);
            if (got) {
                if (rc.entrySize >= 12) {
                    ASSERT_EQ(e.rest[0], e.word);
                }
                auto found = std::find_if(model.begin(), model.end(),
                                          [&](const auto& m) { return m.second == e.word; });
                ASSERT_NE(found, model.end());
                ASSERT_EQ(s.GetPosition(), found->first);
            }
        }
        // Compare the whole stream with the model.
        ASSERT_EQ(s.GetStreamLength(), length()) << "step " << step;
        ASSERT_EQ(s.GetEntryCount(), model.size()) << "step " << step;
        s.SeekToBegin();
        Entry20 e{};
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(s.ReadNextEntry(&e), 1) << "step " << step << " entry " << i;
            ASSERT_EQ(s.GetPosition(), model[i].first) << "step " << step << " entry " << i;
            ASSERT_EQ(e.word, model[i].second) << "step " << step << " entry " << i;
            if (rc.entrySize == sizeof(Entry20)) {
                ASSERT_EQ(e.rest[1], ~e.word);
            }
        }
        ASSERT_EQ(s.ReadNextEntry(&e), 0);
        // A move to a random clock agrees with the model's first entry at or after it.
        uint32_t probe = rng() % (length() + 20);
        s.MoveTo(probe);
        auto it = firstAtOrAfter(probe);
        if (it != model.end() && it->first == probe) {
            ASSERT_EQ(s.GetLocation(), CStreamBuffer::kOnEntry) << "step " << step;
            ASSERT_EQ(s.GetCurrentHeader().word, it->second) << "step " << step;
        } else if (probe > length()) {
            ASSERT_EQ(s.GetLocation(), CStreamBuffer::kOnEnd);
        } else {
            ASSERT_NE(s.GetLocation(), CStreamBuffer::kOnEntry) << "step " << step;
            ASSERT_EQ(s.GetPosition(), probe);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StreamRandom,
                         ::testing::Values(RandomCase{8, 64, 1}, RandomCase{20, 100, 2},
                                           RandomCase{8, 2048, 3}, RandomCase{12, 36, 4}));

}  // namespace
