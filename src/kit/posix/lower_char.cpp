// The Unicode simple lower-case mapping from a table made at build time from the Unicode
// library the build has (make_lower_table.cpp): the same mapping as that library's u_tolower,
// without loading the library, which would cost every run of the command-line tool its start.
#include <cstdint>

#include "kit/unicode.h"

namespace {

#include "lower_table.inc"

constexpr std::int32_t kLastChar = 0x10FFFF;

}  // namespace

std::int32_t LowerChar(std::int32_t c)
{
    if (c < 0 || c > kLastChar) return c;
    return c + kLowerBlocks[kLowerBlockOf[c >> 8]][c & 0xFF];
}

std::vector<std::pair<std::int32_t, std::int32_t>> ListLoweredChars()
{
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::int32_t high = 0; high <= kLastChar >> 8; ++high) {
        const std::int32_t* pDeltas = kLowerBlocks[kLowerBlockOf[high]];
        if (kLowerBlockOf[high] == 0) continue;  // block 0 changes nothing
        for (std::int32_t low = 0; low < 256; ++low)
            if (pDeltas[low] != 0) pairs.emplace_back((high << 8 | low) + pDeltas[low], high << 8 | low);
    }
    return pairs;
}

std::uint32_t GetLoweringVersion()
{
    return kLowerTablesVersion;
}
