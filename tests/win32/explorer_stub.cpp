// Stands in for the file browser in the Windows shell tests: named explorer.exe and placed
// beside the test program, which the system searches first. Writes its command line and its
// arguments, one a line in UTF-8, to the file TV_EXPLORER_LOG names, then signals the event
// TV_EXPLORER_EVENT names. With TV_EXPLORER_EXIT set, it ends at once with that exit code instead.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* psz)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, psz, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, psz, -1, s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace

int main()
{
    wchar_t szExit[32] = {};
    if (::GetEnvironmentVariableW(L"TV_EXPLORER_EXIT", szExit, 32) > 0)
        ::ExitProcess(static_cast<UINT>(std::wcstoul(szExit, nullptr, 0)));
    wchar_t szLog[1024] = {};
    if (::GetEnvironmentVariableW(L"TV_EXPLORER_LOG", szLog, 1024) == 0) return 1;
    FILE* pLog = _wfopen(szLog, L"wb");
    if (pLog == nullptr) return 1;
    const wchar_t* pszLine = ::GetCommandLineW();
    std::fprintf(pLog, "%s\n", Utf8(pszLine).c_str());
    int nArgs = 0;
    if (wchar_t** ppArgs = ::CommandLineToArgvW(pszLine, &nArgs)) {
        for (int i = 1; i < nArgs; ++i) std::fprintf(pLog, "%s\n", Utf8(ppArgs[i]).c_str());
        ::LocalFree(ppArgs);
    }
    std::fclose(pLog);
    wchar_t szEvent[256] = {};
    ::GetEnvironmentVariableW(L"TV_EXPLORER_EVENT", szEvent, 256);
    if (HANDLE hEvent = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, szEvent)) {
        ::SetEvent(hEvent);
        ::CloseHandle(hEvent);
    }
    return 0;
}
