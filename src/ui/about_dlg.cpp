#include "ui/about_dlg.h"

#include "ui/res/resources.h"

CAboutDlg::CAboutDlg() : CDialog(GetDialogTemplate(IDD)) {}

CAboutDlg::~CAboutDlg() = default;

const AFX_MSGMAP* CAboutDlg::GetMessageMap() const
{
    // No entries of its own: OK and Cancel are the dialog's.
    static const AFX_MSGMAP messageMap{CDialog::GetThisMessageMap(), nullptr, 0};
    return &messageMap;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
}
