#include "kit/cstringlist.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "kit/memory.h"

namespace {

// The smallest first chunk of nodes.
constexpr std::uint32_t kMinChunkBase = 16;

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

static POSITION ToPos(void* p) { return static_cast<POSITION>(p); }

CStringList::CStringList(int nBlockSize)
    : m_nChunkBase(std::bit_ceil(std::max(kMinChunkBase, static_cast<std::uint32_t>(std::max(nBlockSize, 1))))),
      m_nChunkShift(std::countr_zero(m_nChunkBase))
{
}

CStringList::~CStringList()
{
    EndBulkAdd();
    if (!m_bKeepAtExit) RemoveAll();
}

CStringList::CNode* CStringList::NewNode(std::uint32_t nPrev, std::uint32_t nNext, std::uint32_t& rnNumber)
{
    CNode* pNode;
    if (m_nFree != 0) {
        rnNumber = m_nFree;
        pNode = NodeAt(m_nFree);
        m_nFree = pNode->nNext;
        m_bSlotOrder = false;
    } else {
        if (m_nFresh == kFreeMark - 1) throw std::bad_alloc();
        EnsureChunk(m_nFresh + 1);
        rnNumber = ++m_nFresh;
        pNode = NodeAt(rnNumber);
    }
    ::new (static_cast<void*>(&pNode->data)) CString();
    pNode->nPrev = nPrev;
    pNode->nNext = nNext;
    ++m_nCount;
    ++m_nVersion;
    return pNode;
}

void CStringList::EnsureChunk(std::uint32_t n)
{
    const std::uint64_t i = (std::uint64_t{n} - 1) + m_nChunkBase;
    const int k = static_cast<int>(std::bit_width(i)) - 1 - m_nChunkShift;
    if (m_chunks[k] != nullptr) return;
    std::size_t nBytes = sizeof(CNode) * (std::size_t{m_nChunkBase} << k);
    m_chunks[k] = static_cast<CNode*>(AllocateBlock(nBytes));
}

void CStringList::BeginBulkAdd(std::size_t nEntries, std::size_t nTextBytes)
{
    EndBulkAdd();
    // Paths are far longer than this on average; a count no store holds (a damaged one) then
    // makes no more memory resident than a fraction of its bytes.
    constexpr std::size_t kMinTextPerEntry = 32;
    nEntries = std::min({nEntries, nTextBytes / kMinTextPerEntry, static_cast<std::size_t>(kFreeMark - 2 - m_nFresh)});
    if (!CanPrefaultBulk() || nEntries == 0) return;
    // The nodes: the chunks of the next nEntries fresh numbers, as spans of memory.
    const std::uint32_t nFirst = m_nFresh + 1;
    const auto nLast = static_cast<std::uint32_t>(m_nFresh + nEntries);
    std::vector<std::pair<unsigned char*, std::size_t>> spans;
    for (std::uint32_t n = nFirst; n <= nLast;) {
        EnsureChunk(n);
        const std::uint64_t i = (std::uint64_t{n} - 1) + m_nChunkBase;
        const int k = static_cast<int>(std::bit_width(i)) - 1 - m_nChunkShift;
        // The chunk's last number.
        const std::uint64_t nChunkLast = (std::uint64_t{m_nChunkBase} << (k + 1)) - m_nChunkBase;
        const auto nSpanLast = static_cast<std::uint32_t>(std::min<std::uint64_t>(nLast, nChunkLast));
        spans.emplace_back(reinterpret_cast<unsigned char*>(NodeAt(n)), sizeof(CNode) * (std::size_t{nSpanLast} - n + 1));
        if (nSpanLast == nLast) break;
        n = nSpanLast + 1;
    }
    // The texts: one block with room for every record (at most 4 bytes more than its stored
    // form), of which about the stored bytes and a terminator each are made resident.
    const std::size_t nRoom = nTextBytes + 4 * nEntries;
    if (static_cast<std::size_t>(m_pTextEnd - m_pTextNext) < nRoom) NewTextBlock(nRoom);
    unsigned char* const pText = m_pTextNext;
    const std::size_t nText = std::min<std::size_t>(nTextBytes + nEntries, static_cast<std::size_t>(m_pTextEnd - m_pTextNext));
    std::size_t nNodes = 0;
    for (const auto& span : spans) nNodes += span.second;

    // Texts and nodes in step, as the entries use them, a few megabytes at a time; shared by
    // two threads (fresh memory is made resident about twice as fast by two as by one, and no
    // faster by more).
    constexpr std::size_t kStep = std::size_t{4} << 20;
    auto jobs = std::make_shared<std::vector<std::pair<unsigned char*, std::size_t>>>();
    for (std::size_t nTextDone = 0, nNodesDone = 0, nSpan = 0, nInSpan = 0; nTextDone < nText || nNodesDone < nNodes;) {
        if (nTextDone < nText && (nNodesDone >= nNodes || static_cast<double>(nTextDone) * static_cast<double>(nNodes) <=
                                                              static_cast<double>(nNodesDone) * static_cast<double>(nText))) {
            const std::size_t n = std::min(kStep, nText - nTextDone);
            jobs->emplace_back(pText + nTextDone, n);
            nTextDone += n;
        } else {
            const std::size_t n = std::min(kStep, spans[nSpan].second - nInSpan);
            jobs->emplace_back(spans[nSpan].first + nInSpan, n);
            nNodesDone += n;
            if ((nInSpan += n) == spans[nSpan].second) {
                ++nSpan;
                nInSpan = 0;
            }
        }
    }
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    m_bStopPrefault.store(false, std::memory_order_relaxed);
    for (std::thread& thread : m_prefault) {
        try {
            thread = std::thread([this, jobs, next] {
                for (std::size_t i; !m_bStopPrefault.load(std::memory_order_relaxed) &&
                                    (i = next->fetch_add(1, std::memory_order_relaxed)) < jobs->size();)
                    PrefaultBulk((*jobs)[i].first, (*jobs)[i].second);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the memory is made resident as it is used.
        }
    }
}

void CStringList::EndBulkAdd()
{
    m_bStopPrefault.store(true, std::memory_order_relaxed);
    for (std::thread& thread : m_prefault)
        if (thread.joinable()) thread.join();
}

std::uint32_t CStringList::NumberOf(const CNode* pNode) const
{
    if (pNode->nPrev != 0) return NodeAt(pNode->nPrev)->nNext;
    return m_nHead;
}

void CStringList::FreeNode(CNode* pNode, std::uint32_t nNumber, bool bDropText)
{
    if (const unsigned char* pRecord = pNode->data.GetHeldRecord(); pRecord != nullptr && bDropText) DropText(pRecord);
    pNode->data.~CString();
    pNode->nPrev = kFreeMark;
    pNode->nNext = m_nFree;
    m_nFree = nNumber;
    --m_nCount;
    ++m_nVersion;
    assert(m_nCount >= 0);
}

void CStringList::HoldText(CNode* pNode, std::string_view text)
{
    if (text.empty()) return;  // the empty string holds nothing
    // Records start at even addresses (the string's mark of a held text is the low bit).
    const std::size_t nBytes = (CString::HeldRecordBytes(text.size()) + 1) & ~std::size_t{1};
    if (static_cast<std::size_t>(m_pTextEnd - m_pTextNext) < nBytes) NewTextBlock(nBytes);
    CString::WriteHeldRecord(m_pTextNext, text);
    pNode->data.Hold(m_pTextNext);
    m_pTextNext += nBytes;
    ++m_nTextLive;
}

void CStringList::NewTextBlock(std::size_t nBytes)
{
    // The old one keeps its live count in the table.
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
    std::uint32_t nNew;
    CNode* pNew = NewNode(m_nTail, 0, nNew);
    HoldText(pNew, text);
    if (m_nTail != 0)
        NodeAt(m_nTail)->nNext = nNew;
    else
        m_nHead = nNew;
    m_nTail = nNew;
    return ToPos(pNew);
}

CString CStringList::RemoveHead()
{
    assert(m_nHead != 0);
    const std::uint32_t nOld = m_nHead;
    CNode* pOld = NodeAt(nOld);
    // The text is copied out before its record is given up (which may free its block).
    const unsigned char* pRecord = pOld->data.GetHeldRecord();
    CString value = std::move(pOld->data);
    if (pRecord != nullptr) DropText(pRecord);
    m_nHead = pOld->nNext;
    if (m_nHead != 0)
        NodeAt(m_nHead)->nPrev = 0;
    else
        m_nTail = 0;
    FreeNode(pOld, nOld, false);
    return value;
}

void CStringList::RemoveAt(POSITION position)
{
    CNode* pOld = Node(position);
    assert(pOld != nullptr && pOld->nPrev != kFreeMark);
    const std::uint32_t nOld = NumberOf(pOld);
    if (pOld->nPrev == 0)
        m_nHead = pOld->nNext;
    else
        NodeAt(pOld->nPrev)->nNext = pOld->nNext;
    if (pOld->nNext == 0)
        m_nTail = pOld->nPrev;
    else
        NodeAt(pOld->nNext)->nPrev = pOld->nPrev;
    FreeNode(pOld, nOld);
}

void CStringList::RemoveAll()
{
    EndBulkAdd();
    // Held texts go with their blocks; only entries changed in place have texts of their own.
    for (std::uint32_t n = m_nHead; n != 0;) {
        CNode* pNode = NodeAt(n);
        n = pNode->nNext;
        pNode->data.~CString();
    }
    m_nVersion += static_cast<std::uint64_t>(m_nCount) + 1;
    m_nCount = 0;
    m_nHead = m_nTail = m_nFree = 0;
    for (int k = 0; k < kMaxChunks && m_chunks[k] != nullptr; ++k) {
        FreeBlock(m_chunks[k], sizeof(CNode) * (std::size_t{m_nChunkBase} << k));
        m_chunks[k] = nullptr;
    }
    m_nFresh = 0;
    m_bSlotOrder = true;
    FreeTextBlocks();
}

const CString& CStringList::GetHead() const
{
    assert(m_nHead != 0);
    return NodeAt(m_nHead)->data;
}

POSITION CStringList::GetHeadPosition() const { return m_nHead != 0 ? ToPos(NodeAt(m_nHead)) : nullptr; }
POSITION CStringList::GetTailPosition() const { return m_nTail != 0 ? ToPos(NodeAt(m_nTail)) : nullptr; }

CString& CStringList::GetNext(POSITION& rPosition)
{
    CNode* pNode = Node(rPosition);
    rPosition = pNode->nNext != 0 ? ToPos(NodeAt(pNode->nNext)) : nullptr;
    return pNode->data;
}

const CString& CStringList::GetNext(POSITION& rPosition) const
{
    CNode* pNode = Node(rPosition);
    rPosition = pNode->nNext != 0 ? ToPos(NodeAt(pNode->nNext)) : nullptr;
    return pNode->data;
}

const CString& CStringList::GetPrev(POSITION& rPosition) const
{
    CNode* pNode = Node(rPosition);
    rPosition = pNode->nPrev != 0 ? ToPos(NodeAt(pNode->nPrev)) : nullptr;
    return pNode->data;
}

CString& CStringList::GetAt(POSITION position) { return Node(position)->data; }
const CString& CStringList::GetAt(POSITION position) const { return Node(position)->data; }
