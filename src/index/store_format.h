// The bytes of the index store, in one place: the store's writer and reader (index/archive.h)
// write and read them through their buffers, and the command line's streaming matcher
// (search/store_match.h) reads them straight from its own buffer; all of them parse and encode
// every field here.
//
// The file
// --------
//   entry count   2 or 6 bytes   the number of entries that follow
//   entries       variable       one per string of the list, in list order, head first
// and nothing else: no header, magic, version, checksum, padding or trailer. Every integer is
// unsigned and little-endian. Bytes after the last entry are never read, so they do not matter.
//
// Entry count (n entries)
//   0 .. 0xFFFE          n as 16 bits                               02 00
//   0xFFFF and above     the escape 0xFFFF as 16 bits, then n as 32   FF FF FF FF 00 00 (65535)
// A reader takes the 32-bit form for any n, also one that would fit in 16 bits.
//
// Entry: a length prefix, then the text
//   The three length forms (L text bytes):
//     0 .. 254             L as one byte                              FE
//     255 .. 0xFFFD        the byte 0xFF, then L as 16 bits           FF 2C 01 (300)
//     0xFFFE and above     FF, the 16-bit value 0xFFFF, L as 32 bits  FF FF FF FE FF 00 00
//   After the byte 0xFF the 16-bit values 0xFFFF (32 bits follow) and 0xFFFE (the wide marker)
//   are reserved, so the 16-bit form ends at 0xFFFD. A writer uses the shortest form; a reader
//   accepts any form, a longer one than needed included (FF 03 00 is a length of 3).
//   The text: L bytes exactly as the string holds them (raw file-system bytes, normally UTF-8),
//   no terminator. The entry a reader gives is the text up to its first NUL byte, if it has one;
//   the bytes after that NUL are still part of the entry and are skipped.
//
// Wide marker
//   The three bytes FF FE FF in place of a length prefix: the entry holds N UTF-16LE characters.
//   A second length prefix follows, in any of the three forms, giving N; then 2N bytes. The
//   entry a reader gives is those characters up to the first 0 character, in UTF-8 (a character
//   UTF-8 cannot hold, an unpaired surrogate, becomes U+FFFD). N = 0 is an empty entry. Which
//   entries a writer puts in this form is the platform's rule (index/store_text.h: on Windows,
//   every entry beyond ASCII; on Linux none). A second marker in place of N (FF FE FF FF FE FF)
//   is a damaged file.
//
// Worked example: the entries "/" and "/home" are the 10 bytes 02 00 01 2F 05 2F 68 6F 6D 65.
//
// A damaged file
// --------------
// A file that ends inside the count, a length prefix or a text (a file of 0 or 1 bytes, a count
// larger than the entries present, a length larger than the bytes left), or that holds a marker
// after a marker, is damaged. Loading then raises CStoreError endOfFile naming the file,
// after every entry complete before the damage; the cut entry is not given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace store_format {

inline constexpr std::uint16_t kCountEscape = 0xFFFF;  // a 32-bit count follows
inline constexpr unsigned char kLengthEscape = 0xFF;   // a 16-bit length (or more) follows
inline constexpr std::uint16_t kLength32 = 0xFFFF;     // after kLengthEscape: 32 bits follow
inline constexpr std::uint16_t kWideMarker = 0xFFFE;   // after kLengthEscape: a wide entry

inline constexpr std::size_t kMaxCountBytes = 6;
inline constexpr std::size_t kMaxLengthBytes = 7;
inline constexpr std::size_t kMaxPrefixBytes = 3 + kMaxLengthBytes;  // the wide marker and a count

// What parsing a field from the bytes at hand gives.
enum class CParse {
    ok,       // the field is whole
    more,     // more bytes are needed to tell (at the end of the file: damaged)
    damaged,  // no file can hold this field
};

inline std::uint16_t GetWord(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetDWord(const unsigned char* p)
{
    return GetWord(p) | (static_cast<std::uint32_t>(GetWord(p + 2)) << 16);
}

// The entry count at p (n bytes at hand).
struct CCountField {
    std::size_t nBytes = 0;    // bytes of the field
    std::uint32_t nCount = 0;  // entries
};
CParse ParseCount(const unsigned char* p, std::size_t n, CCountField& field);

// A length prefix at p (n bytes at hand), the wide marker and its count included.
struct CPrefixField {
    std::size_t nBytes = 0;     // bytes of the prefix
    std::uint32_t nLength = 0;  // text bytes; for a wide entry, its 16-bit characters
    bool bWide = false;
    // The bytes of text that follow the prefix.
    std::uint64_t TextBytes() const { return bWide ? std::uint64_t{nLength} * 2 : nLength; }
};
// The common case, one byte below 0xFF, is handled inline.
CParse ParsePrefixSlow(const unsigned char* p, std::size_t n, CPrefixField& field);
inline CParse ParsePrefix(const unsigned char* p, std::size_t n, CPrefixField& field)
{
    if (n >= 1 && p[0] != kLengthEscape) {
        field.nBytes = 1;
        field.nLength = p[0];
        field.bWide = false;
        return CParse::ok;
    }
    return ParsePrefixSlow(p, n, field);
}

// The shortest forms, as a writer writes them; each returns the bytes put into out.
std::size_t EncodeCount(std::uint32_t nCount, unsigned char (&out)[kMaxCountBytes]);
std::size_t EncodeLength(std::uint32_t nLength, unsigned char (&out)[kMaxLengthBytes]);

// The bytes one entry takes as a writer writes it: the shortest length prefix of nUnits and
// nUnits text bytes, or, wide, the marker, the shortest prefix of nUnits 16-bit characters and
// their 2 * nUnits bytes. What a writer writes and where a reader expects each entry to begin
// (the term index's block table) are both counted with this.
std::uint64_t EntryBytes(std::uint32_t nUnits, bool bWide);

// The entry a reader gives for a narrow text: the text up to its first NUL byte.
inline std::string_view NarrowEntry(std::string_view text)
{
    const std::size_t nZero = text.find('\0');
    return nZero == std::string_view::npos ? text : text.substr(0, nZero);
}

// The entry a reader gives for the 2N bytes of a wide text (a trailing odd byte is ignored).
void WideEntry(std::string_view text, std::string& strOut);

}  // namespace store_format
