// The worker-thread facility: a worker is a std::thread with its own CWinThread, which inherits
// a remote view of its creator's main window.
#pragma once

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
