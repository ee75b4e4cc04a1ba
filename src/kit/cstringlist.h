// CStringList: a doubly linked list of CString entries addressed by positions. Nodes come from
// blocks of a size fixed at construction and are recycled through a free list; RemoveAll gives
// every block back.
#pragma once

#include <cstdint>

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

    // Writes the list to a store-mode archive, or appends the entries of a load-mode archive.
    void Serialize(CArchive& ar);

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

    CNode* NewNode(CNode* pPrev, CNode* pNext);
    void FreeNode(CNode* pNode);

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    CNode* m_pNodeFree = nullptr;
    CBlock* m_pBlocks = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
    std::uint64_t m_nVersion = 0;
};
