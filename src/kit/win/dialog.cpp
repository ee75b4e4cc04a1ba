// The parts of dialogs that every platform shares: the mapping of dialog units, data exchange
// and the dialog's own commands.
#include "kit/win/dialog.h"

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c)
{
    // The product is widened so that it cannot overflow an int. Division truncates towards zero,
    // so half of c is added away from zero first: 7 * 6 / 4 gives (42 + 2) / 4 = 11. This needs a
    // positive c.
    const long long n = static_cast<long long>(a) * b;
    return static_cast<int>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

}  // namespace

CRect AfxMapDialogUnits(int x, int y, int cx, int cy)
{
    const CDialogBaseUnits units = AfxGetDialogBaseUnits();
    CRect rect;
    rect.left = MulDiv(x, units.cx, 4);
    rect.top = MulDiv(y, units.cy, 8);
    // The size is rounded by itself, so equal sizes get equal pixels at any position. With
    // units.cx 7, x 1 and cx 50 give left 2 and width 88, so right is 90; mapping 51 directly
    // would give 89.
    rect.right = rect.left + MulDiv(cx, units.cx, 4);
    rect.bottom = rect.top + MulDiv(cy, units.cy, 8);
    return rect;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    CWnd* pControl = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    // A missing control leaves value as it was.
    if (pControl == nullptr) return;
    if (pDX->m_bSaveAndValidate)
        value = pControl->GetWindowText();
    else
        pControl->SetWindowText(value);
}

CDialog::CDialog(const CDialogTemplate& dlgTemplate, CWnd* pParentWnd)
    : m_template(dlgTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog() = default;

const AFX_MSGMAP* CDialog::GetThisMessageMap()
{
    // Static because the map keeps a pointer to the entries.
    static const AFX_MSGMAP_ENTRY entries[] = {
        AfxOnCommand<&CDialog::OnOK>(IDOK),
        AfxOnCommand<&CDialog::OnCancel>(IDCANCEL),
    };
    static const AFX_MSGMAP messageMap{CCmdTarget::GetThisMessageMap(), entries, std::size(entries)};
    return &messageMap;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    // An override that skips this call leaves the controls without the members' values.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    // Without UpdateData, the members keep the values they had before the user's edits.
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}
