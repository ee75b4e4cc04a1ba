// The store's entries taken in pieces, matched on as many threads as pay, and handed over in
// store order (for search/store_match.h).
//
// A piece is a run of whole entries of the store, in order. Its source says where the pieces
// lie: read from the file one after another (CReadPieces), seen in place in a view of the file
// (CViewPieces: found by walking the length prefixes, or taken from the term index's table of
// blocks once the walk reaches one), or the blocks the term index names for a key
// (CBlockPieces). RunPieces matches the pieces, the first ones on the calling thread alone (an
// answer found early starts no thread), then with helper threads over the usable processors,
// and hands the matches over in store order on the calling thread, until the pieces end or the
// taker wants no more; then no further piece is begun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kit/cstring.h"
#include "kit/file.h"
#include "kit/file_view.h"

class CTermIndex;

struct CPiece {
    const char* pBytes = nullptr;  // the first entry's length prefix
    std::size_t nBytes = 0;        // through the end of the last entry
    std::uint64_t nEntries = 0;    // the entries the bytes are said to hold, exactly
    std::uint64_t nEnd = 0;        // the place in the file just after the piece
    std::unique_ptr<char[]> pOwned;  // the bytes, when they were read rather than seen in place
    // What follows the piece's entries in the store is damaged (the file ends inside an entry,
    // or a field no file can hold): the source gives no more pieces.
    bool bDamagedAfter = false;
};

class CPieceSource {
public:
    virtual ~CPieceSource() = default;
    // The next piece, in store order; false when there is none left.
    virtual bool Next(CPiece& piece) = 0;
    // Whether what was read of a piece, once matched, was the file's bytes (a view's pages can be
    // cut away under it).
    virtual bool Trusted(const CPiece&) const { return true; }
};

// Pieces read from the file, from its current position, where the store's count lies: the store
// as loading reads it. Raises what the file's reads raise, and CArchiveException endOfFile when
// the file ends inside the count.
class CReadPieces : public CPieceSource {
public:
    explicit CReadPieces(CFile& file);
    std::uint64_t GetCount() const { return m_nCount; }
    bool Next(CPiece& piece) override;

private:
    bool ReadMore();  // false at the end of the file

    CFile& m_file;
    std::unique_ptr<char[]> m_pBuf;  // bytes of the file not yet in a piece, from its start
    std::size_t m_nCapacity;
    std::size_t m_nEnd = 0;
    std::uint64_t m_nCount = 0;
    std::uint64_t m_nLeft = 0;  // entries not yet in a piece
    std::uint64_t m_nAt = 0;    // the place in the file of the buffer's first byte
    bool m_bOver = false;
};

// The whole store's pieces in a view of it, nCountBytes from its start on (after the count).
// Walks the entries' length prefixes for the first pieces; once it has gone kWalkBytes and stands
// at a block's start, it takes the pieces from the term index's table of blocks when indexFor()
// gives an index of this store whose table agrees (then no thread walks the prefixes: each
// piece's matching checks its own). A piece that goes past the view's end is damaged after.
class CViewPieces : public CPieceSource {
public:
    CViewPieces(const CFileView& view, std::size_t nCountBytes, std::uint64_t nCount,
                std::function<CTermIndex*()> indexFor);
    bool Next(CPiece& piece) override;
    bool Trusted(const CPiece& piece) const override { return m_view.Covers(piece.nEnd); }

private:
    void TryBlocks();

    const CFileView& m_view;
    std::uint64_t m_nAt;             // the next entry's place
    std::uint64_t m_nTaken = 0;      // entries in pieces so far
    std::uint64_t m_nCount;
    std::function<CTermIndex*()> m_indexFor;
    CTermIndex* m_pIndex = nullptr;  // set once its blocks are taken
    std::uint32_t m_nBlock = 0;      // with m_pIndex: the next block
    bool m_bTriedBlocks = false;
    bool m_bOver = false;
};

// The blocks of an index, ascending (runs of adjacent ones taken together), from a view of the
// store, or read from its file when there is none. A block whose bytes cannot be read whole is
// a piece that holds what the index says (matching then finds it is not).
class CBlockPieces : public CPieceSource {
public:
    CBlockPieces(const CTermIndex& index, std::vector<std::uint32_t> blocks, const CFileView* pView, CFile& file);
    bool Next(CPiece& piece) override;
    bool Trusted(const CPiece& piece) const override { return m_pView == nullptr || m_pView->Covers(piece.nEnd); }

private:
    const CTermIndex& m_index;
    std::vector<std::uint32_t> m_blocks;
    std::size_t m_nNext = 0;
    const CFileView* m_pView;
    CFile& m_file;
};

enum class CPiecesEnd {
    whole,    // every piece matched and its matches handed over
    stopped,  // the taker wanted no more
    damaged,  // after the matches before it: a piece was damaged after its entries, or its bytes
              // were not the entries it was said to hold
    untrusted,  // a piece with matches, or the last one, was not the file's bytes (nothing of it
                // was handed over)
};

// Matches strTerm against the pieces of source and hands each match to pfnTake, in store order;
// pfnTake returns false when it wants no more. Raises what the source or pfnTake raise, and
// std::bad_alloc.
CPiecesEnd RunPieces(CPieceSource& source, const CString& strTerm, const std::function<bool(const CString&)>& pfnTake);
