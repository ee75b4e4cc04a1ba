// Listing ahead: while the scan worker takes one folder after the other from its pending queue,
// a small pool of threads lists the folders waiting behind the head, so that most listings are
// ready when their folder is taken. The walk's order and answer stay those of the one-thread
// walk: each listing is used only when its folder is taken, in queue order, and gives exactly
// what listing the folder then would give on an unchanged tree.
//
// The worker owns one CScanLookahead per scan. While it exists, ScanFolder on the thread that
// made it consults it (the worker's take loop itself is unchanged):
// - a root (a folder that starts a walk) is listed by the worker itself, as before;
// - a folder met inside the walk uses its listing made ahead; when a pool thread is listing it at
//   that moment, the worker waits for that one thread (where processors are plenty, only for a
//   few microseconds, and then lists the folder itself); when no thread has begun it, the worker
//   lists it itself. The worker thus never waits on the pool for longer than listing that folder
//   would take.
// Behind the head, at most a bounded number of folders and of bytes (their paths and listings)
// are held ahead, however long the queue grows.
//
// Stop ends the listing ahead at once: what was listed ahead is dropped, no thread begins another
// listing, and nothing waits for the listings under way; the destructor then joins the threads,
// which have at most their own current listing to finish. The threads touch nothing but this
// object and the folders they list, so they may still be finishing while the worker's stop path
// runs; they are gone before the worker's working state is released (declare the lookahead after
// it) and before the worker ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/cstringlist.h"
#include "kit/types.h"

class CScanLookahead {
public:
    // Installs itself for ScanFolder on the calling thread; its threads start with the first
    // folders queued. With no thread to list ahead (see the test seam) it installs nothing, and
    // the walk is the one-thread walk.
    CScanLookahead();
    ~CScanLookahead();
    CScanLookahead(const CScanLookahead&) = delete;
    CScanLookahead& operator=(const CScanLookahead&) = delete;

    // Drops what was listed ahead and lets no further listing begin; does not wait.
    void Stop();

    // The lookahead installed on the calling thread, if any.
    static CScanLookahead* GetActive();

    // ScanFolder's work while the lookahead is active: appends the subfolders of pszFolder to
    // pPending. bInsideWalk as ScanFolder decides it: false for a folder that starts a walk.
    void ScanFolder(CStringList* pPending, LPCTSTR pszFolder, std::size_t nFolder, bool bInsideWalk);

    // Whether the folder is among those handed to the pool and not yet taken (waiting, being
    // listed or listed). The worker's own view: call it on the worker's thread only.
    bool IsQueuedAhead(const CString& strFolder) const;

private:
    // A slot's life: the worker fills a free slot with the path of a queued folder (waiting); a
    // pool thread claims it (listing) and leaves its listing there (listed) or gives up (failed);
    // the worker takes it when the folder is taken and frees it. Whoever moves a slot out of
    // waiting owns it until it is released: a pool thread until listed or failed, the worker
    // from then on. A job the worker drops (a stop) or stops waiting for while it is being
    // listed stays with its thread; the worker reclaims the slot when it comes round again.
    enum CState : std::uint32_t { kFree, kWaiting, kListing, kListed, kFailed };

    struct CSlot {
        std::atomic<std::uint32_t> nState{kFree};
        std::uint64_t nNumber = 0;  // the job's number in queue order
        std::string strPath;
        std::string strNames;  // its subfolders' names, each followed by a NUL
    };

    std::uint32_t AwaitListing(const CSlot& slot);
    void ListOnWorker(CStringList* pPending, LPCTSTR pszFolder, std::size_t nFolder, bool bInsideWalk);
    void TopUp(CStringList* pPending);
    void Discard();
    void RaiseNextClaim(std::uint64_t nNumber);
    void WakeSleeper();
    bool HasClaimable() const;
    void StartThreads();
    void PoolThread();
    void ListAhead(CSlot& slot);

    CScanLookahead* m_pPrevious = nullptr;
    bool m_bInstalled = false;
    int m_nThreads = 0;
    std::size_t m_nMaxBytes = 0;
    std::size_t m_nBatch = 1;
    std::size_t m_nSlots = 0;  // at most this many folders are held ahead
    bool m_bSpareProcessor = false;  // the worker has a processor besides the pool's
    std::unique_ptr<CSlot[]> m_pSlots;
    std::vector<std::thread> m_threads;
    bool m_bThreadsStarted = false;

    // The worker's own, read without synchronisation: jobs are numbered in queue order, job n in
    // slot n % m_nSlots; jobs [m_nFront, m_nTail) are the first folders of the pending queue, the
    // last at m_posLast.
    std::uint64_t m_nFront = 0;
    std::uint64_t m_nTail = 0;
    POSITION m_posLast = nullptr;

    std::atomic<std::uint64_t> m_nPublished{0};  // m_nTail as the pool may see it
    std::atomic<std::uint64_t> m_nNextClaim{0};  // the job a pool thread tries next
    std::atomic<std::size_t> m_nBytes{0};        // paths and listings held in slots
    std::atomic<bool> m_bStopped{false};

    // Sleeping: pool threads with nothing to claim, the worker on the folder it took.
    std::mutex m_sleepMutex;
    std::condition_variable m_workCv;
    std::condition_variable m_listedCv;
    std::atomic<int> m_nSleepers{0};
    std::atomic<std::uint64_t> m_nAwaited{UINT64_MAX};
};
