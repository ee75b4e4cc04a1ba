// The file browser of a tarnvale-find.exe variant for the tests, in place of
// kit/win32/file_browser.cpp: the program TV_TEST_FILE_BROWSER names (one that may be missing, or
// a stand-in that fails), else the system's.
#include "kit/win32/file_browser.h"

#include "kit/win32/system.h"

std::wstring GetFileBrowserProgram()
{
    wchar_t sz[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"TV_TEST_FILE_BROWSER", sz, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::wstring(sz, n);
    const UINT nWindows = ::GetWindowsDirectoryW(sz, MAX_PATH);
    return std::wstring(sz, nWindows) + L"\\explorer.exe";
}
