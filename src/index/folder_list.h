// CFolderList: the folder index in memory, an ordered list of paths laid out for what the program
// does with it: fill it once in store order (a load, a walk), read it front to back many times
// (searches, saves), drop a few entries as searches find them gone, and empty it whole.
//
// Layout
//   text blocks  The entries' bytes, in entry order, each followed by one NUL byte, packed into
//                a few large blocks (kMinBlockBytes up to kMaxBlockBytes each, growing with the
//                list; a load's BeginBulkAdd makes one block for the whole store). A block is
//                filled from its start; an entry that does not fit where the last block ends
//                begins the next block. Nothing of an entry is stored beside its bytes: the
//                NUL is there so that an entry can be handed to the system as it is.
//                Why: a list of millions of paths is then a few hundred allocations, read in
//                the order it is stored, and emptying it frees only those.
//   records      One 32-bit record per entry number, in entry order, in chunks of kChunkRecords
//                (so that growing never copies the records already made):
//                  bit 31       removed: the entry was removed (Remove) and is skipped by every
//                               reader; its bytes stay where they are until Compact.
//                  bits 30..0   where the entry's first byte lies, counted from its group's base
//                               (below); kFar: the place is in the far table instead.
//                Blocks lie one after the other in one counted space of places (block k starts
//                where block k - 1 ends, at its size), so a place names a block and an offset.
//                An entry's length is not stored: it ends one byte (its NUL) before the next
//                entry's first byte when that lies in the same block, else one byte before the
//                block's fill.
//                Why: 4 bytes an entry is the whole cost beside its text, and a removal marks
//                one bit without moving anything, so entry numbers stay valid.
//   groups       For each kGroupEntries entries from 0: the place of the group's first entry
//                and the block holding it, from which a reader finds an entry's block by a step
//                or two. Why: 12 bytes per group where a place of its own would take 8 per entry.
//   far table    The places of entries more than 2^31 - 2 bytes after their group's base
//                (only a store of entries of megabytes each makes one). Why: any list is held,
//                whatever its entries' lengths.
//   count        Entries not removed (GetCount), and removed ones still in place.
//   version      Grows on every change of membership or numbering: an entry appended or
//                removed, the list emptied, compacted. Why: structures derived from the list
//                (a search's slots, a term index) tell that they are stale by comparing it.
//
// Contracts
//   - Entry numbers run from 0 to GetEnd() - 1 in list order. A number keeps naming its entry,
//     removed or not, until Compact or RemoveAll; appending never changes a number, a text's
//     place or a string_view handed out, so a search may remove entries while it walks the
//     numbers, and a walk may keep a view of an entry while it appends behind it.
//   - Compact drops the removed entries and renumbers the rest (order kept), moving texts down in
//     place (no second copy of the list is made). The list compacts only when asked: at a save
//     (the store's writer), and through CompactIfSparse, which a search calls before it takes
//     any numbers, once removals pass kSparseShare of the numbers in use.
//   - Entries hold any bytes but NUL (paths cannot hold one; an entry read is cut at none, but a
//     NUL inside it makes At(n).data() a shorter C string).
//   - The list is not synchronised: one thread changes it while none reads it; several may read
//     it at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class CFolderList {
public:
    static constexpr std::size_t kChunkRecords = std::size_t{1} << 19;  // 2 MiB
    static constexpr std::size_t kGroupEntries = 256;
    static constexpr std::size_t kMinBlockBytes = std::size_t{64} << 10;
    static constexpr std::size_t kMaxBlockBytes = std::size_t{32} << 20;
    // Removed entries, out of the numbers in use, from which CompactIfSparse compacts.
    static constexpr double kSparseShare = 0.25;

    CFolderList() = default;
    ~CFolderList();
    CFolderList(const CFolderList&) = delete;
    CFolderList& operator=(const CFolderList&) = delete;

    std::size_t GetCount() const { return m_nEnd - m_nRemoved; }
    bool IsEmpty() const { return GetCount() == 0; }
    // One past the last entry number in use (removed entries included).
    std::size_t GetEnd() const { return m_nEnd; }
    std::size_t GetRemovedCount() const { return m_nRemoved; }

    bool IsLive(std::size_t n) const { return (Record(n) & kRemoved) == 0; }
    // The entry's bytes (n < GetEnd(); a removed entry's until Compact), followed in memory by a
    // NUL byte.
    std::string_view At(std::size_t n) const
    {
        const std::uint64_t nPlace = PlaceOf(n);
        const CTextBlock& block = m_blocks[BlockAt(n, nPlace)];
        std::uint64_t nStop = block.nStart + block.nFill;
        if (n + 1 < m_nEnd) nStop = std::min(nStop, PlaceOf(n + 1));
        return {block.pBegin + (nPlace - block.nStart), static_cast<std::size_t>(nStop - nPlace - 1)};
    }
    // The first entry number at or after n that is not removed; GetEnd() when there is none.
    std::size_t NextLive(std::size_t n) const
    {
        while (n < m_nEnd && !IsLive(n)) ++n;
        return n;
    }

    // Appends an entry; returns its number.
    std::size_t Append(std::string_view text);
    // Marks the entry removed (it must not be yet).
    void Remove(std::size_t n);
    // Empties the list, giving back all its memory.
    void RemoveAll();
    // Drops removed entries, renumbering the others in order; true when it dropped any.
    bool Compact();
    // Compact, when the removed entries are at least kSparseShare of the numbers in use.
    bool CompactIfSparse();

    // The live entries in order, as string views.
    class CIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;
        CIterator() = default;
        CIterator(const CFolderList* pList, std::size_t n) : m_pList(pList), m_n(n) {}
        std::string_view operator*() const { return m_pList->At(m_n); }
        CIterator& operator++()
        {
            m_n = m_pList->NextLive(m_n + 1);
            return *this;
        }
        CIterator operator++(int)
        {
            CIterator old = *this;
            ++*this;
            return old;
        }
        std::size_t Number() const { return m_n; }
        friend bool operator==(const CIterator& a, const CIterator& b) { return a.m_n == b.m_n; }

    private:
        const CFolderList* m_pList = nullptr;
        std::size_t m_n = 0;
    };
    CIterator begin() const { return {this, NextLive(0)}; }
    CIterator end() const { return {this, m_nEnd}; }

    // Ahead of appending about nEntries entries that take about nTextBytes bytes in a store, each
    // behind a length of at least one byte (a load; the list puts its NUL there): room
    // for them is made at once, and two helper threads make its memory resident while they are
    // added, so that the cost of fresh memory overlaps the work. EndBulkAdd (also RemoveAll and
    // the destructor) waits for them. Only a hint: the list is the same without it.
    void BeginBulkAdd(std::size_t nEntries, std::size_t nTextBytes);
    void EndBulkAdd();

    // Bytes held: text blocks and record chunks, as allocated.
    std::size_t GetMemoryBytes() const
    {
        return m_nTextBytes + m_chunks.size() * kChunkRecords * sizeof(std::uint32_t);
    }

    // For a list that lives until the process ends: its destructor then leaves the memory to the
    // system instead of freeing it. What it holds stays reachable.
    void KeepAtExit() { m_bKeepAtExit = true; }

    std::uint64_t GetVersion() const { return m_nVersion; }

    // One text block (public only so that a list kept at exit can hand its table on).
    struct CTextBlock {
        char* pBegin;
        std::size_t nSize;     // as allocated (at most 2^32 - 1: offsets are 32 bits)
        std::size_t nFill;     // bytes used from pBegin
        std::uint64_t nStart;  // its first place: the sum of the sizes of the blocks before it
    };

private:
    static constexpr std::uint32_t kRemoved = std::uint32_t{1} << 31;
    static constexpr std::uint32_t kFar = kRemoved - 1;

    std::uint32_t Record(std::size_t n) const { return m_chunks[n / kChunkRecords][n % kChunkRecords]; }
    std::uint32_t& Record(std::size_t n) { return m_chunks[n / kChunkRecords][n % kChunkRecords]; }
    std::uint64_t PlaceOf(std::size_t n) const
    {
        const std::uint32_t nRecord = Record(n) & ~kRemoved;
        return nRecord != kFar ? m_groupBase[n / kGroupEntries] + nRecord : m_far.at(n);
    }
    // The block holding the place of entry n.
    std::size_t BlockAt(std::size_t n, std::uint64_t nPlace) const
    {
        std::size_t b = m_groupBlock[n / kGroupEntries];
        while (b + 1 < m_blocks.size() && m_blocks[b + 1].nStart <= nPlace) ++b;
        return b;
    }

    // Makes a new last text block of at least nBytes.
    void NewBlock(std::size_t nBytes);
    void FreeAll() noexcept;

    std::vector<CTextBlock> m_blocks;                      // in entry order; appends go to the last
    std::vector<std::uint32_t*> m_chunks;                  // of kChunkRecords records each
    std::vector<std::uint64_t> m_groupBase;                // the place of each group's first entry
    std::vector<std::uint32_t> m_groupBlock;               // and the block holding it
    std::unordered_map<std::size_t, std::uint64_t> m_far;  // the far table: entry number, place
    std::size_t m_nEnd = 0;
    std::size_t m_nRemoved = 0;
    std::size_t m_nTextBytes = 0;  // of all blocks
    std::uint64_t m_nVersion = 0;
    bool m_bKeepAtExit = false;
    std::thread m_prefault[2];  // BeginBulkAdd's
    std::atomic<bool> m_bStopPrefault{false};
};
