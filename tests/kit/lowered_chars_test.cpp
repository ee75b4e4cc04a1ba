#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "../common/under_wine.h"
#include "kit/unicode.h"

// The quick list of the characters that lowering changes is the list that asking every
// character gives, so that a spelling found from it misses no character that lowers into a term.
TEST(LoweredChars, AreThoseThatAskingEveryCharacterFinds)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    for (std::int32_t c = 0; c <= 0x10FFFF; ++c)
        if (const std::int32_t lower = LowerChar(c); lower != c) expected.emplace_back(lower, c);
    std::vector<std::pair<std::int32_t, std::int32_t>> listed = ListLoweredChars();
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // Capitals of several scripts, and the signs that lower into a letter of another block (Ohm,
    // Kelvin, Angstrom), which Wine's lowering leaves as they are.
    std::vector<std::pair<std::int32_t, std::int32_t>> wanted = {{0x0436, 0x0416}, {0x03C9, 0x03A9}, {0x00E5, 0x00C5}};
    if (!IsUnderWine()) wanted.insert(wanted.end(), {{0x03C9, 0x2126}, {0x006B, 0x212A}, {0x00E5, 0x212B}});
    for (const auto& pair : wanted)
        EXPECT_NE(std::find(listed.begin(), listed.end(), pair), listed.end()) << std::hex << pair.second;
}
