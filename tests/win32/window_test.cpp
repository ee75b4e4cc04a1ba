// The main window and the About box as the system's dialog manager shows them: their controls
// against the templates in dialog units, the keyboard, the system menu, closing, the message
// boxes' texts, captions and icons, and the failure report.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "index/folder_index.h"
#include "kit/exceptions.h"
#include "kit/lower.h"
#include "kit/thread.h"
#include "kit/volumes.h"
#include "kit/win/msgbox.h"
#include "kit/win/winapp.h"
#include "support/volume_fixture.h"
#include "ui/about_dlg.h"
#include "ui/folder_search_dlg.h"
#include "ui/res/resources.h"
#include "win_test_support.h"

using namespace win_test;

namespace {

// The application object of this test program: message boxes take its title, and F1 reaches the
// help command as in the program's own application.
class CTestApp : public CWinApp {
protected:
    const AFX_MSGMAP* GetMessageMap() const override
    {
        static const AFX_MSGMAP_ENTRY entries[] = {AfxOnCommand<&CWinApp::OnHelp>(ID_HELP)};
        static const AFX_MSGMAP messageMap{CWinApp::GetThisMessageMap(), entries, std::size(entries)};
        return &messageMap;
    }
};
CTestApp g_testApp;

// The store of the test's own: LOCALAPPDATA points into a temporary folder, and an empty store
// is there, so the main window opens Idle without a scan.
class WindowTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares one store on disk. A test that changes
    // that store has to write an empty one back before it ends, or the main window of a later test
    // opens with leftover entries.
    static void SetUpTestSuite()
    {
        s_dir = std::filesystem::temp_directory_path() / ("tv-window-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(s_dir);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", s_dir.wstring().c_str());
        // Clearing before saving makes the written store an empty one. The save also creates the
        // file that a later test removes by its path and replaces with a folder.
        g_folderIndex.RemoveAll();
        SaveFolderIndex();
    }
    static void TearDownTestSuite()
    {
        // The overload with an error code does not throw, so a file still held open cannot turn
        // the teardown into a failure.
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    }
    // Empties only the index in memory; the store on disk stays as the previous test left it.
    void SetUp() override { g_folderIndex.RemoveAll(); }
    // Each dialog test points m_pMainWnd at a dialog on its own stack, which is gone by now.
    // Clearing it keeps the dangling pointer from the next test, and the message box test needs it
    // null to get boxes without an owner.
    void TearDown() override { AfxGetThread()->m_pMainWnd = nullptr; }

    inline static std::filesystem::path s_dir;
};

HWND Item(CDialog& dlg, int nID)
{
    return ::GetDlgItem(dlg.GetSafeHwnd(), nID);
}

// The control's rectangle in its dialog's client area.
RECT PlaceOf(HWND hControl)
{
    // GetWindowRect answers in screen coordinates. The rectangle is then mapped as two points, its
    // corners, from the screen (nullptr) into the parent's client area, where template positions
    // are counted.
    RECT rc;
    ::GetWindowRect(hControl, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(hControl), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Template units through the dialog manager's own mapping for that window.
RECT Mapped(HWND hDlg, int x, int y, int cx, int cy)
{
    // The far corner is added up in dialog units before the mapping: x 7 with cx 50 gives a right
    // edge of 57 units, and that is what becomes pixels. The scale depends on the dialog's font,
    // so the window must already exist.
    RECT rc{x, y, x + cx, y + cy};
    ::MapDialogRect(hDlg, &rc);
    return rc;
}

// Pairs the window's children with the template's items by position, so a control in the wrong
// order fails as surely as a wrong one. The ASSERT inside leaves only this helper; the calling
// step goes on.
void ExpectControlsAsTemplate(HWND hDlg, const CDialogTemplate& t)
{
    // Declared outside the loop because its final value is compared with nItems: the ASSERT in the
    // loop catches a control too many and guards the array access, the check at the end catches
    // one too few.
    std::size_t i = 0;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT), ++i) {
        ASSERT_LT(i, t.nItems) << "more controls than the template has";
        const CDlgItemTemplate& item = t.pItems[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(item.nID) + ")");
        const char* pszClass = item.itemClass == CDlgItemClass::edit     ? "Edit"
                               : item.itemClass == CDlgItemClass::button ? "Button"
                                                                         : "Static";
        EXPECT_EQ(_stricmp(ClassOf(h).c_str(), pszClass), 0) << ClassOf(h);
        // Both sides are cut to 16 bits, so an identifier of -1 in the template equals the 65535
        // the system may report for the same control.
        EXPECT_EQ(static_cast<WORD>(::GetDlgCtrlID(h)), static_cast<WORD>(item.nID));
        // The system keeps the template's style bits (it may add its own, never drop one), but
        // for the bordered edit field, whose border the dialog manager draws sunken: WS_BORDER
        // becomes WS_EX_CLIENTEDGE.
        DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE));
        // The dialog manager adds WS_EX_NOPARENTNOTIFY to the controls it creates. It is masked
        // out because the extended style is compared for equality below, where one additional bit
        // would fail.
        DWORD dwExStyle = static_cast<DWORD>(::GetWindowLongW(h, GWL_EXSTYLE)) & ~DWORD{WS_EX_NOPARENTNOTIFY};
        if (item.itemClass == CDlgItemClass::edit && (item.dwStyle & WS_BORDER) && (dwExStyle & WS_EX_CLIENTEDGE)) {
            dwStyle |= WS_BORDER;
            dwExStyle &= ~DWORD{WS_EX_CLIENTEDGE};
        }
        // Passes when every template bit is present, whatever else the system has set; the
        // extended style on the next line must match exactly.
        EXPECT_EQ(dwStyle & item.dwStyle, item.dwStyle) << std::hex << dwStyle << " " << item.dwStyle;
        EXPECT_EQ(dwExStyle, item.dwExStyle);
        const RECT rc = PlaceOf(h);
        const RECT want = Mapped(hDlg, item.x, item.y, item.cx, item.cy);
        EXPECT_EQ(rc.left, want.left);
        EXPECT_EQ(rc.top, want.top);
        // The class has to be tested too, because the low style bits mean something different in
        // each class: the value 3 is SS_ICON for a static control but BS_AUTOCHECKBOX for a
        // button.
        if ((item.dwStyle & SS_TYPEMASK) == SS_ICON && item.itemClass == CDlgItemClass::staticText) {
            // The icon picture takes the icon's size; its box only places it.
            EXPECT_EQ(rc.right - rc.left, ::GetSystemMetrics(SM_CXICON));
            EXPECT_EQ(rc.bottom - rc.top, ::GetSystemMetrics(SM_CYICON));
            EXPECT_NE(::SendMessageW(h, STM_GETICON, 0, 0), 0);
        } else {
            EXPECT_EQ(rc.right, want.right);
            EXPECT_EQ(rc.bottom, want.bottom);
            // A static control without text in the template is left out of the comparison. Edit
            // fields and buttons are compared even when their template text is empty.
            if (item.pszText[0] != '\0' || item.itemClass != CDlgItemClass::staticText) {
                EXPECT_EQ(TextOf(h), item.pszText);
            }
        }
        EXPECT_EQ(::IsWindowEnabled(h) != FALSE, (item.dwStyle & WS_DISABLED) == 0);
    }
    EXPECT_EQ(i, t.nItems);
}

void ExpectWindowAsTemplate(HWND hDlg, const CDialogTemplate& t)
{
    EXPECT_EQ(TextOf(hDlg), t.pszCaption);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height. The
    // template's cx and cy describe this area, without caption and frame.
    RECT rcClient;
    ::GetClientRect(hDlg, &rcClient);
    const RECT want = Mapped(hDlg, 0, 0, t.cx, t.cy);
    EXPECT_EQ(rcClient.right, want.right);
    EXPECT_EQ(rcClient.bottom, want.bottom);
    const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(hDlg, GWL_STYLE));
    // Within these bits the match goes both ways: a style the template lacks must be missing from
    // the window too. Bits outside the mask are ignored here.
    const DWORD dwKept = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(dwStyle & dwKept, t.dwStyle & dwKept) << std::hex << dwStyle;
    EXPECT_EQ(dwStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(hDlg, GWL_EXSTYLE)) & WS_EX_APPWINDOW, t.dwExStyle & WS_EX_APPWINDOW);
    ExpectControlsAsTemplate(hDlg, t);
}

std::string AppTitle()
{
    return g_testApp.m_strAppName.Str();
}

TEST_F(WindowTest, MainWindowIsItsTemplateInDialogUnits)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    bool bChecked = false;
    RunModalWithSteps(dlg, {[&] {
                          ExpectWindowAsTemplate(dlg.GetSafeHwnd(), GetDialogTemplate(IDD_SEARCH_DIALOG));
                          // Opens Idle: the field empty with the focus, Stop greyed, the status line empty.
                          EXPECT_EQ(::GetFocus(), Item(dlg, IDC_SEARCH_EDIT));
                          EXPECT_FALSE(::IsWindowEnabled(Item(dlg, IDC_STOP)));
                          EXPECT_EQ(TextOf(Item(dlg, IDC_STATUS)), "");
                          // Find is the default button; nothing carries IDOK.
                          EXPECT_EQ(LOWORD(::SendMessageW(dlg.GetSafeHwnd(), DM_GETDEFID, 0, 0)), IDC_FIND);
                          EXPECT_EQ(Item(dlg, IDOK), nullptr);
                          // The window's icons are the program's.
                          EXPECT_NE(::SendMessageW(dlg.GetSafeHwnd(), WM_GETICON, ICON_BIG, 0), 0);
                          bChecked = true;
                      }});
    EXPECT_TRUE(bChecked);
}

TEST_F(WindowTest, AboutBoxIsItsTemplateCentredOverTheMainWindow)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    bool bChecked = false;
    RunModalWithSteps(dlg,
                      {
                          [&] { ::PostMessageW(Item(dlg, IDC_ABOUT), BM_CLICK, 0, 0); },
                          [&] {
                              const HWND hAbout = ::GetLastActivePopup(dlg.GetSafeHwnd());
                              ASSERT_NE(hAbout, dlg.GetSafeHwnd());
                              ExpectWindowAsTemplate(hAbout, GetDialogTemplate(IDD_ABOUTBOX));
                              EXPECT_FALSE(::IsWindowEnabled(dlg.GetSafeHwnd()));  // modal for its owner
                              EXPECT_EQ(::GetWindow(hAbout, GW_OWNER), dlg.GetSafeHwnd());
                              EXPECT_EQ(::GetFocus(), ::GetDlgItem(hAbout, IDOK));
                              RECT rcMain, rcAbout;
                              ::GetWindowRect(dlg.GetSafeHwnd(), &rcMain);
                              ::GetWindowRect(hAbout, &rcAbout);
                              EXPECT_LE(std::abs((rcMain.left + rcMain.right) - (rcAbout.left + rcAbout.right)), 2);
                              EXPECT_LE(std::abs((rcMain.top + rcMain.bottom) - (rcAbout.top + rcAbout.bottom)), 2);
                              bChecked = true;
                              PressKey(VK_RETURN);  // OK
                          },
                          [&] {
                              EXPECT_EQ(::GetLastActivePopup(dlg.GetSafeHwnd()), dlg.GetSafeHwnd());
                              EXPECT_TRUE(::IsWindowEnabled(dlg.GetSafeHwnd()));
                          },
                      });
    EXPECT_TRUE(bChecked);
}

TEST_F(WindowTest, TabVisitsTheTabStopsInTemplateOrderSkippingDisabledStop)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    std::vector<int> visited;
    std::vector<std::function<void()>> steps;
    // Six rounds for five reachable controls: each records the focus before it posts Tab, so the
    // first entry is the opening focus and the sixth shows the wrap back to the edit field.
    for (int i = 0; i < 6; ++i) {
        steps.push_back([&] {
            visited.push_back(::GetDlgCtrlID(::GetFocus()));
            PressKey(VK_TAB);
        });
    }
    RunModalWithSteps(dlg, steps);
    EXPECT_EQ(visited, (std::vector<int>{IDC_SEARCH_EDIT, IDC_FIND, IDCANCEL, IDC_RELOAD, IDC_ABOUT, IDC_SEARCH_EDIT}));
}

TEST_F(WindowTest, EnterRunsFindWhoseBoxHasTheTitleTheTextAsTypedAndTheExclamationIcon)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    CBoxWatcher boxes;
    RunModalWithSteps(dlg, {
                               [&] {
                                   ::SetWindowTextW(Item(dlg, IDC_SEARCH_EDIT), L"Zzzq \u00c9t\u00e9");
                                   PressKey(VK_RETURN);
                               },
                               [] {},
                           });
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].strText, "Zzzq not found.");
    EXPECT_EQ(boxes.Boxes()[1].strText, "\xc3\x89t\xc3\xa9 not found.");  // every character kept
    for (const CSeenBox& box : boxes.Boxes()) {
        EXPECT_EQ(box.strCaption, AppTitle());
        EXPECT_EQ(box.hIcon, ::LoadIconA(nullptr, IDI_EXCLAMATION));
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    }
}

// A folder where the store belongs: its error is shown once, at start; the index that could not
// be loaded is empty, and each Find says the term was not found.
TEST_F(WindowTest, AFolderAtTheStorePathIsReportedOnceAndEachFindSaysNotFound)
{
    const std::filesystem::path store = s_dir / "Tarnvale" / "folders.dat";
    ASSERT_TRUE(std::filesystem::remove(store));
    std::filesystem::create_directory(store);
    {
        CFolderSearchDlg dlg;
        AfxGetThread()->m_pMainWnd = &dlg;
        CBoxWatcher boxes;
        RunModalWithSteps(dlg, {
                                   [&] {
                                       ::SetWindowTextW(Item(dlg, IDC_SEARCH_EDIT), L"zzzq");
                                       PressKey(VK_RETURN);
                                   },
                                   [&] {
                                       ::SetWindowTextW(Item(dlg, IDC_SEARCH_EDIT), L"Qq");
                                       PressKey(VK_RETURN);
                                   },
                                   [] {},
                               });
        ASSERT_EQ(boxes.Boxes().size(), 3u);
        EXPECT_EQ(boxes.Boxes()[0].hIcon, ::LoadIconA(nullptr, IDI_HAND));
        EXPECT_EQ(boxes.Boxes()[1].strText, "zzzq not found.");
        EXPECT_EQ(boxes.Boxes()[2].strText, "Qq not found.");
    }
    EXPECT_TRUE(std::filesystem::is_directory(store));
    std::filesystem::remove(store);
    g_folderIndex.RemoveAll();
    SaveFolderIndex();
}

TEST_F(WindowTest, EnterWhileFindIsDisabledPressesNothing)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    CBoxWatcher boxes;
    bool bStillOpen = false;
    RunModalWithSteps(dlg, {
                               [&] {
                                   ::EnableWindow(Item(dlg, IDC_FIND), FALSE);
                                   PressKey(VK_RETURN);
                               },
                               [&] { bStillOpen = ::IsWindowVisible(dlg.GetSafeHwnd()) != FALSE; },
                           });
    EXPECT_TRUE(bStillOpen);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(WindowTest, EscapeCloseBoxAndExitEachEndTheWindowWithCancel)
{
    const std::vector<std::function<void(CDialog&)>> ways = {
        [](CDialog&) { PressKey(VK_ESCAPE); },
        [](CDialog& dlg) { ::PostMessageW(dlg.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); },
        [](CDialog& dlg) { ::PostMessageW(Item(dlg, IDCANCEL), BM_CLICK, 0, 0); },
    };
    for (std::size_t i = 0; i < ways.size(); ++i) {
        SCOPED_TRACE("way " + std::to_string(i));
        CFolderSearchDlg dlg;
        AfxGetThread()->m_pMainWnd = &dlg;
        bool bEnded = false;
        const int nResult = RunModalWithSteps(dlg, {
                                                       [&] { ways[i](dlg); },
                                                       [&] { bEnded = dlg.GetSafeHwnd() == nullptr; },
                                                   });
        EXPECT_EQ(nResult, IDCANCEL);
        EXPECT_TRUE(dlg.m_bStop.stop_requested());  // OnCancel ran
    }
}

TEST_F(WindowTest, TheSystemMenuEndsWithTheAboutEntryWhichOpensTheAboutBox)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    bool bAboutShown = false;
    RunModalWithSteps(dlg, {
                               [&] {
                                   const HMENU hMenu = ::GetSystemMenu(dlg.GetSafeHwnd(), FALSE);
                                   const int n = ::GetMenuItemCount(hMenu);
                                   ASSERT_GE(n, 3);
                                   MENUITEMINFOW sep{};
                                   sep.cbSize = sizeof sep;
                                   sep.fMask = MIIM_FTYPE;
                                   ::GetMenuItemInfoW(hMenu, n - 2, TRUE, &sep);
                                   EXPECT_TRUE(sep.fType & MFT_SEPARATOR);
                                   EXPECT_EQ(::GetMenuItemID(hMenu, n - 1), IDM_ABOUTBOX);
                                   wchar_t sz[64] = {};
                                   ::GetMenuStringW(hMenu, n - 1, sz, 64, MF_BYPOSITION);
                                   EXPECT_EQ(Utf8(sz), "&About Tarnvale...");
                                   // The system's own Close is there too.
                                   EXPECT_NE(::GetMenuState(hMenu, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);
                                   ::PostMessageW(dlg.GetSafeHwnd(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
                               },
                               [&] {
                                   const HWND hAbout = ::GetLastActivePopup(dlg.GetSafeHwnd());
                                   bAboutShown = hAbout != dlg.GetSafeHwnd() && TextOf(hAbout) == "About Tarnvale";
                                   PressKey(VK_ESCAPE);
                               },
                               [&] { EXPECT_EQ(::GetLastActivePopup(dlg.GetSafeHwnd()), dlg.GetSafeHwnd()); },
                           });
    EXPECT_TRUE(bAboutShown);
}

TEST_F(WindowTest, ReloadScansOnAWorkerWhoseWindowChangesArriveAndEndsIdleWithTheStoreWritten)
{
    // One small root stands for the machine's drives.
    const auto root = s_dir / "tree";
    std::filesystem::create_directories(root / "Alpha" / "Beta");
    std::string strRoot = Utf8(root.wstring()) + "\\";
    strRoot[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(strRoot[0])));
    SetVolumeTableForTesting(strRoot + "\t3\n", {});
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    bool bScanning = false, bIdle = false;
    RunModalWithSteps(dlg, {
                               [&] {
                                   // Reload's command runs to its end inside this send; the worker's window changes are
                                   // posted to this thread, so none of them can have arrived before the check below.
                                   ::SendMessageW(dlg.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_RELOAD, BN_CLICKED),
                                                  reinterpret_cast<LPARAM>(Item(dlg, IDC_RELOAD)));
                                   // Scanning at once: Find and Reload greyed, Stop enabled.
                                   bScanning = !::IsWindowEnabled(Item(dlg, IDC_FIND)) &&
                                               !::IsWindowEnabled(Item(dlg, IDC_RELOAD)) &&
                                               ::IsWindowEnabled(Item(dlg, IDC_STOP));
                               },
                               [&] {
                                   // The worker never waits for this thread, so waiting for it here cannot hang.
                                   EXPECT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded);
                               },
                               [&] {
                                   // Its queued window changes have run by now: Idle, the status line cleared.
                                   bIdle = ::IsWindowEnabled(Item(dlg, IDC_FIND)) &&
                                           ::IsWindowEnabled(Item(dlg, IDC_RELOAD)) &&
                                           !::IsWindowEnabled(Item(dlg, IDC_STOP)) &&
                                           TextOf(Item(dlg, IDC_STATUS)).empty();
                               },
                           });
    ResetVolumeTableForTesting();
    EXPECT_TRUE(bScanning);
    EXPECT_TRUE(bIdle);
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    std::vector<std::string> stored;
    for (const std::string_view entry : g_folderIndex) stored.emplace_back(entry);
    const std::string strLower = ToLower(Utf8(root.wstring()));
    EXPECT_EQ(stored, (std::vector<std::string>{strRoot, strLower + "\\alpha", strLower + "\\alpha\\beta"}));
    g_folderIndex.RemoveAll();
    SaveFolderIndex();
}

// Reload pressed from the keyboard greys its own button, and the end of the scan greys Stop: each
// time the focus moves on to the next tab stop first, so the keyboard still reaches the window.
TEST_F(WindowTest, TheFocusMovesOnWhenTheFocusedReloadOrStopIsGreyed)
{
    const auto root = s_dir / "focus-tree";
    std::filesystem::create_directories(root / "Alpha");
    std::string strRoot = Utf8(root.wstring()) + "\\";
    strRoot[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(strRoot[0])));
    SetVolumeTableForTesting(strRoot + "\t3\n", {});
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    const auto FocusOn = [&](int nID) {
        ::SendMessageW(dlg.GetSafeHwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(dlg, nID)), TRUE);
    };
    int nAfterReload = 0, nAfterIdle = 0;
    bool bFocusedStop = false, bOpenAfterEscape = false;
    RunModalWithSteps(dlg, {
                               [&] { FocusOn(IDC_RELOAD); },
                               [&] { PressKey(VK_SPACE); },  // pressed on the key's release
                               [&] {
                                   nAfterReload = ::GetDlgCtrlID(::GetFocus());
                                   EXPECT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded);
                               },
                               [&] {
                                   // Again, with Stop focused while the scan runs: its end greys Stop.
                                   ::SendMessageW(dlg.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_RELOAD, BN_CLICKED),
                                                  reinterpret_cast<LPARAM>(Item(dlg, IDC_RELOAD)));
                                   FocusOn(IDC_STOP);
                                   bFocusedStop = ::GetFocus() == Item(dlg, IDC_STOP);
                               },
                               [&] { EXPECT_EQ(AfxWaitForWorkers(std::chrono::seconds(60)), CWorkerWait::allEnded); },
                               [&] {
                                   nAfterIdle = ::GetDlgCtrlID(::GetFocus());
                                   PressKey(VK_ESCAPE);
                               },
                               [&] { bOpenAfterEscape = dlg.GetSafeHwnd() != nullptr; },
                           });
    ResetVolumeTableForTesting();
    // The tab stop after each: About... after Reload (Stop is still grey then), and after Stop,
    // the last, the first again.
    EXPECT_EQ(nAfterReload, IDC_ABOUT);
    EXPECT_TRUE(bFocusedStop);
    EXPECT_EQ(nAfterIdle, IDC_SEARCH_EDIT);
    EXPECT_FALSE(bOpenAfterEscape);
    g_folderIndex.RemoveAll();
    SaveFolderIndex();
}

// F1 asks the help engine for the program's help file; where there is none that answers (here a
// stand-in winhlp32.exe beside the program, which the system starts first and which makes no
// engine's window), the box says so.
TEST_F(WindowTest, F1WithoutAHelpEngineSaysHelpCouldNotBeLaunched)
{
    CFolderSearchDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    CBoxWatcher boxes;
    RunModalWithSteps(dlg, {
                               [&] {
                                   // As the keyboard gives it: the system makes the help request of the key itself.
                                   INPUT keys[2] = {};
                                   keys[0].type = keys[1].type = INPUT_KEYBOARD;
                                   keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
                                   keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
                                   ::SendInput(2, keys, sizeof(INPUT));
                               },
                               [&] {},
                           });
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strText, "Failed to launch help.");
    EXPECT_EQ(boxes.Boxes()[0].strCaption, AppTitle());
}

// A dialog whose Find command fails with a file error, as a store that cannot be read would.
class CFailingDlg : public CDialog {
public:
    // Borrows the main window's template, so the Find button exists under its usual identifier.
    CFailingDlg() : CDialog(GetDialogTemplate(IDD_SEARCH_DIALOG)) {}

protected:
    const AFX_MSGMAP* GetMessageMap() const override
    {
        static const AFX_MSGMAP_ENTRY entries[] = {AfxOnCommand<&CFailingDlg::OnFind>(IDC_FIND)};
        static const AFX_MSGMAP messageMap{CDialog::GetThisMessageMap(), entries, std::size(entries)};
        return &messageMap;
    }
    void OnFind() { throw CFileError(CFileError::fileNotFound, 2, "C:\\data\\folders.dat"); }
};

TEST_F(WindowTest, AFileErrorInAButtonsHandlerIsReportedWithTheStopIconAndTheWindowStays)
{
    CFailingDlg dlg;
    AfxGetThread()->m_pMainWnd = &dlg;
    CBoxWatcher boxes;
    bool bStillOpen = false;
    RunModalWithSteps(dlg, {
                               [&] { ::PostMessageW(Item(dlg, IDC_FIND), BM_CLICK, 0, 0); },
                               [&] { bStillOpen = ::IsWindowVisible(dlg.GetSafeHwnd()) != FALSE; },
                           });
    EXPECT_TRUE(bStillOpen);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].strText, "C:\\data\\folders.dat was not found.");
    EXPECT_EQ(boxes.Boxes()[0].strCaption, AppTitle());
    EXPECT_EQ(boxes.Boxes()[0].hIcon, ::LoadIconA(nullptr, IDI_HAND));
}

TEST_F(WindowTest, MessageBoxTypesGetTheirButtonsAndTheExclamationIconOnlyWithoutAnIcon)
{
    struct CRow {
        UINT nType;
        LPCSTR pszIcon;
        std::vector<int> buttons;
    };
    const CRow rows[] = {
        {MB_OK, IDI_EXCLAMATION, {IDOK}},           {MB_OKCANCEL, IDI_EXCLAMATION, {IDOK, IDCANCEL}},
        {MB_YESNO, IDI_EXCLAMATION, {IDYES, IDNO}}, {MB_YESNOCANCEL, IDI_EXCLAMATION, {IDYES, IDNO, IDCANCEL}},
        {MB_OK | MB_ICONSTOP, IDI_HAND, {IDOK}},    {MB_OK | MB_ICONINFORMATION, IDI_ASTERISK, {IDOK}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.nType);
        CBoxWatcher boxes(IDOK);
        AfxMessageBox("Text", row.nType);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].hIcon, ::LoadIconA(nullptr, row.pszIcon));
        EXPECT_EQ(boxes.Boxes()[0].buttons, row.buttons);
        EXPECT_EQ(boxes.Boxes()[0].hOwner, nullptr);  // no main window: no owner
    }
}

}  // namespace
