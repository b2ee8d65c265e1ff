// Playing a sequence from timer ticks: what goes out when, the notices to the window, long
// system exclusive messages, the wrapping millisecond count, and playing with no device.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "SmfBuilder.h"
#include "platform/MessageQueue.h"
#include "seqlib/midi/MidiPlayer.h"

namespace {

using cxtest::Bytes;
using cxtest::Cat;
using cxtest::kEndOfTrack;
using cxtest::Smf;

struct Recorder : IMidiOutput {
    std::vector<uint32_t>* shorts;
    std::vector<size_t>* longs;
    Recorder(std::vector<uint32_t>* s, std::vector<size_t>* l) : shorts(s), longs(l) {}
    void SendShort(uint32_t packed) override { shorts->push_back(packed); }
    void SendLong(const uint8_t*, size_t n) override { longs->push_back(n); }
};

struct Notices : cx::PostTarget {
    std::vector<std::pair<uintptr_t, intptr_t>> got;
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        EXPECT_EQ(message, CxMidiPlayer::kNotifyMessage);
        got.emplace_back(wParam, lParam);
        return true;
    }
};

class PlayerTest : public ::testing::Test {
protected:
    void Load(const Bytes& image)
    {
        m_image = image;
        m_seq.Create(m_image.data(), static_cast<uint32_t>(m_image.size()));
        ASSERT_EQ(m_seq.ReadChunks(), kSmfNone);
    }
    void TearDown() override { CxMidiPlayer::Instance().StopPlay(); }
    Bytes m_image;
    CxMidiSequence m_seq;
    std::vector<uint32_t> m_shorts;
    std::vector<size_t> m_longs;
    Notices m_notices;
};

TEST_F(PlayerTest, EventsGoOutWhenTheirTimeComes)
{
    // tempo 500000 and a note at 0; its note-off at 480 ticks (500 ms); then a time signature.
    Load(Smf(0, 480,
             {Cat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x00},
                   {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08},
                   kEndOfTrack})}));
    CxMidiPlayer& p = CxMidiPlayer::Instance();
    ASSERT_EQ(p.StartPlay(&m_seq, &m_notices, std::make_unique<Recorder>(&m_shorts, &m_longs), false), 1);
    EXPECT_EQ(p.StartPlay(&m_seq, &m_notices, nullptr, false), 0);  // one at a time
    p.OnTimer(0xFFFFFFF0);  // the first tick takes the clock
    EXPECT_EQ(m_shorts, (std::vector<uint32_t>{0x403C90}));
    ASSERT_EQ(m_notices.got.size(), 1u);
    EXPECT_EQ(m_notices.got[0], (std::pair<uintptr_t, intptr_t>{3, 500000}));
    p.OnTimer(0xFFFFFFF0 + 110);  // across the wrap of the millisecond count
    EXPECT_EQ(p.GetPlayTime(), 110u);
    EXPECT_EQ(m_notices.got.back(), (std::pair<uintptr_t, intptr_t>{2, 110}));
    EXPECT_EQ(m_shorts.size(), 1u);
    p.OnTimer(0xFFFFFFF0 + 499);
    EXPECT_EQ(m_shorts.size(), 1u);  // not yet
    p.OnTimer(0xFFFFFFF0 + 500);
    EXPECT_EQ(m_shorts.back(), 0x3C80u);
    EXPECT_EQ(p.IsPlaying(), 0);  // the end came in the same tick
    EXPECT_EQ(m_notices.got.back(), (std::pair<uintptr_t, intptr_t>{1, 500}));
    EXPECT_EQ(m_notices.got[m_notices.got.size() - 2].first, 4u);
}

TEST_F(PlayerTest, TheDebugTimerClicksEveryBeatOfPlayTime)
{
    // Tempo 600000: a beat of 600 ms. The note's own events are not the debug timer's business.
    Load(Smf(0, 480,
             {Cat({{0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0x90, 0x3C, 0x40, 0x8F, 0x00, 0x80, 0x3C, 0x00},
                   kEndOfTrack})}));
    CxMidiPlayer& p = CxMidiPlayer::Instance();
    ASSERT_EQ(p.StartPlay(&m_seq, &m_notices, std::make_unique<Recorder>(&m_shorts, &m_longs), false), 1);
    const uint32_t click[] = {0x4090, 0x7F4090};  // note 64 on channel 1: velocity 0, then 127
    p.DebugTimerProc(1000);                       // the first tick takes the clock and clicks
    EXPECT_EQ(m_shorts, std::vector<uint32_t>(std::begin(click), std::end(click)));
    p.DebugTimerProc(1599);
    EXPECT_EQ(m_shorts.size(), 2u);
    p.DebugTimerProc(1600);
    EXPECT_EQ(m_shorts.size(), 4u);
    p.DebugTimerProc(2900);  // 1900 ms: the clicks of 1200 and 1800 ms
    ASSERT_EQ(m_shorts.size(), 8u);
    for (size_t i = 0; i < m_shorts.size(); ++i) EXPECT_EQ(m_shorts[i], click[i % 2]) << i;
    EXPECT_EQ(p.GetPlayTime(), 1900u);
    EXPECT_TRUE(m_notices.got.empty());
    EXPECT_EQ(p.IsPlaying(), 1);
}

TEST_F(PlayerTest, LongSystemExclusiveGoesOutInParts)
{
    // A system exclusive event of 70000 data bytes (length as a variable-length number).
    Bytes sysex = {0x00, 0xF0, 0x84, 0xA2, 0x70};
    sysex.resize(sysex.size() + 70000, 0x11);
    Load(Smf(0, 480, {Cat({sysex, {0x00, 0x90, 0x3C, 0x40}, kEndOfTrack})}));
    CxMidiPlayer& p = CxMidiPlayer::Instance();
    ASSERT_EQ(p.StartPlay(&m_seq, nullptr, std::make_unique<Recorder>(&m_shorts, &m_longs), false), 1);
    p.OnTimer(0);
    EXPECT_EQ(m_longs, (std::vector<size_t>{65536}));  // status and 65535 data bytes
    EXPECT_TRUE(m_shorts.empty());                      // a long message ends the tick
    p.OnTimer(10);
    EXPECT_EQ(m_longs, (std::vector<size_t>{65536, 70000 - 65535}));
    p.OnTimer(20);
    EXPECT_EQ(m_shorts.size(), 1u);
}

TEST_F(PlayerTest, StopSendsAllNotesOffAndPlaysWithoutADevice)
{
    Load(Smf(0, 480, {Cat({{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, kEndOfTrack})}));
    CxMidiPlayer& p = CxMidiPlayer::Instance();
    ASSERT_EQ(p.StartPlay(&m_seq, nullptr, std::make_unique<Recorder>(&m_shorts, &m_longs), false), 1);
    p.OnTimer(0);
    EXPECT_EQ(p.StopPlay(), 1);
    ASSERT_EQ(m_shorts.size(), 17u);
    EXPECT_EQ(m_shorts.back(), 0x7BBFu);  // controller 123 on channel 16

    // With the real timer and whatever device the machine has (none on a server).
    m_seq.SeekToBegin();
    ASSERT_EQ(p.StartPlay(&m_seq, &m_notices), 1);
    for (int i = 0; i < 200 && p.IsPlaying(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(p.IsPlaying(), 0);
    ASSERT_FALSE(m_notices.got.empty());
    EXPECT_EQ(m_notices.got.back().first, 1u);
    m_seq.SeekToBegin();
    ASSERT_EQ(p.StartPlay(&m_seq, nullptr), 1);  // a new play after one that ended by itself
    EXPECT_EQ(p.StopPlay(), 1);
}

}  // namespace
