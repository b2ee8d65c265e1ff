// The engine encoder on small tracks: the note group's layout, segments of a note, the presend
// rule, singer changes, refused notes, the end margin, long notes, vibrato shares, transposition
// and the [ArdelMidi] settings.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ArdelStreamReader.h"
#include "SongFixture.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/TypedFile.h"

namespace {

using cxtest::Group;
using cxtest::NoteShape;
using cxtest::SongFixture;
using cxtest::Syllable;

// 480 ticks per quarter at 500000 us: 1920 ticks are 2000 ms.
constexpr uint32_t kTwoSeconds = 1920;

// Each phoneme pairs a symbol with an advancement; the encoder writes the first character as the
// MSB and the advancement as the LSB.
const Syllable kSa{"さ", {{"s", 20}, {"a", 0}}};

class EncoderTest : public ::testing::Test {
protected:
    // Each call replaces buffer, so later reads of *buffer see the last encoding. A track that
    // fails to encode gives no groups.
    std::vector<Group> Encode(uint32_t presend = 2000)
    {
        map = song.TimeMap();
        encoder.m_expressionDB = nullptr;
        encoder.m_presendTime = presend;
        buffer.reset(encoder.EncodeSequenceTrack({track, &map}));
        return buffer ? cxtest::Groups(*buffer) : std::vector<Group>{};
    }
    static std::vector<Group> Of(const std::vector<Group>& groups, int group)
    {
        std::vector<Group> out;
        for (const Group& g : groups) {
            if (g.group == group) out.push_back(g);
        }
        return out;
    }

    SongFixture song;
    // The number given to AddTrack comes back as the channel of the groups.
    CSequenceObject* track = song.AddTrack(5);
    CSequenceTimeMap map;
    CxArdelMidiFile encoder;
    std::unique_ptr<CArdelMidiBuffer> buffer;
};

TEST_F(EncoderTest, PlainNoteGroupLayout)
{
    // 1920+480 ticks is 2500 ms, and a length of 480 is 500 ms.
    song.Note(track, {.tick = kTwoSeconds + 480, .length = 480, .note = 62, .dynamics = 80, .lyric = {kSa}});
    const std::vector<Group> notes = Of(Encode(), kArdelGroupNote);
    ASSERT_EQ(notes.size(), 1u);
    const Group& g = notes[0];
    EXPECT_EQ(g.channel, 5);
    // After parameters 0 to 5 come the lyric parameters 17 to 20: 18 counts the two phonemes, and
    // 19 and 20 hold one each. Parameter 127 ends the group.
    EXPECT_EQ(g.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 17, 18, 19, 20, 127}));
    // The delay equals the presend time, and time plus delay is 2500 ms.
    EXPECT_EQ(g.Delay(), 2000);
    EXPECT_EQ(g.Msb(2), 62);
    EXPECT_EQ(g.Msb(3), 80);
    EXPECT_EQ(g.Msb(4) * 128 + g.Lsb(4), 500);
    EXPECT_EQ(g.Msb(5), 3) << "a lone note has a head and a tail";
    EXPECT_EQ(g.Msb(17), 1);
    EXPECT_EQ(g.Msb(18), 2);
    EXPECT_EQ(g.Msb(19), 's');
    EXPECT_EQ(g.Lsb(19), 20);
    EXPECT_EQ(g.Msb(20), 'a');
    EXPECT_EQ(g.Lsb(20), 0);
    EXPECT_EQ(g.Msb(127), 127);
    EXPECT_EQ(g.time, 500u) << "sent the presend time before 2500 ms";
    EXPECT_EQ(g.tick, 480u);
}

TEST_F(EncoderTest, IconsFillTheirParameters)
{
    // The note runs 1000 ms, and a vibrato delay of 480 ticks starts the vibrato halfway.
    song.Note(track, {.tick = kTwoSeconds, .length = 960, .lyric = {kSa}, .head = cxtest::Attack(3, 4, 70, 90),
                      .tail = cxtest::Release(5, 6, 30, 40), .vibrato = cxtest::Vibrato(7, 8, 480, 50, 60),
                      .vibratoDelay = 480});
    const std::vector<Group> all = Encode();
    const std::vector<Group> notes = Of(all, kArdelGroupNote);
    ASSERT_EQ(notes.size(), 1u);
    const Group& g = notes[0];
    // The head, tail and vibrato icons add parameters 6 to 8, 9 to 11 and 12 to 14.
    EXPECT_EQ(g.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 127}));
    EXPECT_EQ(std::make_pair(g.Msb(6), g.Lsb(6)), std::make_pair(3, 4));
    EXPECT_EQ(std::make_pair(g.Msb(7), g.Lsb(7)), std::make_pair(127, 70)) << "no item number: -1 as 7 bits";
    EXPECT_EQ(g.Msb(8), 90);
    EXPECT_EQ(std::make_pair(g.Msb(9), g.Lsb(9)), std::make_pair(5, 6));
    EXPECT_EQ(std::make_pair(g.Msb(10), g.Lsb(10)), std::make_pair(127, 30));
    EXPECT_EQ(g.Msb(11), 40);
    EXPECT_EQ(std::make_pair(g.Msb(12), g.Lsb(12)), std::make_pair(7, 8));
    EXPECT_EQ(g.Lsb(13), 64) << "the vibrato covers the second half";
    EXPECT_EQ(g.Msb(14), 64);
    // The vibrato's depth and rate curves follow, from the vibrato's start.
    const std::vector<Group> depth = Of(all, kArdelGroupVibratoDepth);
    const std::vector<Group> rate = Of(all, kArdelGroupVibratoRate);
    ASSERT_FALSE(depth.empty());
    ASSERT_FALSE(rate.empty());
    EXPECT_EQ(depth.front().Msb(2), 50);
    EXPECT_EQ(depth.back().Msb(2), 90);
    EXPECT_EQ(rate.front().Msb(2), 60);
    // The vibrato starts at 2500 ms; less the 2000 ms of presend that leaves 500 ms, which is tick
    // 480.
    EXPECT_EQ(depth.front().tick, 480u);
}

TEST_F(EncoderTest, TwoSyllablesShareTheNote)
{
    // Each syllable takes half of the 1000 ms, so both groups last 500 ms and stand 480 ticks
    // apart.
    song.Note(track, {.tick = kTwoSeconds, .length = 960,
                      .lyric = {{"hel", {{"h", 30}, {"e", 0}, {"l", 10}}, 0.5f}, {"lo", {{"l", 10}, {"@U", 0}}, 0.5f}}});
    const std::vector<Group> notes = Of(Encode(), kArdelGroupNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].Msb(5), 1);
    EXPECT_EQ(notes[1].Msb(5), 2);
    EXPECT_EQ(notes[0].Msb(4) * 128 + notes[0].Lsb(4), 500);
    EXPECT_EQ(notes[1].Msb(4) * 128 + notes[1].Lsb(4), 500);
    EXPECT_EQ(notes[1].tick - notes[0].tick, 480u);
    // Parameter 18 counts characters rather than symbols: "l" and "@U" make three, and the U lands
    // in parameter 21.
    EXPECT_EQ(notes[1].Msb(18), 3);
    EXPECT_EQ(notes[1].Msb(21), 'U');
    EXPECT_EQ(notes[1].Lsb(21), -1) << "a symbol's later characters carry no advancement";
}

TEST_F(EncoderTest, NothingBeforeThePresendTimeExceptSingerChanges)
{
    // The first note 1.5 s after the start: too early for 2 s of presend, in time for 1 s.
    song.Singer(track, 288, 1, 2);  // 300 ms
    song.Dynamics(track, 960, kDynamicsMark, 100);
    song.Note(track, {.tick = 1440, .lyric = {kSa}});
    std::vector<Group> groups = Encode(2000);
    EXPECT_TRUE(Of(groups, kArdelGroupNote).empty());
    EXPECT_TRUE(Of(groups, kArdelGroupDynamics).empty());
    const std::vector<Group> language = Of(groups, kArdelGroupLanguage);
    const std::vector<Group> program = Of(groups, kArdelGroupProgram);
    ASSERT_EQ(language.size(), 1u);
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(language[0].time, 0u);
    EXPECT_EQ(language[0].Delay(), 300);
    EXPECT_EQ(program[0].Delay(), 300);
    EXPECT_EQ(language[0].Msb(2), 1);
    EXPECT_EQ(program[0].Msb(2), 2);
    // Both groups travel in one entry.
    const std::vector<cxtest::StreamEntry> entries = cxtest::Entries(*buffer);
    // The first entry holds both groups, 33 bytes each.
    EXPECT_EQ(entries.front().bytes.size(), 2u * (24 + 9));

    groups = Encode(1000);
    EXPECT_EQ(Of(groups, kArdelGroupNote).size(), 1u);
    EXPECT_EQ(Of(groups, kArdelGroupDynamics).size(), 1u);
    EXPECT_EQ(Of(groups, kArdelGroupLanguage)[0].Delay(), 300);
    // A presend time out of range counts as 2000.
    groups = Encode(100);
    EXPECT_TRUE(Of(groups, kArdelGroupNote).empty());
    EXPECT_EQ(encoder.m_presendTime, 2000u);
}

TEST_F(EncoderTest, RefusedNotesLeaveTheRestOfTheTrack)
{
    // A tail icon that is an attack, a join to a next note that never comes, no lyric.
    song.Note(track, {.tick = kTwoSeconds, .note = 61, .lyric = {kSa}, .tail = cxtest::Attack(1, 1, 64, 64)});
    song.Note(track, {.tick = kTwoSeconds + 480, .note = 62});
    song.Note(track, {.tick = kTwoSeconds + 960, .note = 63, .lyric = {kSa}});
    song.Note(track, {.tick = kTwoSeconds + 1440, .note = 64, .attribute = 2, .lyric = {kSa}});
    song.Singer(track, kTwoSeconds + 1920, 0, 3);
    const std::vector<Group> groups = Encode();
    const std::vector<Group> notes = Of(groups, kArdelGroupNote);
    // Only the third note, 63, is encoded; the singer change after the refused notes still gives
    // its program group.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Msb(2), 63);
    EXPECT_EQ(Of(groups, kArdelGroupProgram).size(), 1u);
}

TEST_F(EncoderTest, JoinedNotesPassTheNextNotesHeadAsTransition)
{
    song.Note(track, {.tick = kTwoSeconds, .note = 60, .attribute = 2, .lyric = {kSa},
                      .tail = cxtest::Transition(2, 2, 50)});
    song.Note(track, {.tick = kTwoSeconds + 480, .note = 62, .attribute = 1, .lyric = {kSa},
                      .head = cxtest::Attack(9, 9, 64, 77)});
    const std::vector<Group> notes = Of(Encode(), kArdelGroupNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].Msb(5), 1) << "head, no tail";
    // The first note's parameters 15 and 16 carry the next note's head attack: 9, 9 and its value
    // 77.
    EXPECT_EQ(std::make_pair(notes[0].Msb(15), notes[0].Lsb(15)), std::make_pair(9, 9));
    EXPECT_EQ(notes[0].Lsb(16), 77);
    EXPECT_EQ(notes[1].Msb(5), 2) << "tail, no head";
    EXPECT_FALSE(notes[1].Has(6)) << "a joined note has no attack";
}

TEST_F(EncoderTest, EndMarginAndLongNotes)
{
    // A note of 20 s: its duration field holds at most 16383 ms.
    song.Note(track, {.tick = kTwoSeconds, .length = 20 * 960, .lyric = {kSa}});
    const std::vector<Group> groups = Encode();
    const std::vector<Group> notes = Of(groups, kArdelGroupNote);
    ASSERT_EQ(notes.size(), 1u);
    // 20*960 ticks is 20000 ms, and 16383 is the largest 14-bit value.
    EXPECT_EQ(notes[0].Msb(4) * 128 + notes[0].Lsb(4), 16383);
    const std::vector<Group> margin = Of(groups, kArdelGroupEndMargin);
    ASSERT_EQ(margin.size(), 1u);
    EXPECT_EQ(margin[0].Delay(), 0);
    EXPECT_EQ(margin[0].order, (std::vector<int>{0, 1}));
    // The note ends at 22000 ms; the margin group has no delay and only parameters 0 and 1, and it
    // is the last group of the track.
    EXPECT_EQ(margin[0].time, 22000u + 500u) << "500 ms after the note's end";
    EXPECT_EQ(buffer->GetEndTimePosition(), 22500u);
    EXPECT_EQ(buffer->GetEndTickPosition(), margin[0].tick);
    EXPECT_EQ(groups.back().group, kArdelGroupEndMargin);
}

TEST(EncoderSettings, TransposeValidatorsAndSettingsSection)
{
    // A transposed note outside 0 to 127 moves by octaves back into range. 120+12 is 132 and drops
    // to 120, 3-12 is -9 and rises to 3, 130 drops to 118, and -1 rises to 11.
    EXPECT_EQ(CxArdelMidiFile::Transpose(120, 12), 120);
    EXPECT_EQ(CxArdelMidiFile::Transpose(3, -12), 3);
    EXPECT_EQ(CxArdelMidiFile::Transpose(130, 0), 118);
    EXPECT_EQ(CxArdelMidiFile::Transpose(-1, 0), 11);
    EXPECT_EQ(CxArdelMidiFile::Transpose(60, 7), 67);
    // GetExtractResolution maps an index to a resolution: 0 gives 1, 10 gives 480, and 11 gives
    // -1. That -1 is itself valid for IsValidExtractResolution, while 0 and 31 are not.
    EXPECT_EQ(CxArdelMidiFile::GetExtractResolution(0), 1);
    EXPECT_EQ(CxArdelMidiFile::GetExtractResolution(10), 480);
    EXPECT_EQ(CxArdelMidiFile::GetExtractResolution(11), -1);
    EXPECT_EQ(CxArdelMidiFile::IsValidExtractResolution(-1), 1);
    EXPECT_EQ(CxArdelMidiFile::IsValidExtractResolution(0), 0);
    EXPECT_EQ(CxArdelMidiFile::IsValidExtractResolution(31), 0);
    EXPECT_EQ(CxArdelMidiFile::IsValidPresendTime(499), 0);
    EXPECT_EQ(CxArdelMidiFile::IsValidPresendTime(5000), 1);
    EXPECT_EQ(CxArdelMidiFile::IsValidEventInterval(256), 0);
    EXPECT_EQ(CxArdelMidiFile::IsValidOutMode(2), 0);

    const std::string text = "[ArdelMidi]\nPresend=1500\nInterval=300\nDynamicsReso=8\nVibratoDepthReso=7\n"
                             "VibratoRateReso=-1\n";
    CxTypedFile ini;
    ASSERT_EQ(ini.Load(text.data(), text.size(), 0), 1);
    // An invalid value falls back to its default: Interval 300 becomes 0 and VibratoDepthReso 7
    // becomes 30. A rate resolution of -1 is kept.
    const tagArdelMidiSettings s = CxArdelMidiFile::ReadSettings(ini);
    EXPECT_EQ(s.presendTime, 1500u);
    EXPECT_EQ(s.eventInterval, 0u) << "300 is out of range";
    EXPECT_EQ(s.dynamicsResolution, 8);
    EXPECT_EQ(s.vibratoDepthResolution, 30) << "7 is not a resolution";
    EXPECT_EQ(s.vibratoRateResolution, -1);
    CxTypedFile none;
    // A file with no [ArdelMidi] section gives the defaults.
    const tagArdelMidiSettings d = CxArdelMidiFile::ReadSettings(none);
    EXPECT_EQ(d.presendTime, 2000u);
    EXPECT_EQ(d.dynamicsResolution, 30);
    CxArdelMidiFile f;
    // ApplySettings copies the read settings into the encoder's members.
    f.ApplySettings(s);
    EXPECT_EQ(f.m_presendTime, 1500u);
    EXPECT_EQ(f.m_vibratoRateResolution, -1);
}

}  // namespace
