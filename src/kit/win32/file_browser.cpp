// The system's file browser. Nothing else may live in this file (a test program replaces all of
// it).
#include "kit/win32/file_browser.h"

#include "kit/win32/system.h"

std::wstring GetFileBrowserProgram()
{
    wchar_t szWindows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(szWindows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\explorer.exe";
    return std::wstring(szWindows, n) + L"\\explorer.exe";
}
