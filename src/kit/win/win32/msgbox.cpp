#include "kit/win/msgbox.h"

#include <string>

#include "kit/win/platform.h"
#include "kit/win/widget_wnd.h"
#include "kit/win32/wide.h"

HWND AfxGetSafeOwner()
{
    auto* pMain = dynamic_cast<CWidgetWnd*>(AfxGetMainWnd());
    const HWND hMain = pMain != nullptr ? pMain->GetSafeHwnd() : nullptr;
    if (hMain == nullptr) return nullptr;
    return ::GetLastActivePopup(hMain);
}

int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    nType = AfxApplyIconRule(nType);
    const HWND hOwner = AfxGetSafeOwner();
    // A copy: the hook may replace itself while it runs.
    if (const CMessageBoxHook hook = AfxMessageBoxHook())
        return hook(CMessageBoxSeen{CString(lpszCaption), CString(lpszText), nType, hOwner, nullptr});
    const std::wstring strText = Widen(lpszText != nullptr ? lpszText : "");
    const std::wstring strCaption = Widen(lpszCaption != nullptr ? lpszCaption : "");
    const int nResult = ::MessageBoxW(hOwner, strText.c_str(), strCaption.c_str(), nType);
    return nResult != 0 ? nResult : IDCANCEL;
}
