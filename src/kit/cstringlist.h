// CStringList: a doubly linked list of CString entries addressed by positions. Nodes come from
// blocks of a size fixed at construction (a long list takes many blocks in one allocation) and
// are recycled through a free list; RemoveAll gives every block back.
//
// The entries' texts are the list's own: every string added is copied into large text blocks
// that the nodes' strings point into (kit/cstring.h: held texts), so a list of millions of
// entries is a few hundred allocations, and emptying it frees only those. An entry changed in
// place gets a text of its own. A text block is freed as soon as no entry in it is left, so a
// list used as a queue holds about what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/cstring.h"
#include "kit/types.h"

class CArchive;

class CStringList {
public:
    explicit CStringList(int nBlockSize = 10);
    ~CStringList();
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    POSITION AddHead(const CString& newElement);
    POSITION AddTail(const CString& newElement);
    POSITION AddTail(CString&& newElement);
    CString RemoveHead();  // the list must not be empty
    CString RemoveTail();  // the list must not be empty
    void RemoveAt(POSITION position);
    void RemoveAll();

    CString& GetHead();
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

    // Writes the list to a store-mode archive, or appends the entries of a load-mode archive.
    void Serialize(CArchive& ar);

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
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        CString data;
    };
    struct CBlock;
    // One text block: [pBegin, pBegin + nSize), nLive records in it still held by nodes.
    struct CTextBlock {
        unsigned char* pBegin;
        std::size_t nSize;
        std::size_t nLive;
    };

    CNode* NewNode(CNode* pPrev, CNode* pNext);
    // bDropText: the node's record is given up here (not already by the caller).
    void FreeNode(CNode* pNode, bool bDropText = true);
    // Gives the node's (empty) string a copy of text in the text blocks.
    void HoldText(CNode* pNode, std::string_view text);
    // A node no longer holds this record.
    void DropText(const unsigned char* pRecord);
    void FreeTextBlocks();

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    CNode* m_pNodeFree = nullptr;
    CBlock* m_pBlocks = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
    std::uint64_t m_nVersion = 0;
    bool m_bKeepAtExit = false;

    // Text blocks sorted by address; the one records are added to is m_pTextBegin (its live
    // count in m_nTextLive while it is), filled up to m_pTextNext.
    std::vector<CTextBlock> m_textBlocks;
    unsigned char* m_pTextBegin = nullptr;
    unsigned char* m_pTextNext = nullptr;
    unsigned char* m_pTextEnd = nullptr;
    std::size_t m_nTextLive = 0;
    std::size_t m_nTextBytes = 0;  // of all blocks
};
