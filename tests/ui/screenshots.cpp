// Not a test: draws the main window, the About box, the main window scanning a long mount point
// with the status line's tooltip up, and the application icon at each of its sizes, and writes
// them as PNG files for the documentation.
// scripts/screenshots.sh runs it under a virtual X server.
// Usage: ui_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

#include "../common/worker_hold.h"
#include "index/folder_index.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/win/gdi.h"
#include "kit/win/winapp.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"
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

    // A scan held at its first folder, a mount point too long for the status line (the fixture
    // table needs no such folder), and the pointer resting on the line.
    SetVolumeTableForTesting("30 1 8:1 / /mnt/tv\\040fix2\\040long\\040mount\\040name rw - ext4 /dev/sda1 rw\n",
                             [](dev_t, const std::string&) { return false; });
    {
        CFolderSearchDlg scanning;
        CWorkerHold hold(CScanStep::beforeStopRead);
        AfxGetThread()->m_pMainWnd = &scanning;
        RunModalForTest(scanning, [&] {
            QWidget* pMain = scanning.GetSafeHwnd();
            bOk &= QTest::qWaitForWindowExposed(pMain);
            QTest::mouseClick(Item(scanning, IDC_RELOAD), Qt::LeftButton);
            QWidget* pStatus = Item(scanning, IDC_STATUS);
            bOk &= QTest::qWaitFor([&] { return hold.Reached() && !pStatus->toolTip().isEmpty(); });
            const QPoint at(pStatus->width() / 2, pStatus->height() / 2);
            QHelpEvent help(QEvent::ToolTip, at, pStatus->mapToGlobal(at));
            QApplication::sendEvent(pStatus, &help);
            QTest::qWait(300);
            // The window and the tooltip drawn where they stand, on a transparent ground.
            QList<QWidget*> shown{pMain};
            for (QWidget* pTop : QApplication::topLevelWidgets())
                if (pTop->isVisible() && pTop->inherits("QTipLabel")) shown.push_back(pTop);
            bOk &= shown.size() == 2;
            QRect area;
            for (QWidget* pWidget : shown) area |= pWidget->geometry();
            QPixmap shot(area.size());
            shot.fill(Qt::transparent);
            QPainter painter(&shot);
            for (QWidget* pWidget : shown)
                painter.drawPixmap(pWidget->geometry().topLeft() - area.topLeft(), pWidget->grab());
            painter.end();
            bOk &= shot.save(out.filePath("status-line.png"));
            QToolTip::hideText();
            scanning.m_bStop.request_stop();  // nothing is walked
            hold.Release();
            bOk &= QTest::qWaitFor([&] { return Item(scanning, IDC_FIND)->isEnabled(); });
        });
        AfxGetThread()->m_pMainWnd = nullptr;
    }
    ResetVolumeTableForTesting();

    // The application icon at each size it comes in, smallest first, side by side on their
    // bottom line, as the window and the desktop take them.
    if (HICON hIcon = LoadIcon(IDR_MAINFRAME)) {
        QList<QSize> sizes = hIcon->availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
        constexpr int nGap = 16;
        int nWidth = -nGap, nHeight = 0;
        for (const QSize& size : sizes) {
            nWidth += size.width() + nGap;
            nHeight = std::max(nHeight, size.height());
        }
        QPixmap shot(std::max(nWidth, 1), std::max(nHeight, 1));
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        int x = 0;
        for (const QSize& size : sizes) {
            painter.drawPixmap(x, nHeight - size.height(), hIcon->pixmap(size, 1.0));
            x += size.width() + nGap;
        }
        painter.end();
        bOk &= !sizes.isEmpty() && shot.save(out.filePath("icon.png"));
    } else {
        bOk = false;
    }
    return bOk ? 0 : 1;
}
