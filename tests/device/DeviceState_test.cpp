// The shared state: channel gains as the audio thread sees them while the idle side changes
// them, and the command hand-over.
#include "device/DeviceState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// The audio thread reads every channel again and again while this thread changes volume and pan;
// torn counts each snapshot whose gains do not match its own volume and pan.
TEST(DeviceState, TheAudioSideNeverSeesAHalfChangedChannel)
{
    CDeviceState state;
    std::atomic<bool> done {false};
    std::atomic<int> torn {0};
    std::thread audio([&] {
        while (!done.load()) {
            for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
                const ChannelSnapshot s = state.GetChannel(c);
                // Both gains come from one volume and one pan: left + right = 2 v and
                // right - left = 2 pan v.
                if (std::fabs(s.left + s.right - 2.0 * s.volume) > 1e-9 ||
                    std::fabs(s.right - s.left - 2.0 * s.pan * s.volume) > 1e-9) {
                    ++torn;
                }
            }
        }
    });
    // 20000 writes spread over all channels; pan steps from -1.0 to 1.0 by 0.25, all in range, and
    // volume from 0.25 to 0.85.
    for (int i = 0; i < 20000; ++i) {
        const uint32_t c = uint32_t(i) % kDeviceChannelCount;
        state.SetVolume(c, 0.25 + (i % 7) * 0.1);
        state.SetPan(c, -1.0 + (i % 9) * 0.25);
    }
    // Set only after all writes; the join comes before torn is read.
    done = true;
    audio.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(DeviceState, DefaultsAndTheCommandAndPositionAreTakenOnce)
{
    CDeviceState state;
    EXPECT_EQ(state.GetCommand(), kCommandNone);
    EXPECT_EQ(state.GetTransportState(), kTransportIdle);
    EXPECT_EQ(state.GetPendingPosition(), kNoPosition);
    EXPECT_EQ(state.GetReportInterval(), 100u);
    EXPECT_EQ(state.tempoScanStep.load(), 15360u);
    EXPECT_DOUBLE_EQ(state.GetGain(17, 0), 1.0);
    // Channel 18, past the last, and side 2, past the two sides, both read as 0.
    EXPECT_DOUBLE_EQ(state.GetGain(18, 0), 0.0);
    EXPECT_DOUBLE_EQ(state.GetGain(0, 2), 0.0);

    state.SetCommand(kCommandStart);
    state.SetPendingPosition(15360);
    // Each Take clears what it returns, so a second Take finds nothing.
    EXPECT_EQ(state.TakeCommand(), kCommandStart);
    EXPECT_EQ(state.TakeCommand(), kCommandNone);
    EXPECT_EQ(state.TakePendingPosition(), 15360u);
    EXPECT_EQ(state.TakePendingPosition(), kNoPosition);
}

TEST(DeviceState, PanOutsideTheRangeCentresAndVolumeScalesBothGains)
{
    struct Case {
        double volume, pan, left, right;
    };
    // In range, left is v(1 - pan) and right v(1 + pan): volume 1.0 at pan 0.5 gives 0.5 and 1.5;
    // pans of 1.5 and -1.01 are centred, so both gains equal the volume.
    const Case cases[] = {
        {1.0, 0.0, 1.0, 1.0}, {0.5, 1.0, 0.0, 1.0}, {0.5, 1.5, 0.5, 0.5},
        {0.5, -1.0, 1.0, 0.0}, {2.0, -1.01, 2.0, 2.0}, {1.0, 0.5, 0.5, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
        CDeviceState state;
        state.SetVolume(5, c.volume);
        state.SetPan(5, c.pan);
        EXPECT_DOUBLE_EQ(state.GetGain(5, 0), c.left);
        EXPECT_DOUBLE_EQ(state.GetGain(5, 1), c.right);
    }
}

}  // namespace
