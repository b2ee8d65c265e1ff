// One audio period's mixing: the channel files into the host's buffers in both output modes,
// with the channels' gains, at the host's position, keeping a continuous position while the
// host moves by about a period and following it when it jumps.
#include "device/DeviceFixture.h"

#include <fstream>

namespace {

using cxtest::AppendU32;
using cxtest::Bytes;
using cxtest::Command;
using cxtest::MixerCommand;
using cxtest::Period;

// At 48,000 Hz a host tempo of 187.5 beats per minute makes one tick one sample.
constexpr uint32_t kRate = 48000;
constexpr uint32_t kTickPerSampleTempo = 187500;

int16_t MixSampleAt(uint32_t channel, uint32_t i)
{
    return int16_t((int(i) * 37 + int(channel) * 1000) % 30000 - 15000);
}

class DeviceMix : public cxtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        const RWAudioInfo info {sizeof(RWAudioInfo), kRate};
        m_device->SetAudioInfo(&info);
    }
    // A device file with channel c holding counts[c] samples (MixSampleAt), read by the worker.
    void Load(const std::vector<std::pair<uint32_t, uint32_t>>& channels)
    {
        Bytes bytes;
        for (const auto& [channel, count] : channels) {
            AppendU32(bytes, channel);
            AppendU32(bytes, count * 2);
            for (uint32_t i = 0; i < count; ++i) {
                const auto s = uint16_t(MixSampleAt(channel, i));
                bytes.push_back(uint8_t(s));
                bytes.push_back(uint8_t(s >> 8));
            }
        }
        const auto path = Root() / "mix-file";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(m_device->Worker()->ReadDeviceFile(path.c_str()));
    }
    Period Run(uint32_t position, uint32_t wanted = 0x3FFFF, uint32_t frames = 64)
    {
        Period period(true, position, wanted);
        period.in.tempo = kTickPerSampleTempo;
        period.in.frameCount = frames;
        for (auto& buffer : period.buffers) {
            buffer.assign(frames, 0.5f);
        }
        for (uint32_t c = 0; c < 18; ++c) {
            if ((wanted >> c) & 1) {
                period.in.buffers[c] = period.buffers[c].data();
            }
        }
        m_device->DriveAudio(&period.in, &period.out);
        return period;
    }
    static float Expected(uint32_t channel, uint32_t i, double gain = 1.0)
    {
        return float(MixSampleAt(channel, i) / 32767.0) * float(gain);
    }
};

TEST_F(DeviceMix, MasterModeSumsEveryTrackIntoTheMasterPair)
{
    Load({{2, 4000}, {3, 4000}});
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0xF}), MixerCommand(3, 0.5, 1.0, 0)});
    ASSERT_EQ(m_device->OutputMode(), kOutputModeMaster);
    const Period p = Run(1000);
    for (uint32_t i = 0; i < 64; ++i) {
        // channel 3 at pan 1.0 and volume 0.5: nothing left, 1.0 right
        EXPECT_FLOAT_EQ(p.buffers[0][i], Expected(2, 1000 + i)) << i;
        EXPECT_FLOAT_EQ(p.buffers[1][i], Expected(2, 1000 + i) + Expected(3, 1000 + i)) << i;
        EXPECT_EQ(p.buffers[2][i], 0.0f) << "track channels stay silent in master mode";
    }
    EXPECT_EQ(p.out.servedBits[0], 0x3FFFFu);

    // A muted master silences the period.
    Exchange({MixerCommand(0, 1.0, 0.0, 1)});
    const Period muted = Run(1064);
    EXPECT_EQ(muted.buffers[0], std::vector<float>(64, 0.0f));
}

TEST_F(DeviceMix, ChannelModeWritesEachChannelAtItsVolume)
{
    Load({{2, 4000}, {5, 4000}});
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x24}), MixerCommand(5, 0.5, -1.0, 0)});
    ASSERT_EQ(m_device->OutputMode(), kOutputModeChannels);
    const Period p = Run(2000);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_FLOAT_EQ(p.buffers[2][i], Expected(2, 2000 + i)) << i;
        EXPECT_FLOAT_EQ(p.buffers[5][i], Expected(5, 2000 + i, 0.5)) << i;
        EXPECT_EQ(p.buffers[0][i], 0.0f);
        EXPECT_EQ(p.buffers[1][i], 0.0f);
    }
    // A channel the host does not want is not filled; a muted one stays silent.
    Exchange({MixerCommand(2, 1.0, 0.0, 1)});
    const Period q = Run(2064, 0x24);
    EXPECT_EQ(q.buffers[2], std::vector<float>(64, 0.0f));
    EXPECT_FLOAT_EQ(q.buffers[5][0], Expected(5, 2064, 0.5));
}

TEST_F(DeviceMix, AFileEndingInsideThePeriodFillsOnlyWhatItHolds)
{
    Load({{2, 1000}});
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x4})});
    const Period p = Run(990);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(p.buffers[2][i], i < 10 ? Expected(2, 990 + i) : 0.0f) << i;
    }
    const Period past = Run(5000);
    EXPECT_EQ(past.buffers[2], std::vector<float>(64, 0.0f));
}

TEST_F(DeviceMix, PeriodsLongerThanAConversionAreMixedInPieces)
{
    Load({{2, 20000}});
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x4})});
    const uint32_t frames = kMixPieceFrames + 100;
    const Period p = Run(10, 0x4, frames);
    for (uint32_t i : {0u, kMixPieceFrames - 1, kMixPieceFrames, frames - 1}) {
        EXPECT_FLOAT_EQ(p.buffers[2][i], Expected(2, 10 + i)) << i;
    }
}

// Host positions period by period, and where the device reads each period.
struct PositionCase {
    const char* name;
    std::vector<uint32_t> positions;
    std::vector<int64_t> reads;
};

void PrintTo(const PositionCase& c, std::ostream* out)
{
    *out << c.name;
}

class DevicePositions : public DeviceMix, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(DevicePositions, TheDeviceReadsContinuouslyOrFollowsTheHost)
{
    Load({{2, 200000}});
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x4})});
    const auto& c = GetParam();
    for (size_t i = 0; i < c.positions.size(); ++i) {
        const Period p = Run(c.positions[i]);
        EXPECT_EQ(m_device->LastReadPosition(), c.reads[i]) << "period " << i;
        if (c.reads[i] >= 0) {
            EXPECT_FLOAT_EQ(p.buffers[2][0], Expected(2, uint32_t(c.reads[i]))) << "period " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicePositions,
    ::testing::Values(
        PositionCase {"Steady", {5000, 5064, 5128}, {5000, 5064, 5128}},
        // the host's ticks round a sample either way: the device keeps its own position
        PositionCase {"HostALittleBehind", {5000, 5063, 5127}, {5000, 5064, 5128}},
        PositionCase {"HostALittleAhead", {5000, 5065, 5129}, {5000, 5064, 5128}},
        PositionCase {"JumpForward", {5000, 5064, 90000, 90064}, {5000, 5064, 90000, 90064}},
        PositionCase {"JumpBack", {5000, 5064, 100, 164}, {5000, 5064, 100, 164}},
        PositionCase {"LocateToZero", {5000, 0, 64}, {5000, 0, 64}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
