// A song encoded for synthesis, cut into engine step events at 44,100 Hz (256-sample steps) as
// the synthesis driver feeds them, and decoded by the engine's own NRPN decoder: every group
// arrives in its step with the values it was written with. The same song saved as a MIDI file
// and fed to the decoder from the file's events gives the same notes, singers and curves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ArdelStreamReader.h"
#include "SongFixture.h"
#include "engine/plan/NrpnDecoder.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/midi/MidiSequence.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cxtest::Group;
using cxtest::Syllable;

// Samples per engine step; one step lasts 256 / 44.1, about 5.8 ms.
constexpr uint32_t kStepSamples = 256;

// One decoded message: the step it came out in, its time in ms from that step's start, and its
// payload bytes.
struct Decoded {
    uint32_t step;
    uint32_t time;  // ms within the step
    Bytes bytes;    // after the F0 7D 5n 7F header, without F7
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d)
{
    os << "step " << d.step << " +" << d.time << "ms:";
    for (uint8_t b : d.bytes) os << ' ' << std::hex << int(b) << std::dec;
    return os;
}

uint32_t SampleOf(uint32_t ms)
{
    // For example, 2500 ms gives 110250 samples: step 430 (430 × 256 = 110080) at offset 170.
    return static_cast<uint32_t>(uint64_t{ms} * 441 / 10);  // ms x 44.1, truncated
}

// The messages of one entry's bytes: cut at every byte with the high bit set.
void AddMessages(std::vector<ZGNStepEvent>& events, const Bytes& bytes, uint32_t offset)
{
    // A message starts at a high-bit byte and runs to the next one. Its first three bytes are
    // packed little-endian with status lowest, so B0 63 50 becomes 0x5063B0, and later bytes are
    // dropped.
    for (size_t i = 0; i < bytes.size();) {
        size_t j = i + 1;
        while (j < bytes.size() && !(bytes[j] & 0x80)) ++j;
        uint32_t message = 0;
        for (size_t k = i; k < j && k < i + 3; ++k) message |= uint32_t{bytes[k]} << (8 * (k - i));
        events.push_back({offset, message});
        i = j;
    }
}

std::vector<Decoded> Decode(const std::map<uint32_t, std::vector<ZGNStepEvent>>& steps)
{
    cx::CNrpnDecoder decoder;
    cx::CStepMessageArray array;
    std::vector<Decoded> out;
    // Every step up to the last one holding events is fed, empty steps with a count of zero, so
    // the decoder sees each step end.
    const uint32_t last = steps.empty() ? 0 : steps.rbegin()->first;
    for (uint32_t step = 0; step <= last; ++step) {
        auto it = steps.find(step);
        static const std::vector<ZGNStepEvent> none;
        const std::vector<ZGNStepEvent>& events = it == steps.end() ? none : it->second;
        EXPECT_TRUE(decoder.Feed(static_cast<int32_t>(events.size()), events.data(), &array));
        for (int32_t i = 0; i < array.GetCount(); ++i) {
            const cx::CSysExMessage* m = array.GetMessage(i);
            Decoded d{step, m->time, {}};
            // Starting at index 4 skips the four-byte header, and the copy stops at the first F7.
            for (size_t k = 4; k < m->data.size() && m->data[k] != 0xF7; ++k) d.bytes.push_back(m->data[k]);
            out.push_back(d);
        }
        // Messages are released and the step is closed before the next step is fed.
        array.ReleaseMessages();
        decoder.EndStep();
    }
    return out;
}

// What the decoder must make of one group the encoder wrote.
Bytes Expected(const Group& g)
{
    // lo and hi are parameter 1's LSB and MSB, the group's delay, placed in bytes 1 and 2 of every
    // group except the end margin.
    const uint8_t lo = static_cast<uint8_t>(g.Lsb(1)), hi = static_cast<uint8_t>(g.Msb(1));
    const uint8_t ch = static_cast<uint8_t>(g.channel);
    // Value groups are seven bytes: header, delay, 0, 0x0B, the controller number and parameter
    // 2's MSB.
    auto value = [&](uint8_t controller) { return Bytes{uint8_t(0x70 + ch), lo, hi, 0, 0x0B, controller,
                                                        uint8_t(g.Msb(2))}; };
    auto pair = [&](int p, int msb, int lsb) {
        return g.Has(p) ? std::make_pair(uint8_t(g.Msb(p)), uint8_t(g.Lsb(p)))
                        : std::make_pair(uint8_t(msb), uint8_t(lsb));
    };
    switch (g.group) {
    case kArdelGroupLanguage: return value(0x00);
    case kArdelGroupDynamics: return value(0x0B);
    case kArdelGroupVibratoRate: return value(0x4C);
    case kArdelGroupVibratoDepth: return value(0x4D);
    case kArdelGroupTremoloDepth: return value(0x5C);
    case kArdelGroupProgram: return {uint8_t(0x70 + ch), lo, hi, 0, 0x0C, uint8_t(g.Msb(2))};
    // Pitch bend keeps parameter 2 as LSB, then MSB, a 14-bit value.
    case kArdelGroupPitchBend: return {uint8_t(0x70 + ch), lo, hi, 0, 0x0E, uint8_t(g.Lsb(2)), uint8_t(g.Msb(2))};
    case kArdelGroupVoiceControl: return {uint8_t(0x50 + ch), lo, hi, uint8_t(g.Msb(2)), uint8_t(g.Msb(3))};
    // The end margin is fixed, with zero delay.
    case kArdelGroupEndMargin: return {uint8_t(0x70 + ch), 0, 0, 0, 0x0F, 0x0C};
    case kArdelGroupNote: {
        // Ten fixed bytes: header, delay, 0, 0x09, the note number (parameter 2's MSB), parameter
        // 3, parameter 4 as LSB then MSB, and parameter 5.
        Bytes b = {uint8_t(0x70 + ch), lo, hi, 0, 0x09, uint8_t(g.Msb(2)), uint8_t(g.Msb(3)), uint8_t(g.Lsb(4)),
                   uint8_t(g.Msb(4)), uint8_t(g.Msb(5))};
        // Each row holds a paired parameter's number and the MSB and LSB written when the group
        // leaves that parameter out.
        const int presets[][3] = {{6, 0, 0}, {7, 0, 64}, {9, 0, 0}, {10, 0, 64}, {12, 0, 0}, {13, 0, 127},
                                  {15, 0, 0}, {16, 0, 64}};
        auto push = [&](int p) {
            for (const auto& pr : presets) {
                if (pr[0] == p) {
                    auto v = pair(p, pr[1], pr[2]);
                    b.push_back(v.first);
                    b.push_back(v.second);
                }
            }
        };
        push(6);
        push(7);
        // Absent parameters 8 and 11 default to 64 and parameter 14 to 0, each as a single byte.
        b.push_back(uint8_t(g.Has(8) ? g.Msb(8) : 64));
        push(9);
        push(10);
        b.push_back(uint8_t(g.Has(11) ? g.Msb(11) : 64));
        push(12);
        push(13);
        b.push_back(uint8_t(g.Has(14) ? g.Msb(14) : 0));
        push(15);
        push(16);
        // Through parameter 17 a note has 30 bytes, so its phoneme part starts at byte 30; the
        // song check below relies on this.
        b.push_back(uint8_t(g.Msb(17)));
        // Parameter 18's MSB counts the phoneme parameters from 19. One with an LSB starts a new
        // entry, space-separated after the first, LSB before MSB. One without an LSB (below zero)
        // only appends its MSB.
        for (int p = 19; p < 19 + g.Msb(18); ++p) {
            if (g.Lsb(p) >= 0) {
                if (p > 19) b.push_back(' ');
                b.push_back(uint8_t(g.Lsb(p)));
            }
            b.push_back(uint8_t(g.Msb(p)));
        }
        return b;
    }
    default: return {};
    }
}

class RoundTripTest : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        cxtest::TestMachineRoot::SetUp();
        track = song.AddTrack(0);
        // Japanese, a dynamics mark, English over two syllables with a vibrato, a singer
        // change, a crescendo, and a pitch-bend curve across them. 480 ticks are 500 ms.
        song.Singer(track, 1920, 0, 1);
        song.Dynamics(track, 2400, kDynamicsMark, 90);
        song.Note(track, {.tick = 2400, .length = 480, .note = 60, .dynamics = 90,
                          .lyric = {{"さ", {{"s", 20}, {"a", 0}}}}, .head = cxtest::Attack(3, 4, 70, 80)});
        song.Note(track, {.tick = 2880, .length = 960, .note = 64, .dynamics = 90,
                          .lyric = {{"hel", {{"h", 30}, {"e", 0}, {"l", 10}}, 0.5f}, {"lo", {{"l", 10}, {"@U", 0}}, 0.5f}},
                          .tail = cxtest::Release(5, 6, 40, 50), .vibrato = cxtest::Vibrato(7, 8, 480, 40, 70),
                          .vibratoDelay = 480});
        song.Singer(track, 3840, 1, 2);
        song.Dynamics(track, 3840, kCrescendo, 0, 20, 480);
        song.Note(track, {.tick = 4320, .length = 480, .note = 67, .dynamics = 110,
                          .lyric = {{"yes", {{"j", 25}, {"E", 0}, {"s", 35}}}}});
        CBreakPointList* bend = track->GetPitchBendBreakPointList();
        bend->push_back({2400, 0, 0});
        bend->push_back({2880, 1000, 0});
        bend->push_back({3360, -500, 0});
        encoder.m_expressionDB = nullptr;
    }

    cxtest::SongFixture song;
    CSequenceObject* track = nullptr;
    CxArdelMidiFile encoder;
};

TEST_F(RoundTripTest, EveryGroupArrivesInItsStepWithItsValues)
{
    const CSequenceTimeMap map = song.TimeMap();
    // Encoded as for synthesis: each stream entry's time in ms becomes a sample, then a step and
    // an offset within it.
    std::unique_ptr<CArdelMidiBuffer> buffer(encoder.EncodeSequenceTrack({track, &map}));
    ASSERT_TRUE(buffer);
    std::map<uint32_t, std::vector<ZGNStepEvent>> steps;
    std::vector<Decoded> expected;
    for (const cxtest::StreamEntry& e : cxtest::Entries(*buffer)) {
        const uint32_t sample = SampleOf(e.entry.time);
        const uint32_t step = sample / kStepSamples, offset = sample % kStepSamples;
        AddMessages(steps[step], e.bytes, offset);
    }
    // On the expected side, the offset is turned back into ms with the decoder's own factor and
    // truncated, so both sides round alike.
    for (const Group& g : cxtest::Groups(*buffer)) {
        const uint32_t sample = SampleOf(g.time);
        expected.push_back({sample / kStepSamples,
                            static_cast<uint32_t>((sample % kStepSamples) * cx::CNrpnDecoder::kMsPerSample),
                            Expected(g)});
    }
    const std::vector<Decoded> decoded = Decode(steps);
    // The decoder must emit each group exactly once and in the encoder's order.
    ASSERT_EQ(decoded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(decoded[i], expected[i]) << "group " << i;
    }

    // And against the song itself: notes, phonemes, singers, dynamics and bend points.
    std::vector<std::string> notes;
    std::vector<int> programs, languages, dynamics, bends;
    for (const Decoded& d : decoded) {
        // The delay is 14-bit: 2000 arrives as hi 15 and lo 80, since 15 × 128 + 80 = 2000.
        const int delay = d.bytes[2] * 128 + d.bytes[1];
        if (d.bytes[4] == 0x09) {
            EXPECT_EQ(delay, 2000);
            notes.push_back(std::to_string(d.bytes[5]) + ":" + std::string(d.bytes.begin() + 30, d.bytes.end()));
        } else if (d.bytes[4] == 0x0C && d.bytes.size() == 6) {
            programs.push_back(d.bytes[5]);
        } else if (d.bytes[4] == 0x0B && d.bytes[5] == 0x00) {
            languages.push_back(d.bytes[6]);
        } else if (d.bytes[4] == 0x0B && d.bytes[5] == 0x0B) {
            dynamics.push_back(d.bytes[6]);
        } else if (d.bytes[4] == 0x0E) {
            bends.push_back(d.bytes[6] * 128 + d.bytes[5]);
        }
    }
    using namespace std::string_literals;
    // Each phoneme's fixture number precedes its symbol, as \x14 (20) before s. The English note
    // arrives as two groups, hel and lo, both at note 64.
    EXPECT_EQ(notes, (std::vector<std::string>{"60:\x14s \0a"s, "64:\x1eh \0e \nl"s, "64:\nl \0@U"s,
                                               "67:\x19j \0E #s"s}));
    // Programs 1, 2 and languages 0, 1 come from the last two arguments of the two Singer calls.
    EXPECT_EQ(programs, (std::vector<int>{1, 2}));
    EXPECT_EQ(languages, (std::vector<int>{0, 1}));
    ASSERT_FALSE(dynamics.empty());
    EXPECT_EQ(dynamics.front(), 90);
    EXPECT_EQ(dynamics.back(), 110) << "the crescendo ends 20 above the mark";
    // Bend values are centred on 8192, so 0, 1000 and -500 become 8192, 9192 and 7692.
    EXPECT_EQ(bends, (std::vector<int>{8192, 9192, 7692}));
    // The first singer change lies exactly at the presend time: sent at the start.
    EXPECT_EQ(decoded.front().step, 0u);
    EXPECT_EQ(decoded.back().bytes[4], 0x0F) << "the end margin comes last";
}

TEST_F(RoundTripTest, TheSavedFileDecodesToTheSameSong)
{
    const CSequenceTimeMap map = song.TimeMap();
    std::unique_ptr<CArdelMidiBuffer> buffer(encoder.EncodeSequenceTrack({track, &map}));
    ASSERT_TRUE(buffer);
    std::map<uint32_t, std::vector<ZGNStepEvent>> steps;
    for (const cxtest::StreamEntry& e : cxtest::Entries(*buffer)) {
        const uint32_t sample = SampleOf(e.entry.time);
        AddMessages(steps[sample / kStepSamples], e.bytes, sample % kStepSamples);
    }
    std::vector<Bytes> synthesis;
    for (const Decoded& d : Decode(steps)) {
        if (d.bytes[4] != 0x0F) synthesis.push_back(d.bytes);  // the file has no end margin
    }

    const std::filesystem::path path = Root() / "song.mid";
    ASSERT_EQ(encoder.SaveAsFormat1(path.c_str(), &song.sequence, nullptr), 1);
    std::ifstream in(path, std::ios::binary);
    const Bytes image{std::istreambuf_iterator<char>(in), {}};
    CxMidiSequence smf;
    smf.Create(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(smf.ReadChunks(), kSmfNone);
    ASSERT_EQ(smf.GetNumTracks(), 2);
    // Played at its own pace: each event in the step of its time.
    std::map<uint32_t, std::vector<ZGNStepEvent>> fileSteps;
    // Track 1 holds the song's track; track 0 is the master track.
    CxMidiTrack* t = smf.GetTrack(1);
    tagEvent e;
    uint32_t tick = 0;
    while (t->GetEvent(&e)) {
        tick += e.delta;
        if ((e.status & 0xF0) != 0xB0) continue;
        // The absolute tick becomes ms through the song's time map, then a sample and step as in
        // the synthesis path.
        const uint32_t sample = SampleOf(CArdelMidiClock::SearchTimePosition(tick, &map, 0));
        fileSteps[sample / kStepSamples].push_back(
            {sample % kStepSamples, uint32_t{e.status} | uint32_t{e.data1} << 8 | uint32_t{e.data2} << 16});
    }
    std::vector<Bytes> file;
    for (const Decoded& d : Decode(fileSteps)) file.push_back(d.bytes);
    // Payloads and their order must match; steps and times are not compared.
    EXPECT_EQ(file, synthesis);
}

}  // namespace
