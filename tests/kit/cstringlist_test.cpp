#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/string_list_items.h"
#include "kit/cstringlist.h"

using test_lists::Items;

TEST(CStringList, AddsAndRemovesKeepingOrder)
{
    CStringList list(10);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail("a");
    list.AddTail("b");
    list.AddTail("c");
    POSITION pD = list.AddTail("d");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(list.GetCount(), 4);

    // RemoveAt in the middle, at the head and at the tail; a walk continues past a removal.
    POSITION pos = list.GetHeadPosition();
    list.GetNext(pos);
    POSITION pB = pos;
    list.GetNext(pos);
    list.RemoveAt(pB);
    EXPECT_EQ(list.GetAt(pos), "c");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "d"}));
    list.RemoveAt(pD);
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(Items(list), (std::vector<std::string>{"c"}));
    EXPECT_EQ(list.RemoveHead(), "c");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetTailPosition(), nullptr);

    list.AddTail("again");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"again"}));
}

TEST(CStringList, ManyNodesAcrossBlocksAndRecycling)
{
    CStringList list(10);
    for (int i = 0; i < 1000; ++i) list.AddTail(CString(std::to_string(i)));
    // Remove every other entry, then refill: freed nodes are reused.
    POSITION pos = list.GetHeadPosition();
    int i = 0;
    while (pos != nullptr) {
        POSITION here = pos;
        list.GetNext(pos);
        if (i++ % 2 == 0) list.RemoveAt(here);
    }
    EXPECT_EQ(list.GetCount(), 500);
    EXPECT_EQ(list.GetHead(), "1");
    for (int j = 0; j < 500; ++j) list.AddTail(CString("h" + std::to_string(j)));
    EXPECT_EQ(list.GetCount(), 1000);
    EXPECT_EQ(list.GetHead(), "1");
    EXPECT_EQ(list.GetAt(list.GetTailPosition()), "h499");
    const std::uint64_t before = list.GetVersion();
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_NE(list.GetVersion(), before);
    list.AddTail("x");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x"}));
}

TEST(CStringList, VersionChangesWithMembershipOnly)
{
    CStringList list;
    const auto v0 = list.GetVersion();
    POSITION p = list.AddTail("a");
    const auto v1 = list.GetVersion();
    EXPECT_NE(v0, v1);
    (void)list.GetAt(p);
    EXPECT_EQ(list.GetVersion(), v1);
    list.RemoveAt(p);
    EXPECT_NE(list.GetVersion(), v1);
}

// Entries live in the list's text blocks; what is taken out, copied out or changed in place has
// a text of its own that outlives the list's blocks (the address sanitizer sees any that does
// not).
TEST(CStringList, TextsTakenOutOrChangedOutliveTheList)
{
    const std::string strLong(70000, 'L');
    const std::string strWithNul("a\0b", 3);
    const std::vector<std::string> texts = {"", "one", std::string(254, 'x'), std::string(255, 'y'), strLong, strWithNul};
    CString strCopied, strMoved, strAssigned, strRemoved;
    std::vector<CString> copies;
    {
        CStringList list(10);
        for (const std::string& s : texts) list.AddTail(CString(s));
        list.AddTail(list.GetHead());  // an entry of its own list
        ASSERT_EQ(list.GetCount(), 7);
        POSITION pos = list.GetHeadPosition();
        for (const std::string& s : texts) {
            const CString& entry = list.GetNext(pos);
            EXPECT_EQ(entry.View(), s);
            EXPECT_EQ(entry.GetLength(), static_cast<int>(s.size()));
            EXPECT_EQ(std::string(entry.GetString()), s.substr(0, s.find('\0')));  // NUL-terminated
            copies.push_back(entry);
        }
        pos = list.GetHeadPosition();
        list.GetNext(pos);
        strCopied = list.GetNext(pos);
        CString& rChanged = list.GetNext(pos);  // x...
        rChanged += "-tail";
        CString strMovedFrom = std::move(list.GetNext(pos));  // y...
        strMoved = std::move(strMovedFrom);
        list.GetNext(pos) = "replaced";  // the long one
        strAssigned = list.GetAt(list.GetTailPosition());
        strRemoved = list.RemoveHead();
        EXPECT_EQ(Items(list)[1], std::string(254, 'x') + "-tail");
        EXPECT_EQ(Items(list)[2], std::string(255, 'y'));  // a move out of a list copies
        EXPECT_EQ(Items(list)[3], "replaced");
    }
    EXPECT_EQ(strCopied, "one");
    EXPECT_EQ(strMoved.Str(), std::string(255, 'y'));
    EXPECT_EQ(strAssigned, "");
    EXPECT_EQ(strRemoved, "");
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(copies[i].View(), texts[i]);
}

// A list used as a queue (the walk's pending folders) gives its text blocks back as their
// entries leave: it holds about what it holds, not all that went through it.
TEST(CStringList, AQueueHoldsAboutWhatItHolds)
{
    CStringList queue(10);
    const std::string strPath(100, 'p');
    for (int i = 0; i < 200000; ++i) {
        queue.AddTail(CString(strPath + std::to_string(i)));
        if (queue.GetCount() > 1000) {
            EXPECT_EQ(queue.RemoveHead().Str(), strPath + std::to_string(i - 1000));
        }
    }
    EXPECT_LT(queue.GetTextBytes(), std::size_t{1} << 20);  // 200,000 entries went through: 20 MB
    while (!queue.IsEmpty()) queue.RemoveHead();
    EXPECT_LT(queue.GetTextBytes(), std::size_t{64} << 10);
    // Removing every other entry of a long list frees nothing it still needs.
    CStringList list(10);
    for (int i = 0; i < 100000; ++i) list.AddTail(CString(strPath + std::to_string(i)));
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; ++i) {
        const POSITION here = pos;
        list.GetNext(pos);
        if (i % 2 == 0) list.RemoveAt(here);
    }
    i = 1;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; i += 2) EXPECT_EQ(list.GetNext(pos).Str(), strPath + std::to_string(i));
}

// Slots: the node numbers while the list grew only at its tail with nodes never used before;
// removals leave holes that GetSlotPosition tells; a node used again ends it.
TEST(CStringList, SlotOrderHoldsWhileTheListGrowsAtItsTailOnly)
{
    CStringList list(10);
    std::vector<POSITION> added;
    for (int i = 0; i < 5000; ++i) added.push_back(list.AddTail(CString("e" + std::to_string(i))));  // several chunks
    ASSERT_TRUE(list.IsInSlotOrder());
    ASSERT_EQ(list.GetSlotCount(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) ASSERT_EQ(list.GetSlotPosition(i), added[i]) << i;

    list.RemoveAt(added[0]);
    list.RemoveAt(added[2500]);
    list.RemoveAt(list.GetTailPosition());
    list.AddTail(CString("fresh"));  // a removed node is used again
    EXPECT_FALSE(list.IsInSlotOrder());
    EXPECT_EQ(Items(list).back(), "fresh");
    EXPECT_EQ(list.GetCount(), 4998);

    list.RemoveAll();
    EXPECT_TRUE(list.IsInSlotOrder());
    list.AddTail(CString("a"));
    list.AddTail(CString("b"));
    POSITION pB = list.GetTailPosition();
    list.RemoveHead();
    EXPECT_TRUE(list.IsInSlotOrder());
    EXPECT_EQ(list.GetSlotPosition(0), nullptr);
    EXPECT_EQ(list.GetSlotPosition(1), pB);
    list.AddTail(CString("z"));  // in the node "a" left
    EXPECT_FALSE(list.IsInSlotOrder());
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "z"}));
}
