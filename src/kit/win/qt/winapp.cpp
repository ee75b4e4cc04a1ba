#include "kit/win/winapp.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "kit/helper_thread.h"
#include "kit/shell.h"
#include "kit/translate.h"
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

void InstallQtCatalogue()
{
    // Read now, while memory is still there for it: the report of exhausted memory is told in
    // the user's language too.
    const CCatalogue& catalogue = GetUserCatalogue();
    if (catalogue.m_strLanguage.empty()) return;
    // Qt's own texts (the message boxes' standard buttons, the edit field's menu) in the same
    // language as the program's, or in English. Qt keeps the translator for the application's
    // life, and so the process does: made on the first call, on the thread that runs Qt's
    // application object (the only one that calls this), and used by Qt on that thread alone.
    static QTranslator s_qtTranslator;
    if (s_qtTranslator.isEmpty() &&
        s_qtTranslator.load(QStringLiteral("qtbase_") + QString::fromStdString(catalogue.m_strLanguage),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&s_qtTranslator);
}

int CWinApp::Run()
{
    QApplication::exec();
    return ExitInstance();
}

namespace {

// Where a failure the help's opener reports at its end is told: the application's Qt object,
// on its thread, while it exists (nullptr once it is going).
struct CHelpReceiver {
    std::mutex mutex;
    QObject* pApp = nullptr;
};

constexpr const char* kHelpFailed = TV_TEXT("CWinApp", "Failed to launch help.");

}  // namespace

void CWinApp::OnHelp()
{
    // The help file beside the program when there is one; else, as none comes with the program,
    // its manual page (named after it, as the help file is), which the desktop's opener hands
    // to its help viewer.
    if (::access(m_strHelpFilePath.GetString(), F_OK) == 0) {
        if (!OpenInDesktop(m_strHelpFilePath.Str())) AfxMessageBox(LookUpText("CWinApp", kHelpFailed));
        return;
    }
    auto pReceiver = std::make_shared<CHelpReceiver>();
    pReceiver->pApp = QCoreApplication::instance();
    if (pReceiver->pApp != nullptr)
        QObject::connect(pReceiver->pApp, &QObject::destroyed, [pReceiver] {
            std::lock_guard lock(pReceiver->mutex);
            pReceiver->pApp = nullptr;
        });
    const bool bStarted = OpenUriInDesktop("man:" + m_strAppName.Str(), [pReceiver](bool bSucceeded) {
        if (bSucceeded) return;
        std::lock_guard lock(pReceiver->mutex);
        if (pReceiver->pApp != nullptr)
            QMetaObject::invokeMethod(
                pReceiver->pApp, [] { AfxMessageBox(LookUpText("CWinApp", kHelpFailed)); }, Qt::QueuedConnection);
    });
    if (!bStarted) AfxMessageBox(LookUpText("CWinApp", kHelpFailed));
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
    // Qt keeps both for the application's life: they are declared before it, so they outlive it.
    char szProgram[] = "tarnvale";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : szProgram, nullptr};
    int nQtArgc = 1;
    std::unique_ptr<QApplication> pQtApp;
    if (QCoreApplication::instance() == nullptr) {
        // Qt's session-bus connection (behind its accessibility bridge and desktop services)
        // runs on a thread of its own, and Qt waits for that thread for ever when it cannot be
        // started: a process that cannot start one says so and ends before Qt begins.
        if (!CanStartThread()) {
            const char* pszSlash = std::strrchr(qtArgv[0], '/');
            std::fprintf(stderr, "%s: %s\n", pszSlash != nullptr ? pszSlash + 1 : qtArgv[0],
                         DescribeThreadStartFailure().c_str());
            return 1;
        }
        pQtApp = std::make_unique<QApplication>(nQtArgc, qtArgv);
    }
    InstallQtCatalogue();
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;
    // Desktops match the running program to its desktop entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(pApp->m_strAppName.GetString()));
    return pApp->InitInstance() ? pApp->Run() : pApp->ExitInstance();
}
