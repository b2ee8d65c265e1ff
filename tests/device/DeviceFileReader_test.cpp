// The device file's record walk on its own: what a sink is handed is the same whatever the size
// of the audio pieces and whether the bytes come from memory or from a file, a channel record
// cut short hands over its whole samples only, and a stop ends the walk between pieces.
#include "device/DeviceFileReader.h"
#include "device/DeviceFixture.h"

#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the word low byte first: 0x01020304 becomes 04 03 02 01.
void Put(Bytes& bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(word >> (8 * i)));
    }
}

// A record is an eight-byte header (type, then payload length) followed by the payload.
Bytes ReaderRecord(uint32_t type, const Bytes& payload)
{
    Bytes bytes;
    Put(bytes, type);
    Put(bytes, uint32_t(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes ReaderWords(std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    for (uint32_t word : words) {
        Put(bytes, word);
    }
    return bytes;
}

// Each byte is seed + 13·i cut to eight bits (seed 1 gives 1, 14, 27, …), and each channel uses
// its own seed so audio handed to the wrong channel or out of order fails the comparison.
Bytes Audio(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(seed + i * 13);
    }
    return bytes;
}

// Writes what it is handed as lines, audio joined per channel record.
class RecordingSink : public IDeviceFileSink {
public:
    void OnTempo(std::span<const tagDeviceTempo> pairs) override
    {
        m_log << "tempo";
        for (const auto& pair : pairs) {
            m_log << " " << pair.position << ":" << pair.tempo;
        }
        m_log << "\n";
    }
    void OnSequence(uint32_t mask, std::span<const uint8_t> image) override
    {
        m_log << "sequence " << mask << " " << image.size() << "\n";
    }
    void OnOutputMode(uint32_t mode) override { m_log << "mode " << mode << "\n"; }
    // Returning false refuses the channel; the reader then hands none of that record's audio, as
    // the second test checks. The default of 99 refuses nothing that these files contain.
    bool BeginChannel(uint32_t channel) override
    {
        m_log << "channel " << channel << "\n";
        return channel != refusedChannel;
    }
    bool OnChannelAudio(uint32_t channel, std::span<const uint8_t> audio) override
    {
        // Every piece must be a whole number of 16-bit samples, whatever piece size the reader was
        // built with.
        EXPECT_EQ(audio.size() % 2, 0u);
        Bytes& joined = audio_[channel];
        joined.insert(joined.end(), audio.begin(), audio.end());
        ++pieces;
        return true;
    }
    // A limit of 0 never stops; otherwise the stop is seen once that many pieces have been taken.
    bool StopRequested() override { return stopAfterPieces != 0 && pieces >= stopAfterPieces; }

    std::string Log() const { return m_log.str(); }

    uint32_t refusedChannel = 99;
    unsigned stopAfterPieces = 0;
    unsigned pieces = 0;
    std::map<uint32_t, Bytes> audio_;

private:
    std::ostringstream m_log;
};

class DeviceFileReader : public cxtest::TestUserFolders {};

TEST_F(DeviceFileReader, ThePiecesAndTheSourceChangeNothingOfWhatTheSinkIsHanded)
{
    // Traced in order: channel 3 with 1000 bytes; tempo pairs (0,120000) and (15360,60000); type
    // 999 skipped whole, so the mode-7 record nested inside it is never logged; channel 17 with 2
    // bytes; sequence mask 5 with a 3-byte image; mode 2; an empty channel 3 (logged, no audio);
    // channel 4 with 37 bytes.
    const Bytes file = ReaderRecord(3, Audio(1000, 1)) + ReaderRecord(100, ReaderWords({0, 120000, 15360, 60000})) +
                       ReaderRecord(999, ReaderRecord(300, ReaderWords({7}))) + ReaderRecord(17, Audio(2, 5)) +
                       ReaderRecord(200, ReaderWords({0x5, 3}) + Bytes {1, 2, 3}) + ReaderRecord(300, ReaderWords({2})) + ReaderRecord(3, {}) +
                       ReaderRecord(4, Audio(37, 9));  // a channel record of an odd length, at the end
    const std::string expected =
        "channel 3\ntempo 0:120000 15360:60000\nchannel 17\nsequence 5 3\nmode 2\nchannel 3\nchannel 4\n";

    const auto path = Root() / "device-file";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Piece sizes include 2, the odd 6 and 7, one larger than any audio payload, and the reader's
    // own kCopyPiece; each is run once from memory and once from the file.
    for (size_t piece : {size_t(2), size_t(6), size_t(7), size_t(1000), CDeviceFileReader::kCopyPiece}) {
        for (bool onDisk : {false, true}) {
            SCOPED_TRACE(testing::Message() << "piece " << piece << (onDisk ? " from the file" : " from memory"));
            CDeviceFileBytes bytes(file);
            CDeviceFileOnDisk disk;
            ASSERT_TRUE(!onDisk || disk.Open(path.c_str()));
            RecordingSink sink;
            CDeviceFileReader reader(piece);
            EXPECT_TRUE(reader.Read(onDisk ? static_cast<IDeviceFileSource&>(disk) : bytes, sink));
            EXPECT_EQ(sink.Log(), expected);
            EXPECT_EQ(sink.audio_[3], Audio(1000, 1));
            EXPECT_EQ(sink.audio_[17], Audio(2, 5));
            // 37 bytes hold 18 whole samples; the odd last byte is dropped, leaving 36.
            EXPECT_EQ(sink.audio_[4], Audio(36, 9)) << "whole samples only";
            // 16 is the tempo record's four words, the largest non-channel payload (the 999 record
            // holds 12); the 1000-byte channel payload does not count toward this figure.
            EXPECT_EQ(reader.LargestPayload(), 16u);
        }
    }
}

TEST_F(DeviceFileReader, ARefusedChannelIsPassedAndAStopEndsTheWalkBetweenPieces)
{
    const Bytes file = ReaderRecord(2, Audio(64, 3)) + ReaderRecord(5, Audio(64, 4)) + ReaderRecord(300, ReaderWords({1}));
    CDeviceFileBytes bytes(file);
    {
        RecordingSink sink;
        sink.refusedChannel = 2;
        // With pieces of 16 bytes channel 2 is begun and refused, its 64 bytes are passed over,
        // and channel 5 and the mode still follow. The same bytes object serves both blocks, and
        // each Read starts again from its first record.
        EXPECT_TRUE(CDeviceFileReader(16).Read(bytes, sink));
        EXPECT_EQ(sink.Log(), "channel 2\nchannel 5\nmode 1\n");
        EXPECT_EQ(sink.audio_.count(2), 0u);
        EXPECT_EQ(sink.audio_[5], Audio(64, 4));
    }
    {
        RecordingSink sink;
        sink.stopAfterPieces = 2;
        // The stop is seen after the second 16-byte piece, so channel 2 holds 32 bytes, channel 5
        // is never begun and Read returns false.
        EXPECT_FALSE(CDeviceFileReader(16).Read(bytes, sink));
        EXPECT_EQ(sink.Log(), "channel 2\n");
        EXPECT_EQ(sink.audio_[2], Audio(32, 3));
    }
    CDeviceFileOnDisk missing;
    // Opening fails both for a path that does not exist and for a folder.
    EXPECT_FALSE(missing.Open((Root() / "absent").c_str()));
    EXPECT_FALSE(missing.Open(Root().c_str())) << "a folder is not a device file";
}

}  // namespace
