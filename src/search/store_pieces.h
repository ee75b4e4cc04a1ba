// The store's entries taken in pieces, matched on as many threads as pay, and handed over in
// store order (for search/store_match.h).
//
// A piece is runs of whole entries of the store, in order. Its source says where the pieces lie:
// read from the file one after another by the calling thread, which walks the length prefixes to
// find where each piece's last whole entry ends (CReadPieces), or the blocks the term index
// names (CBlockPieces: its table of blocks says where they lie, so that whichever thread matches
// a piece reads its bytes itself, at their places in the file). RunPieces matches the pieces,
// the first ones on the calling thread alone (an answer found early starts no thread), then with
// helper threads over the usable processors, and hands the matches over in store order on the
// calling thread, until the pieces end or the taker wants no more; then no further piece is
// begun.
//
// Reading in parallel at places, rather than seeing the file mapped in place, is what measured
// faster: setting up and tearing down the page tables of a mapping costs more processor time than
// copying the bytes does, and the copies are shared out among the threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "kit/file.h"

class CTermIndex;

// A run of whole entries, its bytes contiguous.
struct CPieceRun {
    std::uint64_t nAt = 0;       // its first entry's length prefix: from the piece's bytes, or
                                 // in the file when the piece is still to be read
    std::size_t nBytes = 0;      // through the end of its last entry
    std::uint64_t nEntries = 0;  // the entries its bytes are said to hold, exactly
};

struct CPiece {
    std::vector<CPieceRun> runs;
    std::uint64_t nBytes = 0;        // of all runs
    std::unique_ptr<char[]> pBytes;  // the runs' bytes, when the source read them
    CFile* pFile = nullptr;          // else the file to read them from (CFile::ReadAt)
    // What follows the piece's entries in the store is damaged (the file ends inside an entry,
    // or a field no file can hold): the source gives no more pieces.
    bool bDamagedAfter = false;
};

class CPieceSource {
public:
    virtual ~CPieceSource() = default;
    // The next piece, in store order; false when there is none left.
    virtual bool Next(CPiece& piece) = 0;
    // About how many bytes the pieces still to come hold (UINT64_MAX: not known).
    virtual std::uint64_t BytesAhead() const = 0;
};

// Pieces read from the file, from its current position, where the store's count lies: the store
// as loading reads it. Raises what the file's reads raise, and CStoreError endOfFile when
// the file ends inside the count.
class CReadPieces : public CPieceSource {
public:
    explicit CReadPieces(CFile& file);
    std::uint64_t GetCount() const { return m_nCount; }
    bool Next(CPiece& piece) override;
    std::uint64_t BytesAhead() const override
    {
        if (m_nSize == 0) return UINT64_MAX;  // not known
        return m_nSize > m_nAt ? m_nSize - m_nAt : 0;
    }

private:
    bool ReadMore();  // false at the end of the file

    CFile& m_file;
    std::unique_ptr<char[]> m_pBuf;  // bytes of the file not yet in a piece, from its start
    std::size_t m_nCapacity;
    std::size_t m_nEnd = 0;
    std::uint64_t m_nCount = 0;
    std::uint64_t m_nLeft = 0;  // entries not yet in a piece
    std::uint64_t m_nAt = 0;    // the file's position after the bytes read
    std::uint64_t m_nSize = 0;  // the file's size when opened (0: not known; a memory file)
    bool m_bOver = false;
};

// The blocks of an index, ascending: adjacent ones in one run, runs gathered into pieces of about
// the same bytes, read from the store's file (open for reading) by the thread that matches them.
// A run whose bytes cannot be read whole (the file was cut) is matched as what was read, which
// is not the entries the index says: the run's end is damaged.
class CBlockPieces : public CPieceSource {
public:
    CBlockPieces(const CTermIndex& index, std::vector<std::uint32_t> blocks, CFile& file);
    bool Next(CPiece& piece) override;
    std::uint64_t BytesAhead() const override { return m_nBytes - m_nGiven; }

private:
    const CTermIndex& m_index;
    std::vector<std::uint32_t> m_blocks;
    std::size_t m_nNext = 0;
    std::uint64_t m_nBytes = 0;  // of all the blocks
    std::uint64_t m_nGiven = 0;  // bytes in pieces so far
    CFile& m_file;
};

enum class CPiecesEnd {
    whole,    // every piece matched and its matches handed over
    stopped,  // the taker wanted no more
    damaged,  // after the matches before it: a piece was damaged after its entries, or its bytes
              // were not the entries it was said to hold
};

// Matches strTerm against the pieces of source and hands each match to pfnTake, in store order
// (the match is pfnTake's to move away); pfnTake returns false when it wants no more. Raises
// what the source, the reads or pfnTake raise, and std::bad_alloc.
CPiecesEnd RunPieces(CPieceSource& source, std::string_view strTerm, const std::function<bool(std::string&)>& pfnTake);
