// Message boxes and the failure report.
//
// Every box is captioned with the application title, owned by the main window's last active
// popup (the main window itself unless one of its popups, such as the About box, is up), and is
// modal. A type without an icon whose buttons are OK, OK and Cancel, Yes and No, or Yes, No and
// Cancel gets the exclamation icon.
#pragma once

#include <new>

#include <functional>

#include "kit/cstring.h"
#include "kit/exceptions.h"
#include "kit/types.h"
#include "kit/win/cmdtarget.h"

#include "kit/win/handles.h"

class QMessageBox;  // the box as built on Linux

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONSTOP = 0x00000010;  // on Linux Qt's critical icon
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;  // on Linux Qt's warning icon
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;

// Shows a box through the application object's DoMessageBox (or by the same rules when there
// is no application object) and returns the button pressed: IDOK, IDCANCEL, IDYES or IDNO.
// Only on the user-interface thread.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// The rules themselves, for CWinApp::DoMessageBox.
int AfxShowMessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);

// The owner a box or a modal dialog takes now: the main window's last active popup; nullptr
// when the thread has no main window with a window.
HWND AfxGetSafeOwner();

// The failure report: runs fn as the handling of message nMessage (lParam as it came with the
// message). A CError, a CUserException or std::bad_alloc escaping fn is reported by its kind (memory
// exhausted: "Out of memory." with the exclamation icon; a user exception: nothing; any other:
// its own text, at most 127 characters, with the stop icon, or else the generic text) and the
// result that stands for the message is returned: for WM_COMMAND TRUE, the generic text being
// "Command failed." when no control sent it and "Internal application error." when one did;
// for WM_PAINT 0 with no report; for any other message 0 and "Internal application error.".
LRESULT AfxCallGuarded(UINT nMessage, LPARAM lParam, const std::function<LRESULT()>& fn);

// The report by the kind of exception, as above, with pszGeneric for an exception without a
// text of its own.
void AfxReportException(const std::exception& e, LPCTSTR pszGeneric);

// Memory exhausted, in the toolkit's spelling: a std::bad_alloc.
class CMemoryException : public std::bad_alloc {};

// A message box as built, about to be run.
struct CMessageBoxSeen {
    CString strCaption;
    CString strText;
    UINT nType;         // after the icon rule
    HWND pOwner;        // nullptr for none
    QMessageBox* pBox;  // valid during the call only; nullptr on Windows, whose box is run by
                        // MessageBoxW
};

// Runs the box modally and returns the button pressed (IDOK, IDCANCEL, IDYES or IDNO). Defined in
// kit/win/msgbox_run.cpp, an object of its own, so that a test program can link a definition
// that records boxes instead of showing them (tests/support/win_test_support.h); the program
// never does.
int AfxRunMessageBox(const CMessageBoxSeen& box);

// The button for the result of QMessageBox::exec (Linux).
int AfxResultOfMessageBox(int nQtButton);
