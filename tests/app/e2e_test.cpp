// The whole program, start to end, as a user meets it: TarnvaleMain with its application object,
// InitInstance and the modal main window, on a small tree of folders mounted (as far as the
// program can tell) as three drives among others that must not be indexed.
//
// The slots tell one story and run in order, each a start of the program: the first start
// finds no store and scans; later starts load what it stored and search it. The process's index
// is emptied before every start, as it is when the program really starts.
//
// This binary is built under the program's own name, so the captions it shows are the installed
// program's: "tarnvale".
#include <QtTest>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../common/worker_hold.h"
#include "../ui/ui_test_support.h"
#include "app/folder_search_app.h"
#include "app_test_support.h"
#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/win/msgbox.h"
#include "kit/win/winapp.h"
#include "support/fault.h"
#include "support/scan_hooks.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"

using namespace ui_test;

namespace {

CTestEnvironment* g_pEnv = nullptr;

// ---- The fixture: what is on disk, and what the volume table says is mounted where ----------

// The three indexed roots, in the order a scan must visit them: mount points in byte order, and
// the space (0x20) sorts before '-' (0x2D).
const char* const kRoots[] = {"disk b", "disk-a", "net"};

// The folders each root must contribute to the index besides itself.
const std::map<std::string, std::vector<std::string>> kIndexed = {
    {"disk b", {"notes", "notes/Beta Folder", "gamma", "music", "music/live"}},
    {"disk-a",
     {"projects", "projects/Alpha", "projects/Alpha/alpha-deeper", "archive", "archive/2019", "archive/2019/alpha-2019",
      "gamma-old", "delta", "cache", "shared", "shared/common"}},
    {"net", {"alpha", "gamma", "delta", "docs"}},
};

// Folders that exist but must stay out: hidden ones, the inside of a RAM disk mounted in a root,
// a bind mount of a root's folder, and a removable disk. Every one of them would match "alpha".
const char* const kNotIndexed[] = {
    "disk b/.hidden/alpha-hidden",
    "disk-a/cache/alpha-cached",
    "disk-c/alpha-bound",
    "usb/alpha-stick",
};

QString Tree(const QString& strRelative = {})
{
    return g_pEnv->TempPath("tree") + (strRelative.isEmpty() ? QString() : "/" + strRelative);
}

std::string TreeStr(const std::string& strRelative = {})
{
    return Tree(QString::fromStdString(strRelative)).toStdString();
}

std::string MountField(const std::string& str)
{
    std::string out;
    for (char c : str) {
        if (c == ' ')
            out += "\\040";
        else if (c == '\\')
            out += "\\134";
        else
            out += c;
    }
    return out;
}

// A mount table as /proc/self/mountinfo spells it.
std::string MountInfo()
{
    struct CMount {
        const char* pszDev;
        const char* pszRoot;
        std::string strAt;
        const char* pszType;
        const char* pszSource;
    };
    const std::vector<CMount> mounts = {
        {"0:21", "/", "/proc", "proc", "proc"},
        {"8:1", "/", TreeStr("disk-a"), "ext4", "/dev/sda1"},
        {"0:40", "/", TreeStr("disk-a/cache"), "tmpfs", "tmpfs"},  // RAM disk: not indexed
        {"8:17", "/", TreeStr("disk b"), "xfs", "/dev/sdb1"},
        {"8:1", "/shared", TreeStr("disk-c"), "ext4", "/dev/sda1"},  // bind mount of disk-a/shared
        {"8:33", "/", TreeStr("usb"), "vfat", "/dev/sdc1"},          // removable
        {"0:50", "/", TreeStr("net"), "nfs4", "server:/export"},     // network
    };
    std::string strText;
    int nId = 30;
    for (const CMount& m : mounts) {
        strText += std::to_string(nId++) + " 1 " + m.pszDev + " " + m.pszRoot + " " + MountField(m.strAt) +
                   " rw,relatime - " + m.pszType + " " + m.pszSource + " rw\n";
    }
    return strText;
}

void MakeTree()
{
    for (const auto& [strRoot, folders] : kIndexed) {
        QVERIFY(QDir().mkpath(Tree(QString::fromStdString(strRoot))));
        for (const std::string& strFolder : folders)
            QVERIFY(QDir().mkpath(Tree(QString::fromStdString(strRoot + "/" + strFolder))));
    }
    for (const char* pszFolder : kNotIndexed) QVERIFY(QDir().mkpath(Tree(pszFolder)));
    // A file and a link to a folder: neither is a folder of the index.
    QFile file(Tree("disk b/alpha.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(Tree("disk-a/projects"), Tree("disk b/alpha-link")));
}

// ---- The store's bytes, read back independently of the program's own reader -------------------

std::optional<std::vector<std::string>> DecodeStore(const QByteArray& bytes)
{
    std::size_t at = 0;
    auto take = [&](std::size_t n, std::uint64_t& value) {
        if (at + n > static_cast<std::size_t>(bytes.size())) return false;
        value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
        at += n;
        return true;
    };
    std::uint64_t nCount = 0;
    if (!take(2, nCount)) return std::nullopt;
    if (nCount == 0xFFFF && !take(4, nCount)) return std::nullopt;
    std::vector<std::string> entries;
    for (std::uint64_t i = 0; i < nCount; ++i) {
        std::uint64_t nLength = 0;
        if (!take(1, nLength)) return std::nullopt;
        if (nLength == 0xFF) {
            if (!take(2, nLength)) return std::nullopt;
            if (nLength == 0xFFFE) return std::nullopt;  // the wide form: never written
            if (nLength == 0xFFFF && !take(4, nLength)) return std::nullopt;
        }
        if (at + nLength > static_cast<std::size_t>(bytes.size())) return std::nullopt;
        entries.emplace_back(bytes.constData() + at, nLength);
        at += nLength;
    }
    if (at != static_cast<std::size_t>(bytes.size())) return std::nullopt;  // nothing may follow
    return entries;
}

QByteArray StoreBytes()
{
    QFile store(g_pEnv->StorePath());
    return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
}

std::vector<std::string> IndexEntries()
{
    std::vector<std::string> out;
    for (const std::string_view entry : g_folderIndex) out.emplace_back(entry);
    return out;
}

// Whether entries are exactly the fixture's folders, root after root, each root breadth-first.
// The order of siblings is the file system's, so the expected sequence is rebuilt with each
// folder's children in the order the entries give them, then compared whole.
void VerifyBreadthFirst(const std::vector<std::string>& entries)
{
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < entries.size(); ++i) QVERIFY2(at.emplace(entries[i], i).second, entries[i].c_str());
    std::map<std::string, std::vector<std::string>> children;
    std::size_t nExpected = 0;
    for (const auto& [strRoot, folders] : kIndexed) {
        ++nExpected;
        for (const std::string& strFolder : folders) {
            ++nExpected;
            const std::string strPath = TreeStr(strRoot + "/" + strFolder);
            children[strPath.substr(0, strPath.rfind('/'))].push_back(strPath);
            QVERIFY2(at.count(strPath) == 1, ("missing: " + strPath).c_str());
        }
    }
    QCOMPARE(entries.size(), nExpected);  // and so nothing else is in it

    std::vector<std::string> rebuilt;
    for (const char* pszRoot : kRoots) {
        std::vector<std::string> queue{TreeStr(pszRoot)};
        for (std::size_t i = 0; i < queue.size(); ++i) {
            rebuilt.push_back(queue[i]);
            std::vector<std::string> kids = children[queue[i]];
            std::sort(kids.begin(), kids.end(), [&](const auto& a, const auto& b) { return at[a] < at[b]; });
            queue.insert(queue.end(), kids.begin(), kids.end());
        }
    }
    QCOMPARE(entries, rebuilt);
}

std::vector<std::string> Without(std::vector<std::string> entries, const std::vector<std::string>& gone)
{
    for (const std::string& s : gone) entries.erase(std::remove(entries.begin(), entries.end(), s), entries.end());
    return entries;
}

// ---- The desktop's opener and message boxes --------------------------------------------------

// A stand-in xdg-open first on PATH: each start appends one line, the number of arguments and
// then each argument after a tab, in one write (starts may run side by side).
void InstallOpener()
{
    QFile opener(g_pEnv->TempPath("bin/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
    opener.write(
        "#!/bin/sh\n"
        "line=\"$#\"\n"
        "for a in \"$@\"; do line=\"$line\t$a\"; done\n"
        "printf '%s\\n' \"$line\" >> \"$(dirname \"$0\")/launches.log\"\n");
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Each start of the opener, as its argument list.
QList<QStringList> Launches()
{
    QFile log(g_pEnv->TempPath("bin/launches.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    QList<QStringList> out;
    for (const QString& strLine : QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)) {
        QStringList fields = strLine.split('\t');
        const int nArgs = fields.takeFirst().toInt();
        if (nArgs != fields.size()) fields.prepend("<argument count " + QString::number(nArgs) + ">");
        out << fields;
    }
    return out;
}

QList<QStringList> Sorted(QList<QStringList> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

void ClearLaunches()
{
    QFile::remove(g_pEnv->TempPath("bin/launches.log"));
}

struct CBox {
    QString strCaption;
    QString strText;
    UINT nType;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QWidget* pOwner;
};

// While it lives, message boxes are recorded and answered OK instead of shown; onBox runs while
// a box stands for being up.
class CBoxes {
public:
    CBoxes()
    {
        AfxSetMessageBoxHookForTest([this](const CMessageBoxSeen& box) {
            m_boxes.push_back(CBox{QString::fromStdString(box.strCaption.Str()),
                                   QString::fromStdString(box.strText.Str()), box.nType, box.pBox->icon(),
                                   box.pBox->standardButtons(), box.pOwner});
            if (onBox) onBox();
            return IDOK;
        });
    }
    ~CBoxes() { AfxSetMessageBoxHookForTest({}); }
    const std::vector<CBox>& Seen() const { return m_boxes; }
    std::function<void()> onBox;

private:
    std::vector<CBox> m_boxes;
};

// ---- Running the program ----------------------------------------------------------------------

QWidget* Control(QWidget* pWindow, int nID)
{
    for (QObject* pChild : pWindow->children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild); pWidget != nullptr && pWidget->property("dlgCtrlId") == nID)
            return pWidget;
    return nullptr;
}

QString StatusText(QWidget* pMain)
{
    return qobject_cast<QLabel*>(Control(pMain, 1003))->text();
}

bool IsIdle(QWidget* pMain)
{
    return Control(pMain, 1001)->isEnabled() && Control(pMain, 1002)->isEnabled() &&
           !Control(pMain, 1006)->isEnabled() && StatusText(pMain).isEmpty();
}

// One start of the program, as it would be started from the desktop, with a fresh index (see
// app_test::RunProgram).
int StartProgram(const std::function<void(QWidget* pMain)>& fn)
{
    g_folderIndex.RemoveAll();
    return app_test::RunProgram(fn);
}

// Types into the search field as a user does (select what is there, type over it) and presses
// Enter, which presses the default button, Find.
void TypeAndEnter(QWidget* pMain, const QString& strText)
{
    QWidget* pEdit = Control(pMain, 1000);
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pEdit, strText);
    QCOMPARE(qobject_cast<QLineEdit*>(pEdit)->text(), strText);
    QTest::keyClick(pEdit, Qt::Key_Return);
}

// Exit, and the program's end: TarnvaleMain returns (see the callers), the window is gone.
void PressExit(QWidget* pMain)
{
    QTest::mouseClick(Control(pMain, 2), Qt::LeftButton);
    QVERIFY(!pMain->isVisible());
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

    // What the first start stored, in its order.
    std::vector<std::string> m_scanned;

private slots:
    void initTestCase()
    {
        MakeTree();
        InstallOpener();
        if (QTest::currentTestFailed()) return;
        SetVolumeTableForTesting(MountInfo(), [](dev_t dev, const std::string&) { return dev == makedev(8, 33); });
        QVERIFY(!QFile::exists(g_pEnv->StorePath()));
    }

    void init()
    {
        ClearLaunches();
        ClearFaults();
    }

    void cleanupTestCase()
    {
        ResetVolumeTableForTesting();
        g_folderIndex.RemoveAll();
    }

    // No store yet: the window opens scanning the first root, the scan walks every indexed root
    // breadth-first and stores the result, and the window turns Idle.
    void firstStartScansAndStoresEveryRootBreadthFirst()
    {
        QByteArray stored;
        std::optional<CWorkerHold> hold(std::in_place);  // the scan starts with the window
        const int nCode = StartProgram([&](QWidget* pMain) {
            QTRY_COMPARE(hold->Steps(), 1);
            QCOMPARE(pMain->windowTitle(), QString("Tarnvale"));
            QVERIFY(!Control(pMain, 1001)->isEnabled());
            QVERIFY(!Control(pMain, 1002)->isEnabled());
            QVERIFY(Control(pMain, 1006)->isEnabled());
            QTRY_COMPARE(StatusText(pMain), "Scanning " + Tree("disk b"));
            QVERIFY(!QFile::exists(g_pEnv->StorePath()));
            hold.reset();  // let the scan go on to its end

            QTRY_VERIFY(IsIdle(pMain));
            QVERIFY(QFile::exists(g_pEnv->StorePath()));
            stored = StoreBytes();
            const auto entries = DecodeStore(stored);
            QVERIFY(entries.has_value());
            VerifyBreadthFirst(*entries);
            if (QTest::currentTestFailed()) return;
            QCOMPARE(IndexEntries(), *entries);
            m_scanned = *entries;
            ClearFaults();
            PressExit(pMain);
        });
        hold.reset();
        QCOMPARE(nCode, 0);
        QVERIFY(AfxGetMainWnd() == nullptr);
        QCOMPARE(GetFaultCalls(CFaultCall::rename), 0);  // nothing written at exit
        QCOMPARE(StoreBytes(), stored);
    }

    // With the store in place the program loads it rather than scanning (a folder made since is
    // not in it) and opens Idle. Each term of the field opens its own first match, with the path
    // as the opener's one argument; an unknown term is reported as typed; vanished folders are
    // pruned on Find with one rewrite of the store; Exit writes nothing.
    void laterStartLoadsTheStoreAndFinds()
    {
        QVERIFY(!m_scanned.empty());
        QVERIFY(QDir().mkpath(Tree("disk-a/alpha-added-later")));
        int nScanSteps = 0;
        SetScanStepHookForTest([&](CScanStep, const CString&) { ++nScanSteps; });
        CBoxes boxes;
        std::optional<QByteArray> beforeExit;
        const int nCode = StartProgram([&](QWidget* pMain) {
            QVERIFY(IsIdle(pMain));
            QCOMPARE(IndexEntries(), m_scanned);
            QCOMPARE(pMain->focusWidget(), Control(pMain, 1000));  // the field, ready for typing

            // Two terms, neither in the case the folders are spelt in.
            TypeAndEnter(pMain, "ALPHA beTA");
            QTRY_COMPARE(Launches().size(), 2);
            QCOMPARE(Sorted(Launches()), Sorted({{Tree("disk-a/projects/Alpha")}, {Tree("disk b/notes/Beta Folder")}}));
            QVERIFY(boxes.Seen().empty());

            // A term that matches nothing, after one that does: the folder is opened first, then
            // the box names the term as typed.
            ClearLaunches();
            int nLaunchedAtBox = -1;
            boxes.onBox = [&] {
                // The opener runs detached: give the first term's start time to be logged.
                (void)QTest::qWaitFor([] { return !Launches().isEmpty(); }, 5000);
                nLaunchedAtBox = Launches().size();
            };
            TypeAndEnter(pMain, "Beta Zzqx-Nope");
            boxes.onBox = nullptr;
            QCOMPARE(nLaunchedAtBox, 1);
            QCOMPARE(Launches(), (QList<QStringList>{{Tree("disk b/notes/Beta Folder")}}));
            QCOMPARE(boxes.Seen().size(), size_t(1));
            const CBox& box = boxes.Seen()[0];
            QCOMPARE(box.strText, QString("Zzqx-Nope not found."));
            QCOMPARE(box.strCaption, QString("tarnvale"));  // the executable's name
            QCOMPARE(box.nType & MB_ICONMASK, MB_ICONEXCLAMATION);
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.pOwner, pMain);
            QCOMPARE(GetFaultCalls(CFaultCall::rename), 0);  // nothing pruned, nothing written

            // Two folders that match vanish after the scan; both come before the one that exists.
            ClearLaunches();
            const std::vector<std::string> gone = {TreeStr("disk b/gamma"), TreeStr("disk-a/gamma-old")};
            for (const std::string& s : gone) QVERIFY(QDir().rmdir(QString::fromStdString(s)));
            TypeAndEnter(pMain, "Gamma");
            QCOMPARE(GetFaultCalls(CFaultCall::rename), 1);  // the store, rewritten once
            QTRY_COMPARE(Launches(), (QList<QStringList>{{Tree("net/gamma")}}));
            const std::vector<std::string> pruned = Without(m_scanned, gone);
            QCOMPARE(pruned.size(), m_scanned.size() - 2);
            QCOMPARE(IndexEntries(), pruned);
            beforeExit = StoreBytes();
            QCOMPARE(DecodeStore(*beforeExit), std::optional(pruned));
            QCOMPARE(boxes.Seen().size(), size_t(1));
            m_scanned = pruned;

            ClearFaults();
            PressExit(pMain);
        });
        SetScanStepHookForTest({});
        QCOMPARE(nCode, 0);
        QCOMPARE(nScanSteps, 0);
        QVERIFY2(beforeExit.has_value(), "the run ended before Exit");
        QCOMPARE(GetFaultCalls(CFaultCall::rename), 0);
        QCOMPARE(StoreBytes(), *beforeExit);
    }

    // The store cannot be replaced while Find prunes: every term is answered first (the folders
    // open, the not-found box shows), then the failure report shows the error once; the window
    // goes on, and the pruned entry stays out of the index while the store keeps its previous
    // contents whole.
    void failedStoreWriteOnFindIsReportedAfterTheAnswers()
    {
        QVERIFY(!m_scanned.empty());
        CBoxes boxes;
        const QByteArray stored = StoreBytes();
        const int nCode = StartProgram([&](QWidget* pMain) {
            QVERIFY(IsIdle(pMain));
            QCOMPARE(IndexEntries(), m_scanned);
            QVERIFY(QDir().rmdir(Tree("disk-a/delta")));
            ClearLaunches();
            SetFault(CFaultCall::rename, 1, EACCES);
            TypeAndEnter(pMain, "delta Zzqx-Nope alpha");
            QCOMPARE(boxes.Seen().size(), size_t(2));
            QCOMPARE(boxes.Seen()[0].strText, QString("Zzqx-Nope not found."));
            const std::string strExpected =
                CFileError(CFileError::accessDenied, EACCES, g_pEnv->StorePath().toStdString()).what();
            const CBox& box = boxes.Seen()[1];
            QCOMPARE(box.strText.toStdString(), strExpected);
            QCOMPARE(box.strCaption, QString("tarnvale"));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.pOwner, pMain);
            QTRY_COMPARE(Launches().size(), 2);
            QCOMPARE(Sorted(Launches()), Sorted({{Tree("net/delta")}, {Tree("disk-a/projects/Alpha")}}));
            QCOMPARE(GetFaultCalls(CFaultCall::rename), 1);  // one rewrite tried, for delta's prune
            QCOMPARE(IndexEntries(), Without(m_scanned, {TreeStr("disk-a/delta")}));
            QCOMPARE(StoreBytes(), stored);

            // Still open and working; nothing is left to prune for the term, so nothing is written.
            QVERIFY(pMain->isVisible());
            ClearFaults();
            ClearLaunches();
            TypeAndEnter(pMain, "DELTA");
            QTRY_COMPARE(Launches(), (QList<QStringList>{{Tree("net/delta")}}));
            QCOMPARE(GetFaultCalls(CFaultCall::rename), 0);
            QCOMPARE(boxes.Seen().size(), size_t(2));
            PressExit(pMain);
        });
        QCOMPARE(nCode, 0);
        QCOMPARE(StoreBytes(), stored);
    }
};

int main(int argc, char** argv)
{
    CTestEnvironment env;
    g_pEnv = &env;
    QApplication app(argc, argv);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "e2e_test.moc"
