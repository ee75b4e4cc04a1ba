// CEntrySet: the texts of a list's entries as a set that millions of other texts are tested
// against, one by one as a load reads them, for little more than the reading costs: a stopped
// walk's folders, which the store's entries behind them leave out.
//
// A test compares the text first with the entry after the one found last: a store written by an
// earlier walk of the same roots holds the folders a walk gathers in the walk's order, so most
// of them are met that way. Any other text goes to a filter of two bits per text, both in one
// word of it, chosen by a mix of the text's length, 8 bytes from its middle and its last 16
// (where paths of one tree differ); only a text whose two bits are both set is hashed whole and
// looked up in a table of the set's entries. The filter holds 16 bits per entry, so about one
// text in sixty that is not in the set gets that far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CFolderList;

class CEntrySet {
public:
    // The entries the list holds now. The set refers to their texts, which the list must keep
    // unchanged (entries added at its tail do not disturb them) while the set is used.
    explicit CEntrySet(const CFolderList& list);

    bool IsEmpty() const { return m_entries.empty(); }
    // Whether text is one of the entries; moves the place where the next test begins.
    bool Contains(std::string_view text);

private:
    static std::uint64_t Mix(std::string_view text);
    bool MayContain(std::uint64_t nMix) const;
    // The table's slot where text is, or the empty one where it would go.
    std::size_t Slot(std::string_view text, std::size_t nHash) const;

    std::vector<std::string_view> m_entries;  // each text once, in the list's order
    std::size_t m_nNext = 0;                  // the entry after the one found last
    // A text's two bits lie in one word of the filter, so that a test reads one place of it.
    std::size_t FilterWord(std::uint64_t nMix) const { return static_cast<std::size_t>(nMix >> 12 & m_nFilterMask); }
    static std::uint64_t FilterBits(std::uint64_t nMix)
    {
        return std::uint64_t{1} << (nMix & 63) | std::uint64_t{1} << (nMix >> 6 & 63);
    }

    std::vector<std::uint64_t> m_filter;  // a power of two of 64-bit words
    std::uint64_t m_nFilterMask = 0;      // the filter's words less one
    // A slot of the table: 1 + an index into m_entries (0 for an empty slot) and bits of the
    // entry's hash, so that a probe reads an entry's text only when they agree.
    struct CSlot {
        std::uint32_t nEntry = 0;
        std::uint32_t nTag = 0;
    };
    static std::uint32_t Tag(std::size_t nHash) { return static_cast<std::uint32_t>(nHash >> 16); }
    std::vector<CSlot> m_table;  // a power of two of slots, linear probing
};
