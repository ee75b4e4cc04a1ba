#include "kit/win/msgbox.h"

#include <new>
#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "kit/win/widget_wnd.h"
#include "kit/win/winapp.h"

namespace {

constexpr LPCTSTR kCommandFailed = "Command failed.";
constexpr int kMaxReportChars = 127;

bool IsOwnedBy(const QWidget* pWidget, const QWidget* pOwner)
{
    for (const QWidget* p = pWidget; p != nullptr; p = p->parentWidget())
        if (p == pOwner) return true;
    return false;
}

QMessageBox::Icon QtIcon(UINT nType)
{
    switch (nType & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons QtButtons(UINT nType)
{
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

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

int AfxResultOfMessageBox(int nQtButton)
{
    switch (nQtButton) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

QWidget* AfxGetSafeOwner()
{
    auto* pMain = dynamic_cast<CWidgetWnd*>(AfxGetMainWnd());
    QWidget* hMain = pMain != nullptr ? pMain->GetSafeHwnd() : nullptr;
    if (hMain == nullptr) return nullptr;
    QWidget* pModal = QApplication::activeModalWidget();
    if (pModal != nullptr && IsOwnedBy(pModal, hMain)) return pModal;
    return hMain;
}

int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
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
    QPointer<QWidget> pOwner = AfxGetSafeOwner();
    QMessageBox box(QtIcon(nType), QString::fromUtf8(lpszCaption), QString::fromUtf8(lpszText),
                    QtButtons(nType), pOwner);
    // The text is the program's or a path or term the user typed: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);

    return AfxRunMessageBox(CMessageBoxSeen{CString(lpszCaption), CString(lpszText), nType, pOwner, &box});
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* pApp = AfxGetApp()) return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return AfxShowMessageBox(lpszText, "", nType);
}

void AfxReportException(const CException& e, LPCTSTR pszGeneric)
{
    const CFailureText failure = DescribeException(e, pszGeneric);
    if (!failure.bShow) return;
    if (failure.bOutOfMemory)
        AfxMessageBox(failure.strText, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    else
        AfxMessageBox(LeftChars(failure.strText, kMaxReportChars), MB_ICONSTOP);
}

LRESULT AfxCallGuarded(UINT nMessage, LPARAM lParam, const std::function<LRESULT()>& fn)
{
    auto report = [&](const CException& e) -> LRESULT {
        if (nMessage == WM_PAINT) return 0;
        if (nMessage == WM_COMMAND) {
            AfxReportException(e, lParam == 0 ? kCommandFailed : kInternalErrorText);
            return TRUE;
        }
        AfxReportException(e, kInternalErrorText);
        return 0;
    };
    try {
        return fn();
    } catch (const CException& e) {
        return report(e);
    } catch (const std::bad_alloc&) {
        return report(CMemoryException());
    }
}
