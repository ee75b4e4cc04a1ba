// Dialogs built from templates held as data, and the data exchange between a dialog's controls
// and its members.
//
// Places and sizes in a template are dialog units of the desktop's default UI font: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an eighth
// of its line height. Every control and the client area of the window go through that one
// mapping, so the layout keeps its proportions under any font.
//
// The keyboard works as in any dialog: Tab and Shift+Tab walk the enabled tab stops in template
// order, wrapping; Enter presses the push button that has the focus, or else the default push
// button unless it is disabled; Escape, the title bar's close button and Close on the system
// menu give IDCANCEL; F1 gives ID_HELP. The window has a fixed size and no minimise or maximise
// button.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/cstring.h"
#include "kit/types.h"
#include "kit/win/widget_wnd.h"

inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;  // a top-level window of its own in the task bar
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD ES_LEFT = 0x00000000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x00000080;
inline constexpr DWORD BS_PUSHBUTTON = 0x00000000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
inline constexpr DWORD BS_TYPEMASK = 0x0000000F;
inline constexpr DWORD SS_LEFT = 0x00000000;
inline constexpr DWORD SS_ICON = 0x00000003;
inline constexpr DWORD SS_TYPEMASK = 0x0000001F;
inline constexpr DWORD SS_NOPREFIX = 0x00000080;

enum class CDlgItemClass { edit, button, staticText };

struct CDlgItemTemplate {
    CDlgItemClass itemClass;
    int nID;          // -1 for none
    LPCTSTR pszText;  // "" for none
    short x, y, cx, cy;
    DWORD dwStyle;
    DWORD dwExStyle;
    UINT nIconID;  // an SS_ICON static: the icon group it shows, at the icon's own size
    // What a screen reader calls a control whose text does not name it (an edit field, an icon;
    // a static text while its text is empty); nullptr for one its text names.
    LPCTSTR pszAccessibleName = nullptr;
    // A static text that is the window's status line: screen readers take it for one and hear
    // its changes (Linux; the Windows layer shows it as any static text).
    bool bStatusLine = false;
};

struct CDialogTemplate {
    UINT nID;
    LPCTSTR pszCaption;
    short x, y, cx, cy;  // cx, cy: the client area
    DWORD dwStyle;
    DWORD dwExStyle;
    // The font the template names. Windows use the desktop's UI font instead; the name is kept
    // with the rest of the template.
    int nPointSize;
    LPCTSTR pszFaceName;
    const CDlgItemTemplate* pItems;
    std::size_t nItems;
    // The catalogue context of the caption's, the items' texts' and their accessible names'
    // translations (kit/translate.h); nullptr: shown as they stand.
    LPCTSTR pszTextContext = nullptr;
};

// Pixels per 4 horizontal units (the average width of the 52 Latin letters, rounded) and per 8
// vertical units (the line height), of the desktop's default UI font.
struct CDialogBaseUnits {
    int cx;
    int cy;
};
CDialogBaseUnits AfxGetDialogBaseUnits();

// A rectangle in dialog units as pixels: its corner and its size are each mapped, rounded to
// the nearest pixel.
CRect AfxMapDialogUnits(int x, int y, int cx, int cy);

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: from the controls into the members
    CDialog* m_pDlgWnd;
};

// The control's text, exactly as it stands, to or from value.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWidgetWnd {
public:
    // The template must outlive the dialog. Without a parent, a modal run takes the main
    // window's last active popup as its owner (none for the main window itself).
    explicit CDialog(const CDialogTemplate& dlgTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Creates the window from the template, initialises it (OnInitDialog), centres it (over its
    // owner, or on the screen's available area, kept inside that area), shows it and runs it
    // modally until EndDialog. Destroys the window and returns EndDialog's result.
    virtual int DoModal();
    void EndDialog(int nResult);

    // Runs DoDataExchange: TRUE from the controls into the members, FALSE the other way.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    const CDialogTemplate& GetTemplate() const { return m_template; }

protected:
    // Moves the members into the controls. TRUE gives the focus to the first tab stop.
    virtual BOOL OnInitDialog();
    // IDOK: takes the data from the controls and ends with IDOK.
    virtual void OnOK();
    // IDCANCEL: ends with IDCANCEL.
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);

    const AFX_MSGMAP* GetMessageMap() const override { return GetThisMessageMap(); }
    static const AFX_MSGMAP* GetThisMessageMap();
    LRESULT DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

private:
    friend struct CDialogAccess;  // the platform's side of the dialog
    void CreateFromTemplate(HWND hOwner);
    void SetFirstTabStopFocus();
    void CenterWindow(HWND hOwner);

    const CDialogTemplate& m_template;
    CWnd* m_pParentWnd;
    std::vector<HWND> m_tabStops;  // of the window while it exists, in template order (Linux)
    int m_nResult = -1;
    bool m_bEnded = false;
};
