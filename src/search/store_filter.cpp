/*
 * Cuts an index store into blocks, notes which byte grams each block's lowered entries hold, and
 * later uses those notes to name the blocks a key may lie in. Build works from the store's bytes:
 * it finds the block bounds, gathers the grams on several threads and renames the finished file
 * into place. Open takes that file only when its header, size, checksum and block table all agree
 * with the given store identity, and keeps the descriptor, from which GetCandidates reads single
 * rows on demand. Both sides get their row numbers from ForEachGram, so a change to the grams, the
 * hash or the layout needs a new kFormat, or existing files would be misread.
 */
#include "search/store_filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>


#include "kit/unicode.h"
#include "kit/lower.h"
#include "kit/store_format.h"
#include "search/parallel.h"

namespace {

constexpr char kMagic[8] = {'T', 'V', 'G', 'R', 'A', 'M', 'S', '1'};
constexpr std::uint32_t kFormat = 1;

// Rows 0 to 255 stand for single bytes, 256 to 65791 for pairs, and the 131072 hashed triple
// buckets follow, which makes kRows 196864.
constexpr std::uint32_t kPairRows = 256;                // after the 256 single bytes
constexpr std::uint32_t kTripleRows = kPairRows + 65536;
constexpr std::uint32_t kTripleBits = 17;
constexpr std::uint32_t kRows = kTripleRows + (1u << kTripleBits);

// A key's grams beyond this many are not looked up: fewer rows only let more blocks through.
constexpr std::size_t kMaxKeyRows = 48;

// Written and hashed as raw memory, so the order and width of the fields are part of the file
// format.
struct CHeader {
    char magic[8];
    std::uint32_t nFormat;
    std::uint32_t nUnicode;   // the Unicode version of the lowering the grams were made with
    CStoreIdentity store;
    std::uint64_t nEntries;
    std::uint32_t nBlockEntries;
    std::uint32_t nBlocks;
    std::uint32_t nRows;
    std::uint32_t nRowBytes;
    std::uint64_t nChecksum;  // of the header (this field 0) and the block table
};

std::uint32_t UnicodeVersion()
{
    return GetLoweringVersion();
}

// FNV-1a over n bytes; passing an earlier result as h carries the hash on over a further buffer.
std::uint64_t Fnv(const void* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ULL)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ULL;
    return h;
}

// The header comes by value, so zeroing its checksum field leaves the caller's copy alone and lets
// Build and Open hash the same bytes. The header's hash seeds that of the block table.
std::uint64_t Checksum(CHeader header, const std::vector<CStoreFilter::CBlock>& blocks)
{
    header.nChecksum = 0;
    return Fnv(blocks.data(), blocks.size() * sizeof(CStoreFilter::CBlock), Fnv(&header, sizeof header));
}

// The bytes 'a' and 'b' (0x61, 0x62) give 256 + 24930 = row 25186.
inline std::uint32_t PairRow(unsigned char a, unsigned char b) { return kPairRows + (std::uint32_t{a} << 8 | b); }

// The multiplication wraps at 32 bits and its top 17 bits pick the bucket: bytes 0, 0, 1 give v =
// 1, bucket 81006, row 146798. Different triples can share a bucket, which can only let a block
// through needlessly.
inline std::uint32_t TripleRow(unsigned char a, unsigned char b, unsigned char c)
{
    const std::uint32_t v = std::uint32_t{a} << 16 | std::uint32_t{b} << 8 | c;
    return kTripleRows + ((v * 2654435761u) >> (32 - kTripleBits));
}

// Calls fn(row) for every gram of a lowered text.
template <class Fn>
void ForEachGram(std::string_view s, Fn fn)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        fn(std::uint32_t{p[i]});
        if (i + 1 < n) fn(PairRow(p[i], p[i + 1]));
        if (i + 2 < n) fn(TripleRow(p[i], p[i + 1], p[i + 2]));
    }
}

// Reads exactly n bytes at nAt, going on after short reads and interruptions; reaching the end of
// the file first counts as failure. The descriptor's own file offset is neither used nor moved.
bool PRead(int fd, void* p, std::size_t n, std::uint64_t nAt)
{
    auto* b = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t r = ::pread(fd, b, n, static_cast<off_t>(nAt));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        b += r;
        n -= static_cast<std::size_t>(r);
        nAt += static_cast<std::uint64_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const void* p, std::size_t n)
{
    const auto* b = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t r = ::write(fd, b, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        b += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Calls fn(text, bWide) for each of nEntries entries in bytes; false when they are not all whole.
template <class Fn>
bool ForEachEntry(std::string_view bytes, std::size_t nEntries, Fn fn)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t nAt = 0;
    for (std::size_t i = 0; i < nEntries; ++i) {
        store_format::CPrefixField prefix;
        if (store_format::ParsePrefix(p + nAt, bytes.size() - nAt, prefix) != store_format::CParse::ok) return false;
        nAt += prefix.nBytes;
        // Compared with what is left rather than added to nAt, so a huge damaged length cannot
        // wrap around and pass.
        if (prefix.TextBytes() > bytes.size() - nAt) return false;
        const auto nText = static_cast<std::size_t>(prefix.TextBytes());
        // The third argument is where the entry ends, counted from the start of bytes; Build takes
        // a block's end from the last one.
        fn(bytes.substr(nAt, nText), prefix.bWide, nAt + nText);
        nAt += nText;
    }
    return true;
}

}  // namespace

bool GetStoreIdentity(const CString& strStore, CStoreIdentity& identity)
{
    struct stat st {};
    if (::stat(strStore.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    identity.nDevice = st.st_dev;
    identity.nInode = st.st_ino;
    identity.nSize = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    identity.nModified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u + st.st_mtim.tv_nsec;
    identity.nChanged = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u + st.st_ctim.tv_nsec;
    return true;
}

std::string CStoreFilter::PathFor(const CString& strStore) { return strStore.Str() + ".grams"; }

CStoreFilter::~CStoreFilter()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool CStoreFilter::Open(const CString& strStore, const CStoreIdentity& identity)
{
    // An object can be opened again. When a check further down fails, the new descriptor stays in
    // m_fd until the next Open or the destructor closes it.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = ::open(PathFor(strStore).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0) return false;
    CHeader header {};
    struct stat st {};
    // The order matters: the header's fields mean something only once PRead has filled it and
    // magic and format match. The geometry is worked out anew from nEntries: 10000 entries need 3
    // blocks and 1 byte per row.
    const bool bHeader = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && PRead(m_fd, &header, sizeof header, 0) &&
                         std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.nFormat == kFormat &&
                         header.nUnicode == UnicodeVersion() && header.store == identity &&
                         header.nBlockEntries == kBlockEntries && header.nRows == kRows &&
                         header.nBlocks == (header.nEntries + kBlockEntries - 1) / kBlockEntries &&
                         header.nRowBytes == (header.nBlocks + 7) / 8;
    if (!bHeader) return false;
    const std::uint64_t nRowsAt = sizeof header + std::uint64_t{header.nBlocks} * sizeof(CBlock);
    // Checked before the block table is allocated, so nBlocks cannot ask for more memory than the
    // file's real size accounts for.
    if (static_cast<std::uint64_t>(st.st_size) != nRowsAt + std::uint64_t{header.nRows} * header.nRowBytes) return false;
    std::vector<CBlock> blocks(header.nBlocks);
    if (!PRead(m_fd, blocks.data(), blocks.size() * sizeof(CBlock), sizeof header) ||
        Checksum(header, blocks) != header.nChecksum)
        return false;
    // The blocks follow each other inside the store and hold every entry.
    std::uint64_t nEntries = 0, nEnd = 0;
    for (const CBlock& block : blocks) {
        // nBytes is held against the store's size first, so that the subtraction after it cannot
        // go below zero. Gaps between blocks pass, overlaps do not.
        if (block.nOffset < nEnd || block.nBytes > identity.nSize || block.nOffset > identity.nSize - block.nBytes ||
            block.nEntries == 0 || block.nEntries > kBlockEntries)
            return false;
        nEnd = block.nOffset + block.nBytes;
        nEntries += block.nEntries;
    }
    if (nEntries != header.nEntries) return false;
    m_nEntries = header.nEntries;
    m_nRows = header.nRows;
    m_nRowBytes = header.nRowBytes;
    m_nRowsAt = nRowsAt;
    m_blocks = std::move(blocks);
    return true;
}

// Needs an Open that returned true. A block stays only if its bit is set in every row read: with
// three blocks, rows 111 and 101 leave 101, blocks 0 and 2.
std::vector<std::size_t> CStoreFilter::GetCandidates(std::string_view strKey) const
{
    std::vector<std::size_t> out;
    std::vector<std::uint32_t> rows;
    ForEachGram(strKey, [&](std::uint32_t nRow) { rows.push_back(nRow); });
    // Repeated grams would only read the same row again: "aaa" has six grams but three rows.
    // Sorting also means that the cut below drops the highest rows, triples before pairs.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.size() > kMaxKeyRows) rows.resize(kMaxKeyRows);
    // All ones to begin with, so the empty key, which has no rows, keeps every block. Spare bits
    // past the last block are not looked at, since the loop below counts blocks.
    std::vector<unsigned char> acc(m_nRowBytes, 0xFF), row(m_nRowBytes);
    for (const std::uint32_t nRow : rows) {
        // A row that cannot be read lets every block through.
        if (!PRead(m_fd, row.data(), row.size(), m_nRowsAt + std::uint64_t{nRow} * m_nRowBytes)) continue;
        for (std::size_t i = 0; i < acc.size(); ++i) acc[i] &= row[i];
    }
    for (std::size_t b = 0; b < m_blocks.size(); ++b)
        if (acc[b / 8] & (1u << (b % 8))) out.push_back(b);
    return out;
}

bool CStoreFilter::Build(const CString& strStore, const CStoreIdentity& identity, std::string_view store)
{
    // Where the blocks lie.
    const auto* p = reinterpret_cast<const unsigned char*>(store.data());
    store_format::CCountField count;
    if (store_format::ParseCount(p, store.size(), count) != store_format::CParse::ok) return false;
    std::vector<CBlock> blocks;
    std::size_t nAt = count.nBytes;
    for (std::uint64_t nLeft = count.nCount; nLeft > 0;) {
        const auto nEntries = static_cast<std::uint32_t>(std::min<std::uint64_t>(nLeft, kBlockEntries));
        std::size_t nEnd = nAt;
        // ForEachEntry counts from the start of the substring, so nAt is added to get an offset in
        // the store.
        if (!ForEachEntry(store.substr(nAt), nEntries, [&](std::string_view, bool, std::size_t nTo) { nEnd = nAt + nTo; }))
            return false;
        blocks.push_back({nAt, nEnd - nAt, nEntries, 0});
        nAt = nEnd;
        nLeft -= nEntries;
    }

    CHeader header {};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.nFormat = kFormat;
    header.nUnicode = UnicodeVersion();
    header.store = identity;
    header.nEntries = count.nCount;
    header.nBlockEntries = kBlockEntries;
    header.nBlocks = static_cast<std::uint32_t>(blocks.size());
    header.nRows = kRows;
    header.nRowBytes = (header.nBlocks + 7) / 8;
    // Must come after every other header field is set, since the checksum covers them all.
    header.nChecksum = Checksum(header, blocks);

    // The grams, eight blocks to a task so that no two tasks share a byte of a row.
    std::vector<unsigned char> rows(std::size_t{kRows} * header.nRowBytes);
    // 20 blocks make 3 tasks, the last one holding 4 blocks. An empty store makes none, but one
    // thread is still asked for.
    const std::size_t nTasks = (blocks.size() + 7) / 8;
    std::atomic<std::size_t> nNext{0};
    RunOnThreads(static_cast<unsigned>(std::min<std::size_t>(GetSearchThreadCount(), std::max<std::size_t>(nTasks, 1))),
                 [&](unsigned) {
        // One bit per row, 3076 words in all. A gram met many times in a block costs one bit here
        // and the shared rows are touched once for it.
        std::vector<std::uint64_t> seen(kRows / 64);
        std::string entry, lowered;
        // Relaxed order is enough: the counter only has to give each task number out once.
        for (std::size_t t; (t = nNext.fetch_add(1, std::memory_order_relaxed)) < nTasks;) {
            for (std::size_t b = t * 8; b < std::min(blocks.size(), t * 8 + 8); ++b) {
                // The bitmap is reused from block to block; bits left over would credit this block
                // with another's grams.
                std::fill(seen.begin(), seen.end(), 0);
                ForEachEntry(store.substr(blocks[b].nOffset, blocks[b].nBytes), blocks[b].nEntries,
                             [&](std::string_view text, bool bWide, std::size_t) {
                    // The entry as loading gives it.
                    if (bWide) {
                        store_format::WideEntry(text, entry);
                    } else {
                        entry.assign(store_format::NarrowEntry(text));
                    }
                    lowered.clear();
                    AppendLower(entry, lowered);
                    // Run on each entry by itself, so no gram spans two entries.
                    ForEachGram(lowered, [&](std::uint32_t nRow) { seen[nRow / 64] |= std::uint64_t{1} << (nRow % 64); });
                });
                for (std::size_t w = 0; w < seen.size(); ++w)
                    for (std::uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) {
                        // Bit 33 of word 1 is row 97, the byte 'a'; for block 10 the next line
                        // then sets bit 2 of byte 1 in that row.
                        const std::size_t nRow = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                        rows[nRow * header.nRowBytes + b / 8] |= static_cast<unsigned char>(1u << (b % 8));
                    }
            }
        }
    });

    // Written aside, then renamed into place: a reader sees the old filter or the new one.
    std::string strTemp = PathFor(strStore) + ".XXXXXX";
    const int fd = ::mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // fdatasync comes before the rename, so the filter's name is not given to data that has yet to
    // reach the disk.
    const bool bWritten = WriteAll(fd, &header, sizeof header) &&
                          WriteAll(fd, blocks.data(), blocks.size() * sizeof(CBlock)) &&
                          WriteAll(fd, rows.data(), rows.size()) && ::fdatasync(fd) == 0;
    // Closed whether or not the writing succeeded, and a failing close also counts as a failed
    // write.
    const bool bClosed = ::close(fd) == 0;
    if (!bWritten || !bClosed || ::rename(strTemp.c_str(), PathFor(strStore).c_str()) != 0) {
        ::unlink(strTemp.c_str());
        return false;
    }
    return true;
}
