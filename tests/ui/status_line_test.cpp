// The main window's status line when the root being walked is too long for it: it keeps its place
// and size, shows "Scanning " with the end of the root behind an ellipsis, and has the whole text
// as its tooltip; a root that fits is shown whole, without a tooltip.
#include <QtTest>

#include <QAccessible>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "../common/worker_hold.h"
#include "index/folder_index.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/win/qt/static_text.h"
#include "kit/win/winapp.h"
#include "scan/worker.h"
#include "support/scan_hooks.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"
#include "ui/folder_search_dlg.h"
#include "ui_test_support.h"

using namespace ui_test;

namespace {

const QString kEllipsis = QString(QChar(0x2026));

CStaticText* StatusLine(CFolderSearchDlg& dlg)
{
    return dynamic_cast<CStaticText*>(Item(dlg, IDC_STATUS));
}

// The tooltip as a pointer resting on the control brings it up.
QString ToolTipShown(QWidget* pControl)
{
    const QPoint at = pControl->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, pControl->mapToGlobal(at));
    QApplication::sendEvent(pControl, &help);
    const QString strShown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return "(does not go)";
    return strShown;
}

// What the status line shows for strText: the whole text when it fits; else "Scanning ", the
// ellipsis and the longest end of the root that fits. Always in the template's place.
void CheckShown(CFolderSearchDlg& dlg, const QString& strText)
{
    CStaticText* pStatus = StatusLine(dlg);
    QVERIFY(pStatus != nullptr);
    const CRect place = AfxMapDialogUnits(63, 43, 53, 8);
    QCOMPARE(pStatus->geometry(), QRect(place.left, place.top, place.Width(), place.Height()));
    QCOMPARE(QString::fromUtf8(dlg.GetDlgItem(IDC_STATUS)->GetWindowText().GetString()), strText);
    QCOMPARE(pStatus->text(), strText);
    // A screen reader reads the whole text, or the line's name while it is empty.
    QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(pStatus);
    QVERIFY(pAccessible != nullptr);
    QCOMPARE(pAccessible->text(QAccessible::Name), strText.isEmpty() ? QString("Status") : strText);
    const QFontMetrics metrics = pStatus->fontMetrics();
    const int nWidth = pStatus->width();
    const QString strShown = pStatus->ShownText();
    if (metrics.horizontalAdvance(strText) <= nWidth) {
        QCOMPARE(strShown, strText);
        QCOMPARE(pStatus->toolTip(), QString());
        QCOMPARE(ToolTipShown(pStatus), QString());
        return;
    }
    const QString strHead = "Scanning " + kEllipsis;
    QVERIFY2(strShown.startsWith(strHead), qPrintable(strShown));
    const QString strEnd = strShown.mid(strHead.size());
    QVERIFY2(!strEnd.isEmpty() && strText.endsWith(strEnd), qPrintable(strShown));
    QVERIFY2(metrics.horizontalAdvance(strShown) <= nWidth, qPrintable(strShown));
    // One more character of the root would not fit.
    const QChar chBefore = strText.at(strText.size() - strEnd.size() - 1);
    QVERIFY2(metrics.horizontalAdvance(strHead + chBefore + strEnd) > nWidth, qPrintable(strShown));
    QCOMPARE(pStatus->toolTip(), strText);
    QCOMPARE(ToolTipShown(pStatus), strText);
}

}  // namespace

class StatusLineTest : public QObject {
    Q_OBJECT

    void RunMain(CFolderSearchDlg& dlg, const std::function<void()>& fn)
    {
        AfxGetThread()->m_pMainWnd = &dlg;
        RunModalForTest(dlg, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(dlg.GetSafeHwnd()));
            fn();
        });
        AfxGetThread()->m_pMainWnd = nullptr;
    }

private slots:
    void init()
    {
        g_folderIndex.RemoveAll();
        SaveFolderIndex();  // the window opens idle; each test starts its own scan
    }

    void cleanup()
    {
        QVERIFY(AfxWaitForWorkers(std::chrono::seconds(30)) == CWorkerWait::allEnded);
        ResetVolumeTableForTesting();
        g_folderIndex.RemoveAll();
    }

    // The worker's own text while it walks a long mount point (which the fixture table holds
    // without the folder existing, so the walk lists nothing).
    void aLongRootShowsItsEndAndHasTheWholeTextAsTooltip()
    {
        const std::string strRoot = "/mnt/tv fix2 long mount name";
        SetVolumeTableForTesting("30 1 8:1 / /mnt/tv\\040fix2\\040long\\040mount\\040name rw - ext4 /dev/sda1 rw\n",
                                 [](dev_t, const std::string&) { return false; });
        CFolderSearchDlg dlg;
        CWorkerHold hold(CScanStep::beforeStopRead);
        RunMain(dlg, [&] {
            QTest::mouseClick(Item(dlg, IDC_RELOAD), Qt::LeftButton);
            QTRY_VERIFY(hold.Reached());
            QTRY_COMPARE(StatusLine(dlg)->text(), QString::fromStdString("Scanning " + strRoot));
            CheckShown(dlg, QString::fromStdString("Scanning " + strRoot));
            hold.Release();
            QTRY_VERIFY(Item(dlg, IDC_FIND)->isEnabled());
            CheckShown(dlg, QString());
        });
    }

    // "/" fits: shown whole, no tooltip. The walk is stopped before it lists anything.
    void aRootThatFitsIsShownWhole()
    {
        SetVolumeTableForTesting("30 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
                                 [](dev_t, const std::string&) { return false; });
        CFolderSearchDlg dlg;
        CWorkerHold hold(CScanStep::beforeStopRead);
        RunMain(dlg, [&] {
            QTest::mouseClick(Item(dlg, IDC_RELOAD), Qt::LeftButton);
            QTRY_VERIFY(hold.Reached());
            QTRY_COMPARE(StatusLine(dlg)->text(), QString("Scanning /"));
            CheckShown(dlg, "Scanning /");
            QTest::mouseClick(Item(dlg, IDC_STOP), Qt::LeftButton);
            hold.Release();
            QTRY_VERIFY(Item(dlg, IDC_FIND)->isEnabled());
        });
    }

    // Texts one after the other, as the worker sets them: a shortened text's tooltip goes when a
    // text that fits follows; a root without a space, and one that is one long word, keep their
    // end too.
    void eachTextIsShortenedOnItsOwn()
    {
        CFolderSearchDlg dlg;
        RunMain(dlg, [&] {
            const QStringList texts = {
                "Scanning /mnt/tv fix2 long mount name",
                "Scanning /",
                "Scanning /srv/an-exceedingly-long-mount-point-without-blanks",
                "Scanning /mnt/\xc3\x9c"
                "bersicht \xe6\x96\x87\xe4\xbb\xb6\xe5\xa4\xb9 \xf0\x9f\x93\x81 Ablage",
                "",
            };
            for (const QString& strText : texts) {
                GetMainWndScanView().SetStatusText(strText.toUtf8().constData());
                CheckShown(dlg, strText);
            }
        });
    }

    // A screen reader takes the status line for a status bar, named and read as its text; that
    // it hears each change (a text change, which it presents for a status bar, rather than only
    // a new name) is seen over AT-SPI (tests/app/accessibility_check.py): under the offscreen
    // platform Qt tells no tool anything.
    void aScreenReaderTakesTheStatusLineForAStatusBar()
    {
        CFolderSearchDlg dlg;
        RunMain(dlg, [&] {
            QAccessibleInterface* pAccessible = QAccessible::queryAccessibleInterface(StatusLine(dlg));
            QVERIFY(pAccessible != nullptr);
            QCOMPARE(pAccessible->role(), QAccessible::StatusBar);
            QAccessibleTextInterface* pText = pAccessible->textInterface();
            QVERIFY(pText != nullptr);
            for (const QString& strText : {QString("Scanning /mnt/tv fix2 long mount name"), QString()}) {
                GetMainWndScanView().SetStatusText(strText.toUtf8().constData());
                QCOMPARE(pText->characterCount(), int(strText.size()));
                QCOMPARE(pText->text(0, pText->characterCount()), strText);
                QCOMPARE(pAccessible->text(QAccessible::Name), strText.isEmpty() ? QString("Status") : strText);
            }
        });
    }

    // A larger desktop font: the control grows with its dialog units and shortens to its new width.
    void aLargerFontShortensToTheLargerLine()
    {
        const QFont saved = QApplication::font();
        QFont large = saved;
        large.setPointSizeF(saved.pointSizeF() * 2);
        QApplication::setFont(large);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&] {
            GetMainWndScanView().SetStatusText("Scanning /mnt/tv fix2 long mount name");
            CheckShown(dlg, "Scanning /mnt/tv fix2 long mount name");
        });
        QApplication::setFont(saved);
    }
};

int main(int argc, char** argv)
{
    CTestEnvironment env;
    QApplication app(argc, argv);
    CWinApp winApp;
    StatusLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "status_line_test.moc"
