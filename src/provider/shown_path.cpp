/*
 * Turns a folder's path into printable text and back. ShowPath goes through the path one decoded
 * character at a time; ReadShownPath undoes the escapes, then runs ShowPath on the result to check
 * it, so the two must change together. ShowFolderName cuts the path to its last component before
 * showing it.
 */
#include "provider/shown_path.h"

#include "kit/unicode.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char c)
{
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Lower-case digits give -1 too, since AppendByte writes upper-case ones.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ShowPath(std::string_view strPath)
{
    const auto* p = reinterpret_cast<const unsigned char*>(strPath.data());
    const std::size_t n = strPath.size();
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        // DecodeUtf8 moves i on, so the start is kept for copying or escaping the bytes read.
        const std::size_t nAt = i;
        const std::int32_t c = DecodeUtf8(p, i, n);
        // U+0085, for example, is the bytes C2 85 and comes out as \xC2\x85.
        const bool bControl = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
        if (c == '\\') {
            out += "\\\\";
        } else if (bControl) {
            // Also every byte of an ill-formed sequence (c is -1), one by one.
            for (std::size_t j = nAt; j < i; ++j) AppendByte(out, p[j]);
        } else {
            out.append(strPath.substr(nAt, i - nAt));
        }
    }
    return out;
}

std::optional<std::string> ReadShownPath(std::string_view strShown)
{
    std::string out;
    out.reserve(strShown.size());
    for (std::size_t i = 0; i < strShown.size(); ++i) {
        if (strShown[i] != '\\') {
            out += strShown[i];
            continue;
        }
        if (i + 1 < strShown.size() && strShown[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        // Three characters must follow the backslash: \x4 alone has size 3, and 0 + 3 >= 3 refuses
        // it.
        if (i + 3 >= strShown.size() || strShown[i + 1] != 'x') return std::nullopt;
        const int nHigh = HexValue(strShown[i + 2]);
        const int nLow = HexValue(strShown[i + 3]);
        if (nHigh < 0 || nLow < 0) return std::nullopt;
        out += static_cast<char>(nHigh << 4 | nLow);
        i += 3;
    }
    // Only shown forms read back: a NUL names no folder, and text that ShowPath would spell
    // otherwise is no identifier it gave.
    if (out.find('\0') != std::string::npos || ShowPath(out) != strShown) return std::nullopt;
    return out;
}

std::string ShowFolderName(std::string_view strPath)
{
    std::string_view strName = strPath;
    while (strName.size() > 1 && strName.back() == '/') strName.remove_suffix(1);
    const std::size_t nSlash = strName.rfind('/');
    // For /home/a/ the end slash is gone by now and nSlash is 5: six characters go, leaving a.
    if (nSlash != std::string_view::npos && strName.size() > 1) strName.remove_prefix(nSlash + 1);
    return ShowPath(strName);
}
