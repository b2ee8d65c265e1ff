// Wave files: the canonical header, paged appends and reads, playing with gains, ranges and
// looping, files that lie about their sizes, and a file checked by an independent reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/audio/WaveFile.h"

namespace {

// Each test works in its own directory from TestMachineRoot::Root(). The helpers build paths
// there, write raw bytes, and assemble 44-byte headers whose size fields can be made to disagree
// with the bytes that follow.
class WaveTest : public cxtest::TestMachineRoot {
protected:
    std::string Path(const char* name = "track.wav") const { return (Root() / name).string(); }
    // The fields run in WAVEFORMATEX order: PCM tag 1, one channel, the rate, bytes per second
    // (two per frame), block align 2, 16 bits, no extra bytes. At the default 44100 Hz that gives
    // 88200 bytes per second.
    static WAVEFORMATEX Mono16(uint32_t rate = 44100) { return {1, 1, rate, rate * 2, 2, 16, 0}; }
    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The rate is always written as 44100, with bytes per second as 44100 times the block align.
    // riffSize, dataLength and fmtSize are taken as given, so a caller can make each one say more
    // or less than the file holds.
    std::vector<uint8_t> Header(uint32_t riffSize, uint32_t dataLength, uint16_t channels, uint16_t block,
                                uint16_t bits, uint32_t fmtSize = 16)
    {
        std::vector<uint8_t> h(44);
        // Writes little-endian, lowest byte first: 0x12345678 lands as 78 56 34 12.
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                h[at + i] = uint8_t(v >> (8 * i));
            }
        };
        auto put16 = [&](size_t at, uint16_t v) {
            h[at] = uint8_t(v);
            h[at + 1] = uint8_t(v >> 8);
        };
        // Layout: "RIFF" at 0, RIFF size at 4, "WAVE" and "fmt " at 8, fmt size at 16, format tag
        // at 20, channels at 22, rate at 24, bytes per second at 28, block align at 32, bits at
        // 34, "data" at 36, data length at 40. A truthful RIFF size is 36 plus the data length.
        std::memcpy(h.data(), "RIFF", 4);
        put32(4, riffSize);
        std::memcpy(h.data() + 8, "WAVEfmt ", 8);
        put32(16, fmtSize);
        put16(20, 1);
        put16(22, channels);
        put32(24, 44100);
        put32(28, 44100u * block);
        put16(32, block);
        put16(34, bits);
        std::memcpy(h.data() + 36, "data", 4);
        put32(40, dataLength);
        return h;
    }
};

// A fresh file is only its 44-byte header and reports stereo 44100 Hz until a format is set. The
// format can change only before the first frame is appended, and a second Open on the same object
// is refused.
TEST_F(WaveTest, NewFileTakesItsFormatUntilTheFirstFrame)
{
    CWaveFile w;
    ASSERT_EQ(w.Open(Path()), 1);
    EXPECT_EQ(std::filesystem::file_size(Path()), 44u);
    WAVEFORMATEX f{};
    w.GetWaveFormat(f);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(w.SetWaveFormat(Mono16()), 1);
    EXPECT_EQ(w.AppendSample(5), 1);
    EXPECT_EQ(w.SetWaveFormat(Mono16(48000)), 0);
    EXPECT_EQ(w.Open(Path()), 0);  // already open
}

// With 1024 frames per page, the first 1024 mono frames (2048 bytes) reach the disk. Frame 1025
// stays in the page until a read or the destructor writes it, which the later size of 44 + 2050
// confirms.
TEST_F(WaveTest, PagedAppendKeepsTheLastFramePending)
{
    {
        CWaveFile w(1024);
        ASSERT_EQ(w.Open(Path()), 1);
        ASSERT_EQ(w.SetWaveFormat(Mono16()), 1);
        for (uint32_t i = 0; i < 1025; ++i) {
            ASSERT_EQ(w.AppendSample(i), 1);
        }
        // One full page is on disk; the 1025th frame waits in the page.
        EXPECT_EQ(std::filesystem::file_size(Path()), 44u + 2048);
        EXPECT_EQ(w.GetTotalSamples(), 1025u);
        uint32_t l = 0, r = 0;
        // Frame 1024 is the last one, 1025 lies past the end, and a nonzero second argument is
        // refused here.
        ASSERT_EQ(w.SeekSample(1024, 0), 1);
        ASSERT_EQ(w.ReadSample(l, r), 1);  // reading flushes what is pending
        EXPECT_EQ(l, 1024u);
        EXPECT_EQ(w.SeekSample(1025, 0), 0);
        EXPECT_EQ(w.ReadSample(l, r), 0);
        EXPECT_EQ(w.SeekSample(3, 7), 0);
    }
    EXPECT_EQ(std::filesystem::file_size(Path()), 44u + 2050);
    CWaveFile back;
    ASSERT_EQ(back.Open(Path()), 1);
    EXPECT_EQ(back.GetTotalSamples(), 1025u);
    EXPECT_EQ(back.GetWaveDataByte(), 2050u);
    uint32_t l = 0, r = 0;
    for (uint32_t i = 0; i < 1025; ++i) {
        ASSERT_EQ(back.ReadSample(l, r), 1);
        // The mask matches the 16-bit frames written; below 1025 it changes nothing. In a mono
        // file the right value repeats the left.
        ASSERT_EQ(l, i & 0xFFFF);
        ASSERT_EQ(r, l);
    }
    EXPECT_EQ(back.ReadSample(l, r), 0);
}

// In range, left gain is 1 - pan and right gain is 1 + pan: -0.5 gives 1.5 and 0.5. Pan 1.5 is out
// of range and leaves both gains at 1.
TEST_F(WaveTest, GainsFromPanAndVolume)
{
    CWaveFile w;
    struct Case {
        double pan, left, right;
    };
    const Case cases[] = {{0.0, 1.0, 1.0}, {1.0, 0.0, 2.0}, {-1.0, 2.0, 0.0}, {1.5, 1.0, 1.0}, {-0.5, 1.5, 0.5}};
    for (const Case& c : cases) {
        w.SetPanpot(c.pan);
        EXPECT_DOUBLE_EQ(w.GetLeftGain(), c.left) << c.pan;
        EXPECT_DOUBLE_EQ(w.GetRightGain(), c.right) << c.pan;
    }
    w.SetVolume(0.5);
    w.SetPanpot(1.0);
    // Volume scales both gains: 0.5 × (1 + 1) = 1.0.
    EXPECT_DOUBLE_EQ(w.GetRightGain(), 1.0);
}

// The file keeps its default stereo 16-bit format, so AppendSample takes a left and a right value,
// and reads come back divided by 32768.
TEST_F(WaveTest, PlayingConvertsStereoAndLoops)
{
    CWaveFile w;
    ASSERT_EQ(w.Open(Path()), 1);
    // Stereo 16 bits: frame i holds (1000 i, -1000 i).
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(w.AppendSample(1000 * i, static_cast<uint32_t>(-1000 * static_cast<int>(i))), 1);
    }
    // The range is 2 to 5 with 5 excluded. Looping plays frames 2, 3, 4, then one silent frame
    // while the pointer wraps, then 2 again.
    w.SetPlayDuration(2, 5);
    w.SeekPlayPointer(2, 0);
    std::vector<float> lefts;
    float l = 0, r = 0;
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(w.ReadSampleForPlay(l, r, 1), 1);
        lefts.push_back(l * 32768.0f);
        EXPECT_FLOAT_EQ(r, -l);
    }
    // 2, 3, 4, the loop step (silence), then 2, 3, 4 again
    EXPECT_EQ(lefts, (std::vector<float>{2000, 3000, 4000, 0, 2000, 3000, 4000}));
    w.SeekPlayPointer(4, 0);
    ASSERT_EQ(w.ReadSampleForPlay(l, r, 0), 1);
    // Without looping, the frame at 4 is the last; the next read returns 0.
    EXPECT_EQ(w.ReadSampleForPlay(l, r, 0), 0);  // the end without looping
    // Muting silences the output but still moves the play pointer, here from 2 to 3.
    w.SetMute(1);
    w.SeekPlayPointer(2, 0);
    ASSERT_EQ(w.ReadSampleForPlay(l, r, 0), 1);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(w.GetCurrentPlayPointer(), 3u);
}

// For every lying header, Open returns 0 and the constructor taking a path and page size throws
// CWaveFileException. The block-align case fails because two 16-bit channels need 4 bytes per
// frame, not 6; the 64-channel case is refused although its align of 128 is consistent.
TEST_F(WaveTest, FilesThatLieAreRefused)
{
    const std::vector<uint8_t> frames(8, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"well formed", Header(36 + 8, 8, 2, 4, 16), true},
        {"RIFF size says more", Header(36 + 800, 8, 2, 4, 16), false},
        {"data length says more", Header(36 + 8, 4000, 2, 4, 16), false},
        {"no channels", Header(36 + 8, 8, 0, 4, 16), false},
        {"block align 0", Header(36 + 8, 8, 2, 0, 16), false},
        {"block align that does not fit the channels", Header(36 + 8, 8, 2, 6, 16), false},
        {"fmt chunk of 18 bytes", Header(36 + 8, 8, 2, 4, 16, 18), false},
        {"64 channels", Header(36 + 8, 8, 64, 128, 16), false},
    };
    for (const Case& c : cases) {
        auto bytes = c.header;
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        WriteBytes(Path("lie.wav"), bytes);
        CWaveFile w;
        EXPECT_EQ(w.Open(Path("lie.wav")), c.ok ? 1 : 0) << c.name;
        if (!c.ok) {
            EXPECT_THROW(CWaveFile(Path("lie.wav"), 100), CWaveFileException) << c.name;
        }
    }
    // A header whose form type at offset 8 is not "WAVE" is refused as well.
    auto bad = Header(36 + 8, 8, 2, 4, 16);
    std::memcpy(bad.data() + 8, "AVI ", 4);
    WriteBytes(Path("lie.wav"), bad);
    CWaveFile w;
    EXPECT_EQ(w.Open(Path("lie.wav")), 0);
}

// Each source sample, scaled by the volume, is added into dest with saturation. 30000 + 30000
// gives 32767, -30000 - 30000 gives -32768, 100 - 100 gives 0, and 20000 - 32768 gives -12768.
TEST_F(WaveTest, MixingSaturatesAndCutting)
{
    CWaveFile w;
    w.SetVolume(1.0);
    const int16_t src[] = {30000, -30000, 100, 20000};
    int16_t dest[] = {30000, -30000, -100, -32768};
    w.AddVolumeToWaveData(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dest), sizeof dest, 0);
    EXPECT_EQ(dest[0], 32767);
    EXPECT_EQ(dest[1], -32768);
    EXPECT_EQ(dest[2], 0);
    EXPECT_EQ(dest[3], -12768);

    ASSERT_EQ(w.Open(Path()), 1);
    ASSERT_EQ(w.SetWaveFormat(Mono16()), 1);
    for (uint32_t i = 0; i < 100; ++i) {
        w.AppendSample(i);
    }
    // The length counts the header. 44 + 500 is more than the 200 data bytes and is refused; 44 +
    // 21 is cut down to 20 bytes, which is 10 frames.
    EXPECT_EQ(w.SetLength(44 + 500), 0);  // longer than the data
    EXPECT_EQ(w.SetLength(44 + 21), 1);   // cut to whole frames
    EXPECT_EQ(w.GetTotalSamples(), 10u);
    EXPECT_EQ(std::filesystem::file_size(Path()), 44u + 20);
    std::vector<uint8_t> data(100);
    // GetWaveData returns the bytes copied, 20 here. data[18] is the low byte of frame 9, which
    // holds 9.
    EXPECT_EQ(w.GetWaveData(data.data(), 100), 20u);
    EXPECT_EQ(data[18], 9);
    w.Remove();
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

// Keeps each posted lParam (the peak) and reports the post as delivered.
struct Recorder : cx::PostTarget {
    std::vector<intptr_t> peaks;
    bool Post(uint32_t, uintptr_t, intptr_t lParam) override
    {
        peaks.push_back(lParam);
        return true;
    }
};

// The arguments after the two targets are the message id, the wParam and the period in frames.
// Eight frames in periods of 4 give two posts per side. The peaks are |sample| / 32768 × 32767,
// truncated: 16384 gives 16383 and 100 gives 99.
TEST_F(WaveTest, LevelMeterPostsPeaksEachPeriod)
{
    CWaveFile w;
    ASSERT_EQ(w.Open(Path()), 1);
    ASSERT_EQ(w.SetWaveFormat(Mono16()), 1);
    for (int i = 0; i < 8; ++i) {
        w.AppendSample(static_cast<uint32_t>(i == 2 ? 16384 : 100));
    }
    Recorder left, right;
    w.SetLevelNotify(&left, &right, 2000, 1, 4);
    w.SeekPlayPointer(0, 0);
    float l, r;
    for (int i = 0; i < 8; ++i) {
        w.ReadSampleForPlay(l, r, 0);
    }
    ASSERT_EQ(left.peaks.size(), 2u);
    EXPECT_EQ(left.peaks[0], 16383);
    EXPECT_EQ(left.peaks[1], 99);
    EXPECT_EQ(right.peaks.size(), 2u);
}

// Reads the file back with python3's wave module and skips when that module is missing.
TEST_F(WaveTest, AnIndependentReaderAgrees)
{
    if (std::system("python3 -c 'import wave' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no python3 with its wave module to read the file back";
    }
    {
        CWaveFile w;
        ASSERT_EQ(w.Open(Path()), 1);
        ASSERT_EQ(w.SetWaveFormat(Mono16(48000)), 1);
        for (uint32_t i = 0; i < 3000; ++i) {
            w.AppendSample(i * 7);
        }
    }
    // The script checks channels, sample width, rate and frame count, then compares each sample
    // with i*7 taken as a signed 16-bit value.
    const std::string script = "import wave,struct,sys\n"
                               "w=wave.open(sys.argv[1],'rb')\n"
                               "assert (w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes())==(1,2,48000,3000)\n"
                               "d=struct.unpack('<3000h',w.readframes(3000))\n"
                               "assert all(d[i]==struct.unpack('<h',struct.pack('<H',(i*7)&0xFFFF))[0] for i in range(3000))\n";
    const auto scriptPath = Root() / "check.py";
    std::ofstream(scriptPath) << script;
    // std::system returns 0 only when both of the script's asserts pass.
    EXPECT_EQ(std::system(("python3 " + scriptPath.string() + " " + Path()).c_str()), 0);
}

// Plays the same file through ReadSamplesForPlay in chunks and through ReadSampleForPlay frame by
// frame. The two must give equal floats, return values, play pointers and level-meter posts, for
// mono, stereo, looping ranges, mute, pan, 8-bit frames and chunks larger than the file.
TEST_F(WaveTest, BlockPlayReadsGiveWhatFrameReadsGive)
{
    struct Case {
        const char* name;
        uint16_t channels;
        uint16_t bits;
        uint32_t framesPerPage;
        uint32_t start;
        uint32_t end;
        int loop;
        int mute;
        double pan;
        uint32_t chunk;
    };
    const Case cases[] = {
        {"mono whole file", 1, 16, 1024, 0, 3000, 0, 0, 0.0, 441},
        {"stereo range looping", 2, 16, 256, 100, 2500, 1, 0, 0.5, 441},
        {"small pages frame chunks", 2, 16, 256, 7, 2999, 1, 0, -1.0, 1},
        {"chunks larger than the file", 1, 16, 512, 0, 3000, 0, 0, 0.25, 5000},
        {"muted", 1, 16, 1024, 0, 3000, 1, 1, 0.0, 441},
        {"8-bit takes the frame path", 2, 8, 1024, 0, 3000, 1, 0, 0.0, 441},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes per frame: stereo 16-bit gives 4, stereo 8-bit gives 2.
        const uint16_t align = static_cast<uint16_t>(c.channels * c.bits / 8);
        const WAVEFORMATEX format{1, c.channels, 44100, 44100u * align, align, c.bits, 0};
        std::filesystem::remove(Path("a.wav"));
        {
            CWaveFile w;
            ASSERT_EQ(w.Open(Path("a.wav")), 1);
            ASSERT_EQ(w.SetWaveFormat(format), 1);
            for (uint32_t i = 0; i < 3000; ++i) {
                // Multiplying by two primes and masking to 16 bits gives varied left and right
                // values, so a wrong frame or a swapped side shows up.
                w.AppendSample((i * 7919u) & 0xFFFF, (i * 104729u) & 0xFFFF);
            }
        }
        // Each reader posts to its own queue so their meter posts can be compared one by one.
        cx::ThreadMessageQueue meters[2];
        auto open = [&](CWaveFile& w, cx::ThreadMessageQueue& meter) {
            ASSERT_EQ(w.Open(Path("a.wav")), 1);
            w.SetPlayDuration(c.start, c.end);
            w.SeekPlayPointer(c.start, 0);
            w.SetMute(c.mute);
            w.SetPanpot(c.pan);
            w.SetVolume(0.75);
            w.SetLevelNotify(&meter, &meter, 2000, 1, 77);
        };
        CWaveFile byFrame(c.framesPerPage);
        CWaveFile byBlock(c.framesPerPage);
        open(byFrame, meters[0]);
        open(byBlock, meters[1]);
        std::vector<float> left(c.chunk);
        std::vector<float> right(c.chunk);
        // 7000 frames run well past the 3000-frame file, so non-looping cases read past the end
        // and looping ranges wrap at least twice. With a chunk of 5000 the loop runs twice and
        // reads 10000 frames.
        for (uint32_t done = 0; done < 7000; done += c.chunk) {
            const int got = byBlock.ReadSamplesForPlay(left.data(), right.data(), c.chunk, c.loop);
            int expected = 0;
            for (uint32_t i = 0; i < c.chunk; ++i) {
                float l = 0;
                float r = 0;
                // A chunk read is expected to return 1 when any single-frame read in it did, so
                // the per-frame results are ORed.
                expected |= byFrame.ReadSampleForPlay(l, r, c.loop);
                ASSERT_EQ(left[i], l) << done + i;
                ASSERT_EQ(right[i], r) << done + i;
            }
            ASSERT_EQ(got, expected) << done;
            ASSERT_EQ(byBlock.GetCurrentPlayPointer(), byFrame.GetCurrentPlayPointer());
        }
        cx::ThreadMessage a;
        cx::ThreadMessage b;
        size_t posts = 0;
        // Both queues are drained in step: every post must have a twin with the same peak, and
        // neither queue may hold extra posts.
        while (meters[0].Peek(a, true)) {
            ASSERT_TRUE(meters[1].Peek(b, true));
            EXPECT_EQ(a.lParam, b.lParam) << "meter post " << posts;
            ++posts;
        }
        EXPECT_FALSE(meters[1].Peek(b, true));
        EXPECT_GT(posts, 0u);
    }
}

// After 300 appends at 256 frames per page, 256 frames are on disk and 44 wait in the page.
// Growing the page to 4096 must keep those 44, and Close writes out what is still pending, so all
// 5000 frames come back in order.
TEST_F(WaveTest, ALargerPageKeepsPendingFrames)
{
    CWaveFile w(256);
    ASSERT_EQ(w.Open(Path()), 1);
    for (uint32_t i = 0; i < 300; ++i) {
        w.AppendSample(i, i + 1);
    }
    w.SetFramesPerPage(4096);
    EXPECT_EQ(w.GetFramesPerPage(), 4096u);
    for (uint32_t i = 300; i < 5000; ++i) {
        w.AppendSample(i, i + 1);
    }
    w.Close();
    CWaveFile r(100);
    ASSERT_EQ(r.Open(Path()), 1);
    ASSERT_EQ(r.GetTotalSamples(), 5000u);
    uint32_t left = 0;
    uint32_t right = 0;
    for (uint32_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(r.ReadSample(left, right), 1);
        ASSERT_EQ(left, i & 0xFFFF);
        ASSERT_EQ(right, (i + 1) & 0xFFFF);
    }
}

}  // namespace
