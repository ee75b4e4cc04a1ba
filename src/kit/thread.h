// The worker-thread facility: a worker is a std::jthread that gets its stop token and its own
// CWinThread, which inherits a remote view of its creator's main window. A worker ends only by
// returning from its routine; the waits below and the application's end count it until then.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

#include "kit/wnd.h"

// A worker's routine: runs on the worker with the worker's stop token, which its caller requests
// through the stop source StartWorkerThread returns (a Stop button, the window's Exit). It must
// not let an exception escape: one that does ends the program, as for any std::jthread.
using CWorkerProc = std::function<void(std::stop_token stop)>;

// Starts fn on a new worker and returns once the worker's toolkit set-up is done, with the
// worker's stop source. Nobody joins a worker: the application's end must never wait for one that
// a hung listing holds (AfxEndWorkersForExit ends the process instead), so the thread runs on its
// own and releases what it holds as its routine returns. Raises std::system_error when no thread
// can be had (DescribeThreadStartFailure tells the user why).
std::stop_source StartWorkerThread(CWorkerProc fn);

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
    allEnded,      // no thread started by StartWorkerThread is running
    stillRunning,  // one still runs, and none is inside a CWorkerCriticalSection
};

// Called on the waiting thread, without any lock held, when a wait's time is up while a worker
// is inside a CWorkerCriticalSection (before the wait goes on); nullptr for none.
using CCriticalWaitProc = void (*)();

// Waits until every thread started by StartWorkerThread has ended, for at most timeout; while a
// worker is inside a CWorkerCriticalSection when the time is up, it goes on waiting until that
// section is left. Never processes window messages: workers never wait on a window's thread, so
// nothing they do needs the waiting thread.
CWorkerWait AfxWaitForWorkers(std::chrono::milliseconds timeout, CCriticalWaitProc pfnOnCriticalWait = nullptr);

// The application's last step with its workers: called after the main window is gone and before
// anything a worker may still use (the dialog, the folder index) is destroyed. Waits as
// AfxWaitForWorkers does; if a worker is then still running (a huge or hung folder listing), ends
// the process at once with exit code 0, running no destructor and no exit handler, so a worker
// never meets a destroyed object. Returns only when no worker runs.
void AfxEndWorkersForExit(std::chrono::milliseconds timeout = std::chrono::seconds(1),
                          CCriticalWaitProc pfnOnCriticalWait = nullptr);
