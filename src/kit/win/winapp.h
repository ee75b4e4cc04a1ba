// The application object and the program's start.
#pragma once

#include "kit/cstring.h"
#include "kit/types.h"
#include "kit/win/cmdtarget.h"
#include "kit/wnd.h"

class CWinApp : public CWinThread, public CCmdTarget {
public:
    // Makes this object the application and the thread object of the constructing thread (the
    // user-interface thread). Without a name, the title is taken from the executable's file name.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Runs once, on the user-interface thread. TRUE lets the message loop (Run) follow.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // The box of AfxMessageBox: captioned with the title, by the message box rules.
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // ID_HELP: "Failed to launch help." only when the help cannot be shown. On Windows, the
    // help engine at the active dialog's context (WinHelp), the box when that call fails. On
    // Linux, the help file to the desktop's opener when it exists, else the manual page named
    // after the title (man:TITLE), the box when no opener starts or, for the manual page, when
    // the opener ends in failure (told once it has ended).
    void OnHelp();

    CString m_strAppName;       // the title: the executable's file name up to its last "."
    CString m_strHelpFilePath;  // the executable's path so shortened, with ".HLP"
};

CWinApp* AfxGetApp();

// The toolkit's start: a Qt application (unless one exists already), then the application
// object's InitInstance, and Run or ExitInstance after it. The command line is ignored: Qt is
// given the program's name (argv[0]) alone. Returns the exit code.
int AfxWinMain(int argc, char** argv);

// Qt's own catalogue (the message boxes' standard buttons, the edit field's menu) in the
// language of the user's catalogue (kit/translate.h), installed into the Qt application, which
// must exist; nothing for English. AfxWinMain does it. Linux.
void InstallQtCatalogue();

// The title and the help file for an executable's path: /usr/bin/tarnvale gives "tarnvale" and
// "/usr/bin/tarnvale.HLP". Only the file name loses its part from the last ".": a dot in a
// folder's name stays.
void AfxGetModuleNames(const CString& strModulePath, CString* pstrTitle, CString* pstrHelpFile);
