// The host's recording of a channel into a WAVE file.
#include "outside/rewire/host/WaveWriter.h"
#include "platform/TestMachineRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace {

class WaveWriterTest : public cxtest::TestMachineRoot {
protected:
    std::vector<uint8_t> Bytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static uint32_t U32(const std::vector<uint8_t>& b, size_t at)
    {
        return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
    }
    static int16_t S16(const std::vector<uint8_t>& b, size_t at) { return int16_t(b[at] | (b[at + 1] << 8)); }
};

TEST_F(WaveWriterTest, SamplesAreClippedAndTheHeaderTellsTheirSize)
{
    const auto path = Root() / "channel.wav";
    {
        rewire::WaveWriter wave;
        ASSERT_TRUE(wave.Open(path, 48000));
        const float first[] = {0.0f, 0.5f, -0.5f, 1.5f};
        const float second[] = {-2.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f};
        wave.Append(first, 4);
        wave.Append(second, 3);
        EXPECT_EQ(wave.SampleCount(), 7u);
    }
    const auto b = Bytes(path);
    ASSERT_EQ(b.size(), 44u + 14u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32(b, 24), 48000u);
    EXPECT_EQ(U32(b, 28), 96000u);
    EXPECT_EQ(U32(b, 40), 14u);
    const int16_t expected[] = {0, 16384, -16384, 32767, -32767, 0, 32767};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(S16(b, 44 + 2 * i), expected[i]) << i;
    }
}

TEST_F(WaveWriterTest, AFolderThatCannotBeWrittenIsReported)
{
    rewire::WaveWriter wave;
    EXPECT_FALSE(wave.Open(Root() / "missing" / "channel.wav", 44100));
    const float sample = 0.25f;
    wave.Append(&sample, 1);  // nothing to write to: ignored
    EXPECT_EQ(wave.SampleCount(), 0u);
}

}  // namespace
