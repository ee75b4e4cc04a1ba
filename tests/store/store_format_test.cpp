// The store's fields parsed from the bytes at hand: whole, needing more, or damaged; and the
// shortest forms the writer encodes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/store_format.h"

namespace {

using namespace std::string_literals;
using store_format::CParse;

// The pointer borrows the string's storage, so the string must stay alive and unchanged while it
// is parsed. The bytes are read as unsigned because one such as 0xff would be negative where char
// is signed.
const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// For a result other than ok only bWide is compared, and the zeros in nBytes and nLength are
// fillers. nLength counts units, which take two bytes each when bWide is set.
struct CPrefixCase {
    const char* pszName;
    std::string bytes;
    CParse result;
    std::size_t nBytes;
    std::uint32_t nLength;
    bool bWide;
};

TEST(StoreFormat, LengthPrefixesInEveryFormFromTheBytesAtHand)
{
    // The s suffix keeps embedded zero bytes; a plain literal would end at the first one. Numbers
    // are little-endian: ff 2c 01 is the escape, then 0x012c, so 300 in 3 bytes. Since ff fe ff
    // marks wide text, a length of 65534 can't use the 16-bit form and takes 7 bytes.
    const std::vector<CPrefixCase> cases = {
        {"empty", ""s, CParse::more, 0, 0, false},
        {"one byte", "\x05"s, CParse::ok, 1, 5, false},
        {"one byte 254", "\xfe"s, CParse::ok, 1, 254, false},
        {"escape alone", "\xff"s, CParse::more, 0, 0, false},
        {"16 bits cut", "\xff\x2c"s, CParse::more, 0, 0, false},
        {"16 bits", "\xff\x2c\x01"s, CParse::ok, 3, 300, false},
        {"16 bits, longer than needed", "\xff\x03\x00"s, CParse::ok, 3, 3, false},
        {"32 bits cut", "\xff\xff\xff\xfe\xff\x00"s, CParse::more, 0, 0, false},
        {"32 bits", "\xff\xff\xff\xfe\xff\x00\x00"s, CParse::ok, 7, 65534, false},
        {"wide, count missing", "\xff\xfe\xff"s, CParse::more, 0, 0, true},
        {"wide, one-byte count", "\xff\xfe\xff\x02"s, CParse::ok, 4, 2, true},
        {"wide, 16-bit count", "\xff\xfe\xff\xff\x02\x01"s, CParse::ok, 6, 258, true},
        {"wide, 32-bit count", "\xff\xfe\xff\xff\xff\xff\x03\x00\x00\x00"s, CParse::ok, 10, 3, true},
        {"wide, marker after marker", "\xff\xfe\xff\xff\xfe\xff"s, CParse::damaged, 0, 0, true},
    };
    for (const CPrefixCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A fresh field for each case, so a bWide set by an earlier one can't carry over.
        store_format::CPrefixField field;
        ASSERT_EQ(store_format::ParsePrefix(Bytes(c.bytes), c.bytes.size(), field), c.result);
        // Checked before the skip below, because the marker alone settles bWide, even when the
        // count after it is missing or damaged.
        EXPECT_EQ(field.bWide, c.bWide);
        if (c.result != CParse::ok) continue;
        EXPECT_EQ(field.nBytes, c.nBytes);
        EXPECT_EQ(field.nLength, c.nLength);
        EXPECT_EQ(field.TextBytes(), c.bWide ? 2 * c.nLength : c.nLength);
    }
}

TEST(StoreFormat, CountsInBothForms)
{
    struct CCase {
        std::string bytes;
        CParse result;
        std::size_t nBytes;
        std::uint32_t nCount;
    };
    // A count has no one-byte form, so a lone 02 needs more. ff ff escapes to four bytes: ff ff 00
    // 00 01 00 gives 0x00010000, 65536, in 6 bytes.
    const std::vector<CCase> cases = {
        {""s, CParse::more, 0, 0},
        {"\x02"s, CParse::more, 0, 0},
        {"\x02\x00"s, CParse::ok, 2, 2},
        {"\xfe\xff"s, CParse::ok, 2, 0xFFFE},
        {"\xff\xff\x00\x00"s, CParse::more, 0, 0},
        {"\xff\xff\x02\x00\x00\x00"s, CParse::ok, 6, 2},
        {"\xff\xff\x00\x00\x01\x00"s, CParse::ok, 6, 65536},
    };
    for (const CCase& c : cases) {
        store_format::CCountField field;
        ASSERT_EQ(store_format::ParseCount(Bytes(c.bytes), c.bytes.size(), field), c.result);
        if (c.result != CParse::ok) continue;
        EXPECT_EQ(field.nBytes, c.nBytes);
        EXPECT_EQ(field.nCount, c.nCount);
    }
}

TEST(StoreFormat, TheWriterUsesTheShortestForms)
{
    struct CCase {
        std::uint32_t n;
        std::string length;
        std::string count;
    };
    // The rows straddle each change of form. A length outgrows one byte at 255 and three at 65534,
    // the value taken by the wide marker; a count outgrows two bytes only at 65535.
    const std::vector<CCase> cases = {
        {0, "\x00"s, "\x00\x00"s},
        {254, "\xfe"s, "\xfe\x00"s},
        {255, "\xff\xff\x00"s, "\xff\x00"s},
        {300, "\xff\x2c\x01"s, "\x2c\x01"s},
        {65533, "\xff\xfd\xff"s, "\xfd\xff"s},
        {65534, "\xff\xff\xff\xfe\xff\x00\x00"s, "\xfe\xff"s},
        {65535, "\xff\xff\xff\xff\xff\x00\x00"s, "\xff\xff\xff\xff\x00\x00"s},
        {65536, "\xff\xff\xff\x00\x00\x01\x00"s, "\xff\xff\x00\x00\x01\x00"s},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.n);
        unsigned char length[store_format::kMaxLengthBytes];
        unsigned char count[store_format::kMaxCountBytes];
        // The encoder's return value sets the string's length, so this compares both the number of
        // bytes written and their content, and never reads the unwritten rest of the buffer.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(length), store_format::EncodeLength(c.n, length)), c.length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(count), store_format::EncodeCount(c.n, count)), c.count);
    }
}

// An entry's size in each form: the bytes a parser steps over for it.
TEST(StoreFormat, AnEntrysSizeIsItsPrefixAndItsText)
{
    struct CCase {
        std::string bytes;  // a whole entry
        std::uint32_t nUnits;
        bool bWide;
    };
    // "\x03" stands apart from "abc" because a hex escape swallows every hex digit after it. In
    // the last row, 3 marker bytes, 3 count bytes and 2 * 300 of text make 606.
    const std::vector<CCase> cases = {
        {"\x00"s, 0, false},
        {"\x03"
         "abc"s,
         3, false},
        {"\xff\x2c\x01"s + std::string(300, 'a'), 300, false},
        {"\xff\xff\xff\xfe\xff\x00\x00"s + std::string(65534, 'a'), 65534, false},
        {"\xff\xfe\xff\x00"s, 0, true},
        {"\xff\xfe\xff\x02\x41\x00\x42\x00"s, 2, true},
        {"\xff\xfe\xff\xff\x2c\x01"s + std::string(600, 'a'), 300, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.nUnits);
        store_format::CPrefixField field;
        ASSERT_EQ(store_format::ParsePrefix(Bytes(c.bytes), c.bytes.size(), field), CParse::ok);
        EXPECT_EQ(field.nBytes + field.TextBytes(), c.bytes.size());
        // EntryBytes sees only the units and the width, so it can match only entries whose prefix
        // is in the shortest form.
        EXPECT_EQ(store_format::EntryBytes(c.nUnits, c.bWide), c.bytes.size());
    }
}

TEST(StoreFormat, EntriesAsAReaderGivesThem)
{
    // The text ends at the first zero, and what follows it is dropped.
    EXPECT_EQ(store_format::NarrowEntry("ab\0cd"s), "ab");
    EXPECT_EQ(store_format::NarrowEntry("abc"), "abc");
    // Starting from old text shows that WideEntry replaces the string rather than appending, also
    // when the entry is empty.
    std::string str = "stale";
    store_format::WideEntry("\x41\x00\x42\x00"s, str);
    EXPECT_EQ(str, "AB");
    store_format::WideEntry("\x41\x00\x00\x00\x42\x00"s, str);
    EXPECT_EQ(str, "A");
    store_format::WideEntry(""s, str);
    EXPECT_EQ(str, "");
    // The bytes 00 d8 are the unit 0xD800. It becomes U+FFFD, ef bf bd in UTF-8, and the A after
    // it is kept.
    store_format::WideEntry("\x00\xd8\x41\x00"s, str);  // an unpaired surrogate, then A
    EXPECT_EQ(str,
              "\xef\xbf\xbd"
              "A");
}

}  // namespace
