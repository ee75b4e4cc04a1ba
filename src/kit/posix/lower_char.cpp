#include <unicode/uchar.h>
#include <unicode/uset.h>

#include "kit/unicode.h"

std::int32_t LowerChar(std::int32_t c)
{
    return u_tolower(c);
}

std::vector<std::pair<std::int32_t, std::int32_t>> ListLoweredChars()
{
    // A character whose simple lower case differs from it also changes under the full lowering
    // of its decomposed form, so the set of those (about 1,400 characters, taken as ranges from
    // the library's property tables) holds every one; the rest are never asked.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    UErrorCode status = U_ZERO_ERROR;
    USet* pSet = uset_openEmpty();
    uset_applyIntPropertyValue(pSet, UCHAR_CHANGES_WHEN_LOWERCASED, 1, &status);
    const std::int32_t nItems = U_SUCCESS(status) ? uset_getItemCount(pSet) : 0;
    for (std::int32_t i = 0; i < nItems; ++i) {
        UChar32 first = 0, last = 0;
        if (uset_getItem(pSet, i, &first, &last, nullptr, 0, &status) != 0 || U_FAILURE(status)) break;
        for (UChar32 c = first; c <= last; ++c)
            if (const UChar32 lower = u_tolower(c); lower != c) pairs.emplace_back(lower, c);
    }
    uset_close(pSet);
    if (U_FAILURE(status)) {  // the tables could not be read as a set: ask every character
        pairs.clear();
        for (UChar32 c = 0; c <= 0x10FFFF; ++c)
            if (const UChar32 lower = u_tolower(c); lower != c) pairs.emplace_back(lower, c);
    }
    return pairs;
}

std::uint32_t GetLoweringVersion()
{
    UVersionInfo version;
    u_getUnicodeVersion(version);
    return static_cast<std::uint32_t>(version[0]) << 24 | static_cast<std::uint32_t>(version[1]) << 16 |
           static_cast<std::uint32_t>(version[2]) << 8 | version[3];
}
