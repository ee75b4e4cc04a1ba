/*
 * Turns the store's integer fields into bytes and back without doing any I/O. The parsers look
 * only at the n bytes at hand and answer more when the field is cut short, so a caller can retry
 * from the same start with a longer buffer. The encoders pick the shortest form, and EntryBytes
 * reuses EncodeLength so that computed sizes agree with written ones.
 */
#include "index/store_format.h"

#include "kit/unicode.h"

namespace store_format {

CParse ParseCount(const unsigned char* p, std::size_t n, CCountField& field)
{
    if (n < 2) return CParse::more;
    const std::uint16_t w = GetWord(p);
    if (w != kCountEscape) {
        field.nBytes = 2;
        field.nCount = w;
        return CParse::ok;
    }
    if (n < 6) return CParse::more;
    field.nBytes = 6;
    field.nCount = GetDWord(p + 2);
    return CParse::ok;
}

namespace {

// A length in one of the three forms at p; nAt is where it starts.
CParse ParseLength(const unsigned char* p, std::size_t n, std::size_t nAt, std::size_t& nEnd, std::uint32_t& nLength,
                   bool bAfterMarker)
{
    if (n < nAt + 1) return CParse::more;
    if (p[nAt] != kLengthEscape) {
        nEnd = nAt + 1;
        nLength = p[nAt];
        return CParse::ok;
    }
    if (n < nAt + 3) return CParse::more;
    const std::uint16_t w = GetWord(p + nAt + 1);
    // Returns without setting nEnd or nLength, so a caller passing false must have tested for the
    // marker first, as ParsePrefixSlow does.
    if (w == kWideMarker) return bAfterMarker ? CParse::damaged : CParse::ok;  // the caller sees the marker
    if (w != kLength32) {
        nEnd = nAt + 3;
        nLength = w;
        return CParse::ok;
    }
    if (n < nAt + 7) return CParse::more;
    nEnd = nAt + 7;
    nLength = GetDWord(p + nAt + 3);
    return CParse::ok;
}

}  // namespace

CParse ParsePrefixSlow(const unsigned char* p, std::size_t n, CPrefixField& field)
{
    field.bWide = false;
    if (n < 1) return CParse::more;
    // With only FF FE at hand this test fails, and ParseLength then answers more rather than
    // mistaking the bytes for a length.
    if (n >= 3 && p[0] == kLengthEscape && GetWord(p + 1) == kWideMarker) {
        // The wide marker: a count of 16-bit characters follows, in the same forms; a second
        // marker in its place is a damaged file.
        field.bWide = true;
        // Parsing from offset 3 makes nBytes cover the marker too: FF FE FF 05 gives nBytes 4 and
        // nLength 5.
        return ParseLength(p, n, 3, field.nBytes, field.nLength, true);
    }
    return ParseLength(p, n, 0, field.nBytes, field.nLength, false);
}

namespace {

inline void Put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A 16-bit escape, then v as 32 bits: 6 bytes.
inline void PutEscaped32(unsigned char* p, std::uint16_t wEscape, std::uint32_t v)
{
    Put16(p, wEscape);
    Put16(p + 2, v & 0xFFFF);
    Put16(p + 4, v >> 16);
}

}  // namespace

std::size_t EncodeCount(std::uint32_t nCount, unsigned char (&out)[kMaxCountBytes])
{
    if (nCount < kCountEscape) {
        Put16(out, nCount);
        return 2;
    }
    PutEscaped32(out, kCountEscape, nCount);
    return 6;
}

std::size_t EncodeLength(std::uint32_t nLength, unsigned char (&out)[kMaxLengthBytes])
{
    if (nLength < kLengthEscape) {
        out[0] = static_cast<unsigned char>(nLength);
        return 1;
    }
    out[0] = kLengthEscape;
    // 0xFFFE must already take the long form, since FF FE FF would be read back as the wide
    // marker.
    if (nLength < kWideMarker) {
        Put16(out + 1, nLength);
        return 3;
    }
    PutEscaped32(out + 1, kLength32, nLength);
    return 7;
}

std::uint64_t EntryBytes(std::uint32_t nUnits, bool bWide)
{
    unsigned char field[kMaxLengthBytes];
    const std::uint64_t nPrefix = EncodeLength(nUnits, field);
    // Widening before doubling keeps large counts from wrapping; 300 wide units take 3 + 3 + 600 =
    // 606 bytes.
    return bWide ? 3 + nPrefix + 2 * std::uint64_t{nUnits} : nPrefix + nUnits;
}

void WideEntry(std::string_view text, std::string& strOut)
{
    std::u16string strWide;
    strWide.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // Going through unsigned char stops bytes from 0x80 up from sign-extending into the other
        // half.
        const auto ch =
            static_cast<char16_t>(static_cast<unsigned char>(text[i]) | (static_cast<unsigned char>(text[i + 1]) << 8));
        if (ch == 0) break;
        strWide.push_back(ch);
    }
    strOut = WideToUtf8(strWide);
}

}  // namespace store_format
