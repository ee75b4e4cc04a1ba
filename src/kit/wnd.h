// The window as the program's own code sees it, and the toolkit's per-thread state. This part
// builds without Qt: the Qt window layer derives its windows from CWnd, and tests can supply
// their own windows to exercise the worker without a display.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/cstring.h"
#include "kit/types.h"

class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    // The child control with that identifier, nullptr when there is none.
    virtual CWnd* GetDlgItem(int nID) const;
    virtual void SetWindowText(LPCTSTR lpszString);
    virtual CString GetWindowText() const;
    // Returns TRUE when the window was disabled before the call.
    virtual BOOL EnableWindow(BOOL bEnable = TRUE);
    virtual BOOL IsWindowEnabled() const;

    // A window object for another thread, bound to this window. Every change made through it is
    // carried to this window's own thread and applied there in the order it was issued; the
    // caller never waits, and changes that arrive after this window is gone are dropped.
    // nullptr when this window cannot be reached from another thread.
    virtual std::unique_ptr<CWnd> CreateRemote();

    // Tells the user of a failure that arose outside any window message (on a worker thread):
    // on this window's thread, a message box with strText, the stop icon and OK, following the
    // message box rules. Called through a remote window, it is carried to the window's thread
    // like every other change and dropped once the window is gone. The base shows nothing.
    virtual void ReportWorkerFailure(const CString& strText);
};

// Carries work to the thread that owns a window. Post never blocks; the work runs on the owner's
// thread with that window, in posting order, and is dropped when the window no longer exists.
class CWndPoster {
public:
    virtual ~CWndPoster() = default;
    virtual void Post(std::function<void(CWnd& wnd)> fn) = 0;
};

// A window seen from a thread that does not own it: changes go through a CWndPoster. Its
// children are remote too. Reading texts or states is not possible from here without waiting on
// the owner, so GetWindowText gives empty text and IsWindowEnabled FALSE.
class CRemoteWnd : public CWnd {
public:
    // nPath: identifiers from the main window down to this window (empty for the main window).
    explicit CRemoteWnd(std::shared_ptr<CWndPoster> pPoster, std::vector<int> path = {});

    CWnd* GetDlgItem(int nID) const override;
    void SetWindowText(LPCTSTR lpszString) override;
    BOOL EnableWindow(BOOL bEnable = TRUE) override;
    void ReportWorkerFailure(const CString& strText) override;

private:
    // Runs fn on the owner's thread with the window this object stands for, if it still exists.
    void PostToTarget(std::function<void(CWnd& target)> fn);

    std::shared_ptr<CWndPoster> m_pPoster;
    std::vector<int> m_path;
    mutable std::mutex m_mutex;
    mutable std::map<int, std::unique_ptr<CRemoteWnd>> m_children;
};

// One thread of the toolkit: the user-interface thread (the application object) or a worker.
class CWinThread {
public:
    CWinThread() = default;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;
    virtual ~CWinThread() = default;

    // The thread's main window: on the user-interface thread the registered main dialog; on a
    // worker, a remote window bound to the creator's main window at the worker's start.
    CWnd* m_pMainWnd = nullptr;
};

// The calling thread's toolkit thread object, nullptr on a thread the toolkit did not start.
CWinThread* AfxGetThread();
// Makes pThread the calling thread's toolkit thread object (the application object does this for
// the thread that constructs it).
void AfxSetThread(CWinThread* pThread);
// The calling thread's main window; nullptr when it has none.
CWnd* AfxGetMainWnd();
