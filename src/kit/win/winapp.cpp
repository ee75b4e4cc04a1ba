#include "kit/win/winapp.h"

#include <memory>
#include <string>

#include <unistd.h>

#include <QApplication>

#include "kit/shell.h"
#include "kit/win/msgbox.h"

namespace {

CWinApp* g_pApp = nullptr;

CString ModulePath()
{
    std::string strPath(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", strPath.data(), strPath.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= strPath.size()) return CString();
    strPath.resize(static_cast<std::size_t>(n));
    return CString(std::move(strPath));
}

}  // namespace

void AfxGetModuleNames(const CString& strModulePath, CString* pstrTitle, CString* pstrHelpFile)
{
    const std::string& strPath = strModulePath.Str();
    const std::size_t nNameAt = strPath.rfind('/') == std::string::npos ? 0 : strPath.rfind('/') + 1;
    std::size_t nDot = strPath.rfind('.');
    if (nDot == std::string::npos || nDot < nNameAt) nDot = strPath.size();
    *pstrTitle = CString(strPath.substr(nNameAt, nDot - nNameAt));
    *pstrHelpFile = CString(strPath.substr(0, nDot) + ".HLP");
}

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    g_pApp = this;
    AfxSetThread(this);
    AfxGetModuleNames(ModulePath(), &m_strAppName, &m_strHelpFilePath);
    if (lpszAppName != nullptr) m_strAppName = lpszAppName;
}

CWinApp::~CWinApp()
{
    if (AfxGetThread() == this) AfxSetThread(nullptr);
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    return AfxShowMessageBox(lpszPrompt, m_strAppName, nType);
}

void CWinApp::OnHelp()
{
    if (!OpenInDesktop(m_strHelpFilePath.Str())) AfxMessageBox("Failed to launch help.");
}

int AfxWinMain(int argc, char** argv)
{
    // The program is given nothing on its command line: Qt gets the program's name alone, so
    // that options it would take (-platform, -style, -reverse, -display, ...) change nothing.
    // Qt keeps both for the application's life.
    static char szProgram[] = "tarnvale";
    static char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : szProgram, nullptr};
    static int nQtArgc = 1;
    std::unique_ptr<QApplication> pQtApp;
    if (QCoreApplication::instance() == nullptr) pQtApp = std::make_unique<QApplication>(nQtArgc, qtArgv);
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;
    // Desktops match the running program to its desktop entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(pApp->m_strAppName.GetString()));
    return pApp->InitInstance() ? pApp->Run() : pApp->ExitInstance();
}
