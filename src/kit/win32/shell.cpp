#include "kit/shell.h"

#include "kit/win32/file_browser.h"
#include "kit/win32/wide.h"

namespace {

// One argument as the C run-time's command-line parser reads it back: quoted, with quotes and
// the backslashes before them (or before the closing quote) escaped.
void AppendQuoted(std::wstring& strLine, const std::wstring& strArg)
{
    strLine += L'"';
    std::size_t nBackslashes = 0;
    for (const wchar_t ch : strArg) {
        if (ch == L'\\') {
            ++nBackslashes;
            continue;
        }
        if (ch == L'"') nBackslashes = nBackslashes * 2 + 1;
        strLine.append(nBackslashes, L'\\');
        nBackslashes = 0;
        strLine += ch;
    }
    strLine.append(nBackslashes * 2, L'\\');
    strLine += L'"';
}

// Starts the command line without a command interpreter and without waiting for the program;
// pszProgram names the program's file (nullptr: the first word of the line, searched for).
bool Start(std::wstring strLine, const wchar_t* pszProgram = nullptr)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(pszProgram, strLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

bool LaunchDetached(const char* pszProgram, const std::vector<std::string>& args)
{
    std::wstring strLine;
    AppendQuoted(strLine, Widen(pszProgram));
    for (const std::string& arg : args) {
        strLine += L' ';
        AppendQuoted(strLine, Widen(arg));
    }
    return Start(std::move(strLine));
}

namespace {

std::wstring g_strFileBrowser;  // the test seam's program; empty for the system's

// The system's file browser by its full path, never by a search: a search would look in the
// current folder and the program's first, where anybody may have put a program of that name.
std::wstring FileBrowser()
{
    if (!g_strFileBrowser.empty()) return g_strFileBrowser;
    wchar_t szWindows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(szWindows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\explorer.exe";
    return std::wstring(szWindows, n) + L"\\explorer.exe";
}

}  // namespace

bool OpenInDesktop(const std::string& strPath)
{
    // The file browser parses its command line itself: the path is one quoted argument, which is
    // exact since a Windows name cannot hold a quote. A root such as C:\ ends in a backslash that
    // it takes as part of the path.
    const std::wstring strProgram = FileBrowser();
    return Start(L"explorer.exe \"" + Widen(strPath) + L"\"", strProgram.c_str());
}

void SetFileBrowserForTesting(const char* pszProgram)
{
    g_strFileBrowser = pszProgram != nullptr ? Widen(pszProgram) : std::wstring();
}
