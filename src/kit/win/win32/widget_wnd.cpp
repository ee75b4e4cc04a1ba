// Windows over the system's own windows. A window the program creates (a dialog) is subclassed:
// every message the system delivers runs through the window object's dispatch, whose default
// processing is the window class's own procedure. Controls are the system's, unsubclassed.
#include "kit/win/widget_wnd.h"

#include <deque>
#include <mutex>
#include <utility>

#include "kit/win/dialog.h"
#include "kit/win/msgbox.h"
#include "kit/win/win32/window_proc.h"
#include "kit/win/winapp.h"
#include "kit/win32/wide.h"

// What a remote view of a window reaches: the window, and the work queued for it. hWnd is
// nullptr once the window is gone; work queued then is dropped.
struct CRemoteTarget {
    std::mutex mutex;
    HWND hWnd = nullptr;
    std::deque<std::function<void(CWnd&)>> queue;
};

namespace {

constexpr wchar_t kWndProp[] = L"TarnvaleWnd";
constexpr wchar_t kSuperProp[] = L"TarnvaleSuper";

WNDPROC SuperOf(HWND hWnd)
{
    return reinterpret_cast<WNDPROC>(::GetPropW(hWnd, kSuperProp));
}

class CPostPoster : public CWndPoster {
public:
    explicit CPostPoster(std::shared_ptr<CRemoteTarget> pTarget) : m_pTarget(std::move(pTarget)) {}

    void Post(std::function<void(CWnd& wnd)> fn) override
    {
        std::lock_guard<std::mutex> lock(m_pTarget->mutex);
        if (m_pTarget->hWnd == nullptr) return;
        // One message stands for the whole queue, so a long scan cannot fill the window's
        // message queue; the window runs the work in the order it was queued.
        const bool bWasEmpty = m_pTarget->queue.empty();
        m_pTarget->queue.push_back(std::move(fn));
        if (bWasEmpty) ::PostMessageW(m_pTarget->hWnd, WM_TV_RUNQUEUED, 0, 0);
    }

private:
    std::shared_ptr<CRemoteTarget> m_pTarget;
};

void RunQueued(CWidgetWnd& wnd, const std::shared_ptr<CRemoteTarget>& pTarget)
{
    for (;;) {
        std::function<void(CWnd&)> fn;
        {
            std::lock_guard<std::mutex> lock(pTarget->mutex);
            if (pTarget->hWnd == nullptr || pTarget->queue.empty()) return;
            fn = std::move(pTarget->queue.front());
            pTarget->queue.pop_front();
        }
        AfxCallGuarded(WM_NULL, 0, [&]() -> LRESULT {
            fn(wnd);
            return 0;
        });
    }
}

}  // namespace

// The procedure of every window the program creates.
LRESULT CALLBACK AfxKitWndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

CWidgetWnd* AfxWndFromHandle(HWND hWnd)
{
    return hWnd != nullptr ? static_cast<CWidgetWnd*>(::GetPropW(hWnd, kWndProp)) : nullptr;
}

struct CWidgetWndAccess {
    static std::shared_ptr<CRemoteTarget> Target(CWidgetWnd& wnd) { return wnd.m_pRemoteTarget; }
    static void Detach(CWidgetWnd& wnd, HWND hWnd)
    {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SuperOf(hWnd)));
        ::RemovePropW(hWnd, kWndProp);
        ::RemovePropW(hWnd, kSuperProp);
        wnd.m_bOwnsWidget = false;  // the system destroys it
        wnd.DestroyWindow();
    }
};

LRESULT CALLBACK AfxKitWndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CWidgetWnd* pWnd = AfxWndFromHandle(hWnd);
    const WNDPROC pfnSuper = SuperOf(hWnd);
    if (pWnd == nullptr || pfnSuper == nullptr)
        return pfnSuper != nullptr ? ::CallWindowProcW(pfnSuper, hWnd, nMessage, wParam, lParam)
                                   : ::DefWindowProcW(hWnd, nMessage, wParam, lParam);
    if (nMessage == WM_TV_RUNQUEUED) {
        if (auto pTarget = CWidgetWndAccess::Target(*pWnd)) RunQueued(*pWnd, pTarget);
        return 0;
    }
    if (nMessage == WM_NCDESTROY) {
        const LRESULT lResult = ::CallWindowProcW(pfnSuper, hWnd, nMessage, wParam, lParam);
        CWidgetWndAccess::Detach(*pWnd, hWnd);
        return lResult;
    }
    // Enter while a dialog's default button is disabled: the dialog manager falls back to the
    // command IDOK, which a dialog without an OK button has no control for. A disabled button
    // is never pressed, so nothing happens.
    if (nMessage == WM_COMMAND && wParam == IDOK && lParam == 0 && ::GetDlgItem(hWnd, IDOK) == nullptr &&
        dynamic_cast<CDialog*>(pWnd) != nullptr)
        return 0;
    return pWnd->DispatchSystemMessage(nMessage, wParam, lParam, [&]() -> LRESULT {
        return ::CallWindowProcW(pfnSuper, hWnd, nMessage, wParam, lParam);
    });
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT nIDNewItem, LPCTSTR lpszNewItem)
{
    m_items.push_back(CItem{nFlags, nIDNewItem, CString(lpszNewItem)});
    if (m_hMenu == nullptr) return TRUE;
    const std::wstring strText = Widen(lpszNewItem != nullptr ? lpszNewItem : "");
    return ::AppendMenuW(static_cast<HMENU>(m_hMenu), nFlags, nIDNewItem,
                         (nFlags & MF_SEPARATOR) ? nullptr : strText.c_str());
}

CWidgetWnd::CWidgetWnd() = default;

CWidgetWnd::~CWidgetWnd()
{
    DestroyWindow();
}

void CWidgetWnd::Attach(HWND hWnd)
{
    m_hWnd = hWnd;
    m_bOwnsWidget = true;
    ::SetPropW(hWnd, kWndProp, this);
    // The window's former procedure comes back as the integer the system keeps it in.
    const auto pfnOld = reinterpret_cast<WNDPROC>(  // NOLINT(performance-no-int-to-ptr)
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxKitWndProc)));
    ::SetPropW(hWnd, kSuperProp, reinterpret_cast<HANDLE>(pfnOld));
}

void CWidgetWnd::DestroyWindow()
{
    if (m_pRemoteTarget) {
        std::lock_guard<std::mutex> lock(m_pRemoteTarget->mutex);
        m_pRemoteTarget->hWnd = nullptr;
        m_pRemoteTarget->queue.clear();
    }
    m_pRemoteTarget.reset();
    if (CWinThread* pThread = AfxGetThread(); pThread != nullptr && pThread->m_pMainWnd == this)
        pThread->m_pMainWnd = nullptr;
    m_items.clear();
    m_pSysMenu.reset();  // the system's menu goes with its window
    if (m_bOwnsWidget && m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
        const HWND hWnd = m_hWnd;
        m_bOwnsWidget = false;
        ::DestroyWindow(hWnd);  // WM_NCDESTROY unbinds it
    }
    m_hWnd = nullptr;
    m_bOwnsWidget = false;
}

void CWidgetWnd::SetWindowText(LPCTSTR lpszString)
{
    if (m_hWnd == nullptr) return;
    ::SetWindowTextW(m_hWnd, Widen(lpszString != nullptr ? lpszString : "").c_str());
}

CString CWidgetWnd::GetWindowText() const
{
    if (m_hWnd == nullptr) return CString();
    std::wstring strText(static_cast<std::size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    const int n = ::GetWindowTextW(m_hWnd, strText.data(), static_cast<int>(strText.size()));
    strText.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return CString(Narrow(strText));
}

BOOL CWidgetWnd::EnableWindow(BOOL bEnable)
{
    if (m_hWnd == nullptr) return FALSE;
    // A control that loses its input with the focus on it would leave the focus on nothing,
    // where no key reaches the dialog manager (Tab, Enter and Escape all do nothing). The focus
    // goes first to the next tab stop, as the dialog manager moves it.
    if (!bEnable && ::GetFocus() == m_hWnd)
        if (const HWND hParent = ::GetParent(m_hWnd);
            hParent != nullptr && (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD))
            ::SendMessageW(hParent, WM_NEXTDLGCTL, 0, FALSE);
    return ::EnableWindow(m_hWnd, bEnable) ? TRUE : FALSE;
}

BOOL CWidgetWnd::IsWindowEnabled() const
{
    return m_hWnd != nullptr && ::IsWindowEnabled(m_hWnd);
}

BOOL CWidgetWnd::IsIconic() const
{
    return m_hWnd != nullptr && ::IsIconic(m_hWnd);
}

void CWidgetWnd::GetClientRect(CRect* pRect) const
{
    *pRect = CRect{};
    RECT rc;
    if (m_hWnd == nullptr || !::GetClientRect(m_hWnd, &rc)) return;
    *pRect = CRect{rc.left, rc.top, rc.right, rc.bottom};
}

std::unique_ptr<CWnd> CWidgetWnd::CreateRemote()
{
    if (m_hWnd == nullptr) return nullptr;
    if (!m_pRemoteTarget) {
        m_pRemoteTarget = std::make_shared<CRemoteTarget>();
        m_pRemoteTarget->hWnd = m_hWnd;
    }
    return std::make_unique<CRemoteWnd>(std::make_shared<CPostPoster>(m_pRemoteTarget));
}

CMenu* CWidgetWnd::GetSystemMenu(BOOL)
{
    if (!m_pSysMenu) {
        m_pSysMenu = std::make_unique<CMenu>();
        if (m_hWnd != nullptr) m_pSysMenu->m_hMenu = ::GetSystemMenu(m_hWnd, FALSE);
    }
    return m_pSysMenu.get();
}

LRESULT CWidgetWnd::SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // Through the system, so that the window class's own processing is the default.
    if (m_hWnd != nullptr) return ::SendMessageW(m_hWnd, nMessage, wParam, lParam);
    return Dispatch(CMessage{nMessage, wParam, lParam, nullptr});
}

LRESULT CWidgetWnd::DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (m_current.nMessage == nMessage && m_current.wParam == wParam && m_current.lParam == lParam &&
        m_current.pfnDefault != nullptr)
        return (*m_current.pfnDefault)();
    if (m_hWnd == nullptr) return 0;
    if (const WNDPROC pfnSuper = SuperOf(m_hWnd)) return ::CallWindowProcW(pfnSuper, m_hWnd, nMessage, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, nMessage, wParam, lParam);
}
