#include "kit/thread.h"

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Thrown by AfxEndThread and caught only by the worker's entry below.
struct CThreadExit {
    UINT nExitCode;
};

class CWorkerThread : public CWinThread {
public:
    std::unique_ptr<CWnd> m_pRemoteMain;
};

// The running workers and the critical sections among them. Never destroyed: a detached worker
// may still report its end while the process-exit list runs.
struct CWorkerRegistry {
    std::mutex mutex;
    std::condition_variable changed;
    int nRunning = 0;
    int nCritical = 0;
};

CWorkerRegistry& Registry()
{
    static CWorkerRegistry* const pRegistry = new CWorkerRegistry;
    return *pRegistry;
}

void WorkerEnded()
{
    CWorkerRegistry& reg = Registry();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        --reg.nRunning;
    }
    reg.changed.notify_all();
}

// The wait of AfxWaitForWorkers; returns with the registry still locked, so that the caller can
// act on the result before any worker enters a critical section.
CWorkerWait WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                       AFX_CRITICALWAITPROC pfnOnCriticalWait)
{
    CWorkerRegistry& reg = Registry();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    reg.changed.wait_until(lock, deadline, [&] { return reg.nRunning == 0; });
    if (reg.nRunning != 0 && reg.nCritical != 0) {
        if (pfnOnCriticalWait != nullptr) {
            lock.unlock();
            pfnOnCriticalWait();
            lock.lock();
        }
        reg.changed.wait(lock, [&] { return reg.nRunning == 0 || reg.nCritical == 0; });
    }
    return reg.nRunning == 0 ? CWorkerWait::allEnded : CWorkerWait::stillRunning;
}

}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT, DWORD, void*)
{
    auto pThread = std::make_unique<CWorkerThread>();
    if (CWnd* pCreatorMain = AfxGetMainWnd()) {
        pThread->m_pRemoteMain = pCreatorMain->CreateRemote();
        pThread->m_pMainWnd = pThread->m_pRemoteMain.get();
    }
    CWorkerThread* pRaw = pThread.get();
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // Counted before it exists, so that a wait for the workers never misses one just started.
    {
        CWorkerRegistry& reg = Registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        ++reg.nRunning;
    }
    try {
        std::thread([pThread = std::move(pThread), pfnThreadProc, pParam, &ready]() mutable {
            AfxSetThread(pThread.get());
            ready.set_value();
            try {
                pfnThreadProc(pParam);
            } catch (const CThreadExit&) {
                // AfxEndThread: the stack is unwound; the thread ends here.
            }
            AfxSetThread(nullptr);
            pThread.reset();
            // The worker's last act: from here on it touches nothing of the program's.
            WorkerEnded();
        }).detach();
    } catch (const std::system_error&) {
        WorkerEnded();
        return nullptr;
    }
    started.wait();
    return pRaw;  // valid only until the worker ends; callers do not keep it
}

void AfxEndThread(UINT nExitCode, BOOL)
{
    throw CThreadExit{nExitCode};
}

CWorkerCriticalSection::CWorkerCriticalSection()
{
    CWorkerRegistry& reg = Registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ++reg.nCritical;
}

CWorkerCriticalSection::~CWorkerCriticalSection()
{
    CWorkerRegistry& reg = Registry();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        --reg.nCritical;
    }
    reg.changed.notify_all();
}

CWorkerWait AfxWaitForWorkers(std::chrono::milliseconds timeout, AFX_CRITICALWAITPROC pfnOnCriticalWait)
{
    std::unique_lock<std::mutex> lock(Registry().mutex);
    return WaitLocked(lock, timeout, pfnOnCriticalWait);
}

void AfxEndWorkersForExit(std::chrono::milliseconds timeout, AFX_CRITICALWAITPROC pfnOnCriticalWait)
{
    std::unique_lock<std::mutex> lock(Registry().mutex);
    if (WaitLocked(lock, timeout, pfnOnCriticalWait) == CWorkerWait::stillRunning) {
        // The registry stays locked, so no worker begins a store write before the process is
        // gone; every worker outside one may be cut off anywhere.
        std::_Exit(0);
    }
}
