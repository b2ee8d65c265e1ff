// The device file as the worker reads it: the tempo list and its sample positions, the channel
// files, the output mode and the sequence record, and damaged files after which the following
// records still read right.
#include "device/DeviceFixture.h"

#include <fstream>

namespace {

using cxtest::AppendU32;
using cxtest::Bytes;

struct Record {
    uint32_t type;
    Bytes payload;
};

Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    for (uint32_t word : words) {
        AppendU32(bytes, word);
    }
    return bytes;
}

// Each sample is stored as two little-endian bytes of its two's complement: -100 is 0xFF9C,
// written 9C FF.
Bytes Samples(std::initializer_list<int16_t> samples)
{
    Bytes bytes;
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(uint16_t(s)));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

Bytes Header(uint32_t type, uint32_t length)
{
    return Words({type, length});
}

// Lays the records end to end, each with a header whose length is its payload's size.
Bytes Join(const std::vector<Record>& records)
{
    Bytes bytes;
    for (const auto& record : records) {
        const Bytes header = Header(record.type, uint32_t(record.payload.size()));
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), record.payload.begin(), record.payload.end());
    }
    return bytes;
}

class DeviceFile : public cxtest::DeviceTest {
protected:
    std::filesystem::path Write(const Bytes& bytes)
    {
        // A new numbered name on every call, so a later reading never overwrites an earlier file.
        const auto path = Root() / ("device-file-" + std::to_string(m_files++));
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    bool Read(const Bytes& bytes) { return m_device->Worker()->ReadDeviceFile(Write(bytes).c_str()); }
    // Reads the channel in blocks of 64 samples; FileCount gives how many came back, and each
    // float is scaled back by 32767 and rounded to compare with the int16 values written.
    std::vector<int16_t> ChannelSamples(uint32_t channel)
    {
        CChannelAudioFile& file = m_device->Channel(channel);
        const uint32_t count = file.GetSampleCount();
        std::vector<int16_t> samples;
        for (uint32_t at = 0; at < count; at += 64) {
            EXPECT_TRUE(file.ReadAt(at, 64));
            for (uint32_t i = 0; i < file.FileCount(); ++i) {
                samples.push_back(int16_t(std::lround(file.FileSamples()[i] * 32767.0)));
            }
        }
        return samples;
    }
    std::vector<std::filesystem::path> AudioTempFiles()
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_device->App().AudioTempFolder())) {
            files.push_back(entry.path());
        }
        return files;
    }
    int m_files = 0;
};

TEST_F(DeviceFile, ChannelRecordsAndTheOutputModeWithoutASequence)
{
    const Bytes left = Samples({100, -100, 32767, -32767});
    // Channel 0 gets four samples, channel 1 one, and mode 1 gives master output; with no sequence
    // record the live-track mask stays 0.
    EXPECT_TRUE(Read(Join({{0, left}, {1, Samples({7})}, {300, Words({1})}})));
    EXPECT_EQ(ChannelSamples(0), (std::vector<int16_t> {100, -100, 32767, -32767}));
    EXPECT_EQ(ChannelSamples(1), (std::vector<int16_t> {7}));
    EXPECT_EQ(m_device->Worker()->GetLiveTrackMask(), 0u);
    EXPECT_EQ(m_device->OutputMode(), kOutputModeMaster);
    // The channel files are "PQ" files of the audio temporary folder.
    for (const auto& path : AudioTempFiles()) {
        EXPECT_EQ(path.filename().string().substr(0, 2), "PQ");
        EXPECT_EQ(path.extension(), ".wav");
    }
    EXPECT_EQ(AudioTempFiles().size(), 2u);

    // A later file empties a channel that it sends again, and keeps the file.
    EXPECT_TRUE(Read(Join({{0, {}}, {300, Words({2})}})));
    EXPECT_EQ(m_device->Channel(0).GetSampleCount(), 0u);
    EXPECT_EQ(m_device->OutputMode(), kOutputModeChannels);
    EXPECT_EQ(AudioTempFiles().size(), 2u);
}

TEST_F(DeviceFile, TheTempoListGivesSamplePositionsAtTheHostRate)
{
    // The tempo payload is pairs of (ticks, tempo).
    EXPECT_TRUE(Read(Join({{100, Words({0, 120000, 15360, 60000})}})));
    CDeviceTempoList& list = m_device->TempoList();
    const auto entries = list.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].samplePosition, 0.0);
    // At 44100 Hz, 15360 ticks at tempo 120000 come to 22050 samples, half a second.
    EXPECT_EQ(entries[1].samplePosition, 22050.0);
    struct Case {
        uint32_t ticks;
        uint64_t samples;
        uint32_t tempo;
    };
    // 7680 ticks is half of 15360, so 11025 samples; 30720 is 22050 for the first 15360 ticks plus
    // 44100 for the next 15360 at half the tempo (60000), giving 66150. The host tempo of 90000 is
    // not used while the list has entries from tick 0.
    for (const Case& c : {Case {0, 0, 120000}, Case {7680, 11025, 120000}, Case {15360, 22050, 120000},
                          Case {30720, 66150, 60000}}) {
        EXPECT_EQ(list.TicksToSamples(c.ticks, 90000), c.samples) << c.ticks;
        EXPECT_EQ(list.TempoAt(c.ticks), c.tempo) << c.ticks;
    }
    // The host's rate changes: the same list, timed again.
    const RWAudioInfo info {sizeof(RWAudioInfo), 48000};
    m_device->SetAudioInfo(&info);
    // At 48000 Hz the same 30720 ticks are 24000 + 48000 = 72000 samples.
    EXPECT_EQ(list.TicksToSamples(30720, 0), 72000u);

    // An empty record 100 leaves the list empty: the host's tempo holds.
    EXPECT_TRUE(Read(Join({{100, {}}})));
    EXPECT_TRUE(list.Entries().empty());
    // With the list empty there is no tempo of its own, so TempoAt gives 0.
    EXPECT_EQ(list.TempoAt(15360), 0u);
    m_device->SetAudioInfo(&info);
    const RWAudioInfo back {sizeof(RWAudioInfo), 44100};
    m_device->SetAudioInfo(&back);
    // With no entries the host tempo decides: 15360 ticks at 120000 and 44100 Hz are 22050
    // samples.
    EXPECT_EQ(list.TicksToSamples(15360, 120000), 22050u);
    EXPECT_EQ(list.TicksToSamples(15360, 0), 22050u) << "a host tempo of 0 counts as 120000";

    // Entries of tempo 0 are left out instead of divided by.
    EXPECT_TRUE(Read(Join({{100, Words({0, 0, 15360, 60000, 30720, 0})}})));
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].samplePosition, 22050.0);
    EXPECT_EQ(list.TicksToSamples(30720, 120000), 66150u);
}

TEST_F(DeviceFile, TheSequenceRecordSetsTheLiveTracksAndIsKeptInAFileOfItsOwn)
{
    const Bytes image = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    // The sequence payload is the mask word, the image size word, and then the image bytes.
    EXPECT_TRUE(Read(Join({{200, Words({0x5, uint32_t(image.size())}) + image}})));
    EXPECT_EQ(m_device->Worker()->GetLiveTrackMask(), 0x5u);
    EXPECT_EQ(m_device->Worker()->ReadSequenceImage(), image);
    const auto files = AudioTempFiles();
    // Only the sequence file is made, as a ".mid", since the record carries no channel audio.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".mid");

    // The next file without a sequence empties it and clears the mask.
    EXPECT_TRUE(Read(Join({{300, Words({2})}})));
    EXPECT_EQ(m_device->Worker()->GetLiveTrackMask(), 0u);
    EXPECT_TRUE(m_device->Worker()->ReadSequenceImage().empty());
}

TEST_F(DeviceFile, ALongChannelRecordIsCopiedWholeAndAStopEndsItAfterThePieceInHand)
{
    // 3 MB of bytes, 1.5 M samples, large enough to be copied in several 1 MB pieces.
    Bytes audio(3 * 0x100000);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = uint8_t(i * 7);
    }
    const Bytes file = Join({{2, audio}, {300, Words({1})}});
    EXPECT_TRUE(Read(file));
    EXPECT_EQ(m_device->Channel(2).GetSampleCount(), audio.size() / 2);

    // The stop state is set before reading; it is put back to idle after so the device reads again
    // afterwards.
    m_device->Worker()->SetReadingState(kReadingStop);
    EXPECT_FALSE(Read(file));
    m_device->Worker()->SetReadingState(kReadingIdle);
    EXPECT_EQ(m_device->Channel(2).GetSampleCount(), 0x100000u / 2) << "one piece of 1 MB, then the stop";
}

// A damaged piece of file, and whether the good records are put before or after it.
struct DamagedCase {
    const char* name;
    Bytes damaged;
    bool atEnd;
};

// Lets the test framework print a case by its name instead of its bytes.
void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedDeviceFile : public DeviceFile, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDeviceFile, TheOtherRecordsStillReadRightAndNothingIsAllocatedBeyondTheFile)
{
    // The good records give channel 4 four samples, mode 1 and two tempo entries; any of the
    // expectations below fails if the damaged bytes shift the reading of them.
    const Bytes good = Join({{4, Samples({1, 2, 3, -4})}, {300, Words({1})}, {100, Words({0, 120000, 15360, 60000})}});
    const Bytes bytes = GetParam().atEnd ? good + GetParam().damaged : GetParam().damaged + good;
    EXPECT_TRUE(Read(bytes));
    EXPECT_EQ(ChannelSamples(4), (std::vector<int16_t> {1, 2, 3, -4}));
    EXPECT_EQ(m_device->OutputMode(), kOutputModeMaster);
    EXPECT_EQ(m_device->TempoList().Entries().size(), 2u);
    // No valid sequence record is present in any case, so the mask stays 0.
    EXPECT_EQ(m_device->Worker()->GetLiveTrackMask(), 0u);
    // A length field claiming more than the file holds must not cause a payload larger than the
    // whole file.
    EXPECT_LE(m_device->Worker()->LargestPayload(), bytes.size());
}

// A payload that looks like records: read as headers, it would put audio into channel 4 and
// mode 2.
const Bytes kDecoy = Join({{4, Samples({9, 9})}, {300, Words({2})}});

std::vector<DamagedCase> DamagedCases()
{
    // Each of the first six cases wraps or follows kDecoy or sits before the good records, so
    // wrongly reading into the payload would change channel 4 or the mode; the three with atEnd
    // set claim lengths past the end of the file.
    std::vector<DamagedCase> cases = {
        {"UnknownType", Join({{999, kDecoy}}), false},
        {"Channel18", Join({{18, kDecoy}}), false},
        {"ChannelBeyondAnyType", Join({{0xFFFFFFFF, kDecoy}}), false},
        {"SequenceShorterThanItsWords", Join({{200, Words({0x3})}}), false},
        {"SequenceSizeBeyondItsPayload", Join({{200, Words({0x3, 1000}) + kDecoy}}), false},
        {"OutputModeEmpty", Join({{300, {}}}), false},
        {"TempoLengthBeyondTheFile", Header(100, 0xFFFFFFFF) + Words({0, 60000}), true},
        {"SequenceLengthBeyondTheFile", Header(200, 0x7FFFFFF0) + Words({1, 0x7FFFFFE0}), true},
        {"ChannelLengthBeyondTheFile", Header(5, 0xFFFFFFFF) + Samples({9, 9}), true},
    };
    // A file cut at and inside the header of a record that follows the good ones.
    const Bytes last = Join({{300, Words({2})}});
    // A cut of 0 leaves the file ending exactly after the good records; cuts 1 to 7 leave part of
    // an eight-byte header, which must not be read as a mode-2 record.
    for (size_t cut = 0; cut < 8; ++cut) {
        cases.push_back({cut == 0 ? "CutAtAHeader" : "CutInsideAHeader", Bytes(last.begin(), last.begin() + cut), true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDeviceFile, ::testing::ValuesIn(DamagedCases()),
                         [](const auto& info) { return std::string(info.param.name) + std::to_string(info.index); });

TEST_F(DeviceFile, AMissingFileIsAFailedReading)
{
    EXPECT_FALSE(m_device->Worker()->ReadDeviceFile((Root() / "absent").c_str()));
}

TEST_F(DeviceFile, TheChannelAndSequenceFilesGoWithTheDevice)
{
    const Bytes image = {1, 2, 3};
    // One channel file and one sequence file are made.
    EXPECT_TRUE(Read(Join({{2, Samples({1})}, {200, Words({0x1, 3}) + image}})));
    EXPECT_EQ(AudioTempFiles().size(), 2u);
    m_device->CloseDevice();
    // Destroying the device before counting makes sure its cleanup has run; a fresh application
    // object then gives the same temporary folder, which must be empty.
    m_device.reset();
    auto app = CDeviceApp();
    size_t left = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(app.AudioTempFolder())) {
        ++left;
    }
    EXPECT_EQ(left, 0u);
}

}  // namespace
