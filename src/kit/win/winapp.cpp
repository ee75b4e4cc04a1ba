#include "kit/win/winapp.h"

#include <string>

#include "kit/path.h"
#include "kit/win/msgbox.h"
#include "kit/win/platform.h"

namespace {

// The application object (the program's theApp), which registers itself while it is made, before
// main, and leaves when it goes; AfxGetApp reads it on the thread that runs the windows. A worker
// thread reaches the window through its own main-window view (AfxGetMainWnd), never through this.
CWinApp* g_pApp = nullptr;

}  // namespace

void AfxGetModuleNames(const CString& strModulePath, CString* pstrTitle, CString* pstrHelpFile)
{
    const std::string& strPath = strModulePath.Str();
    const std::size_t nSep = strPath.find_last_of(kPathSeparators);
    const std::size_t nNameAt = nSep == std::string::npos ? 0 : nSep + 1;
    std::size_t nDot = strPath.rfind('.');
    // In /opt/a.b/tool the last dot is at 6, before the name at 9, so nothing is cut.
    if (nDot == std::string::npos || nDot < nNameAt) nDot = strPath.size();
    *pstrTitle = CString(strPath.substr(nNameAt, nDot - nNameAt));
    *pstrHelpFile = CString(strPath.substr(0, nDot) + ".HLP");
}

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    g_pApp = this;
    AfxSetThread(this);
    AfxGetModuleNames(AfxGetModulePath(), &m_strAppName, &m_strHelpFilePath);
    if (lpszAppName != nullptr) m_strAppName = lpszAppName;
}

CWinApp::~CWinApp()
{
    if (AfxGetThread() == this) AfxSetThread(nullptr);
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    return AfxShowMessageBox(lpszPrompt, m_strAppName, nType);
}
