#include "kit/shell.h"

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

// Starts the command line without a command interpreter and without waiting for the program.
bool Start(std::wstring strLine)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, strLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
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
    // The file browser parses its command line itself: the path is one quoted argument, which is
    // exact since a Windows name cannot hold a quote. A root such as C:\ ends in a backslash that
    // it takes as part of the path.
    return Start(L"explorer.exe \"" + Widen(strPath) + L"\"");
}
