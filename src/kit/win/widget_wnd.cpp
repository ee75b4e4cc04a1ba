// The parts of windows that every platform shares: the message map's dispatch through the
// failure report's guard, command routing, controls by identifier.
#include "kit/win/widget_wnd.h"

#include "kit/win/msgbox.h"
#include "kit/win/winapp.h"

// The new item keeps m_bOwnsWidget false, so destroying it leaves the child widget to its parent.
// The returned pointer stays valid as m_items grows, since the vector holds pointers.
CWidgetWnd* CWidgetWnd::AddItem(HWND hWnd, int nID)
{
    auto pItem = std::make_unique<CWidgetWnd>();
    pItem->m_hWnd = hWnd;
    pItem->m_nID = nID;
    m_items.push_back(std::move(pItem));
    return m_items.back().get();
}

// With duplicate identifiers the control added first is found; nullptr when there is none.
CWnd* CWidgetWnd::GetDlgItem(int nID) const
{
    for (const auto& pItem : m_items)
        if (pItem->m_nID == nID) return pItem.get();
    return nullptr;
}

void CWidgetWnd::ReportWorkerFailure(const CString& strText)
{
    AfxMessageBox(strText, MB_OK | MB_ICONSTOP);
}

LRESULT CWidgetWnd::DispatchSystemMessage(UINT nMessage, WPARAM wParam, LPARAM lParam,
                                          const std::function<LRESULT()>& fnDefault)
{
    return Dispatch(CMessage{nMessage, wParam, lParam, &fnDefault});
}

// Handlers may send further messages, so the outer one is saved and put back; otherwise Default()
// called after a nested SendMessage would process the wrong message. pfnDefault points to the
// caller's function, which only has to live until this returns.
LRESULT CWidgetWnd::Dispatch(const CMessage& msg)
{
    const CMessage saved = m_current;
    m_current = msg;
    const LRESULT lResult =
        AfxCallGuarded(msg.nMessage, msg.lParam, [&] { return WindowProc(msg.nMessage, msg.wParam, msg.lParam); });
    m_current = saved;
    return lResult;
}

LRESULT CWidgetWnd::WindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return TRUE;
        return DefWindowProc(nMessage, wParam, lParam);
    }
    if (const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(nMessage)) return pEntry->pfnHandler(*this, wParam, lParam);
    return DefWindowProc(nMessage, wParam, lParam);
}

BOOL CWidgetWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // The identifier is the low 16 bits: a wParam of 0x10002 gives command 2.
    const UINT nID = static_cast<UINT>(wParam & 0xFFFF);
    if (OnCmdMsg(nID)) return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID);
}

// Passes on the parameters as they were dispatched, so changes a handler made to its own copies
// have no effect here.
LRESULT CWidgetWnd::Default()
{
    return DefWindowProc(m_current.nMessage, m_current.wParam, m_current.lParam);
}

void CWidgetWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}
void CWidgetWnd::OnPaint()
{
    Default();
}
