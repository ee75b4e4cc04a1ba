// Whether the test runs under Wine, seen at run time: Wine's ntdll exports its version. Only for
// skipping checks of a behaviour in which Wine is known to differ from Windows; never true on
// Linux.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

inline bool IsUnderWine()
{
#ifdef _WIN32
    const HMODULE hNtdll = ::GetModuleHandleW(L"ntdll.dll");
    return hNtdll != nullptr && ::GetProcAddress(hNtdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
