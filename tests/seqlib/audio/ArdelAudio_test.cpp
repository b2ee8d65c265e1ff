// The audio-file class: the chunk map of WAVE files from elsewhere, refused and damaged files,
// saving a changed buffer (format once, cue points and lists dropped, other chunks kept in
// order), saving that survives a kill, the buffer mixdown, and the one-buffer player on the
// capture device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CaptureWaveOut.h"
#include "platform/MessageQueue.h"
#include "platform/ReplaceFile.h"
#include "platform/TestMachineRoot.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/ArdelAudio.h"
#include "seqlib/model/ByteOrder.h"
#include "support/FileSizeLimit.h"

namespace {

// One RIFF chunk as Riff writes it; form goes before data and is counted in the chunk size, which
// is what a LIST chunk needs.
struct Chunk {
    std::string id;
    std::vector<uint8_t> data;
    std::string form = {};  // for "LIST"
};

// Appends x little-endian: 0x12345678 gives the bytes 78 56 34 12.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

// Appends x little-endian: 0x1234 gives 34 12.
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// A PCM format body (tag 1, channels, rate, byte rate, block align, bits), then padded with zeros
// or cut to size bytes: 18 adds a zero extra-size field, 14 cuts off the bits field.
std::vector<uint8_t> Fmt(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16)
{
    std::vector<uint8_t> v;
    // Block align rounds bits up to whole bytes per channel: 12-bit mono gives 2, 24-bit stereo
    // gives 6.
    const uint16_t align = static_cast<uint16_t>((bits + 7) / 8 * channels);
    Put16(v, 1);
    Put16(v, channels);
    Put32(v, rate);
    Put32(v, rate * align);
    Put16(v, align);
    Put16(v, bits);
    v.resize(size);
    return v;
}

// 16-bit samples as little-endian bytes; negative values go through their two's-complement bit
// pattern.
std::vector<uint8_t> Samples(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> v;
    for (int16_t x : s) {
        Put16(v, static_cast<uint16_t>(x));
    }
    return v;
}

// A RIFF file of the chunks; riffExtra is added to the RIFF size field.
std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, const char* form = "WAVE", int32_t riffExtra = 0)
{
    std::vector<uint8_t> body(form, form + 4);
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        Put32(body, static_cast<uint32_t>(c.data.size() + c.form.size()));
        body.insert(body.end(), c.form.begin(), c.form.end());
        body.insert(body.end(), c.data.begin(), c.data.end());
    }
    std::vector<uint8_t> file{'R', 'I', 'F', 'F'};
    // The RIFF size counts the form type and every chunk but not the 8-byte RIFF header; riffExtra
    // lets a test claim more than the file holds.
    Put32(file, static_cast<uint32_t>(body.size() + riffExtra));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::string Id(uint32_t id)
{
    // The four characters of the id in memory order, which on a little-endian host is their order
    // in the file.
    return std::string(reinterpret_cast<const char*>(&id), 4);
}

// n values start, start + step, and so on; the cast to int16_t wraps anything outside its range.
std::vector<int16_t> Ramp(size_t n, int start, int step)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<int16_t>(start + static_cast<int>(i) * step);
    }
    return v;
}

// A memory buffer holding mono 16-bit samples.
void Fill(CWaveBuffer& b, const std::vector<int16_t>& samples, uint32_t rate = 44100)
{
    // A failed ASSERT here returns only from Fill, not from the calling test.
    ASSERT_EQ(b.Create(4096), 1);
    b.SetWaveInfo(1, 16, rate);
    ASSERT_EQ(b.AddSample(samples.data(), static_cast<uint32_t>(samples.size())), samples.size());
}

std::vector<int16_t> Contents(CWaveBuffer& b)
{
    // GetSize is in bytes but ReadSample counts sample units, so out.size() * 2 / unit size fills
    // out for mono (unit 2) and stereo (unit 4) alike.
    std::vector<int16_t> out(b.GetSize() / 2);
    b.MoveTo(0);
    b.ReadSample(out.data(), static_cast<uint32_t>(out.size() * 2 / b.GetSampleUnitSize()));
    return out;
}

class ArdelAudioTest : public cxtest::TestMachineRoot {
protected:
    std::string Path(const char* name = "take.wav") const { return (Root() / name).string(); }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> Ids(const CxArdelAudio& a)
    {
        std::vector<std::string> ids;
        for (const CHUNK_INFO& c : a.GetChunkMap()) {
            // Ids come in the order of the chunk map, which is the order in the file.
            ids.push_back(Id(c.id));
        }
        return ids;
    }
};

TEST_F(ArdelAudioTest, SavingKeepsForeignChunksDropsCuesAndWritesTheFormatOnce)
{
    const std::vector<uint8_t> junk{'j', 'u', 'n', 'k', '!'};
    const std::vector<uint8_t> smpl(36, 0x5A);
    // The 18-byte format follows a JUNK chunk of odd size; the LIST chunk carries form INFO and
    // one INAM entry.
    Write(Path(), Riff({{"JUNK", junk},
                        {"fmt ", Fmt(1, 22050, 16, 18)},
                        {"LIST", {'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0}, "INFO"},
                        {"data", Samples(Ramp(100, -50, 1))},
                        {"cue ", std::vector<uint8_t>(28, 1)},
                        {"smpl", smpl}}));
    CxArdelAudio audio;
    ASSERT_EQ(audio.Load(Path()), 1);
    EXPECT_EQ(Ids(audio), (std::vector<std::string>{"JUNK", "fmt ", "LIST", "data", "cue ", "smpl"}));
    // The LIST chunk's form type is kept in its map entry.
    EXPECT_EQ(audio.GetChunkMap()[2].form, MakeFourCC("INFO"));
    EXPECT_EQ(audio.GetFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(audio.GetNumSamples(), 100u);

    CWaveBuffer buffer;
    ASSERT_EQ(audio.ReadWave(&buffer, 1, 0), 1);
    EXPECT_EQ(buffer.IsLoaded(), 1);
    // A buffer just read counts as unchanged.
    EXPECT_EQ(buffer.GetModify(), 0);
    EXPECT_EQ(buffer.GetSampleRate(), 22050u);
    EXPECT_EQ(Contents(buffer), Ramp(100, -50, 1));

    const auto more = Ramp(40, 7, 3);
    // Appending 40 samples changes the buffer, so the save writes new data.
    buffer.AddSample(more.data(), 40);
    ASSERT_EQ(audio.Save(&buffer), 1);
    // After the save the format comes first, cue and LIST are gone, and JUNK and smpl keep their
    // order.
    EXPECT_EQ(Ids(audio), (std::vector<std::string>{"fmt ", "JUNK", "data", "smpl"}));
    // The 18-byte format is written back as 16 bytes.
    EXPECT_EQ(audio.GetChunkMap()[0].size, 16u);
    EXPECT_EQ(audio.GetNumSamples(), 140u);

    CWaveBuffer again;
    ASSERT_EQ(audio.ReadWave(&again, 1, 0), 1);
    auto expected = Ramp(100, -50, 1);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(Contents(again), expected);
    // The kept chunks are byte for byte what they were.
    const auto bytes = ReadAll(Path());
    const CHUNK_INFO* kept = audio.FindChunk(MakeFourCC("JUNK"));
    ASSERT_NE(kept, nullptr);
    // position and size in the map locate each kept chunk's data in the saved file.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kept->position, bytes.begin() + kept->position + kept->size), junk);
    kept = audio.FindChunk(MakeFourCC("smpl"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kept->position, bytes.begin() + kept->position + kept->size), smpl);
    // The RIFF size field is the file length minus the 8-byte header.
    EXPECT_EQ(ReadLe32(bytes.data() + 4), bytes.size() - 8);
}

TEST_F(ArdelAudioTest, FrameCountsFollowTheFormat)
{
    const struct {
        uint16_t channels;
        uint16_t bits;
        size_t bytes;
        uint32_t frames;
    } cases[] = {{2, 8, 1000, 500}, {1, 16, 1000, 500}, {2, 24, 1200, 200}, {1, 12, 1000, 500}, {2, 16, 7, 1}};
    for (const auto& c : cases) {
        Write(Path(), Riff({{"fmt ", Fmt(c.channels, 8000, c.bits)}, {"data", std::vector<uint8_t>(c.bytes)}}));
        CxArdelAudio audio;
        ASSERT_EQ(audio.Load(Path()), 1);
        EXPECT_EQ(audio.GetNumSamples(), c.frames) << c.channels << "x" << c.bits;
    }
    // A format with no data chunk loads with zero frames, but reading the wave fails.
    Write(Path(), Riff({{"fmt ", Fmt(1, 8000, 16)}}));
    CxArdelAudio audio;
    ASSERT_EQ(audio.Load(Path()), 1);
    EXPECT_EQ(audio.GetNumSamples(), 0u);
    CWaveBuffer buffer;
    EXPECT_EQ(audio.ReadWave(&buffer, 1, 0), 0) << "no data chunk";
}

TEST_F(ArdelAudioTest, BrokenFilesAreRefusedAndKeepWhatWasLoaded)
{
    const std::string good = Path("good.wav");
    Write(good, Riff({{"fmt ", Fmt(1, 8000, 16)}, {"data", Samples({1, 2, 3})}}));
    auto zeroChannels = Fmt(1, 8000, 16);
    // Byte 2 is the low byte of the channel count, so the format claims 0 channels.
    zeroChannels[2] = 0;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"another form", Riff({{"fmt ", Fmt(1, 8000, 16)}}, "AVI ")},
        {"no format", Riff({{"data", Samples({1, 2})}})},
        {"short format", Riff({{"fmt ", Fmt(1, 8000, 16, 14)}})},
        {"no channels", Riff({{"fmt ", zeroChannels}})},
        {"RIFF larger than the file", Riff({{"fmt ", Fmt(1, 8000, 16)}}, "WAVE", 1000)},
    };
    // Each bad load is tried on an object already holding good.wav; it must fail with an error set
    // and leave the path and the 3 frames untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CxArdelAudio audio;
        ASSERT_EQ(audio.Load(good), 1);
        Write(Path("bad.wav"), c.bytes);
        EXPECT_EQ(audio.Load(Path("bad.wav")), 0);
        EXPECT_NE(audio.GetError(1), 0);
        EXPECT_EQ(audio.GetPath(), good);
        EXPECT_EQ(audio.GetNumSamples(), 3u);
    }

    // A recording cut short: the data chunk claims more than the file holds; what is there loads.
    auto cut = Riff({{"fmt ", Fmt(1, 8000, 16)}, {"data", Samples({5, 6, 7, 8})}});
    // The data size field sits 12 bytes from the end (size field plus 8 sample bytes) and is
    // raised to 4000; only the 8 bytes present, 4 frames, load.
    WriteLe32(cut.data() + cut.size() - 12, 4000);
    Write(Path("cut.wav"), cut);
    CxArdelAudio audio;
    ASSERT_EQ(audio.Load(Path("cut.wav")), 1);
    EXPECT_EQ(audio.GetNumSamples(), 4u);
    CWaveBuffer buffer;
    ASSERT_EQ(audio.ReadWave(&buffer, 1, 0), 1);
    EXPECT_EQ(Contents(buffer), (std::vector<int16_t>{5, 6, 7, 8}));
}

TEST_F(ArdelAudioTest, SaveAsWritesNewFilesAndCopiesWithoutTouchingTheSource)
{
    CWaveBuffer buffer;
    // 300 frames at 16 kHz, saved by an object that loaded nothing, so only fmt and data are
    // written.
    Fill(buffer, Ramp(300, 0, 5), 16000);
    CxArdelAudio fresh;
    ASSERT_EQ(fresh.SaveAs(Path("new.wav"), &buffer), 1);
    EXPECT_EQ(fresh.GetPath(), Path("new.wav"));
    EXPECT_EQ(Ids(fresh), (std::vector<std::string>{"fmt ", "data"}));
    EXPECT_EQ(fresh.GetFormat().nSamplesPerSec, 16000u);
    EXPECT_EQ(fresh.GetNumSamples(), 300u);

    // The source has an empty LIST of form INFO and a foreign "note" chunk after data.
    Write(Path(), Riff({{"fmt ", Fmt(1, 16000, 16)}, {"LIST", {}, "INFO"}, {"data", Samples({9, 9})}, {"note", {1, 2}}}));
    const auto before = ReadAll(Path());
    CxArdelAudio audio;
    ASSERT_EQ(audio.Load(Path()), 1);
    // SaveAs leaves the loaded file byte for byte as it was; the object then refers to the copy,
    // which keeps note and drops LIST.
    ASSERT_EQ(audio.SaveAs(Path("copy.wav"), &buffer), 1);
    EXPECT_EQ(ReadAll(Path()), before);
    EXPECT_EQ(audio.GetPath(), Path("copy.wav"));
    EXPECT_EQ(Ids(audio), (std::vector<std::string>{"fmt ", "data", "note"}));
    EXPECT_EQ(audio.GetNumSamples(), 300u);

    // A save that cannot be written leaves the file as it was and no temporary file behind.
    CxArdelAudio reader;
    ASSERT_EQ(reader.Load(Path()), 1);
    {
        cxtest::FileSizeLimit full(64);
        // Within this scope the write cannot complete, and Save returns 0.
        EXPECT_EQ(reader.Save(&buffer), 0);
    }
    EXPECT_EQ(ReadAll(Path()), before);
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
        // None of the directory's names may be one of the temporary names a replacing save uses.
        EXPECT_FALSE(cx::IsReplaceTemp(entry.path().filename().string())) << entry.path();
    }
}

TEST_F(ArdelAudioTest, AKilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
    // 2^20 frames, 2 MiB of data, so that a kill can land in the middle of a save.
    constexpr uint32_t kFrames = 1 << 20;
    Write(Path(), Riff({{"fmt ", Fmt(1, 44100, 16)}, {"JUNK", {1, 2, 3, 4}}, {"data", std::vector<uint8_t>(2 * kFrames, 0)}}));
    // Several delays so the kills land at different points of the child's loop.
    for (int delayMs : {2, 7, 13, 29, 53, 97}) {
        const pid_t pid = ::fork();
        // The child never leaves its loop; it ends only by SIGKILL, so no code after the loop runs
        // in it.
        if (pid == 0) {
            // The child saves all-A and all-B data in turn, as fast as it can.
            CxArdelAudio writer;
            CWaveBuffer a;
            CWaveBuffer b;
            Fill(a, std::vector<int16_t>(kFrames, 0x4141));
            Fill(b, std::vector<int16_t>(kFrames, 0x4242));
            for (int i = 0;; ++i) {
                writer.Load(Path());
                // Odd i saves a, even i saves b; each Save rewrites the file just loaded.
                writer.Save(i % 2 ? &a : &b);
            }
        }
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        CxArdelAudio reader;
        ASSERT_EQ(reader.Load(Path()), 1) << delayMs;
        // The chunk list is whole: the file is never seen half replaced.
        EXPECT_EQ(Ids(reader), (std::vector<std::string>{"fmt ", "JUNK", "data"}));
        CWaveBuffer data;
        ASSERT_EQ(reader.ReadWave(&data, 1, 0), 1);
        const auto samples = Contents(data);
        ASSERT_EQ(samples.size(), kFrames);
        const int16_t fill = samples[0];
        // The first sample tells which save the file came from: 0 from the file written first,
        // 0x4141 or 0x4242 from a finished save; every other sample must match it.
        EXPECT_TRUE(fill == 0 || fill == 0x4141 || fill == 0x4242) << fill;
        EXPECT_EQ(std::count(samples.begin(), samples.end(), fill), static_cast<long>(kFrames)) << delayMs;
    }
    // The next save removes what the killed writers left.
    CxArdelAudio writer;
    ASSERT_EQ(writer.Load(Path()), 1);
    CWaveBuffer data;
    Fill(data, std::vector<int16_t>(16, 7));
    // This save, once it succeeds, must also remove the temporary files the killed children left.
    ASSERT_EQ(writer.Save(&data), 1);
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
        EXPECT_FALSE(cx::IsReplaceTemp(entry.path().filename().string())) << entry.path();
    }
}

TEST_F(ArdelAudioTest, MixDownPansOffsetsAndSaturates)
{
    constexpr uint32_t kRate = 1000;
    CWaveBuffer centred;
    CWaveBuffer right;
    CWaveBuffer late;
    const auto c = Ramp(2500, -2000, 2);
    const auto r = Ramp(2500, 1000, -1);
    const auto l = Ramp(2000, 30000, 0);
    Fill(centred, c, kRate);
    Fill(right, r, kRate);
    Fill(late, l, kRate);
    // The late track starts 300 ms = 300 frames in, hard left at +6 dB over the centred one.
    tagAudioMixDownTrack tracks[] = {{0, 0, 0.0f, &centred}, {0, 0, 1.0f, &right}, {300, 6, -1.0f, &late}};
    CxArdelAudio audio;
    ASSERT_EQ(audio.AudioMixDown(Path("mix.wav"), tracks, 3), 1);
    ASSERT_EQ(audio.GetFormat().nChannels, 2);
    EXPECT_EQ(audio.GetFormat().nSamplesPerSec, kRate);
    // The mix is as long as the latest track end: the late track ends at 300 + 2000 = 2300, inside
    // 2500.
    ASSERT_EQ(audio.GetNumSamples(), 2500u);
    CWaveBuffer mix;
    ASSERT_EQ(audio.ReadWave(&mix, 1, 0), 1);
    const auto s = Contents(mix);
    for (size_t i = 0; i < 2500; ++i) {
        // c holds even values only, so half is exact before the truncation.
        const double half = c[i] * 0.5;
        // The late track, 30000 at +6 dB, saturates the left side while it lasts.
        const bool late = i >= 300 && i < 2300;
        // 30000 raised by 6 dB is about 60000, past the 16-bit limit, so the left side clips to
        // 32767 for frames 300 to 2299.
        ASSERT_EQ(s[2 * i], late ? 32767 : static_cast<int16_t>(std::trunc(half))) << i;
        // The right side gets half the centred track plus all of the right track; the late track
        // adds nothing there.
        ASSERT_EQ(s[2 * i + 1], static_cast<int16_t>(std::trunc(half + r[i]))) << i;
    }
    tagAudioMixDownTrack stereo[] = {{0, 0, 0.0f, &mix}};
    // A stereo source is refused, and so is an empty list of tracks.
    EXPECT_EQ(audio.AudioMixDown(Path("mix2.wav"), stereo, 1), 0) << "sources are mono";
    EXPECT_EQ(audio.AudioMixDown(Path("mix2.wav"), stereo, 0), 0);
}

class ArdelPlayerTest : public ArdelAudioTest {
protected:
    void SetUp() override
    {
        ArdelAudioTest::SetUp();
        // The device list holds the capture device alone, and CloseAudio in TearDown runs even
        // when a test fails.
        m_devices.Add(m_capture);
        CxArdelAudio::OpenAudio(&m_devices);
    }
    void TearDown() override
    {
        CxArdelAudio::CloseAudio();
        ArdelAudioTest::TearDown();
    }
    // The owner's side: each done block is handed back to the player; the last answer is kept.
    int Answer()
    {
        cx::ThreadMessage m;
        if (!m_owner.Get(m, 5000)) {
            return -100;
        }
        EXPECT_EQ(m.message, CxArdelAudio::kAudioMessage);
        if (m.wParam != 1) {
            return 100 + static_cast<int>(m.wParam);
        }
        return CxArdelAudio::OnAudioCallback(&m_owner, reinterpret_cast<WAVEHDR*>(m.lParam));
    }

    std::shared_ptr<cx::CaptureWaveOut> m_capture = std::make_shared<cx::CaptureWaveOut>("Capture", 1);
    cx::WaveOutDevices m_devices;
    cx::ThreadMessageQueue m_owner;
};

TEST_F(ArdelPlayerTest, StreamsABufferThroughTwoBlocksToTheEnd)
{
    // 2.5 s at 1000 Hz: blocks of one second, refilled by the owner.
    CWaveBuffer buffer;
    const auto samples = Ramp(2500, -1250, 1);
    Fill(buffer, samples, 1000);
    // The range 0 to 0xFFFFFFFF plays the whole buffer, as the captured byte count below shows.
    ASSERT_EQ(CxArdelAudio::AudioPlay(&m_owner, &buffer, 0, 0xFFFFFFFF, 0, 0), 1);
    EXPECT_EQ(CxArdelAudio::IsAudioPlaying(&m_owner), 1);
    // A null owner asks whether anything is playing at all.
    EXPECT_EQ(CxArdelAudio::IsAudioPlaying(nullptr), 1);
    cx::ThreadMessageQueue other;
    // While m_owner plays, another owner can neither start nor stop the player.
    EXPECT_EQ(CxArdelAudio::AudioPlay(&other, &buffer, 0, 100, 0, 0), 0) << "one player at a time";
    EXPECT_EQ(CxArdelAudio::AudioStop(&other), 0);

    ASSERT_TRUE(m_capture->PlayNextBlock());
    EXPECT_EQ(Answer(), 1);  // refilled with the last half second
    ASSERT_TRUE(m_capture->PlayNextBlock());
    EXPECT_EQ(Answer(), 0);  // nothing more to load
    ASSERT_TRUE(m_capture->PlayNextBlock());
    EXPECT_EQ(Answer(), 3);  // the end
    EXPECT_EQ(CxArdelAudio::IsAudioPlaying(nullptr), 0);
    EXPECT_FALSE(m_capture->IsOpen());

    const auto played = m_capture->Played();
    // 2500 mono 16-bit samples make 5000 captured bytes.
    ASSERT_EQ(played.size(), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(static_cast<int16_t>(ReadLe16(played.data() + 2 * i)), samples[i]) << i;
    }
    EXPECT_EQ(CxArdelAudio::GetAudioErrorMessage(), "No Error Information.");
}

TEST_F(ArdelPlayerTest, EmptyRangesStopsAndDevicesThatRefuse)
{
    CWaveBuffer buffer;
    Fill(buffer, Ramp(500, 0, 1), 1000);
    // Nothing to play: the owner hears the end at once.
    ASSERT_EQ(CxArdelAudio::AudioPlay(&m_owner, &buffer, 400, 300, 0, 0), 1);
    EXPECT_EQ(Answer(), 103);
    EXPECT_EQ(CxArdelAudio::IsAudioPlaying(nullptr), 0);

    ASSERT_EQ(CxArdelAudio::AudioPlay(&m_owner, &buffer, 0, 500, 1, 0), 1);
    // The owner's own stop returns 1 and closes the device, and the owner still gets the end
    // message.
    EXPECT_EQ(CxArdelAudio::AudioStop(&m_owner), 1);
    EXPECT_EQ(Answer(), 103);
    EXPECT_FALSE(m_capture->IsOpen());

    // Another window takes the player over: the owner is told the play ended.
    ASSERT_EQ(CxArdelAudio::AudioPlay(&m_owner, &buffer, 0, 500, 0, 0), 1);
    cx::ThreadMessageQueue other;
    // AudioAbort from another owner gives no result to check; m_owner's next message is the end.
    CxArdelAudio::AudioAbort(&other);
    EXPECT_EQ(Answer(), 103);
    EXPECT_EQ(CxArdelAudio::IsAudioPlaying(nullptr), 0);

    // The capture device takes mono only.
    CWaveBuffer stereo;
    ASSERT_EQ(stereo.Create(4096), 1);
    stereo.SetWaveInfo(2, 16, 1000);
    const std::vector<int16_t> frames(200, 3);
    // 100 stereo frames are 200 int16 values, hence the 200-element vector.
    stereo.AddSample(frames.data(), 100);
    EXPECT_EQ(CxArdelAudio::AudioPlay(&m_owner, &stereo, 0, 100, 0, 0), 0);
    // The failure is reported with the device layer's BadFormat text, and nothing is left playing.
    EXPECT_EQ(CxArdelAudio::GetAudioErrorMessage(), cx::WaveOutErrorText(cx::WaveResult::BadFormat));
    EXPECT_EQ(CxArdelAudio::IsAudioPlaying(nullptr), 0);
}

}  // namespace
