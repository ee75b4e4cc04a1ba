#include "kit/win/winapp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include <QApplication>

#include "kit/helper_thread.h"
#include "kit/shell.h"
#include "kit/win/msgbox.h"
#include "kit/win/platform.h"

CString AfxGetModulePath()
{
    std::string strPath(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", strPath.data(), strPath.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= strPath.size()) return CString();
    strPath.resize(static_cast<std::size_t>(n));
    return CString(std::move(strPath));
}

int CWinApp::Run()
{
    QApplication::exec();
    return ExitInstance();
}

void CWinApp::OnHelp()
{
    if (!OpenInDesktop(m_strHelpFilePath.Str())) AfxMessageBox("Failed to launch help.");
}

namespace {

// Whether a thread can be started now: one is, and it ends at once.
bool CanStartThread()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

int AfxWinMain(int argc, char** argv)
{
    // The program is given nothing on its command line: Qt gets the program's name alone, so
    // that options it would take (-platform, -style, -reverse, -display, ...) change nothing.
    // Qt keeps both for the application's life.
    static char szProgram[] = "tarnvale";
    static char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : szProgram, nullptr};
    static int nQtArgc = 1;
    std::unique_ptr<QApplication> pQtApp;
    if (QCoreApplication::instance() == nullptr) {
        // Qt's session-bus connection (behind its accessibility bridge and desktop services)
        // runs on a thread of its own, and Qt waits for that thread for ever when it cannot be
        // started: a process that cannot start one says so and ends before Qt begins.
        if (!CanStartThread()) {
            const char* pszSlash = std::strrchr(qtArgv[0], '/');
            std::fprintf(stderr, "%s: %s\n", pszSlash != nullptr ? pszSlash + 1 : qtArgv[0],
                         DescribeThreadStartFailure().GetString());
            return 1;
        }
        pQtApp = std::make_unique<QApplication>(nQtArgc, qtArgv);
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;
    // Desktops match the running program to its desktop entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(pApp->m_strAppName.GetString()));
    return pApp->InitInstance() ? pApp->Run() : pApp->ExitInstance();
}
