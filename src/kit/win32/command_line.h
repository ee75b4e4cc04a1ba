// Windows only: a command line that the system's splitting (CommandLineToArgvW, the C run-time's)
// reads back argument for argument.
#pragma once

#include <string>

// Appends strArg as one argument: quoted, with each quote escaped and the backslashes before a
// quote or the closing quote doubled.
inline void AppendQuotedArgument(std::wstring& strLine, const std::wstring& strArg)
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
