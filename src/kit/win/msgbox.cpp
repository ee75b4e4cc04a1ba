// The parts of message boxes that every platform shares: the icon rule, the application's box
// and the failure report.
#include "kit/win/msgbox.h"

#include <new>

#include "kit/win/platform.h"
#include "kit/win/winapp.h"

namespace {

constexpr LPCTSTR kCommandFailed = TV_TEXT("CException", "Command failed.");
constexpr int kMaxReportChars = 127;

// The first nMax characters of a UTF-8 text (a byte that is not valid UTF-8 counts as one).
CString LeftChars(const CString& str, int nMax)
{
    const std::string& s = str.Str();
    int nChars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool bContinuation = (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        if (!bContinuation && ++nChars > nMax) return CString(s.substr(0, i));
    }
    return str;
}

}  // namespace

UINT AfxApplyIconRule(UINT nType)
{
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
        case MB_YESNO:
        case MB_YESNOCANCEL: nType |= MB_ICONEXCLAMATION; break;
        default: break;
        }
    }
    return nType;
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* pApp = AfxGetApp()) return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return AfxShowMessageBox(lpszText, "", nType);
}

void AfxReportException(const std::exception& e, LPCTSTR pszGeneric)
{
    const CFailureText failure = DescribeException(e, pszGeneric);
    if (!failure.bShow) return;
    if (failure.bOutOfMemory)
        AfxMessageBox(failure.strText.c_str(), MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    else
        AfxMessageBox(LeftChars(CString(failure.strText), kMaxReportChars), MB_ICONSTOP);
}

LRESULT AfxCallGuarded(UINT nMessage, LPARAM lParam, const std::function<LRESULT()>& fn)
{
    auto report = [&](const std::exception& e) -> LRESULT {
        if (nMessage == WM_PAINT) return 0;
        if (nMessage == WM_COMMAND) {
            AfxReportException(e, lParam == 0 ? kCommandFailed : kInternalErrorText);
            return TRUE;
        }
        AfxReportException(e, kInternalErrorText);
        return 0;
    };
    // A report that cannot be made (memory still too short for the box) is dropped: the
    // message's result stands, and nothing escapes into the toolkit's event loop.
    auto reportSafely = [&](const std::exception& e) -> LRESULT {
        try {
            return report(e);
        } catch (const CError&) {
        } catch (const CUserException&) {
        } catch (const std::bad_alloc&) {
        }
        return nMessage == WM_COMMAND ? TRUE : 0;
    };
    try {
        return fn();
    } catch (const CError& e) {
        return reportSafely(e);
    } catch (const CUserException& e) {
        return reportSafely(e);
    } catch (const std::bad_alloc& e) {
        return reportSafely(e);
    }
}
