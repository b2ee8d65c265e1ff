// A panel that stops reading for a while: the device's notices wait for it rather than being
// lost. The audio periods' position notices fill the com port until sends are refused; once the
// panel reads again every one of them arrives, in order, and the "file loaded" notice of a
// device file read meanwhile arrives too.
#include "DeviceFixture.h"
#include "device/DeviceCommand.h"

#include <chrono>
#include <fstream>

namespace {

using namespace cxtest;

class DeviceNoticeBacklog : public DeviceTest {};

TEST_F(DeviceNoticeBacklog, NoticesWaitForAPanelThatReadsLateAndArriveInOrder)
{
    Exchange({Command(PANELMSG_SELECT_CHANNELS, {0x3})});
    // Rounds of position notices until the port refuses them (an idle call then waits out its
    // send's grace), and one round more: the audio thread's queue (256) never overflows.
    constexpr uint32_t kRound = 100;
    uint32_t produced = 0;
    for (int full = 0; full < 2 && produced < 20 * kRound;) {
        for (uint32_t k = 0; k < kRound; ++k) {
            ++produced;
            Period period(false, produced * 16);
            m_device->DriveAudio(&period.in, &period.out);
        }
        const auto before = std::chrono::steady_clock::now();
        m_device->Idle();
        if (full > 0 || std::chrono::steady_clock::now() - before >= std::chrono::milliseconds(80)) ++full;
    }
    ASSERT_LT(produced, 20 * kRound) << "the port never filled";
    // A device file read while the port is still full.
    const auto path = Root() / "device-file";
    Bytes file = Command(300, {4, 2});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const uint32_t handled = m_device->HandledMessages();
    Send(PathCommand(path.string()));
    ASSERT_TRUE(Eventually([&] {
        m_device->Idle();
        return m_device->HandledMessages() > handled;
    }));
    ASSERT_TRUE(Eventually([&] { return m_device->State().GetFileStatus() == 1; }, 5000)) << "the file was read";
    m_device->Idle();  // its notice finds the port full

    std::vector<uint32_t> positions;
    bool loaded = false;
    Eventually(
        [&] {
            for (const Notice& notice : TakeNotices()) {
                if (notice.id == DEVMSG_POSITION && !notice.words.empty()) positions.push_back(notice.words[0]);
                loaded = loaded || notice.id == DEVMSG_DEVICE_FILE_LOADED;
            }
            m_device->Idle();
            return positions.size() >= produced && loaded;
        },
        20000);
    std::vector<uint32_t> expected;
    for (uint32_t k = 1; k <= produced; ++k) expected.push_back(k * 16);
    EXPECT_EQ(positions.size(), size_t(produced));
    EXPECT_EQ(positions, expected);
    EXPECT_TRUE(loaded);
}

}  // namespace
