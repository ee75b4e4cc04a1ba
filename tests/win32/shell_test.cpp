// Opening a folder: explorer.exe started with the path as one argument, without a command
// interpreter, and not waited for (a stand-in, put in the system's browser's place by the test
// library, records what it was given and how the system splits it).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell.h"
#include "search/search.h"
#include "support/file_browser_fixture.h"
#include "temp_tree.h"

using namespace win_test;

namespace {

// An event of this test process's own, which the stand-in signals once it has written its log.
HANDLE StubEvent(std::unique_ptr<CEnvVar>& pVar)
{
    const std::wstring strName =
        L"TvExplorerStub-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    pVar = std::make_unique<CEnvVar>(L"TV_EXPLORER_EVENT", strName);
    return ::CreateEventW(nullptr, TRUE, FALSE, strName.c_str());
}

// The stand-in explorer.exe beside this program.
std::string StubPath()
{
    wchar_t sz[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, sz, MAX_PATH);
    return FromPath(std::filesystem::path(sz).parent_path() / "explorer.exe");
}

std::vector<std::string> Opened(const std::string& strPath)
{
    CTempTree tree("shell");
    const std::filesystem::path log = tree.Path("explorer.log");
    CEnvVar logVar(L"TV_EXPLORER_LOG", log.wstring());
    std::unique_ptr<CEnvVar> pEventVar;
    const HANDLE hEvent = StubEvent(pEventVar);
    OpenFolder(strPath);
    const DWORD dwWait = ::WaitForSingleObject(hEvent, 60000);
    ::CloseHandle(hEvent);
    EXPECT_EQ(dwWait, WAIT_OBJECT_0) << "the file browser was not started";
    std::vector<std::string> lines;
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(OpenFolder, StartsExplorerWithThePathAsOneArgumentByTheSystemsSplitting)
{
    // What the stand-in's CommandLineToArgvW reads back must be the path itself, whatever
    // backslashes it ends in or holds before a quote (quotes cannot be in Windows names, but the
    // quoting holds for them too).
    struct Case {
        const char* pszPath;
        const char* pszLine;  // the command line expected, when it is worth spelling out
    };
    const Case cases[] = {
        {"C:\\", "explorer.exe \"C:\\\\\""},
        {"D:\\", nullptr},
        {"c:\\program files\\common files", "explorer.exe \"c:\\program files\\common files\""},
        {"c:\\trailing\\", nullptr},
        {"c:\\two trailing\\\\", nullptr},
        {"\\\\server\\share\\", nullptr},
        {"c:\\a\\\\b", nullptr},
        {"c:\\quote\"inside", nullptr},
        {"c:\\backslash\\\"quote", nullptr},
        {"c:\\caf\xc3\xa9 & co\\\xce\xb4\xce\xbf\xce\xba", nullptr},  // & means nothing without an interpreter
        {"c:\\100% (x) ^ y", nullptr},
    };
    SetFileBrowserForTesting(StubPath().c_str());
    for (const Case& c : cases) {
        const std::string strPath = c.pszPath;
        SCOPED_TRACE(strPath);
        const std::vector<std::string> lines = Opened(strPath);
        ASSERT_GE(lines.size(), 1u);
        if (c.pszLine != nullptr) EXPECT_EQ(lines[0], c.pszLine);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), std::vector<std::string>{strPath});
    }
    SetFileBrowserForTesting(nullptr);
}

TEST(LaunchDetached, HandsEachArgumentOverExactly)
{
    CTempTree tree("launch");
    const std::filesystem::path log = tree.Path("explorer.log");
    CEnvVar logVar(L"TV_EXPLORER_LOG", log.wstring());
    std::unique_ptr<CEnvVar> pEventVar;
    const HANDLE hEvent = StubEvent(pEventVar);
    const std::vector<std::string> args = {"two words", "quote\"inside", "trailing\\", "back\\\\\"slash", ""};
    ASSERT_TRUE(LaunchDetached("explorer.exe", args));
    ASSERT_EQ(::WaitForSingleObject(hEvent, 60000), WAIT_OBJECT_0);
    ::CloseHandle(hEvent);
    std::vector<std::string> lines;
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), args);
    EXPECT_FALSE(LaunchDetached("no-such-program-here.exe", {}));
}

}  // namespace
