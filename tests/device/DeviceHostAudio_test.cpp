// The device under the command-line host in another process, with this test process as the
// editor's side: a device file's channels reach the host's WAVE files sample for sample at the
// host's transport positions, through a tempo map, a locate and both output modes.
#include "device/DeviceCommand.h"
#include "outside/rewire/ReWire.h"
#include "support/Eventually.h"
#include "DeviceFixture.h"
#include "HostPeer.h"
#include "support/PeerProcess.h"
#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using cxtest::PeerProcess;

constexpr uint32_t kSeconds = 6;

// Values stay within -30000..29999 because the operands are never negative, so the cast to int16_t
// never wraps; for channel 2 at i = 0 it gives 10006 % 60000 - 30000 = -19994, and the 5003 step
// per channel makes a swapped channel show up.
int16_t HostSampleAt(uint32_t channel, uint32_t i)
{
    return int16_t((int(i) * 37 + int(channel) * 5003) % 60000 - 30000);
}


// One parameter set: the host's sample rate, whether the host runs with --freewheel, and the
// output mode word that goes into the device file and also picks the channel mask and the checks.
struct AudioCase {
    const char* name;
    uint32_t rate;
    bool freewheel;
    uint32_t outputMode;
};

// gtest calls this to print a parameter, so a failure shows the case name instead of raw bytes.
void PrintTo(const AudioCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeviceHostAudio : public cxtest::TestUserFolders, public ::testing::WithParamInterface<AudioCase> {
protected:
    // Channels 2 and 3 hold kSeconds of audio; the tempo goes from 120 to 90 at one second.
    std::filesystem::path WriteDeviceFile(uint32_t rate, uint32_t outputMode)
    {
        std::vector<uint8_t> bytes;
        // m_samples is set here and read by Expected, so this must run before any sample is
        // checked.
        m_samples = rate * kSeconds;
        for (uint32_t channel : {2u, 3u}) {
            cxtest::AppendU32(bytes, channel);
            // The word after the channel number is the byte length of its samples, two bytes per
            // sample.
            cxtest::AppendU32(bytes, m_samples * 2);
            for (uint32_t i = 0; i < m_samples; ++i) {
                const auto s = uint16_t(HostSampleAt(channel, i));
                // Each sample goes low byte first, then high byte.
                bytes.push_back(uint8_t(s));
                bytes.push_back(uint8_t(s >> 8));
            }
        }
        // In the records after the audio, the second word equals the payload's byte count: 4 for
        // the output mode word, 16 for the four tempo words.
        cxtest::AppendU32(bytes, 300);
        cxtest::AppendU32(bytes, 4);
        cxtest::AppendU32(bytes, outputMode);
        cxtest::AppendU32(bytes, 100);
        cxtest::AppendU32(bytes, 16);
        for (uint32_t word : {0u, 120000u, 30720u, 90000u}) {
            cxtest::AppendU32(bytes, word);
        }
        const auto path = Root() / "device-file";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    void Send(std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t word : words) {
            cxtest::AppendU32(bytes, word);
        }
        // An ASSERT here ends only this helper, not the calling test; gtest still records the
        // failure.
        ASSERT_EQ(RWPComSend(m_panel, kCommandChannel, uint32_t(bytes.size()), bytes.data()), RW_OK);
    }
    void SendPath(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        cxtest::AppendU32(bytes, PANELMSG_DEVICE_FILE);
        bytes.insert(bytes.end(), path.begin(), path.end());
        // The path follows the command word and ends with a zero byte.
        bytes.push_back(0);
        ASSERT_EQ(RWPComSend(m_panel, kCommandChannel, uint32_t(bytes.size()), bytes.data()), RW_OK);
    }
    // Waits for a notice of that id, passing over the others.
    bool WaitNotice(uint32_t id, int ms = 20000)
    {
        return cxtest::WaitDeviceNotice(m_panel, kNoticeChannel, id, ms);
    }
    static uint64_t HostSample(PeerProcess& host) { return cxtest::HostSample(host); }
    float Expected(uint32_t channel, uint64_t n) const
    {
        // Past the device file's end the expected output is silence; inside it the sample is
        // scaled by 1/32767, and the checks compare floats exactly, so the device must produce the
        // same value.
        return n < m_samples ? float(HostSampleAt(channel, uint32_t(n)) / 32767.0) : 0.0f;
    }

    RWComHandle m_panel = 0;
    uint32_t m_samples = 0;
};

TEST_P(DeviceHostAudio, EachChannelFileEqualsTheDeviceFilesAudioAtTheHostsPositions)
{
    const AudioCase& c = GetParam();
    const auto deviceFile = WriteDeviceFile(c.rate, c.outputMode);
    const auto folder = Root() / "waves";
    std::filesystem::create_directories(folder);
    std::vector<std::string> arguments = {"run", DEVICE_LIBRARY_PATH, "--rate", std::to_string(c.rate), "--wav",
                                          folder.string()};
    if (c.freewheel) {
        arguments.push_back("--freewheel");
    }
    PeerProcess host(REWIREHOST_PATH, arguments);
    ASSERT_EQ(host.Ask("open"), "open 1");
    // These words match the tempo words in the device file, so the host's positions and the
    // device's tempo agree.
    host.WriteLine("tempomap 0 120000 30720 90000");
    ASSERT_EQ(RWPComConnect("CaEd", 5000, &m_panel), RW_OK);
    // Mode 1 takes channels 0 to 3, the master pair and tracks 2 and 3; any other mode takes only
    // 2 and 3.
    Send({PANELMSG_SELECT_CHANNELS, c.outputMode == 1 ? 0xFu : 0xCu});
    Send({PANELMSG_SEND_END});
    SendPath(deviceFile.string());
    ASSERT_TRUE(WaitNotice(DEVMSG_DEVICE_FILE_LOADED));

    // Play about half the audio, locate back into the slower tempo, play on past the end.
    Send({PANELMSG_START});
    // Half the audio: at 44100 Hz, 44100 * 6 / 2 = 132300 samples.
    const uint64_t half = uint64_t(c.rate) * kSeconds / 2;
    ASSERT_TRUE(cxtest::Eventually([&] { return HostSample(host) >= half; }, 20000));
    Send({PANELMSG_SET_POSITION, 46080});  // 1.5 s into the song
    // Freewheel plays to a second past the six seconds of audio, 308700 at 44100 Hz; real time
    // stops at half plus half a second, 132300 + 22050.
    const uint64_t end = c.freewheel ? uint64_t(c.rate) * (kSeconds + 1) : half + c.rate / 2;
    uint64_t reached = 0;
    // reached keeps the last position read, so a timeout prints how far the host got.
    ASSERT_TRUE(cxtest::Eventually([&] { return (reached = HostSample(host)) >= end; }, 30000)) << reached;
    Send({PANELMSG_STOP});
    // Only the reply's first five characters are checked, so any close status passes.
    EXPECT_EQ(host.Ask("close").substr(0, 5), "close");
    // Ending the host's input lets it exit; its exit status must be 0.
    host.CloseInput();
    EXPECT_EQ(host.Wait(10000), 0);
    RWPComDisconnect(m_panel);

    const auto left = cxtest::ReadFloatWave(folder / "channel-00.wav");
    const auto right = cxtest::ReadFloatWave(folder / "channel-01.wav");
    const auto two = cxtest::ReadFloatWave(folder / "channel-02.wav");
    const auto three = cxtest::ReadFloatWave(folder / "channel-03.wav");
    const auto four = cxtest::ReadFloatWave(folder / "channel-04.wav");
    // Each file must cover at least the first half of the audio.
    ASSERT_GE(two.size(), half);
    int mismatches = 0;
    // The loop stops after five mismatching samples, so a failure does not print one line per
    // sample.
    for (size_t n = 0; n < two.size() && mismatches < 5; ++n) {
        if (c.outputMode == 1) {
            // Master mode: both master files hold the sum of channels 2 and 3 at unit gain, and
            // channel 2's file stays silent.
            const float sum = 0.0f + Expected(2, n) * 1.0f + Expected(3, n) * 1.0f;
            mismatches += left[n] != sum || right[n] != sum || two[n] != 0.0f;
            EXPECT_EQ(left[n], sum) << "sample " << n;
        } else {
            // Channel mode: each track file holds its own channel and the master file stays
            // silent.
            mismatches += two[n] != Expected(2, n) || three[n] != Expected(3, n) || left[n] != 0.0f;
            EXPECT_EQ(two[n], Expected(2, n)) << "sample " << n;
            EXPECT_EQ(three[n], Expected(3, n)) << "sample " << n;
        }
        // Channel 4 has no audio in the device file, so its file must be silent in both modes.
        EXPECT_EQ(four[n], 0.0f) << "sample " << n;
    }
    EXPECT_EQ(mismatches, 0);
}

// Two cases run channel mode freewheeling at two rates, one runs the master mix and one plays in
// real time; each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceHostAudio,
    ::testing::Values(AudioCase {"Freewheel44100", 44100, true, 2}, AudioCase {"Freewheel48000", 48000, true, 2},
                      AudioCase {"MasterMix44100", 44100, true, 1}, AudioCase {"RealTime44100", 44100, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
