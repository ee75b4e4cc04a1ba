#include <unicode/uchar.h>

#include "kit/unicode.h"

std::int32_t LowerChar(std::int32_t c)
{
    return u_tolower(c);
}

std::uint32_t GetLoweringVersion()
{
    UVersionInfo version;
    u_getUnicodeVersion(version);
    return static_cast<std::uint32_t>(version[0]) << 24 | static_cast<std::uint32_t>(version[1]) << 16 |
           static_cast<std::uint32_t>(version[2]) << 8 | version[3];
}
