// The main window with the real scan worker behind it: how it opens with and without a store,
// Stop and Exit during a scan, the About box from both places, a failure the worker reports, and
// a window that keeps answering while a large tree is scanned.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/folder_index.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/win/msgbox.h"
#include "kit/win/winapp.h"
#include "support/fault.h"
#include "support/scan_hooks.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"
#include "ui/folder_search_dlg.h"
#include "worker/gate.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr auto kForever = std::chrono::seconds(60);  // only reached when something is wrong
constexpr int kWaitMs = 20000;

Strings Items(const CFolderList& list)
{
    Strings out;
    for (const std::string_view entry : list) out.emplace_back(entry);
    return out;
}

std::optional<std::string> ReadFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QWidget* Item(CFolderSearchDlg& dlg, int nID)
{
    auto* pItem = static_cast<CWidgetWnd*>(dlg.GetDlgItem(nID));
    return pItem != nullptr ? pItem->GetSafeHwnd() : nullptr;
}

std::string Status(CFolderSearchDlg& dlg)
{
    return dlg.GetDlgItem(IDC_STATUS)->GetWindowText().Str();
}

// "FRS": Find, Reload, Stop; upper case enabled, lower case disabled.
QString Buttons(CFolderSearchDlg& dlg)
{
    QString s;
    s += Item(dlg, IDC_FIND)->isEnabled() ? 'F' : 'f';
    s += Item(dlg, IDC_RELOAD)->isEnabled() ? 'R' : 'r';
    s += Item(dlg, IDC_STOP)->isEnabled() ? 'S' : 's';
    return s;
}

void Click(CFolderSearchDlg& dlg, int nID)
{
    QTest::mouseClick(static_cast<QAbstractButton*>(Item(dlg, nID)), Qt::LeftButton);
}

// What identifies a box: its title and every text it shows, and whether it shows a picture.
QStringList Describe(QWidget* pBox)
{
    QStringList out{pBox->windowTitle()};
    for (QLabel* pLabel : pBox->findChildren<QLabel*>()) {
        if (!pLabel->text().isEmpty()) out << "text:" + pLabel->text();
        if (!pLabel->pixmap().isNull()) out << "picture";
    }
    for (QAbstractButton* pButton : pBox->findChildren<QAbstractButton*>()) out << "button:" + pButton->text();
    return out;
}

// Closes the next modal window to come up over pOver and tells what it was.
QStringList CloseNextModal(QWidget* pOver)
{
    QWidget* pModal = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            pModal = QApplication::activeModalWidget();
            return pModal != nullptr && pModal != pOver && pModal->isVisible();
        },
        kWaitMs);
    if (pModal == nullptr || pModal == pOver) return {};
    const QStringList description = Describe(pModal);
    for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>())
        if (pButton->text() == "OK") QTest::mouseClick(pButton, Qt::LeftButton);
    return description;
}

// Where the hook holds the worker, the first time it gets there.
struct CHold {
    CScanStep step;
    std::string strFolder;
    CGate reached;
    CGate release;
    std::atomic<bool> bHit{false};
};

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::string m_strStore;
    std::string m_strRootA;
    std::string m_strRootB;
    std::vector<std::unique_ptr<CHold>> m_holds;

    std::filesystem::path Base() const { return std::filesystem::path(m_dir.path().toStdString()); }

    Strings Walk(const std::string& strRoot) const
    {
        // The tree below is small enough to spell out but for the order of siblings, which the
        // file system decides; the test compares sets where order is not its point.
        Strings out;
        for (auto it = std::filesystem::recursive_directory_iterator(strRoot);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_directory() && !it->is_symlink() && it->path().string().find("/.") == std::string::npos)
                out.push_back(it->path().string());
        out.push_back(strRoot);
        std::sort(out.begin(), out.end());
        return out;
    }

    void UseRoots(const Strings& roots)
    {
        std::string strInfo;
        int nDisk = 1;
        for (const std::string& strRoot : roots) {
            strInfo += std::to_string(20 + nDisk) + " 1 8:" + std::to_string(16 * nDisk) + " / " + strRoot +
                       " rw - ext4 /dev/sd" + static_cast<char>('a' + nDisk) + " rw\n";
            ++nDisk;
        }
        SetVolumeTableForTesting(strInfo, [](dev_t, const std::string&) { return false; });
    }

    CHold& Hold(CScanStep step, const std::string& strFolder = {})
    {
        m_holds.push_back(std::make_unique<CHold>());
        m_holds.back()->step = step;
        m_holds.back()->strFolder = strFolder;
        return *m_holds.back();
    }

    // Set while no worker runs.
    void WatchHolds()
    {
        SetScanStepHookForTest([this](CScanStep step, const CString& strFolder) {
            for (auto& pHold : m_holds) {
                if (pHold->step != step || pHold->strFolder != strFolder.Str()) continue;
                if (pHold->bHit.exchange(true)) continue;
                pHold->reached.Open();
                pHold->release.Wait();
            }
        });
    }

    // Saves entries as the store and leaves the index empty, as at a start.
    void WriteStore(const Strings& entries)
    {
        g_folderIndex.RemoveAll();
        for (const std::string& s : entries) g_folderIndex.Append(s);
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
    }

    Strings StoredEntries()
    {
        const Strings saved = Items(g_folderIndex);
        g_folderIndex.RemoveAll();
        LoadFolderIndex();
        const Strings stored = Items(g_folderIndex);
        g_folderIndex.RemoveAll();
        for (const std::string& s : saved) g_folderIndex.Append(s);
        return stored;
    }

    // Runs the main window as the application does, with body inside its modal loop; afterwards
    // Exit is pressed unless body closed the window itself.
    int RunMainWindow(CFolderSearchDlg& dlg, const std::function<void()>& body)
    {
        AfxGetApp()->m_pMainWnd = &dlg;
        QTimer::singleShot(0, [&] {
            body();
            if (dlg.GetSafeHwnd() != nullptr) Click(dlg, IDCANCEL);
        });
        return dlg.DoModal();
    }

    // Lets every held worker go and waits for it to end.
    void EndScan()
    {
        for (auto& pHold : m_holds) pHold->release.Open();
        QCOMPARE(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
    }

    static bool WaitUntil(const std::function<bool()>& fn) { return QTest::qWaitFor(fn, kWaitMs); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_STATE_HOME", (m_dir.path() + "/state").toUtf8());
        m_strStore = m_dir.path().toStdString() + "/state/tarnvale/folders.dat";
        m_strRootA = (Base() / "alpha").string();
        m_strRootB = (Base() / "beta").string();
        for (const char* psz : {"alpha/one/deep", "alpha/two", "alpha/.hidden", "beta/x/y"})
            std::filesystem::create_directories(Base() / psz);
    }

    void init()
    {
        std::filesystem::remove(m_strStore);
        UseRoots({m_strRootA, m_strRootB});
        g_folderIndex.RemoveAll();
        ClearFaults();
        m_holds.clear();
    }

    void cleanup()
    {
        for (auto& pHold : m_holds) pHold->release.Open();
        QCOMPARE(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        SetScanStepHookForTest({});
        AfxSetMessageBoxHookForTest({});
        ClearFaults();
        m_holds.clear();
        QCoreApplication::processEvents();  // whatever a worker posted to a window now gone
    }

    void firstStartWithoutAStoreOpensScanning()
    {
        CHold& first = Hold(CScanStep::beforeStopRead, m_strRootA);
        WatchHolds();
        CFolderSearchDlg dlg;
        RunMainWindow(dlg, [&] {
            QVERIFY(WaitUntil([&] { return first.reached.IsOpen() && Status(dlg) == "Scanning " + m_strRootA; }));
            QCOMPARE(Buttons(dlg), QString("frS"));
            first.release.Open();
            QVERIFY(WaitUntil([&] { return Buttons(dlg) == "FRs"; }));
            QCOMPARE(Status(dlg), std::string());
        });
        EndScan();
        Strings expected = Walk(m_strRootA);
        const Strings b = Walk(m_strRootB);
        expected.insert(expected.end(), b.begin(), b.end());
        std::sort(expected.begin(), expected.end());
        Strings index = Items(g_folderIndex);
        QCOMPARE(index.front(), m_strRootA);
        std::sort(index.begin(), index.end());
        QCOMPARE(index, expected);
        QCOMPARE(StoredEntries(), Items(g_folderIndex));
    }

    void startWithAStoreOpensIdleWithTheIndexLoaded()
    {
        const Strings stored{"/srv/one", "/srv/two", "/srv/one"};
        WriteStore(stored);
        CFolderSearchDlg dlg;
        RunMainWindow(dlg, [&] {
            QCOMPARE(Buttons(dlg), QString("FRs"));
            QCOMPARE(Status(dlg), std::string());
            QCOMPARE(Items(g_folderIndex), stored);
            QCOMPARE(AfxWaitForWorkers(0ms), CWorkerWait::allEnded);  // no scan started
        });
        QCOMPARE(Items(g_folderIndex), stored);
    }

    void stopDuringAScanTurnsIdleOnlyWhenTheWorkerSeesIt()
    {
        const Strings stored{"/srv/stored"};
        WriteStore(stored);
        const auto storeBytes = ReadFile(m_strStore);
        CHold& busy = Hold(CScanStep::afterFolderListed, m_strRootA);
        WatchHolds();
        CFolderSearchDlg dlg;
        RunMainWindow(dlg, [&] {
            Click(dlg, IDC_RELOAD);
            QCOMPARE(Buttons(dlg), QString("frS"));
            QVERIFY(WaitUntil([&] { return busy.reached.IsOpen(); }));
            Click(dlg, IDC_STOP);
            QVERIFY(dlg.m_bStop.stop_requested());
            QTest::qWait(0);
            QCOMPARE(Buttons(dlg), QString("frS"));  // Stop itself changes no button
            busy.release.Open();
            QVERIFY(WaitUntil([&] { return Buttons(dlg) == "FRs"; }));
            QCOMPARE(Status(dlg), std::string());
        });
        EndScan();
        QCOMPARE(Items(g_folderIndex), (Strings{m_strRootA, "/srv/stored"}));
        QCOMPARE(ReadFile(m_strStore), storeBytes);
    }

    // Reload pressed from the keyboard greys its own button, and the scan's end greys Stop: the
    // focus moves on to the next control of the tab order each time (as the dialog manager moves
    // it on Windows), so the keyboard still reaches the window.
    void theFocusMovesOnWhenTheFocusedReloadOrStopIsGreyed()
    {
        WriteStore({"/srv/stored"});
        CHold& busy = Hold(CScanStep::afterFolderListed, m_strRootA);
        WatchHolds();
        CFolderSearchDlg dlg;
        bool bClosed = false;
        RunMainWindow(dlg, [&] {
            QVERIFY(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
            Item(dlg, IDC_RELOAD)->setFocus();
            QTest::keyClick(Item(dlg, IDC_RELOAD), Qt::Key_Space);
            QCOMPARE(Buttons(dlg), QString("frS"));
            QCOMPARE(QApplication::focusWidget(), Item(dlg, IDC_ABOUT));  // Stop was still grey
            QVERIFY(WaitUntil([&] { return busy.reached.IsOpen(); }));
            Item(dlg, IDC_STOP)->setFocus();
            QCOMPARE(QApplication::focusWidget(), Item(dlg, IDC_STOP));
            busy.release.Open();
            QVERIFY(WaitUntil([&] { return Buttons(dlg) == "FRs"; }));
            QCOMPARE(QApplication::focusWidget(), Item(dlg, IDC_SEARCH_EDIT));  // after the last, the first
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            bClosed = dlg.GetSafeHwnd() == nullptr || !dlg.GetSafeHwnd()->isVisible();
        });
        EndScan();
        QVERIFY(bClosed);
    }

    void exitDuringAScanClosesTheWindowAtOnce()
    {
        CHold& busy = Hold(CScanStep::afterFolderListed, m_strRootA);
        WatchHolds();
        CFolderSearchDlg dlg;
        const int nResult = RunMainWindow(dlg, [&] {
            QVERIFY(WaitUntil([&] { return busy.reached.IsOpen(); }));
            Click(dlg, IDCANCEL);
        });
        QCOMPARE(nResult, static_cast<int>(IDCANCEL));
        QVERIFY(dlg.GetSafeHwnd() == nullptr);
        QVERIFY(dlg.m_bStop.stop_requested());
        // The window went while the worker was still busy with its folder.
        QCOMPARE(AfxWaitForWorkers(0ms), CWorkerWait::stillRunning);
        busy.release.Open();
        // It sees the flag at its next folder; its changes to the window are dropped.
        QCOMPARE(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        QCoreApplication::processEvents();
        QVERIFY(!ReadFile(m_strStore).has_value());
        AfxEndWorkersForExit(0ms);  // returns: nothing runs any more
    }

    void aboutEntryAndAboutButtonShowTheSameBox()
    {
        WriteStore({});
        CFolderSearchDlg dlg;
        QStringList fromMenu, fromMenuWithLowBits, fromButton;
        RunMainWindow(dlg, [&] {
            const auto& items = dlg.GetSystemMenu(FALSE)->GetItems();
            QCOMPARE(items.size(), std::size_t{3});
            QCOMPARE(items[0].nID, static_cast<UINT>(SC_CLOSE));
            QVERIFY(items[1].nFlags & MF_SEPARATOR);
            QCOMPARE(items[2].nID, IDM_ABOUTBOX);
            QCOMPARE(items[2].strText.Str(), std::string("&About Tarnvale..."));

            QTimer::singleShot(0, [&] { fromMenu = CloseNextModal(dlg.GetSafeHwnd()); });
            dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            QTimer::singleShot(0, [&] { fromMenuWithLowBits = CloseNextModal(dlg.GetSafeHwnd()); });
            dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
            QTimer::singleShot(0, [&] { fromButton = CloseNextModal(dlg.GetSafeHwnd()); });
            Click(dlg, IDC_ABOUT);
            QVERIFY(dlg.GetSafeHwnd()->isVisible());
        });
        QVERIFY(!fromMenu.isEmpty());
        QCOMPARE(fromMenu.front(), QString("About Tarnvale"));
        QVERIFY(fromMenu.contains("text:Tarnvale Version 1.0"));
        QVERIFY(fromMenu.contains("picture"));
        QCOMPARE(fromMenuWithLowBits, fromMenu);
        QCOMPARE(fromButton, fromMenu);
    }

    void aFailureOnTheWorkerIsShownOnTheWindowAndIdleReturns()
    {
        WriteStore({"/srv/old"});
        const auto storeBytes = ReadFile(m_strStore);
        std::vector<CMessageBoxSeen> boxes;
        AfxSetMessageBoxHookForTest([&](const CMessageBoxSeen& box) {
            boxes.push_back(box);
            boxes.back().pBox = nullptr;
            return static_cast<int>(IDOK);
        });
        CFolderSearchDlg dlg;
        RunMainWindow(dlg, [&] {
            SetFault(CFaultCall::write, 1, ENOSPC);
            Click(dlg, IDC_RELOAD);
            QVERIFY(WaitUntil([&] { return !boxes.empty(); }));
            QCOMPARE(Buttons(dlg), QString("FRs"));
            QCOMPARE(Status(dlg), std::string());
            QCOMPARE(boxes.front().pOwner, dlg.GetSafeHwnd());
        });
        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes.front().strText.Str(), "Disk full while accessing " + m_strStore + ".");
        QCOMPARE(boxes.front().nType & MB_ICONMASK, MB_ICONSTOP);
        QCOMPARE(boxes.front().strCaption.Str(), AfxGetApp()->m_strAppName.Str());
        QCOMPARE(ReadFile(m_strStore), storeBytes);
        QCOMPARE(Items(g_folderIndex).front(), m_strRootA);  // the new index stays in memory
    }

    void theWindowKeepsAnsweringDuringALargeScan()
    {
        // 1 + 12 + 144 + 1728 folders, enough that the scan is long compared with a round trip.
        const std::filesystem::path big = Base() / "big";
        std::filesystem::remove_all(big);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                for (int k = 0; k < 12; ++k)
                    std::filesystem::create_directories(big / std::to_string(i) / std::to_string(j) /
                                                        std::to_string(k));
        UseRoots({big.string()});
        WriteStore({});

        // Every 100th folder, the worker asks the window's thread for an answer and waits for it:
        // each must come while the scan runs.
        auto pAnswered = std::make_shared<std::atomic<int>>(0);
        auto pMissed = std::make_shared<std::atomic<int>>(0);
        auto pListed = std::make_shared<std::atomic<int>>(0);
        SetScanStepHookForTest([=](CScanStep step, const CString&) {
            if (step != CScanStep::afterFolderListed || ++*pListed % 100 != 0) return;
            auto pGate = std::make_shared<CGate>();
            QMetaObject::invokeMethod(
                qApp,
                [=] {
                    ++*pAnswered;
                    pGate->Open();
                },
                Qt::QueuedConnection);
            if (!pGate->WaitFor(10s)) ++*pMissed;
        });

        CFolderSearchDlg dlg;
        RunMainWindow(dlg, [&] {
            Click(dlg, IDC_RELOAD);
            auto* pEdit = static_cast<QLineEdit*>(Item(dlg, IDC_SEARCH_EDIT));
            QTest::keyClicks(pEdit, "fonts cmd");
            QCOMPARE(pEdit->text(), QString("fonts cmd"));  // typing works while it scans
            QVERIFY(WaitUntil([&] { return Buttons(dlg) == "FRs"; }));
        });
        QCOMPARE(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
        QCOMPARE(pListed->load(), 1 + 12 + 144 + 1728);
        QCOMPARE(pAnswered->load(), (1 + 12 + 144 + 1728) / 100);
        QCOMPARE(pMissed->load(), 0);
        QCOMPARE(g_folderIndex.GetCount(), 1 + 12 + 144 + 1728);
        std::filesystem::remove_all(big);
    }

    void theWorkerNeverWaitsForTheWindow()
    {
        WriteStore({});
        CFolderSearchDlg dlg;
        RunMainWindow(dlg, [&] {
            dlg.SendMessage(WM_COMMAND, IDC_RELOAD, 0);  // the handler alone: no events processed
            // The window's thread answers nothing now, and the scan still runs to its end.
            QCOMPARE(AfxWaitForWorkers(kForever), CWorkerWait::allEnded);
            QCOMPARE(Buttons(dlg), QString("frS"));
            QVERIFY(WaitUntil([&] { return Buttons(dlg) == "FRs"; }));
            QCOMPARE(Status(dlg), std::string());
        });
        QCOMPARE(Items(g_folderIndex).front(), m_strRootA);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    CWinApp app;  // the application object: message boxes and the main window registration
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainwnd_test.moc"
