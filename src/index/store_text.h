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
#include <string>
#include <string_view>

#include "kit/code_page.h"

inline constexpr bool kStoreTextConverted = kHasAnsiCodePage;

// Whether the text goes into the store in the wide form.
inline bool IsStoredWide(std::string_view text)
{
    return kStoreTextConverted &&
           std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A plain byte string read from a store, made the program's UTF-8 text in place.
inline void FromStoredPlain(std::string& text) { FromAnsiCodePage(text); }
