// The application: its whole life is the main window, run modally.
#pragma once

#include "kit/win/winapp.h"

class CFolderSearchApp : public CWinApp {
public:
    CFolderSearchApp();
    ~CFolderSearchApp() override;

    BOOL InitInstance() override;

    // The search field's text when the window opens (--search, app/command_line.h).
    CString m_strStartSearch;

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
};

// The application: one per process, as the window layer requires (CWinApp registers it for
// AfxGetApp). Made before main and gone after it returns, between g_folderIndex's making and
// going; used on the thread that runs the windows only. TarnvaleMain sets what it starts with.
extern CFolderSearchApp theApp;

// The program's entry: runs the application with the process's command line (of which it takes
// only --search) and returns the exit code. main() only calls this, so a test can run the whole program.
int TarnvaleMain(int argc, char** argv);
