// The application: its whole life is the main window, run modally.
#pragma once

#include "kit/win/winapp.h"

class CFolderSearchApp : public CWinApp {
public:
    CFolderSearchApp();
    ~CFolderSearchApp() override;

    BOOL InitInstance() override;

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
};

extern CFolderSearchApp theApp;

// The program's entry: runs the application with the process's command line (which it ignores)
// and returns the exit code. main() only calls this, so a test can run the whole program.
int TarnvaleMain(int argc, char** argv);
