// The walk's pending queue, internal to scan/: the folders to take, in order, each a path and
// whether it is a leaf, a folder known to hold no subfolder, which is taken without a listing.
//
// Layout: the paths' bytes, each followed by a NUL byte, in blocks of kBlockBytes (a longer path
// gets a block of its own size) filled in queue order; one 64-bit record per queued folder, in a
// deque from the head:
//   bit 63       the folder is a leaf.
//   bits 62..32  the block's number (blocks are numbered in the order they are made).
//   bits 31..0   the offset of the path's first byte in the block.
// A path ends one byte before the next folder's path in the same block, else one byte before the
// block's fill. A block is freed as soon as the head has left it, so the queue holds about what
// it holds; an empty queue holds nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

class CPendingFolders {
public:
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

    bool IsEmpty() const { return m_records.empty(); }
    void AddTail(std::string_view strPath, bool bLeaf)
    {
        const std::size_t nBytes = strPath.size() + 1;
        if (m_blocks.empty() || m_blocks.back().nSize - m_blocks.back().nFill < nBytes) {
            const std::size_t nSize = std::max(kBlockBytes, nBytes);
            m_blocks.push_back({std::unique_ptr<char[]>(new char[nSize]), nSize, 0});
        }
        CBlock& block = m_blocks.back();
        std::memcpy(block.p.get() + block.nFill, strPath.data(), strPath.size());
        block.p[block.nFill + strPath.size()] = '\0';
        const std::uint64_t nBlock = m_nFirstBlock + m_blocks.size() - 1;
        m_records.push_back((bLeaf ? kLeaf : 0) | nBlock << 32 | block.nFill);
        block.nFill += nBytes;
    }
    // The head, the next folder to take; the queue must not be empty. Valid until it is removed.
    std::string_view Head() const { return At(m_nHead); }
    bool IsHeadLeaf() const { return IsLeaf(m_nHead); }
    void RemoveHead()
    {
        m_records.pop_front();
        ++m_nHead;
        // An empty queue gives back all its room (between roots, at the end).
        if (m_records.empty()) {
            RemoveAll();
            return;
        }
        const std::uint64_t nBlock = BlockOf(m_records.front());
        while (m_nFirstBlock < nBlock) {
            m_blocks.pop_front();
            ++m_nFirstBlock;
        }
    }
    void RemoveAll()
    {
        m_nHead += m_records.size();
        std::deque<std::uint64_t>().swap(m_records);
        m_nFirstBlock += m_blocks.size();
        std::deque<CBlock>().swap(m_blocks);
    }

    // For going through the queue from the head: entries are numbered in the order they were
    // added, from 0; the head's number is HeadNumber(), the one behind the tail TailNumber().
    std::uint64_t HeadNumber() const { return m_nHead; }
    std::uint64_t TailNumber() const { return m_nHead + m_records.size(); }
    // The path of a queued entry (HeadNumber() <= nNumber < TailNumber()), followed by a NUL.
    std::string_view At(std::uint64_t nNumber) const
    {
        const auto i = static_cast<std::size_t>(nNumber - m_nHead);
        const std::uint64_t nRecord = m_records[i];
        const CBlock& block = m_blocks[static_cast<std::size_t>(BlockOf(nRecord) - m_nFirstBlock)];
        const auto nOffset = static_cast<std::size_t>(nRecord & 0xFFFFFFFFu);
        std::size_t nStop = block.nFill;
        if (i + 1 < m_records.size() && BlockOf(m_records[i + 1]) == BlockOf(nRecord))
            nStop = static_cast<std::size_t>(m_records[i + 1] & 0xFFFFFFFFu);
        return {block.p.get() + nOffset, nStop - nOffset - 1};
    }
    bool IsLeaf(std::uint64_t nNumber) const { return (m_records[static_cast<std::size_t>(nNumber - m_nHead)] & kLeaf) != 0; }

    // Bytes of the text blocks held now.
    std::size_t GetTextBytes() const
    {
        std::size_t n = 0;
        for (const CBlock& block : m_blocks) n += block.nSize;
        return n;
    }

private:
    static constexpr std::uint64_t kLeaf = std::uint64_t{1} << 63;
    static std::uint64_t BlockOf(std::uint64_t nRecord) { return (nRecord & ~kLeaf) >> 32; }

    struct CBlock {
        std::unique_ptr<char[]> p;
        std::size_t nSize;
        std::size_t nFill;
    };
    std::deque<CBlock> m_blocks;       // from the one holding the head's path
    std::uint64_t m_nFirstBlock = 0;   // the number of m_blocks.front()
    std::deque<std::uint64_t> m_records;  // from the head
    std::uint64_t m_nHead = 0;
};
