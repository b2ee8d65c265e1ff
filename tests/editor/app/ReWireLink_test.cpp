// The editor's ReWire link: the device file record by record (order, audio, lengths that match
// what was copied, tempo list, sequence record, where and how it is written), the send states,
// the panel masks, the panel events with their action codes, following the host's position, the
// host tempo records, and the panel calls reaching a fake device through the front-panel library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/FileSizeLimit.h"
#include "support/KilledWriter.h"
#include "editor/app/ReWireDeviceFile.h"
#include "editor/app/ReWireHostPosition.h"
#include "tests/editor/app/ReWireFixture.h"

namespace {

using cxtest::Bytes;
using cxtest::WordAt;
using cxtest::Words;

// One record as ReadRecords splits it: the type word from the 8-byte header and the bytes that
// follow it. The length word is not kept because it always equals payload.size().
struct Record {
    uint32_t type;
    Bytes payload;
};

// The records of a device file; a record that runs past the end fails the test.
std::vector<Record> ReadRecords(const std::filesystem::path& path)
{
    // The whole file is read at once, so a missing file gives an empty byte vector and therefore
    // no records.
    std::ifstream in(path, std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Record> records;
    size_t at = 0;
    // Parsing continues only while a full 8-byte header (type word, then length word) remains.
    // Fewer than 8 leftover bytes end the loop short of the end, and the check after the loop
    // catches that.
    while (at + 8 <= all.size()) {
        const uint32_t type = WordAt(all, at);
        const uint32_t length = WordAt(all, at + 4);
        // A length that overruns the file is reported and then stops parsing. Without the break,
        // the payload copy below would read past the end of the buffer.
        EXPECT_LE(at + 8 + length, all.size()) << "record " << type << " runs past the end";
        if (at + 8 + length > all.size()) break;
        records.push_back({type, Bytes(all.begin() + long(at) + 8, all.begin() + long(at + 8 + length))});
        at += 8 + length;
    }
    // Every byte must belong to a whole record, so a trailing partial header and an overrunning
    // record both fail here too.
    EXPECT_EQ(at, all.size());
    return records;
}

// Lists the record types in file order, so the whole layout can be compared in one assertion.
std::vector<uint32_t> Types(const std::vector<Record>& records)
{
    std::vector<uint32_t> types;
    for (const Record& r : records) types.push_back(r.type);
    return types;
}

class ReWireLinkTest : public cxtest::ReWireTest {};

TEST_F(ReWireLinkTest, ThreeTrackDeviceFileRecordByRecord)
{
    // Track 0's audio record is expected to be 4000 bytes and equal to WaveData(0). Track 1 plays
    // with synthesis, so it gets an empty record. Track 2's record must equal WaveData(2).
    AddTrack(kPlayAfterSynthesis, 1000, 7);
    AddTrack(kPlayWithSynthesis);
    AddTrack(kPlayAfterSynthesis, 300, 9000);
    manager->SetOutputMode(2);
    // Each entry's first and last fields reappear in the tempo record as 32 times the position and
    // a thousandth of a beat per minute. For example, {480, 0, 500000} becomes 15360 and 120000,
    // that is 120 bpm from 500000 microseconds per beat. The middle field does not reach the file.
    score.tempoMap = {{480, 0, 500000}, {960, 500000, 400000}};
    ASSERT_EQ(manager->WriteDeviceFile(nullptr, nullptr), 1);

    const auto path = manager->GetDeviceFilePath();
    EXPECT_EQ(path, CacheFolder() / "cantorixwav");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file is readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing of the temporary name is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(CacheFolder()), {}), 1);

    const auto records = ReadRecords(path);
    // Records 0 and 1 are empty. Records 2 to 17 follow the tracks, the first three at 2, 3 and 4
    // and the other 13 empty. Then come the output mode (300), the tempo list (100) and the
    // sequence record (200).
    std::vector<uint32_t> expected = {0, 1, 2, 3, 4};
    for (uint32_t c = 5; c <= 17; ++c) expected.push_back(c);
    expected.insert(expected.end(), {300, 100, 200});
    ASSERT_EQ(Types(records), expected);
    EXPECT_TRUE(records[0].payload.empty());
    EXPECT_TRUE(records[1].payload.empty());
    EXPECT_EQ(records[2].payload, WaveData(0));
    EXPECT_EQ(records[2].payload.size(), 4000u);
    EXPECT_TRUE(records[3].payload.empty());
    EXPECT_EQ(records[4].payload, WaveData(2));
    for (size_t k = 5; k <= 17; ++k) EXPECT_TRUE(records[k].payload.empty()) << k;
    // The output-mode record carries the mode set above.
    EXPECT_EQ(records[18].payload, Words({2}));
    EXPECT_EQ(records[19].payload, Words({15360, 120000, 30720, 150000}));
    // The sequence record opens with the output mode (2 here; the next test reads 1 with mode 1),
    // then the words and bytes of the fixture score's image.
    EXPECT_EQ(records[20].payload, (Bytes{0x2, 0, 0, 0, 3, 0, 0, 0, 'S', 'E', 'Q'}));

    // The file goes with the manager.
    manager.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReWireLinkTest, TempoListConversionAndAnEmptyMapLeavesTheRecordOut)
{
    // Traced: {0, 0, 400000} gives position 0 and 150000 (150 bpm). {1, 0, 0} has no tempo and is
    // dropped. {10, 0, 333333} gives 320 and 180000, the fraction truncated.
    EXPECT_EQ(CReWireDeviceFile::TempoList({{480, 0, 500000}, {0, 0, 400000}, {1, 0, 0}, {10, 0, 333333}}),
              (std::vector<tagDeviceTempo>{{15360, 120000}, {0, 150000}, {320, 180000}}));
    AddTrack(kPlayWithSynthesis);
    manager->SetOutputMode(1);
    ASSERT_EQ(manager->WriteDeviceFile(nullptr, nullptr), 1);
    const auto records = ReadRecords(manager->GetDeviceFilePath());
    // 18 fixed records plus output mode and sequence. The fixture score's tempo map is left empty
    // here, so there is no type-100 record.
    ASSERT_EQ(records.size(), 18u + 2u);
    EXPECT_EQ(records[18].type, 300u);
    EXPECT_EQ(records[18].payload, Words({1}));
    EXPECT_EQ(records[19].type, 200u);
    EXPECT_EQ(WordAt(records[19].payload, 0), 0x1u);
}

// The writer over prepared WAVE files: the pieces, the callbacks between them, and a file
// shorter than its header claims.
class DeviceFileWriter : public cxtest::ReWireTest {
protected:
    // Writes a 44-byte zeroed header followed by dataBytes of k*7+1 (wrapping at 256), so the last
    // copied byte shows whether the tail arrived. The writer is handed the byte count separately
    // from the file.
    std::filesystem::path Wave(const std::string& name, uint32_t dataBytes)
    {
        const auto path = Root() / name;
        std::ofstream out(path, std::ios::binary);
        Bytes bytes(44 + dataBytes);
        for (uint32_t k = 0; k < dataBytes; ++k) bytes[44 + k] = uint8_t(k * 7 + 1);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // Progress callback: counts calls through the int behind context and returns 1 each time.
    static int Count(void* context)
    {
        ++*static_cast<int*>(context);
        return 1;
    }
};

// The data is copied in pieces of kPieceBytes with one callback between consecutive pieces, so
// callbacks equal pieces minus one. For example, mb+2 bytes makes two pieces and one callback,
// 3*mb makes three pieces and two callbacks, and 100 bytes makes one piece and none.
TEST_F(DeviceFileWriter, PiecesOfAMegabyteWithACallbackBetweenThem)
{
    const uint32_t mb = CReWireDeviceFile::kPieceBytes;
    struct Case {
        uint32_t bytes;
        int callbacks;
    };
    for (const Case& c : {Case{mb, 0}, Case{mb + 2, 1}, Case{3 * mb, 2}, Case{100, 0}}) {
        tagDeviceFileContent content;
        content.tracks = {{kPlayAfterSynthesis, Wave("t.wav", c.bytes), c.bytes}};
        int callbacks = 0;
        const auto path = Root() / "out";
        ASSERT_TRUE(CReWireDeviceFile::Write(path, content, &DeviceFileWriter::Count, &callbacks));
        EXPECT_EQ(callbacks, c.callbacks) << c.bytes;
        const auto records = ReadRecords(path);
        ASSERT_GE(records.size(), 3u);
        EXPECT_EQ(records[2].payload.size(), c.bytes);
        // For 100 bytes the last byte must be uint8_t(99*7+1) = 182, which shows the final piece
        // was copied in full.
        EXPECT_EQ(records[2].payload.back(), uint8_t((c.bytes - 1) * 7 + 1));
    }
}

TEST_F(DeviceFileWriter, AWaveShorterThanItsHeaderClaimsKeepsTheRecordsInStep)
{
    tagDeviceFileContent content;
    content.outputMode = 2;
    // 3000 bytes are claimed but only 1000 exist. The second file does not exist. The third
    // matches its count. Each record's length must equal what was actually copied, or the records
    // after it would be misread.
    content.tracks = {{kPlayAfterSynthesis, Wave("short.wav", 1000), 3000},
                      {kPlayAfterSynthesis, Root() / "missing.wav", 500},
                      {kPlayAfterSynthesis, Wave("whole.wav", 64), 64}};
    content.liveTrackMask = 0;
    const auto path = Root() / "out";
    ASSERT_TRUE(CReWireDeviceFile::Write(path, content));
    const auto records = ReadRecords(path);
    // 18 fixed records plus output mode and sequence; the content has no tempo list.
    ASSERT_EQ(records.size(), 20u);  // no tempo record
    EXPECT_EQ(records[2].payload.size(), 1000u);
    EXPECT_TRUE(records[3].payload.empty());
    EXPECT_EQ(records[4].payload.size(), 64u);
    EXPECT_EQ(records[18].type, 300u);
    EXPECT_EQ(records[19].type, 200u);
}

TEST_F(DeviceFileWriter, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const auto path = Root() / "old";
    std::ofstream(path) << "old";
    tagDeviceFileContent content;
    content.tracks = {{kPlayAfterSynthesis, Wave("t.wav", 10), 10}};
    // A write into a folder that does not exist must fail without creating anything.
    EXPECT_FALSE(CReWireDeviceFile::Write(Root() / "no-such-folder" / "out", content));
    {
        // Inside this scope the write must fail, and the old file must keep its content.
        cxtest::FileSizeLimit full(16);
        EXPECT_FALSE(CReWireDeviceFile::Write(path, content));
    }
    std::ifstream old(path);
    std::string before;
    old >> before;
    EXPECT_EQ(before, "old");
    // No replace-temporary file may be left behind by either failed write.
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
        EXPECT_FALSE(cx::IsReplaceTemp(entry.path().filename().string())) << entry.path();
    }
    // What a writer that was killed left beside the file goes at the next write.
    const auto stale = cxtest::KilledWriterTemp(path);
    // A successful write clears the stale temporary that a killed writer left beside the target.
    ASSERT_TRUE(CReWireDeviceFile::Write(path, content));
    EXPECT_FALSE(std::filesystem::exists(stale));
    // A link in place of the file is replaced, never followed.
    const auto target = Root() / "elsewhere";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, Root() / "link");
    // The write replaces the link itself with a regular file, and the file it pointed to keeps its
    // content.
    ASSERT_TRUE(CReWireDeviceFile::Write(Root() / "link", content));
    EXPECT_FALSE(std::filesystem::is_symlink(Root() / "link"));
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");

    // The score window failing to build the sequence image: nothing is written.
    score.buildOk = false;
    AddTrack(kPlayWithSynthesis);
    manager->SetOutputMode(2);
    // When the sequence image cannot be built, WriteDeviceFile returns 0 before any file exists at
    // the device path.
    EXPECT_EQ(manager->WriteDeviceFile(nullptr, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(manager->GetDeviceFilePath()));
}

TEST_F(ReWireLinkTest, MarkSendStateChanged)
{
    AddTrack(kPlayAfterSynthesis);
    struct Case {
        int state, keep, after, result;
    };
    // Each case is {state before, keep, state after, result}, applied to the master (index -1) and
    // then to track 0. State 1 always becomes 2 and returns 0. State 2 with keep returns to 1 and
    // returns 1. State 2 without keep drops to 0. State 0 stays 0.
    const Case cases[] = {{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 2, 0}, {1, 0, 2, 0}, {2, 1, 1, 1}, {2, 0, 0, 0}};
    for (const Case& c : cases) {
        manager->SetMasterSendState(c.state);
        EXPECT_EQ(manager->MarkSendStateChanged(c.keep, -1), c.result);
        EXPECT_EQ(manager->GetMasterSendState(), c.after);
        manager->GetTrackWave(0)->m_sendState = c.state;
        EXPECT_EQ(manager->MarkSendStateChanged(c.keep, 0), c.result);
        EXPECT_EQ(manager->GetTrackWave(0)->m_sendState, c.after);
    }
    // An index past the last track changes nothing and returns 0.
    EXPECT_EQ(manager->MarkSendStateChanged(1, 5), 0);  // no such track
}

TEST_F(ReWireLinkTest, NeedsDeviceFileAndCheckTracksReady)
{
    struct Case {
        const char* name;
        int master;
        int mode, rendered, send, audio;
        int needsChanged, needsAll, ready;
    };
    // NeedsDeviceFile(0) asks only about changed states (a master or track state of 2).
    // NeedsDeviceFile(1) also counts never-sent states, unsent audio and audio left on the device
    // by a track that no longer sends it. CheckTracksReady gives 1 when a track must be rendered,
    // 2 when something must be sent, and 0 otherwise. An audio state of 2 needs nothing.
    const Case cases[] = {
        {"all sent", 1, kPlayAfterSynthesis, 1, 1, 1, 0, 0, 0},
        {"master never sent", 0, kPlayAfterSynthesis, 1, 1, 1, 0, 1, 2},
        {"master changed", 2, kPlayAfterSynthesis, 1, 1, 1, 1, 1, 2},
        {"track changed", 1, kPlayAfterSynthesis, 1, 2, 1, 1, 1, 2},
        {"track never sent", 1, kPlayWithSynthesis, 0, 0, 0, 0, 1, 2},
        {"not rendered", 1, kPlayAfterSynthesis, 0, 1, 1, 0, 1, 1},
        {"audio not sent", 1, kPlayAfterSynthesis, 1, 1, 0, 0, 1, 2},
        {"off with audio on the device", 1, kPlayModeOff, 0, 1, 1, 0, 1, 2},
        {"live with audio on the device", 1, kPlayWithSynthesis, 0, 1, 1, 0, 1, 2},
        {"live, sent", 1, kPlayWithSynthesis, 0, 1, 0, 0, 0, 0},
        {"undo swapped the audio", 1, kPlayAfterSynthesis, 1, 1, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        manager->RemoveAllTrackWaves();
        // A second argument of 0 leaves the track unrendered.
        CTrackWave* wave = AddTrack(c.mode, c.rendered ? 10 : 0);
        wave->m_sendState = c.send;
        wave->m_audioSendState = c.audio;
        manager->SetMasterSendState(c.master);
        EXPECT_EQ(manager->NeedsDeviceFile(0), c.needsChanged) << c.name;
        EXPECT_EQ(manager->NeedsDeviceFile(1), c.needsAll) << c.name;
        EXPECT_EQ(manager->CheckTracksReady(), c.ready) << c.name;
    }
    // An unrendered track after one that needs sending still asks for rendering first.
    manager->RemoveAllTrackWaves();
    // The first track needs sending and the second is unrendered. The result is still 1, so a
    // rendering need wins over a send need wherever it appears.
    AddTrack(kPlayWithSynthesis)->m_sendState = 0;
    AddTrack(kPlayAfterSynthesis);
    manager->SetMasterSendState(1);
    EXPECT_EQ(manager->CheckTracksReady(), 1);
}

TEST_F(ReWireLinkTest, SendFlagsAfterLoadingAndUndo)
{
    AddTrack(kPlayAfterSynthesis, 10);
    AddTrack(kPlayWithSynthesis);
    AddTrack(kPlayModeOff);
    // Every track is marked as sent, but audio is marked only on the rendered after-synthesis
    // track.
    manager->SetTrackSendFlags(1);
    EXPECT_EQ(manager->GetTrackWave(0)->m_audioSendState, 1);
    EXPECT_EQ(manager->GetTrackWave(1)->m_audioSendState, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager->GetTrackWave(i)->m_sendState, 1);
    // Toggling swaps a track's audio state between 1 and 2 and leaves 0 untouched, so two toggles
    // restore the state.
    manager->ToggleTrackSendFlags();
    EXPECT_EQ(manager->GetTrackWave(0)->m_audioSendState, 2);
    EXPECT_EQ(manager->GetTrackWave(1)->m_audioSendState, 0);
    manager->ToggleTrackSendFlags();
    EXPECT_EQ(manager->GetTrackWave(0)->m_audioSendState, 1);
    manager->SetTrackSendFlags(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(manager->GetTrackWave(i)->m_sendState, 0);
        EXPECT_EQ(manager->GetTrackWave(i)->m_audioSendState, 0);
    }
}

TEST_F(ReWireLinkTest, PanelTrackMask)
{
    struct Case {
        int mode;
        std::vector<int> playModes;
        uint32_t mask;
    };
    // Mode 0 gives no bits. Otherwise bit i+2 is set for each track whose play mode is not -1, and
    // mode 1 also sets the low two bits. For example, mode 2 with {0, -1, 1} sets bit 2 for track
    // 0 and bit 4 for track 2, giving 0x14. The count is the number of tracks in every case.
    const Case cases[] = {
        {0, {0, 1, 0}, 0},
        {1, {0, 1, -1}, 0x3 | 0x4 | 0x8},
        {1, {-1, -1}, 0x3},
        {2, {0, -1, 1}, 0x4 | 0x10},
        {2, {-1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        manager->RemoveAllTrackWaves();
        for (int mode : c.playModes) AddTrack(mode);
        manager->SetOutputMode(c.mode);
        int count = -1;
        EXPECT_EQ(manager->GetPanelTrackMask(&count), c.mask) << c.mode;
        EXPECT_EQ(count, int(c.playModes.size()));
    }
}

TEST_F(ReWireLinkTest, PanelEventsGiveTheirActionCodes)
{
    AddTrack(kPlayAfterSynthesis, 10);
    manager->GetTrackWave(0)->m_sendState = 0;
    tagSynthesisSettings synthesis;
    settings.GetSynthesisSettings(synthesis);
    ASSERT_EQ(synthesis.sampleRate, 44100);
    struct Case {
        int event;
        int action;
    };
    // Events outside 11024 to 11036 give 11, as do 11030, 11031 at the current rate, and 11035. Of
    // the whole table, only 11030 shows a box.
    const Case cases[] = {{11024, 0}, {11025, 1}, {11026, 2}, {11027, 3}, {11029, 5}, {11030, 11},
                          {11031, 11}, {11032, 6}, {11033, 7}, {11034, 8}, {11035, 11}, {11036, 10},
                          {11023, 11}, {11037, 11}};
    for (const Case& c : cases) {
        // Only 11031 carries a rate; it passes 44100, the rate already in the settings.
        EXPECT_EQ(manager->OnPanelEvent(c.event, c.event == 11031 ? 44100 : 0, 0), c.action) << c.event;
    }
    EXPECT_EQ(m_boxes, std::vector<std::string>{"ReWire is not connected."});
    // The rate already in the settings changes nothing.
    EXPECT_TRUE(score.calls.empty());
    // Because the rate did not change, the rendered track stays synthesized.
    EXPECT_EQ(manager->IsTrackSynthesized(0), 1);
    EXPECT_EQ(manager->GetHostSampleRate(), 44100);

    // The device has the data.
    EXPECT_EQ(manager->OnPanelEvent(11028, 0, 0), 4);
    EXPECT_EQ(manager->GetMasterSendState(), 1);
    EXPECT_EQ(manager->GetTrackWave(0)->m_sendState, 1);
    EXPECT_EQ(manager->GetTrackWave(0)->m_audioSendState, 1);

    // Another host rate: play stops, the setting follows, every track must be rendered again.
    EXPECT_EQ(manager->OnPanelEvent(11031, 48000, 0), 11);
    settings.GetSynthesisSettings(synthesis);
    EXPECT_EQ(synthesis.sampleRate, 48000);
    EXPECT_EQ(manager->GetSampleRate(), 48000u);
    EXPECT_EQ(manager->IsTrackSynthesized(0), 0);
    // The rate change stops play on the score window before its button is updated.
    EXPECT_EQ(score.calls, (std::vector<std::string>{"stop", "button"}));
}

TEST(ReWireHostPosition, SmallStepsGatherUntilTheThreshold)
{
    struct Case {
        uint32_t samples;
        bool playing, panelPlaying;
        CReWireHostPosition::Step step;
    };
    const Case cases[] = {
        {0, true, true, {false, false}},         // no change
        {3, true, true, {false, false}},         // three samples away: nothing yet
        {4000, true, true, {false, false}},      // 3997 gathered
        {4413, true, true, {false, true}},       // 4410 reached: a notice, no seek
        {4413, true, true, {false, false}},
        {20000, true, true, {true, true}},       // a jump: seek and notice
        {30000, true, false, {false, true}},     // the panel transport is not playing: no seek
        {30001, false, false, {false, true}},    // not playing: every change is told
        {30001, false, false, {false, false}},
    };
    // One follower runs through all the cases, so each result depends on the position the previous
    // case left. Repeating a position reports nothing.
    CReWireHostPosition follower;
    for (const Case& c : cases) EXPECT_EQ(follower.Follow(c.samples, c.playing, c.panelPlaying), c.step) << c.samples;
}

TEST_F(ReWireLinkTest, HostPositionWhileStoppedIsPostedToTheScoreWindow)
{
    // The path points to nothing, but events are still handled and posted to the score target.
    manager->OpenPanel(&scoreTarget, "/nonexistent/quorl.dll");
    // 15360 ticks at 120 bpm: 480 clocks.
    EXPECT_EQ(manager->OnPanelEvent(11026, 15360, 120000), 2);
    cx::ThreadMessage message;
    ASSERT_TRUE(NextEvent(message, 100));
    EXPECT_EQ(message.message, 1224u);
    EXPECT_EQ(message.wParam, 5u);
    EXPECT_EQ(message.lParam, 480);
    // Without the follow flag nothing moves.
    score.following = false;
    EXPECT_EQ(manager->OnPanelEvent(11026, 30720, 120000), 2);
    // With following off the event still returns 2, but nothing is posted within 50 ms.
    EXPECT_FALSE(NextEvent(message, 50));
}

TEST_F(ReWireLinkTest, HostTemposAreKeptOncePerChangeAndAZeroTempoIsIgnored)
{
    // Stored values are the inverse of the device file's: the position divided by 32 and
    // 60,000,000,000 divided by the tempo. For example, 30720 at 150000 becomes 960 at 400000, and
    // 90000 gives 666666.67, truncated.
    manager->RecordHostTempo(0, 120000);
    manager->RecordHostTempo(15360, 120000);  // the same tempo: nothing
    manager->RecordHostTempo(30720, 0);       // no meaning: nothing
    manager->RecordHostTempo(30720, 150000);
    manager->RecordHostTempo(46080, 90000);
    ASSERT_EQ(manager->GetHostTempoCount(), 3);
    EXPECT_EQ(manager->GetHostTempo(0)->position, 0u);
    EXPECT_EQ(manager->GetHostTempo(0)->tempo, 500000u);
    EXPECT_EQ(manager->GetHostTempo(1)->position, 960u);
    EXPECT_EQ(manager->GetHostTempo(1)->tempo, 400000u);
    EXPECT_EQ(manager->GetHostTempo(2)->tempo, 666666u);
    // Out-of-range indices on either side give nullptr rather than failing.
    EXPECT_EQ(manager->GetHostTempo(3), nullptr);
    EXPECT_EQ(manager->GetHostTempo(-1), nullptr);
    manager->ClearHostTempos();
    EXPECT_EQ(manager->GetHostTempoCount(), 0);
}

TEST_F(ReWireLinkTest, PanelCallsReachTheDeviceAndItsNoticesComeBack)
{
    CreateDevice();
    ASSERT_EQ(manager->OpenPanel(&scoreTarget, "quorl.dll"), 1);
    ASSERT_TRUE(DeviceConnected());
    AddTrack(kPlayAfterSynthesis, 10);
    AddTrack(kPlayWithSynthesis);
    manager->SetTrackVolume(0, 0);
    manager->SetTrackPan(1, 64);
    manager->SetOutputMode(2);
    // Drains the commands the volume, pan and mode setters sent, so the next read holds only what
    // the tracks send.
    Commands(300);  // what the setters sent

    // The device file, with each track's mixer data, then its path.
    ASSERT_EQ(manager->SendTracksToHost(), 1);
    const std::string path = manager->GetDeviceFilePath().string();
    Bytes pathCommand = Words({100});
    pathCommand.insert(pathCommand.end(), path.begin(), path.end());
    pathCommand.push_back(0);
    const auto sent = Commands();
    ASSERT_EQ(sent.size(), 4u);
    // The second word is 2 for track 0 and 3 for track 1, the same offset the tracks have among
    // the file's records.
    EXPECT_EQ(WordAt(sent[0], 0), 106u);
    EXPECT_EQ(WordAt(sent[0], 4), 2u);
    EXPECT_EQ(WordAt(sent[1], 0), 106u);
    EXPECT_EQ(WordAt(sent[1], 4), 3u);
    EXPECT_EQ(sent[2], Words({102}));
    // The path command is 100 followed by the device file path with a terminating zero byte.
    EXPECT_EQ(sent[3], pathCommand);
    EXPECT_EQ(ReadRecords(path).size(), 20u);  // no tempo map

    // The device loaded it.
    Notify(Words({1013}));
    cx::ThreadMessage event;
    ASSERT_TRUE(NextEvent(event));
    EXPECT_EQ(event.message, 11028u);
    EXPECT_EQ(manager->OnPanelEvent(int(event.message), uint32_t(event.wParam), event.lParam), 4);
    EXPECT_EQ(manager->NeedsDeviceFile(1), 0);
    // With nothing left to send, the call still returns 1 but emits no command within the wait.
    EXPECT_EQ(manager->SendTracksToHost(), 1);  // nothing to send now
    EXPECT_TRUE(Commands(200).empty());

    // The play-mode record and the live-track mask.
    tagSystemSettings system;
    settings.GetSystemSettings(system);
    system.playWait = 1500;
    system.chasePlay = 0;
    settings.SetSystemSettings(system);
    manager->SendPlayMode();
    manager->SendPlayWithSynthesisMask();
    const tagMidiStreamSettings midi;
    const tagAudioSettings audio;
    // playWait and chasePlay come from the system settings just saved. The trailing words come
    // from default-constructed MIDI stream and audio settings.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{
                              Words({105, 1500, 200, 0, 0, uint32_t(midi.presend), uint32_t(midi.dynamicsReso),
                                     uint32_t(midi.vibratoDepthReso), uint32_t(midi.vibratoRateReso),
                                     uint32_t(audio.latency), uint32_t(midi.format)}),
                              Words({109, 0x2})}));

    // The device goes: the next call brings 11030 and its message.
    RWDComDestroyImp(m_port);
    m_port = 0;
    // With the port gone, the send fails and 11030 is posted. Handling it returns 11 and shows the
    // not-connected box.
    manager->SendPlayWithSynthesisMask();
    ASSERT_TRUE(NextEvent(event));
    EXPECT_EQ(event.message, 11030u);
    EXPECT_EQ(manager->OnPanelEvent(int(event.message), 0, 0), 11);
    EXPECT_EQ(m_boxes.back(), "ReWire is not connected.");
}

TEST_F(ReWireLinkTest, WithoutThePanelSendingFailsAsCannotOpenReWire)
{
    AddTrack(kPlayWithSynthesis);
    manager->SetOutputMode(2);
    // With no panel opened, sending fails and records play error kind 1.
    EXPECT_EQ(manager->SendDeviceFile(), 0);
    EXPECT_EQ(manager->GetPlayErrorKind(), 1);
}

}  // namespace
