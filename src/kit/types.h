// Basic types in the toolkit's spelling (BOOL, DWORD, LPCTSTR, UINT ...), which the program's
// own code is written in.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
#if defined(_WIN32)
using DWORD = unsigned long;  // 32 bits, spelt as the system's own headers spell it
#else
using DWORD = std::uint32_t;
#endif
using LPCTSTR = const char*;
using LPTSTR = char*;
using LPVOID = void*;

#ifndef TRUE  // the system's headers on Windows define them as macros
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
#endif
