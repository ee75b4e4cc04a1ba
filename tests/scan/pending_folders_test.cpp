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
    for (std::uint64_t n = queue.HeadNumber(); n < queue.TailNumber(); ++n)
        ASSERT_EQ(queue.At(n), strPath + std::to_string(n));
    while (!queue.IsEmpty()) queue.RemoveHead();
    EXPECT_EQ(queue.GetTextBytes(), 0u);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

namespace {

// Whether any page of [p, p + nBytes) is resident.
bool AnyResident(const char* p, std::size_t nBytes)
{
    const auto nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t nBegin = reinterpret_cast<std::uintptr_t>(p) / nPage * nPage;
    const std::uintptr_t nEnd = reinterpret_cast<std::uintptr_t>(p) + nBytes;
    std::vector<unsigned char> pages((nEnd - nBegin + nPage - 1) / nPage);
    if (::mincore(reinterpret_cast<void*>(nBegin), nEnd - nBegin, pages.data()) != 0) return true;
    for (const unsigned char c : pages)
        if ((c & 1) != 0) return true;
    return false;
}

}  // namespace

// Inside the head's block, the pages the head has left go back to the system before the block
// does, and what is still queued, in the same block and the next, reads as it was added.
TEST(PendingFolders, GivesBackPagesBehindTheHeadEarly)
{
    CPendingFolders queue;
    const std::string strPath(200, 'q');
    const int nPaths = static_cast<int>(3 * GetBulkGranularity() / 210);  // about three blocks
    for (int i = 0; i < nPaths; ++i) queue.AddTail(strPath + std::to_string(i), i % 2 == 0);
    const char* const pFirst = queue.Head().data();
    ASSERT_TRUE(AnyResident(pFirst, 4096));
    int nTaken = 0;
    // Into the first block's second half.
    while (queue.Head().data() - pFirst < static_cast<std::ptrdiff_t>(GetBulkGranularity() * 3 / 4)) {
        queue.RemoveHead();
        ++nTaken;
    }
    const std::size_t nBehind = static_cast<std::size_t>(queue.Head().data() - pFirst);
    EXPECT_FALSE(AnyResident(pFirst, nBehind - (std::size_t{256} << 10) - 4096));
    for (std::uint64_t n = queue.HeadNumber(); n < queue.TailNumber(); ++n) {
        ASSERT_EQ(queue.At(n), strPath + std::to_string(n));
        ASSERT_EQ(queue.IsLeaf(n), n % 2 == 0);
    }
    for (; !queue.IsEmpty(); ++nTaken) {
        ASSERT_EQ(queue.Head(), strPath + std::to_string(nTaken));
        queue.RemoveHead();
    }
    EXPECT_EQ(nTaken, nPaths);
}
#endif
