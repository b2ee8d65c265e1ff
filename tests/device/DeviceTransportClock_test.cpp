// The transport's time rules on a virtual clock: a start the host does not follow within 200 ms,
// and editor stops that reach a playing host 1001 ms or more after they were sent.
#include "device/DeviceFixture.h"
#include "platform/Clock.h"

namespace {

using cxtest::Command;
using cxtest::Period;
using EventList = std::vector<std::pair<uint16_t, uint32_t>>;

// One step: a command may be sent, the clock moves, one period runs.
struct Step {
    // 0 sends no command before the step.
    int32_t command;  // PANELMSG_START / PANELMSG_STOP, or 0
    uint32_t advanceMs;
    // playing is the host's transport in the period, wanted its channel mask, and events and state
    // what the period must give.
    bool playing;
    uint32_t wanted;
    EventList events;
    int32_t state;
    std::vector<uint32_t> notices;  // besides positions and tempos
};

struct ClockCase {
    const char* name;
    std::vector<Step> steps;
};

// Lets the framework print a case by its name alone.
void PrintTo(const ClockCase& c, std::ostream* out)
{
    *out << c.name;
}

// The low 18 bits: every channel wanted.
constexpr uint32_t kAll = 0x3FFFF;
const EventList kNone {};
const EventList kPlay {{RW_EVENT_PLAY, 0}};
const EventList kStop {{RW_EVENT_STOP, 0}};

class DeviceTransportClock : public cxtest::DeviceTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(DeviceTransportClock, TheRulesFollowTheClock)
{
    cx::ManualClock clock(1000);
    const auto installed = clock.Install();
    // The transport follows the editor only while some channel is enabled.
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x3})});
    const auto& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& s = steps[i];
        if (s.command != 0) {
            Exchange({Command(uint32_t(s.command))});
        }
        // The clock moves before the period, so the period sees the time that passed.
        clock.Advance(s.advanceMs);
        Period period(s.playing, 0, s.wanted);
        m_device->DriveAudio(&period.in, &period.out);
        EXPECT_EQ(period.Events(), s.events);
        EXPECT_EQ(m_device->State().GetTransportState(), s.state);
        std::vector<uint32_t> ids;
        for (const auto& notice : Exchange({})) {
            // Positions, tempos, start notices and stop-done notices are passed over; only the
            // other notices are compared.
            if (notice.id != DEVMSG_POSITION && notice.id != DEVMSG_TEMPO && notice.id != DEVMSG_START_NOTICE &&
                notice.id != DEVMSG_STOP_DONE) {
                ids.push_back(notice.id);
            }
        }
        EXPECT_EQ(ids, s.notices);
    }
}

// The first case reaches 200 ms in two steps, 199 then 1, and only the second ends the start with
// 1002 and 1015; a stop 1000 ms after play stops the host, while at 1001 ms it is taken as a new
// start with 1001 again.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceTransportClock,
    ::testing::Values(
        ClockCase {"AStartTheHostDoesNotFollowEndsAfter200Ms",
                   {{PANELMSG_START, 0, false, 0, kPlay, kTransportStartPending, {}},
                    {0, 199, false, 0, kNone, kTransportStartPending, {}},
                    {0, 1, false, 0, kNone, kTransportIdle, {1002, 1015}}}},
        ClockCase {"AStartWithChannelsWantedEndsQuietly",
                   {{PANELMSG_START, 0, false, kAll, kPlay, kTransportStartPending, {}},
                    {0, 200, false, kAll, kNone, kTransportIdle, {}}}},
        ClockCase {"AStopInTimeStopsTheHost",
                   {{0, 0, true, kAll, kNone, kTransportPlaying, {1001}},
                    {PANELMSG_STOP, 1000, true, kAll, kStop, kTransportStopPending, {}},
                    {0, 10, false, kAll, kNone, kTransportIdle, {}}}},
        ClockCase {"AStopThatArrivesLateIsANewStart",
                   {{0, 0, true, kAll, kNone, kTransportPlaying, {1001}},
                    {PANELMSG_STOP, 1001, true, kAll, kNone, kTransportPlaying, {1001}}}},
        ClockCase {"AGapOf1001MsWhileStopPendingIsANewStart",
                   {{0, 0, true, kAll, kNone, kTransportPlaying, {1001}},
                    {PANELMSG_STOP, 10, true, kAll, kStop, kTransportStopPending, {}},
                    {0, 1000, true, kAll, kNone, kTransportStopPending, {}},
                    {0, 1001, true, kAll, kNone, kTransportPlaying, {1001}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
