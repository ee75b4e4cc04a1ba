#include "kit/lower.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

inline bool IsAsciiRun(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] & 0x80) return false;
    return true;
}

}  // namespace

void AppendLower(std::string_view text, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    out.reserve(out.size() + text.size());
    int32_t i = 0;
    while (i < n) {
        // ASCII fast path: copy runs of plain bytes, lowering A-Z.
        if (p[i] < 0x80) {
            const unsigned char c = p[i++];
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            continue;
        }
        const int32_t start = i;
        UChar32 cp;
        U8_NEXT(p, i, n, cp);
        if (cp < 0) {
            // Not valid UTF-8: keep the offending bytes exactly as they are.
            out.append(reinterpret_cast<const char*>(p + start), static_cast<std::size_t>(i - start));
            continue;
        }
        const UChar32 lower = u_tolower(cp);
        if (lower == cp) {
            out.append(reinterpret_cast<const char*>(p + start), static_cast<std::size_t>(i - start));
            continue;
        }
        uint8_t buf[U8_MAX_LENGTH];
        int32_t len = 0;
        UBool err = false;
        U8_APPEND(buf, len, U8_MAX_LENGTH, lower, err);
        (void)err;  // the buffer always holds one code point
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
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
