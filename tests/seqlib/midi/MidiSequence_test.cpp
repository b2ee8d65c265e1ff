// Standard MIDI Files made by the test: chunk location, track parsing with running status and
// meta events, the missing end of track, merging, time, filters, and files that lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SmfBuilder.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/midi/GlobalBuffer.h"
#include "seqlib/midi/MidiSequence.h"

namespace {

using cxtest::Bytes;
using cxtest::Cat;
using cxtest::kEndOfTrack;
using cxtest::Smf;

// Holds one read event's delta, status and data bytes, so that whole event lists can be compared
// with one EXPECT_EQ.
struct Ev {
    uint32_t delta;
    uint8_t status, data1, data2;
    bool operator==(const Ev&) const = default;
};

// Lets gtest print a differing event with its status and data in hexadecimal and its delta in
// decimal.
std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    return os << "{" << e.delta << " " << std::hex << int(e.status) << " " << int(e.data1) << " " << int(e.data2)
              << std::dec << "}";
}

// Reads a bare track body to its end and returns its events. The code that ended the read goes
// through lastError, so a test can check both what came out and why reading stopped.
std::vector<Ev> TrackEvents(const Bytes& body, int* lastError)
{
    CxMidiTrack t;
    t.Attach(body.data(), static_cast<uint32_t>(body.size()));
    std::vector<Ev> out;
    tagEvent e;
    while (t.GetEvent(&e)) {
        out.push_back({e.delta, e.status, e.data1, e.data2});
    }
    *lastError = t.GetLastError();
    return out;
}

// Each case lists the events read before the stop and the stop code. Some cases check that a
// missing end of track still ends cleanly after a complete last event, while any cut or malformed
// event stops as an invalid file.
TEST(MidiTrack, ParsesEventsAndEnds)
{
    struct Case {
        const char* name;
        Bytes body;
        std::vector<Ev> events;
        int endCode;
    };
    const std::vector<Case> cases = {
        {"running status", Cat({{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40}, kEndOfTrack}),
         {{0, 0x90, 0x3C, 0x40}, {0, 0x90, 0x3E, 0x40}, {0, 0xFF, 0x2F, 0}}, kSmfEndOfTrack},
        {"two-byte messages run on", Cat({{0x00, 0xC0, 0x05, 0x10, 0x06}, kEndOfTrack}),
         {{0, 0xC0, 5, 0}, {16, 0xC0, 6, 0}, {0, 0xFF, 0x2F, 0}}, kSmfEndOfTrack},
        {"cut inside a meta event", {0x00, 0xFF, 0x03, 0x05, 'a', 'b'}, {}, kSmfInvalidFile},
        {"running status without a status", {0x00, 0x3C, 0x40}, {}, kSmfInvalidFile},
        {"last event of two bytes, no end of track", {0x00, 0x90, 0x3C, 0x40, 0x00, 0xC0, 0x05},
         {{0, 0x90, 0x3C, 0x40}, {0, 0xC0, 5, 0}}, kSmfEndOfTrack},
        {"last running-status event, no end of track", {0x00, 0xC0, 0x05, 0x00, 0x06},
         {{0, 0xC0, 5, 0}, {0, 0xC0, 6, 0}}, kSmfEndOfTrack},
        {"message cut short", {0x00, 0x90, 0x3C}, {}, kSmfInvalidFile},
        {"delta of five bytes", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}, {}, kSmfInvalidFile},
        {"delta with nothing after it", {0x00, 0x90, 0x3C, 0x40, 0x83}, {{0, 0x90, 0x3C, 0x40}}, kSmfInvalidFile},
        {"system status 0xF2 is not allowed", {0x00, 0xF2, 0x01, 0x02}, {}, kSmfInvalidFile},
        {"system exclusive clears running status",
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x3C, 0x00}, {{0, 0x90, 0x3C, 0x40}, {0, 0xF0, 0, 0}},
         kSmfInvalidFile},
        {"long delta", Cat({{0x83, 0x60, 0x80, 0x3C, 0x00}, kEndOfTrack}), {{480, 0x80, 0x3C, 0}, {0, 0xFF, 0x2F, 0}},
         kSmfEndOfTrack},
    };
    // The code starts at -5, so a track that never set its error would show up as a mismatch.
    for (const Case& c : cases) {
        int code = -5;
        EXPECT_EQ(TrackEvents(c.body, &code), c.events) << c.name;
        EXPECT_EQ(code, c.endCode) << c.name;
    }
}

// Channel 1 (status 0x91) is filtered out. The next event keeps its own delta of 0x10, while the
// track's tick position still counts the skipped event. The note after the end of track must never
// be read.
TEST(MidiTrack, EndOfTrackStaysEndedAndChannelFilterSkips)
{
    Bytes body = Cat({{0x00, 0x91, 0x3C, 0x40, 0x10, 0x92, 0x3E, 0x40}, kEndOfTrack, {0x00, 0x90, 1, 1}});
    CxMidiTrack t;
    t.Attach(body.data(), static_cast<uint32_t>(body.size()));
    t.SetChannelFilter(1, 0);
    tagEvent e;
    ASSERT_EQ(t.GetEvent(&e), 1);
    EXPECT_EQ(e.status, 0x92);
    EXPECT_EQ(e.delta, 0x10u);              // its own delta
    EXPECT_EQ(t.GetTickPosition(), 0x10u);  // skipped events still count
    ASSERT_EQ(t.GetEvent(&e), 1);
    EXPECT_EQ(e.status, 0xFF);
    EXPECT_EQ(t.GetEvent(&e), 0);  // nothing after the end of track is read
    EXPECT_EQ(t.GetLastError(), kSmfEndOfTrack);
    EXPECT_EQ(t.GetChannelFilter(1), 0);
    // Channel 32 is out of range and reads as 0.
    EXPECT_EQ(t.GetChannelFilter(32), 0);
    // After setting with -1 and 1, channel 1 reads as on again.
    t.SetChannelFilter(-1, 1);
    EXPECT_EQ(t.GetChannelFilter(1), 1);
}

// The quick walk over channel messages finds the non-channel events a full read finds, at the
// same ticks, and stops with the same code: on every prefix of a body that mixes running
// status, long deltas, system exclusive and meta events, and on broken bodies.
TEST(MidiTrack, NonChannelEventsAsTheFullReadFindsThem)
{
    // A non-channel event as both walks see it: status, type byte (data1), length and the track
    // tick after reading it.
    struct Found {
        uint8_t status, type;
        uint32_t length, tick;
        bool operator==(const Found&) const = default;
    };
    // Walks a body either with the quick non-channel reader or with the full reader, keeping only
    // events with status 0xF0 and above. The final code and tick go through the pointers, so the
    // two walks can also be compared on how they stop.
    auto walk = [](const Bytes& body, bool quick, int* code, uint32_t* tick) {
        CxMidiTrack t;
        t.Attach(body.data(), static_cast<uint32_t>(body.size()));
        std::vector<Found> out;
        tagEvent e;
        while (quick ? t.GetNonChannelEvent(&e) : t.GetEvent(&e)) {
            if (e.status >= 0xF0) {
                out.push_back({e.status, e.data1, e.length, t.GetTickPosition()});
            }
        }
        *code = t.GetLastError();
        *tick = t.GetTickPosition();
        return out;
    };
    // A linear congruential generator with a fixed seed of 1 picks the 120 events, so the mixed
    // body is the same on every run.
    Bytes mixed;
    uint32_t random = 1;
    for (int n = 0; n < 120; ++n) {
        // Running status only right after a channel message: system and meta events clear it.
        const Bytes events[] = {
            {0x00, 0xB0, 0x63, 0x50, 0x05, 0x62, 0x10},              // control changes
            {0x83, 0x60, 0x91, 0x3C, 0x40, 0x00, 0x3E, 0x40},        // two-byte delta, notes
            {0x81, 0x80, 0x80, 0x00, 0xC1, 0x07, 0x00, 0x08},        // four-byte delta, program changes
            {0x00, 0xD2, 0x20, 0x81, 0x00, 0x21},                    // channel pressure
            {0x10, 0xFF, 0x01, 0x03, 'K', 'X', ':'},                 // text event
            {0x00, 0xF0, 0x02, 0x7E, 0xF7},                          // system exclusive
            {0x00, 0xE0, 0x00, 0x40},                                // pitch bend
            {0x81, 0x80, 0x80, 0x00, 0xA3, 0x3C, 0x10},              // four-byte delta, key pressure
        };
        // The well-known ANSI C rand constants. Bits 16 and up pick one of the eight events.
        random = random * 1103515245 + 12345;
        const Bytes& e = events[(random >> 16) % 8];
        mixed.insert(mixed.end(), e.begin(), e.end());
    }
    // The end of track goes on last, so the full body ends normally while its prefixes stop at
    // every possible cut.
    mixed = Cat({mixed, kEndOfTrack});
    std::vector<std::pair<std::string, Bytes>> bodies;
    // Every length from 0 up to the whole body, so a cut falls inside every kind of event and
    // delta.
    for (size_t size = 0; size <= mixed.size(); ++size) {
        bodies.push_back({"prefix of " + std::to_string(size), Bytes(mixed.begin(), mixed.begin() + size)});
    }
    bodies.push_back({"delta of five bytes", Cat({{0x00, 0x90, 1, 2, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 2, 0, 0, 0}, kEndOfTrack})});
    bodies.push_back({"data without a status", {0x00, 0x3C, 0x40, 0x00, 0x3C, 0x40, 0x00, 0x00, 0x00}});
    bodies.push_back({"status 0xF2 among messages", {0x00, 0x90, 1, 2, 0x00, 0x80, 1, 2, 0x00, 0xF2, 1, 2, 0, 0, 0}});
    bodies.push_back({"data after the end of track", Cat({{0x00, 0x90, 1, 2}, kEndOfTrack, {0x00, 0x90, 1, 2, 0, 0x90, 1, 2}})});
    // Each delta of four bytes 0xFF 0xFF 0xFF 0x7F is 2^28 - 1 ticks. Twenty of them go past 2^32,
    // so both walks must agree on the tick where counting stops.
    Bytes late;
    for (int n = 0; n < 20; ++n) {
        late.insert(late.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 2});  // 20 x 2^28 ticks
    }
    bodies.push_back({"ticks stop at the limit", Cat({late, {0x00, 0xFF, 0x01, 0x00}, kEndOfTrack})});
    // Both walks must match on the found events, the stop code and the final tick.
    for (const auto& [name, body] : bodies) {
        int fullCode = -5, quickCode = -5;
        uint32_t fullTick = 0, quickTick = 0;
        EXPECT_EQ(walk(body, true, &quickCode, &quickTick), walk(body, false, &fullCode, &fullTick)) << name;
        EXPECT_EQ(quickCode, fullCode) << name;
        EXPECT_EQ(quickTick, fullTick) << name;
    }
}

// Offsets follow the standard header: "MThd", a 4-byte length, format, track count and division
// make 14 bytes. Byte 21 is the low byte of the first track's length, byte 7 the low byte of the
// header length, byte 4 its high byte, and byte 11 the low byte of the track count.
TEST(MidiSequence, ChunksOfLyingFilesAreRefused)
{
    const Bytes track = Cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack});
    Bytes longChunk = Smf(1, 480, {track});
    longChunk[14 + 7] = 0x40;  // the track says it is longer than the file
    Bytes shortHeader = Smf(0, 480, {track});
    shortHeader[7] = 5;
    Bytes hugeHeader = Smf(0, 480, {track});
    hugeHeader[4] = 0x7F;
    Bytes noTrack = Smf(0, 480, {});
    noTrack[11] = 1;
    // Each case gives the result of ReadChunks and how many tracks it must find.
    struct Case {
        const char* name;
        Bytes image;
        int result;
        int tracks;
    };
    const std::vector<Case> cases = {
        {"format 0", Smf(0, 480, {track}), kSmfNone, 1},
        {"format 1 with two tracks", Smf(1, 96, {track, track}), kSmfNone, 2},
        {"more tracks declared than present", Smf(1, 480, {track}, 3), kSmfNone, 1},
        {"fewer declared than present", Smf(1, 480, {track, track}, 1), kSmfNone, 1},
        {"unknown chunk passed over", Cat({Smf(1, 480, {}, 1), {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2}, {'M', 'T', 'r', 'k', 0, 0, 0, 8}, track}), kSmfNone, 1},
        {"SMPTE division", Smf(0, 0xE728, {track}), kSmfNone, 1},
        {"track chunk longer than the file", longChunk, kSmfInvalidFile, 0},
        {"header shorter than six bytes", shortHeader, kSmfInvalidFile, 0},
        {"header longer than the file", hugeHeader, kSmfInvalidFile, 0},
        {"no track chunk", noTrack, kSmfInvalidFile, 0},
        {"division 0", Smf(0, 0, {track}), kSmfInvalidFile, 0},
        {"format 3", Smf(3, 480, {track}), kSmfInvalidFile, 0},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kSmfInvalidFile, 0},
        {"cut inside the header", Bytes{'M', 'T', 'h', 'd', 0, 0}, kSmfInvalidFile, 0},
    };
    // A refused file is expected to report 0 tracks.
    for (const Case& c : cases) {
        CxMidiSequence s;
        s.Create(c.image.data(), static_cast<uint32_t>(c.image.size()));
        EXPECT_EQ(s.ReadChunks(), c.result) << c.name;
        EXPECT_EQ(s.GetNumTracks(), c.tracks) << c.name;
    }
}

// Reads the merged sequence to its end. The deltas are relative to the previous merged event, not
// to each event's own track.
std::vector<Ev> Merged(CxMidiSequence& s)
{
    std::vector<Ev> out;
    tagEvent e;
    while (s.GetEvent(&e)) {
        out.push_back({e.delta, e.status, e.data1, e.data2});
    }
    return out;
}

// Track a has a note at 0 and its off at 480. Track b has a note at 0 and its off at 240 (0x81
// 0x70). Merged, b's off comes 240 after the start, and a's off comes 240 after b's end of track.
// At the standard default tempo of 500000 us per quarter, 480 ticks are 500 ms.
TEST(MidiSequence, MergesTracksInTimeOrder)
{
    const Bytes a = Cat({{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00}, kEndOfTrack});
    const Bytes b = Cat({{0x00, 0x91, 0x40, 0x40, 0x81, 0x70, 0x81, 0x40, 0x00}, kEndOfTrack});
    const Bytes image = Smf(1, 480, {a, b});
    CxMidiSequence s;
    s.Create(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(s.ReadChunks(), kSmfNone);
    EXPECT_EQ(Merged(s), (std::vector<Ev>{{0, 0x90, 0x3C, 0x40},
                                          {0, 0x91, 0x40, 0x40},
                                          {240, 0x81, 0x40, 0},
                                          {0, 0xFF, 0x2F, 0},
                                          {240, 0x80, 0x3C, 0},
                                          {0, 0xFF, 0x2F, 0}}));
    EXPECT_EQ(s.GetLastResult(), kSmfEndOfFile);
    EXPECT_EQ(s.GetTickPosition(), 480u);
    EXPECT_EQ(s.GetSequenceTime(), 500u);

    // Filters: channel 1 out, note-offs out (a note-on of velocity 0 counts as one).
    s.SeekToBegin();
    // Bit 1 cleared removes channel 1. Turning off 0x80 also removes b's 0x81 off, and turning off
    // 0xFF removes both ends of track.
    s.SetChannelFilter(0xFFFD);
    s.SetMessageFilter(0x80, 0);
    s.SetMessageFilter(0xFF, 0);
    EXPECT_EQ(Merged(s), (std::vector<Ev>{{0, 0x90, 0x3C, 0x40}}));
    EXPECT_EQ(s.GetChannelFilter(), 0xFFFD);

    s.SetChannelFilter(0xFFFF);
    s.SetMessageFilter(0x80, 1);
    s.SetMessageFilter(0xFF, 1);
    s.SeekToBegin();
    // Muting track 0 leaves track b's note-on, note-off and end of track.
    s.SetMute(0, 1);
    EXPECT_EQ(Merged(s).size(), 3u);  // only the second track
    s.SetMuteAll(0);
    s.SeekToBegin();
    tagEvent e;
    ASSERT_EQ(s.GetEvent(&e), 1);
    // The copy is made after one event has been read, and both must give the same remaining
    // events.
    CxMidiSequence copy;
    ASSERT_EQ(copy.Create(s), 1);  // goes on from the same place
    EXPECT_EQ(Merged(copy), std::vector<Ev>(Merged(s)));
}

// 0x07A120 is 500000 and 0x0F4240 is 1000000. Each step is checked after one event: tempo, time
// signature, the note at 480 ticks (500 ms), its off one tick later (501), the new tempo, then 480
// ticks at 1000000 us per quarter, which add 1000 ms.
TEST(MidiSequence, TempoAndTimeWithCarry)
{
    // Tempo 500000 at 0; 480 ticks give 500 ms; then one tick gives 1 ms and 20/480 carried.
    const Bytes t = Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
                          0x83, 0x60, 0x90, 0x3C, 0x40},
                         {0x01, 0x80, 0x3C, 0x00},
                         {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40},
                         {0x83, 0x60, 0x90, 0x3C, 0x40},
                         kEndOfTrack});
    const Bytes image = Smf(0, 480, {t});
    CxMidiSequence s;
    s.Create(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(s.ReadChunks(), kSmfNone);
    const struct {
        uint32_t ms;
        uint32_t tempo;
    } steps[] = {{0, 500000}, {0, 500000}, {500, 500000}, {501, 500000}, {501, 1000000}, {1501, 1000000}};
    for (const auto& step : steps) {
        tagEvent e;
        ASSERT_EQ(s.GetEvent(&e), 1);
        EXPECT_EQ(s.GetSequenceTime(), step.ms);
        EXPECT_EQ(s.GetSequenceTempo(), step.tempo);
    }
    // The read time signature has numerator 3, and seeking back restores 4 along with the 500000
    // tempo.
    EXPECT_EQ(s.GetTimeSig()[0], 3);
    s.SeekToBegin();
    EXPECT_EQ(s.GetTimeSig()[0], 4);
    EXPECT_EQ(s.GetSequenceTempo(), 500000u);
}

// The bad track's text event claims 16 bytes but holds 1. The merge fails before returning even
// the good track's note at tick 0.
TEST(MidiSequence, InvalidTrackStopsTheMerge)
{
    const Bytes good = Cat({{0x00, 0x90, 0x3C, 0x40}, kEndOfTrack});
    const Bytes bad = {0x00, 0xFF, 0x01, 0x10, 'x'};
    const Bytes image = Smf(1, 480, {good, bad});
    CxMidiSequence s;
    s.Create(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(s.ReadChunks(), kSmfNone);
    tagEvent e;
    EXPECT_EQ(s.GetEvent(&e), 0);
    EXPECT_EQ(s.GetLastResult(), kSmfInvalidFile);
    // The sequence took room for its two tracks only, so a third is refused, and index 2 has no
    // track.
    EXPECT_EQ(s.AddNewTrack(good.data(), 4), nullptr);  // no more than prepared
    EXPECT_EQ(s.GetTrack(2), nullptr);
}

// Unknown codes read as "None", both for sequence codes and for buffer errors.
TEST(MidiSequence, Messages)
{
    EXPECT_STREQ(CxMidiSequence::GetSMFMessage(42), "None");
    EXPECT_STREQ(CxMidiSequence::GetSMFMessage(-1), "Internal Error");
    EXPECT_STREQ(CxMidiSequence::GetSMFMessage(7), "End Of Track");
    EXPECT_STREQ(CxGlobalBuffer::GetErrorMessage(2), "File Not Found");
    EXPECT_STREQ(CxGlobalBuffer::GetErrorMessage(99), "None");
}

// Gives each test a directory under Root() for its files.
class GlobalBufferTest : public cxtest::TestMachineRoot {};

// An empty file and a missing one both give null, with error 0 and 2. The 13-byte file reads
// whole. Detach hands the bytes over and leaves the buffer null. A size of 0 is refused, and a
// size of 8 gives a buffer whose last byte reads 0.
TEST_F(GlobalBufferTest, ReadsWholeFiles)
{
    const auto empty = Root() / "empty.mid";
    std::ofstream(empty).close();
    CxGlobalBuffer b;
    EXPECT_EQ(b.Create(empty.string(), 0), nullptr);
    EXPECT_EQ(b.GetLastError(), 0);
    EXPECT_EQ(b.Create((Root() / "missing.mid").string(), 0), nullptr);
    EXPECT_EQ(b.GetLastError(), 2);
    const auto full = Root() / "song.mid";
    std::ofstream(full, std::ios::binary) << "MThd-and-more";
    ASSERT_NE(b.Create(full.string(), 0), nullptr);
    EXPECT_EQ(b.GetSize(), 13u);
    EXPECT_EQ(b.GetBuffer()[4], '-');
    auto taken = b.Detach();
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(taken[0], 'M');
    EXPECT_EQ(b.Create(0, 0, 1), nullptr);
    ASSERT_NE(b.Create(8, 0, 1), nullptr);
    EXPECT_EQ(b.GetBuffer()[7], 0);
}

}  // namespace
