// The main window and the About box as a user meets them: their controls against the templates,
// the keyboard, closing, the system menu, the About box's place, Find's messages, the start with
// and without a store, and failures inside handlers.
#include <QtTest>
#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/worker_hold.h"
#include "index/archive.h"
#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/win/winapp.h"
#include "support/fault.h"
#include "support/scan_hooks.h"
#include "support/volume_fixture.h"
#include "support/win_test_support.h"
#include "ui/about_dlg.h"
#include "ui/folder_search_dlg.h"
#include "ui_test_support.h"

using namespace ui_test;

namespace {

// Runs the main window and the About box in their own modal loops, feeds them Qt events and
// compares what they show, record and store with expected values. A test builds the dialog and
// passes RunMain a lambda that works inside the loop; WithAboutBox nests a second loop in the same
// way. The tests share g_folderIndex, the store file, the fault counters and the opener's log,
// which init resets, while cleanup waits for the workers before it touches shared state. Tests
// that need a filled store add to the index, save it and empty it again, so that what the window
// later holds must have come from the file. main sets this pointer to its own local environment
// before the tests run.
CTestEnvironment* g_pEnv = nullptr;

// A null widget, as focusWidget() may return, gives 0, and so does a widget without the property,
// because an invalid QVariant converts to 0. A lost focus therefore shows up as a wrong ID in the
// comparisons rather than as a crash.
int IdOf(const QWidget* pWidget)
{
    return pWidget != nullptr ? pWidget->property("dlgCtrlId").toInt() : 0;
}

QList<QWidget*> Controls(QWidget* pWindow)
{
    QList<QWidget*> out;
    for (QObject* pChild : pWindow->children())
        if (auto* pWidget = qobject_cast<QWidget*>(pChild);
            pWidget != nullptr && pWidget->property("dlgCtrlId").isValid())
            out.push_back(pWidget);
    return out;
}

// Rows of both templates, in template order. A null text means "some text" (the About box's
// second line is the program's own choice).
// Each control's place is given in pixels for the two fonts the tests set, worked out by hand
// from the template's dialog units (x, y, cx, cy):
// - DejaVu Sans at 16 pixels: its 52 Latin letters advance 514 pixels, so a horizontal unit is
//   ((514 / 26 + 1) / 2) / 4 = 10/4 pixels; its line is 19 pixels high, so a vertical unit is
//   19/8 pixels. The edit's x of 7 units is 17.5 pixels, rounded to 18.
// - At 32 pixels: 1028 pixels of letters give 20/4, and a line of 38 pixels 38/8.
// Halves are rounded up. An icon keeps its own size of 32 by 32 pixels.
struct CControlRow {
    const char* pszKind;  // "edit", "button", "default", "text", "icon"
    // Compared with the dlgCtrlId property. The icon and both texts of the About box share -1, so
    // a row is matched by its position in the table and the ID cannot serve to find it.
    int nID;
    const char* pszText;
    QRect at16;  // x, y, width, height in pixels with the 16-pixel font
    QRect at32;  // the same with the 32-pixel font
    // The state in an idle window, which is why Stop has false here.
    bool bEnabled;
    // Compared with the Qt::TabFocus bit of the focus policy, which does not depend on being
    // enabled: Stop is disabled when idle and still has true.
    bool bTabStop;
};

// The client sizes of both windows: 185 by 90 units (main), 217 by 55 (About).
const QSize kMainClient16(463, 214), kMainClient32(925, 428);
// At 16 pixels 217 units are 542.5, rounded up to 543, and 55 units are 130.625, so 131. At 32
// pixels they are exactly 1085 and 261.25, so 261. The large size is not simply twice the small
// one.
const QSize kAboutClient16(543, 131), kAboutClient32(1085, 261);

// The desktop font the window tests measure: DejaVu Sans (installed by the test set-up) at
// nPixels pixels.
void UseFont(int nPixels)
{
    // The size is set in pixels, so the expected rectangles do not depend on the screen's
    // resolution, as a size in points would. The font holds for the whole application, so a test
    // that changes it must set 16 again for those that follow.
    QFont font("DejaVu Sans");
    font.setPixelSize(nPixels);
    QApplication::setFont(font);
}

// Position and size are rounded separately. The status line at 16 pixels starts at 63 * 2.5 =
// 157.5, so 158, and is 53 * 2.5 = 132.5, so 133 wide; it ends at 291, although the unrounded
// right edge is 290. A button's 14 units of height are 33.25, so 33, with the small font and 66.5,
// so 67, with the large one.
const CControlRow kMainControls[] = {
    // units 7, 15, 82, 14
    {"edit", 1000, "", QRect(18, 36, 205, 33), QRect(35, 71, 410, 67), true, true},
    // 128, 15, 50, 14
    {"default", 1001, "Find", QRect(320, 36, 125, 33), QRect(640, 71, 250, 67), true, true},
    // 128, 40, 50, 14
    {"button", 2, "Exit", QRect(320, 95, 125, 33), QRect(640, 190, 250, 67), true, true},
    // 7, 40, 50, 14
    {"button", 1002, "Reload", QRect(18, 95, 125, 33), QRect(35, 190, 250, 67), true, true},
    // 63, 43, 53, 8
    {"text", 1003, "", QRect(158, 102, 133, 19), QRect(315, 204, 265, 38), true, false},
    // 128, 62, 50, 14
    {"button", 1005, "About...", QRect(320, 147, 125, 33), QRect(640, 295, 250, 67), true, true},
    // 7, 62, 50, 14
    {"button", 1006, "Stop", QRect(18, 147, 125, 33), QRect(35, 295, 250, 67), false, true},
};

// The icon's place scales with the font while its size does not: 11, 17 units become 28, 40 and
// then 55, 81. OK has to stay the fourth row, because the About tests fetch it with
// Controls(pAbout).at(3).
const CControlRow kAboutControls[] = {
    // units 11, 17 (its own size)
    {"icon", -1, "", QRect(28, 40, 32, 32), QRect(55, 81, 32, 32), true, false},
    // 40, 10, 119, 8
    {"text", -1, "Tarnvale Version 1.0", QRect(100, 24, 298, 19), QRect(200, 48, 595, 38), true, false},
    // 40, 25, 119, 8
    {"text", -1, nullptr, QRect(100, 59, 298, 19), QRect(200, 119, 595, 38), true, false},
    // 178, 7, 32, 14
    {"default", 1, "OK", QRect(445, 17, 80, 33), QRect(890, 33, 160, 67), true, true},
};

// Turns a widget into the word used in the tables. An edit that lost its frame gets a name of its
// own, so the comparison with "edit" fails and the message tells why. A label counts as an icon
// once it has a pixmap.
QString KindOf(QWidget* pWidget)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget)) return pEdit->hasFrame() ? "edit" : "edit without border";
    if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) return pButton->isDefault() ? "default" : "button";
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) return pLabel->pixmap().isNull() ? "text" : "icon";
    return "other";
}

// A label with a pixmap has no text, which matches the icon's row. A widget of another class also
// gives an empty text and could pass for such a row, but CheckControls compares the kind first and
// stops there.
QString TextOf(QWidget* pWidget)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget)) return pEdit->text();
    if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) return pButton->text();
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) return pLabel->text();
    return {};
}

void CheckControls(QWidget* pWindow, const CControlRow* pRows, int nRows, bool bLargeFont = false)
{
    const QList<QWidget*> controls = Controls(pWindow);
    QCOMPARE(controls.size(), nRows);
    for (int i = 0; i < nRows; ++i) {
        const CControlRow& row = pRows[i];
        QWidget* pControl = controls[i];
        const QByteArray where =
            QByteArray("control #") + QByteArray::number(i + 1) + " of " + pWindow->windowTitle().toUtf8();
        QVERIFY2(IdOf(pControl) == row.nID, where);
        QVERIFY2(KindOf(pControl) == row.pszKind, where + ": " + KindOf(pControl).toUtf8());
        if (row.pszText != nullptr)
            QVERIFY2(TextOf(pControl) == row.pszText, where + ": " + TextOf(pControl).toUtf8());
        else
            QVERIFY2(!TextOf(pControl).isEmpty(), where);
        const QRect expected = bLargeFont ? row.at32 : row.at16;
        QVERIFY2(pControl->geometry() == expected, where + ": " + QByteArray::number(pControl->geometry().x()) + "," +
                                                       QByteArray::number(pControl->geometry().y()) + " " +
                                                       QByteArray::number(pControl->geometry().width()) + "x" +
                                                       QByteArray::number(pControl->geometry().height()));
        QVERIFY2(pControl->isEnabled() == row.bEnabled, where);
        QVERIFY2(pControl->isVisible(), where);
        QVERIFY2(((pControl->focusPolicy() & Qt::TabFocus) != 0) == row.bTabStop, where);
    }
}

// A minimum and a maximum equal to the current size are what keeps the user from resizing the
// window. The sizes compared are those of the client area, without the frame, as the dialog units
// describe it.
void CheckFixedFrame(QWidget* pWindow, const QSize& client)
{
    QCOMPARE(pWindow->size(), client);
    QCOMPARE(pWindow->minimumSize(), client);
    QCOMPARE(pWindow->maximumSize(), client);
    const Qt::WindowFlags flags = pWindow->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

// While it lives, the process's address space is capped at what it maps now: no new mapping (a
// thread's stack) can be made, while memory already mapped is used as before. Freed heap memory
// is kept for the small allocations made meanwhile.
class CAddressSpaceCap {
public:
    CAddressSpaceCap()
    {
        // Heap room first, given back to the heap rather than to the system.
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        std::vector<std::unique_ptr<char[]>> warm;
        for (int i = 0; i < 4096; ++i) warm.emplace_back(new char[256]);
        warm.clear();
        // A stack left in glibc's cache by a detached thread would serve the next thread without
        // a mapping: a joined thread takes it, and gives it back to the system (the cache is off).
        std::thread([] {}).join();
        if (::getrlimit(RLIMIT_AS, &m_saved) != 0) return;
        long nPages = 0;
        if (FILE* pStatm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(pStatm, "%ld", &nPages) != 1) nPages = 0;
            std::fclose(pStatm);
        }
        if (nPages <= 0) return;
        rlimit cap = m_saved;
        cap.rlim_cur = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        m_bSet = ::setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~CAddressSpaceCap()
    {
        if (m_bSet) ::setrlimit(RLIMIT_AS, &m_saved);
    }
    CAddressSpaceCap(const CAddressSpaceCap&) = delete;
    CAddressSpaceCap& operator=(const CAddressSpaceCap&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_saved{};
    bool m_bSet = false;
};

// Calls fn with each object that receives an event of that type, for as long as it lives.
class CEventWatch : public QObject {
public:
    CEventWatch(QEvent::Type type, std::function<void(QObject*)> fn) : m_type(type), m_fn(std::move(fn))
    {
        qApp->installEventFilter(this);
    }
    ~CEventWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == m_type && pObject->isWidgetType()) m_fn(pObject);
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QObject*)> m_fn;
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

    // Runs the main window as the application does (registered as the main window) and drives
    // it with fn; returns DoModal's result.
    int RunMain(CFolderSearchDlg& dlg, const std::function<void(QWidget* pMain)>& fn)
    {
        // Code reached from the dialog finds its main window through this pointer. aboutBoxCloses
        // relies on it: the About box it builds is given no parent and is still expected to have
        // this window as its parent widget.
        AfxGetThread()->m_pMainWnd = &dlg;
        const int nResult = RunModalForTest(dlg, [&] {
            QWidget* pMain = dlg.GetSafeHwnd();
            // Keystrokes, focus checks and grabs need a window that is really on the screen. If it
            // does not appear, fn is not run.
            QVERIFY(QTest::qWaitForWindowExposed(pMain));
            fn(pMain);
        });
        // The dialog is a local variable of the test, so a pointer left here would outlive it.
        AfxGetThread()->m_pMainWnd = nullptr;
        return nResult;
    }

    // Opens the About box with a click on About... and runs fn while it is up; closes it after.
    void WithAboutBox(QWidget* pMain, const std::function<void(QWidget* pAbout)>& fn)
    {
        // Queued before the click, because the click opens a modal loop and mouseClick does not
        // return until the box is closed. The zero timer fires inside that loop, and the variables
        // it captures by reference are still alive there.
        QTimer::singleShot(0, this, [&] {
            QWidget* pAbout = NextModal(pMain);
            QVERIFY(pAbout != nullptr);
            fn(pAbout);
            // fn may have closed the box already. If it has not, this has to, or the click below
            // would never return.
            if (pAbout->isVisible()) QTest::keyClick(pAbout, Qt::Key_Escape);
        });
        QWidget* pButton = nullptr;
        for (QWidget* pControl : Controls(pMain))
            if (IdOf(pControl) == 1005) pButton = pControl;
        QVERIFY(pButton != nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
    }

    // Through the window system's event path (where modality and context menus are decided),
    // not straight to the widget.
    static void ClickAsTheSystemDoes(QWidget* pWidget, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint())
    {
        if (at.isNull()) at = pWidget->rect().center();
        QTest::mouseClick(pWidget->window()->windowHandle(), button, {}, pWidget->mapTo(pWidget->window(), at));
    }

    static void RightClickOnBackground(QWidget* pMain) { ClickAsTheSystemDoes(pMain, Qt::RightButton, QPoint(3, 3)); }

    // Puts raw bytes in place of the store, for contents that SaveFolderIndex would not produce.
    // The folder exists by then because init has saved a store, and the file is flushed and closed
    // when the local QFile goes.
    static void WriteStore(const QByteArray& bytes)
    {
        QFile file(g_pEnv->StorePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void init()
    {
        // An empty store: the window loads it rather than scanning the machine.
        g_folderIndex.RemoveAll();
        SaveFolderIndex();
        // Comes after the save, so that the file calls made by the save do not count towards what
        // a test measures.
        ClearFaults();
        g_pEnv->ClearOpened();
    }

    void cleanup()
    {
        // The wait comes first, because a worker still running could use the volume table and the
        // index that are reset below. If the workers have not ended after 30 seconds, the test
        // fails and the resets are skipped.
        QVERIFY(AfxWaitForWorkers(std::chrono::seconds(30)) == CWorkerWait::allEnded);
        ResetVolumeTableForTesting();
        g_folderIndex.RemoveAll();
    }

    // Expects the 16-pixel font, which main sets and a test using another one restores.
    void mainWindowMatchesTemplate()
    {
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            QCOMPARE(pMain->windowTitle(), QString("Tarnvale"));
            QCOMPARE(pMain->windowType(), Qt::Window);  // a window of its own in the task bar
            CheckFixedFrame(pMain, kMainClient16);
            CheckControls(pMain, kMainControls, int(std::size(kMainControls)));
            QVERIFY(!pMain->windowIcon().isNull());
            // The drawn bitmaps and the rendered sizes: sharp at scale 1 and 2, and in a switcher.
            QList<int> sizes;
            for (const QSize& size : pMain->windowIcon().availableSizes()) sizes.append(size.width());
            // availableSizes() promises no particular order, so the widths are sorted before they
            // are compared with the list.
            std::sort(sizes.begin(), sizes.end());
            QCOMPARE(sizes, (QList<int>{16, 32, 48, 64, 128, 256}));
            QCOMPARE(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
            // The search field is the first tab stop of the template, and a user can type without
            // clicking first.
            QCOMPARE(pMain->focusWidget(), Item(dlg, 1000));
        });
    }

    void aboutBoxMatchesTemplate()
    {
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            WithAboutBox(pMain, [&](QWidget* pAbout) {
                QCOMPARE(pAbout->windowTitle(), QString("About Tarnvale"));
                QCOMPARE(pAbout->windowType(), Qt::Dialog);
                QCOMPARE(pAbout->parentWidget(), pMain);
                CheckFixedFrame(pAbout, kAboutClient16);
                CheckControls(pAbout, kAboutControls, int(std::size(kAboutControls)));
                // The icon and the two texts before it take no focus, which leaves OK as the first
                // control that can have it.
                QCOMPARE(pAbout->focusWidget(), Controls(pAbout).at(3));
            });
        });
    }

    // The same layout through a larger desktop font: everything follows the one mapping.
    void layoutFollowsTheDesktopFont()
    {
        // Kept for a comparison at the very end. The dialog measured here lives in a block of its
        // own, so it is gone before the font changes.
        QSize normal;
        {
            CFolderSearchDlg dlg;
            RunMain(dlg, [&](QWidget* pMain) { normal = pMain->size(); });
        }
        UseFont(32);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            CheckFixedFrame(pMain, kMainClient32);
            CheckControls(pMain, kMainControls, int(std::size(kMainControls)), true);
        });
        // The font is put back before the last comparison, because a failing QCOMPARE returns at
        // once and would leave the large font to the tests that follow.
        UseFont(16);
        QCOMPARE(normal, kMainClient16);
    }

    void tabWalksTheTabStopsInTemplateOrder_data()
    {
        // Both rows press Tab six times, starting in the search field, 1000. With Stop disabled
        // the ring has five stops, so the sixth press comes to 1001 again; with Stop enabled it
        // has six and ends at 1000, where it began.
        QTest::addColumn<bool>("bStopEnabled");
        QTest::addColumn<QList<int>>("forward");
        QTest::newRow("idle: Stop is skipped") << false << QList<int>{1001, 2, 1002, 1005, 1000, 1001};
        QTest::newRow("scanning: Stop is a stop") << true << QList<int>{1001, 2, 1002, 1005, 1006, 1000};
    }

    void tabWalksTheTabStopsInTemplateOrder()
    {
        QFETCH(bool, bStopEnabled);
        QFETCH(QList<int>, forward);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            // Stop is switched by hand and not by a scan, since a scan would also disable Find and
            // Reload and change the ring.
            dlg.GetDlgItem(1006)->EnableWindow(bStopEnabled);
            QCOMPARE(IdOf(pMain->focusWidget()), 1000);
            QList<int> seen;
            for (int i = 0; i < forward.size(); ++i) {
                QTest::keyClick(pMain->focusWidget(), Qt::Key_Tab);
                seen.push_back(IdOf(pMain->focusWidget()));
            }
            QCOMPARE(seen, forward);
            // And back again with Shift+Tab, to where it started.
            QList<int> back;
            // The focus is on the last entry of forward, so the way back starts with the one
            // before it and ends with 1000, which forward does not hold as its start. Idle, from
            // 1001, that gives 1000, 1005, 1002, 2, 1001, 1000.
            for (int i = forward.size() - 2; i >= 0; --i) back.push_back(forward[i]);
            back.push_back(1000);
            seen.clear();
            for (int i = 0; i < back.size(); ++i) {
                QTest::keyClick(pMain->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                seen.push_back(IdOf(pMain->focusWidget()));
            }
            QCOMPARE(seen, back);
        });
    }

    // The search field takes the focus once the window is on the screen, and not before: Qt's
    // Wayland platform crashes on a control focused in a window not yet shown where the seat
    // has no keyboard (this test also runs on a headless compositor, see wayland_check.sh).
    void theFieldTakesTheFocusOnceTheWindowIsShown()
    {
        CFolderSearchDlg dlg;
        int nShown = 0;
        int nFocusAtShow = 0;  // the identifier of the control focused then, 0 for none
        CEventWatch watch(QEvent::Show, [&](QObject* pObject) {
            auto* pWidget = static_cast<QWidget*>(pObject);
            if (!pWidget->isWindow() || nShown++ > 0) return;
            nFocusAtShow = IdOf(pWidget->focusWidget());
        });
        RunMain(dlg, [&](QWidget* pMain) { QTRY_COMPARE(IdOf(pMain->focusWidget()), 1000); });
        QCOMPARE(nShown, 1);
        QCOMPARE(nFocusAtShow, 0);
    }

    // The index is empty, so the term cannot match. The recorder takes the message box, and the
    // key press has been handled completely when keyClick returns, so the box is checked without
    // waiting.
    void enterInTheFieldRunsFind()
    {
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            QTest::keyClicks(Item(dlg, 1000), "Zzzq");
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Return);
            // Ends the lambda if nothing was recorded, which keeps the access to element 0 below
            // within range.
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            const CRecordedBox& box = boxes.Boxes()[0];
            QCOMPARE(box.strText.Str(), std::string("Zzzq not found."));
            QCOMPARE(box.strCaption.Str(), AfxGetApp()->m_strAppName.Str());
            QCOMPARE(box.nType, MB_OK | MB_ICONEXCLAMATION);
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.pOwner, pMain);
            QVERIFY(pMain->isVisible());
        });
    }

    void enterDoesNothingWhileFindIsDisabled()
    {
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            dlg.GetDlgItem(1001)->EnableWindow(FALSE);
            QTest::keyClicks(Item(dlg, 1000), "zzzq");
            // Key_Enter with the keypad modifier is the key on the number pad, a different key
            // code from the Key_Return used in the other tests.
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Enter, Qt::KeypadModifier);
            // Had the key press posted a Find instead of running it directly, the Find would be
            // handled here, before the list of boxes is checked.
            ProcessPostedEvents();
            QVERIFY(boxes.Boxes().empty());
            QVERIFY(pMain->isVisible());
        });
    }

    void enterPressesTheFocusedButton()
    {
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            bool bAboutOpened = false;
            // Must be queued before the key press, which does not return while the About box is
            // open. The flag is read after keyClick has returned and so has its final value by
            // then.
            QTimer::singleShot(0, this, [&] {
                QWidget* pAbout = NextModal(pMain);
                bAboutOpened = pAbout != nullptr && pAbout->windowTitle() == "About Tarnvale";
                if (pAbout != nullptr) QTest::keyClick(pAbout, Qt::Key_Escape);
            });
            Item(dlg, 1005)->setFocus();
            // Find is the default button and would report the empty field as " not found.". An
            // empty list of boxes afterwards shows that the focused button got the key instead.
            QTest::keyClick(Item(dlg, 1005), Qt::Key_Return);
            QVERIFY(bAboutOpened);
            QVERIFY(boxes.Boxes().empty());  // Find did not run
        });
    }

    void everyWayOfClosingIsExit_data()
    {
        QTest::addColumn<QString>("strWay");
        QTest::newRow("Exit button") << "exit";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("title bar close button") << "close";
        QTest::newRow("Close on the system menu") << "menu";
    }

    void everyWayOfClosingIsExit()
    {
        QFETCH(QString, strWay);
        CFolderSearchDlg dlg;
        const int nResult = RunMain(dlg, [&](QWidget* pMain) {
            QVERIFY(!dlg.m_bStop.stop_requested());
            if (strWay == "exit") {
                QTest::mouseClick(Item(dlg, 2), Qt::LeftButton);
            } else if (strWay == "escape") {
                QTest::keyClick(Item(dlg, 1000), Qt::Key_Escape);
            } else if (strWay == "close") {
                pMain->close();
            } else {
                QTimer::singleShot(0, this, [&] {
                    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
                    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    pMenu->setActiveAction(pMenu->actions().at(0));
                    QTest::keyClick(pMenu, Qt::Key_Return);
                });
                RightClickOnBackground(pMain);
            }
            QTRY_VERIFY(!pMain->isVisible());
        });
        QCOMPARE(nResult, int(IDCANCEL));
        QVERIFY(dlg.m_bStop.stop_requested());
        QVERIFY(AfxGetMainWnd() == nullptr);
    }

    void systemMenuHoldsCloseAndTheAboutEntry_data()
    {
        QTest::addColumn<QString>("strWay");
        QTest::newRow("right mouse button on the background") << "mouse";
        QTest::newRow("Shift+F10 in the search field") << "shift-f10";
        QTest::newRow("the Menu key in the search field") << "menu";
        QTest::newRow("the Menu key on a button") << "menu-button";
    }

    void systemMenuHoldsCloseAndTheAboutEntry()
    {
        QFETCH(QString, strWay);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            QStringList items;
            QString strAboutTitle;
            // Two loops are nested here. This timer fires in the menu's loop and queues the next
            // one before Return chooses the About entry; the inner timer then fires in the box's
            // loop and closes it. Queued after the key press, it would come too late, since
            // keyClick waits for the box.
            QTimer::singleShot(0, this, [&] {
                QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
                auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                for (QAction* pAction : pMenu->actions()) items << (pAction->isSeparator() ? "-" : pAction->text());
                QTimer::singleShot(0, this, [&] {
                    QWidget* pAbout = NextModal(pMain);
                    // Leaves the title empty when no box comes up, and the comparison after the
                    // menu has closed then fails.
                    if (pAbout == nullptr) return;
                    strAboutTitle = pAbout->windowTitle();
                    QTest::keyClick(pAbout, Qt::Key_Escape);
                });
                // Entry 1 is the separator, so the About entry has index 2.
                pMenu->setActiveAction(pMenu->actions().at(2));
                QTest::keyClick(pMenu, Qt::Key_Return);
            });
            if (strWay == "shift-f10") {
                QTest::keyClick(Item(dlg, 1000), Qt::Key_F10, Qt::ShiftModifier);
            } else if (strWay == "menu" || strWay == "menu-button") {
                // The Menu key as the window system reports it: a context menu event from the
                // keyboard, which the window hands to the control that has the focus.
                QWidget* pFocus = Item(dlg, strWay == "menu" ? 1000 : 1001);
                pFocus->setFocus();
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, pFocus->rect().center(),
                                          pFocus->mapToGlobal(pFocus->rect().center()));
                QApplication::sendEvent(pFocus, &menuKey);
            } else {
                RightClickOnBackground(pMain);
            }
            // Read without waiting, because the menu and the About box are finished when the call
            // that opened the menu returns.
            QCOMPARE(items, (QStringList{"Close", "-", "&About Tarnvale..."}));
            QCOMPARE(strAboutTitle, QString("About Tarnvale"));
            QVERIFY(pMain->isVisible());  // the About box closed, the main window stays
        });
    }

    void aboutBoxIsModalAndCentredOverTheMainWindow()
    {
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            WithAboutBox(pMain, [&](QWidget* pAbout) {
                // The centre of a QRect is a whole pixel, so two windows whose sizes differ by an
                // odd number cannot share it exactly. One pixel of difference each way is accepted
                // for that.
                const QPoint offset = pAbout->frameGeometry().center() - pMain->frameGeometry().center();
                QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                         qPrintable(QString("off by %1, %2").arg(offset.x()).arg(offset.y())));
                QCOMPARE(QApplication::activeModalWidget(), pAbout);
                // The main window takes no input meanwhile (a click as the window system
                // delivers it, not sent to the button directly).
                ClickAsTheSystemDoes(Item(dlg, 1001));
                // Gives a Find posted by the click the chance to run, so that the empty list
                // proves the click was blocked.
                ProcessPostedEvents();
                QVERIFY(boxes.Boxes().empty());
            });
            // The main window is itself run as a modal dialog, so it becomes the active modal
            // window again once the box above it is gone.
            QCOMPARE(QApplication::activeModalWidget(), pMain);
            ClickAsTheSystemDoes(Item(dlg, 1001));
            // The field is empty, and Find reports that one empty term with one box, which shows
            // that the same click now reaches the button.
            QCOMPARE(boxes.Boxes().size(), size_t(1));  // usable again
        });
    }

    void aboutBoxCloses_data()
    {
        QTest::addColumn<QString>("strWay");
        QTest::addColumn<int>("nResult");
        QTest::newRow("OK") << "ok" << int(IDOK);
        QTest::newRow("Enter") << "enter" << int(IDOK);
        QTest::newRow("Escape") << "escape" << int(IDCANCEL);
        QTest::newRow("close button") << "close" << int(IDCANCEL);
    }

    void aboutBoxCloses()
    {
        QFETCH(QString, strWay);
        QFETCH(int, nResult);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            // The box is run directly and not through the About button, because the test needs the
            // value its DoModal returns. It is a second modal loop inside that of the main window.
            CAboutDlg about;
            const int nGot = RunModalForTest(about, [&] {
                QWidget* pAbout = about.GetSafeHwnd();
                QCOMPARE(pAbout->parentWidget(), pMain);
                if (strWay == "ok")
                    QTest::mouseClick(Controls(pAbout).at(3), Qt::LeftButton);
                else if (strWay == "enter")
                    QTest::keyClick(pAbout->focusWidget(), Qt::Key_Return);
                else if (strWay == "escape")
                    QTest::keyClick(pAbout->focusWidget(), Qt::Key_Escape);
                else
                    pAbout->close();
                QTRY_VERIFY(!pAbout->isVisible());
            });
            QCOMPARE(nGot, nResult);
            QVERIFY(pMain->isVisible());
        });
    }

    void aboutBoxStaysInsideTheScreen_data()
    {
        QTest::addColumn<QString>("strEdge");
        QTest::newRow("top left corner") << "topleft";
        QTest::newRow("bottom right corner") << "bottomright";
        QTest::newRow("half off the left edge") << "offleft";
        QTest::newRow("half off the bottom edge") << "offbottom";
    }

    void aboutBoxStaysInsideTheScreen()
    {
        QFETCH(QString, strEdge);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            const QRect area = pMain->screen()->availableGeometry();
            const QSize size = pMain->frameGeometry().size();
            QPoint at;
            if (strEdge == "topleft") at = area.topLeft();
            if (strEdge == "bottomright")
                at = QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
            if (strEdge == "offleft") at = QPoint(area.left() - size.width() / 2, area.center().y());
            if (strEdge == "offbottom") at = QPoint(area.center().x(), area.bottom() + 1 - size.height() / 2);
            pMain->move(at);
            QTRY_COMPARE(pMain->frameGeometry().topLeft(), at);
            WithAboutBox(pMain, [&](QWidget* pAbout) {
                QVERIFY2(area.contains(pAbout->frameGeometry()),
                         qPrintable(QString("About box at %1,%2 %3x%4")
                                        .arg(pAbout->frameGeometry().x())
                                        .arg(pAbout->frameGeometry().y())
                                        .arg(pAbout->frameGeometry().width())
                                        .arg(pAbout->frameGeometry().height())));
            });
        });
    }

    void searchTextReachesTheMemberUnchanged_data()
    {
        QTest::addColumn<QString>("strText");
        QTest::newRow("leading spaces") << "  fonts";
        QTest::newRow("trailing spaces") << "fonts  ";
        QTest::newRow("doubled spaces") << "a  b";
        QTest::newRow("tabs are text") << "a\tb";
        // With 403 characters the text is far wider than the field, which shows that it is not cut
        // to what is visible.
        QTest::newRow("longer than the field") << QString(400, 'x') + "end";
        QTest::newRow("not ASCII") << QString::fromUtf8("Fotos \xc3\x84rger \xe5\x86\x99\xe7\x9c\x9f");
        QTest::newRow("markup is text") << "<b>bold</b>";
    }

    void searchTextReachesTheMemberUnchanged()
    {
        QFETCH(QString, strText);
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget*) {
            QCOMPARE(dlg.m_strSearch.Str(), std::string());
            // The text is set directly, because a tab that was typed would move the focus instead
            // of entering the field.
            qobject_cast<QLineEdit*>(Item(dlg, 1000))->setText(strText);
            // TRUE copies from the controls into the members. Before this call the member is still
            // empty, as checked above.
            dlg.UpdateData(TRUE);
            QCOMPARE(QString::fromStdString(dlg.m_strSearch.Str()), strText);
        });
    }

    void findReportsEachTermThatMatchesNothing_data()
    {
        QTest::addColumn<QString>("strField");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("one term") << "zzzq" << QStringList{"zzzq not found."};
        QTest::newRow("as typed, not lowered") << "Zzzq" << QStringList{"Zzzq not found."};
        QTest::newRow("two terms") << "zz qq" << QStringList{"zz not found.", "qq not found."};
        QTest::newRow("doubled space: an empty term")
            << "a  b" << QStringList{"a not found.", " not found.", "b not found."};
        QTest::newRow("trailing space") << "a " << QStringList{"a not found.", " not found."};
        QTest::newRow("empty field") << "" << QStringList{" not found."};
        QTest::newRow("markup stays text") << "<b>x</b>" << QStringList{"<b>x</b> not found."};
    }

    void findReportsEachTermThatMatchesNothing()
    {
        QFETCH(QString, strField);
        QFETCH(QStringList, messages);
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget*) {
            qobject_cast<QLineEdit*>(Item(dlg, 1000))->setText(strField);
            QTest::mouseClick(Item(dlg, 1001), Qt::LeftButton);
            QStringList seen;
            // The messages are collected in the order they were recorded, so the comparison checks
            // the order of the terms as well as their texts.
            for (const CRecordedBox& box : boxes.Boxes()) seen << QString::fromStdString(box.strText.Str());
            QCOMPARE(seen, messages);
        });
        QVERIFY(g_pEnv->Opened().isEmpty());
    }

    // The first existing match opens; vanished matches before it leave the index and the store,
    // which is written once for the term.
    void findOpensTheFirstExistingMatchAndPrunesTheVanished()
    {
        const QString strLive = g_pEnv->TempPath("live/projects");
        QVERIFY(QDir().mkpath(strLive));
        const std::string strGone1 = g_pEnv->TempPath("gone/projects-1").toStdString();
        const std::string strGone2 = g_pEnv->TempPath("gone/projects-2").toStdString();
        for (const std::string& s : {strGone1, strGone2, strLive.toStdString()}) g_folderIndex.Append(s);
        SaveFolderIndex();
        g_folderIndex.RemoveAll();

        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget*) {
            QCOMPARE(g_folderIndex.GetCount(), 3);  // loaded at start
            ClearFaults();
            qobject_cast<QLineEdit*>(Item(dlg, 1000))->setText("PROJECTS");
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Return);
            QCOMPARE(GetFaultCalls(CFaultCall::rename), 1);  // one save for the term
            QTRY_COMPARE(g_pEnv->Opened(), QStringList{strLive});
            QVERIFY(boxes.Boxes().empty());
        });
        g_folderIndex.RemoveAll();
        LoadFolderIndex();
        QCOMPARE(g_folderIndex.GetCount(), 1);
        QCOMPARE(std::string(*g_folderIndex.begin()), strLive.toStdString());
    }

    void fileErrorInAButtonHandlerIsReportedAndTheWindowGoesOn()
    {
        g_folderIndex.Append(CString(g_pEnv->TempPath("gone/music").toStdString()).View());
        SaveFolderIndex();
        g_folderIndex.RemoveAll();

        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            SetFault(CFaultCall::rename, 1, EACCES);  // the store cannot be replaced
            qobject_cast<QLineEdit*>(Item(dlg, 1000))->setText("music");
            QTest::mouseClick(Item(dlg, 1001), Qt::LeftButton);
            // The term's answer first (the one entry was pruned: nothing found), then the failed
            // rewrite of the store, once.
            QCOMPARE(boxes.Boxes().size(), size_t(2));
            QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("music not found."));
            const std::string strExpected =
                CFileError(CFileError::accessDenied, EACCES, g_pEnv->StorePath().toStdString()).what();
            const CRecordedBox& box = boxes.Boxes()[1];
            QCOMPARE(box.strText.Str(), strExpected);
            QCOMPARE(box.nType & MB_ICONMASK, MB_ICONSTOP);
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.strCaption.Str(), AfxGetApp()->m_strAppName.Str());
            QCOMPARE(box.pOwner, pMain);

            // Still open and working.
            QVERIFY(pMain->isVisible());
            boxes.Clear();
            qobject_cast<QLineEdit*>(Item(dlg, 1000))->setText("zzzq");
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Return);
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string("zzzq not found."));
        });
    }

    // Another process replaced the store since the window read it (a reload from a shell): the
    // next Find loads the newer store first and answers from it. The window's own save is its
    // own: the Find after it loads nothing.
    void findLoadsAStoreAnotherProcessReplacedFirst()
    {
        const QString strOld = g_pEnv->TempPath("old/alpha"), strNew = g_pEnv->TempPath("new/alpha");
        QVERIFY(QDir().mkpath(strOld));
        QVERIFY(QDir().mkpath(strNew));
        g_folderIndex.Append(CString(strOld.toStdString()).View());
        SaveFolderIndex();
        g_folderIndex.RemoveAll();

        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget*) {
            QCOMPARE(g_folderIndex.GetCount(), 1);
            {
                // Written as another process writes it: not through this process's index.
                CFolderList newer;
                newer.Append(CString(g_pEnv->TempPath("new/alpha-gone").toStdString()).View());
                newer.Append(CString(strNew.toStdString()).View());
                CFile file;
                QVERIFY(file.Open(g_pEnv->StorePath().toStdString().c_str(), CFile::modeCreate | CFile::modeWrite));
                CStoreWriter ar(file);
                Serialize(newer, ar);
                ar.Close();
                file.Close();
            }
            auto* pEdit = qobject_cast<QLineEdit*>(Item(dlg, 1000));
            pEdit->setText("ALPHA");
            QTest::keyClick(pEdit, Qt::Key_Return);
            QTRY_COMPARE(g_pEnv->Opened(), QStringList{strNew});
            QCOMPARE(g_folderIndex.GetCount(), 1);  // the newer store, pruned and saved

            ClearFaults();
            QTest::keyClick(pEdit, Qt::Key_Return);
            QTRY_COMPARE(g_pEnv->Opened(), (QStringList{strNew, strNew}));
            QCOMPARE(GetFaultCalls(CFaultCall::open), 0);  // its own save is not loaded again
            QVERIFY(boxes.Boxes().empty());
        });
    }

    // A FIFO where the store belongs would block a plain open for good: the window opens, says
    // what is wrong with which path, and leaves it alone.
    void aStorePathThatHoldsNoFileIsReportedAtStart()
    {
        const std::string strStore = g_pEnv->StorePath().toStdString();
        QVERIFY(QFile::remove(g_pEnv->StorePath()));
        QCOMPARE(::mkfifo(strStore.c_str(), 0600), 0);
        CMessageBoxRecorder boxes;
        {
            CFolderSearchDlg dlg;
            RunMain(dlg, [&](QWidget* pMain) {
                QCOMPARE(boxes.Boxes().size(), size_t(1));
                QCOMPARE(boxes.Boxes()[0].strText.Str(), "Access to " + strStore + " was denied.");
                QVERIFY(pMain->isVisible());
                QVERIFY(Item(dlg, 1001)->isEnabled());  // idle: no scan started
            });
        }
        struct stat st {};
        QCOMPARE(::lstat(strStore.c_str(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QCOMPARE(::unlink(strStore.c_str()), 0);
    }

    // A folder where the store belongs: the window says so once at start; the index it could not
    // load is empty, so each Find says the term was not found instead of the error again.
    void aFolderAtTheStorePathIsReportedOnceAndFindSaysNotFound()
    {
        const QString strStore = g_pEnv->StorePath();
        QVERIFY(QFile::remove(strStore));
        QVERIFY(QDir().mkpath(strStore));
        CMessageBoxRecorder boxes;
        {
            CFolderSearchDlg dlg;
            RunMain(dlg, [&](QWidget* pMain) {
                QCOMPARE(boxes.Boxes().size(), size_t(1));
                QCOMPARE(boxes.Boxes()[0].nType & MB_ICONMASK, MB_ICONSTOP);
                QVERIFY(pMain->isVisible());
                auto* pEdit = qobject_cast<QLineEdit*>(Item(dlg, 1000));
                // Two terms are tried, because a report of the load error might come back with a
                // later Find and not with the first.
                for (const char* pszTerm : {"zzzq", "Qq"}) {
                    boxes.Clear();
                    pEdit->setText(pszTerm);
                    QTest::keyClick(pEdit, Qt::Key_Return);
                    QCOMPARE(boxes.Boxes().size(), size_t(1));
                    QCOMPARE(boxes.Boxes()[0].strText.Str(), std::string(pszTerm) + " not found.");
                }
            });
        }
        QVERIFY(QFileInfo(strStore).isDir());
        // rmdir removes a folder only if it is empty, so its success also shows that nothing was
        // written into it.
        QVERIFY(QDir().rmdir(strStore));
    }

    void damagedStoreAtStartIsReportedAndTheWindowOpens()
    {
        // The length is given because the data contains a zero byte. Without it, QByteArray would
        // take the literal as a string and end it after the first byte.
        WriteStore(QByteArray("\x05\x00", 2));  // claims five entries, holds none
        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            QCOMPARE(boxes.Boxes()[0].nType & MB_ICONMASK, MB_ICONSTOP);
            QVERIFY(!boxes.Boxes()[0].strText.IsEmpty());
            QVERIFY(pMain->isVisible());
            QVERIFY(Item(dlg, 1001)->isEnabled());
            QTest::keyClicks(Item(dlg, 1000), "zzzq");
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Return);
            // The first box is the report from the start, the second the answer that the term was
            // not found.
            QCOMPARE(boxes.Boxes().size(), size_t(2));
        });
    }

    // A store of several megabytes is read behind the shown window: Find pressed at once waits
    // for the whole index (the match is its last entry), and the buttons stay Idle meanwhile.
    void largeStoreIsWholeForTheFirstFind()
    {
        const QString strLast = g_pEnv->TempPath("large/the-last-one");
        QVERIFY(QDir().mkpath(strLast));
        const std::string strFiller(120, 'f');
        for (int i = 0; i < 60000; ++i)
            g_folderIndex.Append(CString("/nowhere/" + std::to_string(i) + strFiller).View());
        g_folderIndex.Append(CString(strLast.toStdString()).View());
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
        QVERIFY(QFileInfo(g_pEnv->StorePath()).size() > (4 << 20));

        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget*) {
            QVERIFY(Item(dlg, 1001)->isEnabled());
            QVERIFY(Item(dlg, 1002)->isEnabled());
            QVERIFY(!Item(dlg, 1006)->isEnabled());
            qobject_cast<QLineEdit*>(Item(dlg, 1000))->setText("THE-LAST-ONE");
            QTest::keyClick(Item(dlg, 1000), Qt::Key_Return);
            QCOMPARE(g_folderIndex.GetCount(), 60001);
            QTRY_COMPARE(g_pEnv->Opened(), QStringList{strLast});
            QVERIFY(boxes.Boxes().empty());
        });
    }

    // A large damaged store read behind the window: the failure report's box, with the text the
    // load raises, the entries before the damage, and the window open and Idle.
    void largeDamagedStoreIsReportedAsAtStart()
    {
        const std::string strFiller(120, 'f');
        for (int i = 0; i < 60000; ++i)
            g_folderIndex.Append(CString("/nowhere/" + std::to_string(i) + strFiller).View());
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
        QFile file(g_pEnv->StorePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() - 10));  // the last entry cut
        file.close();
        CString strExpected;
        try {
            LoadFolderIndex();
        } catch (const CError& e) {
            strExpected = CString(DescribeException(e).strText);
        }
        QVERIFY(!strExpected.IsEmpty());
        QCOMPARE(g_folderIndex.GetCount(), 59999);
        g_folderIndex.RemoveAll();

        CMessageBoxRecorder boxes;
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            QTRY_COMPARE(boxes.Boxes().size(), size_t(1));
            QCOMPARE(boxes.Boxes()[0].nType & MB_ICONMASK, MB_ICONSTOP);
            QCOMPARE(boxes.Boxes()[0].strText.Str(), strExpected.Str());
            QVERIFY(pMain->isVisible());
            QVERIFY(Item(dlg, 1001)->isEnabled());
            QVERIFY(Item(dlg, 1002)->isEnabled());
        });
        QCOMPARE(g_folderIndex.GetCount(), 59999);
    }

    // Without a store the window opens scanning; the worker brings it back to Idle.
    void firstStartScans()
    {
        QVERIFY(QFile::remove(g_pEnv->StorePath()));
        const QString strRoot = g_pEnv->TempPath("disk");
        QVERIFY(QDir().mkpath(strRoot + "/a/b"));
        SetVolumeTableForTesting("30 1 8:1 / " + strRoot.toStdString() + " rw - ext4 /dev/sda1 rw\n",
                                 [](dev_t, const std::string&) { return false; });
        CFolderSearchDlg dlg;
        {
            CWorkerHold hold(CScanStep::beforeSave);
            RunMain(dlg, [&](QWidget*) {
                QVERIFY(!Item(dlg, 1001)->isEnabled());
                QVERIFY(!Item(dlg, 1002)->isEnabled());
                QVERIFY(Item(dlg, 1006)->isEnabled());
                QTRY_VERIFY(hold.Reached());
                hold.Release();
                QTRY_VERIFY(Item(dlg, 1001)->isEnabled());
                QVERIFY(Item(dlg, 1002)->isEnabled());
                QVERIFY(!Item(dlg, 1006)->isEnabled());
                QCOMPARE(qobject_cast<QLabel*>(Item(dlg, 1003))->text(), QString());
            });
        }
        QVERIFY(QFile::exists(g_pEnv->StorePath()));
        QCOMPARE(g_folderIndex.GetCount(), 3);
    }

    // Stop only raises the flag; the buttons stay until the worker sees it.
    void stopRaisesTheFlagAndTheWorkerTurnsTheWindowIdle()
    {
        QVERIFY(QFile::remove(g_pEnv->StorePath()));
        const QString strRoot = g_pEnv->TempPath("disk2");
        QVERIFY(QDir().mkpath(strRoot + "/a"));
        SetVolumeTableForTesting("30 1 8:1 / " + strRoot.toStdString() + " rw - ext4 /dev/sda1 rw\n",
                                 [](dev_t, const std::string&) { return false; });
        CFolderSearchDlg dlg;
        {
            CWorkerHold hold(CScanStep::beforeStopRead);
            RunMain(dlg, [&](QWidget*) {
                QTRY_VERIFY(hold.Reached());
                QTRY_COMPARE(qobject_cast<QLabel*>(Item(dlg, 1003))->text(), "Scanning " + strRoot);
                QTest::mouseClick(Item(dlg, 1006), Qt::LeftButton);
                QVERIFY(dlg.m_bStop.stop_requested());
                ProcessPostedEvents();  // the worker, held, has posted nothing since
                QVERIFY(!Item(dlg, 1001)->isEnabled());
                QVERIFY(Item(dlg, 1006)->isEnabled());
                hold.Release();
                QTRY_VERIFY(Item(dlg, 1001)->isEnabled());
                QVERIFY(!Item(dlg, 1006)->isEnabled());
                QCOMPARE(qobject_cast<QLabel*>(Item(dlg, 1003))->text(), QString());
            });
        }
        QVERIFY(!QFile::exists(g_pEnv->StorePath()));  // a stopped first scan writes nothing
    }

    // Reload when the system starts no thread: the window does not stay in the scanning state
    // with nobody to end it, it turns Idle at once and says why; the index stays as it was. The
    // thread's stack cannot be had under an address space capped at what the process maps now
    // (the test runs with glibc's cache of old stacks off, see CMakeLists.txt).
    void aReloadWhoseWorkerCannotStartTurnsIdleAndSaysWhy()
    {
        g_folderIndex.RemoveAll();
        g_folderIndex.Append(CString("/kept").View());
        SaveFolderIndex();
        // Were a worker to start after all, it would walk this, not the machine.
        const QString strRoot = g_pEnv->TempPath("no-thread-disk");
        QVERIFY(QDir().mkpath(strRoot));
        SetVolumeTableForTesting("30 1 8:1 / " + strRoot.toStdString() + " rw - ext4 /dev/sda1 rw\n",
                                 [](dev_t, const std::string&) { return false; });
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer maps memory for its own allocations as they come");
#endif
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget*) {
            const int nLoaded = g_folderIndex.GetCount();
            CMessageBoxRecorder boxes;
            {
                CAddressSpaceCap cap;
                QVERIFY(cap.IsSet());
                dlg.SendMessage(WM_COMMAND, IDC_RELOAD, 0);
            }
            QVERIFY(Item(dlg, 1001)->isEnabled());
            QVERIFY(Item(dlg, 1002)->isEnabled());
            QVERIFY(!Item(dlg, 1006)->isEnabled());
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            const QString strText = QString::fromUtf8(boxes.Boxes()[0].strText.GetString());
            QVERIFY2(strText.startsWith("A new thread could not be started: ") && strText.contains("(ulimit -v)"),
                     qPrintable(strText));
            QCOMPARE(boxes.Boxes()[0].nType & MB_ICONMASK, MB_ICONSTOP);
            QCOMPARE(g_folderIndex.GetCount(), nLoaded);
        });
    }

    void minimisedWindowShowsItsIconCentred()
    {
        CFolderSearchDlg dlg;
        RunMain(dlg, [&](QWidget* pMain) {
            pMain->setWindowState(Qt::WindowMinimized);
            QVERIFY(dlg.IsIconic());
            const QImage shot = pMain->grab().toImage();
            const QImage icon = dlg.m_hIcon->pixmap(32, 32).toImage();
            // Half of the space left over, rounded up: with the client size of 463 by 214, x is
            // 432 / 2 = 216 and y is 183 / 2 = 91. Without the added 1, x would be 215 and the
            // comparison would be one pixel off.
            const int x = (pMain->width() - 32 + 1) / 2;
            const int y = (pMain->height() - 32 + 1) / 2;
            int nSame = 0;
            // Compares just the fully opaque pixels of the icon, since those that are partly
            // transparent are mixed with the background and have no fixed colour. More than 500 of
            // the 1024 must match, which leaves room for an icon with transparent parts.
            for (int i = 0; i < 32; ++i)
                for (int j = 0; j < 32; ++j)
                    if (qAlpha(icon.pixel(i, j)) == 255 && shot.pixel(x + i, y + j) == icon.pixel(i, j)) ++nSame;
            QVERIFY2(nSame > 500, qPrintable(QString::number(nSame)));
            pMain->setWindowState(Qt::WindowNoState);
        });
    }
};

int main(int argc, char** argv)
{
    // Declared first and so destroyed last: the temporary folder outlives the application and the
    // tests that use it. The pointer for the tests is set before qExec calls init, which uses it.
    CTestEnvironment env;
    g_pEnv = &env;
    QApplication app(argc, argv);
    // The tables and sizes for the 16-pixel font hold from here on. It stands after the
    // QApplication, which Qt needs before fonts are used.
    UseFont(16);
    CWinApp winApp;
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
