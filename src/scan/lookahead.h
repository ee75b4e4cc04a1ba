// Listing ahead, a part of the walk (scan/walk.h), which owns one and is its only user: while the
// walk takes one folder after the other from its pending queue, a small pool of threads lists the
// folders waiting behind the head, so that most listings are ready when their folder is taken.
// The walk's order and answer stay those of the one-thread walk: each listing is used only when
// its folder is taken, in queue order, and gives exactly what listing the folder then would give
// on an unchanged tree.
//
// When the walk takes a folder, Take hands it the listing made ahead; when a pool thread is
// listing it at that moment, the walk waits for that thread, however long the listing takes (a
// slow server): no folder is ever listed twice. Only a stop ends that wait early. When no thread
// has begun it, the walk lists it itself. Behind the head, at most a bounded number of folders
// and of bytes (their paths and listings) are held ahead, however long the queue grows; a
// listing the walk dropped is not counted against that bound.
//
// Stop ends the listing ahead at once: what was listed ahead is dropped, no thread begins another
// listing, and nothing waits for the listings under way; the destructor then joins the threads,
// which have at most their own current listing to finish. The threads touch nothing but this
// object, the lister and the folders they list.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "kit/helper_thread.h"
#include "scan/pending_folders.h"
#include "scan/subfolders.h"

// What became of the folder taken from the head of the queue (CScanLookahead::Take).
enum class CTaken {
    listedAhead,  // its listing is at hand
    listHere,     // the walk lists it itself: nobody had begun it
    stopped,      // a stop was requested while the walk waited for its listing under way
};

// How many threads list ahead and how far; 0 in a field for the default.
struct CLookaheadLimits {
    int nThreads = -1;            // -1: as many as the machine suggests, more while listings wait on a disk
                                  // or a server; 0: no listing ahead
    std::size_t nMaxFolders = 0;  // folders held ahead of the head of the queue
    std::size_t nMaxBytes = 0;    // bytes of their paths and listings
};

// The number of pool threads a walk starts on this machine with nThreads as in CLookaheadLimits.
int GetLookaheadThreadCount(int nThreads = -1);

class CScanLookahead {
public:
    // The threads start with the first folders queued; with none to start (nThreads 0), Take
    // always leaves the listing to the walk.
    CScanLookahead(const CSubfolderLister& lister, const CLookaheadLimits& limits);
    ~CScanLookahead();
    CScanLookahead(const CScanLookahead&) = delete;
    CScanLookahead& operator=(const CScanLookahead&) = delete;

    // A walk begins at a new root, on the file system root: nothing queued ahead belongs to it
    // any longer.
    void Restart(const CRootFileSystem& root);

    // The folder taken from the head of the queue: listedAhead with its subfolders' names in
    // strNames when it was listed ahead, each followed by a NUL (a name is never empty), and in
    // leaves, for each name in turn, whether that subfolder is a leaf; listHere when the walk is
    // to list it itself; stopped when a stop was requested while its listing under way was waited for
    // (the listing is dropped). Rethrows what a pool thread's listing of it raised, other than
    // exhausted memory (the walk then lists the folder itself).
    CTaken Take(std::string_view strFolder, std::string& strNames, std::vector<bool>& leaves,
                const std::stop_token& stop);

    // Gives the pool the folders of the pending queue behind those it already has, up to the
    // limits. pending is the walk's queue, whose head is the next folder to be taken; a leaf is
    // never listed, so it is passed over (it takes no job: Take is not asked for it).
    void TopUp(const CPendingFolders& pending);

    // Drops what was listed ahead and lets no further listing begin; does not wait.
    void Stop();

private:
    // A slot's life: the walk fills a free slot with the path of a queued folder (waiting); a
    // pool thread claims it (listing) and leaves its listing there (listed) or gives up
    // (failed); the walk takes it when the folder is taken and frees it. Whoever moves a slot
    // out of waiting owns it until it is released: a pool thread until listed or failed, the
    // walk from then on. A job the walk drops, or stops waiting for on a stop, while it is being
    // listed is abandoned: the walk no longer counts it, and its thread frees the slot when it is done.
    enum CState : std::uint32_t { kFree, kWaiting, kListing, kListed, kFailed, kAbandoned };

    struct CSlot {
        std::atomic<std::uint32_t> nState{kFree};
        std::uint64_t nNumber = 0;  // the job's number in queue order
        std::string strPath;
        CRootFileSystem root;       // as its root's Restart said
        std::string strNames;       // its subfolders' names, as Take hands them
        std::vector<bool> leaves;   // and whether each is a leaf
        std::exception_ptr pError;  // kFailed: what the listing raised (empty: memory exhausted)
    };

    std::uint32_t AwaitListing(const CSlot& slot, const std::stop_token& stop);
    void Release(CSlot& slot, std::uint32_t nState);
    void Discard();
    void RaiseNextClaim(std::uint64_t nNumber);
    void WakeSleeper();
    bool HasClaimable() const;
    void StartThreads();
    bool AddThread();
    void ConsiderGrowth();
    void PoolThread();
    bool ListAhead(CSlot& slot, CFolderHandle& parent);
    static constexpr std::uint64_t kClaimRun = 8;  // jobs a pool thread claims at once

    const CSubfolderLister& m_lister;
    int m_nThreads = 0;       // threads started with the first folders queued
    bool m_bMayGrow = false;  // the walk left the pool's size to it
    int m_nMaxThreads = 0;    // how many it may grow to where listings wait, for the current root
    std::size_t m_nMaxBytes = 0;
    std::size_t m_nBatch = 1;
    std::size_t m_nSlots = 0;        // at most this many folders are held ahead
    int m_nProcessors = 1;           // the processors the process may run on
    bool m_bSpareProcessor = false;  // the walk has a processor besides the pool's
    std::unique_ptr<CSlot[]> m_pSlots;
    std::vector<CHelperThread> m_threads;  // small stacks: a pool may grow to hundreds
    bool m_bThreadsStarted = false;
    bool m_bCannotGrow = false;  // a thread could not be started: the pool stays as it is

    // The walk's own, read without synchronisation: jobs are numbered in queue order, job n in
    // slot n % m_nSlots; jobs [m_nFront, m_nTail) are the first folders of the pending queue, the
    // last the queue's entry numbered m_nLastNumber.
    std::uint64_t m_nFront = 0;
    std::uint64_t m_nTail = 0;
    std::uint64_t m_nLastNumber = 0;
    CRootFileSystem m_root;
    // The growth spell under way: when it began, the process's processor time then (zero before
    // the first), the pool's sleeps, listings and their time then; whether the pool grew as it
    // began, and how fast the pool listed in the spell before; the growths in a row that did not
    // pay.
    std::chrono::steady_clock::time_point m_spellStart;
    std::chrono::nanoseconds m_spellUsed{0};
    std::uint64_t m_nSpellSleeps = 0;
    std::uint64_t m_nSpellListings = 0;
    std::uint64_t m_nSpellListingNs = 0;
    bool m_bGrew = false;
    double m_dRateBeforeGrowth = 0;
    int m_nUnpaidGrowths = 0;

    std::atomic<std::uint64_t> m_nPublished{0};  // m_nTail as the pool may see it
    std::atomic<std::uint64_t> m_nNextClaim{0};  // the job a pool thread tries next
    std::atomic<std::size_t> m_nBytes{0};        // paths and listings of the jobs not abandoned
    std::atomic<bool> m_bStopped{false};
    std::atomic<int> m_nLiveThreads{0};          // threads started (at first: to be started)
    std::atomic<std::uint64_t> m_nSleeps{0};     // times a pool thread went to sleep for want of work
    std::atomic<std::uint64_t> m_nListings{0};   // listings the pool made
    std::atomic<std::uint64_t> m_nListingNs{0};  // and the nanoseconds they took together

    // Sleeping: pool threads with nothing to claim, the walk on the folder it took.
    std::mutex m_sleepMutex;
    std::condition_variable m_workCv;
    std::condition_variable m_listedCv;
    std::atomic<int> m_nSleepers{0};
    std::atomic<std::uint64_t> m_nAwaited{UINT64_MAX};
};
