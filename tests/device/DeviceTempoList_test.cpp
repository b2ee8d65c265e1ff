// The tempo list with crafted tempos: sample positions stay whole numbers in range whatever the
// pairs say.
#include "device/DeviceTempoList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DeviceTempoList, PositionsBeyondWhatSixtyFourBitsHoldAreTheLargestAndBelowZeroAreZero)
{
    // Up the whole tick range at tempo 1 (0.001 beats a minute), down again at the fastest
    // tempo: every round adds about 1.6e15 samples at 96 kHz, so 12,000 rounds pass 2^64.
    std::vector<tagDeviceTempo> pairs;
    for (int round = 0; round < 12000; ++round) {
        pairs.push_back({0, 1});
        pairs.push_back({0xFFFFFFFFu, 0xFFFFFFFFu});
    }
    CDeviceTempoList list;
    list.Build(pairs, 96000);
    EXPECT_EQ(list.TicksToSamples(0xFFFFFFFFu, 0), UINT64_MAX);
    EXPECT_EQ(list.TempoAt(0xFFFFFFFFu), 1u);

    // A first entry a beat into the song at the slowest tempo: positions before it, timed at
    // its tempo, lie below 0.
    list.Build(std::vector<tagDeviceTempo> {{15360, 1}}, 44100);
    EXPECT_EQ(list.TicksToSamples(0, 120000), 0u);
    EXPECT_EQ(list.TicksToSamples(15360, 120000), 22050u);
}

}  // namespace
