#include "kit/thread.h"

#include <future>
#include <memory>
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
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    started.wait();
    return pRaw;  // valid only until the worker ends; callers do not keep it
}

void AfxEndThread(UINT nExitCode, BOOL)
{
    throw CThreadExit{nExitCode};
}
