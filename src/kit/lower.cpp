#include "kit/lower.h"

#include <cstdint>
#include <cstring>

#include "kit/unicode.h"

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Lowers eight ASCII bytes at once (none may have its high bit set): 0x20 is added to exactly
// those in 'A'..'Z'. Per byte, b + 0x3F reaches 0x80 when b >= 'A' and b + 0x25 does when
// b > 'Z'; neither sum can carry into the next byte.
inline std::uint64_t LowerAscii8(std::uint64_t w)
{
    const std::uint64_t atLeastA = w + 0x3F3F3F3F3F3F3F3FULL;
    const std::uint64_t aboveZ = w + 0x2525252525252525ULL;
    return w | ((atLeastA & ~aboveZ & kHighBits) >> 2);
}

// Lowers d in place up to its first byte that is not ASCII; returns that byte's index (n when
// there is none).
std::size_t LowerAsciiPrefixInPlace(char* d, std::size_t n)
{
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, d + i, 8);
        if ((w & kHighBits) != 0) break;
        w = LowerAscii8(w);
        std::memcpy(d + i, &w, 8);
    }
    for (; i < n && static_cast<unsigned char>(d[i]) < 0x80; ++i)
        if (d[i] >= 'A' && d[i] <= 'Z') d[i] = static_cast<char>(d[i] + ('a' - 'A'));
    return i;
}

inline bool IsAsciiRun(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] & 0x80) return false;
    return true;
}

}  // namespace

void AppendLower(std::string_view text, std::string& out)
{
    // Most paths are plain ASCII: copy the whole text and lower it in place, eight bytes at a
    // time, up to its first byte that is not ASCII (a search lowers every entry of the index, so
    // this carries millions of paths). Only a text that has such a byte goes on the long way.
    const std::size_t at = out.size();
    out.append(text);
    const std::size_t nAscii = LowerAsciiPrefixInPlace(out.data() + at, text.size());
    if (nAscii == text.size()) return;
    out.resize(at + nAscii);

    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = nAscii;
    while (i < n) {
        // A run of plain bytes between other characters.
        if (p[i] < 0x80) {
            std::size_t end = i + 1;
            std::uint64_t w;
            while (end + 8 <= n && (std::memcpy(&w, p + end, 8), (w & kHighBits) == 0)) end += 8;
            while (end < n && p[end] < 0x80) ++end;
            const std::size_t from = out.size();
            out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(end - i));
            LowerAsciiPrefixInPlace(out.data() + from, static_cast<std::size_t>(end - i));
            i = end;
            continue;
        }
        const std::size_t start = i;
        const std::int32_t cp = DecodeUtf8(p, i, n);
        if (cp < 0) {
            // Not valid UTF-8: keep the offending bytes exactly as they are.
            out.append(reinterpret_cast<const char*>(p + start), static_cast<std::size_t>(i - start));
            continue;
        }
        const std::int32_t lower = LowerChar(cp);
        if (lower == cp) {
            out.append(reinterpret_cast<const char*>(p + start), static_cast<std::size_t>(i - start));
            continue;
        }
        AppendUtf8(lower, out);
    }
}

std::string ToLower(std::string_view text)
{
    std::string out;
    AppendLower(text, out);
    return out;
}

void LowerInPlace(std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (IsAsciiRun(p, text.size())) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        return;
    }
    text = ToLower(text);
}
