// The command-line singer's score: the text form read and checked, and the engine MIDI stream
// it becomes, cut into steps as the synthesis driver feeds them.
#include "engine/plan/NrpnDecoder.h"
#include "engine/plan/StepMessageArray.h"
#include "tools/cxsing/ScoreStream.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace cx::test {
namespace {

// Reads the score from a string through the same stream reader the program uses.
bool Read(const std::string& text, Score& score, std::string& error)
{
    std::istringstream in(text);
    return ReadScore(in, score, error);
}

// C4 is 60, so C-1 is 0 and G9 is 127; a bare number from 0 to 127 is taken as is. A key past 127,
// an unknown letter, a missing octave or an empty string gives -1.
TEST(ScoreTest, KeysByNameOrNumber)
{
    const std::map<std::string, int> cases = {{"C4", 60}, {"A4", 69}, {"C#4", 61}, {"Db4", 61}, {"B3", 59},
                                              {"C-1", 0}, {"G9", 127}, {"64", 64}, {"0", 0},    {"127", 127},
                                              {"G#9", -1}, {"H4", -1}, {"128", -1}, {"C", -1},   {"", -1}};
    for (const auto& [text, key] : cases)
        EXPECT_EQ(ParseKey(text), key) << text;
}

TEST(ScoreTest, ReadsTempoSingerAndNotesInTimeOrder)
{
    Score s;
    std::string error;
    ASSERT_TRUE(Read("# a phrase\n"
                     "tempo 150   # fast\n"
                     "singer 1 3\n"
                     "\n"
                     "note F#4 2 1 i: i:\n"
                     "note C#4 1 1 sing s I N  # first\n",
                     s, error))
        << error;
    EXPECT_EQ(s.tempo, 150.0);
    EXPECT_EQ(s.bank, 1);
    EXPECT_EQ(s.program, 3);
    ASSERT_EQ(s.notes.size(), 2u);
    EXPECT_EQ(s.notes[0].key, 61);
    EXPECT_EQ(s.notes[0].lyric, "sing");
    EXPECT_EQ(s.notes[0].phonemes, (std::vector<std::string>{"s", "I", "N"}));
    EXPECT_EQ(s.notes[0].line, 6);
    EXPECT_EQ(s.notes[1].phonemes, (std::vector<std::string>{"i:"}));
    EXPECT_DOUBLE_EQ(s.StartMs(s.notes[0]), 400.0);
    EXPECT_DOUBLE_EQ(s.EndMs(s.notes[1]), 1200.0);
}

// Every refused text must give an error beginning with the expected prefix and leave the passed-in
// score unchanged. The 1800.5 s case is (3599 + 2) beats at 0.5 s, and only one byte-order mark at
// the very start is skipped.
TEST(ScoreTest, RefusesWhatTheEngineCannotSing)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"# nothing\n", "the score has no notes"},
        {"note C4 1 1 a\n", "line 1: note takes a key"},
        {"note X4 1 1 a a\n", "line 1: \"X4\" is not a key"},
        {"note C4 -1 1 a a\n", "line 1: the start is"},
        {"note C4 1 0 a a\n", "line 1: the length is"},
        {"note C4 1 nan a a\n", "line 1: the length is"},
        {"note C4 1 1 a \xC3\xA4\n", "line 1: \"\xC3\xA4\" is not a phonetic symbol"},
        {"note C4 1 1 x abcdefgh ijklmnopq\n", "line 1: a note's phonemes take at most 16"},
        {"tempo 10\nnote C4 1 1 a a\n", "line 1: tempo takes"},
        {"note C4 1 1 a a\ntempo 100\n", "line 2: the tempo must come before"},
        {"singer 0 128\n", "line 1: singer takes"},
        {"note C4 1 1 a a\nsinger 1 0\n", "line 2: the singer must come before"},
        {"vibrato 128\nnote C4 1 1 a a\n", "line 1: vibrato takes"},
        {"attack -1\nnote C4 1 1 a a\n", "line 1: attack takes"},
        {"volume 3\n", "line 1: unknown statement \"volume\""},
        {"tempo 20\nnote C4 1 6 a a\n", "line 2: a note lasts at most"},
        {"note C4 1 1.5 a a\nnote D4 2 1 i i\n", "line 2: the note overlaps the one before it (line 1)"},
        {"tempo 120\nnote A3 1e9 1 sa s a\n", "line 2: the note ends 500000000.5 s in; a score lasts at most 1800 s"},
        {"note A3 3599 2 sa s a\n", "line 1: the note ends 1800.5 s in"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFtempo 90\n", "line 1: unknown statement"},  // one mark only, and only first
    };
    for (const auto& c : cases) {
        Score s;
        // 77 is set beforehand so that any change a refused read makes to the score shows.
        s.tempo = 77.0;
        std::string error;
        EXPECT_FALSE(Read(c.text, s, error)) << c.text;
        // rfind at position 0 is 0 only when the error starts with the expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
        EXPECT_EQ(s.tempo, 77.0) << "a refused score leaves the old one";
    }
}

TEST(ScoreTest, AByteOrderMarkBeforeTheFirstLineIsPassedOver)
{
    Score s;
    std::string error;
    ASSERT_TRUE(Read("\xEF\xBB\xBFtempo 90\nnote C4 1 1 a a\n", s, error)) << error;
    EXPECT_EQ(s.tempo, 90.0);
}

// With a list of known phonemes, CheckSinger gives one message per note line naming that line's
// unknown phonemes in order; a null list means that the singer of the "singer" line is not
// installed, reported at that line.
TEST(ScoreTest, WhatTheSingerCannotSingIsNamedByLine)
{
    Score s;
    std::string error;
    ASSERT_TRUE(Read("singer 1 0\nnote C4 1 1 sing s I N\nnote D4 2 1 zap zz a qq\nnote E4 3 1 a a\n", s, error))
        << error;
    const std::vector<std::string> known = {"s", "I", "N", "a"};
    EXPECT_EQ(CheckSinger(s, &known), std::vector<std::string>{"line 3: the singer has no phoneme \"zz\", \"qq\" "
                                                               "(the engine passes over what it does not know)"});
    const std::vector<std::string> all = {"s", "I", "N", "a", "zz", "qq"};
    EXPECT_TRUE(CheckSinger(s, &all).empty());
    EXPECT_EQ(CheckSinger(s, nullptr), std::vector<std::string>{"line 1: no singer is installed at bank 1, program 0 "
                                                                "(cxsingers lists the installed ones)"});
}

// One NRPN group as the stream sends it: where, and its parameters' data bytes.
struct SentGroup {
    // The step and in-step time at which the group's parameter 0 arrived.
    uint64_t step = 0;
    uint32_t time = 0;
    int group = 0;
    // Keyed by the NRPN parameter number; the LSB stays -1 until a data-entry LSB arrives.
    std::map<int, std::pair<int, int>> values;  // parameter -> (MSB, LSB or -1)
    int Value(int parameter) const { return values.at(parameter).first; }
    // The 14-bit value, MSB times 128 plus LSB: a delay of 2000 is sent as 15 and 80.
    int Wide(int parameter) const { return values.at(parameter).first * 128 + values.at(parameter).second; }
};

// The groups of a step's controller events, read the plain way: a group starts at its
// parameter 0.
void Collect(uint64_t step, const std::vector<ZGNStepEvent>& events, std::vector<SentGroup>& groups)
{
    // Every event must be a control change. The controller is in the second byte of the message
    // and the value in the third; 99 sets the group, 98 the parameter, 6 and 38 its data MSB and
    // LSB, and parameter 0 opens a new group.
    int group = -1, parameter = -1;
    for (const ZGNStepEvent& e : events) {
        ASSERT_EQ(e.message & 0xF0, 0xB0u);
        const int controller = int(e.message >> 8) & 0xFF, value = int(e.message >> 16) & 0xFF;
        if (controller == 99) {
            group = value;
        } else if (controller == 98) {
            parameter = value;
            if (parameter == 0)
                groups.push_back({step, e.time, group, {}});
        } else if (controller == 6) {
            ASSERT_FALSE(groups.empty());
            groups.back().values[parameter] = {value, -1};
        } else if (controller == 38) {
            groups.back().values[parameter].second = value;
        }
    }
}

// The score has 1 s of rest before its first note at beat 1; the last note, at beat 6, starts at
// 3.0 s.
TEST(ScoreStreamTest, GroupsAreSentAheadAndCutIntoSteps)
{
    Score s;
    std::string error;
    // 120 bpm: notes at 0.5-1.0 s and 1.0-1.5 s (legato), 3.0-3.25 s after a rest.
    ASSERT_TRUE(Read("singer 1 2\nnote C4 1 1 sa s a\nvibrato 2\nnote D4 2 1 i i\n"
                     "vibrato 0\nattack 3\nnote E4 6 0.5 ta t a\n",
                     s, error))
        << error;
    // A presend time of 2000 ms, as in the song builder.
    const ScoreStream stream(s, 2000);
    EXPECT_EQ(stream.EndMs(), 3250.0);
    // 3250 ms plus 750 ms is 4 s, and 4 * 44100 / 256 = 689.06 rounds up to 690 steps of 256
    // samples.
    EXPECT_EQ(stream.StepCount(750.0), uint64_t(std::ceil(4.0 * 44100 / 256)));

    CNrpnDecoder decoder;
    CStepMessageArray messages;
    std::vector<SentGroup> groups;
    int32_t decoded = 0;
    for (uint64_t step = 0; step < stream.StepCount(0.0); ++step) {
        const std::vector<ZGNStepEvent> events = stream.EventsOfStep(step);
        Collect(step, events, groups);
        // The engine's decoder has to accept every step's events; its messages are counted, then
        // released, and EndStep closes each step before the next.
        ASSERT_TRUE(decoder.Feed(int32_t(events.size()), events.data(), &messages)) << step;
        decoded += messages.GetCount();
        messages.ReleaseMessages();
        decoder.EndStep();
    }
    // Two singer groups and three note groups.
    EXPECT_EQ(decoded, 5) << "the engine's decoder takes every group";
    ASSERT_EQ(groups.size(), 5u);
    // The singer at once: language (bank) group, then program.
    EXPECT_EQ(groups[0].group, 0x60);
    EXPECT_EQ(groups[0].Value(2), 1);
    EXPECT_EQ(groups[1].group, 0x53);
    EXPECT_EQ(groups[1].Value(2), 2);
    for (const SentGroup& g : groups)
        EXPECT_EQ(g.Wide(0), 0);
    // Notes that cannot be sent 2 s ahead go at once with their own delay; the legato pair is
    // one phrase (head on the first, tail on the second); the last note is a phrase of its own,
    // sent at 1.0 s = sample 44100 = step 172, offset 68.
    const struct {
        uint64_t step;
        uint32_t time;
        int delay, key, duration, kind;
        std::string characters;
    } notes[] = {{0, 0, 500, 60, 500, 1, "sa"}, {0, 0, 1000, 62, 500, 2, "i"}, {172, 68, 2000, 64, 250, 3, "ta"}};
    for (size_t i = 0; i < 3; ++i) {
        const SentGroup& g = groups[i + 2];
        const auto& n = notes[i];
        EXPECT_EQ(g.group, 0x50);
        EXPECT_EQ(g.step, n.step) << i;
        EXPECT_EQ(g.time, n.time) << i;
        EXPECT_EQ(g.Wide(1), n.delay) << i;
        EXPECT_EQ(g.Value(2), n.key) << i;
        EXPECT_EQ(g.Wide(4), n.duration) << i;
        EXPECT_EQ(g.Value(5), n.kind) << i;
        EXPECT_EQ(g.Value(18), int(n.characters.size())) << i;
        for (size_t c = 0; c < n.characters.size(); ++c)
            EXPECT_EQ(g.Value(19 + int(c)), n.characters[c]) << i;
        // Parameter 127 with value 127 is in every note group.
        EXPECT_EQ(g.Value(127), 127);
        EXPECT_EQ(g.values.count(12), i == 1 ? 1u : 0u) << "only the second note has a vibrato";
        EXPECT_EQ(g.values.count(6), i == 2 ? 1u : 0u) << "only the third note has an attack";
    }
    // Its vibrato: item 2 of the expression database at 0/0, from 40% of the note to its end.
    const SentGroup& vibrato = groups[3];
    EXPECT_EQ(vibrato.values.at(12), std::make_pair(0, 0));
    EXPECT_EQ(vibrato.values.at(13), std::make_pair(2, 76));
    // 40% of 127 is 50.8, sent as 51.
    EXPECT_EQ(vibrato.Value(14), 51);
    // The last note's attack: item 3 at 0/0, its depth and duration at their middle values.
    const SentGroup& attack = groups[4];
    EXPECT_EQ(attack.values.at(6), std::make_pair(0, 0));
    EXPECT_EQ(attack.values.at(7), std::make_pair(3, 64));
    // 64 is the middle of the 0 to 127 range.
    EXPECT_EQ(attack.Value(8), 64);
}

}  // namespace
}  // namespace cx::test
