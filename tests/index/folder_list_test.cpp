// The folder list: order, entry numbers that survive removals, texts that stay put while the list
// grows, compaction that keeps every live entry and its order, whatever the blocks' boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/string_list_items.h"
#include "index/folder_list.h"

using test_lists::Fill;
using test_lists::Items;

namespace {

using Strings = std::vector<std::string>;

}  // namespace

TEST(CFolderList, AddsAndRemovesKeepingOrder)
{
    CFolderList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(list.Append("a"), 0u);
    EXPECT_EQ(list.Append("b"), 1u);
    EXPECT_EQ(list.Append("c"), 2u);
    const std::size_t nD = list.Append("d");
    EXPECT_EQ(Items(list), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(list.GetCount(), 4u);

    // Removal in the middle, at the head and at the tail; a walk goes on past a removal, and
    // every number keeps naming its entry.
    list.Remove(1);
    EXPECT_EQ(list.NextLive(1), 2u);
    EXPECT_EQ(list.At(2), "c");
    EXPECT_EQ(Items(list), (Strings{"a", "c", "d"}));
    list.Remove(nD);
    list.Remove(0);
    EXPECT_EQ(Items(list), (Strings{"c"}));
    EXPECT_EQ(list.At(1), "b");  // a removed entry's bytes stay until compaction
    EXPECT_FALSE(list.IsLive(1));
    list.Remove(2);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.NextLive(0), list.GetEnd());

    list.Append("again");
    EXPECT_EQ(Items(list), (Strings{"again"}));
    list.RemoveAll();
    EXPECT_EQ(list.GetEnd(), 0u);
    EXPECT_EQ(list.GetMemoryBytes(), 0u);
    list.Append("x");
    EXPECT_EQ(Items(list), (Strings{"x"}));
}

// Entries of every length the store holds, across text blocks and record chunks: each reads back
// as added, is followed by a NUL byte, and stays where it is (its view valid) while the list grows.
TEST(CFolderList, TextsOfAnyLengthStayPutAcrossBlocksAndChunks)
{
    const std::string strLong(3 * CFolderList::kMinBlockBytes, 'L');  // longer than a block
    const std::string strWithNul("a\0b", 3);
    const Strings texts = {"", "one", std::string(254, 'x'), std::string(255, 'y'), strLong, strWithNul, "/tail"};
    CFolderList list;
    std::vector<std::string_view> views;
    for (const std::string& s : texts) views.push_back(list.At(list.Append(s)));
    // Past a record chunk's end, and many blocks.
    const std::size_t nMore = CFolderList::kChunkRecords + 100;
    for (std::size_t i = 0; i < nMore; ++i) list.Append("/e" + std::to_string(i));
    ASSERT_EQ(list.GetCount(), texts.size() + nMore);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(views[i], texts[i]) << i;
        EXPECT_EQ(list.At(i), texts[i]) << i;
        EXPECT_EQ(list.At(i).data()[texts[i].size()], '\0') << i;
    }
    EXPECT_EQ(list.At(texts.size() + nMore - 1), "/e" + std::to_string(nMore - 1));
    EXPECT_EQ(list.At(CFolderList::kChunkRecords), "/e" + std::to_string(CFolderList::kChunkRecords - texts.size()));
}

TEST(CFolderList, VersionChangesWithMembershipAndNumberingOnly)
{
    CFolderList list;
    const auto v0 = list.GetVersion();
    const std::size_t n = list.Append("a");
    list.Append("b");
    const auto v1 = list.GetVersion();
    EXPECT_NE(v0, v1);
    (void)list.At(n);
    (void)Items(list);
    EXPECT_FALSE(list.Compact());  // nothing to drop
    EXPECT_FALSE(list.CompactIfSparse());
    EXPECT_EQ(list.GetVersion(), v1);
    list.Remove(n);
    const auto v2 = list.GetVersion();
    EXPECT_EQ(v2, v1 + 1);  // a removal counts one: a search's slots follow it
    EXPECT_TRUE(list.Compact());
    EXPECT_NE(list.GetVersion(), v2);  // numbers changed
    const auto v3 = list.GetVersion();
    list.RemoveAll();
    EXPECT_NE(list.GetVersion(), v3);
}

// Compaction keeps the live entries in order, numbered from 0, whichever entries went and
// wherever the blocks' boundaries lie; the list then grows as before.
TEST(CFolderList, CompactionKeepsEveryLiveEntryInOrder)
{
    // Entries long enough that a few fill a block, so that entries move across its boundaries.
    auto entry = [](std::size_t i) { return "/p" + std::to_string(i) + std::string(900 + i % 700, 'a' + i % 26); };
    const std::size_t nEntries = 1000;
    struct CCase {
        const char* pszName;
        bool (*removed)(std::size_t i);
    };
    const CCase cases[] = {
        {"none", [](std::size_t) { return false; }},
        {"all", [](std::size_t) { return true; }},
        {"the first", [](std::size_t i) { return i == 0; }},
        {"the last", [](std::size_t i) { return i == nEntries - 1; }},
        {"every other", [](std::size_t i) { return i % 2 == 0; }},
        {"all but the last", [](std::size_t i) { return i != nEntries - 1; }},
        {"a run in the middle", [](std::size_t i) { return i >= 300 && i < 700; }},
        {"every seventh", [](std::size_t i) { return i % 7 == 3; }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFolderList list;
        Strings expected;
        for (std::size_t i = 0; i < nEntries; ++i) list.Append(entry(i));
        std::size_t nRemoved = 0;
        for (std::size_t i = 0; i < nEntries; ++i) {
            if (c.removed(i)) {
                list.Remove(i);
                ++nRemoved;
            } else {
                expected.push_back(entry(i));
            }
        }
        const std::size_t nBytesBefore = list.GetMemoryBytes();
        EXPECT_EQ(list.Compact(), nRemoved > 0);
        EXPECT_EQ(list.GetEnd(), expected.size());
        EXPECT_EQ(list.GetRemovedCount(), 0u);
        ASSERT_EQ(Items(list), expected);
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list.At(i).data()[expected[i].size()], '\0');
        EXPECT_LE(list.GetMemoryBytes(), nBytesBefore);
        if (expected.empty()) {
            EXPECT_EQ(list.GetMemoryBytes(), 0u);
        }
        // Growing after compaction, and compacting again.
        list.Append("/after");
        expected.push_back("/after");
        if (list.GetEnd() > 1) {
            list.Remove(0);
            expected.erase(expected.begin());
        }
        EXPECT_EQ(Items(list), expected);
        list.Compact();
        EXPECT_EQ(Items(list), expected);
    }
}

// An entry that no longer fits at the end of the block it is moved into goes to the next block,
// which holds it at its own place or before.
TEST(CFolderList, CompactionAcrossAFullBlock)
{
    CFolderList list;
    const std::size_t nBlock = CFolderList::kMinBlockBytes;
    // Two short entries, then one that fills what is left of the first block almost to the end
    // so that the next one begins a new block; the first short one goes.
    list.Append("s1");
    list.Append("s2");
    const std::string strFill(nBlock - 3 - 3 - 1 - 2, 'f');
    list.Append(strFill);
    const std::string strNext(nBlock / 2, 'n');
    list.Append(strNext);
    list.Append("end");
    list.Remove(0);
    ASSERT_TRUE(list.Compact());
    EXPECT_EQ(Items(list), (Strings{"s2", strFill, strNext, "end"}));
}

// An entry moved down may not fit the block after the one being filled either (that block is
// smaller than the entry's own): it goes on to the first block that holds it, at the latest its own.
TEST(CFolderList, CompactionPastABlockTooSmallForTheEntry)
{
    const std::size_t nBlock = CFolderList::kMinBlockBytes;
    const Strings texts = {std::string(nBlock / 2 - 2000, 'a'), std::string(nBlock / 2 - 2000, 'b'),
                           std::string(nBlock * 5 / 8, 'c'), std::string(nBlock / 4, 'd'),
                           std::string(nBlock * 5, 'e')};
    CFolderList list;
    for (const std::string& s : texts) list.Append(s);
    list.Remove(0);
    list.Remove(2);
    ASSERT_TRUE(list.Compact());
    EXPECT_EQ(Items(list), (Strings{texts[1], texts[3], texts[4]}));
    list.Append("/after");
    EXPECT_EQ(Items(list).back(), "/after");
}

TEST(CFolderList, CompactsWhenSparseOnly)
{
    CFolderList list;
    for (int i = 0; i < 100; ++i) list.Append(std::to_string(i));
    const auto nBelow = static_cast<std::size_t>(CFolderList::kSparseShare * 100) - 1;
    for (std::size_t i = 0; i < nBelow; ++i) list.Remove(i);
    EXPECT_FALSE(list.CompactIfSparse());
    EXPECT_EQ(list.GetEnd(), 100u);
    list.Remove(nBelow);
    EXPECT_TRUE(list.CompactIfSparse());
    EXPECT_EQ(list.GetEnd(), 100 - nBelow - 1);
    EXPECT_EQ(*list.begin(), std::to_string(nBelow + 1));
}

// The load's hint changes nothing of the list, whatever it says (a damaged store's count
// included).
TEST(CFolderList, BulkAddIsOnlyAHint)
{
    Strings texts;
    for (int i = 0; i < 70000; ++i)
        texts.push_back("/bulk/" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'b'));
    std::size_t nBytes = 0;
    for (const std::string& s : texts) nBytes += s.size() + 1;
    struct CHint {
        std::size_t nEntries;
        std::size_t nTextBytes;
    };
    for (const CHint hint :
         {CHint{texts.size(), nBytes}, CHint{10, 100}, CHint{std::size_t{1} << 40, nBytes}, CHint{texts.size(), 0}}) {
        CFolderList list;
        list.Append("/before");
        list.BeginBulkAdd(hint.nEntries, hint.nTextBytes);
        for (const std::string& s : texts) list.Append(s);
        list.EndBulkAdd();
        ASSERT_EQ(list.GetCount(), texts.size() + 1);
        EXPECT_EQ(*list.begin(), "/before");
        std::size_t i = 0;
        for (auto it = ++list.begin(); it != list.end(); ++it, ++i) ASSERT_EQ(*it, texts[i]);
    }
}

TEST(CFolderList, FillReplacesTheEntries)
{
    CFolderList list;
    Fill(list, {"/a", "/b"});
    Fill(list, {"/c"});
    EXPECT_EQ(Items(list), (Strings{"/c"}));
}
