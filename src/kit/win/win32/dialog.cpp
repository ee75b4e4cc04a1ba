// Dialogs run by the system's dialog manager: DoModal turns the template into the system's
// in-memory dialog template (the extended form when the template has an extended style, else
// the classic one) and runs it with DialogBoxIndirectParamW. Tab order, the default button,
// Escape, the system menu and Close are the dialog manager's own.
#include "kit/win/dialog.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/win/msgbox.h"
#include "kit/win/win32/window_proc.h"
#include "kit/win32/wide.h"

namespace {

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;

// The system's in-memory dialog template, built field by field.
class CTemplateWriter {
public:
    void Word(WORD w) { m_words.push_back(w); }
    void Dword(DWORD dw)
    {
        Word(static_cast<WORD>(dw & 0xFFFF));
        Word(static_cast<WORD>(dw >> 16));
    }
    void Short(short n) { Word(static_cast<WORD>(n)); }
    void Byte2(BYTE lo, BYTE hi) { Word(static_cast<WORD>(lo | (hi << 8))); }
    void Text(LPCTSTR psz)
    {
        for (const wchar_t ch : Widen(psz != nullptr ? psz : "")) Word(static_cast<WORD>(ch));
        Word(0);
    }
    void Ordinal(WORD w)
    {
        Word(0xFFFF);
        Word(w);
    }
    void AlignDword()
    {
        if (m_words.size() % 2 != 0) Word(0);
    }
    std::vector<WORD> Take() { return std::move(m_words); }

private:
    std::vector<WORD> m_words;  // WORD-aligned throughout, as the system wants
};

WORD AtomOf(CDlgItemClass itemClass)
{
    switch (itemClass) {
    case CDlgItemClass::edit: return kEditAtom;
    case CDlgItemClass::button: return kButtonAtom;
    case CDlgItemClass::staticText: return kStaticAtom;
    }
    return kStaticAtom;
}

std::vector<WORD> BuildTemplate(const CDialogTemplate& t)
{
    const bool bExtended = t.dwExStyle != 0;
    CTemplateWriter w;
    if (bExtended) {
        w.Word(1);       // dlgVer
        w.Word(0xFFFF);  // signature
        w.Dword(0);      // helpID
        w.Dword(t.dwExStyle);
        w.Dword(t.dwStyle);
    } else {
        w.Dword(t.dwStyle);
        w.Dword(t.dwExStyle);
    }
    w.Word(static_cast<WORD>(t.nItems));
    w.Short(t.x);
    w.Short(t.y);
    w.Short(t.cx);
    w.Short(t.cy);
    w.Word(0);  // no menu
    w.Word(0);  // the standard dialog class
    w.Text(t.pszCaption);
    if (t.dwStyle & DS_SETFONT) {
        w.Word(static_cast<WORD>(t.nPointSize));
        if (bExtended) {
            w.Word(0);          // weight: the font's normal one
            w.Byte2(FALSE, 1);  // not italic; DEFAULT_CHARSET
        }
        w.Text(t.pszFaceName);
    }
    for (std::size_t i = 0; i < t.nItems; ++i) {
        const CDlgItemTemplate& item = t.pItems[i];
        w.AlignDword();
        if (bExtended) {
            w.Dword(0);  // helpID
            w.Dword(item.dwExStyle);
            w.Dword(item.dwStyle);
        } else {
            w.Dword(item.dwStyle);
            w.Dword(item.dwExStyle);
        }
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        if (bExtended)
            w.Dword(static_cast<DWORD>(item.nID));
        else
            w.Word(static_cast<WORD>(item.nID));
        w.Ordinal(AtomOf(item.itemClass));
        if (item.itemClass == CDlgItemClass::staticText && (item.dwStyle & SS_TYPEMASK) == SS_ICON)
            w.Ordinal(static_cast<WORD>(item.nIconID));  // the icon resource it shows
        else
            w.Text(item.pszText);
        w.Word(0);  // no creation data
    }
    return w.Take();
}

}  // namespace

// The dialog manager's side of CDialog.
struct CDialogAccess {
    static std::vector<WORD> Build(const CDialog& dlg);
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
};

std::vector<WORD> CDialogAccess::Build(const CDialog& dlg)
{
    return BuildTemplate(dlg.m_template);
}

INT_PTR CALLBACK CDialogAccess::DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage != WM_INITDIALOG) return FALSE;
    // WM_INITDIALOG's lParam is the pointer the dialog was created with, carried as an integer.
    auto* pDlg = reinterpret_cast<CDialog*>(lParam);  // NOLINT(performance-no-int-to-ptr)
    pDlg->Attach(hWnd);
    // The controls are the window's children in template order (the dialog manager creates
    // them so, and so their order is the tab order).
    std::size_t i = 0;
    for (HWND hChild = ::GetWindow(hWnd, GW_CHILD); hChild != nullptr && i < pDlg->m_template.nItems;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT), ++i)
        pDlg->AddItem(hChild, pDlg->m_template.pItems[i].nID);
    const LRESULT lResult =
        pDlg->DispatchSystemMessage(WM_INITDIALOG, wParam, lParam, []() -> LRESULT { return TRUE; });
    if (pDlg->GetSafeHwnd() != nullptr) pDlg->CenterWindow(::GetWindow(hWnd, GW_OWNER));
    return lResult;
}

CDialogBaseUnits AfxGetDialogBaseUnits()
{
    // As the dialog manager measures the templates' font, 8-point "MS Sans Serif".
    const HDC hDC = ::GetDC(nullptr);
    const int nHeight = -::MulDiv(8, ::GetDeviceCaps(hDC, LOGPIXELSY), 72);
    const HFONT hFont =
        ::CreateFontW(nHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    const HGDIOBJ hOld = ::SelectObject(hDC, hFont);
    SIZE size{};
    ::GetTextExtentPoint32W(hDC, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(hDC, &tm);
    ::SelectObject(hDC, hOld);
    ::DeleteObject(hFont);
    ::ReleaseDC(nullptr, hDC);
    return CDialogBaseUnits{(size.cx / 26 + 1) / 2, static_cast<int>(tm.tmHeight)};
}

void CDialog::CenterWindow(HWND hOwner)
{
    const HWND hWnd = GetSafeHwnd();
    RECT rcWnd;
    ::GetWindowRect(hWnd, &rcWnd);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromWindow(hOwner != nullptr ? hOwner : hWnd, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT area = mi.rcWork;
    RECT rcCentre = area;
    if (hOwner != nullptr && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner)) ::GetWindowRect(hOwner, &rcCentre);
    const int cx = rcWnd.right - rcWnd.left;
    const int cy = rcWnd.bottom - rcWnd.top;
    int left = (rcCentre.left + rcCentre.right) / 2 - cx / 2;
    int top = (rcCentre.top + rcCentre.bottom) / 2 - cy / 2;
    left = std::max(std::min(left, static_cast<int>(area.right) - cx), static_cast<int>(area.left));
    top = std::max(std::min(top, static_cast<int>(area.bottom) - cy), static_cast<int>(area.top));
    ::SetWindowPos(hWnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CDialog::DoModal()
{
    HWND hOwner = nullptr;
    if (auto* pParent = dynamic_cast<CWidgetWnd*>(m_pParentWnd))
        hOwner = pParent->GetSafeHwnd();
    else
        hOwner = AfxGetSafeOwner();
    m_nResult = -1;
    m_bEnded = false;
    const std::vector<WORD> words = CDialogAccess::Build(*this);
    const INT_PTR nResult =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), hOwner,
                                  &CDialogAccess::DialogProc, reinterpret_cast<LPARAM>(this));
    m_tabStops.clear();
    DestroyWindow();
    return static_cast<int>(nResult);
}

void CDialog::EndDialog(int nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    if (const HWND hWnd = GetSafeHwnd()) ::EndDialog(hWnd, nResult);
}

LRESULT CDialog::DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_HELP:
        // F1: the help command, through the window's and then the application's message map.
        SendMessage(WM_COMMAND, ID_HELP, 0);
        return TRUE;
    default: return CWidgetWnd::DefWindowProc(nMessage, wParam, lParam);
    }
}
