// Finding a lowered ASCII text in raw, unlowered bytes: the first step of matching a term against
// the store's bytes without lowering every entry (search/store_match.h).
//
// Under the program's lowering rule (kit/lower.h) an ASCII byte of a lowered text comes either
// from the same ASCII byte in either case, or from one of the two characters outside ASCII whose
// lower case is ASCII: U+0130 (to "i") and U+212A, the Kelvin sign (to "k"). So a raw text whose
// lowered form contains an ASCII needle either contains the needle with its letters in any case,
// or contains one of those two characters. The finder reports both kinds of place; which entry
// really contains the term is then settled by lowering just that entry.
#pragma once

#include <cstddef>
#include <string_view>

struct CFoldNeedle {
    std::string_view strNeedle;  // lowered ASCII, no NUL, not empty
    bool bSpecialI = false;      // also report every U+0130 (C4 B0)
    bool bSpecialK = false;      // also report every U+212A (E2 84 AA)
    bool bSpecialWide = false;   // also report every FF FE FF (the store's marker of a UTF-16 entry)
};

// Builds the needle for a lowered ASCII text: the two extra characters are reported only when
// the text holds the letter they lower to.
CFoldNeedle MakeFoldNeedle(std::string_view strLoweredAscii);

// The first place at or after nFrom where the needle occurs in text with ASCII letters compared
// regardless of case, or where one of the reported characters begins (its bytes all inside
// text); std::string_view::npos when there is none. Uses AVX2 where the CPU has it.
std::size_t FindFolded(std::string_view text, std::size_t nFrom, const CFoldNeedle& needle);

// The same answer, one byte at a time: for comparison and for CPUs without AVX2.
std::size_t FindFoldedPortable(std::string_view text, std::size_t nFrom, const CFoldNeedle& needle);
