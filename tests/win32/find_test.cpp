// tarnvale-find.exe as a Windows user runs it: the same options and exit statuses as on Linux,
// its arguments read in UTF-16, paths in UTF-8 to a pipe, the store shared with the window's
// code (this test program reads and writes it through the same functions), and Ctrl-C stopping
// a reload without touching the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "index/folder_index.h"
#include "index/folder_list.h"
#include "index/term_index.h"
#include "kit/console.h"
#include "kit/fs.h"
#include "kit/win32/command_line.h"
#include "support/machine_store_fixture.h"
#include "temp_tree.h"

using namespace win_test;
using Strings = std::vector<std::string>;

namespace {

std::wstring Wide(const std::string& s)
{
    return U8(s).wstring();
}
std::string Utf8(const std::wstring& w)
{
    return FromPath(std::filesystem::path(w));
}

// A console of this process's own for the scope (the one it may have been started with, such as
// a terminal Wine stands in for, is let go), which its children share.
class COwnConsole {
public:
    COwnConsole()
    {
        ::FreeConsole();
        m_bOwn = ::AllocConsole() != 0;
    }
    ~COwnConsole() { ::FreeConsole(); }
    COwnConsole(const COwnConsole&) = delete;
    COwnConsole& operator=(const COwnConsole&) = delete;
    bool Own() const { return m_bOwn; }

private:
    bool m_bOwn = false;
};

std::string ReadAll(HANDLE h)
{
    std::string str;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) str.append(buf, n);
    return str;
}

struct CResult {
    DWORD dwExit = 0;
    std::string strOut, strErr;
};

// A run of the program beside this one (TV_FIND_EXE names it), its output through pipes.
class CFind {
public:
    // hStdOut, when given, is the program's standard output instead of a pipe.
    CFind(const std::string& strProgram, const Strings& args, HANDLE hStdOut = nullptr)
    {
        std::wstring strLine;
        AppendQuotedArgument(strLine, Wide(strProgram));
        for (const std::string& arg : args) {
            strLine += L' ';
            AppendQuotedArgument(strLine, Wide(arg));
        }
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE hOutWrite = nullptr, hErrWrite = nullptr;
        if (hStdOut == nullptr) {
            ::CreatePipe(&m_hOut, &hOutWrite, &sa, 0);
            ::SetHandleInformation(m_hOut, HANDLE_FLAG_INHERIT, 0);
        }
        ::CreatePipe(&m_hErr, &hErrWrite, &sa, 0);
        ::SetHandleInformation(m_hErr, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = hStdOut != nullptr ? hStdOut : hOutWrite;
        si.hStdError = hErrWrite;
        const BOOL bStarted =
            ::CreateProcessW(nullptr, strLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &m_pi);
        if (hOutWrite != nullptr) ::CloseHandle(hOutWrite);
        ::CloseHandle(hErrWrite);
        EXPECT_TRUE(bStarted) << ::GetLastError();
        if (m_hOut != nullptr) m_outReader = std::thread([this] { m_result.strOut = ReadAll(m_hOut); });
        m_errReader = std::thread([this] { m_result.strErr = ReadAll(m_hErr); });
    }
    ~CFind()
    {
        if (m_errReader.joinable()) Wait();
    }
    CFind(const CFind&) = delete;
    CFind& operator=(const CFind&) = delete;

    DWORD Id() const { return m_pi.dwProcessId; }

    CResult Wait()
    {
        ::WaitForSingleObject(m_pi.hProcess, INFINITE);
        ::GetExitCodeProcess(m_pi.hProcess, &m_result.dwExit);
        if (m_outReader.joinable()) m_outReader.join();
        m_errReader.join();
        ::CloseHandle(m_pi.hProcess);
        ::CloseHandle(m_pi.hThread);
        if (m_hOut != nullptr) ::CloseHandle(m_hOut);
        ::CloseHandle(m_hErr);
        return m_result;
    }

private:
    PROCESS_INFORMATION m_pi{};
    HANDLE m_hOut = nullptr, m_hErr = nullptr;
    std::thread m_outReader, m_errReader;
    CResult m_result;
};

std::string ProgramBeside(const char* pszName)
{
    wchar_t sz[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, sz, MAX_PATH);
    return FromPath(std::filesystem::path(sz).parent_path() / pszName);
}

CResult RunFind(const Strings& args)
{
    return CFind(ProgramBeside("tarnvale-find.exe"), args).Wait();
}

std::string ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Strings Lines(const std::string& str, char chEnd = '\n')
{
    Strings out;
    std::size_t nStart = 0;
    for (std::size_t n; (n = str.find(chEnd, nStart)) != std::string::npos; nStart = n + 1)
        out.push_back(str.substr(nStart, n - nStart));
    if (nStart < str.size()) out.push_back(str.substr(nStart));
    return out;
}

Strings Names(const std::filesystem::path& folder)
{
    Strings out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.push_back(FromPath(entry.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
}

Strings Index()
{
    g_folderIndex.RemoveAll();
    LoadFolderIndex();
    Strings out;
    for (const std::string_view entry : g_folderIndex) out.emplace_back(entry);
    return out;
}

// Lower-cased as the walk stores paths (ASCII and the few letters these tests use).
std::string Lowered(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Each test has a LOCALAPPDATA of its own (the child inherits it) and no machine-wide store; the tree
// "disk" is walked as the one root.
class FindExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMachineStorePathForTesting((m_tree.Root() + "\\old\\folders.dat").c_str());
        for (const char* psz : {"disk\\Alpha\\Beta", "disk\\Caf\xc3\xa9", "disk\\Gamma\\alpha two",
                                "disk\\\xce\x94"
                                "elta"})
            m_tree.Folder(psz);
        g_folderIndex.RemoveAll();
    }
    void TearDown() override
    {
        SetMachineStorePathForTesting(nullptr);
        g_folderIndex.RemoveAll();
    }

    std::string Disk() const { return m_tree.Root() + "\\disk"; }
    std::string D(const std::string& strRelative) const { return Lowered(Disk() + "\\" + strRelative); }
    std::filesystem::path Store() const { return m_tree.Path("Local\\Tarnvale\\folders.dat"); }
    void Reload() { ASSERT_EQ(RunFind({"--reload", "--root", Disk()}).dwExit, 0u); }

    CTempTree m_tree{"find"};
    CEnvVar m_appData{L"LOCALAPPDATA", m_tree.Path("Local").wstring()};
};

TEST_F(FindExe, ReloadWritesTheStoreTheWindowReads)
{
    const CResult r = RunFind({"--reload", "--root", Disk()});
    EXPECT_EQ(r.dwExit, 0u) << r.strErr;
    EXPECT_EQ(r.strOut, "");
    // Breadth-first from the root, lower-cased, as the window's walk writes it.
    // The root as given (a full path), the folders below lower-cased.
    EXPECT_EQ(Index(), (Strings{Disk(), D("alpha"), D("caf\xc3\xa9"), D("gamma"),
                                D("\xce\xb4"
                                  "elta"),
                                D("alpha\\beta"), D("gamma\\alpha two")}));
    EXPECT_EQ(Names(Store().parent_path()), (Strings{"folders.dat", "folders.dat.lock"}));
}

TEST_F(FindExe, AnswersEachTermWithItsExitStatus)
{
    Reload();
    struct Case {
        Strings args;
        DWORD dwExit;
        std::string strOut, strErr;
    };
    const Case cases[] = {
        {{"BETA"}, 0, D("alpha\\beta") + "\n", ""},
        // Arguments beyond the ANSI code page arrive whole; paths go to a pipe in UTF-8.
        {{"CAF\xc3\x89",
          "\xce\x94"
          "ELTA"},
         0,
         D("caf\xc3\xa9") + "\n" +
             D("\xce\xb4"
               "elta") +
             "\n",
         ""},
        {{"alpha two", "zzzq", "Zzzq"}, 1, D("gamma\\alpha two") + "\n", "zzzq not found.\nZzzq not found.\n"},
        {{"--all", "alpha"}, 0, D("alpha") + "\n" + D("alpha\\beta") + "\n" + D("gamma\\alpha two") + "\n", ""},
        {{"--all", "--limit", "2", "-0", "alpha"}, 0, D("alpha") + '\0' + D("alpha\\beta") + '\0', ""},
        {{"--", "-x"}, 1, "", "-x not found.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const CResult r = RunFind(c.args);
        EXPECT_EQ(r.dwExit, c.dwExit);
        EXPECT_EQ(r.strOut, c.strOut);
        EXPECT_EQ(r.strErr, c.strErr);
    }
}

TEST_F(FindExe, UsageErrorsAndAMissingStoreExitWithTwo)
{
    for (const Strings& args : {Strings{}, Strings{"--limit", "3", "x"}, Strings{"--all", "--limit", "0", "x"},
                                Strings{"--root", "c:\\", "x"}, Strings{"--no-such-option"}}) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        const CResult r = RunFind(args);
        EXPECT_EQ(r.dwExit, 2u);
        EXPECT_EQ(r.strOut, "");
        EXPECT_NE(r.strErr, "");
    }
    const CResult r = RunFind({"alpha"});
    EXPECT_EQ(r.dwExit, 2u);
    EXPECT_NE(r.strErr.find(FromPath(Store()) + " does not exist"), std::string::npos) << r.strErr;

    const CResult version = RunFind({"--version"});
    EXPECT_EQ(version.dwExit, 0u);
    EXPECT_EQ(version.strOut, std::string("tarnvale-find ") + TARNVALE_VERSION + "\n");
    const CResult help = RunFind({"--help"});
    EXPECT_EQ(help.dwExit, 0u);
    EXPECT_NE(help.strOut.find("%LOCALAPPDATA%\\Tarnvale\\folders.dat"), std::string::npos);
}

TEST_F(FindExe, StatsTellWhatTheStoreHolds)
{
    Reload();
    const CResult r = RunFind({"--stats"});
    EXPECT_EQ(r.dwExit, 0u);
    const Strings lines = Lines(r.strOut);
    ASSERT_EQ(lines.size(), 4u) << r.strOut;
    EXPECT_EQ(lines[0], "entries: 7");
    EXPECT_EQ(lines[2], "store: " + FromPath(Store()));
    EXPECT_EQ(lines[3], "size: " + std::to_string(std::filesystem::file_size(Store())) + " bytes");
}

// The tool and this process share the store as two windows would: a vanished match is pruned
// and the store rewritten, and a process holding the older version sees it replaced and does
// not write over it.
TEST_F(FindExe, PrunesVanishedMatchesAndSharesTheStore)
{
    Reload();
    Index();
    EXPECT_FALSE(IsStoreReplaced());
    std::filesystem::remove(m_tree.Path("disk\\Alpha\\Beta"));
    const CResult r = RunFind({"beta"});
    EXPECT_EQ(r.dwExit, 1u);
    EXPECT_EQ(r.strErr, "beta not found.\n");
    EXPECT_TRUE(IsStoreReplaced());
    EXPECT_FALSE(SaveFolderIndexIfUnchanged());  // this index still holds the vanished entry
    const Strings now = Index();
    EXPECT_EQ(now.size(), 6u);
    EXPECT_EQ(std::count(now.begin(), now.end(), D("alpha\\beta")), 0);
    EXPECT_EQ(Names(Store().parent_path()), (Strings{"folders.dat", "folders.dat.lock"}));
}

// The tool's own save, after pruning a store whose entries go beyond ASCII, writes the term index
// beside it as the window's save does, and answers through it are the whole store's.
TEST_F(FindExe, ItsSaveWritesTheTermIndexOfAStoreWithWideEntries)
{
    Reload();
    Index();
    for (int i = 0; i < 60000; ++i) g_folderIndex.Append(CString("c:\\filler\\item" + std::to_string(i)).View());
    m_tree.Folder("disk\\Omega");  // the last entry, after the wide ones and the filler
    g_folderIndex.Append(CString(D("omega")).View());
    SaveFolderIndex();
    ASSERT_GE(std::filesystem::file_size(Store()), term_index::kMinStoreBytes);
    const std::filesystem::path grams = U8(term_index::PathFor(FromPath(Store())));
    std::filesystem::remove(grams);
    std::filesystem::remove(m_tree.Path("disk\\Alpha\\Beta"));
    EXPECT_EQ(RunFind({"beta"}).dwExit, 1u);
    ASSERT_TRUE(std::filesystem::exists(grams));
    CTermIndex index;
    ASSERT_TRUE(index.Open(FromPath(Store()), *GetFileIdentity(FromPath(Store()))));
    for (const auto& [strTerm, strFound] : {std::pair<std::string, std::string>{"CAF\xc3\x89", D("caf\xc3\xa9")},
                                            {"\xce\x94"
                                             "ELTA",
                                             D("\xce\xb4"
                                               "elta")},
                                            {"OMEGA", D("omega")}}) {
        const CResult r = RunFind({strTerm});
        EXPECT_EQ(r.dwExit, 0u) << strTerm;
        EXPECT_EQ(r.strOut, strFound + "\n");
    }
}

// With --open, a file browser that cannot be started is said and changes the exit status (3 over
// the 1 of a term not found): a program that is not there, or one that ends by a system error;
// an exit code of its own (explorer.exe's 1 included) is no failure.
TEST_F(FindExe, OpenSaysWhenTheFileBrowserCannotBeStarted)
{
    Reload();
    const std::string strStub = ProgramBeside("..\\shell\\explorer.exe");
    ASSERT_TRUE(std::filesystem::exists(U8(strStub)));
    struct CCase {
        const char* pszName;
        std::string strBrowser;
        const wchar_t* pszExit;  // the stand-in's exit code
        DWORD dwExit;
    };
    const CCase cases[] = {
        {"missing", m_tree.Root() + "\\no\\explorer.exe", L"0", 3},
        {"a library missing", strStub, L"0xC0000135", 3},
        {"crashed", strStub, L"0xC0000005", 3},
        {"its own 1", strStub, L"1", 1},
        {"started", strStub, L"0", 1},
    };
    const std::string strSaid = "tarnvale-find: the file browser could not be started for " + D("alpha\\beta") + ".\n";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CEnvVar browser(L"TV_TEST_FILE_BROWSER", Wide(c.strBrowser));
        CEnvVar exitCode(L"TV_EXPLORER_EXIT", c.pszExit);
        const CResult r = CFind(ProgramBeside("tarnvale-find-browser.exe"), {"--open", "beta", "zzzq"}).Wait();
        EXPECT_EQ(r.dwExit, c.dwExit);
        EXPECT_EQ(r.strOut, D("alpha\\beta") + "\n");
        EXPECT_EQ(r.strErr, (c.dwExit == 3 ? strSaid : std::string()) + "zzzq not found.\n");
    }
}

// Ctrl-C on the console while the reload is held after its first folder: the walk stops,
// nothing is written, and the tool ends as the console's interrupt ends a program.
TEST_F(FindExe, CtrlCStopsAReloadAndLeavesTheStore)
{
    Reload();
    const std::string strBefore = ReadBytes(Store());
    m_tree.Folder("disk\\Epsilon");
    COwnConsole console;
    if (!console.Own()) GTEST_SKIP() << "no console to send the event on";
    const std::filesystem::path mark = m_tree.Path("held");
    CEnvVar hold(L"TV_FIND_TEST_HOLD_AFTER", L"1");
    CEnvVar markVar(L"TV_FIND_TEST_HELD_MARK", mark.wstring());
    CFind find(ProgramBeside("tarnvale-find-testhooks.exe"), {"--reload", "--root", Disk()});
    // The hold's mark is the event: the walk has taken its first folder and waits for the flag.
    for (int i = 0; i < 60000 && !std::filesystem::exists(mark); ++i) ::Sleep(1);
    ASSERT_TRUE(std::filesystem::exists(mark));
    // To every process on the console; this one lets it pass (set after the child started, so
    // the child does not inherit it).
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const CResult r = find.Wait();
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    EXPECT_EQ(r.dwExit, static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << std::hex << r.dwExit;
    EXPECT_EQ(ReadBytes(Store()), strBefore);
    EXPECT_EQ(Names(Store().parent_path()), (Strings{"folders.dat", "folders.dat.lock"}));
}

// On a console whose code page cannot spell them, the paths' characters show all the same, and
// the page stays as the user set it.
TEST_F(FindExe, OnAConsoleEveryCharacterShowsWhateverItsCodePage)
{
    Reload();
    COwnConsole console;
    if (!console.Own()) GTEST_SKIP() << "no console";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const HANDLE hOut = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hOut, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetConsoleOutputCP(437));
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(hOut, &info));
    const CResult r = CFind(ProgramBeside("tarnvale-find.exe"),
                            {"CAF\xc3\x89",
                             "\xce\x94"
                             "ELTA"},
                            hOut)
                          .Wait();
    EXPECT_EQ(r.dwExit, 0u) << r.strErr;
    EXPECT_EQ(::GetConsoleOutputCP(), 437u);
    std::wstring strScreen(static_cast<std::size_t>(info.dwSize.X) * 8, L'\0');
    DWORD dwRead = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(hOut, strScreen.data(), static_cast<DWORD>(strScreen.size()),
                                              COORD{0, info.dwCursorPosition.Y}, &dwRead));
    strScreen.resize(dwRead);
    EXPECT_NE(strScreen.find(Wide(D("caf\xc3\xa9"))), std::wstring::npos) << Utf8(strScreen);
    EXPECT_NE(strScreen.find(Wide(D("\xce\xb4"
                                    "elta"))),
              std::wstring::npos);
    ::CloseHandle(hOut);
}

// Text for a console: as it is on a UTF-8 console, else in UTF-16, so that every character
// shows whatever the console's code page; the page is left as it was.
TEST(WriteTerminal, ShowsEveryCharacterOnAConsoleOfAnyCodePage)
{
    COwnConsole console;
    if (!console.Own()) GTEST_SKIP() << "no console";
    const HANDLE hOut = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hOut, INVALID_HANDLE_VALUE);
    const HANDLE hOldOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, hOut);
    ASSERT_TRUE(IsTerminal(1));
    const UINT nOldPage = ::GetConsoleOutputCP();
    const std::wstring strShown = L"caf\u00e9 \u03b4\u03bf\u03ba \u4e2d";
    for (UINT nPage : {437u, 1252u, static_cast<UINT>(CP_UTF8)}) {
        SCOPED_TRACE(nPage);
        if (!::SetConsoleOutputCP(nPage)) continue;
        CONSOLE_SCREEN_BUFFER_INFO info;
        ASSERT_TRUE(::GetConsoleScreenBufferInfo(hOut, &info));
        const COORD at{0, info.dwCursorPosition.Y};
        WriteTerminal(1, "\rcaf\xc3\xa9 \xce\xb4\xce\xbf\xce\xba \xe4\xb8\xad\r\n");
        std::wstring strRead(strShown.size(), L'\0');
        DWORD dwRead = 0;
        ASSERT_TRUE(
            ::ReadConsoleOutputCharacterW(hOut, strRead.data(), static_cast<DWORD>(strRead.size()), at, &dwRead));
        strRead.resize(dwRead);
        EXPECT_EQ(strRead, strShown);
        EXPECT_EQ(::GetConsoleOutputCP(), nPage);
    }
    ::SetConsoleOutputCP(nOldPage);
    ::SetStdHandle(STD_OUTPUT_HANDLE, hOldOut);
    ::CloseHandle(hOut);
}

}  // namespace
