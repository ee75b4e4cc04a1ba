// The worker-thread facility: a worker is a std::thread with its own CWinThread, which inherits
// a remote view of its creator's main window.
#pragma once

#include <chrono>

#include "kit/types.h"
#include "kit/wnd.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

inline constexpr int THREAD_PRIORITY_NORMAL = 0;

// Starts pfnThreadProc(pParam) on a new thread and returns once the thread's toolkit set-up is
// done. The thread object deletes itself when the routine returns or calls AfxEndThread; nobody
// joins the thread. Returns nullptr when the thread cannot be created.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);

// Ends the calling worker at once with nExitCode; its stack is unwound, so what it owns is
// released. Does not return. Only for threads started by AfxBeginThread.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// Marks a step of the calling thread that the end of the process must not cut off, such as
// writing the index store: while any thread is inside one, AfxEndWorkersForExit does not end the
// process. Once the process has decided to end, a new one never begins (its constructor blocks
// until the process is gone).
class CWorkerCriticalSection {
public:
    CWorkerCriticalSection();
    ~CWorkerCriticalSection();
    CWorkerCriticalSection(const CWorkerCriticalSection&) = delete;
    CWorkerCriticalSection& operator=(const CWorkerCriticalSection&) = delete;
};

enum class CWorkerWait {
    allEnded,      // no thread started by AfxBeginThread is running
    stillRunning,  // one still runs, and none is inside a CWorkerCriticalSection
};

// Called on the waiting thread, without any lock held, when a wait's time is up while a worker
// is inside a CWorkerCriticalSection (before the wait goes on); nullptr for none.
using AFX_CRITICALWAITPROC = void (*)();

// Waits until every thread started by AfxBeginThread has ended, for at most timeout; while a
// worker is inside a CWorkerCriticalSection when the time is up, it goes on waiting until that
// section is left. Never processes window messages: workers never wait on a window's thread, so
// nothing they do needs the waiting thread.
CWorkerWait AfxWaitForWorkers(std::chrono::milliseconds timeout, AFX_CRITICALWAITPROC pfnOnCriticalWait = nullptr);

// The application's last step with its workers: called after the main window is gone and before
// anything a worker may still use (the dialog with its stop flag, the folder index) is
// destroyed. Waits as AfxWaitForWorkers does; if a worker is then still running (a huge or hung
// folder listing), ends the process at once with exit code 0, running no destructor and no
// exit handler, so a worker never meets a destroyed object. Returns only when no worker runs.
void AfxEndWorkersForExit(std::chrono::milliseconds timeout = std::chrono::seconds(1),
                          AFX_CRITICALWAITPROC pfnOnCriticalWait = nullptr);
