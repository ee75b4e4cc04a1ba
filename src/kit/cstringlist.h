// CStringList: a doubly linked list of CString entries addressed by positions. Nodes are
// numbered in the order they are first used and linked by number (32 bits, whatever the size of
// a pointer), so a node is its string and two numbers. They live in chunks that double in size,
// the first one of a size rounded up from the block size given at construction; a chunk's nodes
// are used in turn and only touched when used, and a removed node is used again before a new
// one. RemoveAll gives every chunk back.
//
// The entries' texts are the list's own: every string added is copied into large text blocks
// that the nodes' strings point into (kit/cstring.h: held texts), so a list of millions of
// entries is a few hundred allocations, and emptying it frees only those. An entry changed in
// place gets a text of its own. A text block is freed as soon as no entry in it is left, so a
// list used as a queue holds about what it holds.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "kit/cstring.h"
#include "kit/types.h"

class CStringList {
public:
    explicit CStringList(int nBlockSize = 10);
    ~CStringList();
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    POSITION AddTail(const CString& newElement);
    POSITION AddTail(CString&& newElement);
    CString RemoveHead();  // the list must not be empty
    void RemoveAt(POSITION position);
    void RemoveAll();

    const CString& GetHead() const;
    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // Returns the element at rPosition and moves rPosition to the next one (nullptr past the tail).
    CString& GetNext(POSITION& rPosition);
    const CString& GetNext(POSITION& rPosition) const;
    // Returns the element at rPosition and moves rPosition to the one before (nullptr past the head).
    const CString& GetPrev(POSITION& rPosition) const;
    CString& GetAt(POSITION position);
    const CString& GetAt(POSITION position) const;

    // Appends an entry with the given text (the load's way, with no string in between).
    POSITION AddTailText(std::string_view text);

    // Ahead of adding about nEntries entries of about nTextBytes bytes in all at the tail (a
    // load): room for them is made at once, and a helper thread makes its memory resident while
    // they are added, so that the cost of fresh memory overlaps the work. EndBulkAdd (also
    // RemoveAll and the destructor) waits for that thread. Only a hint: the list is the same
    // without it.
    void BeginBulkAdd(std::size_t nEntries, std::size_t nTextBytes);
    void EndBulkAdd();

    // Node numbers as slots. While the list's order is that of its nodes' numbers (it grew only
    // at the tail with nodes never used before, whatever it lost meanwhile), slot n of
    // GetSlotCount() is the node numbered n, and GetSlotPosition gives its position, or nullptr
    // when it is not in the list. Any other change ends that until RemoveAll.
    bool IsInSlotOrder() const { return m_bSlotOrder; }
    std::size_t GetSlotCount() const { return m_nFresh; }
    POSITION GetSlotPosition(std::size_t nSlot) const
    {
        CNode* pNode = NodeAt(static_cast<std::uint32_t>(nSlot + 1));
        return pNode->nPrev == kFreeMark ? nullptr : reinterpret_cast<POSITION>(pNode);
    }

    // Bytes of the text blocks the list holds now.
    std::size_t GetTextBytes() const { return m_nTextBytes; }

    // For a list that lives until the process ends: its destructor then leaves the memory to the
    // system instead of freeing entry by entry. What it holds stays reachable.
    void KeepAtExit() { m_bKeepAtExit = true; }

    // Grows by one on every change of the list's membership (add, remove); lets derived
    // structures, such as a search cache, tell that they are stale. Changing an element's text
    // through GetNext or GetAt does not count: the program never does.
    std::uint64_t GetVersion() const { return m_nVersion; }

private:
    // Links are node numbers, 0 for none; a node not in the list has kFreeMark as its nPrev
    // (and the next free node as its nNext).
    struct CNode {
        std::uint32_t nNext;
        std::uint32_t nPrev;
        CString data;
    };
    static constexpr std::uint32_t kFreeMark = 0xFFFFFFFF;
    static constexpr int kMaxChunks = 33;

    // The node numbered n (1 and up): chunk k holds m_nChunkBase << k nodes, numbered from
    // m_nChunkBase * (2^k - 1) + 1.
    CNode* NodeAt(std::uint32_t n) const
    {
        const std::uint64_t i = (std::uint64_t{n} - 1) + m_nChunkBase;
        const int k = static_cast<int>(std::bit_width(i)) - 1 - m_nChunkShift;
        return m_chunks[k] + (i - (std::uint64_t{m_nChunkBase} << k));
    }
    static CNode* Node(POSITION position) { return reinterpret_cast<CNode*>(position); }
    // One text block: [pBegin, pBegin + nSize), nLive records in it still held by nodes.
    struct CTextBlock {
        unsigned char* pBegin;
        std::size_t nSize;
        std::size_t nLive;
    };

    // A node in use, linked to nothing yet; rnNumber tells its number.
    CNode* NewNode(std::uint32_t nPrev, std::uint32_t nNext, std::uint32_t& rnNumber);
    // The number of a node in the list, from its neighbours' links.
    std::uint32_t NumberOf(const CNode* pNode) const;
    // Puts the node numbered nNumber, unlinked, on the free list; bDropText: the node's record
    // is given up here (not already by the caller).
    void FreeNode(CNode* pNode, std::uint32_t nNumber, bool bDropText = true);
    // Gives the node's (empty) string a copy of text in the text blocks.
    void HoldText(CNode* pNode, std::string_view text);
    // A node no longer holds this record.
    void DropText(const unsigned char* pRecord);
    void FreeTextBlocks();
    // Makes a new current text block of at least nBytes.
    void NewTextBlock(std::size_t nBytes);
    // The chunk holding the node numbered n, allocated if it is not yet.
    void EnsureChunk(std::uint32_t n);

    std::uint32_t m_nHead = 0;
    std::uint32_t m_nTail = 0;
    std::uint32_t m_nFree = 0;   // the first removed node to use again
    std::uint32_t m_nFresh = 0;  // nodes numbered so far
    std::uint32_t m_nChunkBase;  // a power of two
    int m_nChunkShift;
    CNode* m_chunks[kMaxChunks] = {};
    int m_nCount = 0;
    bool m_bSlotOrder = true;
    std::uint64_t m_nVersion = 0;
    bool m_bKeepAtExit = false;
    std::thread m_prefault[2];  // BeginBulkAdd's
    std::atomic<bool> m_bStopPrefault{false};

    // Text blocks sorted by address; the one records are added to is m_pTextBegin (its live
    // count in m_nTextLive while it is), filled up to m_pTextNext.
    std::vector<CTextBlock> m_textBlocks;
    unsigned char* m_pTextBegin = nullptr;
    unsigned char* m_pTextNext = nullptr;
    unsigned char* m_pTextEnd = nullptr;
    std::size_t m_nTextLive = 0;
    std::size_t m_nTextBytes = 0;  // of all blocks
};
