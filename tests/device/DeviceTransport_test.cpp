// The audio periods: the editor's transport commands become play, stop and locate requests to
// the host, and the host's transport becomes notices to the editor.
#include "device/DeviceFixture.h"

namespace {

using cxtest::Command;
using cxtest::Notice;
using cxtest::Period;
using EventList = std::vector<std::pair<uint16_t, uint32_t>>;

// Starts each test with channels 0 and 1 enabled.
class DeviceTransport : public cxtest::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The transport follows the editor only while some channel is enabled.
        Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x3})});
    }
    // Runs one period with the host's transport and position as given; wanted defaults to all 18
    // channels, and the period comes back for its events and buffers.
    Period Run(bool playing, uint32_t position = 0, uint32_t wanted = 0x3FFFF)
    {
        Period period(playing, position, wanted);
        m_device->DriveAudio(&period.in, &period.out);
        return period;
    }
};

TEST_F(DeviceTransport, StartPlaysTheHostAndStopStopsIt)
{
    Exchange({Command(PANELMSG_START)});
    // The host is not playing yet, so the period asks it to play and waits for it.
    EXPECT_EQ(Run(false).Events(), (EventList {{RW_EVENT_PLAY, 0}}));
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportStartPending);
    Run(true);
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportPlaying);
    // A start asked for by the editor gets no notice 1001 once the host plays.
    const auto played = Exchange({});  // the host plays at the editor's request: no DEVMSG_HOST_PLAY
    EXPECT_EQ(std::find(played.begin(), played.end(), Notice {1001, {}}), played.end());

    Exchange({Command(PANELMSG_STOP)});
    EXPECT_EQ(Run(true).Events(), (EventList {{RW_EVENT_STOP, 0}}));
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportStopPending);
    // Once the host has stopped, no further events are asked for.
    EXPECT_EQ(Run(false).Events(), EventList {});
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportIdle);
}

TEST_F(DeviceTransport, AHostThatStartsOnItsOwnIsReportedAndFollowed)
{
    Run(true);
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportPlaying);
    Run(false);
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportIdle);
    const auto notices = Exchange({});
    // A start and stop of the host's own are both reported, as 1001 and 1002.
    EXPECT_NE(std::find(notices.begin(), notices.end(), Notice {1001, {}}), notices.end());
    EXPECT_NE(std::find(notices.begin(), notices.end(), Notice {1002, {}}), notices.end());
}

TEST_F(DeviceTransport, StartWithNoChannelWantedEndsInHostStopAndNoChannels)
{
    Exchange({Command(PANELMSG_START)});
    Run(false, 0, 0);
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportStartPending);
    // 210 ms clears the 200 ms that a start the host does not follow is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(210));
    Run(false, 0, 0);
    EXPECT_EQ(m_device->State().GetTransportState(), kTransportIdle);
    const auto notices = Exchange({});
    // The last two notices are 1002 and 1015, whatever came before them.
    EXPECT_EQ(std::vector<Notice>(notices.end() - 2, notices.end()), (std::vector<Notice> {{1002, {}}, {1015, {}}}));
}

TEST_F(DeviceTransport, APositionGoesToTheHostOnceAndTheHostsPositionComesBack)
{
    Exchange({Command(PANELMSG_SET_POSITION, {30720})});
    // The locate is sent once; later periods send nothing, whether the host has got there or not.
    EXPECT_EQ(Run(false, 100).Events(), (EventList {{RW_EVENT_LOCATE, 30720}}));
    EXPECT_EQ(Run(false, 100).Events(), EventList {});
    EXPECT_EQ(Run(false, 30720).Events(), EventList {});
    const auto notices = Exchange({});
    // Each position notice carries the host's position and 120000, with a tempo notice after the
    // first.
    EXPECT_EQ(notices, (std::vector<Notice> {{1011, {100, 120000}}, {1012, {120000}}, {1011, {30720, 120000}}}));
}

TEST_F(DeviceTransport, AClearRequestDisablesEveryChannelInTheNextPeriod)
{
    Exchange({Command(PANELMSG_CLEAR)});
    Run(false);
    EXPECT_FALSE(m_device->IsChannelEnabled(0));
    EXPECT_EQ(m_device->State().GetClearRequest(), 0);
    EXPECT_EQ(m_device->OutputMode(), kOutputModeChannels);
    EXPECT_EQ(Ids(Exchange({})), (std::vector<uint32_t> {1099}));
}

// Each locate waits until the host reports the position it was sent to: 0, then 15360, then 30720.
TEST_F(DeviceTransport, TheHostIsSteppedThroughATempoScan)
{
    Exchange({Command(PANELMSG_TEMPO_SCAN, {1, 15360, 0})});
    EXPECT_EQ(Run(false, 5000).Events(), (EventList {{RW_EVENT_LOCATE, 0}}));
    EXPECT_EQ(Run(false, 5000).Events(), EventList {});  // not there yet
    EXPECT_EQ(Run(false, 0).Events(), (EventList {{RW_EVENT_LOCATE, 15360}}));
    EXPECT_EQ(Run(false, 0).Events(), EventList {});
    EXPECT_EQ(Run(false, 15360).Events(), (EventList {{RW_EVENT_LOCATE, 30720}}));
    const auto notices = Exchange({});
    EXPECT_EQ(notices, (std::vector<Notice> {{1011, {0, 120000}}, {1011, {15360, 120000}}}));
}

TEST_F(DeviceTransport, PeriodsSilenceTheWantedBuffersAndNeverOverrunTheEventList)
{
    Exchange({Command(PANELMSG_SET_POSITION, {7}), Command(PANELMSG_START)});
    Period period(false, 0, 0x5);
    // Room for one event while two are pending, a locate and a play.
    period.out.eventCapacity = 1;
    m_device->DriveAudio(&period.in, &period.out);
    EXPECT_EQ(period.out.eventCount, 1u);
    // The slot past the room stays as the host left it.
    EXPECT_EQ(period.events[1].type, 0);  // the slot past the room stays as the host left it
    // Mask 0x5 wants buffers 0 and 2, which are silenced; buffer 1 keeps its starting 0.5.
    EXPECT_EQ(period.buffers[0], std::vector<float>(64, 0.0f));
    EXPECT_EQ(period.buffers[2], std::vector<float>(64, 0.0f));
    EXPECT_EQ(period.buffers[1], std::vector<float>(64, 0.5f));  // not wanted: not touched
}

}  // namespace
