#include "cli/reload.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "cli/output.h"
#include "index/folder_index.h"
#include "kit/console.h"
#include "kit/dirlist.h"
#include "kit/fs.h"
#include "kit/translate.h"
#include "scan/walk.h"

namespace {

// What Ctrl-C's handler knows of the reload: a signal handler can reach nothing but a global, and
// may only touch lock-free atomics. kStopAsked: a Ctrl-C came, stored by the handler on whichever
// thread the signal meets, and read by the signal watch's thread, which turns it into a request
// on the walk's stop source (std::stop_source::request_stop is not async-signal-safe), and by
// ReloadIndex's thread once the walk is over. kSaving: the complete walk's store is being
// written, set and cleared by ReloadIndex's thread, read by the handler (a second Ctrl-C then
// waits for the store). One process, one reload: nothing clears kStopAsked.
constexpr std::uint32_t kStopAsked = 1u << 0;
constexpr std::uint32_t kSaving = 1u << 1;
std::atomic<std::uint32_t> g_nStopReload{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "read and written in signal context");

// How far the walk has come, for the progress line's thread: every field may be read at any time.
// One per reload, made by ReloadIndex; the walk's thread writes it through the observer.
struct CReloadProgress {
    std::atomic<std::uint64_t> nFolders{0};  // folders appended to the index so far
    std::atomic<int> nRoot{-1};              // the root being walked (index into the roots); -1 before the first
    std::atomic<bool> bSaving{false};        // the walk is complete and the store is being written
};

// The walk's progress into the reload's progress, and the options' hook.
class CReloadObserver : public CWalkObserver {
public:
    CReloadObserver(const CReloadOptions& options, CReloadProgress& progress, std::stop_token stop)
        : m_options(options), m_progress(progress), m_stop(std::move(stop))
    {
    }
    void OnRootBegun(std::string_view) override { m_progress.nRoot.store(++m_nRoot, std::memory_order_relaxed); }
    void OnBeforeTake(std::string_view strHead) override
    {
        if (m_options.onBeforeTake) m_options.onBeforeTake(strHead, m_stop);
    }
    void OnFolderListed(std::string_view) override
    {
        m_progress.nFolders.store(++m_nFolders, std::memory_order_relaxed);
    }

private:
    const CReloadOptions& m_options;
    CReloadProgress& m_progress;
    std::stop_token m_stop;  // the walk's
    int m_nRoot = -1;
    std::uint64_t m_nFolders = 0;
};

// How long a stopped walk may take to end before the tool ends without it: a walk held in a
// listing of its own on a hung mount would otherwise keep the tool waiting for the server.
constexpr std::chrono::milliseconds kStopGrace{500};

// Whether the walk has returned; for the signal watch.
struct CWalkOver {
    std::mutex mutex;
    std::condition_variable cv;
    bool bOver = false;

    void Set()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bOver = true;
        }
        cv.notify_all();
    }
};

// Signal context: lock-free atomics only. The first Ctrl-C has the signal watch ask the walk to
// stop before its next folder, and end the tool if the walk has not ended soon after (nothing
// is written while it walks); a second one ends the process at once, unless the finished walk is
// being written, which a cut would leave as a stray temporary file beside the store.
void OnInterrupt()
{
    const std::uint32_t nBefore = g_nStopReload.fetch_or(kStopAsked);
    if ((nBefore & kStopAsked) != 0 && (nBefore & kSaving) == 0) InterruptNow();
    NotifySignalWatch();
}

// The progress line on a terminal: the root being walked, the folders indexed so far and their
// rate, redrawn a few times a second by a thread of its own that only reads the walk's atomic
// counters, and cleared at the end.
class CProgressLine {
public:
    CProgressLine(const std::vector<std::string>& roots, const CReloadProgress& progress)
        : m_roots(roots), m_progress(progress)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CProgressLine() { Finish(); }
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    // Stops the redrawing and clears the line.
    void Finish()
    {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDone = true;
        }
        m_cv.notify_all();
        m_thread.join();
        WriteTerminal(2, "\r\x1b[K");
        std::fflush(stderr);
    }

private:
    void Run()
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_bDone) {
            Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            m_cv.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_bDone; });
        }
    }

    void Draw(double dSeconds) const
    {
        const std::uint64_t nFolders = m_progress.nFolders.load(std::memory_order_relaxed);
        const int nRoot = m_progress.nRoot.load(std::memory_order_relaxed);
        const bool bRate = dSeconds >= 0.5;
        const std::string strFolders = std::to_string(nFolders);
        const std::string strRate =
            bRate ? std::to_string(static_cast<std::uint64_t>(static_cast<double>(nFolders) / dSeconds))
                  : std::string();
        std::string strLine;
        if (m_progress.bSaving.load()) {
            strLine = FormatText(bRate ? TranslateText("tarnvale-find", "Writing the index store  %1 folders, %2/s")
                                       : TranslateText("tarnvale-find", "Writing the index store  %1 folders"),
                                 {strFolders, strRate})
                          .Str();
        } else if (nRoot >= 0 && static_cast<std::size_t>(nRoot) < m_roots.size()) {
            const std::string_view strRoot = m_roots[static_cast<std::size_t>(nRoot)];
            strLine = FormatText(bRate ? TranslateText("tarnvale-find", "Scanning %1  %2 folders, %3/s")
                                       : TranslateText("tarnvale-find", "Scanning %1  %2 folders"),
                                 {strRoot, strFolders, strRate})
                          .Str();
        } else {
            return;  // the walk has not begun
        }
        Fit(strLine, GetTerminalColumns(2) - 1);
        WriteTerminal(2, "\r" + strLine + "\x1b[K");
        std::fflush(stderr);
    }

    // Makes the line printable and no wider than the terminal. A path's control bytes (a name
    // may hold a newline or an escape) become "?"; the line is cut by bytes, which never
    // undercounts the columns of UTF-8 text, at a character boundary.
    static void Fit(std::string& strLine, std::size_t nColumns)
    {
        for (char& c : strLine)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        if (strLine.size() <= nColumns) return;
        std::size_t n = nColumns;
        while (n > 0 && (static_cast<unsigned char>(strLine[n]) & 0xC0) == 0x80) --n;
        strLine.resize(n);
    }

    const std::vector<std::string>& m_roots;
    const CReloadProgress& m_progress;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bDone = false;
    std::thread m_thread;
};

// The roots given on the command line, made absolute, each walked once: a folder given twice
// (however it is spelt) at its first place, and one that the walk of another root reaches not at
// all, since it would be indexed twice; false after a message for one that cannot be walked. A
// symbolic link to a folder is that folder, its entries spelt below the link.
bool ResolveRoots(const std::vector<std::string>& rootArgs, std::vector<std::string>& roots)
{
    for (const std::string& strArg : rootArgs) {
        const std::string strRoot = GetFullPathName(strArg);
        const CPathKind kind = GetPathKind(strRoot);
        const char* pszProblem = nullptr;
        if (kind == CPathKind::none)
            pszProblem = TV_TEXT("tarnvale-find", "--root %1: no such folder");
        else if (kind != CPathKind::folder)
            pszProblem = TV_TEXT("tarnvale-find", "--root %1: not a folder");
        else if (CFolderReader reader; !reader.OpenRoot(strRoot.c_str(), strRoot.size()))
            pszProblem = TV_TEXT("tarnvale-find", "--root %1: cannot be listed (no permission)");
        if (pszProblem != nullptr) {
            WriteError("tarnvale-find: " + FormatText(LookUpText("tarnvale-find", pszProblem), strArg).Str());
            return false;
        }
        roots.push_back(strRoot);
    }
    DropRootsWalkedByOthers(roots);
    return true;
}

}  // namespace

int ReloadIndex(const std::vector<std::string>& rootArgs, bool bTermsFollow, const CReloadOptions& options)
{
    std::vector<std::string> roots;
    if (rootArgs.empty()) {
        CollectDrives(&roots);
    } else if (!ResolveRoots(rootArgs, roots)) {
        return 2;
    }

    CWalkOver walkOver;
    CReloadProgress progressState;
    std::stop_source stopWalk;  // requested on the watch's thread once a Ctrl-C came
    // While the walk runs, the signals are taken on the watch's thread, never on one held in a
    // listing; there a Ctrl-C becomes the walk's stop request, and a stop that the walk does not
    // answer in time (its own listing hangs) ends the tool. The store is written with the watch
    // gone: a signal then meets the writing thread itself, whose replacement its handler removes.
    std::optional<CSignalWatch> watch;
    watch.emplace([&walkOver, &stopWalk] {
        if ((g_nStopReload.load() & kStopAsked) != 0) stopWalk.request_stop();
        std::unique_lock<std::mutex> lock(walkOver.mutex);
        if (walkOver.cv.wait_for(lock, kStopGrace, [&walkOver] { return walkOver.bOver; })) return;
        // The progress line, drawn only on a terminal, is cleared as its own end clears it.
        if (IsTerminal(2)) WriteTerminal(2, "\r\x1b[K");
        FinishOutput();
        ExitByInterrupt();
    });
    SetInterruptHandler(OnInterrupt);
    CWalkEnd end = CWalkEnd::stopped;
    {
        // The window's walk with the roots given: given those of CollectDrives, the index and the
        // store written are byte for byte those of the window's Reload. A stopped walk writes
        // nothing and leaves the index holding just the folders gathered (the tool is about to
        // end). The walk's threads are joined after the store is written.
        CFolderWalk walk(options.walk);
        CReloadObserver observer(options, progressState, stopWalk.get_token());
        std::vector<std::string> rootList = roots;  // the walk takes them; the progress line keeps its own
        std::optional<CProgressLine> progress;
        if (IsTerminal(2)) progress.emplace(roots, progressState);
        g_folderIndex.RemoveAll();
        {
            // Set however the walk ends, a raise included.
            struct CSetOver {
                CWalkOver& over;
                ~CSetOver() { over.Set(); }
            } setOver{walkOver};
            end = walk.Run(&rootList, &g_folderIndex, stopWalk.get_token(), &observer);
        }
        watch.reset();
        if (end == CWalkEnd::stopped) {
            // Nothing is written; the walk's threads are not waited for (one may be held in a
            // listing on a hung mount).
            if (progress) progress->Finish();
            FinishOutput();
            ExitByInterrupt();
        }
        if (end == CWalkEnd::completed) {
            // Once the store is written (or failed), a second Ctrl-C may end the tool again, also
            // while the walk's threads are joined (one may hang in a listing the walk stopped
            // waiting for).
            struct CSaving {
                CReloadProgress& progress;
                explicit CSaving(CReloadProgress& p) : progress(p)
                {
                    g_nStopReload.fetch_or(kSaving);
                    progress.bSaving.store(true);
                }
                ~CSaving()
                {
                    progress.bSaving.store(false);
                    g_nStopReload.fetch_and(~kSaving);
                }
            } saving(progressState);
            SaveFolderIndex();
            if (progress) progress->Finish();
        }
        if (progress) progress->Finish();  // the line is cleared however this ends
    }
    SetInterruptHandler(nullptr);
    // A Ctrl-C that came after the walk's last folder let it finish and write the store: the
    // reload is done, and the tool says so. It ends the tool here rather than go on to terms,
    // as Ctrl-C ends it, since those are then left unanswered; with none, the run succeeded.
    if ((g_nStopReload.load() & kStopAsked) != 0) {
        WriteError("tarnvale-find: " + TranslateText("tarnvale-find",
                                                     "Ctrl-C came after the walk was complete; the new folder index "
                                                     "was written and is in place")
                                           .Str());
        if (!bTermsFollow) return 0;
        WriteError("tarnvale-find: " + TranslateText("tarnvale-find", "the terms were not answered").Str());
        FinishOutput();
        ExitByInterrupt();
    }
    return 0;
}
