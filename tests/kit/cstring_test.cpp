/*
 * Checks substring and character search, clamped slicing, and byte-exact storage of the string
 * class.
 */
#include <gtest/gtest.h>

#include "kit/cstring.h"

TEST(CString, FindFollowsTheToolkitsRules)
{
    const CString s("c:/windows/system");
    EXPECT_EQ(s.Find("windows"), 3);
    EXPECT_EQ(s.Find("fonts"), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(CString().Find(""), 0);
    EXPECT_EQ(s.Find('/'), 2);
    EXPECT_EQ(s.Find(' '), -1);
}

TEST(CString, LeftAndRightCountBytesAndClamp)
{
    const CString s("a b");
    EXPECT_EQ(s.Left(1), "a");
    EXPECT_EQ(s.Right(1), "b");
    EXPECT_EQ(s.Left(0), "");
    EXPECT_EQ(s.Right(0), "");
    EXPECT_EQ(s.Left(99), "a b");
    EXPECT_EQ(s.Right(99), "a b");
    // A negative count clamps to zero, just as 99 clamps to the length, 3.
    EXPECT_EQ(s.Left(-1), "");
}

TEST(CString, KeepsEveryByte)
{
    // No terminating NUL here, so the length must be passed explicitly.
    const char raw[] = {'a', '\xff', '\n', 'b'};
    CString s(raw, sizeof raw);
    EXPECT_EQ(s.GetLength(), 4);
    s += "/x";
    EXPECT_EQ(s.View(), std::string_view("a\xff\nb/x"));
}
