// The store's term filter: a file derived from the index store that says, for a term, which
// blocks of the store's entries may hold it, so that the command line reads only those blocks
// instead of the whole store. It is a cache: optional, never needed for a correct answer, rebuilt
// from the store whenever it is missing or does not describe the store as it is now.
//
// The filter lives beside the store, under the store's name followed by ".grams" (mode 0600,
// replaced as a whole by renaming a new one over it). It describes one store file, named by its
// identity (device, inode, size, modification and change times to the nanosecond): a store that
// was replaced or written to since has another identity, and the filter is stale. It is only ever
// made from a store that loads whole, so a store it describes is not damaged.
//
// The store's entries (as loading gives them) are taken in blocks of kBlockEntries, in order. For
// each block the filter records where its entries lie in the store, and which byte grams their
// lowered forms hold: every byte, every pair of adjacent bytes, and (hashed into 2^17 buckets)
// every three adjacent bytes, of each entry's lowered form by itself. An entry whose lowered
// form contains a lowered key holds every gram of the key, so a block that lacks one of the
// key's grams holds no match: the filter never leaves out a block that holds one.
//
// File layout (native byte order: the file never leaves the machine that made it)
//   CHeader                  magic "TVGRAMS1", format and lowering versions, the store's
//                            identity, entry count, block and row geometry, a checksum of the
//                            header and the block table
//   CBlock[nBlocks]          each block's first byte in the store (its first entry's length
//                            prefix), its bytes up to the end of its last entry, its entries
//   rows[nRows][nRowBytes]   for each gram bucket, one bit per block (bit b % 8 of byte b / 8):
//                            set when the block holds the gram
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cstring.h"

// The identity of a store file, as the system reports it.
struct CStoreIdentity {
    std::uint64_t nDevice = 0, nInode = 0, nSize = 0, nModified = 0, nChanged = 0;
    friend bool operator==(const CStoreIdentity&, const CStoreIdentity&) = default;
};

// The store's identity by its path; false when it cannot be had.
bool GetStoreIdentity(const CString& strStore, CStoreIdentity& identity);

class CStoreFilter {
public:
    static constexpr std::size_t kBlockEntries = 4096;

    struct CBlock {
        std::uint64_t nOffset;  // the block's first byte in the store
        std::uint64_t nBytes;   // through the end of its last entry
        std::uint32_t nEntries;
        std::uint32_t nReserved;
    };

    // Reads the filter of the store strStore; false when there is none that describes the store
    // of the given identity.
    bool Open(const CString& strStore, const CStoreIdentity& identity);

    std::uint64_t GetEntryCount() const { return m_nEntries; }
    const std::vector<CBlock>& GetBlocks() const { return m_blocks; }

    // The blocks, ascending, that may hold an entry whose lowered form contains the lowered
    // key (not holding a NUL byte); every block for the empty key.
    std::vector<std::size_t> GetCandidates(std::string_view strKey) const;

    // Makes the filter of the store strStore, which must load whole and have the given
    // identity, from its bytes (the whole file), and puts it in place. False when it could not
    // be written (a read-only folder, a full disk): nothing is left behind then. Raises only
    // std::bad_alloc.
    static bool Build(const CString& strStore, const CStoreIdentity& identity, std::string_view store);

    // The filter's path for a store.
    static std::string PathFor(const CString& strStore);

private:
    int m_fd = -1;
    std::uint64_t m_nEntries = 0;
    std::uint32_t m_nRows = 0;
    std::uint32_t m_nRowBytes = 0;
    std::uint64_t m_nRowsAt = 0;
    std::vector<CBlock> m_blocks;

public:
    CStoreFilter() = default;
    ~CStoreFilter();
    CStoreFilter(const CStoreFilter&) = delete;
    CStoreFilter& operator=(const CStoreFilter&) = delete;
};
