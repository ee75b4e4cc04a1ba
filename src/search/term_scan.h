// Finding which of many entries hold a term, under the search's rule (search/search.h): an entry
// matches when its lowered form (kit/lower.h) contains the lowered term. Shared by the window's
// search over the folder index and the command line's matcher over the store's bytes, so that
// both give the same answer.
//
// Most entries are never lowered: their raw bytes, laid out one after another in a buffer, are
// first searched for the key's longest ASCII part with letters in either case
// (search/fold_find.h), and only an entry where that part (or a character that lowers into it)
// turns up is lowered and compared in full. For a key with no ASCII part the raw bytes are
// searched for every spelling one of its characters may have had before lowering
// (search/lower_spellings.h) instead; a key that is not even valid UTF-8 is compared in full
// against every entry with a byte outside ASCII, the only ones whose lowered form can hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/fold_find.h"

// Where one entry's raw text lies in a buffer.
struct CTextSpan {
    std::size_t nText;      // offset of its first byte
    std::uint64_t nLength;  // its bytes
};

class CTermScan {
public:
    explicit CTermScan(std::string_view strTerm);
    CTermScan(const CTermScan&) = delete;
    CTermScan& operator=(const CTermScan&) = delete;

    // The key holds a NUL byte: no entry can match (as the search decides).
    bool MatchesNothing() const { return m_mode == CMode::none; }
    // The empty key: every entry matches.
    bool MatchesEverything() const { return m_mode == CMode::all; }
    const std::string& GetKey() const { return m_strKey; }

    // Appends to candidates, in ascending order, the index of every span (ascending, texts in
    // pBuf, none overlapping) whose entry may hold the key; an entry that holds it is always
    // among them. Texts may be separated by other bytes. Not for the two cases above.
    void FindCandidates(const char* pBuf, const CTextSpan* pSpans, std::size_t nSpans,
                        std::vector<std::size_t>& candidates);

    // False only when no entry whose text lies within bytes can hold the key, however they divide
    // into entries: its ASCII part, or each raw spelling of a character of it, is nowhere in them,
    // nor is the marker of a wide entry (whose text is UTF-16). True for the keys that have no such
    // part. One pass over the bytes for a key with an ASCII part.
    bool MayHoldKey(std::string_view bytes);

    // Whether the lowered form of the entry contains the key.
    bool Matches(std::string_view strEntry);

private:
    enum class CMode {
        none,
        all,
        needle,     // candidates are the entries where the key's ASCII part turns up
        spellings,  // the key has no ASCII part: candidates are the entries holding one of the
                    // raw spellings of one of its characters
        nonAscii,   // nor is it valid UTF-8: candidates are the entries with a byte outside ASCII
    };

    // Makes the entry whose text holds the place h a candidate; returns where to look on (the
    // entry's end: one place is enough for an entry). nCursor: the entry of the last place.
    std::size_t MarkPlace(const CTextSpan* pSpans, std::size_t nSpans, std::size_t h, std::size_t& nCursor,
                          std::vector<std::size_t>& candidates);

    std::string m_strKey;
    CMode m_mode = CMode::none;
    CFoldNeedle m_needle;
    CFoldNeedle m_traceNeedle;  // m_needle, also reporting wide entries' markers
    std::vector<std::string> m_spellings;
    std::vector<std::size_t> m_next;
    std::string m_strLowered;
};
