// The sequence MIDI file: the header and master track, the section text pieces, the thinning
// of repeated NRPN parameters, long deltas and long names, the file read back by the system's
// own reader and by an independent one, and a failed save that leaves the old file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/KilledWriter.h"
#include "SongFixture.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/midi/MidiSequence.h"
#include "seqlib/model/ByteOrder.h"

namespace {

namespace fs = std::filesystem;
using cxtest::NoteShape;
using cxtest::SongFixture;
using cxtest::Syllable;

// Single-syllable lyric shared by the thinning test and the independent-reader test.
const Syllable kLa{"ら", {{"4", 30}, {"a", 0}}};

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which the
// callers' size and read-back checks then reject.
std::vector<uint8_t> ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One event as read back. Its tick is absolute, summed from the deltas. For a meta event (status
// 0xFF), data1 holds the meta type, such as 0x01, 0x03, 0x2F, 0x51 or 0x58.
struct Event {
    uint32_t tick;
    uint8_t status, data1, data2;
    std::string meta;  // meta and text data
};

// Every event of every track through the system's Standard MIDI File reader.
std::vector<std::vector<Event>> ReadBack(const std::vector<uint8_t>& image)
{
    std::vector<std::vector<Event>> tracks;
    CxMidiSequence seq;
    // A parse failure records a test failure and returns no tracks, so callers assert on the track
    // count before indexing.
    if (!seq.Create(image.data(), static_cast<uint32_t>(image.size())) || seq.ReadChunks() != kSmfNone) {
        ADD_FAILURE() << "the file does not read back";
        return tracks;
    }
    for (int t = 0; t < seq.GetNumTracks(); ++t) {
        CxMidiTrack* track = seq.GetTrack(t);
        std::vector<Event> events;
        tagEvent e;
        uint32_t tick = 0;
        while (track->GetEvent(&e)) {
            // Deltas are relative, so summing them gives absolute ticks: deltas of 0x0FFFFFFF and
            // 1 read as tick 0x10000000.
            tick += e.delta;
            events.push_back({tick, e.status, e.data1, e.data2,
                              e.data ? std::string(reinterpret_cast<const char*>(e.data), e.length) : std::string()});
        }
        // GetEvent stops on any error, so this separates a track that ended with its end-of-track
        // event from one cut short by a malformed event.
        EXPECT_EQ(track->GetLastError(), kSmfEndOfTrack) << "track " << t;
        tracks.push_back(events);
    }
    return tracks;
}

class FileWriterTest : public cxtest::TestMachineRoot {
protected:
    // Writes a format 1 file into the test's root folder and returns its path. The expression
    // database is cleared before every save, and a result other than 1 fails the test with the
    // writer's message.
    fs::path Save(const std::vector<tagArdelMidiQBKBuffer>* texts = nullptr, const char* name = "song.mid")
    {
        const fs::path path = Root() / name;
        writer.m_expressionDB = nullptr;
        EXPECT_EQ(writer.SaveAsFormat1(path.c_str(), &song.sequence, texts ? texts->data() : nullptr), 1)
            << writer.GetErrorMessage();
        return path;
    }

    SongFixture song;
    CxArdelMidiFile writer;
};

TEST_F(FileWriterTest, HeaderMasterTrackAndTrackNames)
{
    song.Tempo(0, 500000);
    song.Tempo(3840, 400000);
    song.TimeSignature(3840, 3, 2);
    CSequenceObject* a = song.AddTrack(0);
    a->SetName("Lead");
    CSequenceObject* b = song.AddTrack(1);
    b->SetName(std::string(200, 'n'));  // longer than a one-byte length
    const std::vector<uint8_t> image = ReadFile(Save());
    ASSERT_GE(image.size(), 14u);
    // Header: chunk length 6, format 1, three tracks (the master track plus the two added) and 480
    // ticks per quarter note.
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "MThd");
    EXPECT_EQ(ReadBe32(&image[4]), 6u);
    EXPECT_EQ(ReadBe16(&image[8]), 1);
    EXPECT_EQ(ReadBe16(&image[10]), 3);
    EXPECT_EQ(ReadBe16(&image[12]), 480);
    const auto tracks = ReadBack(image);
    ASSERT_EQ(tracks.size(), 3u);
    std::vector<std::pair<uint32_t, int>> master;
    for (const Event& e : tracks[0]) {
        // Meta events keep their meta type and others their status byte, so the master track
        // reduces to (tick, kind) pairs.
        master.emplace_back(e.tick, e.status == 0xFF ? e.data1 : e.status);
    }
    // A time signature is written at tick 0 although the song sets one only at 3840, and at 3840
    // the tempo comes before the time signature.
    EXPECT_EQ(master, (std::vector<std::pair<uint32_t, int>>{{0, 0x03}, {0, 0x51}, {0, 0x58}, {3840, 0x51},
                                                             {3840, 0x58}, {3840, 0x2F}}));
    EXPECT_EQ(tracks[0][0].meta, "Master Track");
    // 400000 microseconds per quarter note is 0x061A80, stored as three big-endian bytes.
    EXPECT_EQ(tracks[0][3].meta, std::string("\x06\x1A\x80", 3));
    // Numerator 3 and denominator exponent 2 (2^2 = 4) make 3/4; 0x18 is 24 MIDI clocks per click,
    // and 8 is thirty-second notes per quarter.
    EXPECT_EQ(tracks[0][4].meta, std::string("\x03\x02\x18\x08", 4));
    EXPECT_EQ(tracks[1][0].meta, "Lead");
    EXPECT_EQ(tracks[2][0].meta, std::string(200, 'n'));
    // The 200-byte name reads back whole and the track still closes with end of track, so the
    // two-byte length did not shift the events after it.
    EXPECT_EQ(tracks[2].back().data1, 0x2F);
}

TEST_F(FileWriterTest, SectionTextPieces)
{
    // 10000 full pieces of 119 bytes plus one leftover byte, enough to push the piece index past
    // four digits.
    const std::string big(10000 * 119 + 1, 'x');
    const std::string text119(119, 'a'), text120 = std::string(119, 'b') + "c";
    for (int i = 0; i < 5; ++i) {
        song.AddTrack(i);
    }
    // Entry i goes to the i-th added track, which reads back as tracks[i + 1] behind the master
    // track. The null and the empty entries must produce no text events.
    std::vector<tagArdelMidiQBKBuffer> texts = {{text119.data(), 119}, {text120.data(), 120}, {nullptr, 0},
                                                {big.data(), static_cast<uint32_t>(big.size())}, {"", 0}};
    const auto tracks = ReadBack(ReadFile(Save(&texts)));
    ASSERT_EQ(tracks.size(), 6u);
    auto pieces = [](const std::vector<Event>& events) {
        std::vector<std::string> out;
        for (const Event& e : events) {
            if (e.status == 0xFF && e.data1 == 0x01) out.push_back(e.meta);
        }
        return out;
    };
    // A piece is "KX:", a four-digit index, ":" and at most 119 text bytes: 8 + 119 = 127, the
    // most a one-byte length holds.
    EXPECT_EQ(pieces(tracks[1]), std::vector<std::string>{"KX:0000:" + text119});
    // 120 bytes split into 119 and 1, with the second piece numbered 0001.
    EXPECT_EQ(pieces(tracks[2]), (std::vector<std::string>{"KX:0000:" + std::string(119, 'b'), "KX:0001:c"}));
    EXPECT_TRUE(pieces(tracks[3]).empty());
    EXPECT_TRUE(pieces(tracks[5]).empty());
    const std::vector<std::string> many = pieces(tracks[4]);
    ASSERT_EQ(many.size(), 10001u);
    EXPECT_EQ(many[9999], "KX:9999:" + std::string(119, 'x'));
    // Past 9999 the index is written with eight digits, so the last piece is "KX:00010000:x", 13
    // bytes.
    EXPECT_EQ(many[10000], "KX:00010000:x");
    std::string joined;
    for (const std::string& p : many) {
        EXPECT_LE(p.size(), 127u);
        // Searching from position 3 skips the colon after "KX" and finds the one ending the index,
        // whatever its width.
        joined += p.substr(p.find(':', 3) + 1);
    }
    EXPECT_EQ(joined, big);
    for (const Event& e : tracks[4]) {
        if (e.status == 0xFF && e.data1 == 0x01) {
            EXPECT_EQ(e.tick, 0u);
        }
    }
}

TEST_F(FileWriterTest, RepeatedStartAndDelayParametersAreSentOnce)
{
    CSequenceObject* track = song.AddTrack(0);
    // Two notes 200 ms apart (192 ticks), the first at 2.5 s.
    song.Note(track, {.tick = 2400, .length = 192, .lyric = {kLa}});
    song.Note(track, {.tick = 2592, .length = 192, .note = 64, .lyric = {kLa}});
    const auto tracks = ReadBack(ReadFile(Save()));
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<std::vector<int>> runs;  // per tick: the controller messages (cc, value)
    std::vector<std::pair<int, int>> messages;
    for (const Event& e : tracks[1]) {
        // Only controller messages (status 0xB0 to 0xBF) are kept: 99 and 98 select the NRPN's MSB
        // and LSB, and 6 carries its data.
        if ((e.status & 0xF0) == 0xB0) messages.emplace_back(e.data1, e.data2);
    }
    // The second note group starts right after the first one's end marker.
    size_t end = 0;
    for (size_t i = 0; i + 1 < messages.size(); ++i) {
        // Parameter LSB 127 followed by data 127 marks a group's end. The first such pair closes
        // the first note.
        if (messages[i] == std::make_pair(98, 127) && messages[i + 1] == std::make_pair(6, 127)) {
            end = i + 2;
            break;
        }
    }
    ASSERT_GT(end, 0u);
    ASSERT_LT(end + 2, messages.size());
    // The second group selects MSB 0x50 once and jumps to parameter 2, leaving out parameters 0
    // and 1. Its data 64 is the second note's number.
    EXPECT_EQ(messages[end], std::make_pair(99, 0x50)) << "CC 99 once, before the first parameter";
    EXPECT_EQ(messages[end + 1], std::make_pair(98, 2)) << "no start and no delay";
    EXPECT_EQ(messages[end + 2], std::make_pair(6, 64));
    int cc99 = 0;
    // From the second group on, CC 99 appears exactly once, so the MSB is not re-sent for later
    // parameters or the end marker.
    for (size_t i = end; i < messages.size(); ++i) cc99 += messages[i].first == 99;
    EXPECT_EQ(cc99, 1);
    // The first group keeps its start block.
    EXPECT_EQ(messages[0], std::make_pair(99, 0x50));
    EXPECT_EQ(messages[1], std::make_pair(98, 0));
}

TEST_F(FileWriterTest, DeltaLongerThanTheFieldGoesInSteps)
{
    song.Tempo(0, 500000);
    song.Tempo(0x10000000, 600000);
    song.AddTrack(0);
    const std::vector<uint8_t> image = ReadFile(Save());
    // Track 0: name, tempo at 0, time signature at 0, then the delta of 0x10000000.
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00, 0x01, 0xFF, 0x51, 0x03};
    EXPECT_NE(std::search(image.begin(), image.end(), expected.begin(), expected.end()), image.end());
    const auto tracks = ReadBack(image);
    ASSERT_FALSE(tracks.empty());
    bool found = false;
    for (const Event& e : tracks[0]) {
        found |= e.status == 0xFF && e.data1 == 0x51 && e.tick == 0x10000000u;
    }
    EXPECT_TRUE(found);
}

TEST_F(FileWriterTest, AnIndependentReaderTakesTheFile)
{
    // Uses the system python3 if present, otherwise whichever python3 the search path finds.
    const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string probe = std::string(python) + " -c 'import mido' >/dev/null 2>&1";
    // A missing interpreter or module skips the test rather than failing it.
    if (std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "python3 with mido is not installed";
    }
    song.Tempo(0, 500000);
    CSequenceObject* track = song.AddTrack(3);
    track->SetName(std::string(150, 'q'));
    song.Note(track, {.tick = 2400, .lyric = {kLa}, .vibrato = cxtest::Vibrato(1, 1, 240, 40, 60)});
    song.Dynamics(track, 2880, kCrescendo, 0, 30, 480);
    track->GetPitchBendBreakPointList()->push_back({2400, 0, 0});
    track->GetPitchBendBreakPointList()->push_back({2880, 2000, 0});
    const std::string text = "[Track]\nName=q\n";
    std::vector<tagArdelMidiQBKBuffer> texts = {{text.data(), static_cast<uint32_t>(text.size())}};
    const fs::path path = Save(&texts);
    const fs::path script = Root() / "read.py";
    // A failed assert makes the script exit non-zero, so exit status 0 means every check held,
    // including the channel of every controller message.
    std::ofstream(script) << "import sys, mido\n"
                             "f = mido.MidiFile(sys.argv[1])\n"
                             "assert f.type == 1 and f.ticks_per_beat == 480 and len(f.tracks) == 2\n"
                             "assert f.tracks[0][0].name == 'Master Track'\n"
                             "assert f.tracks[1][0].name == 'q' * 150\n"
                             "assert f.tracks[1][1].text == 'KX:0000:' + '[Track]\\nName=q\\n'\n"
                             "cc = [m for m in f.tracks[1] if m.type == 'control_change']\n"
                             "assert cc and all(m.channel == 3 for m in cc)\n"
                             "assert f.tracks[1][-1].type == 'end_of_track'\n";
    const std::string command = std::string(python) + " " + script.string() + " " + path.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(FileWriterTest, AFailedSaveLeavesTheOldFile)
{
    song.AddTrack(0);
    // A folder stands where the file should go: the new file cannot take its place.
    const fs::path taken = Root() / "taken.mid";
    // A non-empty directory at the target path cannot be replaced by a file.
    fs::create_directories(taken / "inside");
    EXPECT_EQ(writer.SaveAsFormat1(taken.c_str(), &song.sequence, nullptr), 0);
    EXPECT_NE(writer.GetErrorMessage(), "None");
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    const fs::path missing = Root() / "no" / "such" / "song.mid";
    EXPECT_EQ(writer.SaveAsFormat1(missing.c_str(), &song.sequence, nullptr), 0);
    EXPECT_FALSE(writer.GetErrorMessage().empty());
    // Nothing is left behind in the folder but what was there.
    int entries = 0;
    // Baseline count: after the following saves, only again.mid may be added.
    for (const auto& e : fs::directory_iterator(Root())) {
        (void)e;
        ++entries;
    }
    const fs::path saved = Save(nullptr, "again.mid");
    EXPECT_TRUE(fs::exists(saved));
    // Saving over an existing file in format 0 succeeds and still adds no other entry.
    EXPECT_EQ(writer.SaveAsFormat0(saved.c_str(), &song.sequence, nullptr), 1);
    int after = 0;
    for (const auto& e : fs::directory_iterator(Root())) {
        (void)e;
        ++after;
    }
    EXPECT_EQ(after, entries + 1);

    // A disk that fills midway: the old file stays byte for byte and the cause is told.
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = read(saved);
    {
        // The limit lasts for this scope only. The save that hits it must return 0 and report Disk
        // Full, while the earlier file keeps its exact bytes.
        cxtest::FileSizeLimit full(64);
        EXPECT_EQ(writer.SaveAsFormat1(saved.c_str(), &song.sequence, nullptr), 0);
    }
    EXPECT_EQ(writer.GetErrorMessage(), "Disk Full");
    EXPECT_EQ(read(saved), before);
    // A save that was killed midway leaves a file that the next save removes.
    const fs::path stale = cxtest::KilledWriterTemp(saved);
    Save(nullptr, "again.mid");
    EXPECT_FALSE(fs::exists(stale));
    for (const auto& e : fs::directory_iterator(Root())) {
        EXPECT_FALSE(cx::IsReplaceTemp(e.path().filename().string())) << e.path();
    }
}

// Tracks are encoded on several threads and written in order: the file is the same whatever
// the number of threads, each track's text is asked once with its own index, and a text source
// gives the file the array of texts gives.
TEST_F(FileWriterTest, TheFileDoesNotDependOnTheNumberOfThreads)
{
    // A three-phoneme syllable, used with kLa so that each note carries two syllables.
    const Syllable kHel{"hel", {{"h", 40}, {"e", 0}, {"l", 0}}, 0.5f};
    std::vector<CSequenceObject*> made;
    for (int t = 0; t < 7; ++t) {
        CSequenceObject* track = song.AddTrack(t);
        track->SetName("Track " + std::to_string(t));
        song.Singer(track, 0, t % 2, 0);
        // Track t has 40 + 30t notes, 240 ticks apart from tick 7680, so the tracks differ in
        // length and finish encoding at different times.
        for (int n = 0; n < 40 + 30 * t; ++n) {
            const uint32_t tick = 7680 + 240 * static_cast<uint32_t>(n);
            if (n % 8 == 0) {
                song.Dynamics(track, tick, kDynamicsMark, 40 + n % 60);
            }
            // Pitches cycle through 48 to 71. Attacks fall on every third note, vibratos with
            // delay 120 on every fifth, and dynamics marks on every eighth.
            cxtest::NoteShape note{.tick = tick, .length = 240, .note = 48 + (n + t) % 24, .lyric = {kLa, kHel}};
            note.head = n % 3 == 0 ? cxtest::Attack(0, t % 2, 50, 30) : nullptr;
            note.vibrato = n % 5 == 0 ? cxtest::Vibrato(0, 0, 480, 60, 50) : nullptr;
            note.vibratoDelay = note.vibrato ? 120 : 0;
            song.Note(track, note);
        }
        CBreakPointList* bend = track->GetPitchBendBreakPointList();
        for (uint32_t tick = 7680; tick < 7680 + 240u * 40; tick += 120) {
            // A sawtooth in steps of 40: tick 7680 gives 64 % 32 = 0, so -640 + t, rising to 600 +
            // t at the 31st step. The + t makes each track's curve differ.
            bend->push_back({tick, static_cast<int16_t>((tick / 120 % 32) * 40 - 640 + t), 0});
        }
        made.push_back(track);
    }
    std::vector<std::string> texts;
    for (int t = 0; t < 7; ++t) {
        // Texts grow by 150 bytes per track, so later texts span several 119-byte pieces. These
        // strings must outlive array, which points into them.
        texts.push_back("[Common]\nName=Track " + std::to_string(t) + "\n" + std::string(150 * t, 'a' + t));
    }
    std::vector<tagArdelMidiQBKBuffer> array;
    for (const std::string& t : texts) {
        array.push_back({t.data(), static_cast<uint32_t>(t.size())});
    }
    // One writer thread gives the reference bytes that the other thread counts must reproduce.
    writer.m_writerThreads = 1;
    const std::vector<uint8_t> one = ReadFile(Save(&array, "one.mid"));
    ASSERT_EQ(ReadBack(one).size(), 8u);
    for (unsigned threads : {2u, 3u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        writer.m_writerThreads = threads;
        std::mutex lock;
        std::vector<std::pair<size_t, CSequenceObject*>> asked;
        // The source may be called from several threads at once, so the log is mutex-guarded. It
        // returns a copy of the text for the requested index.
        const CxArdelMidiFile::TrackTextSource source = [&](size_t index, CSequenceObject* track) {
            std::lock_guard<std::mutex> hold(lock);
            asked.emplace_back(index, track);
            return texts[index];
        };
        const fs::path path = Root() / "many.mid";
        ASSERT_EQ(writer.SaveAsFormat1(path.c_str(), &song.sequence, source), 1) << writer.GetErrorMessage();
        EXPECT_TRUE(ReadFile(path) == one);
        // Calls may arrive in any order. Once sorted, each track must have been asked exactly
        // once, with its index equal to its position in made.
        std::sort(asked.begin(), asked.end());
        ASSERT_EQ(asked.size(), made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(asked[i], std::make_pair(i, made[i]));
        }
        // The array form must still give the reference bytes after each multi-threaded save.
        EXPECT_TRUE(ReadFile(Save(&array, "array.mid")) == one);
    }
}

}  // namespace
