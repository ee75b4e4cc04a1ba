// Message boxes are captioned with the executable's file name, whatever the file is called; the
// main window keeps its own caption. This binary runs under two names (see CMakeLists.txt).
#include <QtTest>

#include <QFileInfo>
#include <QLineEdit>

#include "index/folder_index.h"
#include "kit/thread.h"
#include "kit/win/winapp.h"
#include "support/win_test_support.h"
#include "ui/folder_search_dlg.h"
#include "ui_test_support.h"

using namespace ui_test;

class CaptionTest : public QObject {
    Q_OBJECT

private slots:
    void captionIsTheExecutablesName()
    {
        // The expected name comes from the environment, so the program's answer is not compared
        // with one worked out the same way.
        const QString strTitle = qEnvironmentVariable("TV_EXPECTED_TITLE");
        QVERIFY(!strTitle.isEmpty());
        QCOMPARE(QString::fromStdString(AfxGetApp()->m_strAppName.Str()), strTitle);
        QCOMPARE(QString::fromStdString(AfxGetApp()->m_strHelpFilePath.Str()),
                 QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + "/" + strTitle + ".HLP");

        // With no folders stored, the term typed below can match nothing, and the search ends in
        // the one box checked after the run.
        g_folderIndex.RemoveAll();
        SaveFolderIndex();
        // Has to be in place before the dialog runs: the box is answered with IDOK at once instead
        // of waiting for a click.
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        AfxGetThread()->m_pMainWnd = &dlg;
        RunModalForTest(dlg, [&] {
            // The window's caption is the same fixed text under either name of the binary.
            QCOMPARE(dlg.GetSafeHwnd()->windowTitle(), QString("Tarnvale"));
            QTest::keyClicks(Item(dlg, 1000), "zzzq");
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Return);
        });
        QCOMPARE(boxes.Boxes().size(), size_t(1));
        QCOMPARE(QString::fromStdString(boxes.Boxes()[0].strCaption.Str()), strTitle);
        QCOMPARE(boxes.Boxes()[0].icon, QMessageBox::Warning);
    }
};

int main(int argc, char** argv)
{
    CTestEnvironment env;
    QApplication app(argc, argv);
    // Has to exist before the test runs, which reads the names through AfxGetApp().
    CWinApp winApp;
    CaptionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "caption_test.moc"
