/*
 * Shows a message box after passing its type through the icon rule; its owner is the main window's
 * last active popup, or none when no main window exists.
 */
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
    return AfxRunMessageBox(CMessageBoxSeen{CString(lpszCaption), CString(lpszText), nType, hOwner, nullptr});
}
