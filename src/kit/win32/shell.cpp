#include "kit/shell.h"

#include "kit/win32/file_browser.h"
#include "kit/win32/wide.h"

namespace {

// One argument as the system's command-line splitting (CommandLineToArgvW, the C run-time's)
// reads it back: quoted, with quotes and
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

bool OpenInDesktop(const std::string& strPath)
{
    // The file browser reads its command line by the system's rules: the path is one quoted
    // argument, the backslashes before its closing quote doubled, so that a drive root arrives
    // whole (C:\ and not C:"). A Windows name cannot hold a quote.
    std::wstring strLine = L"explorer.exe ";
    AppendQuoted(strLine, Widen(strPath));
    return Start(std::move(strLine), GetFileBrowserProgram().c_str());
}
