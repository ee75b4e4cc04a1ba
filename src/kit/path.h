// How the platform spells a path: the separator between a folder and its entries, what ends a
// folder's part of a path, and how the walk spells a subfolder's path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kPathSeparators = "\\/";  // either ends a folder's part
// Windows names ignore case: the walk lower-cases every path but a drive's root.
inline constexpr bool kLowerCasedPaths = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparators = "/";
// Linux names are case-sensitive: a path keeps its real spelling, or it would name no folder.
inline constexpr bool kLowerCasedPaths = false;
#endif

// A subfolder's path as the walk spells it: the parent, one separator (none after a root that
// ends in one) and the name, the whole lower-cased where kLowerCasedPaths holds ("C:\" and
// "Program Files" give "c:\program files").
std::string JoinSubfolderPath(std::string_view parent, std::string_view name);
