#include "scan/lookahead.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "kit/helper_thread.h"
#include "kit/memory.h"

namespace {

// One thread per processor but the walk's; a floor, so that a machine with few cores still
// lists several folders at once where listings wait on a disk or a server rather than on a
// processor; a cap, since beyond it more threads only contend for the same directories and the
// walk's one thread of bookkeeping.
constexpr unsigned kMinThreads = 4;
constexpr unsigned kMaxThreads = 16;

// Where listings wait on a disk or a server rather than on a processor, the pool of a walk that
// chose its own size grows up to this many: listings in flight, not processors, then set the
// pace. It grows by half after a spell of at least kGrowthSpell in which no thread ran out of
// work and the process used less than half the processor time its threads (the walk's
// included) could have had on the processors it may use: more threads then find processors
// idle. Where the processors are busy (listings from the cache, or a file system's own locks)
// more threads would only contend for them, and the pool keeps its size. A spell lasts at least
// kSpellListings times as long as a listing ahead takes on average, so that threads added at
// its start have done some by its end. A growth pays when the spell after it lists at least
// kGrowthGain times as fast as the one before; after kUnpaidGrowths growths in a row that did
// not (a disk that is busy already), the pool keeps its size for the rest of the root.
// A local disk answers as many listings at once as its queue holds, far fewer than a server far
// away may have under way; a 32-bit process has fewer of either, since every thread's stack takes
// its share of a small address space.
constexpr int kMaxWaitingThreads = sizeof(void*) >= 8 ? 320 : 64;
constexpr int kMaxLocalWaitingThreads = 96;
constexpr std::chrono::milliseconds kGrowthSpell{4};
constexpr int kSpellListings = 4;
constexpr double kGrowthGain = 1.1;
constexpr int kUnpaidGrowths = 3;

// A listing that took longer than this waited on a disk or a server, or for a processor.
constexpr std::chrono::nanoseconds kWaited{200000};

// Enough folders ahead to keep every thread busy through a level of leaves, few enough that a
// level of a million folders holds only a sliver of itself twice.
constexpr std::size_t kMaxFolders = 4096;
constexpr std::size_t kMaxBytes = std::size_t{16} * 1024 * 1024;

// How long the walk, with a processor to spare, watches a listing under way before it sleeps
// until the listing is done: longer than most local listings take to finish.
constexpr std::chrono::microseconds kPatience{50};

// How often the walk, asleep on a listing under way, looks at its stop token, whose request wakes
// nothing here (no callback is registered on it): soon enough for a stop to feel immediate.
constexpr std::chrono::milliseconds kStopLook{20};

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

int GetLookaheadThreadCount(int nThreads)
{
    if (nThreads >= 0) return nThreads;
    return static_cast<int>(std::clamp(GetUsableProcessorCount() - 1, kMinThreads, kMaxThreads));
}

CScanLookahead::CScanLookahead(const CSubfolderLister& lister, const CLookaheadLimits& limits)
    : m_lister(lister),
      m_nThreads(GetLookaheadThreadCount(limits.nThreads)),
      m_bMayGrow(limits.nThreads < 0),
      m_nMaxThreads(m_nThreads),
      m_nMaxBytes(limits.nMaxBytes != 0 ? limits.nMaxBytes : kMaxBytes),
      m_nSlots(limits.nMaxFolders != 0 ? limits.nMaxFolders : kMaxFolders),
      m_nProcessors(static_cast<int>(GetUsableProcessorCount())),
      m_bSpareProcessor(m_nProcessors > std::max(m_nThreads, 0))
{
    if (m_nThreads <= 0) return;
    // Folders are handed to the pool in batches, so that in the steady state the walk wakes a
    // sleeping thread once per batch rather than once per folder.
    m_nBatch = std::max<std::size_t>(1, m_nSlots / 16);
    m_pSlots = std::make_unique<CSlot[]>(m_nSlots);
}

CScanLookahead::~CScanLookahead()
{
    Stop();
    for (CHelperThread& thread : m_threads) thread.Join();
}

void CScanLookahead::Stop()
{
    m_bStopped.store(true);
    if (m_pSlots) Discard();
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
    }
    m_workCv.notify_all();
}

void CScanLookahead::Restart(const CRootFileSystem& root)
{
    if (m_pSlots) Discard();
    m_root = root;
    m_nUnpaidGrowths = 0;
    m_bGrew = false;
    // Threads started for an earlier root stay.
    if (m_bMayGrow)
        m_nMaxThreads =
            std::max({m_nThreads, static_cast<int>(m_threads.size()),
                      std::min(kMaxWaitingThreads, root.bLocal ? kMaxLocalWaitingThreads : kMaxWaitingThreads)});
}

// Gives up the walk's part in a slot it holds or drops: a slot no thread has begun is freed at
// once; one being listed is abandoned to its thread, which frees it when done.
void CScanLookahead::Release(CSlot& slot, std::uint32_t nState)
{
    if (nState == kListing) {
        if (slot.nState.compare_exchange_strong(nState, kAbandoned)) {
            m_nBytes.fetch_sub(slot.strPath.size());
            return;
        }
        // Its thread has just finished: the slot is the walk's after all.
    }
    const std::size_t nHeld = slot.strPath.size() + (nState == kListed ? slot.strNames.size() : 0);
    slot.pError = nullptr;
    slot.nState.store(kFree, std::memory_order_relaxed);
    const std::size_t nBefore = m_nBytes.fetch_sub(nHeld);
    if (nBefore >= m_nMaxBytes && nBefore - nHeld < m_nMaxBytes && m_nSleepers.load() > 0) WakeSleeper();
}

// Drops every job behind the head.
void CScanLookahead::Discard()
{
    for (; m_nFront != m_nTail; ++m_nFront) {
        CSlot& slot = m_pSlots[m_nFront % m_nSlots];
        std::uint32_t nState = kWaiting;
        if (!slot.nState.compare_exchange_strong(nState, kFree)) {
            Release(slot, nState);
            continue;
        }
        m_nBytes.fetch_sub(slot.strPath.size());
    }
    RaiseNextClaim(m_nTail);
}

// Keeps the pool's next try at or beyond nNumber, so that it does not go through jobs already
// taken or dropped one by one.
void CScanLookahead::RaiseNextClaim(std::uint64_t nNumber)
{
    std::uint64_t nNext = m_nNextClaim.load(std::memory_order_relaxed);
    while (nNext < nNumber && !m_nNextClaim.compare_exchange_weak(nNext, nNumber, std::memory_order_relaxed)) {}
}

void CScanLookahead::WakeSleeper()
{
    {
        // Taken so that a thread between its last look and its sleep cannot miss the news.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
    }
    m_workCv.notify_one();
}

bool CScanLookahead::HasClaimable() const
{
    return m_nNextClaim.load() < m_nPublished.load() && m_nBytes.load() < m_nMaxBytes;
}

CTaken CScanLookahead::Take(std::string_view strFolder, std::string& strNames, std::vector<bool>& leaves,
                            const std::stop_token& stop)
{
    if (!m_pSlots || m_nFront == m_nTail) return CTaken::listHere;
    CSlot& slot = m_pSlots[m_nFront % m_nSlots];
    if (slot.strPath != strFolder) {
        // Not the folder queued next: listing ahead starts afresh from the queue as it now is.
        Discard();
        return CTaken::listHere;
    }
    ++m_nFront;
    std::uint32_t nState = kWaiting;
    if (slot.nState.compare_exchange_strong(nState, kFree)) {
        // Nobody had begun it: the walk lists it itself.
        m_nBytes.fetch_sub(slot.strPath.size());
        RaiseNextClaim(m_nFront);
        return CTaken::listHere;
    }
    if (nState == kListing) {
        nState = AwaitListing(slot, stop);
        if (nState == kListing) {
            // Stopped while its thread is still at it (a hung server): the listing is dropped.
            if (slot.nState.compare_exchange_strong(nState, kAbandoned)) {
                m_nBytes.fetch_sub(slot.strPath.size());
                return CTaken::stopped;
            }
            // Its thread has just finished (nState now says how): the listing is used after all.
        }
    }
    // The slot is the walk's now, whatever became of it.
    const bool bListed = nState == kListed;
    std::exception_ptr pError = std::move(slot.pError);
    if (bListed) {
        strNames.swap(slot.strNames);
        leaves.swap(slot.leaves);
    }
    const std::size_t nHeld = slot.strPath.size() + (bListed ? strNames.size() : 0);
    slot.nState.store(kFree, std::memory_order_relaxed);
    const std::size_t nBefore = m_nBytes.fetch_sub(nHeld);
    if (nBefore >= m_nMaxBytes && nBefore - nHeld < m_nMaxBytes && m_nSleepers.load() > 0) WakeSleeper();
    if (pError) std::rethrow_exception(pError);
    return bListed ? CTaken::listedAhead : CTaken::listHere;
}

// Waits for the thread listing the slot's folder; the slot's state then, kListing only when
// a stop was requested first. With a processor to spare for the walk it watches for a little while
// (the listing is usually close to done) before it sleeps until that thread is done.
std::uint32_t CScanLookahead::AwaitListing(const CSlot& slot, const std::stop_token& stop)
{
    if (m_bSpareProcessor) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (unsigned i = 1;; ++i) {
            const std::uint32_t nState = slot.nState.load(std::memory_order_acquire);
            if (nState != kListing) return nState;
            CpuRelax();
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
        }
    }
    m_nAwaited.store(m_nFront - 1);
    {
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        while (slot.nState.load() == kListing && !stop.stop_requested()) m_listedCv.wait_for(lock, kStopLook);
    }
    m_nAwaited.store(UINT64_MAX, std::memory_order_relaxed);
    return slot.nState.load(std::memory_order_acquire);
}

void CScanLookahead::TopUp(const CPendingFolders& pending)
{
    if (!m_pSlots || m_bStopped.load(std::memory_order_relaxed)) return;
    if (m_bThreadsStarted && static_cast<int>(m_threads.size()) < m_nMaxThreads && !m_bCannotGrow) ConsiderGrowth();
    if (m_nSlots - (m_nTail - m_nFront) < m_nBatch) return;
    std::uint64_t nNumber = m_nTail != m_nFront ? m_nLastNumber + 1 : pending.HeadNumber();
    const std::uint64_t nTailBefore = m_nTail;
    while (nNumber < pending.TailNumber() && m_nTail - m_nFront < m_nSlots) {
        CSlot& slot = m_pSlots[m_nTail % m_nSlots];
        // An abandoned folder still being listed; its thread keeps the slot until it is done.
        if (slot.nState.load(std::memory_order_acquire) != kFree) break;
        // A folder joins only while its path fits in what may be held, so that the pool, which
        // lists only while something is left of that, is not shut out by the paths alone.
        const std::string_view strPath = pending.At(nNumber);
        const bool bLeaf = pending.IsLeaf(nNumber);
        if (!bLeaf && m_nBytes.load(std::memory_order_relaxed) + strPath.size() > m_nMaxBytes) break;
        m_nLastNumber = nNumber++;
        if (bLeaf) continue;  // nothing to list
        slot.strPath = strPath;
        slot.strNames.clear();
        slot.leaves.clear();
        slot.root = m_root;
        slot.nNumber = m_nTail;
        m_nBytes.fetch_add(slot.strPath.size(), std::memory_order_relaxed);
        slot.nState.store(kWaiting, std::memory_order_release);
        ++m_nTail;
    }
    if (m_nTail == nTailBefore) return;
    m_nPublished.store(m_nTail);
    if (m_nSleepers.load() > 0) WakeSleeper();
    if (!m_bThreadsStarted) StartThreads();
}

// Ends a growth spell that has lasted long enough, growing the pool when it showed the threads
// waiting with processors idle, and begins the next.
void CScanLookahead::ConsiderGrowth()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_spellStart < kGrowthSpell) return;
    const std::uint64_t nListings = m_nListings.load(std::memory_order_relaxed);
    const std::uint64_t nListingNs = m_nListingNs.load(std::memory_order_relaxed);
    if (nListings != m_nSpellListings &&
        now - m_spellStart <
            std::chrono::nanoseconds((nListingNs - m_nSpellListingNs) / (nListings - m_nSpellListings)) *
                kSpellListings)
        return;
    const std::chrono::nanoseconds used = GetProcessProcessorTime();
    const std::uint64_t nSleeps = m_nSleeps.load(std::memory_order_relaxed);
    const int nThreads = static_cast<int>(m_threads.size());
    const bool bSpellOpen = m_spellUsed.count() != 0;                         // a first spell begins here
    const bool bBusy = nSleeps == m_nSpellSleeps && m_nSleepers.load() == 0;  // no thread ran out of work
    const double dRate =
        static_cast<double>(nListings - m_nSpellListings) / std::chrono::duration<double>(now - m_spellStart).count();
    if (m_bGrew && bBusy) {
        // The spell after a growth: whether it paid.
        m_nUnpaidGrowths = dRate < m_dRateBeforeGrowth * kGrowthGain ? m_nUnpaidGrowths + 1 : 0;
    }
    m_bGrew = false;
    if (bSpellOpen && bBusy && used.count() != 0 && m_nUnpaidGrowths < kUnpaidGrowths) {
        const auto could = (now - m_spellStart) * std::min(nThreads + 1, m_nProcessors);
        if ((used - m_spellUsed) * 2 < could) {
            const int nAdd = std::min(std::max(1, nThreads / 2), m_nMaxThreads - nThreads);
            for (int i = 0; i < nAdd; ++i)
                if (!AddThread()) break;
            m_bGrew = true;
            m_dRateBeforeGrowth = dRate;
        }
    }
    m_spellStart = now;
    m_spellUsed = used;
    m_nSpellSleeps = nSleeps;
    m_nSpellListings = nListings;
    m_nSpellListingNs = nListingNs;
}

bool CScanLookahead::AddThread()
{
    try {
        m_threads.emplace_back([this] { PoolThread(); });
    } catch (const std::exception&) {
        // No more threads to be had: the ones started list ahead, the walk lists the rest.
        m_bCannotGrow = true;
        return false;
    }
    if (static_cast<int>(m_threads.size()) > m_nLiveThreads.load(std::memory_order_relaxed))
        m_nLiveThreads.store(static_cast<int>(m_threads.size()), std::memory_order_relaxed);
    return true;
}

void CScanLookahead::StartThreads()
{
    m_bThreadsStarted = true;
    BoundThreadArenas();
    m_threads.reserve(static_cast<std::size_t>(std::max(m_nMaxThreads, m_nThreads)));
    // The first threads share what is queued as if all were there: the first to start must not
    // claim it all before the others are.
    m_nLiveThreads.store(m_nThreads, std::memory_order_relaxed);
    for (int i = 0; i < m_nThreads; ++i)
        if (!AddThread()) break;
}

void CScanLookahead::PoolThread()
{
    // Each listing opens and closes a descriptor; in a table of its own a thread does that
    // without taking the process table's lock that every other listing takes too.
    UseOwnDescriptorTable();
    CFolderHandle parent;  // in this thread's descriptor table
    bool bWaited = false;  // its last listing waited
    for (;;) {
        if (m_bStopped.load()) return;
        std::uint64_t nNumber = m_nNextClaim.load(std::memory_order_relaxed);
        if (nNumber >= m_nPublished.load() || m_nBytes.load() >= m_nMaxBytes) {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            m_nSleeps.fetch_add(1, std::memory_order_relaxed);
            m_nSleepers.fetch_add(1);
            m_workCv.wait(lock, [this] { return m_bStopped.load() || HasClaimable(); });
            m_nSleepers.fetch_sub(1);
            continue;
        }
        // A run of jobs, next to each other in the queue: siblings mostly, whose parent folder
        // the thread then looks up once. Runs are short enough that every thread gets a share
        // of what is queued.
        // A thread whose last listing waited claims one job at a time: a run would hold its later
        // jobs back for the whole wait of each.
        const std::uint64_t nRun =
            bWaited ? 1
                    : std::clamp<std::uint64_t>((m_nPublished.load() - nNumber) /
                                                    static_cast<std::uint64_t>(
                                                        std::max(m_nLiveThreads.load(std::memory_order_relaxed), 1)),
                                                1, kClaimRun);
        if (!m_nNextClaim.compare_exchange_weak(nNumber, nNumber + nRun, std::memory_order_relaxed)) continue;
        // Passes the wake on while there is more, so that the walk wakes one thread per batch.
        if (m_nSleepers.load() > 0 && HasClaimable()) WakeSleeper();
        for (std::uint64_t i = 0; i < nRun; ++i) {
            // The rest of a run is left to the walk once the pool must stop or holds enough.
            if (m_bStopped.load() || m_nBytes.load() >= m_nMaxBytes) break;
            // The slot may hold this job, one the walk took already (free), or a later one.
            CSlot& slot = m_pSlots[(nNumber + i) % m_nSlots];
            std::uint32_t nState = kWaiting;
            if (!slot.nState.compare_exchange_strong(nState, kListing)) continue;
            bWaited = ListAhead(slot, parent);
        }
    }
}

// Whether the listing waited (took longer than kWaited).
bool CScanLookahead::ListAhead(CSlot& slot, CFolderHandle& parent)
{
    const std::uint64_t nNumber = slot.nNumber;
    bool bListed = false;
    const auto start = std::chrono::steady_clock::now();
    try {
        // Every queued folder was met inside its walk: a mount point lists nothing.
        m_lister.List(
            slot.strPath.c_str(), slot.strPath.size(), kListInsideWalk | kListAhead, slot.root,
            [&slot](std::string_view strName, bool bLeaf) {
                slot.strNames.append(strName);
                slot.strNames.push_back('\0');
                slot.leaves.push_back(bLeaf);
            },
            &parent);
        bListed = true;
    } catch (const std::bad_alloc&) {
        // The walk lists it when it gets there.
    } catch (...) {
        slot.pError = std::current_exception();  // raised on the walk when it takes the folder
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const bool bWaited = took > kWaited;
    m_nListingNs.fetch_add(static_cast<std::uint64_t>(std::chrono::nanoseconds(took).count()),
                           std::memory_order_relaxed);
    m_nListings.fetch_add(1, std::memory_order_relaxed);
    // Counted before the slot is handed over, so that the walk's release never goes below zero.
    const std::size_t nNames = bListed ? slot.strNames.size() : 0;
    if (nNames != 0) m_nBytes.fetch_add(nNames);
    std::uint32_t nState = kListing;
    if (!slot.nState.compare_exchange_strong(nState, bListed ? kListed : kFailed)) {
        // Abandoned by the walk, which no longer counts it: the slot is freed here.
        slot.strNames.clear();
        slot.leaves.clear();
        slot.pError = nullptr;
        slot.nState.store(kFree, std::memory_order_release);
        const std::size_t nBefore = m_nBytes.fetch_sub(nNames);
        if (nBefore >= m_nMaxBytes && nBefore - nNames < m_nMaxBytes && m_nSleepers.load() > 0) WakeSleeper();
        return bWaited;
    }
    // From here on the slot is the walk's.
    if (m_nAwaited.load() == nNumber) {
        {
            std::lock_guard<std::mutex> lock(m_sleepMutex);
        }
        m_listedCv.notify_one();
    }
    return bWaited;
}
