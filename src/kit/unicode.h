// Unicode text as the kit handles it: UTF-8 inside the program, UTF-16 where a system wants it,
// and the lowering of one character, which each platform takes from its own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The character that starts at p[i] (n bytes in all) and moves i past it. A byte sequence that is
// not a well-formed UTF-8 character (a stray continuation byte, a truncated or overlong form, a
// surrogate, beyond U+10FFFF) gives -1 and moves i past its longest ill-formed prefix, at least
// one byte.
inline std::int32_t DecodeUtf8(const unsigned char* p, std::size_t& i, std::size_t n)
{
    const unsigned char b0 = p[i++];
    if (b0 < 0x80) return b0;
    int nMore;
    std::int32_t c;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        nMore = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        nMore = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        nMore = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 0; k < nMore; ++k) {
        if (i >= n) return -1;
        const unsigned char b = p[i];
        if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) return -1;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

// Appends the UTF-8 form of the character c (0 to U+10FFFF, no surrogate).
inline void AppendUtf8(std::int32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether the bytes are well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. A byte that is not part of a well-formed UTF-8 character becomes U+FFFD.
std::u16string Utf8ToWide(std::string_view text);
// The length of Utf8ToWide(text), without making it.
std::size_t Utf8ToWideLength(std::string_view text);

// The lower case of the character c by the platform's own rule (one character to one
// character): on Linux the Unicode simple lower-case mapping, on Windows the system's
// lowering of its UTF-16 form. A character without a lower case is itself.
std::int32_t LowerChar(std::int32_t c);

// Every character c that LowerChar changes, as the pair (LowerChar(c), c), in no set order:
// exactly the pairs that asking LowerChar of every character would give, found without asking
// all of them.
std::vector<std::pair<std::int32_t, std::int32_t>> ListLoweredChars();

// Names the tables LowerChar follows (the Unicode version on Linux, the system's version on
// Windows), so that what was derived from them can tell when they changed.
std::uint32_t GetLoweringVersion();
