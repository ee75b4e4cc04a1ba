/*
 * Answers which file browser program to start: the one a test has set, or explorer.exe in the
 * Windows folder while none is set. Both functions take the mutex, and the getter returns a copy.
 */
#include "support/file_browser_fixture.h"

#include <mutex>

#include "kit/win32/file_browser.h"
#include "kit/win32/wide.h"

namespace {

std::mutex g_mutex;
std::wstring g_strProgram;  // guarded by g_mutex; empty for the system's

// With the Windows folder C:\Windows this gives C:\Windows\explorer.exe.
std::wstring SystemFileBrowser()
{
    wchar_t szWindows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(szWindows, MAX_PATH);
    return std::wstring(szWindows, n) + L"\\explorer.exe";
}

}  // namespace

std::wstring GetFileBrowserProgram()
{
    std::lock_guard lock(g_mutex);
    return g_strProgram.empty() ? SystemFileBrowser() : g_strProgram;
}

void SetFileBrowserForTesting(const char* pszProgram)
{
    std::lock_guard lock(g_mutex);
    g_strProgram = pszProgram != nullptr ? Widen(pszProgram) : std::wstring();
}
