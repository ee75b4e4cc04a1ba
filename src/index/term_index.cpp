#include "index/term_index.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "kit/cstringlist.h"
#include "kit/lower.h"
#include "kit/parallel.h"
#include "index/store_format.h"
#include "kit/unicode.h"

namespace term_index {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'T', 'E', 'R', 'M', 'S', '1'};
constexpr std::uint32_t kFormat = 1;
constexpr std::uint32_t kMaxGrams = 1u << 24;
// A key's lists beyond this many (the shortest are taken) are not read: fewer lists only let
// more blocks through.
constexpr std::size_t kMaxKeyLists = 8;

struct CHeader {
    char magic[8];
    std::uint32_t nFormat;
    std::uint32_t nLowerRule;    // kLowerRuleVersion
    std::uint32_t nLowerTables;  // GetLoweringVersion()
    std::uint32_t nBlockEntries;
    std::uint64_t nStoreDevice;
    std::uint64_t nStoreInode;
    std::uint64_t nStoreSize;
    std::int64_t nStoreModified;
    std::uint32_t nEntries;
    std::uint32_t nBlocks;
    std::uint32_t nGrams;
    std::uint32_t nBuckets;
    std::uint64_t nPostingBytes;
    std::uint64_t nChecksum;
};

struct CGram {
    std::uint32_t nGram;
    std::uint32_t nBytes;
    std::uint64_t nAt;  // from the start of the postings
    std::uint64_t nSum;
};

inline std::uint32_t BucketOf(std::uint32_t nGram) { return (nGram * 2654435761u) >> (32 - kBucketBits); }
inline std::uint64_t OrderOf(std::uint32_t nGram) { return std::uint64_t{BucketOf(nGram)} << 24 | nGram; }

// Each step is a bijection of the state for a given word, so inputs of one length that differ in
// one word end in different states.
inline std::uint64_t Mix(std::uint64_t h)
{
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 32);
}

std::uint64_t Checksum(const void* p, std::size_t n, std::uint64_t h = 0x6A09E667F3BCC909ULL)
{
    const auto* b = static_cast<const unsigned char*>(p);
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, b + i, 8);
        h = Mix(h ^ w);
    }
    std::uint64_t w = 0;
    if (n > i) std::memcpy(&w, b + i, n - i);
    return Mix(Mix(h ^ w ^ (std::uint64_t{n - i} << 56)) ^ n);
}

template <class T>
std::uint64_t ChecksumOf(const std::vector<T>& v, std::uint64_t h)
{
    return Checksum(v.data(), v.size() * sizeof(T), h);
}

std::uint64_t HeaderChecksum(CHeader header, const std::vector<std::uint32_t>& bucketStart,
                             const std::vector<std::uint64_t>& bucketSum, const std::vector<std::uint64_t>& blockStart)
{
    header.nChecksum = 0;
    std::uint64_t h = Checksum(&header, sizeof header);
    h = ChecksumOf(bucketStart, h);
    h = ChecksumOf(bucketSum, h);
    return ChecksumOf(blockStart, h);
}

// Calls fn(gram) for every three adjacent bytes of text.
template <class Fn>
inline void ForEachGram(std::string_view text, Fn fn)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) fn(std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2]);
}

void PutVarint(std::string& out, std::uint32_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

template <class T>
void Append(std::string& out, const T* p, std::size_t n)
{
    if (n > 0) out.append(reinterpret_cast<const char*>(p), n * sizeof(T));
}

// Whether the header is this format's and describes the store of that identity.
bool Describes(const CHeader& header, const CFileIdentity& store)
{
    return std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.nFormat == kFormat &&
           header.nLowerRule == kLowerRuleVersion && header.nLowerTables == GetLoweringVersion() &&
           header.nBlockEntries == kBlockEntries && header.nBuckets == kBuckets &&
           header.nStoreDevice == store.nDevice && header.nStoreInode == store.nInode &&
           header.nStoreSize == store.nSize && header.nStoreModified == store.nModified;
}

}  // namespace

CString PathFor(const CString& strStore) { return CString(strStore.Str() + ".grams"); }

std::string Build(const CStringList& list, const CFileIdentity& store)
{
    const auto nEntries = static_cast<std::uint32_t>(list.GetCount());
    if (nEntries == 0) return {};
    std::vector<std::string_view> entries;
    entries.reserve(nEntries);
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) entries.push_back(list.GetNext(pos).View());

    // Where the blocks lie, as the store's writer encodes the entries.
    const std::uint32_t nBlocks = (nEntries + kBlockEntries - 1) / kBlockEntries;
    std::vector<std::uint64_t> blockStart(std::size_t{nBlocks} + 1);
    unsigned char field[store_format::kMaxLengthBytes];
    unsigned char count[store_format::kMaxCountBytes];
    std::uint64_t nAt = store_format::EncodeCount(nEntries, count);
    for (std::uint32_t i = 0; i < nEntries; ++i) {
        if (i % kBlockEntries == 0) blockStart[i / kBlockEntries] = nAt;
        const auto nLength = static_cast<std::uint32_t>(entries[i].size());
        nAt += store_format::EncodeLength(nLength, field) + std::uint64_t{nLength};
    }
    blockStart[nBlocks] = nAt;
    if (nAt != store.nSize) return {};

    // Each thread takes a run of blocks and notes (gram's order, block) once for every gram a
    // block holds, counting them by bucket.
    const unsigned nThreads = std::max(1u, std::min<unsigned>(GetSearchThreadCount(), nBlocks / 64 + 1));
    std::vector<std::vector<std::uint64_t>> notes(nThreads);
    std::vector<std::vector<std::uint32_t>> counts(nThreads, std::vector<std::uint32_t>(kBuckets));
    RunOnThreads(nThreads, [&](unsigned t) {
        const std::uint32_t b0 = static_cast<std::uint32_t>(std::uint64_t{nBlocks} * t / nThreads);
        const std::uint32_t b1 = static_cast<std::uint32_t>(std::uint64_t{nBlocks} * (t + 1) / nThreads);
        // One bit per possible gram, zeroed by calloc, which takes a block this size from fresh
        // zero pages where it can: then only the pages of grams that occur become resident, a
        // few hundred KiB for text rather than the map's 2 MiB on every thread.
        const std::unique_ptr<std::uint64_t[], void (*)(void*)> seenBits(
            static_cast<std::uint64_t*>(std::calloc(kMaxGrams / 64, sizeof(std::uint64_t))), &std::free);
        if (!seenBits) throw std::bad_alloc();
        std::uint64_t* const seen = seenBits.get();
        std::vector<std::uint32_t> touched;
        std::string lowered;
        for (std::uint32_t b = b0; b < b1; ++b) {
            const std::uint32_t iEnd = std::min(nEntries, (b + 1) * kBlockEntries);
            for (std::uint32_t i = b * kBlockEntries; i < iEnd; ++i) {
                lowered.clear();
                AppendLower(store_format::NarrowEntry(entries[i]), lowered);
                ForEachGram(lowered, [&](std::uint32_t g) {
                    std::uint64_t& w = seen[g / 64];
                    const std::uint64_t bit = std::uint64_t{1} << (g % 64);
                    if ((w & bit) == 0) {
                        w |= bit;
                        touched.push_back(g);
                    }
                });
            }
            for (const std::uint32_t g : touched) {
                notes[t].push_back(OrderOf(g) << 28 | b);
                ++counts[t][BucketOf(g)];
                seen[g / 64] = 0;
            }
            touched.clear();
            // The notes are most of what the build holds: once a few blocks show how many a
            // block gives, room for the whole run is taken at once, so that the doubling of a
            // growing array neither leaves half of it unused nor holds the old and the new copy
            // together. Half again is spared: pages of a large block that are never written
            // are not made resident.
            if (const std::uint32_t nDone = b + 1 - b0; nDone == 8 && b + 1 < b1) {
                const std::uint64_t nPerBlock = notes[t].size() / nDone + 1;
                notes[t].reserve(static_cast<std::size_t>(nPerBlock * (b1 - b0) * 3 / 2));
            }
        }
    });

    // Each thread's notes sorted in place: by bucket first (a gram's order begins with its
    // bucket), so that a bucket's notes are one run of every thread's, found by its counts.
    // No second copy of all the notes is made: they are most of what the build holds.
    std::vector<std::vector<std::uint64_t>> runStart(nThreads, std::vector<std::uint64_t>(std::size_t{kBuckets} + 1));
    RunOnThreads(nThreads, [&](unsigned t) {
        std::sort(notes[t].begin(), notes[t].end());
        for (std::uint32_t k = 0; k < kBuckets; ++k) runStart[t][k + 1] = runStart[t][k] + counts[t][k];
    });

    // Each bucket's directory entries and posting lists.
    std::vector<std::vector<CGram>> dirs(kBuckets);
    std::vector<std::string> postings(kBuckets);
    std::atomic<std::uint32_t> nNext{0};
    RunOnThreads(nThreads, [&](unsigned) {
        std::vector<std::uint64_t> bucket;
        for (std::uint32_t k; (k = nNext.fetch_add(16)) < kBuckets;) {
            for (std::uint32_t kk = k; kk < std::min(kBuckets, k + 16); ++kk) {
                bucket.clear();
                for (unsigned t = 0; t < nThreads; ++t)
                    bucket.insert(bucket.end(), notes[t].begin() + static_cast<std::ptrdiff_t>(runStart[t][kk]),
                                  notes[t].begin() + static_cast<std::ptrdiff_t>(runStart[t][kk + 1]));
                std::sort(bucket.begin(), bucket.end());
                auto first = bucket.cbegin();
                auto last = bucket.cend();
                std::string& out = postings[kk];
                for (auto it = first; it != last;) {
                    const std::uint64_t order = *it >> 28;
                    const std::size_t nFrom = out.size();
                    std::uint32_t nPrev = 0;
                    bool bFirst = true;
                    for (; it != last && (*it >> 28) == order; ++it) {
                        const auto b = static_cast<std::uint32_t>(*it & ((1u << 28) - 1));
                        PutVarint(out, bFirst ? b : b - nPrev);
                        nPrev = b;
                        bFirst = false;
                    }
                    const auto nBytes = static_cast<std::uint32_t>(out.size() - nFrom);
                    dirs[kk].push_back({static_cast<std::uint32_t>(order & 0xFFFFFF), nBytes, nFrom,
                                        Checksum(out.data() + nFrom, nBytes)});
                }
            }
        }
    });
    notes.clear();
    notes.shrink_to_fit();

    std::vector<std::uint32_t> bucketStart(std::size_t{kBuckets} + 1);
    std::vector<std::uint64_t> bucketSum(kBuckets);
    std::uint64_t nPostingBytes = 0;
    for (std::uint32_t k = 0; k < kBuckets; ++k) {
        for (CGram& gram : dirs[k]) gram.nAt += nPostingBytes;
        nPostingBytes += postings[k].size();
        bucketStart[k + 1] = bucketStart[k] + static_cast<std::uint32_t>(dirs[k].size());
        bucketSum[k] = ChecksumOf(dirs[k], 0x6A09E667F3BCC909ULL);
    }

    CHeader header {};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.nFormat = kFormat;
    header.nLowerRule = kLowerRuleVersion;
    header.nLowerTables = GetLoweringVersion();
    header.nBlockEntries = kBlockEntries;
    header.nStoreDevice = store.nDevice;
    header.nStoreInode = store.nInode;
    header.nStoreSize = store.nSize;
    header.nStoreModified = store.nModified;
    header.nEntries = nEntries;
    header.nBlocks = nBlocks;
    header.nGrams = bucketStart[kBuckets];
    header.nBuckets = kBuckets;
    header.nPostingBytes = nPostingBytes;
    header.nChecksum = HeaderChecksum(header, bucketStart, bucketSum, blockStart);

    std::string out;
    out.reserve(sizeof header + bucketStart.size() * 4 + bucketSum.size() * 8 + blockStart.size() * 8 +
                std::size_t{header.nGrams} * sizeof(CGram) + nPostingBytes);
    Append(out, &header, 1);
    Append(out, bucketStart.data(), bucketStart.size());
    Append(out, bucketSum.data(), bucketSum.size());
    Append(out, blockStart.data(), blockStart.size());
    for (const std::vector<CGram>& dir : dirs) Append(out, dir.data(), dir.size());
    for (const std::string& p : postings) out += p;
    return out;
}

void Remove(const CFile& store)
{
    store.RemoveUnderLock(PathFor(store.GetFilePath()));
}

void Renew(const CFile& store, const CStringList& list)
{
    const std::optional<CFileIdentity>& identity = store.GetIdentity();
    std::string bytes;
    try {
        if (identity && identity->nSize >= kMinStoreBytes) bytes = Build(list, *identity);
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    if (bytes.empty()) {
        Remove(store);
        return;
    }
    CFile file;
    try {
        if (file.OpenReplacementUnder(store, PathFor(store.GetFilePath()))) {
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            file.Close();
            return;
        }
    } catch (const CFileException&) {
        file.Abort();
    }
    Remove(store);
}

}  // namespace term_index

using namespace term_index;

bool CTermIndex::ReadAt(std::uint64_t nAt, void* p, std::size_t n)
{
    try {
        m_file.Seek(static_cast<std::int64_t>(nAt), CFile::begin);
        return m_file.Read(p, static_cast<UINT>(n)) == n;
    } catch (const CFileException&) {
        return false;
    }
}

bool CTermIndex::Open(const CString& strStore, const CFileIdentity& store)
{
    m_nBlocks = 0;
    if (!m_file.Open(PathFor(strStore), CFile::modeRead | CFile::modeNoFollow) || !m_file.GetIdentity()) return false;
    const std::uint64_t nSize = m_file.GetIdentity()->nSize;
    CHeader header {};
    if (nSize < sizeof header || !ReadAt(0, &header, sizeof header) || !Describes(header, store)) return false;
    // Every count is bounded by the store and the file before anything is made of it.
    if (header.nEntries == 0 || header.nEntries > store.nSize ||
        header.nBlocks != (std::uint64_t{header.nEntries} + kBlockEntries - 1) / kBlockEntries ||
        header.nGrams > kMaxGrams || header.nPostingBytes > nSize)
        return false;
    const std::uint64_t nTables = (std::uint64_t{kBuckets} + 1) * 4 + std::uint64_t{kBuckets} * 8 +
                                  (std::uint64_t{header.nBlocks} + 1) * 8;
    const std::uint64_t nDir = std::uint64_t{header.nGrams} * sizeof(CGram);
    if (nSize != sizeof header + nTables + nDir + header.nPostingBytes) return false;

    std::vector<std::uint32_t> bucketStart(std::size_t{kBuckets} + 1);
    std::vector<std::uint64_t> bucketSum(kBuckets);
    std::vector<std::uint64_t> blockStart(std::size_t{header.nBlocks} + 1);
    std::uint64_t nAt = sizeof header;
    if (!ReadAt(nAt, bucketStart.data(), bucketStart.size() * 4)) return false;
    nAt += bucketStart.size() * 4;
    if (!ReadAt(nAt, bucketSum.data(), bucketSum.size() * 8)) return false;
    nAt += bucketSum.size() * 8;
    if (!ReadAt(nAt, blockStart.data(), blockStart.size() * 8)) return false;
    nAt += blockStart.size() * 8;
    if (HeaderChecksum(header, bucketStart, bucketSum, blockStart) != header.nChecksum) return false;
    if (bucketStart[0] != 0 || bucketStart[kBuckets] != header.nGrams ||
        !std::is_sorted(bucketStart.begin(), bucketStart.end()))
        return false;
    if (blockStart[0] < 2 || blockStart[header.nBlocks] > store.nSize ||
        std::adjacent_find(blockStart.begin(), blockStart.end(), std::greater_equal<>()) != blockStart.end())
        return false;

    m_nEntries = header.nEntries;
    m_nBlocks = header.nBlocks;
    m_nGrams = header.nGrams;
    m_nDirAt = nAt;
    m_nPostingsAt = nAt + nDir;
    m_nPostingBytes = header.nPostingBytes;
    m_bucketStart = std::move(bucketStart);
    m_bucketSum = std::move(bucketSum);
    m_blockStart = std::move(blockStart);
    return true;
}

CTermIndex::CBlock CTermIndex::GetBlock(std::uint32_t nBlock) const
{
    return {m_blockStart[nBlock], m_blockStart[nBlock + 1] - m_blockStart[nBlock],
            std::min(kBlockEntries, m_nEntries - nBlock * kBlockEntries)};
}

std::optional<std::vector<std::uint32_t>> CTermIndex::GetCandidates(std::string_view strKey)
{
    if (m_nBlocks == 0 || strKey.size() < 3) return std::nullopt;
    std::vector<std::uint32_t> grams;
    ForEachGram(strKey, [&](std::uint32_t g) { grams.push_back(g); });
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());

    // Each gram's directory entry, from its bucket checked whole.
    std::vector<CGram> lists, dir;
    for (const std::uint32_t g : grams) {
        const std::uint32_t k = BucketOf(g);
        const std::uint32_t nFrom = m_bucketStart[k], nCount = m_bucketStart[k + 1] - nFrom;
        dir.resize(nCount);
        if (!ReadAt(m_nDirAt + std::uint64_t{nFrom} * sizeof(CGram), dir.data(), dir.size() * sizeof(CGram)) ||
            ChecksumOf(dir, 0x6A09E667F3BCC909ULL) != m_bucketSum[k])
            return std::nullopt;
        const auto it = std::partition_point(dir.begin(), dir.end(), [&](const CGram& e) { return e.nGram < g; });
        if (it == dir.end() || it->nGram != g) return std::vector<std::uint32_t>{};  // no block holds it
        if (it->nBytes == 0 || it->nAt > m_nPostingBytes || it->nBytes > m_nPostingBytes - it->nAt) return std::nullopt;
        lists.push_back(*it);
    }

    // The shortest lists, intersected.
    std::sort(lists.begin(), lists.end(), [](const CGram& a, const CGram& b) { return a.nBytes < b.nBytes; });
    if (lists.size() > kMaxKeyLists) lists.resize(kMaxKeyLists);
    std::vector<std::uint32_t> out, next;
    std::string bytes;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        bytes.resize(lists[l].nBytes);
        if (!ReadAt(m_nPostingsAt + lists[l].nAt, bytes.data(), bytes.size()) ||
            Checksum(bytes.data(), bytes.size()) != lists[l].nSum)
            return std::nullopt;
        next.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t n = bytes.size();
        std::uint64_t nBlock = 0;
        bool bFirst = true;
        std::size_t j = 0;  // in out
        for (std::size_t i = 0; i < n;) {
            std::uint64_t v = 0;
            for (unsigned nShift = 0;; nShift += 7) {
                if (i == n || nShift > 28) return std::nullopt;
                v |= std::uint64_t{p[i] & 0x7Fu} << nShift;
                if ((p[i++] & 0x80) == 0) break;
            }
            // Ascending block numbers, each below the count.
            if (!bFirst && v == 0) return std::nullopt;
            nBlock = bFirst ? v : nBlock + v;
            bFirst = false;
            if (nBlock >= m_nBlocks) return std::nullopt;
            if (l == 0) {
                next.push_back(static_cast<std::uint32_t>(nBlock));
                continue;
            }
            while (j < out.size() && out[j] < nBlock) ++j;
            if (j < out.size() && out[j] == nBlock) next.push_back(out[j]);
        }
        out.swap(next);
        if (out.empty()) break;
    }
    return out;
}
