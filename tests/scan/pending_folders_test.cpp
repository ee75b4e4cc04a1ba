// The walk's pending queue: first in, first out, each path with its leaf mark, numbered in the
// order added; its text blocks go as the head leaves them.
#include <gtest/gtest.h>

#include <string>

#include "kit/memory.h"
#include "scan/pending_folders.h"

TEST(PendingFolders, FirstInFirstOutWithLeavesAndNumbers)
{
    CPendingFolders queue;
    EXPECT_TRUE(queue.IsEmpty());
    queue.AddTail("/a", false);
    queue.AddTail("", true);
    const std::string strLong(std::size_t{5} << 20, 'L');  // a block of its own
    queue.AddTail(strLong, false);
    queue.AddTail("/d", true);
    EXPECT_EQ(queue.HeadNumber(), 0u);
    EXPECT_EQ(queue.TailNumber(), 4u);
    EXPECT_EQ(queue.At(2), strLong);
    EXPECT_EQ(queue.At(2).data()[strLong.size()], '\0');
    EXPECT_TRUE(queue.IsLeaf(1));
    EXPECT_FALSE(queue.IsLeaf(2));

    EXPECT_EQ(queue.Head(), "/a");
    EXPECT_FALSE(queue.IsHeadLeaf());
    queue.RemoveHead();
    EXPECT_EQ(queue.Head(), "");
    EXPECT_TRUE(queue.IsHeadLeaf());
    queue.RemoveHead();
    EXPECT_EQ(queue.Head(), strLong);
    EXPECT_EQ(queue.HeadNumber(), 2u);
    queue.RemoveHead();
    EXPECT_EQ(queue.Head(), "/d");
    EXPECT_EQ(queue.At(3), "/d");
    queue.RemoveHead();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.HeadNumber(), 4u);
    EXPECT_EQ(queue.GetTextBytes(), 0u);

    // Numbers go on across an emptied queue.
    queue.AddTail("/e", false);
    queue.AddTail("/f", false);
    queue.RemoveAll();
    EXPECT_EQ(queue.HeadNumber(), 6u);
    queue.AddTail("/g", false);
    EXPECT_EQ(queue.HeadNumber(), 6u);
    EXPECT_EQ(queue.Head(), "/g");
}

// A queue gives its text blocks back as their entries leave: it holds about what it holds, not
// all that went through it.
TEST(PendingFolders, HoldsAboutWhatItHolds)
{
    CPendingFolders queue;
    const std::string strPath(100, 'p');
    std::uint64_t nTaken = 0;
    for (int i = 0; i < 200000; ++i) {
        queue.AddTail(strPath + std::to_string(i), i % 3 == 0);
        if (queue.TailNumber() - queue.HeadNumber() > 1000) {
            ASSERT_EQ(queue.Head(), strPath + std::to_string(nTaken));
            ASSERT_EQ(queue.IsHeadLeaf(), nTaken % 3 == 0);
            queue.RemoveHead();
            ++nTaken;
        }
    }
    EXPECT_LE(queue.GetTextBytes(), 2 * GetBulkGranularity());  // 200,000 entries went through: 20 MB
    // From the head to the tail by number, as the lookahead goes through it.
    for (std::uint64_t n = queue.HeadNumber(); n < queue.TailNumber(); ++n) ASSERT_EQ(queue.At(n), strPath + std::to_string(n));
    while (!queue.IsEmpty()) queue.RemoveHead();
    EXPECT_EQ(queue.GetTextBytes(), 0u);
}
