#include "kit/cstringlist.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <utility>

#include "kit/memory.h"

namespace {

// A long list's nodes come in allocations of up to this many blocks, so that they lie close
// together, in list order as it grows.
constexpr int kMaxBlocksAtOnce = 16384;

// Text blocks grow with the list, from kMinTextBlock to kMaxTextBlock bytes.
constexpr std::size_t kMinTextBlock = 4096;
constexpr std::size_t kMaxTextBlock = std::size_t{8} << 20;

// Memory for nodes or texts: a large block in bulk (rounded up to the bulk granularity, which
// rBytes then tells), a small one from the heap.
void* AllocateBlock(std::size_t& rBytes)
{
    const std::size_t nGrain = GetBulkGranularity();
    if (rBytes < nGrain) return ::operator new(rBytes);
    rBytes = (rBytes + nGrain - 1) / nGrain * nGrain;
    return AllocateBulk(rBytes);
}

void FreeBlock(void* p, std::size_t nBytes)
{
    if (nBytes < GetBulkGranularity())
        ::operator delete(p);
    else
        FreeBulk(p, nBytes);
}

}  // namespace

// One allocation of nodes (a whole number of blocks), chained so RemoveAll and the destructor
// free them all.
struct CStringList::CBlock {
    CBlock* pNext;
    std::size_t nBytes;
    std::size_t nNodes;
    // followed by the node storage
    CNode* Nodes() { return reinterpret_cast<CNode*>(this + 1); }

    // At least nNodes nodes (as many more as a bulk block's rounding leaves room for).
    static CBlock* Create(CBlock*& rHead, std::size_t nNodes)
    {
        static_assert(alignof(CNode) <= alignof(CBlock));
        std::size_t nBytes = sizeof(CBlock) + sizeof(CNode) * nNodes;
        void* p = AllocateBlock(nBytes);
        auto* pBlock = static_cast<CBlock*>(p);
        pBlock->pNext = rHead;
        pBlock->nBytes = nBytes;
        pBlock->nNodes = (nBytes - sizeof(CBlock)) / sizeof(CNode);
        rHead = pBlock;
        return pBlock;
    }
    static void Free(CBlock* pBlock) { FreeBlock(pBlock, pBlock->nBytes); }
};

static POSITION ToPos(void* p) { return static_cast<POSITION>(p); }

CStringList::CStringList(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}

CStringList::~CStringList()
{
    if (!m_bKeepAtExit) RemoveAll();
}

CStringList::CNode* CStringList::NewNode(CNode* pPrev, CNode* pNext)
{
    if (m_pNodeFree == nullptr) {
        // At most one node in eight waits unused.
        const int nBlocks = std::clamp(m_nCount / (8 * m_nBlockSize), 1, kMaxBlocksAtOnce);
        CBlock* pBlock = CBlock::Create(m_pBlocks, static_cast<std::size_t>(nBlocks) * static_cast<std::size_t>(m_nBlockSize));
        // Chain the new raw nodes into the free list, the first node first.
        const std::size_t nNodes = pBlock->nNodes;
        CNode* pNode = pBlock->Nodes() + nNodes - 1;
        for (std::size_t i = nNodes; i-- > 0; --pNode) {
            pNode->pNext = m_pNodeFree;
            m_pNodeFree = pNode;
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

void CStringList::FreeNode(CNode* pNode, bool bDropText)
{
    if (const unsigned char* pRecord = pNode->data.GetHeldRecord(); pRecord != nullptr && bDropText) DropText(pRecord);
    pNode->data.~CString();
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    --m_nCount;
    ++m_nVersion;
    assert(m_nCount >= 0);
}

void CStringList::HoldText(CNode* pNode, std::string_view text)
{
    if (text.empty()) return;  // the empty string holds nothing
    // Records start at even addresses (the string's mark of a held text is the low bit).
    const std::size_t nBytes = (CString::HeldRecordBytes(text.size()) + 1) & ~std::size_t{1};
    if (static_cast<std::size_t>(m_pTextEnd - m_pTextNext) < nBytes) {
        // A new current block; the old one keeps its live count in the table.
        if (m_pTextBegin != nullptr) {
            auto it = std::lower_bound(m_textBlocks.begin(), m_textBlocks.end(), m_pTextBegin,
                                       [](const CTextBlock& b, const unsigned char* p) { return b.pBegin < p; });
            assert(it != m_textBlocks.end() && it->pBegin == m_pTextBegin);
            it->nLive = m_nTextLive;
            if (m_nTextLive == 0) {
                FreeBlock(it->pBegin, it->nSize);
                m_nTextBytes -= it->nSize;
                m_textBlocks.erase(it);
            }
        }
        std::size_t nSize = std::max(nBytes, std::clamp(m_nTextBytes / 4, kMinTextBlock, kMaxTextBlock));
        auto* p = static_cast<unsigned char*>(AllocateBlock(nSize));
        const CTextBlock block{p, nSize, 0};
        m_textBlocks.insert(std::upper_bound(m_textBlocks.begin(), m_textBlocks.end(), p,
                                             [](const unsigned char* q, const CTextBlock& b) { return q < b.pBegin; }),
                            block);
        m_nTextBytes += nSize;
        m_pTextBegin = m_pTextNext = p;
        m_pTextEnd = p + nSize;
        m_nTextLive = 0;
    }
    CString::WriteHeldRecord(m_pTextNext, text);
    pNode->data.Hold(m_pTextNext);
    m_pTextNext += nBytes;
    ++m_nTextLive;
}

void CStringList::DropText(const unsigned char* pRecord)
{
    if (pRecord >= m_pTextBegin && pRecord < m_pTextEnd) {
        // The current block: once empty, it is filled afresh.
        assert(m_nTextLive > 0);
        if (--m_nTextLive == 0) m_pTextNext = m_pTextBegin;
        return;
    }
    auto it = std::upper_bound(m_textBlocks.begin(), m_textBlocks.end(), pRecord,
                               [](const unsigned char* p, const CTextBlock& b) { return p < b.pBegin; });
    assert(it != m_textBlocks.begin());
    --it;
    assert(pRecord < it->pBegin + it->nSize && it->nLive > 0);
    if (--it->nLive == 0) {
        FreeBlock(it->pBegin, it->nSize);
        m_nTextBytes -= it->nSize;
        m_textBlocks.erase(it);
    }
}

void CStringList::FreeTextBlocks()
{
    for (const CTextBlock& block : m_textBlocks) FreeBlock(block.pBegin, block.nSize);
    std::vector<CTextBlock>().swap(m_textBlocks);
    m_pTextBegin = m_pTextNext = m_pTextEnd = nullptr;
    m_nTextLive = 0;
    m_nTextBytes = 0;
}

POSITION CStringList::AddHead(const CString& newElement)
{
    CNode* pNew = NewNode(nullptr, m_pNodeHead);
    HoldText(pNew, newElement.View());
    if (m_pNodeHead != nullptr)
        m_pNodeHead->pPrev = pNew;
    else
        m_pNodeTail = pNew;
    m_pNodeHead = pNew;
    return ToPos(pNew);
}

POSITION CStringList::AddTail(const CString& newElement)
{
    return AddTailText(newElement.View());
}

POSITION CStringList::AddTail(CString&& newElement)
{
    return AddTailText(newElement.View());
}

POSITION CStringList::AddTailText(std::string_view text)
{
    CNode* pNew = NewNode(m_pNodeTail, nullptr);
    HoldText(pNew, text);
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
    // The text is copied out before its record is given up (which may free its block).
    const unsigned char* pRecord = pOld->data.GetHeldRecord();
    CString value = std::move(pOld->data);
    if (pRecord != nullptr) DropText(pRecord);
    m_pNodeHead = pOld->pNext;
    if (m_pNodeHead != nullptr)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    FreeNode(pOld, false);
    return value;
}

CString CStringList::RemoveTail()
{
    assert(m_pNodeTail != nullptr);
    CNode* pOld = m_pNodeTail;
    // The text is copied out before its record is given up (which may free its block).
    const unsigned char* pRecord = pOld->data.GetHeldRecord();
    CString value = std::move(pOld->data);
    if (pRecord != nullptr) DropText(pRecord);
    m_pNodeTail = pOld->pPrev;
    if (m_pNodeTail != nullptr)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    FreeNode(pOld, false);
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
    // Held texts go with their blocks; only entries changed in place have texts of their own.
    for (CNode* pNode = m_pNodeHead; pNode != nullptr; pNode = pNode->pNext)
        pNode->data.~CString();
    m_nVersion += static_cast<std::uint64_t>(m_nCount) + 1;
    m_nCount = 0;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    while (m_pBlocks != nullptr) {
        CBlock* pNext = m_pBlocks->pNext;
        CBlock::Free(m_pBlocks);
        m_pBlocks = pNext;
    }
    FreeTextBlocks();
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
