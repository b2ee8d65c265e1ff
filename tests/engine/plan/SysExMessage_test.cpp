/*
 * Tests a message node. Classify maps the header, family byte and status and data bytes to a kind
 * number, and GetCategory to a category; foreign headers give -1. ReadDelay and ReadDuration
 * decode seven-bit byte pairs, and AppendByte fills an 80-byte buffer. The list is a doubly linked
 * pool that grows 256 nodes at a time.
 */
#include "engine/plan/SysExMessage.h"

#include <gtest/gtest.h>

#include <vector>

using cx::CSysExMessage;
using cx::CSysExMessageList;

namespace {

// A node holding the given bytes (the rest zero).
CSysExMessage Message(std::initializer_list<uint8_t> bytes)
{
    // kind 1 marks the node as holding a message; AppendByte advances position after each byte.
    CSysExMessage m;
    m.kind = 1;
    int position = 0;
    for (uint8_t b : bytes)
        m.AppendByte(position, b);
    return m;
}

// Fixed header, family 0x70, delay bytes 5 and 1 (low first: 5 + 1 * 128 = 133), a zero, then
// status, data and value.
CSysExMessage Channel(uint8_t status, uint8_t data, uint8_t value = 0)
{
    return Message({0xF0, 0x7D, 0x50, 0x7F, 0x70, 5, 1, 0, status, data, value, 0xF7});
}

CSysExMessage Voice(uint8_t number)
{
    return Message({0xF0, 0x7D, 0x50, 0x7F, 0x50, 5, 1, number, 64, 0xF7});
}

}  // namespace

TEST(SysExMessage, ClassifiesEveryKind)
{
    // Status 11 gives kinds 1 to 12 only for the listed controller numbers; controller 1 still
    // gets category 1 but kind -1. Voice numbers come in runs of 48–52, 64–67, 80–83, 96–99 and
    // 112, giving kinds 17 to 34. Of the header bytes, 0x5F is still accepted as the third byte,
    // but 0x60 is not.
    const struct { CSysExMessage message; int kind; int category; } cases[] = {
        {Channel(9, 60, 64), 0, 0},
        {Channel(11, 0), 1, 1}, {Channel(11, 6), 2, 1}, {Channel(11, 7), 3, 1}, {Channel(11, 10), 4, 1},
        {Channel(11, 11), 5, 1}, {Channel(11, 32), 6, 1}, {Channel(11, 38), 7, 1}, {Channel(11, 76), 8, 1},
        {Channel(11, 77), 9, 1}, {Channel(11, 92), 10, 1}, {Channel(11, 100), 11, 1}, {Channel(11, 101), 12, 1},
        {Channel(11, 1), -1, 1},
        {Channel(15, 10), 13, 2}, {Channel(15, 12), 14, 2}, {Channel(15, 11), -1, 2},
        {Channel(12, 5), 15, 3}, {Channel(14, 0, 64), 16, 4}, {Channel(13, 0), -1, -1},
        {Voice(48), 17, 5}, {Voice(49), 18, 5}, {Voice(50), 19, 5}, {Voice(51), 20, 5}, {Voice(52), 21, 5},
        {Voice(64), 22, 5}, {Voice(65), 23, 5}, {Voice(66), 24, 5}, {Voice(67), 25, 5},
        {Voice(80), 26, 5}, {Voice(81), 27, 5}, {Voice(82), 28, 5}, {Voice(83), 29, 5},
        {Voice(96), 30, 5}, {Voice(97), 31, 5}, {Voice(98), 32, 5}, {Voice(99), 33, 5},
        {Voice(112), 34, 5}, {Voice(53), -1, 5}, {Voice(68), -1, 5},
        // Header and family checks.
        {Message({0xF0, 0x7D, 0x5F, 0x7F, 0x70, 0, 0, 0, 12, 1, 0xF7}), 15, 3},  // device 15
        {Message({0xF0, 0x7D, 0x60, 0x7F, 0x70, 0, 0, 0, 12, 1, 0xF7}), -1, -1},
        {Message({0xF0, 0x7E, 0x50, 0x7F, 0x70, 0, 0, 0, 12, 1, 0xF7}), -1, -1},
        {Message({0xF0, 0x7D, 0x50, 0x7E, 0x70, 0, 0, 0, 12, 1, 0xF7}), -1, -1},
        {Message({0xF1, 0x7D, 0x50, 0x7F, 0x70, 0, 0, 0, 12, 1, 0xF7}), -1, -1},
        {Message({0xF0, 0x7D, 0x50, 0x7F, 0x20, 0, 0, 0, 12, 1, 0xF7}), -1, -1},
        {Message({0xF0, 0x7D, 0x50, 0x7F, 0x30, 0, 0, 0, 12, 1, 0xF7}), -1, -1},
    };
    int index = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.Classify(), c.kind) << "case " << index;
        EXPECT_EQ(c.message.GetCategory(), c.category) << "case " << index;
        ++index;
    }
}

TEST(SysExMessage, ClassifiesNothingWithoutAMessage)
{
    // With kind 0 the node counts as empty, so classifying gives -1 and reading gives 0. The base
    // overloads with a null message do the same.
    CSysExMessage m = Channel(9, 60, 64);
    m.kind = 0;
    EXPECT_EQ(m.Classify(), -1);
    EXPECT_EQ(m.GetCategory(), -1);
    EXPECT_EQ(m.ReadDelay(), 0.0);
    EXPECT_EQ(m.ReadDuration(), 0.0);
    m.kind = 1;
    EXPECT_EQ(m.CSysExMessageBase::Classify(nullptr), -1);
    EXPECT_EQ(m.CSysExMessageBase::ReadDelay(nullptr), 0.0);
    EXPECT_EQ(m.CSysExMessageBase::ReadDuration(nullptr), 0.0);
}

TEST(SysExMessage, ReadsDelayAndDuration)
{
    // Note: delay 3 * 128 + 116 = 500, duration 3 * 128 + 96 = 480.
    const CSysExMessage note = Message({0xF0, 0x7D, 0x50, 0x7F, 0x70, 116, 3, 0, 9, 60, 64, 96, 3, 0xF7});
    EXPECT_EQ(note.ReadDelay(), 500.0);
    EXPECT_EQ(note.ReadDuration(), 480.0);
    const CSysExMessage program = Message({0xF0, 0x7D, 0x50, 0x7F, 0x70, 10, 1, 0, 12, 5, 0xF7});
    // Delay bytes 10 and 1 give 10 + 128 = 138; this kind carries no duration.
    EXPECT_EQ(program.ReadDelay(), 138.0);
    EXPECT_EQ(program.ReadDuration(), 0.0);
    EXPECT_EQ(Voice(53).ReadDelay(), 0.0);  // not a valid message
    EXPECT_EQ(Voice(48).ReadDelay(), 133.0);
}

TEST(SysExMessage, AppendByteStopsAtEightyBytes)
{
    CSysExMessage m;
    // Writing index 78 advances position to 79 and marks the node in use. Writing index 79, the
    // last of 80, sets position to -1. After that, and at position 80, AppendByte returns 2 and
    // leaves position unchanged.
    int position = 78;
    EXPECT_EQ(m.AppendByte(position, 1), 0);
    EXPECT_EQ(position, 79);
    EXPECT_EQ(m.inUse, 1u);
    EXPECT_EQ(m.AppendByte(position, 2), 0);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(m.data[79], 2);
    EXPECT_EQ(m.AppendByte(position, 3), 2);
    position = 80;
    EXPECT_EQ(m.AppendByte(position, 3), 2);
    EXPECT_EQ(position, 80);
}

TEST(SysExMessage, CopyFromNeedsAMessage)
{
    CSysExMessage source = Channel(12, 5);
    source.time = 4;
    CSysExMessage target;
    source.kind = 0;
    // A source without a message returns 3 and leaves the target free. A real copy takes kind,
    // time and all the data bytes and marks the target in use.
    EXPECT_EQ(target.CopyFrom(&source), 3);
    EXPECT_EQ(target.inUse, 0u);
    source.kind = 1;
    EXPECT_EQ(target.CopyFrom(&source), 0);
    EXPECT_EQ(target.inUse, 1u);
    EXPECT_EQ(target.kind, 1u);
    EXPECT_EQ(target.time, 4u);
    EXPECT_EQ(target.data, source.data);
    target.Release();
    EXPECT_EQ(target.inUse, 0u);
}

TEST(SysExMessageList, GrowsByTwoHundredFiftySixAndKeepsItsLinks)
{
    CSysExMessageList list;
    EXPECT_EQ(list.GetCount(), 256);
    EXPECT_EQ(list.GetGrowCount(), 1);
    CSysExMessage* oldTail = list.GetTail();
    // Growing after the old tail adds 256 nodes there and links the first new one back to it.
    list.Grow(oldTail, nullptr);
    EXPECT_EQ(list.GetCount(), 512);
    EXPECT_EQ(oldTail->next->previous, oldTail);

    // Walk both ways: the links and the count agree.
    int forward = 0;
    for (CSysExMessage* n = list.GetHead(); n != nullptr; n = n->next)
        ++forward;
    int backward = 0;
    for (CSysExMessage* n = list.GetTail(); n != nullptr; n = n->previous)
        ++backward;
    EXPECT_EQ(forward, 512);
    EXPECT_EQ(backward, 512);

    // Growing in the middle keeps the nodes after "before".
    CSysExMessage* head = list.GetHead();
    CSysExMessage* second = head->next;
    // Growing between head and second puts exactly 256 new nodes between them and relinks second.
    list.Grow(head, second);
    EXPECT_EQ(list.GetCount(), 768);
    int between = 0;
    for (CSysExMessage* n = head->next; n != second; n = n->next)
        ++between;
    EXPECT_EQ(between, 256);
    EXPECT_EQ(second->previous->next, second);

    list.SeekTail();
    CSysExMessage* tail = list.GetCurrent();
    // Removing the current node clears the current one, and removing an end node fixes that end's
    // outer link. A node not in the list leaves the count unchanged.
    list.Remove(tail);
    EXPECT_EQ(list.GetCurrent(), nullptr);
    EXPECT_EQ(list.GetCount(), 767);
    EXPECT_EQ(list.GetTail()->next, nullptr);
    list.SeekHead();
    list.Remove(list.GetCurrent());
    EXPECT_EQ(list.GetHead()->previous, nullptr);
    EXPECT_EQ(list.GetCount(), 766);
    CSysExMessage stranger;
    list.Remove(&stranger);
    EXPECT_EQ(list.GetCount(), 766);
}
