// The host's recording of a channel into a WAVE file.
#include "outside/rewire/host/WaveWriter.h"
#include "platform/TestMachineRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
};

TEST_F(WaveWriterTest, SamplesLandAtTheirTransportPositionAndTheHeaderTellsTheirSize)
{
    const auto path = Root() / "channel.wav";
    {
        rewire::WaveWriter wave;
        ASSERT_TRUE(wave.Open(path, 48000));
        const float first[] = {0.0f, 0.5f, -0.5f, 1.5f};
        const float later[] = {-2.0f, 0.25f};
        const float back[] = {0.75f};
        wave.Append(first, 4);
        wave.WriteAt(6, later, 2);  // a jump ahead: silence at 4 and 5
        wave.WriteAt(1, back, 1);   // a jump back writes over
        EXPECT_EQ(wave.SampleCount(), 8u);
    }
    const auto b = Bytes(path);
    ASSERT_EQ(b.size(), 44u + 32u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32(b, 20) & 0xFFFF, 3u) << "IEEE float";
    EXPECT_EQ(U32(b, 24), 48000u);
    EXPECT_EQ(U32(b, 28), 192000u);
    EXPECT_EQ(U32(b, 34) & 0xFFFF, 32u);
    EXPECT_EQ(U32(b, 40), 32u);
    const float expected[] = {0.0f, 0.75f, -0.5f, 1.5f, 0.0f, 0.0f, -2.0f, 0.25f};
    for (size_t i = 0; i < 8; ++i) {
        const uint32_t bits = U32(b, 44 + 4 * i);
        float value;
        std::memcpy(&value, &bits, 4);
        EXPECT_EQ(value, expected[i]) << i;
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
