/*
 * Gives the base window inert defaults and turns changes made through a remote window into
 * closures for its poster. A closure finds its target only when it runs, by walking child
 * identifiers down from the main window. The thread functions share one thread-local pointer, so
 * AfxGetMainWnd depends on an earlier AfxSetThread on the same thread.
 */
#include "kit/wnd.h"

#include <utility>

CWnd* CWnd::GetDlgItem(int) const
{
    return nullptr;
}
void CWnd::SetWindowText(LPCTSTR) {}
CString CWnd::GetWindowText() const
{
    return {};
}
BOOL CWnd::EnableWindow(BOOL)
{
    return FALSE;
}
BOOL CWnd::IsWindowEnabled() const
{
    return FALSE;
}
std::unique_ptr<CWnd> CWnd::CreateRemote()
{
    return nullptr;
}
void CWnd::ReportWorkerFailure(const CString&) {}

CRemoteWnd::CRemoteWnd(std::shared_ptr<CWndPoster> pPoster, std::vector<int> path)
    : m_pPoster(std::move(pPoster)), m_path(std::move(path))
{
}

CWnd* CRemoteWnd::GetDlgItem(int nID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A missing entry is inserted empty and filled below, so later calls return the same child,
    // owned by this object. A control that does not exist still gets one; its changes are dropped
    // in PostToTarget.
    auto& pChild = m_children[nID];
    if (!pChild) {
        std::vector<int> path = m_path;
        path.push_back(nID);
        pChild = std::make_unique<CRemoteWnd>(m_pPoster, std::move(path));
    }
    return pChild.get();
}

void CRemoteWnd::PostToTarget(std::function<void(CWnd& target)> fn)
{
    // The path is copied because this object may be gone when the closure runs. Path {5, 7} means
    // child 7 of child 5; an empty path means the main window itself.
    m_pPoster->Post([path = m_path, fn = std::move(fn)](CWnd& main) {
        CWnd* pTarget = &main;
        for (int nID : path) {
            pTarget = pTarget->GetDlgItem(nID);
            if (pTarget == nullptr) return;
        }
        fn(*pTarget);
    });
}

void CRemoteWnd::SetWindowText(LPCTSTR lpszString)
{
    // Copied into a CString, as the caller's buffer need not outlive this call.
    PostToTarget([text = CString(lpszString)](CWnd& target) { target.SetWindowText(text); });
}

BOOL CRemoteWnd::EnableWindow(BOOL bEnable)
{
    PostToTarget([bEnable](CWnd& target) { target.EnableWindow(bEnable); });
    // Not the earlier state, which is unknown here.
    return FALSE;
}

void CRemoteWnd::ReportWorkerFailure(const CString& strText)
{
    PostToTarget([text = strText](CWnd& target) { target.ReportWorkerFailure(text); });
}

namespace {
thread_local CWinThread* t_pThread = nullptr;
}

CWinThread* AfxGetThread()
{
    return t_pThread;
}
void AfxSetThread(CWinThread* pThread)
{
    t_pThread = pThread;
}

CWnd* AfxGetMainWnd()
{
    CWinThread* pThread = AfxGetThread();
    return pThread != nullptr ? pThread->m_pMainWnd : nullptr;
}
