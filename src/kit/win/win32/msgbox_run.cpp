// The program shows its message boxes, by the system's MessageBoxW. Nothing else may live in this
// file (a test program may replace all of it).
#include "kit/win/msgbox.h"
#include "kit/win32/wide.h"

int AfxRunMessageBox(const CMessageBoxSeen& box)
{
    const std::wstring strText = Widen(box.strText.Str());
    const std::wstring strCaption = Widen(box.strCaption.Str());
    const int nResult = ::MessageBoxW(box.pOwner, strText.c_str(), strCaption.c_str(), box.nType);
    return nResult != 0 ? nResult : IDCANCEL;
}
