#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <cstdint>

#include "kit/lower.h"
#include "kit/unicode.h"

// The table built into the program lowers every character exactly as the Unicode library it was
// made from, and names that library's tables, so that a store's lowered keys and a term's agree
// with what the library would give.
TEST(LowerTable, IsTheUnicodeLibrarysSimpleLowerCase)
{
    int nDiffering = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const std::int32_t lower = LowerChar(c);
        if (lower != u_tolower(c) && ++nDiffering <= 10)
            ADD_FAILURE() << std::hex << "U+" << c << ": table " << lower << ", library " << u_tolower(c);
    }
    EXPECT_EQ(nDiffering, 0);
    // Outside the characters: left as they are.
    for (const std::int32_t c : {-1, 0x110000, 0x7FFFFFFF}) EXPECT_EQ(LowerChar(c), c);

    UVersionInfo version;
    u_getUnicodeVersion(version);
    EXPECT_EQ(GetLoweringVersion(), static_cast<std::uint32_t>(version[0]) << 24 |
                                        static_cast<std::uint32_t>(version[1]) << 16 |
                                        static_cast<std::uint32_t>(version[2]) << 8 | version[3]);
    // Through the text rule: a capital of every block that has one.
    EXPECT_EQ(ToLower("ÄÖÜ ΩΣ ЖЯ ǅ Ω K Å İ 𐐀 𞤀"), "äöü ωσ жя ǆ ω k å i 𐐨 𞤢");
}
