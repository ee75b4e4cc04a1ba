// The walk's pending queue, internal to scan/: the folders to take, in order, each a path and
// whether it is a leaf, a folder known to hold no subfolder, which is taken without a listing.
//
// Layout: the paths' bytes, each followed by a NUL byte, in bulk blocks of the allocator's
// granularity (a longer path gets a block of its own size) filled in queue order; one 64-bit
// record per queued folder, in chunks of kChunkRecords, from the head:
//   bit 63       the folder is a leaf.
//   bits 62..32  the block's number (blocks are numbered in the order they are made).
//   bits 31..0   the offset of the path's first byte in the block.
// A path ends one byte before the next folder's path in the same block, else one byte before the
// block's fill. Blocks and chunks are bulk memory (kit/memory.h), given back to the system as soon
// as the head has left them: a walk's queue, which holds most of a tree's last level at its
// longest, leaves nothing behind for the index to grow over. An empty queue holds nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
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
        if (m_blocks.empty() || m_blocks.back().nSize - m_blocks.back().nFill < nBytes) {
            const std::size_t nGrain = GetBulkGranularity();
            const std::size_t nSize = std::max(BlockBytes(), (nBytes + nGrain - 1) / nGrain * nGrain);
            m_blocks.push_back({static_cast<char*>(AllocateBulk(nSize)), nSize, 0});
        }
        if ((m_nTail - m_nChunkBase) / kChunkRecords == m_chunks.size())
            m_chunks.push_back(static_cast<std::uint64_t*>(AllocateBulk(kChunkBytes)));
        CBlock& block = m_blocks.back();
        std::memcpy(block.p + block.nFill, strPath.data(), strPath.size());
        block.p[block.nFill + strPath.size()] = '\0';
        const std::uint64_t nBlock = m_nFirstBlock + m_blocks.size() - 1;
        RecordOf(m_nTail++) = (bLeaf ? kLeaf : 0) | nBlock << 32 | block.nFill;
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
        // What the head has left.
        if (m_nHead - m_nChunkBase == kChunkRecords) {
            FreeBulk(m_chunks.front(), kChunkBytes);
            m_chunks.pop_front();
            m_nChunkBase += kChunkRecords;
        }
        const std::uint64_t nBlock = BlockOf(RecordOf(m_nHead));
        while (m_nFirstBlock < nBlock) {
            FreeBulk(m_blocks.front().p, m_blocks.front().nSize);
            m_blocks.pop_front();
            ++m_nFirstBlock;
        }
    }
    void RemoveAll()
    {
        for (const CBlock& block : m_blocks) FreeBulk(block.p, block.nSize);
        for (std::uint64_t* pChunk : m_chunks) FreeBulk(pChunk, kChunkBytes);
        m_nFirstBlock += m_blocks.size();
        std::deque<CBlock>().swap(m_blocks);
        std::deque<std::uint64_t*>().swap(m_chunks);
        m_nHead = m_nTail;
        m_nChunkBase = m_nTail;
    }

    // For going through the queue from the head: entries are numbered in the order they were
    // added, from 0; the head's number is HeadNumber(), the one behind the tail TailNumber().
    std::uint64_t HeadNumber() const { return m_nHead; }
    std::uint64_t TailNumber() const { return m_nTail; }
    // The path of a queued entry (HeadNumber() <= nNumber < TailNumber()), followed by a NUL.
    std::string_view At(std::uint64_t nNumber) const
    {
        const std::uint64_t nRecord = RecordOf(nNumber);
        const CBlock& block = m_blocks[static_cast<std::size_t>(BlockOf(nRecord) - m_nFirstBlock)];
        const auto nOffset = static_cast<std::size_t>(nRecord & 0xFFFFFFFFu);
        std::size_t nStop = block.nFill;
        if (nNumber + 1 < m_nTail && BlockOf(RecordOf(nNumber + 1)) == BlockOf(nRecord))
            nStop = static_cast<std::size_t>(RecordOf(nNumber + 1) & 0xFFFFFFFFu);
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
    static constexpr std::uint64_t kLeaf = std::uint64_t{1} << 63;
    static constexpr std::size_t kChunkRecords = std::size_t{1} << 18;  // 2 MiB, a bulk block
    static constexpr std::size_t kChunkBytes = kChunkRecords * sizeof(std::uint64_t);
    static std::size_t BlockBytes() { return GetBulkGranularity(); }
    static std::uint64_t BlockOf(std::uint64_t nRecord) { return (nRecord & ~kLeaf) >> 32; }
    std::uint64_t& RecordOf(std::uint64_t nNumber) const
    {
        const std::uint64_t i = nNumber - m_nChunkBase;
        return m_chunks[static_cast<std::size_t>(i / kChunkRecords)][i % kChunkRecords];
    }

    struct CBlock {
        char* p;
        std::size_t nSize;
        std::size_t nFill;
    };
    std::deque<CBlock> m_blocks;          // from the one holding the head's path
    std::uint64_t m_nFirstBlock = 0;      // the number of m_blocks.front()
    std::deque<std::uint64_t*> m_chunks;  // of records, from the one holding the head's
    std::uint64_t m_nChunkBase = 0;       // the number of the first record of m_chunks.front()
    std::uint64_t m_nHead = 0;
    std::uint64_t m_nTail = 0;
};
