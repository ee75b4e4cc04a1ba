#include "kit/thread.h"

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The toolkit's thread object of a worker, with its view of the creator's main window.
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

// A worker counted as running, from before its thread exists (so that a wait for the workers
// never misses one just started) until the object goes, the worker's last act.
class CRunningWorker {
public:
    CRunningWorker()
    {
        CWorkerRegistry& reg = Registry();
        const std::lock_guard<std::mutex> lock(reg.mutex);
        ++reg.nRunning;
    }
    ~CRunningWorker()
    {
        CWorkerRegistry& reg = Registry();
        {
            const std::lock_guard<std::mutex> lock(reg.mutex);
            --reg.nRunning;
        }
        reg.changed.notify_all();
    }
    CRunningWorker(const CRunningWorker&) = delete;
    CRunningWorker& operator=(const CRunningWorker&) = delete;
};

// The calling thread's toolkit thread object while the object lives; released with it.
class CThreadBinding {
public:
    explicit CThreadBinding(std::unique_ptr<CWorkerThread> pThread) : m_pThread(std::move(pThread))
    {
        AfxSetThread(m_pThread.get());
    }
    ~CThreadBinding() { AfxSetThread(nullptr); }
    CThreadBinding(const CThreadBinding&) = delete;
    CThreadBinding& operator=(const CThreadBinding&) = delete;

private:
    std::unique_ptr<CWorkerThread> m_pThread;
};

// The wait of AfxWaitForWorkers; returns with the registry still locked, so that the caller can
// act on the result before any worker enters a critical section.
CWorkerWait WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                       CCriticalWaitProc pfnOnCriticalWait)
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

std::stop_source StartWorkerThread(CWorkerProc fn)
{
    auto pThread = std::make_unique<CWorkerThread>();
    if (CWnd* pCreatorMain = AfxGetMainWnd()) {
        pThread->m_pRemoteMain = pCreatorMain->CreateRemote();
        pThread->m_pMainWnd = pThread->m_pRemoteMain.get();
    }
    // The worker's own: the caller may be gone before set_value has returned.
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // When no thread can be had, the routine's closure goes here, and with it the registration.
    std::jthread worker([pRunning = std::make_unique<CRunningWorker>(), pThread = std::move(pThread),
                         fn = std::move(fn), ready = std::move(ready)](std::stop_token stop) mutable {
        // Everything the worker holds is a local of this frame, released in reverse order as the
        // routine returns; the registration goes last, after which the worker touches nothing of
        // the program's.
        const std::unique_ptr<CRunningWorker> running = std::move(pRunning);
        const CThreadBinding bound(std::move(pThread));
        const CWorkerProc routine = std::move(fn);
        std::promise<void> setUp = std::move(ready);
        setUp.set_value();
        routine(std::move(stop));
    });
    std::stop_source stop = worker.get_stop_source();
    worker.detach();
    started.wait();
    return stop;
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

CWorkerWait AfxWaitForWorkers(std::chrono::milliseconds timeout, CCriticalWaitProc pfnOnCriticalWait)
{
    std::unique_lock<std::mutex> lock(Registry().mutex);
    return WaitLocked(lock, timeout, pfnOnCriticalWait);
}

void AfxEndWorkersForExit(std::chrono::milliseconds timeout, CCriticalWaitProc pfnOnCriticalWait)
{
    std::unique_lock<std::mutex> lock(Registry().mutex);
    if (WaitLocked(lock, timeout, pfnOnCriticalWait) == CWorkerWait::stillRunning) {
        // The registry stays locked, so no worker begins a store write before the process is
        // gone; every worker outside one may be cut off anywhere.
        std::_Exit(0);
    }
}
