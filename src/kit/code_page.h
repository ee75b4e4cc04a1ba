// The system's ANSI code page, the narrow text of Windows programs that predate UTF-8. Linux has
// none: its file names and texts are bytes, UTF-8 by convention, and nothing is converted.
#pragma once

#include <string>

#if defined(_WIN32)
inline constexpr bool kHasAnsiCodePage = true;

// Text that is not well-formed UTF-8, taken in the ANSI code page and made the program's UTF-8
// in place; well-formed UTF-8 is left as it is.
void FromAnsiCodePage(std::string& text);
#else
inline constexpr bool kHasAnsiCodePage = false;

inline void FromAnsiCodePage(std::string&) {}
#endif
