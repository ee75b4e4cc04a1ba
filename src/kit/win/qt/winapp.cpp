#include "kit/win/winapp.h"

#include <memory>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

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
    // life.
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

void CWinApp::OnHelp()
{
    if (!OpenInDesktop(m_strHelpFilePath.Str())) AfxMessageBox(TranslateText("CWinApp", "Failed to launch help."));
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
    InstallQtCatalogue();
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return -1;
    // Desktops match the running program to its desktop entry, and so to its icon, by this.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(pApp->m_strAppName.GetString()));
    return pApp->InitInstance() ? pApp->Run() : pApp->ExitInstance();
}
