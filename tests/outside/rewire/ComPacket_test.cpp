// Decoding of com-port packets and greetings, and the inbox's bound.
#include "outside/rewire/ComInbox.h"
#include "outside/rewire/ComPacket.h"
#include "outside/rewire/ReWire.h"

#include <gtest/gtest.h>

namespace {

TEST(ComPacket, PacketsAreCheckedAgainstTheChannels)
{
    // Channel 0 takes messages of up to 8 bytes and channel 1 up to 2, so "largest on channel 1"
    // is the 4-byte header plus 2 bytes, and one byte more makes it TooLong.
    const uint32_t maxMessage[2] = {8, 2};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        rewire::PacketFault fault;
    };
    // Each packet starts with a 4-byte little-endian channel number. Fewer than 4 bytes is Short,
    // a bare header is an empty message, and a channel past the last one is BadChannel, including
    // 0xffffffff.
    const Case cases[] = {
        {"empty", {}, rewire::PacketFault::Short},
        {"three bytes", {0, 0, 0}, rewire::PacketFault::Short},
        {"header only", {1, 0, 0, 0}, rewire::PacketFault::None},
        {"largest on channel 1", {1, 0, 0, 0, 7, 7}, rewire::PacketFault::None},
        {"one byte too many on channel 1", {1, 0, 0, 0, 7, 7, 7}, rewire::PacketFault::TooLong},
        {"channel 2", {2, 0, 0, 0, 7}, rewire::PacketFault::BadChannel},
        {"channel 0x100 (little-endian)", {0, 1, 0, 0, 7}, rewire::PacketFault::BadChannel},
        {"greeting channel", {0xff, 0xff, 0xff, 0xff}, rewire::PacketFault::BadChannel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rewire::DecodedPacket packet;
        EXPECT_EQ(rewire::DecodePacket(c.bytes, maxMessage, packet), c.fault);
        if (c.fault == rewire::PacketFault::None) {
            EXPECT_EQ(packet.channel, 1u);
            // The message is everything after the 4-byte header.
            EXPECT_EQ(packet.message.size(), c.bytes.size() - 4);
        }
    }
}

TEST(ComPacket, AGreetingRoundTripsAndABrokenOneIsRefused)
{
    const uint32_t channels[2] = {8192, 100};
    auto bytes = rewire::EncodeGreeting(channels);
    std::vector<uint32_t> back;
    // The third argument is the most channels the reader takes, so this two-channel greeting
    // passes with 16 and fails with 1.
    ASSERT_TRUE(rewire::DecodeGreeting(bytes, 16, back));
    EXPECT_EQ(back, (std::vector<uint32_t> {8192, 100}));
    EXPECT_FALSE(rewire::DecodeGreeting(bytes, 1, back));  // more channels than the reader takes
    // A greeting one byte short is refused rather than read in part.
    bytes.pop_back();
    EXPECT_FALSE(rewire::DecodeGreeting(bytes, 16, back));
    EXPECT_FALSE(rewire::DecodeGreeting(std::vector<uint8_t> {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}, 16, back));
}

TEST(ComInbox, KeepsChannelsApartAndStopsTakingWhenFull)
{
    // With a bound of 11, the inbox still has room after three messages holding 7 bytes in all. It
    // is full only once the fourth, empty, message is pushed.
    rewire::ComInbox inbox(2, 11);
    const uint8_t a[3] = {1, 2, 3};
    const uint8_t b[1] = {9};
    inbox.Push(1, a);
    inbox.Push(0, b);
    EXPECT_TRUE(inbox.HasRoom());
    inbox.Push(1, a);
    EXPECT_TRUE(inbox.HasRoom());
    inbox.Push(1, {});  // an empty message takes room too
    EXPECT_FALSE(inbox.HasRoom());
    EXPECT_EQ(inbox.FrontSize(0), 1u);
    uint8_t out[3] = {};
    uint32_t size = 0;
    // A buffer that is too small is refused and gets the message's size in size. The message stays
    // at the front, so the retry with 3 bytes gets it.
    EXPECT_EQ(inbox.Pop(1, 2, &size, out), RW_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(inbox.Pop(1, 3, &size, out), RW_OK);
    // Taking a message out gives its room back.
    EXPECT_TRUE(inbox.HasRoom());
    EXPECT_EQ(inbox.Pop(0, 3, &size, out), RW_OK);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(inbox.Pop(0, 3, &size, out), RW_NO_MESSAGE);
}

}  // namespace
