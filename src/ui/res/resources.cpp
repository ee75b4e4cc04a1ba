#include "ui/res/resources.h"

#include <iterator>

#include "kit/translate.h"

namespace {

// The main window, IDD_SEARCH_DIALOG. The template order is the tab order. Its texts are marked for
// the catalogues in the context the template names, in which the window layer translates them.
constexpr CDlgItemTemplate kSearchDialogItems[] = {
    {CDlgItemClass::edit, IDC_SEARCH_EDIT, "", 7, 15, 82, 14, 0x50810080, 0, 0,
     TV_TEXT("CFolderSearchDlg", "Folder to find")},
    {CDlgItemClass::button, IDC_FIND, TV_TEXT("CFolderSearchDlg", "Find"), 128, 15, 50, 14, 0x50010001, 0, 0},
    {CDlgItemClass::button, IDCANCEL, TV_TEXT("CFolderSearchDlg", "Exit"), 128, 40, 50, 14, 0x50010000, 0, 0},
    {CDlgItemClass::button, IDC_RELOAD, TV_TEXT("CFolderSearchDlg", "Reload"), 7, 40, 50, 14, 0x50010000, 0, 0},
    {CDlgItemClass::staticText, IDC_STATUS, "", 63, 43, 53, 8, 0x50020000, 0, 0, TV_TEXT("CFolderSearchDlg", "Status"),
     true},
    {CDlgItemClass::button, IDC_ABOUT, TV_TEXT("CFolderSearchDlg", "About..."), 128, 62, 50, 14, 0x50010000, 0, 0},
    {CDlgItemClass::button, IDC_STOP, TV_TEXT("CFolderSearchDlg", "Stop"), 7, 62, 50, 14, 0x58010000, 0, 0},
};

// WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WS_EX_APPWINDOW.
constexpr CDialogTemplate kSearchDialog = {
    IDD_SEARCH_DIALOG,
    "Tarnvale",
    0,
    0,
    185,
    90,
    0x90C800C0,
    0x00040000,
    8,
    "MS Sans Serif",
    kSearchDialogItems,
    std::size(kSearchDialogItems),
    "CFolderSearchDlg",
};

// The About box, IDD_ABOUTBOX. OK is its only tab stop.
constexpr CDlgItemTemplate kAboutBoxItems[] = {
    {CDlgItemClass::staticText, IDC_STATIC, "", 11, 17, 20, 20, 0x50000003, 0, IDR_MAINFRAME,
     TV_TEXT("CAboutDlg", "Tarnvale icon")},
    {CDlgItemClass::staticText, IDC_STATIC, TV_TEXT("CAboutDlg", "Tarnvale Version 1.0"), 40, 10, 119, 8, 0x50020080, 0,
     0},
    {CDlgItemClass::staticText, IDC_STATIC, TV_TEXT("CAboutDlg", "Finds folders by name."), 40, 25, 119, 8, 0x50020000,
     0, 0},
    {CDlgItemClass::button, IDOK, TV_TEXT("CAboutDlg", "OK"), 178, 7, 32, 14, 0x50030001, 0, 0},
};

// WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT; not visible until run.
constexpr CDialogTemplate kAboutBox = {
    IDD_ABOUTBOX,
    TV_TEXT("CAboutDlg", "About Tarnvale"),
    0,
    0,
    217,
    55,
    0x80C800C0,
    0,
    8,
    "MS Sans Serif",
    kAboutBoxItems,
    std::size(kAboutBoxItems),
    "CAboutDlg",
};

struct CStringResource {
    UINT nID;
    LPCTSTR pszText;
};

constexpr CStringResource kStrings[] = {
    {IDS_ABOUTBOX, TV_TEXT("CFolderSearchDlg", "&About Tarnvale...")},
};

}  // namespace

const CDialogTemplate& GetDialogTemplate(UINT nIDTemplate)
{
    // Any identifier but IDD_ABOUTBOX yields the main window's template, so a third dialog needs a
    // case of its own here. The reference stays valid for the whole run, as both templates are
    // static.
    return nIDTemplate == IDD_ABOUTBOX ? kAboutBox : kSearchDialog;
}

CString LoadResourceString(UINT nID)
{
    for (const CStringResource& str : kStrings)
        if (str.nID == nID) return LookUpText("CFolderSearchDlg", str.pszText);
    return CString();
}
