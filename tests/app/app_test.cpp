// The whole program in this process: TarnvaleMain with the application object, the index and the
// store, driven through its windows as a user would, and the installed desktop entry.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "../ui/ui_test_support.h"
#include "app/folder_search_app.h"
#include "app_test_support.h"
#include "index/folder_index.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "support/scan_hooks.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"
#include "ui/res/resources.h"

using namespace ui_test;

namespace {

CTestEnvironment* g_pEnv = nullptr;

QWidget* Control(QWidget* pWindow, int nID)
{
    for (QObject* pChild : pWindow->children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild); pWidget != nullptr && pWidget->property("dlgCtrlId") == nID)
            return pWidget;
    return nullptr;
}

using app_test::RunProgram;
using app_test::RunProgramWith;
using app_test::RunProgramWithArguments;

// The process's address space in use now, in bytes (VmSize).
std::size_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine))
        if (strLine.rfind("VmSize:", 0) == 0) return std::stoul(strLine.substr(7)) * 1024;
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

void Search(QWidget* pMain, const QString& strText)
{
    auto* pEdit = qobject_cast<QLineEdit*>(Control(pMain, 1000));
    pEdit->setText(strText);
    QTest::keyClick(pEdit, Qt::Key_Return);
}

// Makes the folder under the test's scratch folder, and a store that holds it alone.
QString StoreOneFolder(const char* pszPath)
{
    const QString strPath = g_pEnv->TempPath(pszPath);
    QDir().mkpath(strPath);
    g_folderIndex.Append(CString(strPath.toStdString()).View());
    SaveFolderIndex();
    g_folderIndex.RemoveAll();
    return strPath;
}

}  // namespace

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        g_folderIndex.RemoveAll();
        SaveFolderIndex();
        g_pEnv->ClearOpened();
        g_pEnv->ShowOpener();
    }

    void findOpensMatchesAndReportsTheRest()
    {
        const QString strDocs = StoreOneFolder("home/docs");
        QVERIFY(QFileInfo(strDocs).isDir());

        CMessageBoxRecorder boxes;
        const int nCode = RunProgram([&](QWidget* pMain) {
            QCOMPARE(pMain->windowTitle(), QString("Tarnvale"));
            QVERIFY(AfxGetMainWnd() != nullptr);  // the dialog, registered for the run
            Search(pMain, "DOCS zzzq");
            QTRY_COMPARE(g_pEnv->Opened(), QStringList{strDocs});
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("zzzq not found."));
            QCOMPARE(boxes.Boxes()[0].strCaption.Str(), std::string("app_tests"));  // this executable
            QCOMPARE(boxes.Boxes()[0].pOwner, pMain);
            QTest::keyClick(pMain, Qt::Key_Escape);
            QTRY_VERIFY(!pMain->isVisible());
        });
        QCOMPARE(nCode, 0);
        QVERIFY(AfxGetMainWnd() == nullptr);
        QCOMPARE(g_folderIndex.GetCount(), 1);  // nothing was written or dropped at the end
    }

    void searchOnTheCommandLineFillsTheFieldAndFindsNothingYet()
    {
        // As the desktop's search starts the window: the words stand in the field, and only
        // Enter looks for them.
        const QString strDocs = StoreOneFolder("home/docs");
        QVERIFY(QFileInfo(strDocs).isDir());
        CMessageBoxRecorder boxes;
        RunProgramWithArguments(
            {"--search=docs  --help"}, [] {},
            [&](QWidget* pMain) {
                auto* pEdit = qobject_cast<QLineEdit*>(Control(pMain, 1000));
                QCOMPARE(pEdit->text(), QString("docs  --help"));
                QVERIFY(g_pEnv->Opened().isEmpty());
                QVERIFY(boxes.Boxes().empty());
                QTest::keyClick(pMain, Qt::Key_Escape);
            });
        RunProgramWithArguments(
            {"--search", "first", "--search", "docs"}, [] {},
            [&](QWidget* pMain) {
                auto* pEdit = qobject_cast<QLineEdit*>(Control(pMain, 1000));
                QCOMPARE(pEdit->text(), QString("docs"));
                QTest::keyClick(pEdit, Qt::Key_Return);
                QTRY_COMPARE(g_pEnv->Opened(), QStringList{strDocs});
                QTest::keyClick(pMain, Qt::Key_Escape);
            });
        // The next start without it opens with an empty field.
        RunProgram([&](QWidget* pMain) {
            QCOMPARE(qobject_cast<QLineEdit*>(Control(pMain, 1000))->text(), QString());
            QTest::keyClick(pMain, Qt::Key_Escape);
        });
    }

    // F1 hands the help file beside the program to the desktop's opener when there is one, else
    // the program's manual page; "Failed to launch help." when no opener starts, or when the
    // opener finds nothing for the manual page.
    void helpGoesToTheDesktopsOpener()
    {
        const QString strHelp = QString::fromStdString(theApp.m_strHelpFilePath.Str());
        QVERIFY(strHelp.endsWith("/app_tests.HLP"));
        QVERIFY(!QFile::exists(strHelp));
        const QString strManual = "man:" + QString::fromStdString(theApp.m_strAppName.Str());
        CMessageBoxRecorder boxes;
        RunProgram([&](QWidget* pMain) {
            QTest::keyClick(Control(pMain, 1000), Qt::Key_F1);
            QTRY_COMPARE(g_pEnv->Opened(), QStringList{strManual});
            // From the About box too: the command reaches the application either way.
            QTimer::singleShot(0, [&] {
                QWidget* pAbout = NextModal(pMain);
                QVERIFY(pAbout != nullptr);
                QTest::keyClick(pAbout, Qt::Key_F1);
                QTRY_COMPARE(g_pEnv->Opened(), (QStringList{strManual, strManual}));
                QTest::keyClick(pAbout, Qt::Key_Escape);
            });
            QTest::mouseClick(Control(pMain, 1005), Qt::LeftButton);

            // A help file put beside the program is what F1 opens.
            {
                QFile help(strHelp);
                QVERIFY(help.open(QIODevice::WriteOnly));
            }
            QTest::keyClick(Control(pMain, 1000), Qt::Key_F1);
            QTRY_COMPARE(g_pEnv->Opened(), (QStringList{strManual, strManual, strHelp}));
            QFile::remove(strHelp);
            QVERIFY(boxes.Boxes().empty());

            // An opener that has nothing for the manual page: said once it has ended.
            QDir().mkpath(g_pEnv->TempPath("failing-bin"));
            QFile failing(g_pEnv->TempPath("failing-bin/xdg-open"));
            QVERIFY(failing.open(QIODevice::WriteOnly));
            failing.write("#!/bin/sh\nexit 3\n");
            failing.close();
            failing.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", (g_pEnv->TempPath("failing-bin") + ":/usr/bin:/bin").toUtf8());
            QTest::keyClick(Control(pMain, 1000), Qt::Key_F1);
            QTRY_COMPARE(boxes.Boxes().size(), size_t(1));

            // No opener at all: said at once.
            g_pEnv->HideOpener();
            QTest::keyClick(Control(pMain, 1000), Qt::Key_F1);
            QCOMPARE(boxes.Boxes().size(), size_t(2));
            for (const auto& box : boxes.Boxes()) {
                QCOMPARE(box.strText.Str(), std::string("Failed to launch help."));
                QCOMPARE(box.icon, QMessageBox::Warning);
            }
            g_pEnv->ShowOpener();
        });
    }

    // Exit while a scan runs: the window closes at once, the program waits for the worker to
    // see the stop flag before the dialog that holds it goes, and the store is untouched.
    void exitDuringAScanEndsCleanlyAndKeepsTheStore()
    {
        const QString strKeep = g_pEnv->TempPath("kept");
        g_folderIndex.Append(CString(strKeep.toStdString()).View());
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
        QFile store(g_pEnv->StorePath());
        QVERIFY(store.open(QIODevice::ReadOnly));
        const QByteArray before = store.readAll();
        store.close();

        const QString strRoot = g_pEnv->TempPath("disk");
        QVERIFY(QDir().mkpath(strRoot + "/a/b"));
        SetVolumeTableForTesting("30 1 8:1 / " + strRoot.toStdString() + " rw - ext4 /dev/sda1 rw\n",
                                 [](dev_t, const std::string&) { return false; });
        std::mutex mutex;
        std::condition_variable changed;
        bool bHeld = false, bGo = false;
        SetScanStepHookForTest([&](CScanStep step, const CString&) {
            if (step != CScanStep::afterFolderListed) return;
            std::unique_lock<std::mutex> lock(mutex);
            bHeld = true;
            changed.notify_all();
            changed.wait(lock, [&] { return bGo; });
        });
        RunProgram([&](QWidget* pMain) {
            QTest::mouseClick(Control(pMain, 1002), Qt::LeftButton);  // Reload
            QTRY_VERIFY([&] {
                std::lock_guard<std::mutex> l(mutex);
                return bHeld;
            }());
            QVERIFY(Control(pMain, 1006)->isEnabled());
            QTest::mouseClick(Control(pMain, 2), Qt::LeftButton);  // Exit
            QVERIFY(!pMain->isVisible());
            // The window is gone: the worker goes on while the program ends, which waits for it.
            std::lock_guard<std::mutex> lock(mutex);
            bGo = true;
            changed.notify_all();
        });
        QVERIFY(AfxWaitForWorkers(std::chrono::seconds(0)) == CWorkerWait::allEnded);
        SetScanStepHookForTest({});
        ResetVolumeTableForTesting();
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.readAll(), before);
    }

    // Memory runs out while the store loads at the start: what was loaded is released before
    // the report, which says "Out of memory."; the window then comes up, the store untouched.
    void memoryExhaustedWhileLoadingIsReportedAfterTheLoadIsReleased()
    {
        if (kSanitizer) QSKIP("the sanitizer's own reservations leave no address space limit to set");
        // Written as bytes (a 32-bit count, then one-byte lengths), so that the memory of the
        // entries has never been taken from the system before the load.
        {
            constexpr std::uint32_t kEntries = 1000000;
            std::string strBytes = {'\xff', '\xff'};
            for (int nShift = 0; nShift < 32; nShift += 8)
                strBytes.push_back(static_cast<char>((kEntries >> nShift) & 0xFF));
            for (std::uint32_t i = 0; i < kEntries; ++i) {
                const std::string strEntry =
                    "/home/user/projects/a-longer-folder-name-" + std::to_string(i) + "/sub/deeper";
                strBytes.push_back(static_cast<char>(strEntry.size()));
                strBytes += strEntry;
            }
            std::ofstream out(g_pEnv->StorePath().toStdString(), std::ios::binary | std::ios::trunc);
            out << strBytes;
        }
        QFile store(g_pEnv->StorePath());
        QVERIFY(store.open(QIODevice::ReadOnly));
        const QByteArray before = store.readAll();
        store.close();

        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_AS, &saved) == 0);
        bool bLimited = false;
        int nLoadedAtBox = -1;
        CMessageBoxRecorder boxes;
        boxes.onBox = [&](const CRecordedBox&) {
            nLoadedAtBox = g_folderIndex.GetCount();
            ::setrlimit(RLIMIT_AS, &saved);
        };
        // Room for the window, not for the whole index: the load fails part of the way in.
        SetScanStepHookForTest({});
        const int nCode = RunProgramWith(
            [&] {
                rlimit tight = saved;
                tight.rlim_cur = AddressSpaceInUse() + 16 * 1024 * 1024;
                bLimited = ::setrlimit(RLIMIT_AS, &tight) == 0;
            },
            [&](QWidget* pMain) {
                // A large store is read behind the shown window: its report comes after the window.
                QTRY_VERIFY_WITH_TIMEOUT(!boxes.Boxes().empty(), 20000);
                ::setrlimit(RLIMIT_AS, &saved);
                QTest::keyClick(pMain, Qt::Key_Escape);
                QTRY_VERIFY(!pMain->isVisible());
            });
        ::setrlimit(RLIMIT_AS, &saved);
        QVERIFY(bLimited);
        QCOMPARE(nCode, 0);
        QCOMPARE(boxes.Boxes().size(), size_t(1));
        QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("Out of memory."));
        QCOMPARE(nLoadedAtBox, 0);
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.readAll(), before);
    }

    void desktopEntryAgreesWithTheVersionRecord()
    {
        QFile file(TV_DESKTOP_FILE);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QMap<QString, QString> entry;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int nEq = line.indexOf('=');
            if (nEq > 0) entry[QString::fromUtf8(line.left(nEq))] = QString::fromUtf8(line.mid(nEq + 1));
        }
        // The version record is the resource script's, which the Windows build compiles into
        // each program: its fixed versions and its version strings.
        QFile rc(TV_RC_FILE);
        QVERIFY(rc.open(QIODevice::ReadOnly));
        QMap<QString, QString> record;
        for (QByteArray line : rc.readAll().split('\n')) {
            line = line.trimmed();
            if (line.startsWith("FILEVERSION ") || line.startsWith("PRODUCTVERSION ")) {
                const int nSpace = line.indexOf(' ');
                record[QString::fromUtf8(line.left(nSpace))] = QString::fromUtf8(line.mid(nSpace + 1));
            } else if (line.startsWith("VALUE \"") && line.endsWith("\\0\"")) {
                const QList<QByteArray> parts = line.split('"');  // VALUE "key", "value\0"
                if (parts.size() == 5) record[QString::fromUtf8(parts[1])] = QString::fromUtf8(parts[3].chopped(2));
            }
        }
        const QString strDotted(TARNVALE_VERSION);
        const QString strListed = QString(strDotted).replace(".", ", ");
        QCOMPARE(strDotted.split('.').size(), 4);
        QCOMPARE(entry["X-Tarnvale-Version"], strDotted);
        QCOMPARE(record["FILEVERSION"], strListed);
        QCOMPARE(record["PRODUCTVERSION"], strListed);
        QCOMPARE(record["FileVersion"], strListed);
        QCOMPARE(record["ProductVersion"], strListed);
        QCOMPARE(entry["Name"], QString("Tarnvale"));
        QCOMPARE(entry["Exec"], QString("tarnvale"));
        QCOMPARE(entry["Icon"], QString("tarnvale"));
        QCOMPARE(entry["Type"], QString("Application"));
        // Its comment is the About box's second line.
        const CDialogTemplate& about = GetDialogTemplate(IDD_ABOUTBOX);
        QCOMPARE(entry["Comment"], QString(about.pItems[2].pszText));
    }
};

int main(int argc, char** argv)
{
    CTestEnvironment env;
    g_pEnv = &env;
    QApplication app(argc, argv);
    AppTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "app_test.moc"
