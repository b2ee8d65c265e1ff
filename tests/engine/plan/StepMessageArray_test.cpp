/*
 * Tests an array that takes a step's messages from a pool of linked nodes. FillFromList walks
 * count nodes from the list's first node and stops with 1 at a node that is free or holds no
 * message, or when the pool ends. It keeps the nodes it already took. ReleaseMessages frees the
 * held nodes in order, and Append adds single messages up to kCapacity. Fill tags each node with
 * its index in byte 9, so the order can be checked.
 */
#include "engine/plan/StepMessageArray.h"

#include <gtest/gtest.h>

#include <vector>

using cx::CStepMessageArray;
using cx::CStepMessageList;
using cx::CSysExMessage;
using cx::CSysExMessageList;

namespace {

// A pool whose first n nodes carry messages, with a step list over them.
class StepFixture : public ::testing::Test
{
protected:
    // Each call starts again at the pool's head, so later fills rewrite the same first nodes.
    // Nodes past n keep what an earlier fill left.
    void Fill(int n)
    {
        CSysExMessage* node = pool.GetHead();
        list.first = node;
        list.count = n;
        list.stepLength = 6;
        for (int i = 0; i < n; ++i, node = node->next) {
            node->kind = 1;
            node->inUse = 1;
            node->data[0] = 0xF0;
            node->data[9] = static_cast<uint8_t>(i);
        }
    }
    // Counts over the whole pool, not just the array, so it shows whether releasing really freed
    // the nodes.
    int InUse() const
    {
        int n = 0;
        for (const CSysExMessage* node = pool.GetHead(); node != nullptr; node = node->next)
            n += node->inUse != 0;
        return n;
    }

    CSysExMessageList pool;
    CStepMessageList list;
    CStepMessageArray array;
};

}  // namespace

TEST_F(StepFixture, FillFromListTakesTheStepInOrder)
{
    Fill(5);
    EXPECT_EQ(array.FillFromList(&list), 0);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetStepLength(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.GetMessage(i)->data[9], i);
    EXPECT_EQ(array.GetMessage(5), nullptr);
    EXPECT_EQ(array.FillFromList(nullptr), 1);
}

TEST_F(StepFixture, EmptyStepLeavesTheArrayEmptyWithItsLength)
{
    Fill(3);
    array.FillFromList(&list);
    CStepMessageList empty;
    empty.stepLength = 5;
    EXPECT_EQ(array.FillFromList(&empty), 0);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetStepLength(), 5);
}

TEST_F(StepFixture, ListThatEndsEarlyIsAFailure)
{
    Fill(5);
    // The fill fails at the free node but keeps the two nodes before it.
    pool.GetHead()->next->next->inUse = 0;  // the third message was lost
    EXPECT_EQ(array.FillFromList(&list), 1);
    EXPECT_EQ(array.GetCount(), 2);

    Fill(5);
    pool.GetHead()->next->kind = 0;
    EXPECT_EQ(array.FillFromList(&list), 1);

    Fill(3);
    list.count = 300;  // runs past the pool's messages
    EXPECT_EQ(array.FillFromList(&list), 1);
}

TEST_F(StepFixture, ReleaseMessagesReleasesEveryReference)
{
    for (int n : {1, 2, 7, 256}) {
        Fill(n);
        ASSERT_EQ(array.FillFromList(&list), 0);
        EXPECT_EQ(array.ReleaseMessages(), 0) << n;
        EXPECT_EQ(array.GetCount(), 0) << n;
        EXPECT_EQ(InUse(), 0) << n;
    }
}

// Node 3 is freed by hand, so release frees nodes 0 to 2, stops there with 1, and moves nodes 3 to
// 5 to the front. Nodes 4 and 5 are still in use.
TEST_F(StepFixture, ReleaseStopsAtAFreeNodeAndKeepsTheRest)
{
    Fill(6);
    ASSERT_EQ(array.FillFromList(&list), 0);
    array.GetMessage(3)->Release();
    EXPECT_EQ(array.ReleaseMessages(), 1);
    ASSERT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetMessage(0)->data[9], 3);
    EXPECT_EQ(array.GetMessage(1)->data[9], 4);
    EXPECT_EQ(array.GetMessage(2)->data[9], 5);
    EXPECT_EQ(InUse(), 2);
}

TEST_F(StepFixture, AppendRefusesWhenFull)
{
    CSysExMessage m;
    EXPECT_EQ(array.Append(nullptr), 1);
    for (int i = 0; i < CStepMessageArray::kCapacity; ++i)
        ASSERT_EQ(array.Append(&m), 0);
    EXPECT_EQ(array.Append(&m), 1);
    EXPECT_EQ(array.GetCount(), CStepMessageArray::kCapacity);
    // Clear resets the step length as well as the count.
    array.Clear();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetStepLength(), 0);
}
