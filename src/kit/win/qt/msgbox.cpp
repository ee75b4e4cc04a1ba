/*
 * Shows message boxes through Qt: AfxShowMessageBox translates the MB_ type into an icon and
 * buttons, finds the owner, and hands the finished box to AfxRunMessageBox. AfxGetSafeOwner also
 * serves modal dialogs that have no parent window. AfxResultOfMessageBox translates Qt's button
 * back into an ID value.
 */
#include "kit/win/msgbox.h"

#include <new>
#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "kit/win/platform.h"
#include "kit/win/widget_wnd.h"
#include "kit/win/winapp.h"

namespace {

bool IsOwnedBy(const QWidget* pWidget, const QWidget* pOwner)
{
    // The walk starts at the widget itself, so a widget counts as owned by itself; a null pWidget
    // gives false.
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
    // Button types without a case of their own get a single OK button.
    default: return QMessageBox::Ok;
    }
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

HWND AfxGetSafeOwner()
{
    auto* pMain = dynamic_cast<CWidgetWnd*>(AfxGetMainWnd());
    QWidget* hMain = pMain != nullptr ? pMain->GetSafeHwnd() : nullptr;
    if (hMain == nullptr) return nullptr;
    QWidget* pModal = QApplication::activeModalWidget();
    // A modal widget outside the main window's parent chain is not taken; the main window is the
    // owner then.
    if (pModal != nullptr && IsOwnedBy(pModal, hMain)) return pModal;
    return hMain;
}

int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // Must come before the icon is chosen: MB_YESNO, 0x04, becomes 0x34 here and so gets the
    // warning icon.
    nType = AfxApplyIconRule(nType);
    QPointer<QWidget> pOwner = AfxGetSafeOwner();
    QMessageBox box(QtIcon(nType), QString::fromUtf8(lpszCaption), QString::fromUtf8(lpszText), QtButtons(nType),
                    pOwner);
    // The text is the program's or a path or term the user typed: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);

    // The box lives on this stack frame, so its address must not be kept beyond the call.
    return AfxRunMessageBox(CMessageBoxSeen{CString(lpszCaption), CString(lpszText), nType, pOwner, &box});
}
