/*
 * Converts between UTF-8 and UTF-16 a character at a time through DecodeUtf8 and AppendUtf8; the
 * conversions put U+FFFD for malformed input rather than fail.
 */
#include "kit/unicode.h"

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // No increment here: DecodeUtf8 itself moves i, by at least one byte even on failure.
    for (std::size_t i = 0; i < text.size();)
        if (DecodeUtf8(p, i, text.size()) < 0) return false;
    return true;
}

std::string WideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::int32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(c, out);
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::int32_t c = DecodeUtf8(p, i, text.size());
        if (c < 0) c = 0xFFFD;
        if (c >= 0x10000) {
            // The reverse split: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower
            // ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::size_t Utf8ToWideLength(std::string_view text)
{
    std::size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // A malformed sequence's -1 counts as one unit, matching the single U+FFFD that Utf8ToWide
    // writes for it.
    for (std::size_t i = 0; i < text.size();) n += DecodeUtf8(p, i, text.size()) >= 0x10000 ? 2 : 1;
    return n;
}
