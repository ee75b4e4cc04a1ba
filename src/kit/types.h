// Basic types in the toolkit's spelling, so the program's own code reads as designed.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LPCTSTR = const char*;
using LPTSTR = char*;
using LPVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Opaque place of an element in a CStringList.
struct __POSITION;
using POSITION = __POSITION*;
