#include "index/term_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

#include "index/folder_list.h"
#include "index/store_format.h"
#include "index/store_text.h"
#include "kit/lower.h"
#include "kit/memory.h"
#include "kit/parallel.h"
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

inline std::uint32_t BucketOf(std::uint32_t nGram)
{
    return (nGram * 2654435761u) >> (32 - kBucketBits);
}
inline std::uint64_t OrderOf(std::uint32_t nGram)
{
    return std::uint64_t{BucketOf(nGram)} << 24 | nGram;
}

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
    if (text.size() < 3) return;
    std::uint32_t g = std::uint32_t{p[0]} << 8 | p[1];
    for (std::size_t i = 2; i < text.size(); ++i) {
        g = (g << 8 | p[i]) & 0xFFFFFF;
        fn(g);
    }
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

std::string PathFor(std::string_view strStore)
{
    return std::string(strStore) + ".grams";
}

namespace {

// The gram notes of one pass: each a gram's order above 28 bits of its block's number.
constexpr unsigned kBlockBits = 28;

// Memory of the notes, given back to the system as a whole when freed.
class CNotes {
public:
    explicit CNotes(std::size_t nNotes) : m_nBytes(std::max<std::size_t>(nNotes, 1) * sizeof(std::uint64_t))
    {
        m_p = static_cast<std::uint64_t*>(AllocateBulk(m_nBytes));
    }
    ~CNotes() { FreeBulk(m_p, m_nBytes); }
    CNotes(const CNotes&) = delete;
    CNotes& operator=(const CNotes&) = delete;
    std::uint64_t* Get() const { return m_p; }

private:
    std::size_t m_nBytes;
    std::uint64_t* m_p;
};

// One thread's means of going through blocks: fn(gram) once for each gram of a bucket in
// [k0, k1) that a block's entries hold, in the order they first occur. The grams met are told
// apart by a hash set that grows with the grams a block holds, a few tens of KiB for text, which
// stays in the processor's caches; grams of other buckets are passed over before it.
// The bytes at the start of a and b that are the same, compared eight at a time.
std::size_t SharedPrefix(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
            break;
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

class CBlockGrams {
public:
    template <class Fn>
    void ForEach(CFolderList::CIterator pos, std::uint32_t nEntries, std::uint32_t k0, std::uint32_t k1, Fn fn)
    {
        // Entries in a walk's order share most of their path with the one before (siblings
        // under one parent): the grams that lie wholly in the lowered text they share were met
        // with the one before, in the same order, and are passed over.
        m_previous.clear();
        for (std::uint32_t i = 0; i < nEntries; ++i) {
            m_lowered.clear();
            AppendLower(store_format::NarrowEntry(*pos++), m_lowered);
            const std::size_t nShared = SharedPrefix(m_lowered, m_previous);
            const std::size_t nFrom = nShared >= 2 ? nShared - 2 : 0;
            ForEachGram(std::string_view(m_lowered).substr(std::min(nFrom, m_lowered.size())), [&](std::uint32_t g) {
                if (const std::uint32_t k = BucketOf(g); k >= k0 && k < k1) Insert(g);
            });
            m_previous.swap(m_lowered);
        }
        for (const std::uint32_t g : m_grams) fn(g);
        for (const std::size_t nSlot : m_slots) m_set[nSlot] = 0;
        m_grams.clear();
        m_slots.clear();
    }

private:
    // Slots hold a gram plus one; 0 is empty. At most half of them are used.
    std::size_t SlotOf(std::uint32_t g) const
    {
        std::size_t nSlot = static_cast<std::size_t>((g * 0x9E3779B97F4A7C15ULL) >> m_nShift);
        while (m_set[nSlot] != 0 && m_set[nSlot] != g + 1) nSlot = (nSlot + 1) & (m_set.size() - 1);
        return nSlot;
    }
    void Insert(std::uint32_t g)
    {
        const std::size_t nSlot = SlotOf(g);
        if (m_set[nSlot] != 0) return;
        m_set[nSlot] = g + 1;
        m_grams.push_back(g);
        m_slots.push_back(nSlot);
        if (m_grams.size() * 2 > m_set.size()) {
            m_set.assign(m_set.size() * 2, 0);
            --m_nShift;
            m_slots.clear();
            for (const std::uint32_t h : m_grams) {
                const std::size_t nTo = SlotOf(h);
                m_set[nTo] = h + 1;
                m_slots.push_back(nTo);
            }
        }
    }

    std::vector<std::uint32_t> m_set = std::vector<std::uint32_t>(std::size_t{1} << 12);
    unsigned m_nShift = 64 - 12;
    std::vector<std::uint32_t> m_grams;  // the block's, in the order met
    std::vector<std::size_t> m_slots;    // and the slot of each
    std::string m_lowered;
    std::string m_previous;  // the entry before's lowered text, in the block
};

// The index's bytes in two parts, written one after the other: the header, the tables and the
// directory; the posting lists.
struct CIndexParts {
    std::string head;
    std::string postings;
};

// Where the list's blocks lie in the store, as its writer encodes the entries (rBlockStart: the
// offset of each and the end), and where each begins in the list; the end's offset.
std::uint64_t LayOutBlocks(const CFolderList& list, std::uint32_t nEntries, std::vector<std::uint64_t>& rBlockStart,
                           std::vector<CFolderList::CIterator>& rBlockPos)
{
    const std::uint32_t nBlocks = (nEntries + kBlockEntries - 1) / kBlockEntries;
    rBlockStart.assign(std::size_t{nBlocks} + 1, 0);
    rBlockPos.assign(nBlocks, list.end());
    unsigned char count[store_format::kMaxCountBytes];
    std::uint64_t nAt = store_format::EncodeCount(nEntries, count);
    std::uint32_t i = 0;
    for (auto pos = list.begin(); pos != list.end(); ++i) {
        if (i % kBlockEntries == 0) {
            rBlockStart[i / kBlockEntries] = nAt;
            rBlockPos[i / kBlockEntries] = pos;
        }
        nAt += StoredEntryBytes(*pos++);
    }
    rBlockStart[nBlocks] = nAt;
    return nAt;
}

// From the counts of each run's notes of each bucket (runAt, run by run), each bucket's notes;
// runAt then holds where each run's notes of a bucket begin among the bucket's.
std::vector<std::uint64_t> SumRunCounts(std::vector<std::uint32_t>& runAt, std::uint32_t nRuns)
{
    std::vector<std::uint64_t> bucketNotes(kBuckets);
    for (std::uint32_t k = 0; k < kBuckets; ++k) {
        for (std::uint32_t r = 0; r < nRuns; ++r) {
            std::uint32_t& n = runAt[std::size_t{r} * kBuckets + k];
            const std::uint64_t nBefore = bucketNotes[k];
            bucketNotes[k] += n;
            n = static_cast<std::uint32_t>(nBefore);
        }
    }
    // A run's place among a bucket's notes is held in 32 bits.
    for (const std::uint64_t n : bucketNotes)
        if (n > UINT32_MAX) throw std::bad_alloc();
    return bucketNotes;
}

// The passes: ranges of buckets, each of one bucket at least and otherwise of notes that fit in
// nPassNoteBytes. starts: where each begins, and the end; nMostNotes: the notes of the largest.
struct CPassPlan {
    std::vector<std::uint32_t> starts{0};
    std::uint64_t nMostNotes = 0;
};
CPassPlan PlanPasses(const std::vector<std::uint64_t>& bucketNotes, std::size_t nPassNoteBytes)
{
    const std::uint64_t nPassNotes = std::max<std::uint64_t>(1, nPassNoteBytes / sizeof(std::uint64_t));
    CPassPlan plan;
    for (std::uint32_t k = 0; k < kBuckets;) {
        std::uint64_t nNotes = bucketNotes[k++];
        while (k < kBuckets && nNotes + bucketNotes[k] <= nPassNotes) nNotes += bucketNotes[k++];
        plan.starts.push_back(k);
        plan.nMostNotes = std::max(plan.nMostNotes, nNotes);
    }
    return plan;
}

// One bucket's posting lists, appended to out, and its directory entries (their offsets within
// out), from its notes [first, last), which are sorted here: by gram, then by block.
void EncodeBucket(std::uint64_t* first, std::uint64_t* last, std::string& out, std::vector<CGram>& dir)
{
    std::sort(first, last);
    for (const std::uint64_t* it = first; it != last;) {
        const std::uint64_t order = *it >> kBlockBits;
        const std::size_t nFrom = out.size();
        std::uint32_t nPrev = 0;
        bool bFirst = true;
        for (; it != last && (*it >> kBlockBits) == order; ++it) {
            const auto b = static_cast<std::uint32_t>(*it & ((std::uint64_t{1} << kBlockBits) - 1));
            PutVarint(out, bFirst ? b : b - nPrev);
            nPrev = b;
            bFirst = false;
        }
        const auto nBytes = static_cast<std::uint32_t>(out.size() - nFrom);
        dir.push_back(
            {static_cast<std::uint32_t>(order & 0xFFFFFF), nBytes, nFrom, Checksum(out.data() + nFrom, nBytes)});
    }
}

// The header, the tables and the directory, for posting lists of nPostingBytes.
std::string MakeHead(const CFileIdentity& store, std::uint32_t nEntries, const std::vector<std::uint32_t>& bucketStart,
                     const std::vector<std::uint64_t>& bucketSum, const std::vector<std::uint64_t>& blockStart,
                     const std::string& dirBytes, std::uint64_t nPostingBytes)
{
    CHeader header{};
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
    header.nBlocks = static_cast<std::uint32_t>(blockStart.size() - 1);
    header.nGrams = bucketStart[kBuckets];
    header.nBuckets = kBuckets;
    header.nPostingBytes = nPostingBytes;
    header.nChecksum = HeaderChecksum(header, bucketStart, bucketSum, blockStart);

    std::string head;
    head.reserve(sizeof header + bucketStart.size() * 4 + bucketSum.size() * 8 + blockStart.size() * 8 +
                 dirBytes.size());
    Append(head, &header, 1);
    Append(head, bucketStart.data(), bucketStart.size());
    Append(head, bucketSum.data(), bucketSum.size());
    Append(head, blockStart.data(), blockStart.size());
    head += dirBytes;
    return head;
}

// What Build says, in parts; false when the entries do not add up to the store's size.
//
// The notes (one for each gram a block holds: 8 bytes) are most of what a build holds, and the
// list it reads is all the program holds besides. So they are made in passes, each over a range
// of buckets whose notes fit in nPassNoteBytes, and only that range's notes are kept: a first
// pass counts every bucket's notes by run of blocks, so that each later one puts its notes
// straight into their bucket's place in one array. Each pass goes through the entries again.
// Work is shared out by run of blocks and by bucket to as many threads as start, which makes the
// bytes the same whatever their number.
bool BuildParts(const CFolderList& list, const CFileIdentity& store, std::size_t nPassNoteBytes, CIndexParts& parts)
{
    const auto nEntries = static_cast<std::uint32_t>(list.GetCount());
    if (nEntries == 0) return false;
    std::vector<std::uint64_t> blockStart;
    std::vector<CFolderList::CIterator> blockPos;
    if (LayOutBlocks(list, nEntries, blockStart, blockPos) != store.nSize) return false;
    const auto nBlocks = static_cast<std::uint32_t>(blockPos.size());
    const auto EntriesOf = [&](std::uint32_t b) { return std::min(kBlockEntries, nEntries - b * kBlockEntries); };

    // Runs of blocks, the unit of work of the passes over the entries.
    const unsigned nThreads = std::max(1u, std::min<unsigned>(GetSearchThreadCount(), nBlocks / 64 + 1));
    const std::uint32_t nRuns = std::min<std::uint32_t>(nBlocks, std::min(32u, nThreads * 2));
    const auto RunBegin = [&](std::uint32_t r) {
        return static_cast<std::uint32_t>(std::uint64_t{nBlocks} * r / nRuns);
    };
    // Calls fn(run, grams) for every run, each on one of the threads.
    const auto ForEachRun = [&](auto fn) {
        std::atomic<std::uint32_t> nNext{0};
        RunOnThreads(nThreads, [&](unsigned) {
            CBlockGrams grams;
            for (std::uint32_t r; (r = nNext.fetch_add(1)) < nRuns;) fn(r, grams);
        });
    };

    // The first pass: each run's notes of each bucket counted.
    std::vector<std::uint32_t> runAt(std::size_t{nRuns} * kBuckets);
    ForEachRun([&](std::uint32_t r, CBlockGrams& grams) {
        std::uint32_t* const counts = &runAt[std::size_t{r} * kBuckets];
        for (std::uint32_t b = RunBegin(r); b < RunBegin(r + 1); ++b)
            grams.ForEach(blockPos[b], EntriesOf(b), 0, kBuckets, [&](std::uint32_t g) { ++counts[BucketOf(g)]; });
    });
    const std::vector<std::uint64_t> bucketNotes = SumRunCounts(runAt, nRuns);
    const CPassPlan plan = PlanPasses(bucketNotes, nPassNoteBytes);

    std::vector<std::uint32_t> bucketStart(std::size_t{kBuckets} + 1);
    std::vector<std::uint64_t> bucketSum(kBuckets);
    std::string dirBytes;
    std::string& postings = parts.postings;
    // Each note becomes one to four bytes of a posting list, most often one.
    const std::uint64_t nAllNotes = std::accumulate(bucketNotes.begin(), bucketNotes.end(), std::uint64_t{0});
    postings.reserve(static_cast<std::size_t>(nAllNotes + nAllNotes / 4));
    const CNotes notes(static_cast<std::size_t>(plan.nMostNotes));
    std::vector<std::uint64_t> noteAt(kBuckets);  // where a bucket's notes begin in this pass's
    for (std::size_t p = 0; p + 1 < plan.starts.size(); ++p) {
        const std::uint32_t k0 = plan.starts[p], k1 = plan.starts[p + 1];
        for (std::uint64_t n = 0, k = k0; k < k1; ++k) {
            noteAt[k] = n;
            n += bucketNotes[k];
        }
        ForEachRun([&](std::uint32_t r, CBlockGrams& grams) {
            std::vector<std::uint64_t> next(k1 - k0);
            for (std::uint32_t k = k0; k < k1; ++k) next[k - k0] = noteAt[k] + runAt[std::size_t{r} * kBuckets + k];
            for (std::uint32_t b = RunBegin(r); b < RunBegin(r + 1); ++b)
                grams.ForEach(blockPos[b], EntriesOf(b), k0, k1, [&](std::uint32_t g) {
                    notes.Get()[next[BucketOf(g) - k0]++] = OrderOf(g) << kBlockBits | b;
                });
        });

        // Each bucket's directory entries and posting lists, then joined in bucket order.
        std::vector<std::vector<CGram>> dirs(k1 - k0);
        std::vector<std::string> lists(k1 - k0);
        std::atomic<std::uint32_t> nNext{k0};
        RunOnThreads(std::min<unsigned>(nThreads, k1 - k0), [&](unsigned) {
            for (std::uint32_t k; (k = nNext.fetch_add(1)) < k1;)
                EncodeBucket(notes.Get() + noteAt[k], notes.Get() + noteAt[k] + bucketNotes[k], lists[k - k0],
                             dirs[k - k0]);
        });
        for (std::uint32_t k = k0; k < k1; ++k) {
            std::vector<CGram>& dir = dirs[k - k0];
            for (CGram& gram : dir) gram.nAt += postings.size();
            postings += lists[k - k0];
            std::string().swap(lists[k - k0]);
            bucketStart[k + 1] = bucketStart[k] + static_cast<std::uint32_t>(dir.size());
            bucketSum[k] = ChecksumOf(dir, 0x6A09E667F3BCC909ULL);
            Append(dirBytes, dir.data(), dir.size());
        }
    }
    parts.head = MakeHead(store, nEntries, bucketStart, bucketSum, blockStart, dirBytes, postings.size());
    return true;
}

// The notes a pass may hold: an eighth of the store, about a tenth of what the list of its
// entries holds (notes come to some 60% of the store for paths of 70 bytes, so that is some five
// passes); at least a few MiB, below which more passes save little.
std::size_t DefaultPassNoteBytes(const CFileIdentity& store)
{
    return static_cast<std::size_t>(std::max<std::uint64_t>(store.nSize / 8, std::uint64_t{4} << 20));
}

}  // namespace

std::string Build(const CFolderList& list, const CFileIdentity& store, std::size_t nPassNoteBytes)
{
    CIndexParts parts;
    if (!BuildParts(list, store, nPassNoteBytes != 0 ? nPassNoteBytes : DefaultPassNoteBytes(store), parts)) return {};
    return parts.head + parts.postings;
}

void Remove(const CFile& store)
{
    store.RemoveUnderLock(PathFor(store.GetFilePath()));
}

void Renew(const CFile& store, const CFolderList& list)
{
    const std::optional<CFileIdentity>& identity = store.GetIdentity();
    CIndexParts parts;
    bool bBuilt = false;
    try {
        bBuilt = identity && identity->nSize >= kMinStoreBytes &&
                 BuildParts(list, *identity, DefaultPassNoteBytes(*identity), parts);
    } catch (const std::bad_alloc&) {
        bBuilt = false;
    }
    if (!bBuilt) {
        Remove(store);
        return;
    }
    CFile file;
    try {
        if (file.OpenReplacementUnder(store, PathFor(store.GetFilePath()))) {
            for (const std::string* pPart : {&parts.head, &parts.postings})
                for (std::size_t nDone = 0; nDone < pPart->size();) {
                    const std::size_t n = std::min<std::size_t>(pPart->size() - nDone, std::size_t{1} << 30);
                    file.Write(pPart->data() + nDone, n);
                    nDone += n;
                }
            file.Close();
            return;
        }
    } catch (const CFileError&) {
        file.Abort();
    }
    Remove(store);
}

std::string Rebind(std::string bytes, const CFileIdentity& store, bool bResealAll)
{
    CHeader header{};
    if (bytes.size() < sizeof header) return bytes;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The tables, where the bytes hold them whole; otherwise the reader refuses the file by its
    // size, and only the identity is put in.
    const std::uint64_t nSumsAt = sizeof header + (std::uint64_t{kBuckets} + 1) * 4;
    const std::uint64_t nBlocksAt = nSumsAt + std::uint64_t{kBuckets} * 8;
    const std::uint64_t nDirAt = nBlocksAt + (std::uint64_t{header.nBlocks} + 1) * 8;
    const bool bTables = nDirAt <= bytes.size();
    std::vector<std::uint32_t> bucketStart(bTables ? std::size_t{kBuckets} + 1 : 0);
    std::vector<std::uint64_t> bucketSum(bTables ? kBuckets : 0);
    std::vector<std::uint64_t> blockStart(bTables ? std::size_t{header.nBlocks} + 1 : 0);
    if (bTables) {
        std::memcpy(bucketStart.data(), bytes.data() + sizeof header, bucketStart.size() * 4);
        std::memcpy(bucketSum.data(), bytes.data() + nSumsAt, bucketSum.size() * 8);
        std::memcpy(blockStart.data(), bytes.data() + nBlocksAt, blockStart.size() * 8);
    }
    const bool bHeld = bTables && HeaderChecksum(header, bucketStart, bucketSum, blockStart) == header.nChecksum;
    header.nStoreDevice = store.nDevice;
    header.nStoreInode = store.nInode;
    header.nStoreSize = store.nSize;
    header.nStoreModified = store.nModified;
    if (bTables && bResealAll) {
        const std::uint64_t nPostingsAt = nDirAt + std::uint64_t{header.nGrams} * sizeof(CGram);
        for (std::uint32_t k = 0; k < kBuckets; ++k) {
            const std::uint64_t nFrom = bucketStart[k], nTo = bucketStart[k + 1];
            if (nFrom > nTo || nDirAt + nTo * sizeof(CGram) > bytes.size()) continue;
            std::vector<CGram> dir(static_cast<std::size_t>(nTo - nFrom));
            char* pDir = bytes.data() + nDirAt + nFrom * sizeof(CGram);
            if (!dir.empty()) std::memcpy(dir.data(), pDir, dir.size() * sizeof(CGram));
            for (CGram& gram : dir) {
                if (gram.nAt > bytes.size() || nPostingsAt > bytes.size() - gram.nAt ||
                    gram.nBytes > bytes.size() - gram.nAt - nPostingsAt)
                    continue;
                gram.nSum = Checksum(bytes.data() + nPostingsAt + gram.nAt, gram.nBytes);
            }
            if (!dir.empty()) std::memcpy(pDir, dir.data(), dir.size() * sizeof(CGram));
            bucketSum[k] = ChecksumOf(dir, 0x6A09E667F3BCC909ULL);
        }
        std::memcpy(bytes.data() + nSumsAt, bucketSum.data(), bucketSum.size() * 8);
    }
    if (bTables && (bHeld || bResealAll)) header.nChecksum = HeaderChecksum(header, bucketStart, bucketSum, blockStart);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

}  // namespace term_index

using namespace term_index;

bool CTermIndex::ReadAt(std::uint64_t nAt, void* p, std::size_t n)
{
    try {
        m_file.Seek(static_cast<std::int64_t>(nAt), CFile::begin);
        return m_file.Read(p, n) == n;
    } catch (const CFileError&) {
        return false;
    }
}

bool CTermIndex::Open(std::string_view strStore, const CFileIdentity& store)
{
    m_nBlocks = 0;
    if (!m_file.Open(PathFor(strStore), CFile::modeRead | CFile::modeNoFollow) || !m_file.GetIdentity()) return false;
    const std::uint64_t nSize = m_file.GetIdentity()->nSize;
    CHeader header{};
    if (nSize < sizeof header || !ReadAt(0, &header, sizeof header) || !Describes(header, store)) return false;
    // Every count is bounded by the store and the file before anything is made of it.
    if (header.nEntries == 0 || header.nEntries > store.nSize ||
        header.nBlocks != (std::uint64_t{header.nEntries} + kBlockEntries - 1) / kBlockEntries ||
        header.nGrams > kMaxGrams || header.nPostingBytes > nSize)
        return false;
    const std::uint64_t nTables =
        (std::uint64_t{kBuckets} + 1) * 4 + std::uint64_t{kBuckets} * 8 + (std::uint64_t{header.nBlocks} + 1) * 8;
    const std::uint64_t nDir = std::uint64_t{header.nGrams} * sizeof(CGram);
    if (nSize != sizeof header + nTables + nDir + header.nPostingBytes) return false;

    std::vector<std::uint32_t> bucketStart(std::size_t{kBuckets} + 1);
    std::vector<std::uint64_t> bucketSum(kBuckets);
    std::vector<std::uint64_t> blockStart(std::size_t{header.nBlocks} + 1);
    std::uint64_t nAt = sizeof header;
    if (!ReadAt(nAt, bucketStart.data(), bucketStart.size() * 4)) return false;
    nAt += static_cast<std::uint64_t>(bucketStart.size()) * 4;
    if (!ReadAt(nAt, bucketSum.data(), bucketSum.size() * 8)) return false;
    nAt += static_cast<std::uint64_t>(bucketSum.size()) * 8;
    if (!ReadAt(nAt, blockStart.data(), blockStart.size() * 8)) return false;
    nAt += static_cast<std::uint64_t>(blockStart.size()) * 8;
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
