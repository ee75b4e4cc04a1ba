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
//   records      One 64-bit record per entry number, in entry order, in chunks of kChunkRecords
//                (so that growing never copies the records already made):
//                  bit 63       removed: the entry was removed (Remove) and is skipped by every
//                               reader; its bytes stay where they are until Compact.
//                  bits 62..32  the text block holding the entry's bytes.
//                  bits 31..0   the offset of its first byte in that block.
//                An entry's length is not stored: it ends one byte (its NUL) before the next
//                entry's first byte when that lies in the same block, else one byte before the
//                block's fill.
//                Why: 8 bytes an entry is the whole cost beside its text, and a removal marks
//                one bit without moving anything, so entry numbers stay valid.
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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

class CFolderList {
public:
    static constexpr std::size_t kChunkRecords = std::size_t{1} << 18;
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
        const std::uint64_t nRecord = Record(n);
        const std::size_t nBlock = BlockOf(nRecord);
        const std::size_t nOffset = OffsetOf(nRecord);
        std::size_t nStop = m_blocks[nBlock].nFill;
        if (n + 1 < m_nEnd) {
            const std::uint64_t nNext = Record(n + 1);
            if (BlockOf(nNext) == nBlock) nStop = OffsetOf(nNext);
        }
        return {m_blocks[nBlock].pBegin + nOffset, nStop - nOffset - 1};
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

    // Ahead of appending about nEntries entries of about nTextBytes bytes in all (a load): room
    // for them is made at once, and two helper threads make its memory resident while they are
    // added, so that the cost of fresh memory overlaps the work. EndBulkAdd (also RemoveAll and
    // the destructor) waits for them. Only a hint: the list is the same without it.
    void BeginBulkAdd(std::size_t nEntries, std::size_t nTextBytes);
    void EndBulkAdd();

    // Bytes held: text blocks and record chunks, as allocated.
    std::size_t GetMemoryBytes() const { return m_nTextBytes + m_chunks.size() * kChunkRecords * sizeof(std::uint64_t); }

    // For a list that lives until the process ends: its destructor then leaves the memory to the
    // system instead of freeing it. What it holds stays reachable.
    void KeepAtExit() { m_bKeepAtExit = true; }

    std::uint64_t GetVersion() const { return m_nVersion; }

    // One text block (public only so that a list kept at exit can hand its table on).
    struct CTextBlock {
        char* pBegin;
        std::size_t nSize;  // as allocated (at most 2^32 - 1: offsets are 32 bits)
        std::size_t nFill;  // bytes used from pBegin
    };

private:
    static constexpr std::uint64_t kRemoved = std::uint64_t{1} << 63;
    static constexpr std::size_t kMaxBlocks = std::size_t{1} << 31;

    static std::size_t BlockOf(std::uint64_t nRecord) { return static_cast<std::size_t>((nRecord & ~kRemoved) >> 32); }
    static std::size_t OffsetOf(std::uint64_t nRecord) { return static_cast<std::size_t>(nRecord & 0xFFFFFFFFu); }
    std::uint64_t Record(std::size_t n) const { return m_chunks[n / kChunkRecords][n % kChunkRecords]; }
    std::uint64_t& Record(std::size_t n) { return m_chunks[n / kChunkRecords][n % kChunkRecords]; }

    // Makes a new last text block of at least nBytes.
    void NewBlock(std::size_t nBytes);
    void FreeAll() noexcept;

    std::vector<CTextBlock> m_blocks;  // in entry order; appends go to the last
    std::vector<std::uint64_t*> m_chunks;  // of kChunkRecords records each
    std::size_t m_nEnd = 0;
    std::size_t m_nRemoved = 0;
    std::size_t m_nTextBytes = 0;  // of all blocks
    std::uint64_t m_nVersion = 0;
    bool m_bKeepAtExit = false;
    std::thread m_prefault[2];  // BeginBulkAdd's
    std::atomic<bool> m_bStopPrefault{false};
};
