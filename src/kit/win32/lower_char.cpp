#include "kit/win32/system.h"

#include "kit/unicode.h"

#include <vector>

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

std::vector<std::pair<std::int32_t, std::int32_t>> ListLoweredChars()
{
    // The system lowers a buffer in one call: the basic plane without its surrogates, then every
    // character beyond it as a surrogate pair, as LowerChar asks them one by one.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::vector<wchar_t> buf;
    buf.reserve(0x10000);
    for (std::int32_t c = 0; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) buf.push_back(static_cast<wchar_t>(c));
    CharLowerBuffW(buf.data(), static_cast<DWORD>(buf.size()));
    for (std::int32_t c = 0, i = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::int32_t lower = buf[static_cast<std::size_t>(i++)];
        if (lower != c) pairs.emplace_back(lower, c);
    }
    buf.clear();
    buf.reserve(2 * 0x100000);
    for (std::int32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        buf.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
        buf.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    CharLowerBuffW(buf.data(), static_cast<DWORD>(buf.size()));
    for (std::int32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const std::size_t i = 2 * static_cast<std::size_t>(c - 0x10000);
        const wchar_t hi = buf[i], lo = buf[i + 1];
        if (hi < 0xD800 || hi > 0xDBFF || lo < 0xDC00 || lo > 0xDFFF) continue;  // not kept as a pair
        const std::int32_t lower = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
        if (lower != c) pairs.emplace_back(lower, c);
    }
    return pairs;
}

std::uint32_t GetLoweringVersion()
{
    // The system's version (major, minor, build): its lowering tables come with it.
    return static_cast<std::uint32_t>(::GetVersion());
}
