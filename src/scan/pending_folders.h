// The walk's pending queue, internal to scan/: the folders to take, in order, each a path and
// whether it is a leaf, a folder known to hold no subfolder, which is taken without a listing.
//
// Layout: the paths' bytes, each followed by a NUL byte, in bulk blocks of the allocator's
// granularity (a longer path gets a block of its own size) filled in queue order; each block
// knows the number of its first folder. One 32-bit record per queued folder, in chunks of
// kChunkRecords, from the head:
//   bit 31       the folder is a leaf.
//   bits 30..0   the offset of the path's first byte in its block (blocks are smaller than 2^31
//                bytes: a path is far shorter).
// A folder's block is the last one whose first folder's number is not above its own. A path
// ends one byte before the next folder's path in the same block, else one byte before the
// block's fill. Why 4 bytes: at its longest the queue holds most of a tree's last level, and
// its records are then the largest part of a walk's memory beside the index's own bytes.
// Blocks and chunks are bulk memory (kit/memory.h), given back to the system as soon as the
// head has left them, and their pages behind the head in steps of kReleaseStep before that: a
// walk's queue, which holds most of a tree's last level at its longest, leaves nothing behind
// for the index to grow over. An empty queue holds nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string_view>

#include "kit/memory.h"

class CPendingFolders {
public:
    CPendingFolders() = default;
    ~CPendingFolders() { RemoveAll(); }
    CPendingFolders(const CPendingFolders&) = delete;
    CPendingFolders& operator=(const CPendingFolders&) = delete;

    bool IsEmpty() const { return m_nHead == m_nTail; }
    void AddTail(std::string_view strPath, bool bLeaf)
    {
        const std::size_t nBytes = strPath.size() + 1;
        if (nBytes >= kLeaf / 2) throw std::length_error("path too long to queue");
        if (m_blocks.empty() || m_blocks.back().nSize - m_blocks.back().nFill < nBytes) {
            const std::size_t nGrain = GetBulkGranularity();
            const std::size_t nSize = std::max(BlockBytes(), (nBytes + nGrain - 1) / nGrain * nGrain);
            m_blocks.push_back({static_cast<char*>(AllocateBulk(nSize)), nSize, 0, m_nTail});
        }
        if ((m_nTail - m_nChunkBase) / kChunkRecords == m_chunks.size())
            m_chunks.push_back(static_cast<std::uint32_t*>(AllocateBulk(kChunkBytes)));
        CBlock& block = m_blocks.back();
        std::memcpy(block.p + block.nFill, strPath.data(), strPath.size());
        block.p[block.nFill + strPath.size()] = '\0';
        RecordOf(m_nTail++) = (bLeaf ? kLeaf : 0) | static_cast<std::uint32_t>(block.nFill);
        block.nFill += nBytes;
    }
    // The head, the next folder to take; the queue must not be empty. Valid until it is removed.
    std::string_view Head() const { return At(m_nHead); }
    bool IsHeadLeaf() const { return IsLeaf(m_nHead); }
    void RemoveHead()
    {
        ++m_nHead;
        if (IsEmpty()) {
            RemoveAll();
            return;
        }
        // What the head has left: whole chunks and blocks, and the pages of the head's own that
        // lie wholly behind it (from the block's start each time: the page the head was in at
        // the last step is wholly behind it now).
        if (m_nHead - m_nChunkBase == kChunkRecords) {
            FreeBulk(m_chunks.front(), kChunkBytes);
            m_chunks.pop_front();
            m_nChunkBase += kChunkRecords;
            m_nChunkReleased = 0;
        }
        while (m_blocks.size() > 1 && m_blocks[1].nFirst <= m_nHead) {
            FreeBulk(m_blocks.front().p, m_blocks.front().nSize);
            m_blocks.pop_front();
        }
        const std::size_t nChunkUsed = static_cast<std::size_t>(m_nHead - m_nChunkBase) * sizeof(std::uint32_t);
        if (nChunkUsed - m_nChunkReleased >= kReleaseStep) {
            ReleaseBulkPages(m_chunks.front(), nChunkUsed);
            m_nChunkReleased = nChunkUsed;
        }
        CBlock& block = m_blocks.front();
        const std::size_t nHeadOffset = RecordOf(m_nHead) & ~kLeaf;
        if (nHeadOffset - block.nReleased >= kReleaseStep) {
            ReleaseBulkPages(block.p, nHeadOffset);
            block.nReleased = nHeadOffset;
        }
    }
    void RemoveAll()
    {
        for (const CBlock& block : m_blocks) FreeBulk(block.p, block.nSize);
        for (std::uint32_t* pChunk : m_chunks) FreeBulk(pChunk, kChunkBytes);
        std::deque<CBlock>().swap(m_blocks);
        std::deque<std::uint32_t*>().swap(m_chunks);
        m_nHead = m_nTail;
        m_nChunkBase = m_nTail;
        m_nChunkReleased = 0;
    }

    // For going through the queue from the head: entries are numbered in the order they were
    // added, from 0; the head's number is HeadNumber(), the one behind the tail TailNumber().
    std::uint64_t HeadNumber() const { return m_nHead; }
    std::uint64_t TailNumber() const { return m_nTail; }
    // The path of a queued entry (HeadNumber() <= nNumber < TailNumber()), followed by a NUL.
    std::string_view At(std::uint64_t nNumber) const
    {
        const std::size_t nBlock = BlockIndexOf(nNumber);
        const CBlock& block = m_blocks[nBlock];
        const std::size_t nOffset = RecordOf(nNumber) & ~kLeaf;
        std::size_t nStop = block.nFill;
        if (nNumber + 1 < m_nTail && (nBlock + 1 == m_blocks.size() || m_blocks[nBlock + 1].nFirst > nNumber + 1))
            nStop = RecordOf(nNumber + 1) & ~kLeaf;
        return {block.p + nOffset, nStop - nOffset - 1};
    }
    bool IsLeaf(std::uint64_t nNumber) const { return (RecordOf(nNumber) & kLeaf) != 0; }

    // Bytes of the text blocks held now.
    std::size_t GetTextBytes() const
    {
        std::size_t n = 0;
        for (const CBlock& block : m_blocks) n += block.nSize;
        return n;
    }

private:
    static constexpr std::uint32_t kLeaf = std::uint32_t{1} << 31;
    static constexpr std::size_t kChunkRecords = std::size_t{1} << 19;  // 2 MiB, a bulk block
    static constexpr std::size_t kChunkBytes = kChunkRecords * sizeof(std::uint32_t);
    // Pages behind the head go back to the system in steps of this many bytes: a step is one
    // call to the system, and the head crosses about one step per thousand folders.
    static constexpr std::size_t kReleaseStep = std::size_t{256} << 10;
    static std::size_t BlockBytes() { return GetBulkGranularity(); }
    std::uint32_t& RecordOf(std::uint64_t nNumber) const
    {
        const std::uint64_t i = nNumber - m_nChunkBase;
        return m_chunks[static_cast<std::size_t>(i / kChunkRecords)][i % kChunkRecords];
    }

    struct CBlock {
        char* p;
        std::size_t nSize;
        std::size_t nFill;
        std::uint64_t nFirst;       // the number of the first folder whose path it holds
        std::size_t nReleased = 0;  // the head's offset in it at the last ReleaseBulkPages
    };
    // The index in m_blocks of the block holding folder nNumber's path: mostly the head's.
    std::size_t BlockIndexOf(std::uint64_t nNumber) const
    {
        if (m_blocks.size() == 1 || m_blocks[1].nFirst > nNumber) return 0;
        const auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), nNumber,
                                         [](std::uint64_t n, const CBlock& block) { return n < block.nFirst; });
        return static_cast<std::size_t>(it - m_blocks.begin()) - 1;
    }

    std::deque<CBlock> m_blocks;          // from the one holding the head's path
    std::deque<std::uint32_t*> m_chunks;  // of records, from the one holding the head's
    std::uint64_t m_nChunkBase = 0;       // the number of the first record of m_chunks.front()
    std::size_t m_nChunkReleased = 0;     // bytes of m_chunks.front() behind the head at the last release
    std::uint64_t m_nHead = 0;
    std::uint64_t m_nTail = 0;
};
