// The engine stream buffer: the start block's bytes, ordering of entries within a tick, effect
// times, the loop-end state and the delay field's 14 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <vector>

#include "ArdelStreamReader.h"
#include "seqlib/midi/ArdelMidiBuffer.h"

namespace {

std::vector<uint8_t> Start(int channel, int group, uint32_t delay)
{
    // Start returns the bytes of one start block for the given channel, group and delay.
    CArdelNrpnComposer c;
    c.WriteStartNPRNEvents(channel, group, delay);
    return {c.GetData(), c.GetData() + c.GetSize()};
}

// A note group with parameters 2..5 and the end marker, as the encoder lays out its head.
std::vector<uint8_t> Note(uint32_t delay, uint32_t duration)
{
    CArdelNrpnComposer c;
    c.WriteStartNPRNEvents(0, kArdelGroupNote, delay);
    c.WriteNextNPRNEvents(60);
    c.WriteNextNPRNEvents(64);
    // The duration takes 14 bits as two 7-bit halves; 500 ms becomes 3 and 116.
    c.WriteNextNPRNEvents((duration >> 7) & 0x7F, duration & 0x7F);
    c.WriteNextNPRNEvents(3);
    return {c.GetData(), c.GetData() + c.GetSize()};
}

TEST(ArdelMidiBuffer, StartBlockBytesAndDelayField)
{
    const std::vector<uint8_t> head = Start(3, 0x63, 2000);
    // Each parameter takes four controller messages on the channel (0xB3 is channel 3): 99 and 98
    // select it, and 6 and 38 carry its value. Parameter 1 holds the delay, so 2000 becomes 15 and
    // 80.
    const std::vector<uint8_t> expected = {0xB3, 99, 0x63, 0xB3, 98, 0, 0xB3, 6, 0, 0xB3, 38, 0,
                                           0xB3, 99, 0x63, 0xB3, 98, 1, 0xB3, 6, 2000 >> 7, 0xB3, 38, 2000 & 0x7F};
    EXPECT_EQ(head, expected);
    tagArdelMidiMessageHead h{};
    std::copy(head.begin(), head.end(), h.bytes);
    EXPECT_EQ(CArdelMidiBuffer::GetDelay(&h), 2000u);
    // 14 bits: 16384 and more lose their high bits.
    EXPECT_EQ(CArdelMidiBuffer::SetDelay(&h, 16384 + 300), 1);
    EXPECT_EQ(CArdelMidiBuffer::GetDelay(&h), 300u);
    // 16384 is 2 to the 14th, so both delay bytes, at byte offsets 20 and 23, come out 0.
    const std::vector<uint8_t> wrapped = Start(0, 0x63, 16383 + 1);
    EXPECT_EQ(wrapped[20], 0);
    EXPECT_EQ(wrapped[23], 0);
    CArdelNrpnComposer c;
    c.WriteStartNPRNEvents(0, 0x50, 100);
    // After a start block the next parameter number is 2.
    EXPECT_EQ(c.GetBlock().next, 2);
    EXPECT_EQ(c.GetBlock().msb, 0);
    EXPECT_EQ(c.GetBlock().lsb, 0);
    // Skipping 3 makes the next write parameter 5. It lands right after the 24-byte start block,
    // and its number sits at byte 5 within it. A write of a single value leaves lsb at -1.
    c.SkipParameters(3);
    c.WriteNextNPRNEvents(7);
    EXPECT_EQ(c.GetData()[24 + 5], 5) << "a skipped parameter keeps the numbers after it";
    EXPECT_EQ(c.GetBlock().lsb, -1);
}

TEST(ArdelMidiBuffer, EntriesOfOneTickKeepTimeThenWritingOrder)
{
    CArdelMidiBuffer b;
    ASSERT_EQ(b.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0), 1);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // Within a tick, entries stand in rising time, and equal times keep the order they were
    // written.
    ASSERT_EQ(b.InsertEventExAt(100, 50, bytes + 0, 1), 1);
    ASSERT_EQ(b.InsertEventExAt(100, 40, bytes + 1, 1), 1);  // earlier time: first
    ASSERT_EQ(b.InsertEventExAt(100, 50, bytes + 2, 1), 1);  // equal time: behind
    ASSERT_EQ(b.InsertEventExAt(10, 5, bytes + 3, 1), 1);
    // InsertEventAt with these arguments goes behind every entry already on tick 100.
    ASSERT_EQ(b.InsertEventAt(100, bytes + 4, 1, 0, 1), 1);  // behind the last of tick 100
    ASSERT_EQ(b.InsertEventExAt(300, 90, bytes + 5, 1), 1);
    std::vector<std::pair<uint32_t, int>> seen;
    for (const cxtest::StreamEntry& e : cxtest::Entries(b)) {
        seen.emplace_back(e.tick, e.bytes[0]);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{10, 4}, {100, 2}, {100, 1}, {100, 3}, {100, 5}, {300, 6}}));
    // MoveTo lands on tick 100, and the entry read there is the last of that tick.
    EXPECT_EQ(b.MoveTo(100), 1);
    EXPECT_EQ(b.GetPosition(), 100u);
    tagArdelMidiEntry e{};
    ASSERT_EQ(b.ReadEntry(&e), 1);
    uint8_t byte = 0;
    EXPECT_EQ(b.ReadEvent(e.offset, &byte, 1), 1u);
    EXPECT_EQ(byte, 5) << "the cursor ends on the last entry of the tick";
    // An offset past the written bytes reads nothing.
    EXPECT_EQ(b.ReadEvent(1000, &byte, 1), 0u);
}

TEST(ArdelMidiBuffer, EffectTimesAndTheLoopEndState)
{
    CArdelMidiBuffer empty;
    ASSERT_EQ(empty.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0), 1);
    // On an empty buffer a seek finds no effect time, and setting the loop end state still
    // succeeds with state 0.
    EXPECT_EQ(empty.SeekToTimePosition(5000), 0u);
    EXPECT_EQ(empty.SetLoopEndState(5000), 1);
    EXPECT_EQ(empty.GetLoopEndState(), 0);

    CArdelMidiBuffer b;
    ASSERT_EQ(b.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0), 1);
    // Notes sounding 3000..3500 and 4000..4600; a dynamics group taking effect at 3800.
    const std::vector<uint8_t> n1 = Note(2000, 500), n2 = Note(2000, 600), d = Start(0, 0x63, 2000);
    // A group takes effect at its time plus its delay: the first note at 1000+2000, the dynamics
    // at 1800+2000 and the second note at 2000+2000.
    ASSERT_EQ(b.InsertEventExAt(1000, 1000, n1.data(), static_cast<uint32_t>(n1.size())), 1);
    ASSERT_EQ(b.InsertEventExAt(1800, 1800, d.data(), static_cast<uint32_t>(d.size())), 1);
    ASSERT_EQ(b.InsertEventExAt(2000, 2000, n2.data(), static_cast<uint32_t>(n2.size())), 1);
    // The seek returns the latest effect time at or before the asked time, or 0 when none. So 3900
    // finds the dynamics at 3800, and any time past 4000 finds the last note.
    EXPECT_EQ(b.SeekToTimePosition(2999), 0u);
    EXPECT_EQ(b.SeekToTimePosition(3000), 3000u);
    EXPECT_EQ(b.SeekToTimePosition(3900), 3800u);
    EXPECT_EQ(b.SeekToTimePosition(90000), 4000u);
    const struct {
        uint32_t ms;
        int state;
    } cases[] = {{2000, 0}, {3000, 1}, {3499, 1}, {3500, 0}, {3700, 0}, {4000, 1}, {4599, 1}, {4600, 0}};
    for (const auto& c : cases) {
        b.SetLoopEndState(c.ms);
        EXPECT_EQ(b.GetLoopEndState(), c.state) << c.ms;
    }
    std::vector<void*> chase{nullptr};
    // This buffer yields no chase table, and the vector passed in is emptied, placeholder
    // included.
    EXPECT_EQ(b.CreateChaseTable(chase, 0), 0);
    EXPECT_TRUE(chase.empty());
}

TEST(ArdelMidiBuffer, FileModeSpreadsAGroupOverTheInterval)
{
    const CSequenceTimeMap map = {{480000, 0, 0}, CArdelMidiClock::kTerminator};
    tagArdelMidiRealtimeInfo info;
    info.map = &map;
    for (int interval : {0, 2}) {
        CArdelMidiBuffer b;
        // In file mode one 24-byte group becomes eight 3-byte entries starting at tick 500, spaced
        // interval ticks apart, each with time 0. An interval of 0 stacks them all on one tick.
        ASSERT_EQ(b.Create(CArdelMidiBuffer::kFileMode, 2000, interval), 1);
        const std::vector<uint8_t> g = Start(0, 0x63, 2000);
        ASSERT_EQ(b.WriteGroup(info, 2500, 2000, g.data(), static_cast<uint32_t>(g.size())), 1);
        const std::vector<cxtest::StreamEntry> entries = cxtest::Entries(b);
        ASSERT_EQ(entries.size(), 8u);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].tick, 500u + i * interval);
            EXPECT_EQ(entries[i].entry.time, 0u);
            EXPECT_EQ(entries[i].bytes, std::vector<uint8_t>(g.begin() + 3 * i, g.begin() + 3 * i + 3));
        }
    }
}

// A writer reads a buffer's entries without the waiting groups joining the stream: it sees
// them as the stream would hold them, in both modes, whether the groups fall behind the
// stream's entries or among them.
TEST(ArdelMidiBuffer, VisitedEntriesAreWhatTheStreamWouldHold)
{
    const CSequenceTimeMap map = {{480000, 0, 0}, CArdelMidiClock::kTerminator};
    tagArdelMidiRealtimeInfo info;
    info.map = &map;
    const std::vector<uint8_t> g = Start(0, 0x63, 100), h = Start(1, 0x51, 0);
    const uint8_t meta[3] = {0xFF, 0x01, 0x00};
    struct Case {
        const char* what;
        int mode;
        int interval;
        uint32_t streamTick;  // where the stream's own entries lie
    };
    const Case cases[] = {
        {"synthesis, groups behind the stream", CArdelMidiBuffer::kSynthesisMode, 0, 0},
        {"synthesis, groups among the stream", CArdelMidiBuffer::kSynthesisMode, 0, 3000},
        {"file, groups behind the stream", CArdelMidiBuffer::kFileMode, 0, 0},
        {"file, groups among the stream, spread", CArdelMidiBuffer::kFileMode, 3, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sending times come from moment % 7 * 10: 2900 gives 20, 2500 gives 10, 3700 gives 40 and
        // 2600 gives 30. The three groups at 2500 all carry h.
        auto fill = [&](CArdelMidiBuffer& b) {
            ASSERT_EQ(b.Create(c.mode, 2000, c.interval), 1);
            ASSERT_EQ(b.AddEvent(0, meta, 3, 0), 1);
            ASSERT_EQ(b.InsertEventAt(c.streamTick, meta, 3, 0, 1), 1);
            // Out of order, several on one tick, with sending times that differ.
            for (uint32_t moment : {2900u, 2500u, 2500u, 3700u, 2600u, 2500u}) {
                const std::vector<uint8_t>& bytes = moment == 2500u ? h : g;
                ASSERT_EQ(b.WriteGroup(info, moment, moment % 7 * 10, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
            }
        };
        // settled is read straight through Entries. visited is queried first through the
        // waiting-aware calls and VisitEntries, and only then through GetStreamLength.
        CArdelMidiBuffer settled, visited;
        fill(settled);
        fill(visited);
        const uint32_t length = visited.GetLengthWithWaiting();
        EXPECT_EQ(visited.GetEntryCountWithWaiting(), settled.GetEntryCount());
        std::vector<std::pair<tagArdelMidiEntry, std::vector<uint8_t>>> seen;
        // The visitor reads each entry's bytes from the same buffer while the visit is running.
        ASSERT_EQ(visited.VisitEntries([&](const tagArdelMidiEntry& e) {
            std::vector<uint8_t> bytes(e.size);
            visited.ReadEvent(e.offset, bytes.data(), e.size);
            seen.emplace_back(e, bytes);
        }), 1);
        const std::vector<cxtest::StreamEntry> expected = cxtest::Entries(settled);
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first.delta, expected[i].entry.delta) << i;
            EXPECT_EQ(seen[i].first.time, expected[i].entry.time) << i;
            EXPECT_EQ(seen[i].second, expected[i].bytes) << i;
        }
        EXPECT_EQ(length, settled.GetStreamLength());
        EXPECT_EQ(visited.GetStreamLength(), length) << "the groups still join the stream when it is read";
    }
}

// The writer's order of waiting groups: keys in rising runs merged, other keys sorted; both
// must give what a plain sort gives, whatever the runs look like.
TEST(ArdelMidiBuffer, SortedRunsComeOutAsAPlainSort)
{
    // A fixed seed keeps every case the same from run to run.
    std::mt19937 random(7);
    auto runs = [&](size_t count, size_t length) {
        std::vector<uint64_t> keys;
        for (size_t r = 0; r < count; ++r) {
            uint64_t k = random() % 1000;
            for (size_t i = 0; i < length; ++i) {
                // Each step adds 0 to 4, so a run never falls. Runs start anywhere below 1000, so
                // they overlap.
                k += random() % 5;  // ties between runs too
                // The high 32 bits hold the value and the low 32 bits the position. No two keys
                // are equal, so a plain sort has exactly one answer.
                keys.push_back(k << 32 | keys.size());
            }
        }
        return keys;
    };
    struct Case {
        const char* what;
        std::vector<uint64_t> keys;
    };
    std::vector<uint64_t> shuffled = runs(1, 5000);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<uint64_t> falling = runs(1, 300);
    std::reverse(falling.begin(), falling.end());
    const Case cases[] = {
        {"empty", {}},
        {"one key", {42}},
        {"already rising", runs(1, 1000)},
        {"two runs", runs(2, 1000)},
        {"an odd number of runs", runs(7, 500)},
        {"runs of one key at the end", [&] {
             std::vector<uint64_t> k = runs(3, 400);
             // Two lone keys below every run end the input.
             k.push_back(5);
             k.push_back(3);
             return k;
         }()},
        {"as many runs as the merge takes", runs(64, 32)},
        {"too many runs to merge", runs(200, 8)},
        {"falling", falling},
        {"shuffled", shuffled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint64_t> got = c.keys, expected = c.keys;
        CArdelMidiBuffer::SortRuns(got);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
