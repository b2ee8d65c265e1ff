// Test fixture: an opened CDevice of this test's own (its engine library found beside the test
// program) with a panel connected to its com port "CaEd" through the panel API, and helpers to
// build commands, read notices and run audio periods. The user's folders are temporary.
#pragma once

#include "device/Device.h"
#include "outside/rewire/ReWire.h"
#include "support/Eventually.h"
#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

// Byte strings joined.
inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace cxtest {

struct Notice {
    uint32_t id = 0;
    std::vector<uint32_t> words;
    bool operator==(const Notice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& notice)
{
    out << notice.id;
    for (uint32_t word : notice.words) {
        out << " " << word;
    }
    return out;
}

using Bytes = std::vector<uint8_t>;

inline void AppendU32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(value >> (8 * i)));
    }
}

inline void AppendF64(Bytes& bytes, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(uint8_t(bits >> (8 * i)));
    }
}

// {id, words...}
inline Bytes Command(uint32_t id, std::initializer_list<uint32_t> words = {})
{
    Bytes bytes;
    AppendU32(bytes, id);
    for (uint32_t word : words) {
        AppendU32(bytes, word);
    }
    return bytes;
}

inline Bytes MixerCommand(uint32_t channel, double volume, double pan, int32_t mute)
{
    Bytes bytes = Command(PANELMSG_MIXER, {channel, 0});
    AppendF64(bytes, volume);
    AppendF64(bytes, pan);
    AppendU32(bytes, uint32_t(mute));
    return bytes;
}

inline Bytes PathCommand(const std::string& path, bool withZero = true)
{
    Bytes bytes = Command(PANELMSG_DEVICE_FILE);
    bytes.insert(bytes.end(), path.begin(), path.end());
    if (withZero) {
        bytes.push_back(0);
    }
    return bytes;
}

// The host's side of one audio period.
struct Period {
    Period(bool playing, uint32_t position = 0, uint32_t wanted = 0x3FFFF)
    {
        std::memset(&in, 0, sizeof in);
        in.size = sizeof in;
        in.frameCount = 64;
        in.playing = playing ? 1 : 0;
        in.songPosition = position;
        in.tempo = 120000;
        buffers.assign(18, std::vector<float>(64, 0.5f));
        for (uint32_t c = 0; c < 18; ++c) {
            if ((wanted >> c) & 1) {
                RWSetBit(in.channelBits, c);
                in.buffers[c] = buffers[c].data();
            }
        }
        std::memset(&out, 0, sizeof out);
        out.size = sizeof out;
        events.assign(4, RWEvent {});
        out.events = events.data();
        out.eventCapacity = uint32_t(events.size());
    }
    std::vector<std::pair<uint16_t, uint32_t>> Events() const
    {
        std::vector<std::pair<uint16_t, uint32_t>> list;
        for (uint32_t i = 0; i < out.eventCount; ++i) {
            list.emplace_back(events[i].type, events[i].position);
        }
        return list;
    }

    RWDriveAudioInput in;
    RWDriveAudioOutput out;
    std::vector<std::vector<float>> buffers;
    std::vector<RWEvent> events;
};

class DeviceTest : public TestUserFolders {
protected:
    void SetUp() override
    {
        TestUserFolders::SetUp();
        m_device = std::make_unique<CDevice>();
        const RWOpenInfo info {sizeof(RWOpenInfo), 0, 44100};
        ASSERT_EQ(m_device->OpenDevice(&info), 1);
        ASSERT_EQ(RWPComConnect("CaEd", 5000, &m_panel), RW_OK);
        ASSERT_TRUE(Eventually([&] { return m_device->IsEditorConnected(); }));
    }
    void TearDown() override
    {
        RWPComDisconnect(m_panel);
        m_device.reset();
        TestUserFolders::TearDown();
    }

    void Send(const Bytes& message)
    {
        ASSERT_EQ(RWPComSend(m_panel, kCommandChannel, uint32_t(message.size()), message.data()), RW_OK);
    }

    // Every notice waiting at the panel now.
    std::vector<Notice> TakeNotices()
    {
        std::vector<Notice> notices;
        uint8_t buffer[8192];
        uint32_t size = 0;
        while (RWPComRead(m_panel, kNoticeChannel, sizeof buffer, &size, buffer) == RW_OK) {
            Notice notice;
            for (uint32_t at = 0; at + 4 <= size; at += 4) {
                const uint32_t word = uint32_t(buffer[at]) | (uint32_t(buffer[at + 1]) << 8) |
                                      (uint32_t(buffer[at + 2]) << 16) | (uint32_t(buffer[at + 3]) << 24);
                if (at == 0) {
                    notice.id = word;
                } else {
                    notice.words.push_back(word);
                }
            }
            notices.push_back(notice);
        }
        return notices;
    }

    // Sends the messages, runs the idle call until the device has taken all of them, and
    // returns the notices that are waiting then: what the device said to them, in order.
    std::vector<Notice> Exchange(const std::vector<Bytes>& messages)
    {
        const uint32_t target = m_device->HandledMessages() + uint32_t(messages.size());
        for (const auto& message : messages) {
            Send(message);
        }
        const bool handled = Eventually([&] {
            m_device->Idle();
            return m_device->HandledMessages() >= target;
        });
        EXPECT_TRUE(handled) << "the device stopped taking messages";
        return TakeNotices();
    }

    // Runs the idle call until a notice of that id arrives; the notices up to and with it.
    std::vector<Notice> IdleUntil(uint32_t id, int ms = 5000)
    {
        std::vector<Notice> notices;
        Eventually(
            [&] {
                m_device->Idle();
                for (const auto& notice : TakeNotices()) {
                    notices.push_back(notice);
                    if (notice.id == id) {
                        return true;
                    }
                }
                return false;
            },
            ms);
        return notices;
    }

    static std::vector<uint32_t> Ids(const std::vector<Notice>& notices)
    {
        std::vector<uint32_t> ids;
        for (const auto& notice : notices) {
            ids.push_back(notice.id);
        }
        return ids;
    }

    std::unique_ptr<CDevice> m_device;
    RWComHandle m_panel = 0;
};

}  // namespace cxtest
