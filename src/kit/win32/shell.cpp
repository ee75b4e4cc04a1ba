#include "kit/shell.h"

#include "kit/win32/command_line.h"
#include "kit/win32/file_browser.h"
#include "kit/win32/wide.h"

namespace {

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
    AppendQuotedArgument(strLine, Widen(pszProgram));
    for (const std::string& arg : args) {
        strLine += L' ';
        AppendQuotedArgument(strLine, Widen(arg));
    }
    return Start(std::move(strLine));
}

bool OpenInDesktop(const std::string& strPath)
{
    // The file browser reads its command line by the system's rules: the path is one quoted
    // argument, the backslashes before its closing quote doubled, so that a drive root arrives
    // whole (C:\ and not C:"). A Windows name cannot hold a quote.
    std::wstring strLine = L"explorer.exe ";
    AppendQuotedArgument(strLine, Widen(strPath));
    return Start(std::move(strLine), GetFileBrowserProgram().c_str());
}
