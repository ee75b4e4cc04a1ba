#include "kit/shell.h"

#include "kit/win32/command_line.h"
#include "kit/win32/file_browser.h"
#include "kit/win32/wide.h"

namespace {

// Starts the command line without a command interpreter; pszProgram names the program's file
// (nullptr: the first word of the line, searched for). The process's handle, or nullptr when it
// could not be started.
HANDLE StartProcess(std::wstring strLine, const wchar_t* pszProgram = nullptr)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(pszProgram, strLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

// As StartProcess, without waiting for the program.
bool Start(std::wstring strLine, const wchar_t* pszProgram = nullptr)
{
    const HANDLE hProcess = StartProcess(std::move(strLine), pszProgram);
    if (hProcess == nullptr) return false;
    ::CloseHandle(hProcess);
    return true;
}

// The file browser's command line for the path: one quoted argument, the backslashes before its
// closing quote doubled, so that a drive root arrives whole (C:\ and not C:"). A Windows name
// cannot hold a quote.
std::wstring FileBrowserLine(const std::string& strPath)
{
    std::wstring strLine = L"explorer.exe ";
    AppendQuotedArgument(strLine, Widen(strPath));
    return strLine;
}

}  // namespace

bool LaunchDetached(const char* pszProgram, const std::vector<std::string>& args)
{
    std::wstring strLine;
    AppendQuotedArgument(strLine, Widen(pszProgram));
    for (const std::string& arg : args) {
        strLine += L' ';
        AppendQuotedArgument(strLine, Widen(arg));
    }
    return Start(std::move(strLine));
}

bool OpenInDesktop(const std::string& strPath)
{
    return Start(FileBrowserLine(strPath), GetFileBrowserProgram().c_str());
}

bool OpenInDesktopAndWatch(const std::string& strPath, std::chrono::milliseconds wait)
{
    const HANDLE hProcess = StartProcess(FileBrowserLine(strPath), GetFileBrowserProgram().c_str());
    if (hProcess == nullptr) return false;
    // The file browser's exit code says nothing (it often ends with 1 once it has handed the
    // folder to the shell's running instance); an end by a system error (an NTSTATUS error
    // code: a library it lacks, a crash) is a failure.
    bool bFailed = false;
    DWORD dwExit = 0;
    if (::WaitForSingleObject(hProcess, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0 &&
        ::GetExitCodeProcess(hProcess, &dwExit))
        bFailed = dwExit >= 0xC0000000u;
    ::CloseHandle(hProcess);
    return !bFailed;
}
