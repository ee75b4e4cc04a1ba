#include "kit/win32/system.h"

#include "kit/unicode.h"

#include <vector>

namespace {

// A character beyond the basic plane as the system holds it: a surrogate pair.
void ToSurrogates(std::int32_t c, wchar_t* pPair)
{
    pPair[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    pPair[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
}

// The character of a pair the system lowered; -1 when it no longer is one.
std::int32_t FromSurrogates(const wchar_t* pPair)
{
    if (pPair[0] < 0xD800 || pPair[0] > 0xDBFF || pPair[1] < 0xDC00 || pPair[1] > 0xDFFF) return -1;
    return 0x10000 + ((pPair[0] - 0xD800) << 10) + (pPair[1] - 0xDC00);
}

}  // namespace

std::int32_t LowerChar(std::int32_t c)
{
    // The system lowers UTF-16 text; a character beyond the basic plane is a surrogate pair,
    // which it lowers as a whole or leaves alone.
    wchar_t buf[2];
    if (c >= 0x10000) {
        ToSurrogates(c, buf);
        CharLowerBuffW(buf, 2);
        const std::int32_t lower = FromSurrogates(buf);
        return lower < 0 ? c : lower;
    }
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    buf[0] = static_cast<wchar_t>(c);
    CharLowerBuffW(buf, 1);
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
    buf.assign(2 * 0x100000, 0);
    for (std::int32_t c = 0x10000; c <= 0x10FFFF; ++c) ToSurrogates(c, &buf[2 * static_cast<std::size_t>(c - 0x10000)]);
    CharLowerBuffW(buf.data(), static_cast<DWORD>(buf.size()));
    for (std::int32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const std::int32_t lower = FromSurrogates(&buf[2 * static_cast<std::size_t>(c - 0x10000)]);
        if (lower >= 0 && lower != c) pairs.emplace_back(lower, c);  // a pair not kept as one: unchanged
    }
    return pairs;
}

std::uint32_t GetLoweringVersion()
{
    // The system's version (major, minor, build): its lowering tables come with it.
    return static_cast<std::uint32_t>(::GetVersion());
}
