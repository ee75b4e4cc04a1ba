// Not a test: draws the main window and the About box and writes them as PNG files for the
// documentation. scripts/screenshots.sh runs it under a virtual X server.
// Usage: ui_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "index/folder_index.h"
#include "kit/thread.h"
#include "support/win_test_support.h"
#include "kit/win/winapp.h"
#include "ui/about_dlg.h"
#include "ui/folder_search_dlg.h"
#include "ui_test_support.h"

using namespace ui_test;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    CTestEnvironment env;
    QApplication app(argc, argv);
    CWinApp winApp;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    g_folderIndex.RemoveAll();
    SaveFolderIndex();  // an empty store: the window opens idle

    bool bOk = true;
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    RunModalForTest(dlg, [&] {
        QWidget* pMain = dlg.GetSafeHwnd();
        bOk &= QTest::qWaitForWindowExposed(pMain);
        QTest::keyClicks(Item(dlg, IDC_SEARCH_EDIT), "photos 2019");
        QTest::qWait(200);
        bOk &= pMain->grab().save(out.filePath("main-window.png"));
        CAboutDlg about;
        RunModalForTest(about, [&] {
            bOk &= QTest::qWaitForWindowExposed(about.GetSafeHwnd());
            QTest::qWait(200);
            bOk &= about.GetSafeHwnd()->grab().save(out.filePath("about-box.png"));
        });
    });
    AfxGetThread()->m_pMainWnd = nullptr;
    return bOk ? 0 : 1;
}
