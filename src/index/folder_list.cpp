#include "index/folder_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "kit/memory.h"

namespace {

// Memory for records or texts: a large block in bulk (rounded up to the bulk granularity, which
// rBytes then tells), a small one from the heap.
void* AllocateBlock(std::size_t& rBytes)
{
    const std::size_t nGrain = GetBulkGranularity();
    if (rBytes < nGrain) return ::operator new(rBytes);
    rBytes = (rBytes + nGrain - 1) / nGrain * nGrain;
    return AllocateBulk(rBytes);
}

void FreeBlock(void* p, std::size_t nBytes) noexcept
{
    if (nBytes < GetBulkGranularity())
        ::operator delete(p);
    else
        FreeBulk(p, nBytes);
}

// The largest block asked for: rounded up to the bulk granularity, its offsets still fit 32 bits.
constexpr std::size_t kBlockLimit = 0xF0000000u;

constexpr std::size_t kChunkBytes = CFolderList::kChunkRecords * sizeof(std::uint32_t);

}  // namespace

// A list kept at exit: its tables, moved here, so that its memory stays reachable (as a leak
// checker sees it) once the list's own members are gone.
namespace {
std::vector<CFolderList::CTextBlock>* s_pKeptBlocks = nullptr;
std::vector<std::uint32_t*>* s_pKeptChunks = nullptr;
}  // namespace

CFolderList::~CFolderList()
{
    EndBulkAdd();
    if (!m_bKeepAtExit) {
        FreeAll();
        return;
    }
    try {
        s_pKeptBlocks = new std::vector<CTextBlock>(std::move(m_blocks));
        s_pKeptChunks = new std::vector<std::uint32_t*>(std::move(m_chunks));
    } catch (const std::bad_alloc&) {
        // No memory left at exit: only a leak checker would notice.
    }
}

void CFolderList::NewBlock(std::size_t nBytes)
{
    if (nBytes > kBlockLimit || m_blocks.size() >= 0xFFFFFFFFu) throw std::bad_alloc();  // block numbers are 32 bits
    std::size_t nSize =
        std::min(kBlockLimit, std::max(nBytes, std::clamp(m_nTextBytes / 4, kMinBlockBytes, kMaxBlockBytes)));
    m_blocks.reserve(m_blocks.size() + 1);
    const std::uint64_t nStart = m_blocks.empty() ? 0 : m_blocks.back().nStart + m_blocks.back().nSize;
    auto* p = static_cast<char*>(AllocateBlock(nSize));
    m_blocks.push_back({p, nSize, 0, nStart});
    m_nTextBytes += nSize;
}

std::size_t CFolderList::Append(std::string_view text)
{
    const std::size_t nBytes = text.size() + 1;
    if (m_blocks.empty() || m_blocks.back().nSize - m_blocks.back().nFill < nBytes) NewBlock(nBytes);
    if (m_nEnd % kChunkRecords == 0 && m_nEnd / kChunkRecords == m_chunks.size()) {
        std::size_t nChunk = kChunkBytes;
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(static_cast<std::uint32_t*>(AllocateBlock(nChunk)));
    }
    CTextBlock& block = m_blocks.back();
    const std::uint64_t nPlace = block.nStart + block.nFill;
    if (m_nEnd % kGroupEntries == 0) {
        m_groupBase.reserve(m_groupBase.size() + 1);
        m_groupBlock.reserve(m_groupBlock.size() + 1);
        m_groupBase.push_back(nPlace);
        m_groupBlock.push_back(static_cast<std::uint32_t>(m_blocks.size() - 1));
    }
    std::uint64_t nRecord = nPlace - m_groupBase.back();
    if (nRecord >= kFar) {
        m_far[m_nEnd] = nPlace;
        nRecord = kFar;
    }
    char* p = block.pBegin + block.nFill;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    Record(m_nEnd) = static_cast<std::uint32_t>(nRecord);
    block.nFill += nBytes;
    ++m_nVersion;
    return m_nEnd++;
}

void CFolderList::Remove(std::size_t n)
{
    assert(n < m_nEnd && IsLive(n));
    Record(n) |= kRemoved;
    ++m_nRemoved;
    ++m_nVersion;
}

bool CFolderList::CompactIfSparse()
{
    if (m_nRemoved == 0 || static_cast<double>(m_nRemoved) < kSparseShare * static_cast<double>(m_nEnd)) return false;
    return Compact();
}

bool CFolderList::Compact()
{
    if (m_nRemoved == 0) return false;
    EndBulkAdd();
    if (m_nRemoved == m_nEnd) {
        ++m_nVersion;
        FreeAll();
        return true;
    }
    // Entries move down in place, to the same block or an earlier one: the place written is never
    // after the place read, so nothing is read after it was written over (records included: the
    // one written is never after the one read). An entry that no longer fits where the block
    // written ends goes to the start of the first block after it that holds it, which lies at or
    // before the entry's own place. The groups and the far table are made afresh beside the old
    // ones, which the entries not moved yet are read by.
    std::vector<std::uint64_t> groupBase;
    std::vector<std::uint32_t> groupBlock;
    std::unordered_map<std::size_t, std::uint64_t> far;
    groupBase.reserve((m_nEnd - m_nRemoved + kGroupEntries - 1) / kGroupEntries);
    groupBlock.reserve(groupBase.capacity());
    std::size_t nOut = 0;
    std::size_t nBlockOut = 0;
    std::size_t nFillOut = 0;
    for (std::size_t n = 0; n < m_nEnd; ++n) {
        if (!IsLive(n)) continue;
        const std::string_view text = At(n);
        const std::size_t nBytes = text.size() + 1;
        // The next block may be too small as well (one made for a long entry is followed by
        // ordinary ones): the entry's own block holds it at the latest.
        while (m_blocks[nBlockOut].nSize - nFillOut < nBytes) {
            m_blocks[nBlockOut].nFill = nFillOut;
            ++nBlockOut;
            nFillOut = 0;
        }
        char* p = m_blocks[nBlockOut].pBegin + nFillOut;
        if (p != text.data()) std::memmove(p, text.data(), nBytes);
        const std::uint64_t nPlace = m_blocks[nBlockOut].nStart + nFillOut;
        if (nOut % kGroupEntries == 0) {
            groupBase.push_back(nPlace);
            groupBlock.push_back(static_cast<std::uint32_t>(nBlockOut));
        }
        std::uint64_t nRecord = nPlace - groupBase.back();
        if (nRecord >= kFar) {
            far[nOut] = nPlace;
            nRecord = kFar;
        }
        Record(nOut++) = static_cast<std::uint32_t>(nRecord);
        nFillOut += nBytes;
    }
    m_blocks[nBlockOut].nFill = nFillOut;
    // What is left after the last entry: the blocks, and the record chunks, that hold nothing.
    for (std::size_t b = nBlockOut + 1; b < m_blocks.size(); ++b) {
        FreeBlock(m_blocks[b].pBegin, m_blocks[b].nSize);
        m_nTextBytes -= m_blocks[b].nSize;
    }
    m_blocks.resize(nBlockOut + 1);
    const std::size_t nChunks = (nOut + kChunkRecords - 1) / kChunkRecords;
    for (std::size_t c = nChunks; c < m_chunks.size(); ++c) FreeBlock(m_chunks[c], kChunkBytes);
    m_chunks.resize(nChunks);
    m_groupBase.swap(groupBase);
    m_groupBlock.swap(groupBlock);
    m_far.swap(far);
    m_nEnd = nOut;
    m_nRemoved = 0;
    ++m_nVersion;
    return true;
}

void CFolderList::RemoveAll()
{
    EndBulkAdd();
    m_nVersion += m_nEnd + 1;
    FreeAll();
}

void CFolderList::FreeAll() noexcept
{
    for (const CTextBlock& block : m_blocks) FreeBlock(block.pBegin, block.nSize);
    for (std::uint32_t* pChunk : m_chunks) FreeBlock(pChunk, kChunkBytes);
    std::vector<CTextBlock>().swap(m_blocks);
    std::vector<std::uint32_t*>().swap(m_chunks);
    std::vector<std::uint64_t>().swap(m_groupBase);
    std::vector<std::uint32_t>().swap(m_groupBlock);
    std::unordered_map<std::size_t, std::uint64_t>().swap(m_far);
    m_nEnd = m_nRemoved = m_nTextBytes = 0;
}

void CFolderList::BeginBulkAdd(std::size_t nEntries, std::size_t nTextBytes)
{
    EndBulkAdd();
    // Paths are far longer than this on average; a count no store holds (a damaged one) then
    // makes no more memory resident than a fraction of its bytes.
    constexpr std::size_t kMinTextPerEntry = 32;
    nEntries = std::min(nEntries, nTextBytes / kMinTextPerEntry);
    if (nEntries == 0) return;
    // The texts: one block with room for every entry (a stored entry is its bytes behind a
    // length of at least one byte, here a NUL after them: the stored bytes are room enough),
    // unless the last one has it already.
    const std::size_t nRoom = std::min(nTextBytes, kBlockLimit);
    if (m_blocks.empty() || m_blocks.back().nSize - m_blocks.back().nFill < nRoom) NewBlock(nRoom);
    // The records' chunks.
    const std::size_t nLast = m_nEnd + nEntries;
    while (m_chunks.size() * kChunkRecords < nLast) {
        std::size_t nChunk = kChunkBytes;
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(static_cast<std::uint32_t*>(AllocateBlock(nChunk)));
    }
    m_groupBase.reserve((nLast + kGroupEntries - 1) / kGroupEntries);
    m_groupBlock.reserve(m_groupBase.capacity());
    if (!CanPrefaultBulk() || kChunkBytes < GetBulkGranularity()) return;
    const CTextBlock& block = m_blocks.back();
    char* const pText = block.pBegin + block.nFill;
    const std::size_t nText = block.nSize < GetBulkGranularity() ? 0 : std::min(nTextBytes, block.nSize - block.nFill);
    // The records as spans of memory, one in each chunk.
    std::vector<std::pair<char*, std::size_t>> spans;
    for (std::size_t n = m_nEnd; n < nLast;) {
        const std::size_t nChunkEnd = std::min(nLast, (n / kChunkRecords + 1) * kChunkRecords);
        spans.emplace_back(reinterpret_cast<char*>(&Record(n)), (nChunkEnd - n) * sizeof(std::uint32_t));
        n = nChunkEnd;
    }
    std::size_t nRecords = 0;
    for (const auto& span : spans) nRecords += span.second;

    // Texts and records in step, as the entries use them, a few megabytes at a time; shared by
    // two threads (fresh memory is made resident about twice as fast by two as by one, and no
    // faster by more).
    constexpr std::size_t kStep = std::size_t{4} << 20;
    auto jobs = std::make_shared<std::vector<std::pair<char*, std::size_t>>>();
    for (std::size_t nTextDone = 0, nRecordsDone = 0, nSpan = 0, nInSpan = 0;
         nTextDone < nText || nRecordsDone < nRecords;) {
        if (nTextDone < nText &&
            (nRecordsDone >= nRecords || static_cast<double>(nTextDone) * static_cast<double>(nRecords) <=
                                             static_cast<double>(nRecordsDone) * static_cast<double>(nText))) {
            const std::size_t n = std::min(kStep, nText - nTextDone);
            jobs->emplace_back(pText + nTextDone, n);
            nTextDone += n;
        } else {
            const std::size_t n = std::min(kStep, spans[nSpan].second - nInSpan);
            jobs->emplace_back(spans[nSpan].first + nInSpan, n);
            nRecordsDone += n;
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

void CFolderList::EndBulkAdd()
{
    m_bStopPrefault.store(true, std::memory_order_relaxed);
    for (std::thread& thread : m_prefault)
        if (thread.joinable()) thread.join();
}
