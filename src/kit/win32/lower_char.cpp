#include "kit/win32/system.h"

#include "kit/unicode.h"

std::int32_t LowerChar(std::int32_t c)
{
    // The system lowers UTF-16 text; a character beyond the basic plane is a surrogate pair,
    // which it lowers as a whole or leaves alone.
    wchar_t buf[2];
    DWORD n = 1;
    if (c >= 0x10000) {
        buf[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        buf[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        n = 2;
    } else {
        if (c >= 0xD800 && c <= 0xDFFF) return c;
        buf[0] = static_cast<wchar_t>(c);
    }
    CharLowerBuffW(buf, n);
    if (n == 2) {
        if (buf[0] < 0xD800 || buf[0] > 0xDBFF || buf[1] < 0xDC00 || buf[1] > 0xDFFF) return c;
        return 0x10000 + ((buf[0] - 0xD800) << 10) + (buf[1] - 0xDC00);
    }
    return buf[0];
}

std::uint32_t GetLoweringVersion()
{
    // The system's version (major, minor, build): its lowering tables come with it.
    return static_cast<std::uint32_t>(::GetVersion());
}
