// The window layer on its own: the failure report's table, the message box rules, message-map
// routing, remote windows from other threads, and the names taken from the executable's path.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <future>
#include <new>
#include <string>
#include <thread>

#include "kit/exceptions.h"
#include "kit/win/dialog.h"
#include "kit/win/winapp.h"
#include "support/win_test_support.h"
#include "ui_test_support.h"

using namespace ui_test;

namespace {

constexpr int IDC_THROW = 10;
constexpr int IDC_LABEL = 11;
constexpr int IDC_OTHER = 12;
// Neither a control of the template nor CThrowingDlg's own map has this id; CTestApp's map handles
// it.
constexpr UINT ID_APP_ONLY = 0x8001;

// The label starts empty, which lets the test of remote changes tell that none has arrived yet.
constexpr CDlgItemTemplate kItems[] = {
    {CDlgItemClass::button, IDC_THROW, "Throw", 7, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
     0},
    {CDlgItemClass::staticText, IDC_LABEL, "", 7, 30, 100, 8, WS_CHILD | WS_VISIBLE, 0, 0},
    {CDlgItemClass::button, IDC_OTHER, "Other", 60, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0},
};
constexpr CDialogTemplate kTemplate = {
    900, "Test", 0, 0, 120, 50, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 8, "MS Sans Serif", kItems, std::size(kItems),
};

// A dialog whose handlers throw what the test asks for, and note how far they got.
class CThrowingDlg : public CDialog {
public:
    CThrowingDlg() : CDialog(kTemplate) {}

    // Empty for no failure. Because painting runs it too, a test that needs the window to paint
    // normally afterwards has to clear it again.
    std::function<void()> fnThrow;  // run by the Throw button's handler and by painting
    std::function<void()> fnInit;   // run inside OnInitDialog
    // Set to false on entry to OnThrow and to true after fnThrow returns, so false after a click
    // means that an exception left the handler early.
    bool bHandlerFinished = false;
    int nCancels = 0;

protected:
    // The map and its entries are static because the caller gets a pointer that must outlive this
    // call. The link to CDialog's map lets the messages not listed here go on to the base class.
    const AFX_MSGMAP* GetMessageMap() const override
    {
        static const AFX_MSGMAP_ENTRY entries[] = {
            AfxOnCommand<&CThrowingDlg::OnThrow>(IDC_THROW), AfxOnMessage<&CThrowingDlg::OnPaint>(WM_PAINT),
            AfxOnCommand<&CThrowingDlg::OnMyCancel>(IDCANCEL),  // ahead of CDialog's own
        };
        static const AFX_MSGMAP messageMap{CDialog::GetThisMessageMap(), entries, std::size(entries)};
        return &messageMap;
    }

    // The base class's part comes first, so a failure in fnInit meets a dialog that CDialog has
    // already initialised.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (fnInit) fnInit();
        return TRUE;
    }

    void OnThrow()
    {
        bHandlerFinished = false;
        if (fnThrow) fnThrow();
        bHandlerFinished = true;
    }

    // Throws ahead of the base class's painting, so that a failing paint leaves CDialog::OnPaint
    // uncalled.
    void OnPaint()
    {
        if (fnThrow) fnThrow();
        CDialog::OnPaint();
    }

    // Takes the place of CDialog's handler, so it has to end the dialog itself; the count tells a
    // test that this handler ran.
    void OnMyCancel()
    {
        ++nCancels;
        EndDialog(IDCANCEL);
    }
};

// The application object of these tests, with one command of its own.
class CTestApp : public CWinApp {
public:
    // Adds up over the whole run, since one application object serves all the tests; a test
    // compares it with the value it had before.
    int nAppCommands = 0;

protected:
    const AFX_MSGMAP* GetMessageMap() const override
    {
        static const AFX_MSGMAP_ENTRY entries[] = {AfxOnCommand<&CTestApp::OnAppOnly>(ID_APP_ONLY)};
        static const AFX_MSGMAP messageMap{CWinApp::GetThisMessageMap(), entries, std::size(entries)};
        return &messageMap;
    }
    void OnAppOnly() { ++nAppCommands; }
};

class CTextException : public CError {
public:
    // Passes its text on unchanged, so a test can choose the length and the characters of what the
    // failure report has to show.
    explicit CTextException(const std::string& strText) : CError(strText) {}
};

using Thrower = std::function<void()>;

}  // namespace

// Lets a Thrower be a column of a test table, as addColumn and QFETCH hold values by their Qt meta
// type. It stands outside the unnamed namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Thrower)

class KitWinTest : public QObject {
    Q_OBJECT

    int Run(CThrowingDlg& dlg, const std::function<void(QWidget*)>& fn)
    {
        // The failure report and the message boxes look for their owner through the main window,
        // so it has to be set before the dialog runs.
        AfxGetThread()->m_pMainWnd = &dlg;
        // A failed QVERIFY or QCOMPARE inside fn returns from fn alone: the dialog is then closed
        // and the test goes on after Run.
        const int nResult = RunModalForTest(dlg, [&] { fn(dlg.GetSafeHwnd()); });
        // The dialog is a local of the calling test, so the pointer must not outlast it;
        // messageBoxRules also relies on there being no main window.
        AfxGetThread()->m_pMainWnd = nullptr;
        return nResult;
    }

private slots:
    void failureInAButtonHandler_data()
    {
        QTest::addColumn<Thrower>("fnThrow");
        QTest::addColumn<QString>("strText");  // empty: no box
        QTest::addColumn<uint>("nIcon");

        const std::string strStore = "/home/someone/.local/state/tarnvale/folders.dat";
        // The expected texts come from the exceptions' own what(), so these rows check that the
        // box shows that text, not its wording. They have to stay within 127 characters, or the
        // box would show them cut and the comparison would fail.
        const std::string strFile = CFileError(CFileError::diskFull, 28, strStore).what();
        const std::string strArchive = CStoreError(CStoreError::endOfFile, strStore).what();
        QTest::newRow("file error: its text, stop icon")
            << Thrower([=] { throw CFileError(CFileError::diskFull, 28, strStore); }) << QString::fromStdString(strFile)
            << uint(MB_ICONSTOP);
        QTest::newRow("archive error: its text, stop icon")
            << Thrower([=] { throw CStoreError(CStoreError::endOfFile, strStore); })
            << QString::fromStdString(strArchive) << uint(MB_ICONSTOP);
        QTest::newRow("memory exhausted")
            << Thrower([] { throw CMemoryException(); }) << "Out of memory." << uint(MB_ICONEXCLAMATION);
        QTest::newRow("std::bad_alloc counts as memory exhausted")
            << Thrower([] { throw std::bad_alloc(); }) << "Out of memory." << uint(MB_ICONEXCLAMATION);
        // With an empty text the test checks only that no box came, so the icon of 0 is not looked
        // at.
        QTest::newRow("user exception: already shown, nothing more")
            << Thrower([] { throw CUserException(); }) << "" << 0u;
        // An exception without text gets a generic one that depends on the command's source: a
        // click on the button gives this text, a bare WM_COMMAND gives the one in
        // commandNotFromAControlFails.
        QTest::newRow("no text of its own: the generic text for a control's command")
            << Thrower([] { throw CError(""); }) << "Internal application error." << uint(MB_ICONSTOP);
        // The text has 100 + 60 = 160 characters; the first 127 are the 100 a's and 27 of the b's.
        QTest::newRow("a long text is cut at 127 characters")
            << Thrower([] { throw CTextException(std::string(100, 'a') + std::string(60, 'b')); })
            << QString(100, 'a') + QString(27, 'b') << uint(MB_ICONSTOP);
        // The 130 characters take two bytes each, 260 in all. A cut after 127 bytes would keep 63
        // characters and half of the next; the box has to hold 127 whole ones.
        QTest::newRow("characters, not bytes, are counted") << Thrower([] {
            std::string s;
            for (int i = 0; i < 130; ++i) s += "\xc3\xa4";  // ä
            throw CTextException(s);
        }) << QString(127, QChar(0xE4)) << uint(MB_ICONSTOP);
    }

    void failureInAButtonHandler()
    {
        QFETCH(Thrower, fnThrow);
        QFETCH(QString, strText);
        QFETCH(uint, nIcon);
        CMessageBoxRecorder boxes;
        CThrowingDlg dlg;
        Run(dlg, [&](QWidget* pWindow) {
            // Set just before the click and cleared just after it, since painting would run it as
            // well.
            dlg.fnThrow = fnThrow;
            QTest::mouseClick(Item(dlg, IDC_THROW), Qt::LeftButton);
            dlg.fnThrow = nullptr;
            QVERIFY(!dlg.bHandlerFinished);  // the rest of the handler is skipped
            if (strText.isEmpty()) {
                QVERIFY(boxes.Boxes().empty());
            } else {
                QCOMPARE(boxes.Boxes().size(), size_t(1));
                const CRecordedBox& box = boxes.Boxes()[0];
                QCOMPARE(QString::fromStdString(box.strText.Str()), strText);
                QCOMPARE(box.nType & MB_ICONMASK, nIcon);
                // The type bits and the built box have to agree: MB_ICONSTOP goes with Critical,
                // and the other icon in the table, MB_ICONEXCLAMATION, with Warning.
                QCOMPARE(box.icon, nIcon == MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::Warning);
                QCOMPARE(box.strCaption.Str(), AfxGetApp()->m_strAppName.Str());
                QCOMPARE(box.pOwner, pWindow);
            }
            // The window goes on.
            QVERIFY(pWindow->isVisible());
            // fnThrow is empty by now, so this click runs the handler to its end and shows that
            // the dialog still takes commands after the failure.
            QTest::mouseClick(Item(dlg, IDC_THROW), Qt::LeftButton);
            QVERIFY(dlg.bHandlerFinished);
        });
    }

    // The generic text tells a command that no control sent from one a control did.
    void commandNotFromAControlFails()
    {
        CMessageBoxRecorder boxes;
        CThrowingDlg dlg;
        Run(dlg, [&](QWidget*) {
            dlg.fnThrow = [] { throw CError(""); };
            // The last argument is where a control would name itself; 0 means that the command
            // came from none. The result is TRUE although the handler threw: the command counts as
            // handled.
            QCOMPARE(dlg.SendMessage(WM_COMMAND, IDC_THROW, 0), LRESULT(TRUE));
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("Command failed."));
        });
    }

    void failureWhileInitialisingIsReportedAndTheWindowOpens()
    {
        CMessageBoxRecorder boxes;
        CThrowingDlg dlg;
        // Has to be set before Run, as OnInitDialog runs while the window is being opened.
        dlg.fnInit = [] { throw CError(""); };
        bool bShown = false;
        // Noted while the dialog runs, because RunModalForTest has closed it by the time Run
        // returns.
        Run(dlg, [&](QWidget* pWindow) { bShown = pWindow->isVisible(); });
        QVERIFY(bShown);
        QCOMPARE(boxes.Boxes().size(), size_t(1));
        QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("Internal application error."));
    }

    void failureWhilePaintingShowsNothing()
    {
        CMessageBoxRecorder boxes;
        CThrowingDlg dlg;
        Run(dlg, [&](QWidget* pWindow) {
            dlg.fnThrow = [] { throw CError(""); };
            // grab() draws the window into a pixmap before it returns, so the painting falls
            // between the setting and the clearing of fnThrow.
            pWindow->grab();
            dlg.fnThrow = nullptr;
            QVERIFY(boxes.Boxes().empty());
        });
    }

    void messageBoxRules_data()
    {
        // nType is what the caller passes and nShown what the box ends up with: a type without an
        // icon gains MB_ICONEXCLAMATION, while MB_ICONSTOP is kept. The Qt values travel as int,
        // so they need no meta type of their own.
        QTest::addColumn<uint>("nType");
        QTest::addColumn<uint>("nShown");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::newRow("OK gets the exclamation icon")
            << uint(MB_OK) << uint(MB_OK | MB_ICONEXCLAMATION) << int(QMessageBox::Warning) << int(QMessageBox::Ok);
        QTest::newRow("OK and Cancel too") << uint(MB_OKCANCEL) << uint(MB_OKCANCEL | MB_ICONEXCLAMATION)
                                           << int(QMessageBox::Warning) << int(QMessageBox::Ok | QMessageBox::Cancel);
        QTest::newRow("Yes and No too") << uint(MB_YESNO) << uint(MB_YESNO | MB_ICONEXCLAMATION)
                                        << int(QMessageBox::Warning) << int(QMessageBox::Yes | QMessageBox::No);
        QTest::newRow("Yes, No and Cancel too")
            << uint(MB_YESNOCANCEL) << uint(MB_YESNOCANCEL | MB_ICONEXCLAMATION) << int(QMessageBox::Warning)
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QTest::newRow("a given icon stays") << uint(MB_OK | MB_ICONSTOP) << uint(MB_OK | MB_ICONSTOP)
                                            << int(QMessageBox::Critical) << int(QMessageBox::Ok);
    }

    void messageBoxRules()
    {
        QFETCH(uint, nType);
        QFETCH(uint, nShown);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        int nButtons = 0, nIcon = 0;
        UINT nGot = 0;
        QString strTitle;
        Qt::TextFormat format = Qt::AutoText;
        // A value that is not null and is not dereferenced: the comparison with nullptr below can
        // then succeed only if the hook ran and stored the owner.
        QWidget* pOwner = reinterpret_cast<QWidget*>(1);
        // Set directly instead of through CMessageBoxRecorder, which does not keep the buttons,
        // the title or the text format.
        AfxSetMessageBoxHookForTest([&](const CMessageBoxSeen& box) {
            nButtons = int(box.pBox->standardButtons());
            nIcon = int(box.pBox->icon());
            nGot = box.nType;
            strTitle = box.pBox->windowTitle();
            format = box.pBox->textFormat();
            pOwner = box.pOwner;
            return IDOK;
        });
        QCOMPARE(AfxMessageBox("text", nType), int(IDOK));
        AfxSetMessageBoxHookForTest({});
        QCOMPARE(nGot, nShown);
        QCOMPARE(nIcon, icon);
        QCOMPARE(nButtons, buttons);
        QCOMPARE(strTitle.toStdString(), AfxGetApp()->m_strAppName.Str());
        QCOMPARE(format, Qt::PlainText);  // a term the user typed is never markup
        QCOMPARE(pOwner, nullptr);        // no main window: no owner
    }

    // Owner: the main window, or the popup of it that is up; the caption is never the window's.
    void messageBoxOwnerIsTheMainWindowsLastPopup()
    {
        CMessageBoxRecorder boxes;
        CThrowingDlg dlg;
        Run(dlg, [&](QWidget* pMain) {
            AfxMessageBox("over the main window");
            CThrowingDlg popup;  // runs modally over the main window
            // Not started through Run, which would make the popup the main window; here dlg has to
            // stay the main window while the popup is over it.
            RunModalForTest(popup, [&] {
                AfxMessageBox("over the popup");
                QCOMPARE(popup.GetSafeHwnd()->parentWidget(), pMain);
                QCOMPARE(boxes.Boxes().size(), size_t(2));
                // Compared while the popup is still up, since its window is the owner recorded for
                // the second box.
                QCOMPARE(boxes.Boxes()[1].pOwner, popup.GetSafeHwnd());
            });
            QCOMPARE(boxes.Boxes()[0].pOwner, pMain);
            QCOMPARE(boxes.Boxes()[1].strCaption.Str(), AfxGetApp()->m_strAppName.Str());
        });
    }

    void derivedMapEntriesComeFirstAndTheApplicationComesLast()
    {
        CThrowingDlg dlg;
        auto* pApp = static_cast<CTestApp*>(AfxGetApp());
        const int nApp = pApp->nAppCommands;
        const int nResult = Run(dlg, [&](QWidget* pWindow) {
            // CThrowingDlg lists no entry for this id, so the count can grow only if the command
            // goes on to the application's map.
            dlg.SendMessage(WM_COMMAND, ID_APP_ONLY, 0);
            QCOMPARE(pApp->nAppCommands, nApp + 1);
            // Escape reaches the dialog as the command IDCANCEL, for which CThrowingDlg has an
            // entry of its own.
            QTest::keyClick(pWindow, Qt::Key_Escape);
        });
        // The count is the proof: had Escape done nothing, RunModalForTest would have ended the
        // dialog with the same IDCANCEL, but nCancels would be 0.
        QCOMPARE(dlg.nCancels, 1);  // its own IDCANCEL handler, not the dialog's
        QCOMPARE(nResult, int(IDCANCEL));
    }

    void remoteChangesArriveInOrderAndNeverWait()
    {
        CThrowingDlg dlg;
        Run(dlg, [&](QWidget*) {
            // Made on the window's own thread; the other thread then works through this object and
            // not through dlg.
            std::unique_ptr<CWnd> pRemote = dlg.CreateRemote();
            QVERIFY(pRemote != nullptr);
            // The posting thread finishes while this thread does not look at its events.
            std::thread([&] {
                // The window's thread is held in join() meanwhile, so a SetWindowText that waited
                // for it would hang the test here.
                for (int i = 1; i <= 500; ++i) pRemote->GetDlgItem(IDC_LABEL)->SetWindowText(std::to_string(i).c_str());
                // Posted after the 500 texts as a marker: changes arrive in order, so once this
                // button is disabled the label must show the last text.
                pRemote->GetDlgItem(IDC_OTHER)->EnableWindow(FALSE);
                // No item of the template has this id; a change sent to it has to pass without
                // harm.
                pRemote->GetDlgItem(4242)->SetWindowText("no such control");
            }).join();
            // This thread has handled no events since the posting began, so the label still has
            // its empty text from the template.
            QCOMPARE(qobject_cast<QLabel*>(Item(dlg, IDC_LABEL))->text(), QString());  // nothing yet
            // QTRY_VERIFY handles events while it waits, which is what lets the posted changes
            // reach the controls.
            QTRY_VERIFY(!Item(dlg, IDC_OTHER)->isEnabled());
            QCOMPARE(qobject_cast<QLabel*>(Item(dlg, IDC_LABEL))->text(), QString("500"));
        });
    }

    // A thread that goes on posting while the window closes: nothing reaches the window after
    // it is gone (the address sanitizer build would see a use of a freed window).
    void remoteChangesAfterTheWindowIsGoneAreDropped()
    {
        std::atomic<bool> bStop{false};
        // The remote and the thread are declared outside the inner block so that they outlive the
        // dialog, which is destroyed at the block's end while the thread may still be posting.
        std::unique_ptr<CWnd> pRemote;
        std::thread poster;
        {
            CThrowingDlg dlg;
            Run(dlg, [&](QWidget*) {
                pRemote = dlg.CreateRemote();
                poster = std::thread([&] {
                    // The upper bound ends the loop even without bStop, and so limits how many
                    // changes can pile up.
                    for (int i = 1; !bStop && i < 100000; ++i)
                        pRemote->GetDlgItem(IDC_LABEL)->SetWindowText(std::to_string(i).c_str());
                });
                // Handles events for 10 ms, so that some changes can arrive while the window is
                // up; the dialog then closes with the poster possibly still at work.
                QTest::qWait(10);
            });
        }
        // The dialog no longer exists here, so changes still waiting have to be dropped when their
        // turn comes.
        ProcessPostedEvents();
        bStop = true;
        // Joined before poster goes out of scope: destroying a std::thread that is still joinable
        // ends the program.
        poster.join();
        CMessageBoxRecorder boxes;
        // A failure reported through the remote of a destroyed window has to vanish as well; a box
        // that did come up would be found in the recorder.
        std::thread([&] { pRemote->ReportWorkerFailure("too late"); }).join();
        ProcessPostedEvents();
        QVERIFY(boxes.Boxes().empty());
    }

    void workerFailureIsShownOnTheWindowsThread()
    {
        CMessageBoxRecorder boxes;
        CThrowingDlg dlg;
        Run(dlg, [&](QWidget* pWindow) {
            std::unique_ptr<CWnd> pRemote = dlg.CreateRemote();
            // The thread is joined before any box is looked for, so the report must not wait for
            // this thread to show it.
            std::thread([&] { pRemote->ReportWorkerFailure("Disk full while accessing the store."); }).join();
            // The box comes up while this line handles events, which puts it on the window's
            // thread.
            QTRY_COMPARE(boxes.Boxes().size(), size_t(1));
            QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("Disk full while accessing the store."));
            QCOMPARE(boxes.Boxes()[0].nType & MB_ICONMASK, MB_ICONSTOP);
            QCOMPARE(boxes.Boxes()[0].pOwner, pWindow);
        });
    }

    void namesFromTheExecutablesPath_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<QString>("strTitle");
        QTest::addColumn<QString>("strHelp");
        // The help file's path is the folder, the title and .HLP, so whatever is cut from the
        // title is missing there too.
        QTest::newRow("installed") << "/usr/bin/tarnvale"
                                   << "tarnvale"
                                   << "/usr/bin/tarnvale.HLP";
        QTest::newRow("an extension goes") << "/apps/TARNVALE.EXE"
                                           << "TARNVALE"
                                           << "/apps/TARNVALE.HLP";
        // Of app.tar.gz only .gz goes, which leaves app.tar as the title.
        QTest::newRow("only from the last dot") << "/opt/app.tar.gz"
                                                << "app.tar"
                                                << "/opt/app.tar.HLP";
        // The file name has no dot, so nothing is cut. Looking for the last dot in the whole path
        // would find the one in tv-1.0 and leave /opt/tv-1.
        QTest::newRow("a dotted folder stays whole") << "/opt/tv-1.0/tarnvale"
                                                     << "tarnvale"
                                                     << "/opt/tv-1.0/tarnvale.HLP";
    }

    void namesFromTheExecutablesPath()
    {
        QFETCH(QString, strPath);
        QFETCH(QString, strTitle);
        QFETCH(QString, strHelp);
        CString title, help;
        // Takes the path as an argument, so the rows can use paths that do not exist and have
        // nothing to do with this binary.
        AfxGetModuleNames(CString(strPath.toStdString()), &title, &help);
        QCOMPARE(QString::fromStdString(title.Str()), strTitle);
        QCOMPARE(QString::fromStdString(help.Str()), strHelp);
    }
};

int main(int argc, char** argv)
{
    CTestEnvironment env;
    QApplication app(argc, argv);
    // Has to be a CTestApp, not a plain CWinApp: the test of command routing casts AfxGetApp() to
    // CTestApp without a check.
    CTestApp winApp;
    KitWinTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kit_win_test.moc"
