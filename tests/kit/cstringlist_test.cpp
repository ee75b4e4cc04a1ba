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
    list.AddTail("b");
    list.AddTail("c");
    list.AddHead("a");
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
    for (int j = 0; j < 500; ++j) list.AddHead(CString("h" + std::to_string(j)));
    EXPECT_EQ(list.GetCount(), 1000);
    EXPECT_EQ(list.GetHead(), "h499");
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
