// How the store's texts meet the platform; the byte format itself is index/store_format.h's.
//
// On Linux a path is written as the plain byte string it is and read back as such. On Windows,
// where older stores were written in the ANSI code page, an entry of ASCII characters only
// is written as the plain byte string (so a store of such entries is the classic format byte for byte),
// any other entry in the format's wide form (the marker and UTF-16, which every reader of the
// format understands); a plain byte string that is not valid UTF-8 is taken in the ANSI code
// page (kit/code_page.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/store_format.h"
#include "kit/code_page.h"
#include "kit/unicode.h"

inline constexpr bool kStoreTextConverted = kHasAnsiCodePage;

// Whether the text goes into the store in the wide form.
inline bool IsStoredWide(std::string_view text)
{
    return kStoreTextConverted &&
           std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// How a text goes into the store: in which form, and its length in that form's units (bytes, or
// the 16-bit characters of Utf8ToWide). The writer writes exactly this; the term index lays out
// its blocks by it.
struct CStoredText {
    bool bWide = false;
    std::uint32_t nUnits = 0;
};
inline CStoredText GetStoredText(std::string_view text)
{
    if (IsStoredWide(text)) return {true, static_cast<std::uint32_t>(Utf8ToWideLength(text))};
    return {false, static_cast<std::uint32_t>(text.size())};
}

// The bytes the text's entry takes in the store.
inline std::uint64_t StoredEntryBytes(std::string_view text)
{
    const CStoredText form = GetStoredText(text);
    return store_format::EntryBytes(form.nUnits, form.bWide);
}

// A plain byte string read from a store, made the program's UTF-8 text in place.
inline void FromStoredPlain(std::string& text)
{
    FromAnsiCodePage(text);
}
