// How the platform spells a path: the separator between a folder and its entries, and what
// ends a folder's part of a path.
#pragma once

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kPathSeparators = "\\/";  // either ends a folder's part
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparators = "/";
#endif
