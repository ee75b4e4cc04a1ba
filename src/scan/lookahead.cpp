#include "scan/lookahead.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <utility>

#include "kit/helper_thread.h"
#include "scan/lookahead_seam.h"
#include "scan/subfolders.h"

namespace {

// One thread per processor but the worker's; a floor, so that a machine with few cores still
// lists several folders at once where listings wait on a disk or a server rather than on a
// processor; a cap, since beyond it more threads only contend for the same directories and the
// worker's one thread of bookkeeping.
constexpr unsigned kMinThreads = 4;
constexpr unsigned kMaxThreads = 16;

// Enough folders ahead to keep every thread busy through a level of leaves, few enough that a
// level of a million folders holds only a sliver of itself twice.
constexpr std::size_t kMaxFolders = 4096;
constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

int g_nThreadsForTest = -1;
std::size_t g_nMaxFoldersForTest = 0;
std::size_t g_nMaxBytesForTest = 0;
LookaheadListHook g_listHook;

// How long the worker waits for a listing under way before it lists the folder itself: longer
// than most local listings take to finish, short beside a thread losing its processor for a
// scheduler tick or a server that is slow to answer.
constexpr std::chrono::microseconds kPatience{50};

thread_local CScanLookahead* t_pActive = nullptr;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void ReachListing(LPCTSTR pszFolder, std::size_t nFolder, bool bAhead)
{
    if (g_listHook) g_listHook(CString(pszFolder, nFolder), bAhead);
}

}  // namespace

void SetLookaheadThreadsForTest(int nThreads) { g_nThreadsForTest = nThreads; }

void SetLookaheadLimitsForTest(std::size_t nFolders, std::size_t nBytes)
{
    g_nMaxFoldersForTest = nFolders;
    g_nMaxBytesForTest = nBytes;
}

void SetLookaheadListHookForTest(LookaheadListHook hook) { g_listHook = std::move(hook); }

bool IsQueuedAheadForTest(const CString& strFolder)
{
    const CScanLookahead* pLookahead = CScanLookahead::GetActive();
    return pLookahead != nullptr && pLookahead->IsQueuedAhead(strFolder);
}

int GetLookaheadThreadCount()
{
    if (g_nThreadsForTest >= 0) return g_nThreadsForTest;
    return static_cast<int>(std::clamp(GetUsableProcessorCount() - 1, kMinThreads, kMaxThreads));
}

CScanLookahead::CScanLookahead()
    : m_nThreads(GetLookaheadThreadCount()),
      m_nMaxBytes(g_nMaxBytesForTest != 0 ? g_nMaxBytesForTest : kMaxBytes),
      m_nSlots(g_nMaxFoldersForTest != 0 ? g_nMaxFoldersForTest : kMaxFolders),
      m_bSpareProcessor(GetUsableProcessorCount() > static_cast<unsigned>(std::max(m_nThreads, 0)))
{
    if (m_nThreads <= 0) return;
    // Folders are handed to the pool in batches, so that in the steady state the worker wakes a
    // sleeping thread once per batch rather than once per folder.
    m_nBatch = std::max<std::size_t>(1, m_nSlots / 16);
    m_pSlots = std::make_unique<CSlot[]>(m_nSlots);
    m_pPrevious = t_pActive;
    t_pActive = this;
    m_bInstalled = true;
}

CScanLookahead::~CScanLookahead()
{
    Stop();
    for (std::thread& thread : m_threads) thread.join();
    if (m_bInstalled) t_pActive = m_pPrevious;
}

CScanLookahead* CScanLookahead::GetActive() { return t_pActive; }

void CScanLookahead::Stop()
{
    m_bStopped.store(true);
    if (m_pSlots) Discard();
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
    }
    m_workCv.notify_all();
}

// Drops every job behind the head: a slot no thread has begun is freed at once; one being listed
// stays with its thread and is freed when the worker next fills it.
void CScanLookahead::Discard()
{
    for (; m_nFront != m_nTail; ++m_nFront) {
        CSlot& slot = m_pSlots[m_nFront % m_nSlots];
        std::uint32_t nState = kWaiting;
        if (slot.nState.compare_exchange_strong(nState, kFree)) {
            m_nBytes.fetch_sub(slot.strPath.size());
        } else if (nState != kListing) {
            m_nBytes.fetch_sub(slot.strPath.size() + (nState == kListed ? slot.strNames.size() : 0));
            slot.nState.store(kFree, std::memory_order_relaxed);
        }
    }
    RaiseNextClaim(m_nTail);
}

// Keeps the pool's next try at or beyond nNumber, so that it does not go through jobs already
// taken or dropped one by one.
void CScanLookahead::RaiseNextClaim(std::uint64_t nNumber)
{
    std::uint64_t nNext = m_nNextClaim.load(std::memory_order_relaxed);
    while (nNext < nNumber && !m_nNextClaim.compare_exchange_weak(nNext, nNumber, std::memory_order_relaxed)) {
    }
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

void CScanLookahead::ScanFolder(CStringList* pPending, LPCTSTR pszFolder, std::size_t nFolder, bool bInsideWalk)
{
    if (!bInsideWalk || m_nFront == m_nTail) {
        // A walk begins here (nothing listed ahead belongs to it), or nothing was queued ahead.
        Discard();
        ListOnWorker(pPending, pszFolder, nFolder, bInsideWalk);
        TopUp(pPending);
        return;
    }
    CSlot& slot = m_pSlots[m_nFront % m_nSlots];
    if (slot.strPath.size() != nFolder || slot.strPath.compare(0, nFolder, pszFolder, nFolder) != 0) {
        // Not the folder queued next: the queue was used some other way. Listing ahead starts
        // afresh from the queue as it now is.
        Discard();
        ListOnWorker(pPending, pszFolder, nFolder, bInsideWalk);
        TopUp(pPending);
        return;
    }

    std::uint32_t nState = kWaiting;
    if (slot.nState.compare_exchange_strong(nState, kFree)) {
        RaiseNextClaim(m_nFront + 1);  // nobody had begun it: the worker lists it itself
    } else if (nState == kListing) {
        nState = AwaitListing(slot);
        if (nState == kListing) {
            // Its thread is held up (preempted, or a slow server): the worker lists the folder
            // itself rather than wait longer. The slot stays with the thread, as a dropped job's
            // does, and the listing it makes is not used.
            ++m_nFront;
            ListOnWorker(pPending, pszFolder, nFolder, bInsideWalk);
            TopUp(pPending);
            return;
        }
    }
    // The slot is the worker's now, whatever became of it.
    ++m_nFront;
    const std::size_t nHeld = slot.strPath.size() + (nState == kListed ? slot.strNames.size() : 0);
    if (nState == kListed) {
        const std::string& strNames = slot.strNames;
        for (std::size_t nPos = 0; nPos < strNames.size();) {
            const std::size_t nName = strNames.find('\0', nPos) - nPos;
            AppendSubfolder(pPending, pszFolder, nFolder, strNames.data() + nPos, nName);
            nPos += nName + 1;
        }
    }
    slot.nState.store(kFree, std::memory_order_relaxed);
    const std::size_t nBefore = m_nBytes.fetch_sub(nHeld);
    if (nBefore >= m_nMaxBytes && nBefore - nHeld < m_nMaxBytes && m_nSleepers.load() > 0) WakeSleeper();
    if (nState != kListed) {
        // Nobody had begun it, or listing it ahead failed: listed here, as without a pool.
        ListOnWorker(pPending, pszFolder, nFolder, bInsideWalk);
    }
    TopUp(pPending);
}

bool CScanLookahead::IsQueuedAhead(const CString& strFolder) const
{
    // Only the worker writes a slot's path, so its own thread reads them as they stand.
    for (std::uint64_t nJob = m_nFront; nJob != m_nTail; ++nJob) {
        if (m_pSlots[nJob % m_nSlots].strPath == strFolder.Str()) return true;
    }
    return false;
}

// Waits for the thread listing the slot's folder; the slot's state then, kListing if the worker
// is to list the folder itself. With a processor to spare for the worker it watches for a little
// while (the listing is usually close to done), and then lists the folder itself rather than wait
// for a thread held up; with none, listing twice would take a processor from the pool, so it
// sleeps until that thread is done.
std::uint32_t CScanLookahead::AwaitListing(const CSlot& slot)
{
    if (!m_bSpareProcessor) {
        m_nAwaited.store(m_nFront);
        {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            m_listedCv.wait(lock, [&slot] { return slot.nState.load() != kListing; });
        }
        m_nAwaited.store(UINT64_MAX, std::memory_order_relaxed);
        return slot.nState.load(std::memory_order_acquire);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (unsigned i = 1;; ++i) {
        const std::uint32_t nState = slot.nState.load(std::memory_order_acquire);
        if (nState != kListing) return nState;
        CpuRelax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return kListing;
    }
}

void CScanLookahead::ListOnWorker(CStringList* pPending, LPCTSTR pszFolder, std::size_t nFolder, bool bInsideWalk)
{
    ReachListing(pszFolder, nFolder, false);
    ListSubfolders(pszFolder, nFolder, bInsideWalk, [&](LPCTSTR pszName, std::size_t nName) {
        AppendSubfolder(pPending, pszFolder, nFolder, pszName, nName);
    });
}

// Gives the pool the folders of the pending queue behind those it already has, up to the limits.
void CScanLookahead::TopUp(CStringList* pPending)
{
    if (m_bStopped.load(std::memory_order_relaxed) || m_nSlots - (m_nTail - m_nFront) < m_nBatch) return;
    POSITION pos = pPending->GetHeadPosition();
    if (m_nTail != m_nFront) {
        pos = m_posLast;
        pPending->GetNext(pos);
    }
    const std::uint64_t nTailBefore = m_nTail;
    while (pos != nullptr && m_nTail - m_nFront < m_nSlots) {
        // A folder joins only while its path fits in what may be held, so that the pool, which
        // lists only while something is left of that, is not shut out by the paths alone.
        if (m_nBytes.load(std::memory_order_relaxed) + pPending->GetAt(pos).Str().size() > m_nMaxBytes) break;
        CSlot& slot = m_pSlots[m_nTail % m_nSlots];
        const std::uint32_t nState = slot.nState.load(std::memory_order_acquire);
        if (nState == kListing) break;  // a dropped folder still being listed; its thread keeps it
        if (nState != kFree) {
            // What a dropped folder's thread left there.
            m_nBytes.fetch_sub(slot.strPath.size() + (nState == kListed ? slot.strNames.size() : 0));
            slot.nState.store(kFree, std::memory_order_relaxed);
        }
        const POSITION posThis = pos;
        const CString& strPath = pPending->GetNext(pos);
        slot.strPath = strPath.Str();
        slot.strNames.clear();
        slot.nNumber = m_nTail;
        m_nBytes.fetch_add(slot.strPath.size(), std::memory_order_relaxed);
        slot.nState.store(kWaiting, std::memory_order_release);
        m_posLast = posThis;
        ++m_nTail;
    }
    if (m_nTail == nTailBefore) return;
    m_nPublished.store(m_nTail);
    if (m_nSleepers.load() > 0) WakeSleeper();
    if (!m_bThreadsStarted) StartThreads();
}

void CScanLookahead::StartThreads()
{
    m_bThreadsStarted = true;
    m_threads.reserve(static_cast<std::size_t>(m_nThreads));
    for (int i = 0; i < m_nThreads; ++i) {
        try {
            m_threads.emplace_back([this] { PoolThread(); });
        } catch (const std::exception&) {
            // No more threads to be had: the ones started list ahead, the worker lists the rest.
            break;
        }
    }
}

void CScanLookahead::PoolThread()
{
    // Each listing opens and closes a descriptor; in a table of its own a thread does that
    // without taking the process table's lock that every other listing takes too.
    UseOwnDescriptorTable();
    for (;;) {
        if (m_bStopped.load()) return;
        std::uint64_t nNumber = m_nNextClaim.load(std::memory_order_relaxed);
        if (nNumber >= m_nPublished.load() || m_nBytes.load() >= m_nMaxBytes) {
            std::unique_lock<std::mutex> lock(m_sleepMutex);
            m_nSleepers.fetch_add(1);
            m_workCv.wait(lock, [this] { return m_bStopped.load() || HasClaimable(); });
            m_nSleepers.fetch_sub(1);
            continue;
        }
        if (!m_nNextClaim.compare_exchange_weak(nNumber, nNumber + 1, std::memory_order_relaxed)) continue;
        // The slot may hold this job, one the worker took already (free), or a later one.
        CSlot& slot = m_pSlots[nNumber % m_nSlots];
        std::uint32_t nState = kWaiting;
        if (!slot.nState.compare_exchange_strong(nState, kListing)) continue;
        // Passes the wake on while there is more, so that the worker wakes one thread per batch.
        if (m_nSleepers.load() > 0 && HasClaimable()) WakeSleeper();
        ListAhead(slot);
    }
}

void CScanLookahead::ListAhead(CSlot& slot)
{
    const std::uint64_t nNumber = slot.nNumber;
    bool bListed = true;
    try {
        ReachListing(slot.strPath.c_str(), slot.strPath.size(), true);
        // Every queued folder was met inside its walk: a mount point lists nothing.
        ListSubfolders(slot.strPath.c_str(), slot.strPath.size(), true, [&slot](LPCTSTR pszName, std::size_t nName) {
            slot.strNames.append(pszName, nName);
            slot.strNames.push_back('\0');
        });
    } catch (const std::bad_alloc&) {
        bListed = false;  // the worker lists it when it gets there
    }
    if (bListed) m_nBytes.fetch_add(slot.strNames.size());
    // From here on the slot is the worker's.
    slot.nState.store(bListed ? kListed : kFailed);
    if (m_nAwaited.load() == nNumber) {
        {
            std::lock_guard<std::mutex> lock(m_sleepMutex);
        }
        m_listedCv.notify_one();
    }
}
