// The term index: a file beside the store that says, for a lowered key, which blocks of the
// store's entries may hold it, so that a reader of the store (search/store_match.h) reads only
// those blocks. It stands for the store and is held to it: a reader that finds it missing, stale,
// damaged, hostile or unreadable in any way reads the whole store, and gets the same answer.
//
// Who writes it: only a writer of the store, right after the store, under the store's writers'
// lock, through the kit's replacement path (kit/file.h: CFile::Commit, OpenReplacementUnder). A
// writer removes the old index before it replaces the store, then writes the new one (or none):
// a writer ended on the way leaves no index of the old store beside the new one. Readers never
// write it.
//
// What it describes: the store file of one identity (device, inode, size, modification time:
// CFileIdentity), whose entries are taken in blocks of kBlockEntries, in order, under the
// lowering rule of one version (kit/lower.h kLowerRuleVersion, and the tables' GetLoweringVersion).
// For each three adjacent bytes (a gram) of any entry's lowered form (the entry as loading gives
// it: cut at a NUL), the index lists the blocks whose entries hold it. An entry whose lowered form
// contains a lowered key holds every gram of the key, so a block missing from one of the key's
// lists holds no match.
//
// The file (native byte order and alignment: it never leaves the machine that made it)
//   CHeader                      magic "TVTERMS1", format, both lowering versions, the block
//                                size, the store's identity, entries, blocks, grams, posting
//                                bytes, and a checksum of the header (this field 0), the bucket
//                                table, the bucket checksums and the block table
//   u32 bucketStart[kBuckets+1]  the first directory entry of each bucket (of a gram: the top
//                                kBucketBits bits of gram * 2654435761); the last is nGrams
//   u64 bucketSum[kBuckets]      the checksum of each bucket's directory entries
//   u64 blockStart[nBlocks+1]    where each block's first entry (its length prefix) lies in the
//                                store; the last is the end of the last entry
//   CGram dir[nGrams]            by bucket, then gram, ascending: the gram (b0 << 16 | b1 << 8 |
//                                b2), its posting list's bytes and place, the list's checksum
//   postings[nPostingBytes]      each list: the ascending block numbers, the first as itself and
//                                each later one as its difference to the one before, in LEB128
// The file's size is exactly what these fields add up to. Checksum: see Checksum in the source;
// it tells apart any two inputs of one length that differ in one 8-byte word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/cstring.h"
#include "kit/file.h"

class CFolderList;

namespace term_index {

inline constexpr std::uint32_t kBlockEntries = 128;
inline constexpr unsigned kBucketBits = 12;
inline constexpr std::uint32_t kBuckets = 1u << kBucketBits;
// A store smaller than this is read whole as fast as through an index: it gets none.
inline constexpr std::uint64_t kMinStoreBytes = 1 << 20;

// The index's path for a store.
std::string PathFor(std::string_view strStore);

// For a writer of the store: store has just been committed (CFile::Commit: the writers' lock is
// still held) with the entries of list. Replaces the index with one that describes the new store,
// or, when the store is small or the index cannot be written, removes the old one. Never raises:
// an index that could not be made only costs readers time.
void Renew(const CFile& store, const CFolderList& list);

// For a writer of the store that holds its writers' lock (a replacement of it open, or committed
// with the lock kept): removes the index. A writer removes the old one before it replaces the
// store, so that nothing that ends the process afterwards leaves it beside the new store.
void Remove(const CFile& store);

// The index bytes for the entries of list, written to a store of the given identity; empty when
// the entries do not add up to its size (they are not what was written). nPassNoteBytes bounds
// the build's notes of grams, and so most of the memory it takes beside the list, at the cost of
// a pass through the entries for each such share (0: Renew's share, an eighth of the store);
// the bytes are the same whatever it is. Raises std::bad_alloc.
std::string Build(const CFolderList& list, const CFileIdentity& store, std::size_t nPassNoteBytes = 0);

// For tests and fuzz targets that hand the reader hostile indexes: the bytes of an index file
// made to name the store of that identity (a scratch file's, which no index was written for).
// The identity goes into the header; then, without bResealAll, the header's checksum is made
// anew only if it held for the bytes as they came, so that an index as written describes the
// store while a damaged one stays damaged; with bResealAll, every checksum the reader checks is
// made anew from the bytes as they are (a list's or a bucket's whose place lies outside them is
// left as it is), so that only the structure is hostile. Bytes too short for a header come back
// as they are.
std::string Rebind(std::string bytes, const CFileIdentity& store, bool bResealAll);

}  // namespace term_index

// An open index, for a reader.
class CTermIndex {
public:
    struct CBlock {
        std::uint64_t nOffset;  // the block's first byte in the store
        std::uint64_t nBytes;   // through the end of its last entry
        std::uint32_t nEntries;
    };

    // Opens the index of the store strStore whose open file has the given identity; false when
    // there is none that describes it, or its header or tables are not exactly as written.
    bool Open(std::string_view strStore, const CFileIdentity& store);

    std::uint32_t GetEntryCount() const { return m_nEntries; }
    std::uint32_t GetBlockCount() const { return m_nBlocks; }
    CBlock GetBlock(std::uint32_t nBlock) const;

    // The blocks, ascending, that may hold an entry whose lowered form contains the lowered key
    // (three bytes or more); nullopt when the index cannot tell (a part of it that is not as
    // written, a read that failed). Raises std::bad_alloc only.
    std::optional<std::vector<std::uint32_t>> GetCandidates(std::string_view strKey);

private:
    CFile m_file;
    std::uint32_t m_nEntries = 0;
    std::uint32_t m_nBlocks = 0;
    std::uint32_t m_nGrams = 0;
    std::uint64_t m_nDirAt = 0;
    std::uint64_t m_nPostingsAt = 0;
    std::uint64_t m_nPostingBytes = 0;
    std::vector<std::uint32_t> m_bucketStart;
    std::vector<std::uint64_t> m_bucketSum;
    std::vector<std::uint64_t> m_blockStart;

    bool ReadAt(std::uint64_t nAt, void* p, std::size_t n);
};
