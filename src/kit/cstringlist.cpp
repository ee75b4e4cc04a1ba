#include "kit/cstringlist.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <utility>

// One allocation of m_nBlockSize raw nodes, chained so RemoveAll and the destructor free them all.
struct CStringList::CBlock {
    CBlock* pNext;
    // followed by the node storage
    CNode* Nodes() { return reinterpret_cast<CNode*>(this + 1); }

    static CBlock* Create(CBlock*& rHead, int nNodes)
    {
        static_assert(alignof(CNode) <= alignof(CBlock));
        void* p = ::operator new(sizeof(CBlock) + sizeof(CNode) * static_cast<std::size_t>(nNodes));
        auto* pBlock = static_cast<CBlock*>(p);
        pBlock->pNext = rHead;
        rHead = pBlock;
        return pBlock;
    }
};

static POSITION ToPos(void* p) { return static_cast<POSITION>(p); }

CStringList::CStringList(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

CStringList::~CStringList() { RemoveAll(); }

CStringList::CNode* CStringList::NewNode(CNode* pPrev, CNode* pNext)
{
    if (m_pNodeFree == nullptr) {
        // A long list takes several blocks at once, one after the other, so that its nodes lie
        // close together in memory, in list order as it grows: a walk of a million entries then
        // streams through memory instead of waiting at every node. At most one node in eight
        // waits unused.
        const int nBlocks = std::clamp(m_nCount / (8 * m_nBlockSize), 1, 256);
        CBlock* pFirst = nullptr;
        for (int b = 0; b < nBlocks; ++b) {
            CBlock* pBlock = CBlock::Create(m_pBlocks, m_nBlockSize);
            if (pFirst == nullptr) pFirst = pBlock;
        }
        // Chain the new raw nodes into the free list, the first block's first node first.
        for (CBlock* pBlock = m_pBlocks;; pBlock = pBlock->pNext) {
            CNode* pNode = pBlock->Nodes() + m_nBlockSize - 1;
            for (int i = m_nBlockSize - 1; i >= 0; --i, --pNode) {
                pNode->pNext = m_pNodeFree;
                m_pNodeFree = pNode;
            }
            if (pBlock == pFirst) break;
        }
    }
    CNode* pNode = m_pNodeFree;
    CNode* pNextFree = pNode->pNext;
    ::new (static_cast<void*>(&pNode->data)) CString();
    m_pNodeFree = pNextFree;
    pNode->pPrev = pPrev;
    pNode->pNext = pNext;
    ++m_nCount;
    ++m_nVersion;
    return pNode;
}

void CStringList::FreeNode(CNode* pNode)
{
    pNode->data.~CString();
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    --m_nCount;
    ++m_nVersion;
    assert(m_nCount >= 0);
}

POSITION CStringList::AddHead(const CString& newElement)
{
    CNode* pNew = NewNode(nullptr, m_pNodeHead);
    pNew->data = newElement;
    if (m_pNodeHead != nullptr)
        m_pNodeHead->pPrev = pNew;
    else
        m_pNodeTail = pNew;
    m_pNodeHead = pNew;
    return ToPos(pNew);
}

POSITION CStringList::AddTail(const CString& newElement)
{
    return AddTail(CString(newElement));
}

POSITION CStringList::AddTail(CString&& newElement)
{
    CNode* pNew = NewNode(m_pNodeTail, nullptr);
    pNew->data = std::move(newElement);
    if (m_pNodeTail != nullptr)
        m_pNodeTail->pNext = pNew;
    else
        m_pNodeHead = pNew;
    m_pNodeTail = pNew;
    return ToPos(pNew);
}

CString CStringList::RemoveHead()
{
    assert(m_pNodeHead != nullptr);
    CNode* pOld = m_pNodeHead;
    CString value = std::move(pOld->data);
    m_pNodeHead = pOld->pNext;
    if (m_pNodeHead != nullptr)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    FreeNode(pOld);
    return value;
}

CString CStringList::RemoveTail()
{
    assert(m_pNodeTail != nullptr);
    CNode* pOld = m_pNodeTail;
    CString value = std::move(pOld->data);
    m_pNodeTail = pOld->pPrev;
    if (m_pNodeTail != nullptr)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    FreeNode(pOld);
    return value;
}

void CStringList::RemoveAt(POSITION position)
{
    auto* pOld = reinterpret_cast<CNode*>(position);
    assert(pOld != nullptr);
    if (pOld == m_pNodeHead)
        m_pNodeHead = pOld->pNext;
    else
        pOld->pPrev->pNext = pOld->pNext;
    if (pOld == m_pNodeTail)
        m_pNodeTail = pOld->pPrev;
    else
        pOld->pNext->pPrev = pOld->pPrev;
    FreeNode(pOld);
}

void CStringList::RemoveAll()
{
    for (CNode* pNode = m_pNodeHead; pNode != nullptr; pNode = pNode->pNext)
        pNode->data.~CString();
    m_nVersion += static_cast<std::uint64_t>(m_nCount) + 1;
    m_nCount = 0;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    while (m_pBlocks != nullptr) {
        CBlock* pNext = m_pBlocks->pNext;
        ::operator delete(m_pBlocks);
        m_pBlocks = pNext;
    }
}

CString& CStringList::GetHead()
{
    assert(m_pNodeHead != nullptr);
    return m_pNodeHead->data;
}

const CString& CStringList::GetHead() const
{
    assert(m_pNodeHead != nullptr);
    return m_pNodeHead->data;
}

POSITION CStringList::GetHeadPosition() const { return ToPos(m_pNodeHead); }
POSITION CStringList::GetTailPosition() const { return ToPos(m_pNodeTail); }

CString& CStringList::GetNext(POSITION& rPosition)
{
    auto* pNode = reinterpret_cast<CNode*>(rPosition);
    rPosition = ToPos(pNode->pNext);
    return pNode->data;
}

const CString& CStringList::GetNext(POSITION& rPosition) const
{
    auto* pNode = reinterpret_cast<CNode*>(rPosition);
    rPosition = ToPos(pNode->pNext);
    return pNode->data;
}

const CString& CStringList::GetPrev(POSITION& rPosition) const
{
    auto* pNode = reinterpret_cast<CNode*>(rPosition);
    rPosition = ToPos(pNode->pPrev);
    return pNode->data;
}

CString& CStringList::GetAt(POSITION position) { return reinterpret_cast<CNode*>(position)->data; }
const CString& CStringList::GetAt(POSITION position) const
{
    return reinterpret_cast<CNode*>(position)->data;
}
